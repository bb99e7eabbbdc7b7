// Fitting pictures into an output's frame: the frame's pixel shape, the encoder's multiples, and the scale,
// pad and setsar filters at the end of each video filter graph.

#include "engine/picture/PictureFit.h"

#include <algorithm>
#include <string>

#include "engine/StrFormat.h"
#include "engine/task/ConversionTask.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace engine {

namespace {

// Display shapes closer than this are the same shape: no bar thinner than about 1 % of the frame (the
// scaler's expressions below state it as 101/100, without a decimal point that a locale could misread).
constexpr double kShapeTolerance = 1.01;

double DisplayAspect(int width, int height, AVRational sar) {
    return sar.num > 0 && sar.den > 0 ? double(width) * sar.num / (double(height) * sar.den)
                                      : double(width) / height;
}

bool ShapeDiffers(const VideoFilterSpec& spec, int width, int height, AVRational sar) {
    const double ratio = DisplayAspect(width, height, sar) / DisplayAspect(spec.width, spec.height, spec.sar);
    return ratio > kShapeTolerance || ratio < 1 / kShapeTolerance;
}

AVFilterContext* AddFilter(AVFilterGraph* g, const char* filter, const std::string& args) {
    AVFilterContext* ctx = nullptr;
    if (avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter), filter, args.c_str(), nullptr, g) <
        0)
        throw FFmpegException("Error opening filters!");
    return ctx;
}

}  // namespace

FramePixelShape FrameShape(int width, int height, double frameAspect, bool aspectChosen,
                           bool containerCarriesPixelShape) {
    // An aspect asked for is the frame's shape, not a licence to stretch: the picture keeps its own shape
    // inside it.
    FramePixelShape shape;
    shape.keepShape = aspectChosen;
    if (frameAspect > 0) {
        double sar = width && height ? frameAspect * height / width : frameAspect * 3.0 / 4.0;
        if (!aspectChosen && (sar > 2.0 || sar < 0.5)) {
            sar = 1.0;
            shape.keepShape = true;
        }
        shape.sar = av_d2q(sar, 255);
    }
    if (!containerCarriesPixelShape) {
        shape.sar = AVRational{1, 1};
        shape.keepShape = true;
    }
    return shape;
}

SizeAlignment PictureAlignment(const AVCodec* codec, AVPixelFormat format) {
    if (!codec) return {};
    const std::string name = codec->name;
    if (name == "rv10") return {16, 16};
    if (name == "rv20" || name == "h263" || name == "h263p") return {4, 4};
    if (name == "wmv1" || name == "wmv2" || name == "huffyuv") return {2, 1};
    if (name == "libx264" || name == "libx264rgb" || name == "libx265" || name == "libxvid") {
        // whole chroma samples
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
        if (name == "libxvid") return {2, 2};
        if (d) return {1 << d->log2_chroma_w, 1 << d->log2_chroma_h};
    }
    return {};
}

std::pair<int, int> AlignedSize(int width, int height, SizeAlignment a) {
    return {std::max(a.width, width / a.width * a.width), std::max(a.height, height / a.height * a.height)};
}

bool NeedsFitting(const VideoFilterSpec& spec, int width, int height, AVRational sar) {
    return width != spec.width || height != spec.height ||
           (spec.keepShape && ShapeDiffers(spec, width, height, sar));
}

AVFilterContext* AddFittingFilters(AVFilterGraph* g, const VideoFilterSpec& spec, AVFilterContext* next) {
    if (!spec.keepShape) {
        AVFilterContext* scale =
            AddFilter(g, "scale", FormatStr("%d:%d:sws_flags=%d", spec.width, spec.height, spec.swsFlags));
        if (avfilter_link(scale, 0, next, 0) < 0) throw FFmpegException("Error opening filters!");
        return scale;
    }
    // The picture's display shape (dar, as the scaler sees it) against the frame's: a wider picture fills
    // the width (letterbox), a narrower one the height (pillarbox); sizes stay even for 4:2:0.
    // The frame's shape is n/d, in whole numbers like the tolerance.
    const AVRational sar = spec.sar.num > 0 && spec.sar.den > 0 ? spec.sar : AVRational{1, 1};
    const long long n = 1LL * spec.width * sar.num, d = 1LL * spec.height * sar.den;
    const std::string w = FormatStr("if(lt(dar*%lld*101,%lld*100),max(2,2*round(%d*dar*%lld/%lld/2)),%d)", d,
                                    n, spec.width, d, n, spec.width);
    const std::string h = FormatStr("if(gt(dar*%lld*100,%lld*101),max(2,2*round(%d*%lld/(dar*%lld)/2)),%d)",
                                    d, n, spec.height, n, d, spec.height);
    AVFilterContext* scale =
        AddFilter(g, "scale", FormatStr("w=%s:h=%s:sws_flags=%d", w.c_str(), h.c_str(), spec.swsFlags));
    AVFilterContext* pad = AddFilter(
        g, "pad", FormatStr("w=%d:h=%d:x=(ow-iw)/2:y=(oh-ih)/2:color=black", spec.width, spec.height));
    AVFilterContext* setsar = AddFilter(g, "setsar", FormatStr("sar=%d/%d", sar.num, sar.den));
    if (avfilter_link(scale, 0, pad, 0) < 0 || avfilter_link(pad, 0, setsar, 0) < 0 ||
        avfilter_link(setsar, 0, next, 0) < 0)
        throw FFmpegException("Error opening filters!");
    return scale;
}

}  // namespace engine
