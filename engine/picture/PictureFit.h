#pragma once
// Where a picture is scaled. An output stream's frame (its size and pixel shape) is chosen when the stream
// is made: the preset's size or the source's upright size, its display shape (FrameShape), brought to the
// multiples its encoder needs (AlignedSize). Each picture then passes the filter graph (VideoFilter.h): the
// source's corrections (PictureChain.h: deinterlacing, HDR to SDR, rotation), the user's filters, and last
// the fitting built here, which scales it to that frame: stretched, or inside it with black bars.
// Bitmaps for the host keep their picture's size (BitmapConverter.h).

#include <utility>

#include "engine/picture/VideoFilter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
}

namespace engine {

// The pixel shape of an output frame and whether pictures keep their own shape inside it (bars) rather
// than being stretched to it.
struct FramePixelShape {
    AVRational sar{0, 1};  // 0: none stated
    bool keepShape = false;
};

// The frame's pixel shape for the display shape asked for (frameAspect, 0 for none; aspectChosen when the
// user chose it rather than the preset). A portrait picture in a landscape frame (or the other way round)
// is not squeezed into pixels over twice as tall as wide, which few players show right: square pixels,
// bars at the sides. A container that cannot state a pixel shape gets square pixels and bars.
FramePixelShape FrameShape(int width, int height, double frameAspect, bool aspectChosen,
                           bool containerCarriesPixelShape);

// The multiples an encoder needs the picture's width and height to be (1 when it takes any size).
struct SizeAlignment {
    int width = 1, height = 1;
};
SizeAlignment PictureAlignment(const AVCodec* codec, AVPixelFormat format);
// The largest size within width x height in those multiples (at least one multiple each way).
std::pair<int, int> AlignedSize(int width, int height, SizeAlignment alignment);

// True when upright pictures of this size and pixel shape need scaling to reach spec's frame.
bool NeedsFitting(const VideoFilterSpec& spec, int width, int height, AVRational sar);
// Adds the filters that scale pictures to spec's frame, ending at next: a plain scale, or with keepShape a
// scale inside the frame, black bars around it and the frame's pixel shape. Returns the first of them.
AVFilterContext* AddFittingFilters(AVFilterGraph* graph, const VideoFilterSpec& spec, AVFilterContext* next);

}  // namespace engine
