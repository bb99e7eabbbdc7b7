// The filter stage of an output video stream.

#include "engine/picture/VideoFilter.h"

#include "engine/picture/PictureFit.h"

#include "engine/StrFormat.h"
#include "engine/task/ConversionTask.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace engine {

namespace {

// Turns a libavfilter error code into the exception that Configure raises, carrying the library's
// text for the code.
[[noreturn]] void FilterError(int ret) {
    throw FFmpegException("Error opening filters: " + FFErrorText(ret));
}

// Options for the scalers libavfilter inserts by itself, in swscale's "name=value:..." form.
std::string ScalerOptionText(const VideoFilterSpec& spec) {
    // Gives, for example, "flags=0x4:name=value" for swsFlags 4 and one further option;
    // libavfilter passes this text to each scaler it inserts by itself.
    std::string text = FormatStr("flags=0x%X", spec.swsFlags);
    for (const auto& [name, value] : spec.scalerOptions)
        text += ":" + name + "=" + value;
    return text;
}

}  // namespace

// A default PictureSource has no rotation, interlacing or HDR transfer, so CorrectionFilters adds
// nothing and only the user's filters and the fitting remain.
void VideoFilter::Configure(const VideoFilterSpec& spec, int width, int height, int pixFmt, AVRational sar) {
    PictureSource source;
    source.width = width;
    source.height = height;
    source.pixFmt = pixFmt;
    if (sar.num > 0 && sar.den > 0) source.sar = sar;
    Configure(spec, source);
}

void VideoFilter::Configure(const VideoFilterSpec& spec, const PictureSource& source) {
    // built aside, so that a failure leaves no half-made graph behind
    graph_.reset();
    // source_ and sink_ are cleared too, so if building throws, Push and Pull do nothing and
    // Configured() is false.
    source_ = sink_ = nullptr;
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) throw std::bad_alloc();
    AVFilterGraph* g = graph.get();
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    g->nb_threads = spec.threads;
    const AVRational sar = source.sar.num > 0 && source.sar.den > 0 ? source.sar : AVRational{1, 1};
    // The one-microsecond time base matches the pts that Push expects; an unstated pixel shape
    // goes in as 1/1.
    const std::string srcArgs =
        FormatStr("video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d", source.width,
                  source.height, source.pixFmt, sar.num, sar.den);
    int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "src", srcArgs.c_str(),
                                           nullptr, g);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           g);
    if (ret >= 0) {
        // The sink accepts only the encoder's format, so libavfilter converts to it at the end of
        // the graph.
        const int fmts[] = {spec.pixFmt, AV_PIX_FMT_NONE};
        ret = av_opt_set_int_list(sink, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    }
    if (ret < 0) throw FFmpegException("Error opening filters!");

    // a size set for the output is reached at the end of the graph; otherwise the filters choose it
    PictureSource upright = source;
    upright.width = source.UprightWidth();
    upright.height = source.UprightHeight();
    upright.sar = source.UprightSar();
    AVFilterContext* last = sink;
    // Fitting is judged on the upright size and pixel shape because rotation runs earlier in the
    // chain: a stored 1920x1080 picture turned by 90 is checked as 1080x1920.
    if (NeedsFitting(spec, upright.width, upright.height, upright.sar))
        last = AddFittingFilters(g, spec, sink);
    // These options reach each scaler libavfilter inserts when the graph is configured.
    g->scale_sws_opts = av_strdup(ScalerOptionText(spec).c_str());
    if (!g->scale_sws_opts) throw std::bad_alloc();

    // Corrections come first, then the user's filters, joined by a comma; with neither, the buffer
    // feeds the fitting, or the sink, directly.
    std::string chain = CorrectionFilters(source, spec.deinterlace);
    if (!spec.filters.empty()) chain += (chain.empty() ? "" : ",") + spec.filters;
    if (chain.empty()) {
        ret = avfilter_link(src, 0, last, 0);
    } else {
        FilterInOutPtr outputs(avfilter_inout_alloc()), inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) throw std::bad_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = last;
        // The parser takes both lists and may change them, so ownership passes to it here, and
        // whatever it leaves is freed afterwards.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        ret = avfilter_graph_parse_ptr(g, chain.c_str(), &in, &out, nullptr);
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
    }
    if (ret >= 0) ret = avfilter_graph_config(g, nullptr);
    if (ret < 0) FilterError(ret);
    // Only a fully configured graph is kept; input_ records its source so that InputChanged can
    // compare later pictures with it.
    graph_ = std::move(graph);
    source_ = src;
    sink_ = sink;
    input_ = source;
    stale_ = false;
}

bool VideoFilter::InputChanged(const PictureSource& source) const {
    // the first interlaced picture of a stream that began progressive brings in the deinterlacer, once
    return graph_ && (!input_.SameChain(source) || (source.interlaced && !input_.interlaced));
}

void VideoFilter::Push(AVFrame* frame) {
    if (!source_) return;
    // KEEP_REF leaves the caller's frame intact. A null frame closes the source so the filters
    // hand out what they hold, and an error at that point is ignored.
    const int ret = frame ? av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF)
                          : av_buffersrc_add_frame(source_, nullptr);
    if (ret < 0 && frame) throw FFmpegException("Error while filtering: " + FFErrorText(ret));
}

bool VideoFilter::Pull(AVFrame* out) {
    // Returns false both when no picture is ready yet and at the end; pts goes from the sink's
    // time base back to microseconds.
    if (!sink_ || av_buffersink_get_frame(sink_, out) < 0) return false;
    if (out->pts != AV_NOPTS_VALUE)
        out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(sink_), AV_TIME_BASE_Q);
    return true;
}

int VideoFilter::OutputWidth() const {
    return sink_ ? av_buffersink_get_w(sink_) : 0;
}

int VideoFilter::OutputHeight() const {
    return sink_ ? av_buffersink_get_h(sink_) : 0;
}

}  // namespace engine
