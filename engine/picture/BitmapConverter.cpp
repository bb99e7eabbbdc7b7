// Decoded pictures as bitmaps of the host's depth and back, and bitmaps turned upright.

#include "engine/picture/BitmapConverter.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineError.h"
#include "engine/StrFormat.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace engine {

TBitmap RotatedBitmap(const TBitmap& bmp, int degrees) {
    // Angles other than 90, 180 and 270, and empty bitmaps, return an unchanged copy.
    if ((degrees != 90 && degrees != 180 && degrees != 270) || bmp.Empty()) return bmp;
    const bool turned = degrees != 180;
    TBitmap out;
    out.Resize(turned ? bmp.Height : bmp.Width, turned ? bmp.Width : bmp.Height, bmp.BitsPixel);
    // A quarter turn swaps the pixel's width and height, so the aspect is inverted (7/6 becomes
    // 6/7). A zero or negative aspect is kept as it is.
    out.PixelAspect = turned && bmp.PixelAspect > 0 ? 1.0 / bmp.PixelAspect : bmp.PixelAspect;
    const int bytes = TBitmap::BytesPerPixel(bmp.BitsPixel);
    for (int y = 0; y < bmp.Height; ++y) {
        const uint8_t* row = bmp.Line(y);
        for (int x = 0; x < bmp.Width; ++x) {
            // where the pixel (x, y) lands once the picture is turned clockwise
            int nx = x, ny = y;
            // Example: turning a 4x2 bitmap by 90 degrees gives a 2x4 one, and pixel (0,0) lands
            // at (1,0), the top right.
            if (degrees == 90) nx = bmp.Height - 1 - y, ny = x;
            if (degrees == 180) nx = bmp.Width - 1 - x, ny = bmp.Height - 1 - y;
            if (degrees == 270) nx = y, ny = bmp.Width - 1 - x;
            std::memcpy(out.Line(ny) + static_cast<size_t>(nx) * bytes, row + static_cast<size_t>(x) * bytes,
                        bytes);
        }
    }
    return out;
}

// bitsPixel_ starts at 24 and SetBitsPixel then checks the requested depth, so an unsupported
// value throws from the constructor.
TFormatConverter::TFormatConverter(int bitsPixel) : bitsPixel_(24) {
    SetBitsPixel(bitsPixel);
}

void TFormatConverter::SetBitsPixel(int bitsPixel) {
    switch (bitsPixel) {
        case 8:
        case 15:
        case 16:
        case 24:
        case 32:
            bitsPixel_ = bitsPixel;
            return;
        default:
            throw EngineError(FormatStr("Invalid BitsPixel %d", bitsPixel));
    }
}

// 24 and any value not listed give BGR24; SetBitsPixel admits only the five listed depths.
AVPixelFormat TFormatConverter::BitmapPixelFormat() const {
    switch (bitsPixel_) {
        case 8:
            return AV_PIX_FMT_GRAY8;
        case 15:
            return AV_PIX_FMT_RGB555LE;
        case 16:
            return AV_PIX_FMT_RGB565LE;
        case 32:
            return AV_PIX_FMT_BGR0;
        default:
            return AV_PIX_FMT_BGR24;
    }
}

bool TFormatConverter::PictureToBitmap(const uint8_t* const data[], const int linesize[],
                                       AVPixelFormat format, int width, int height, TBitmap& bmp) {
    bmp.Resize(std::max(width, 0), std::max(height, 0), bitsPixel_);
    const AVPixelFormat target = BitmapPixelFormat();
    // Direct copy needs the same format, even width and height, and a source row stride equal to
    // the bitmap's. For example, 640x480 BGR24 with linesize 1920 matches a Stride of 1920, while
    // a width of 641 goes through the scaler.
    const bool asIs = format == target && width % 2 == 0 && height % 2 == 0 && linesize[0] == bmp.Stride;
    if (asIs && width > 0 && height > 0) {
        const size_t rowBytes = static_cast<size_t>(width) * TBitmap::BytesPerPixel(bitsPixel_);
        for (int y = 0; y < height; ++y)
            std::memcpy(bmp.Line(y), data[0] + static_cast<ptrdiff_t>(y) * linesize[0], rowBytes);
        return true;
    }
    // Ownership of the old context passes to sws_getCachedContext, which reuses it when the
    // parameters match and otherwise replaces it. The result, possibly null, is owned again by
    // toRGB_.
    if (width > 0 && height > 0 && format != AV_PIX_FMT_NONE)
        toRGB_.reset(sws_getCachedContext(toRGB_.release(), width, height, format, width, height, target,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
    // On any failure bmp keeps the zeroed, black pixels from Resize.
    if (width <= 0 || height <= 0 || format == AV_PIX_FMT_NONE || !toRGB_) {
        lastErrMsg_ = "Cannot initialize the toRGB conversion context";
        return false;
    }
    AVFrame* rgb = Scratch(width, height, target);
    if (!rgb) {
        lastErrMsg_ = "Cannot initialize the toRGB conversion context";
        return false;
    }
    // The scaler writes into the scratch frame, never into bmp, and the rows are copied over
    // afterwards.
    sws_scale(toRGB_.get(), data, linesize, 0, height, rgb->data, rgb->linesize);
    const int rowBytes = width * TBitmap::BytesPerPixel(bitsPixel_);
    if (rowBytes > bmp.Stride || bmp.Pixels.size() < static_cast<size_t>(bmp.Stride) * height) {
        lastErrMsg_ = "Cannot initialize the toRGB conversion context";  // a bitmap smaller than its picture
        return false;
    }
    // Copies rowBytes of each row from the padded scratch lines into bmp's tighter Stride.
    av_image_copy_plane(bmp.Pixels.data(), bmp.Stride, rgb->data[0], rgb->linesize[0], rowBytes, height);
    return true;
}

// One scratch frame serves both directions. It is reallocated whenever the size or format changes,
// so alternating between two sizes reallocates on each call.
AVFrame* TFormatConverter::Scratch(int width, int height, AVPixelFormat format) {
    AVFrame* f = scratch_.get();
    if (f && f->width == width && f->height == height && f->format == format) return f;
    scratch_ = MakeFrame();
    f = scratch_.get();
    f->width = width;
    f->height = height;
    f->format = format;
    // Alignment 0 lets libavutil choose its own alignment and padding. On failure the old frame is
    // already gone and scratch_ is left empty.
    if (av_frame_get_buffer(f, 0) < 0) {
        scratch_.reset();
        return nullptr;
    }
    return f;
}

bool TFormatConverter::FrameToBitmap(const AVFrame* frame, TBitmap& bmp) {
    return PictureToBitmap(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                           frame->width, frame->height, bmp);
}

bool TFormatConverter::BitmapToFrame(const TBitmap& bmp, AVFrame* frame) {
    const AVPixelFormat source = BitmapPixelFormat();
    // The frame must already carry its size and format. av_frame_make_writable gives it buffers it
    // alone owns before the scaler writes into them.
    if (bmp.Empty() || bmp.BitsPixel != bitsPixel_ || frame->width <= 0 || frame->height <= 0 ||
        av_frame_make_writable(frame) < 0) {
        lastErrMsg_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    // The scaler goes from the bitmap's size to the frame's size and format, so this direction
    // also rescales when the two sizes differ.
    fromRGB_.reset(sws_getCachedContext(fromRGB_.release(), bmp.Width, bmp.Height, source, frame->width,
                                        frame->height, static_cast<AVPixelFormat>(frame->format), SWS_BICUBIC,
                                        nullptr, nullptr, nullptr));
    if (!fromRGB_) {
        lastErrMsg_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    AVFrame* rgb = Scratch(bmp.Width, bmp.Height, source);
    if (!rgb || bmp.Pixels.size() < static_cast<size_t>(bmp.Stride) * bmp.Height) {
        lastErrMsg_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    // Rows are copied into the padded scratch frame first, so the scaler only ever reads buffers
    // that libavutil allocated.
    av_image_copy_plane(rgb->data[0], rgb->linesize[0], bmp.Pixels.data(), bmp.Stride,
                        bmp.Width * TBitmap::BytesPerPixel(bitsPixel_), bmp.Height);
    sws_scale(fromRGB_.get(), rgb->data, rgb->linesize, 0, bmp.Height, frame->data, frame->linesize);
    return true;
}

}  // namespace engine
