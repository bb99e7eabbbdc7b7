#pragma once
// The filter stage of one output video stream: a libavfilter graph from decoded pictures to pictures the
// encoder takes (its size and pixel format), through the user's filters if any. With no filters it is a
// plain "null" link, and libavfilter inserts the scaler a change of size or format needs.

#include <string>
#include <utility>
#include <vector>

#include "engine/FFWrappers.h"
#include "engine/picture/PictureChain.h"

namespace engine {

struct VideoFilterSpec {
    std::string filters;  // the user's filter chain; empty for none
    int width = 0, height = 0;
    int pixFmt = -1;  // what the encoder takes
    // Keep the picture's shape: scale it to fit inside width x height as the encoder's pixel shape (sar)
    // shows it, and fill the rest with black bars, rather than stretch it to the frame.
    bool keepShape = false;
    AVRational sar{0, 1};  // the encoder's pixel shape; 0 means square
    int swsFlags = 0;
    std::vector<std::pair<std::string, std::string>> scalerOptions;  // further swscale options
    int threads = 0;
    // The output is progressive: an interlaced source is deinterlaced.
    bool deinterlace = false;
};

class VideoFilter {
public:
    // Builds the graph for pictures of this source: its corrections (deinterlacing, HDR to SDR, rotation),
    // the user's filters, then the fitting into spec's frame; raises FFmpegException on failure. The graph's
    // own output size can differ from spec's when the filters choose it (OutputWidth/Height).
    void Configure(const VideoFilterSpec& spec, const PictureSource& source);
    // The same for a plain picture of that size, format and pixel shape.
    void Configure(const VideoFilterSpec& spec, int width, int height, int pixFmt, AVRational sar);
    bool Configured() const { return graph_ != nullptr && !stale_; }
    // Asks for a new graph before the next picture (the input changed, as at the next file of a join).
    void MarkStale() { stale_ = true; }
    // True when a picture of another source (size, format, pixel shape, rotation, range of light) reaches
    // a configured graph.
    bool InputChanged(const PictureSource& source) const;

    // Sends a picture whose pts is in microseconds (nullptr: the end of the pictures).
    void Push(AVFrame* frame);
    // The next filtered picture, its pts in microseconds; false when the graph holds none now.
    bool Pull(AVFrame* out);

    int OutputWidth() const;
    int OutputHeight() const;

private:
    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    PictureSource input_;  // what the graph was built for
    bool stale_ = false;
};

}  // namespace engine
