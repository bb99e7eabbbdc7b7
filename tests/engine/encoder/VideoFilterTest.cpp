// The video filter stage on its own: pictures in, pictures the encoder takes out, times kept.

#include "engine/picture/VideoFilter.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/task/ConversionTask.h"

namespace {

using namespace engine;

// GreyPicture allocates buffers for the given size and format, throws bad_alloc if that fails and
// fills each present plane, padding included, with 128, using half the height for every plane
// after the first.
FramePtr GreyPicture(int width, int height, AVPixelFormat format, int64_t pts) {
    FramePtr f = MakeFrame();
    f->width = width;
    f->height = height;
    f->format = format;
    if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
    for (int plane = 0; plane < 4 && f->data[plane]; ++plane)
        for (int y = 0; y < (plane ? height / 2 : height); ++y)
            std::fill_n(f->data[plane] + y * f->linesize[plane], f->linesize[plane], uint8_t(128));
    f->pts = pts;
    return f;
}

VideoFilterSpec SpecFor(int width, int height, AVPixelFormat format, const char* filters = "") {
    VideoFilterSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixFmt = format;
    spec.swsFlags = 4;
    spec.filters = filters;
    return spec;
}

}  // namespace

TEST(VideoFilter, GivesTheEncodersSizeAndFormatAndKeepsTheTimes) {
    struct Case {
        const char* name;
        int inWidth, inHeight;
        AVPixelFormat inFormat;
        VideoFilterSpec spec;
        int outWidth, outHeight;
    };
    const Case cases[] = {
        {"same picture: a plain link", 64, 48, AV_PIX_FMT_YUV420P, SpecFor(64, 48, AV_PIX_FMT_YUV420P), 64,
         48},
        {"size", 64, 48, AV_PIX_FMT_YUV420P, SpecFor(32, 24, AV_PIX_FMT_YUV420P), 32, 24},
        {"width only", 64, 48, AV_PIX_FMT_YUV420P, SpecFor(32, 48, AV_PIX_FMT_YUV420P), 32, 48},
        {"height only", 64, 48, AV_PIX_FMT_YUV420P, SpecFor(64, 24, AV_PIX_FMT_YUV420P), 64, 24},
        {"pixel format", 64, 48, AV_PIX_FMT_YUV420P, SpecFor(64, 48, AV_PIX_FMT_YUV444P), 64, 48},
        {"filters choose the size", 64, 48, AV_PIX_FMT_YUV420P,
         SpecFor(64, 48, AV_PIX_FMT_YUV420P, "crop=40:30:0:0"), 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFilter filter;
        EXPECT_FALSE(filter.Configured());
        // A time base of 1/1 is used, so the test can expect the times to come out unchanged.
        filter.Configure(c.spec, c.inWidth, c.inHeight, c.inFormat, AVRational{1, 1});
        ASSERT_TRUE(filter.Configured());
        EXPECT_EQ(filter.OutputWidth(), c.outWidth);
        EXPECT_EQ(filter.OutputHeight(), c.outHeight);
        // The last time is an hour in microseconds, to check that large values pass through
        // untouched.
        const int64_t times[] = {0, 40000, 80000, 3600LL * 1000000};
        for (int64_t t : times)
            filter.Push(GreyPicture(c.inWidth, c.inHeight, c.inFormat, t).get());
        // A null picture marks the end of input, so the graph releases everything it holds.
        filter.Push(nullptr);
        FramePtr out = MakeFrame();
        std::vector<int64_t> seen;
        // Pull returns false once the graph is drained. Unreferencing out between pulls lets the
        // same frame take the next picture.
        while (filter.Pull(out.get())) {
            EXPECT_EQ(out->width, c.outWidth);
            EXPECT_EQ(out->height, c.outHeight);
            EXPECT_EQ(out->format, c.spec.pixFmt);
            seen.push_back(out->pts);
            av_frame_unref(out.get());
        }
        // All four pictures come out, in order, with their original times.
        EXPECT_EQ(seen, std::vector<int64_t>(std::begin(times), std::end(times)));
    }
}

TEST(VideoFilter, ChangedPicturesAskForANewGraphAndAFailureLeavesNone) {
    PictureSource first;
    first.width = 64;
    first.height = 48;
    first.pixFmt = AV_PIX_FMT_YUV420P;
    VideoFilter filter;
    // This overload takes a whole PictureSource, so InputChanged can later compare it with the
    // pictures that follow.
    filter.Configure(SpecFor(64, 48, AV_PIX_FMT_YUV420P), first);
    struct Case {
        const char* name;
        std::function<void(PictureSource&)> change;
        bool changed;
    };
    const Case cases[] = {
        {"the same", [](PictureSource&) {}, false},
        {"width", [](PictureSource& s) { s.width = 96; }, true},
        {"pixel format", [](PictureSource& s) { s.pixFmt = AV_PIX_FMT_YUV444P; }, true},
        {"pixel shape (the bars depend on it)",
         [](PictureSource& s) {
             s.sar = AVRational{4, 3};
         },
         true},
        {"the same pixel shape written otherwise",
         [](PictureSource& s) {
             s.sar = AVRational{2, 2};
         },
         false},
        {"rotation", [](PictureSource& s) { s.rotation = 90; }, true},
        {"HDR", [](PictureSource& s) { s.transfer = AVCOL_TRC_SMPTE2084; }, true},
        {"another SDR curve", [](PictureSource& s) { s.transfer = AVCOL_TRC_BT709; }, false},
        {"the first interlaced picture", [](PictureSource& s) { s.interlaced = s.flaggedPerPicture = true; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureSource next = first;
        c.change(next);
        // Each case changes one field of a copy of the first source and states whether that needs
        // a new graph.
        EXPECT_EQ(filter.InputChanged(next), c.changed);
    }
    // once deinterlacing, a progressive picture of the same stream keeps the graph
    PictureSource interlaced = first;
    interlaced.interlaced = interlaced.flaggedPerPicture = true;
    // The graph is now built for interlaced pictures.
    filter.Configure(SpecFor(64, 48, AV_PIX_FMT_YUV420P), interlaced);
    EXPECT_FALSE(filter.InputChanged(first));
    // MarkStale leaves the filter unconfigured, so a new Configure is needed before the next
    // pictures.
    filter.MarkStale();
    EXPECT_FALSE(filter.Configured());

    // An unknown filter name makes Configure throw FFmpegException.
    EXPECT_THROW(filter.Configure(SpecFor(64, 48, AV_PIX_FMT_YUV420P, "nosuchfilter"), 64, 48,
                                  AV_PIX_FMT_YUV420P, AVRational{1, 1}),
                 FFmpegException);
    // The failed Configure leaves no graph behind.
    EXPECT_FALSE(filter.Configured());
    FramePtr out = MakeFrame();
    // Pushing to an unconfigured filter does not throw, and Pull then gives nothing.
    EXPECT_NO_THROW(filter.Push(GreyPicture(64, 48, AV_PIX_FMT_YUV420P, 0).get()));
    EXPECT_FALSE(filter.Pull(out.get()));
}
