/*
 * Decides whether a downloaded file is playable audio or video by opening it with the file
 * protocol alone, through a byte reader this code owns, with every nested opening refused.
 * WhyNotPlayableMedia opens the file, lets the demuxers probe it, rejects the demuxers on a fixed
 * list, reads the stream facts and looks for an audio or video stream (cover art aside) with a
 * positive duration; each step that fails returns its own reason text. LooksLikeMediaStart runs
 * the same probes over a byte buffer and applies the same list.
 */
#include "engine/probe/MediaFileCheck.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "engine/FFWrappers.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace engine {

namespace {

// Demuxers that open further resources named inside the file (playlists, manifests, lists), stand for a
// picture or a text, or carry no playable media of their own.
bool RefusedDemuxer(std::string_view name) {
    // Matched exactly against the demuxer's short name; any name ending in _pipe is refused as
    // well, whether or not it is listed.
    static constexpr std::string_view kRefused[] = {
        "hls",      "dash",    "concat", "imf",      "ffmetadata", "sdp",    "rtp",       "rtsp",
        "image2",   "tty",     "bin",    "xbin",     "adf",        "idf",    "gif",       "apng",
        "mpjpeg",   "lavfi",   "data",   "srt",      "ass",        "webvtt", "subviewer", "subviewer1",
        "microdvd", "jacosub", "sami",   "realtext", "mpl2",       "pjs",    "vplayer",   "stl",
        "lrc",      "scc",     "sup",    "vobsub",   "ico",        "smjpeg",
    };
    if (name.ends_with("_pipe")) return true;  // single pictures: png_pipe, jpeg_pipe, webp_pipe, ...
    for (std::string_view refused : kRefused)
        if (name == refused) return true;
    return false;
}

// Every opening the demuxer asks for beyond the file itself.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    // Installed as io_open, so a demuxer that tries to follow a name found inside the file gets a
    // permission error and that opening fails.
    return AVERROR(EPERM);
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct AvioCloser {
    void operator()(AVIOContext* p) const { avio_closep(&p); }
};

bool HasDuration(const AVFormatContext* fc, const AVStream* s) {
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return true;
    return fc->duration != AV_NOPTS_VALUE && fc->duration > 0;
}

}  // namespace

std::string WhyNotPlayableMedia(const std::string& pathBytes) {
    AVDictionary* openOptions = nullptr;
    av_dict_set(&openOptions, "protocol_whitelist", "file", 0);
    AVIOContext* rawIo = nullptr;
    // The "file:" prefix keeps a name that contains a colon from being read as some other
    // protocol.
    const int opened =
        avio_open2(&rawIo, ("file:" + pathBytes).c_str(), AVIO_FLAG_READ, nullptr, &openOptions);
    av_dict_free(&openOptions);
    if (opened < 0) return "it cannot be read (" + ErrorText(opened) + ")";
    std::unique_ptr<AVIOContext, AvioCloser> io(rawIo);

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw std::bad_alloc();
    raw->pb = io.get();
    // With CUSTOM_IO the format context leaves pb open when it is closed; io closes it when this
    // function returns, on every path.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = RefuseOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // On failure avformat_open_input frees the context (never the custom byte reader).
    const int rc = avformat_open_input(&raw, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return "it is not a media file (" + ErrorText(rc) + ")";
    // Declared after io, so it is destroyed first and never outlives the byte reader it reads
    // from.
    InputFormatContextPtr fc(raw);
    if (RefusedDemuxer(fc->iformat->name))
        return std::string("it is no audio or video file (") + fc->iformat->name + ")";
    const int found = avformat_find_stream_info(fc.get(), nullptr);
    if (found < 0) return "its streams cannot be read (" + ErrorText(found) + ")";
    bool media = false;
    // The first audio or video stream with a duration ends the check; media records that such a
    // stream was seen even though none had one.
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* s = fc->streams[i];
        const AVMediaType type = s->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) continue;
        if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;  // cover art is no video
        media = true;
        if (HasDuration(fc.get(), s)) return {};
    }
    return media ? "its audio or video has no duration" : "it holds neither pictures nor sound";
}

bool LooksLikeMediaStart(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return false;
    // The probes may read up to the padding past the end.
    std::vector<std::uint8_t> buffer(size + AVPROBE_PADDING_SIZE, 0);
    std::memcpy(buffer.data(), data, size);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(size);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    // Only a score above AVPROBE_SCORE_RETRY counts as a match; a weaker guess counts as no media.
    return format && score > AVPROBE_SCORE_RETRY && !RefusedDemuxer(format->name);
}

}  // namespace engine
