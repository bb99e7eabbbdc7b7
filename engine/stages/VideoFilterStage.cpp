/*
 * Sends each decoded picture through its output stream's filter graph and on to the encoder.
 * FilterVideo builds the graph at the first picture and rebuilds it when the source changes,
 * pushes the picture under its input time, then drains every picture the graph gives into
 * EncodeVideoFrame. FlushVideoFilter ends the graph's input and drains it the same way.
 */
#include "engine/stages/VideoFilterStage.h"

#include "engine/FFLog.h"
#include "engine/stages/EncodeStage.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace engine {

namespace {

// Encodes what the filter graph gives; a picture without a time takes fallbackUs (none: it is dropped).
void EncodeFilteredVideo(OutputFile& of, OutputStream& ost, int64_t fallbackUs, FrameHost& host) {
    AVFrame* out = ost.filtered.get();
    // Pull fills the stream's scratch frame; FrameUnref clears it at the end of each round, so the
    // next Pull starts on an empty frame.
    while (ost.filter.Pull(out)) {
        FrameUnref unref(out);
        if (out->pts == AV_NOPTS_VALUE) out->pts = fallbackUs;
        if (out->pts != AV_NOPTS_VALUE) EncodeVideoFrame(of, ost, out, host);
    }
}

}  // namespace

void ConfigureVideoFilter(const OutputFile& of, OutputStream& ost, const PictureSource& source) {
    const AVCodecContext* enc = ost.enc.get();
    VideoFilterSpec spec;
    spec.filters = ost.vfilters;
    spec.width = enc->width;
    spec.height = enc->height;
    spec.pixFmt = enc->pix_fmt;
    spec.keepShape = ost.keepShape;
    spec.sar = enc->sample_aspect_ratio;
    spec.swsFlags = of.run->swsFlags;
    for (const OptionLine& p : of.run->params.scaler)
        spec.scalerOptions.emplace_back(p.name, p.value);
    spec.threads = of.run->threads;
    // an encoder set to write fields keeps them; the old -deinterlace option has its own filter
    spec.deinterlace =
        !(enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) && !ost.deinterlace;
    ost.filter.Configure(spec, source);
}

void FilterVideo(OutputFile& of, OutputStream& ost, const InputStream& ist, AVFrame* frame,
                 int64_t frameTimeUs, FrameHost& host) {
    const PictureSource source = FramePictureSource(ist.st, frame);
    // A graph built for one size or pixel format cannot take another, so a changed source rebuilds
    // it before the push.
    if (!ost.filter.Configured()) {
        ConfigureVideoFilter(of, ost, source);
    } else if (ost.filter.InputChanged(source)) {
        LogFmt(of.run->logSender, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s",
               ist.fileIndex, ist.streamIndex, frame->width, frame->height,
               av_get_pix_fmt_name(AVPixelFormat(frame->format)));
        ConfigureVideoFilter(of, ost, source);
    }
    // The graph sees the picture's input time, not its own pts. The caller's pts is put back
    // afterwards, and also when Push throws, so the frame leaves unchanged.
    const int64_t savedPts = frame->pts;
    frame->pts = frameTimeUs;
    try {
        ost.filter.Push(frame);
    } catch (...) {
        frame->pts = savedPts;
        throw;
    }
    frame->pts = savedPts;
    // Pictures without a time take this picture's input time.
    EncodeFilteredVideo(of, ost, frameTimeUs, host);
}

void FlushVideoFilter(OutputFile& of, OutputStream& ost, FrameHost& host) {
    // A null push tells the graph its input has ended, so it gives up the pictures it still holds.
    ost.filter.Push(nullptr);
    EncodeFilteredVideo(of, ost, AV_NOPTS_VALUE, host);
}

}  // namespace engine
