/*
 * Checks the bitmap converter that moves pictures between YUV frames and device-independent
 * bitmaps at 8, 15, 16, 24 and 32 bits per pixel. A converter is built for one depth, then
 * FrameToBitmap and BitmapToFrame carry pixels each way, and LastErrMsg holds the reason when a
 * conversion fails.
 */
#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/ErrorTexts.h"
#include "engine/picture/BitmapConverter.h"

using namespace engine;

namespace {

// Allocates a planar YUV 4:2:0 frame with library-chosen alignment; its contents are whatever the
// allocator left, so callers that care must paint it themselves.
FramePtr YuvFrame(int width, int height) {
    FramePtr f = MakeFrame();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

}  // namespace

TEST(FormatConverter, AcceptsOnlyBitmapDepths) {
    // Every listed depth must construct without throwing; an unlisted one such as 12 must throw
    // EngineError with the depth in the text.
    for (int bits : {8, 15, 16, 24, 32})
        EXPECT_NO_THROW(TFormatConverter{bits});
    try {
        TFormatConverter c(12);
        ADD_FAILURE() << "accepted 12 bits";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Invalid BitsPixel 12");
    }
}

// What a hook handler paints on the bitmap comes back into the picture, at every depth.
TEST(FormatConverter, BitmapsRoundTripThroughPictures) {
    for (int bits : {8, 15, 16, 24, 32}) {
        TFormatConverter c(bits);
        FramePtr frame = YuvFrame(33, 17);
        TBitmap bmp;
        ASSERT_TRUE(c.FrameToBitmap(frame.get(), bmp)) << bits;
        EXPECT_EQ(bmp.Width, 33);
        EXPECT_EQ(bmp.Height, 17);
        EXPECT_EQ(bmp.BitsPixel, bits);
        EXPECT_EQ(bmp.Stride % 4, 0);
        // Rows are padded up to a multiple of 4 bytes, so for a width of 33: 33 bytes become 36,
        // 66 become 68 at 15 or 16 bits, 99 become 100, and 132 stays 132.
        EXPECT_EQ(bmp.Stride, bits == 8 ? 36 : bits <= 16 ? 68 : bits == 24 ? 100 : 132);
        // A mid-grey picture: every byte of an 8, 24 or 32-bit bitmap takes the same value.
        const int grey = bits == 15 ? 0x4210 : bits == 16 ? 0x8410 : 0x80;
        for (int y = 0; y < bmp.Height; ++y) {
            uint8_t* line = bmp.Line(y);
            for (int x = 0; x < bmp.Width; ++x) {
                // Two-byte pixels are written low byte first; other depths get 0x80 in every byte
                // of the pixel.
                if (bits == 15 || bits == 16) {
                    line[2 * x] = grey & 0xff;
                    line[2 * x + 1] = grey >> 8;
                } else {
                    for (int b = 0; b < bits / 8; ++b)
                        line[x * (bits / 8) + b] = 0x80;
                }
            }
        }
        // Writing the painted bitmap back must succeed; the sampled luma and chroma bytes are
        // checked against mid-grey with small tolerances for rounding.
        ASSERT_TRUE(c.BitmapToFrame(bmp, frame.get())) << c.LastErrMsg();
        EXPECT_NEAR(frame->data[0][5 * frame->linesize[0] + 7], 0x80, 8) << bits;  // luma of grey
        EXPECT_NEAR(frame->data[1][2 * frame->linesize[1] + 3], 0x80, 4) << bits;  // no colour
        TBitmap back;
        ASSERT_TRUE(c.FrameToBitmap(frame.get(), back));
        // At 15 and 16 bits the red field is taken from the top of the little-endian word (shift
        // 11, or shift 10 masked to 5 bits) and must come back near 16, which is the red field of
        // the grey written earlier.
        if (bits == 15 || bits == 16) {
            const int word = back.Line(5)[0] | back.Line(5)[1] << 8;
            EXPECT_NEAR(bits == 16 ? word >> 11 : (word >> 10) & 0x1f, 16, 1) << bits;  // red of grey
        } else {
            EXPECT_NEAR(back.Line(5)[0], 0x80, 12) << bits;
        }
    }
}

TEST(FormatConverter, AnUnusablePictureGivesABlackBitmapAndTheMessage) {
    TFormatConverter c(24);
    TBitmap bmp;
    bmp.Resize(4, 4, 24);
    std::fill(bmp.Pixels.begin(), bmp.Pixels.end(), 0xff);
    // Null planes and the NONE pixel format make the conversion context impossible to build.
    const uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    const int linesize[4] = {0, 0, 0, 0};
    EXPECT_FALSE(c.PictureToBitmap(data, linesize, AV_PIX_FMT_NONE, 10, 6, bmp));
    EXPECT_EQ(c.LastErrMsg(), "Cannot initialize the toRGB conversion context");
    // On failure the bitmap is still resized to the requested 10 by 6 and zero-filled, so the 0xff
    // fill from before must be gone.
    EXPECT_EQ(bmp.Width, 10);
    EXPECT_EQ(bmp.Height, 6);
    for (uint8_t b : bmp.Pixels)
        ASSERT_EQ(b, 0);
}
