// Fitting a file into a size, as arithmetic: the sound's rate stepped down only when the picture would get
// too little, a smaller picture of the same shape when even that is not enough, and the refusals; the
// rate after an overshoot; one progress over several passes.

#include <gtest/gtest.h>

#include "engine/fit/FitPlan.h"
#include "engine/fit/PassProgress.h"

namespace engine {
namespace {

TEST(FitPlanTest, RatesAndPictureForEachSize) {
    struct Case {
        const char* what;
        int64_t maxBytes;
        double seconds;
        int audioBitrate;  // the preset's
        int width, height;
        // expected
        bool ok;
        int audio;  // 0: lowered below the preset's, at least 32 kb/s
        bool smaller;
        const char* error;  // a part of the refusal
    };
    // clang-format off
    const Case cases[] = {
        {"plenty: the preset's sound, the rest to the picture", 25'000'000, 60, 128000, 1280, 720, true, 128000, false, ""},
        {"tight: the sound steps down before the picture shrinks", 8'000'000, 180, 192000, 640, 360, true, 0, false, ""},
        {"tighter: a smaller picture of the same shape", 8'000'000, 600, 128000, 1920, 1080, true, 32000, true, ""},
        {"too small for the sound alone", 100'000, 60, 128000, 640, 360, false, 0, false, "too small"},
        {"length unknown", 8'000'000, 0, 128000, 640, 360, false, 0, false, "length is not known"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitRequest r;
        r.maxBytes = c.maxBytes;
        r.durationUs = int64_t(c.seconds * 1e6);
        r.fixedBytes = 50000;
        r.video = r.audio = true;
        r.audioBitrate = c.audioBitrate;
        r.width = c.width, r.height = c.height, r.fps = 30;
        const FitPlan p = PlanFit(r);
        ASSERT_EQ(p.ok, c.ok) << p.error;
        if (!c.ok) {
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
            continue;
        }
        if (c.audio) {
            EXPECT_EQ(p.audioBitrate, c.audio);
        } else {
            EXPECT_LT(p.audioBitrate, c.audioBitrate);
            EXPECT_GE(p.audioBitrate, kLowestFitAudioBitrate);
        }
        // everything planned fits into the share of the size aimed at
        const double bytes = (p.audioBitrate + p.videoBitrate) * c.seconds / 8 + r.fixedBytes;
        EXPECT_LE(bytes, c.maxBytes * kFitAim + 1);
        EXPECT_GT(bytes, c.maxBytes * kFitAim * 0.99);
        EXPECT_EQ(p.smaller, c.smaller);
        if (p.smaller) {
            EXPECT_LT(p.width, c.width);
            EXPECT_EQ(p.width % 2, 0);
            EXPECT_EQ(p.height % 2, 0);
            EXPECT_NEAR(double(p.width) / p.height, double(c.width) / c.height, 0.02);
        } else {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        }
    }
}

TEST(FitPlanTest, SoundOnlyIsLoweredToFitOrRefused) {
    FitRequest r;
    r.audio = true;
    r.audioBitrate = 256000;
    r.durationUs = 300'000'000;  // 5 minutes
    r.maxBytes = 5'000'000;
    FitPlan p = PlanFit(r);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.audioLowered);
    EXPECT_LE(p.audioBitrate * 300.0 / 8, r.maxBytes * kFitAim);
    r.maxBytes = 20'000'000;  // room for the preset's rate: kept
    EXPECT_EQ(PlanFit(r).audioBitrate, 256000);
    r.maxBytes = 1'000'000;  // below 32 kb/s
    p = PlanFit(r);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("too small for the sound"), std::string::npos) << p.error;
}

TEST(FitPlanTest, AnOvershootLowersTheRateBelowWhatFits) {
    // 10 MB asked, 9.5 MB of picture came out where 9 MB were room: the next rate lands under the room
    const int64_t rate = RateAfterOvershoot(2'000'000, 10'000'000, 300'000, 9'500'000);
    const double room = 10'000'000 * kFitAim - 300'000;
    EXPECT_LT(rate * (9'500'000 / 2'000'000.0), room);
    EXPECT_GT(rate, 1'700'000);
    EXPECT_GT(RateAfterOvershoot(100'000, 1000, 5000, 4000), 0);  // no room at all: still a rate
}

TEST(FitPlanTest, SizesReadAsPeopleWriteThem) {
    EXPECT_EQ(SizeText(25'000'000), "25 MB");
    EXPECT_EQ(SizeText(7'500'000), "7.5 MB");
    EXPECT_EQ(SizeText(26'214'400), "26,214,400 bytes");
}

TEST(PassProgressTest, AFirstPassWeighsWhatItCostsAndTheShareNeverGoesBack) {
    PassProgress p({0.4, 1.0});
    p.BeginPass(0);
    // expected: the first pass is 0.4 of 1.4
    EXPECT_NEAR(p.Update(1.0, 4.0), 0.4 / 1.4, 1e-9);
    p.EndPass(4.0);
    p.BeginPass(1);
    double last = p.Update(0.0, 0.0);
    EXPECT_NEAR(last, 0.4 / 1.4, 1e-9);
    // the second pass runs at two seconds per tenth (20 s in all): 4 of 24 s were the first pass
    for (int tenth = 1; tenth <= 10; ++tenth) {
        const double now = p.Update(tenth / 10.0, tenth * 2.0);
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_NEAR(p.Update(0.5, 10.0), std::max(last, (4 + 10) / 24.0), 1e-9);
    EXPECT_NEAR(last, 1.0, 1e-9);
}

TEST(PassProgressTest, AnotherEncodeMakesTheWorkLonger) {
    PassProgress p({1.0});
    p.BeginPass(0);
    p.Update(1.0, 10.0);
    p.EndPass(10.0);
    p.AddPass();
    p.BeginPass(1);
    // as long again as the one it repeats: half of the work is done
    EXPECT_NEAR(p.Update(0.0, 0.0), 0.5, 1e-9);
    EXPECT_NEAR(p.Update(0.5, 5.0), 0.75, 1e-9);
}

}  // namespace
}  // namespace engine
