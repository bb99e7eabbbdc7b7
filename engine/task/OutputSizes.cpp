// What a task's output is made of and how many bytes each kind of stream gave it: what fitting a file
// into a size plans with and measures.

#include "engine/StrFormat.h"
#include "engine/task/ConversionTask.h"
#include "engine/task/TaskStreams.h"

namespace engine {

namespace {

// Codecs whose rate cannot be chosen: uncompressed and lossless ones, and ADPCM's fixed ratio.
bool RateIsFixed(AVCodecID id) {
    // In libavcodec's codec ID enumeration, the IDs from ADPCM_IMA_QT up to AMR_NB are the ADPCM
    // codecs, which all count as fixed-rate.
    if (id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB) return true;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(id);
    // Only codecs that are lossless and not also lossy count; a codec with both flags, or an ID
    // with no descriptor, counts as choosable.
    return desc && (desc->props & AV_CODEC_PROP_LOSSLESS) && !(desc->props & AV_CODEC_PROP_LOSSY);
}

}  // namespace

// Only the first non-cover video stream and the first non-cover audio stream of the file shape the
// result, and any later ones are ignored.
TCustomFFmpeg::OutputShape TCustomFFmpeg::DescribeOutput(int fileIndex) const {
    OutputShape shape;
    for (const auto& ostPtr : outputStreams_) {
        const OutputStream& ost = *ostPtr;
        if (ost.fileIndex != fileIndex || ost.cover) continue;
        // A stream that is not encoding, or that has no codec, is reported as "copy".
        const char* name = ost.encoding && ost.codec ? ost.codec->name : "copy";
        if (ost.kind == AVMEDIA_TYPE_VIDEO && !shape.video) {
            shape.video = true;
            shape.videoCodec = name;
            if (ost.enc) {
                // An encoder size of 0 falls back to the task's frame size, and fps keeps its
                // default when the encoder's frame rate is unset.
                shape.width = ost.enc->width > 0 ? ost.enc->width : s_.frameWidth;
                shape.height = ost.enc->height > 0 ? ost.enc->height : s_.frameHeight;
                if (ost.enc->framerate.num > 0 && ost.enc->framerate.den > 0)
                    shape.fps = av_q2d(ost.enc->framerate);
            }
        } else if (ost.kind == AVMEDIA_TYPE_AUDIO && !shape.audio) {
            shape.audio = true;
            shape.audioCodec = name;
            if (ost.enc) shape.audioBitrate = ost.enc->bit_rate;
        }
    }
    return shape;
}

// Returns the first reason found in stream order; an empty string means every picture and sound
// stream of the file can be fitted to a size.
std::string TCustomFFmpeg::WhyNotSizeable(int fileIndex) const {
    for (const auto& ostPtr : outputStreams_) {
        const OutputStream& ost = *ostPtr;
        if (ost.fileIndex != fileIndex || ost.cover) continue;
        if (ost.kind != AVMEDIA_TYPE_VIDEO && ost.kind != AVMEDIA_TYPE_AUDIO) continue;
        const char* kind = ost.kind == AVMEDIA_TYPE_VIDEO ? "picture" : "sound";
        if (!ost.encoding)
            return FormatStr("its %s is kept as it is (not converted), so its size cannot be chosen", kind);
        if (ost.codec && RateIsFixed(ost.codec->id))
            return FormatStr(
                "its %s (%s) is stored uncompressed or lossless, at a rate that cannot be chosen", kind,
                ost.codec->name);
    }
    return {};
}

TCustomFFmpeg::OutputBytes TCustomFFmpeg::MeasureOutput(int fileIndex) const {
    OutputBytes bytes;
    for (const auto& ost : outputStreams_) {
        if (ost->fileIndex != fileIndex) continue;
        (ost->kind == AVMEDIA_TYPE_VIDEO && !ost->cover ? bytes.video : bytes.other) += ost->bytesWritten;
    }
    return bytes;
}

// The result fields are overwritten, but written names merge: the list grows to the longer size,
// and a slot changes only where this pass wrote a name, so names from earlier passes survive.
void TCustomFFmpeg::AdoptResult(const TCustomFFmpeg& pass) {
    finished_ = pass.finished_.load();
    errorOccurred_ = pass.errorOccurred_;
    errorMessage_ = pass.errorMessage_;
    oversizeBytes_ = pass.oversizeBytes_;
    writtenNames_.resize(std::max(writtenNames_.size(), pass.writtenNames_.size()));
    for (size_t i = 0; i < pass.writtenNames_.size(); ++i)
        if (!pass.writtenNames_[i].empty()) writtenNames_[i] = pass.writtenNames_[i];
}

void TCustomFFmpeg::AddWarning(const std::string& text) {
    // Warnings accumulate in the error message: "a" then "b" gives "a; b".
    errorMessage_ = errorMessage_.empty() ? text : errorMessage_ + "; " + text;
}

}  // namespace engine
