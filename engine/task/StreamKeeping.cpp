// An output that keeps the source's streams ("Same as source"): which stream is copied as it is, which is
// encoded because the container cannot carry it, and what is refused.

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/StrFormat.h"
#include "engine/options/LegacyOptions.h"
#include "engine/task/ConversionTask.h"
#include "engine/task/TaskStreams.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace engine {

namespace {

// The container carries the codec as it is. A container without a table of its codecs leaves the answer
// to its header, which refuses what it cannot write.
bool Carries(const AVOutputFormat* ofmt, AVCodecID id) {
    // Flash video's table names more codecs than its header writes without being told to break the format
    if (std::string(ofmt->name) == "flv") {
        static const AVCodecID kFlash[] = {
            AV_CODEC_ID_FLV1,      AV_CODEC_ID_VP6F,       AV_CODEC_ID_VP6A,    AV_CODEC_ID_FLASHSV,
            AV_CODEC_ID_FLASHSV2,  AV_CODEC_ID_H264,       AV_CODEC_ID_MP3,     AV_CODEC_ID_AAC,
            AV_CODEC_ID_ADPCM_SWF, AV_CODEC_ID_NELLYMOSER, AV_CODEC_ID_SPEEX,   AV_CODEC_ID_PCM_S16LE,
            AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_PCM_MULAW,  AV_CODEC_ID_PCM_ALAW};
        return std::find(std::begin(kFlash), std::end(kFlash), id) != std::end(kFlash);
    }
    const int answer = avformat_query_codec(ofmt, id, FF_COMPLIANCE_NORMAL);
    return answer == 1 || (answer < 0 && id != AV_CODEC_ID_NONE);
}

std::string StreamName(int file, int stream, AVMediaType kind, AVCodecID id) {
    return FormatStr("%s stream #%d.%d (%s)", MediaKindName(kind), file, stream, avcodec_get_name(id));
}

// H.264 and HEVC as MP4 and Matroska store them (length-prefixed, their parameter sets apart) must go
// into AVI with start codes, as AVI players read them.
const char* AnnexBFilter(const AVOutputFormat* ofmt, const AVCodecParameters* par) {
    const bool lengthPrefixed = par->extradata_size > 0 && par->extradata[0] == 1;
    if (std::string(ofmt->name) != "avi" || !lengthPrefixed) return nullptr;
    if (par->codec_id == AV_CODEC_ID_H264) return "h264_mp4toannexb";
    if (par->codec_id == AV_CODEC_ID_HEVC) return "hevc_mp4toannexb";
    return nullptr;
}

// What an encoded stream is given when it cannot be kept: about the source's own quality, so that the
// one stream converted is no worse than the ones copied.
void SetStandInQuality(OutputStream& ost, const AVCodecParameters* src) {
    AVCodecContext* enc = ost.enc.get();
    if (ost.kind == AVMEDIA_TYPE_VIDEO) {
        if (std::string(ost.codec->name) == "libx264" && enc->priv_data) {
            enc->bit_rate = 0;
            av_opt_set(enc->priv_data, "crf", "20", 0);
            return;
        }
        const int64_t pixels = int64_t(std::max(src->width, 16)) * std::max(src->height, 16);
        enc->bit_rate = std::max<int64_t>(src->bit_rate, std::max<int64_t>(pixels * 4, 500000));
        return;
    }
    if (ost.kind == AVMEDIA_TYPE_AUDIO) {
        int64_t rate = src->bit_rate > 0 ? std::clamp<int64_t>(src->bit_rate, 96000, 320000) : 192000;
        if (const int64_t most = MaxAudioBitrate(ost.codec->id)) rate = std::min(rate, most);
        enc->bit_rate = rate;
    }
}

}  // namespace

void TCustomFFmpeg::KeepSourceStreams(int fileIndex, bool join) {
    OutputFile& of = *outputs_.at(fileIndex);
    const AVOutputFormat* ofmt = of.ctx->oformat;
    if (join && InputCount() > 1)
        throw FFmpegException(
            "Same as source keeps one file's streams as they are: files cannot be joined without being "
            "converted; choose a preset that converts");
    const bool timedText = avformat_query_codec(ofmt, AV_CODEC_ID_MOV_TEXT, FF_COMPLIANCE_NORMAL) == 1 &&
                           avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT) != nullptr;
    bool coverKept = false;
    for (int f = 0; f < InputCount(); ++f) {
        const AVInputFormat* ifmt = inputs_[f]->ctx->iformat;
        for (int k = 0; k < inputs_[f]->nbStreams; ++k) {
            InputStream* ist = FindInputStream(f, k);
            if (!ist) continue;
            const AVCodecParameters* par = ist->st->codecpar;
            const AVMediaType kind = par->codec_type;
            const std::string name = StreamName(f, k, kind, par->codec_id);
            if (kind == AVMEDIA_TYPE_VIDEO && (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                if (!coverKept && KeepsCoverArt(ofmt)) {
                    NewCoverStream(fileIndex);
                    coverKept = true;
                } else {
                    Log(llWarning, name + " left out: the cover picture has no place in the " +
                                       std::string(ofmt->name) + " container");
                }
                continue;
            }
            if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO && kind != AVMEDIA_TYPE_SUBTITLE) {
                if (kind == AVMEDIA_TYPE_ATTACHMENT || kind == AVMEDIA_TYPE_DATA)
                    Log(llInfo, name + " left out: the output keeps pictures, sound and subtitles only");
                continue;
            }
            const bool carried = Carries(ofmt, par->codec_id);
            // a raw elementary stream states no times: copied, its pictures would only be guessed at
            const bool timed =
                !(ifmt->flags & AVFMT_NOTIMESTAMPS) &&
                (ist->st->start_time != AV_NOPTS_VALUE || inputs_[f]->ctx->start_time != AV_NOPTS_VALUE);
            if (carried && !timed)
                RaiseFmt(
                    "%s cannot be kept as it is: the %s source has no timestamps to carry over; choose a "
                    "preset that converts",
                    name.c_str(), ifmt->name);
            KindOptions options = OptionsOfKind(kind);
            if (carried) {
                options.copy = true;
            } else if (kind == AVMEDIA_TYPE_SUBTITLE) {
                const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
                const bool text = desc && (desc->props & AV_CODEC_PROP_TEXT_SUB) && ist->decoder;
                if (!timedText || !text) {
                    Log(llWarning,
                        name + " left out: " +
                            (!timedText ? FormatStr("the %s container holds no subtitles", ofmt->name)
                                        : FormatStr("the %s container cannot hold it", ofmt->name)));
                    continue;
                }
                options.codecName = "mov_text";
            } else if (ist->undecodable || !ist->decoder) {
                RaiseFmt(
                    "%s cannot be kept: the %s container cannot carry it, and it cannot be decoded to be "
                    "converted",
                    name.c_str(), ofmt->name);
            }
            if (kind == AVMEDIA_TYPE_AUDIO && !carried) {
                // an encoded track keeps the source's own sampling and channels
                s_.sampleRate = par->sample_rate;
                s_.channels = par->ch_layout.nb_channels;
                s_.channelLayout = 0;
            }
            const size_t before = outputStreams_.size();
            if (kind == AVMEDIA_TYPE_VIDEO)
                NewVideoStream(fileIndex);
            else if (kind == AVMEDIA_TYPE_AUDIO)
                NewAudioStream(fileIndex);
            else
                NewSubtitleStream(fileIndex);
            if (outputStreams_.size() == before) continue;
            OutputStream& ost = *outputStreams_.back();
            ost.keptSource = ist;
            if (!ost.encoding)
                if (const char* bsf = AnnexBFilter(ofmt, par)) ost.bsfNames.push_back(bsf);
            if (ost.encoding) {
                SetStandInQuality(ost, par);
                Log(llWarning,
                    FormatStr("%s cannot be carried by the %s container as it is: encoded as %s (%s)",
                              name.c_str(), ofmt->name, avcodec_get_name(ost.codec->id), ost.codec->name));
            }
        }
    }
    // the index at the front: the file plays while it downloads
    if (of.ctx->priv_data && av_opt_find(of.ctx->priv_data, "movflags", nullptr, 0, 0))
        av_opt_set(of.ctx->priv_data, "movflags", "+faststart", 0);
}

}  // namespace engine
