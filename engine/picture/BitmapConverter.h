#pragma once
// Decoded pictures as bitmaps of the host's depth (the probe's thumbnails, the preview, the video hooks)
// and back. Bitmaps are converted at their own size here; a picture is scaled to the output's size only in
// the filter graph (PictureFit.h).

#include <string>

#include "engine/FFWrappers.h"
#include "engine/picture/Bitmap.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace engine {

// The bitmap turned clockwise by 0, 90, 180 or 270 degrees (any other angle: unchanged).
TBitmap RotatedBitmap(const TBitmap& bmp, int degrees);

// Converts decoded pictures into TBitmaps of one depth (8, 15, 16, 24 or 32 bits) and back.
class TFormatConverter {
public:
    // Throws EngineError("Invalid BitsPixel %d") for other depths.
    explicit TFormatConverter(int bitsPixel = 24);
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    int BitsPixel() const { return bitsPixel_; }
    void SetBitsPixel(int bitsPixel);
    // The pixel format of bitmaps of this depth.
    AVPixelFormat BitmapPixelFormat() const;
    const std::string& LastErrMsg() const { return lastErrMsg_; }

    // Makes bmp a bitmap of the picture's size. A picture already in the bitmap's layout is copied; any
    // other goes through the scaler (bicubic, same size). If the scaler cannot be set up, bmp is black,
    // LastErrMsg is "Cannot initialize the toRGB conversion context" and the result is false.
    bool PictureToBitmap(const uint8_t* const data[], const int linesize[], AVPixelFormat format, int width,
                         int height, TBitmap& bmp);
    bool FrameToBitmap(const AVFrame* frame, TBitmap& bmp);
    // Copies a bitmap of this depth back into a picture of the frame's format and size (hooks that paint
    // on the picture). False with LastErrMsg "Cannot initialize the fromRGB conversion context" on failure.
    bool BitmapToFrame(const TBitmap& bmp, AVFrame* frame);

private:
    // The scaler's own picture of this size and format, reused while they stay: libswscale's vector code
    // writes (and reads) whole blocks past the end of a row, so it never works on a bitmap's exact-size
    // buffer, only on pictures FFmpeg allocated with its alignment and padding.
    AVFrame* Scratch(int width, int height, AVPixelFormat format);

    int bitsPixel_;
    std::string lastErrMsg_;
    SwsContextPtr toRGB_;
    SwsContextPtr fromRGB_;
    FramePtr scratch_;
};

}  // namespace engine
