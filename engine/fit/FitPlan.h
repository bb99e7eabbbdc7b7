#pragma once
// FitPlan: how an output is made to fit into a size: the sound's bit rate (the preset's, lowered step by
// step when the picture would get too little), the picture's average bit rate, and a smaller picture of the
// same shape when even that rate is too low for its size. Pure arithmetic, no FFmpeg.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// The sound is never lowered below this.
constexpr int kLowestFitAudioBitrate = 32000;
// The share of the size aimed at: the encoders land within a few per cent of the rate asked for, and the
// file must not come out over the size.
constexpr double kFitAim = 0.965;

struct FitRequest {
    int64_t maxBytes = 0;        // the size the file must fit into
    int64_t durationUs = 0;      // the output's length
    int64_t fixedBytes = 0;      // what is not picture: container overhead (and, once measured, the sound)
    bool soundMeasured = false;  // fixedBytes already holds the sound, whose rate stays as planned
    bool video = false, audio = false;
    int audioBitrate = 0;       // the preset's; 0: the encoder's default (128 kb/s assumed)
    int width = 0, height = 0;  // the picture the preset makes
    double fps = 25;
    double minBitsPerPixel = 0.04;  // below this per pixel per frame the picture is made smaller
    int sizeMultiple = 2;           // a smaller picture keeps sizes the encoder takes
};

struct FitPlan {
    bool ok = false;
    std::string error;  // why the file cannot fit (the sound alone does not)
    int audioBitrate = 0;
    int64_t videoBitrate = 0;
    int width = 0, height = 0;  // the picture's size; smaller than asked when `smaller`
    bool smaller = false;
    bool audioLowered = false;
};

FitPlan PlanFit(const FitRequest& r);

// The video rate for another encode after one came out at actualVideoBytes with the rate given:
// lowered by the overshoot plus a margin so that the next one lands under the size.
int64_t RateAfterOvershoot(int64_t rate, int64_t maxBytes, int64_t fixedBytes, int64_t actualVideoBytes);

// The same after two or more encodes came out too large: the rate read off the line through the last two
// (rate, bytes) pairs, for encoders whose bytes do not grow in proportion to the rate asked for (a short
// clip's key pictures cost the same at any rate). Falls back to the proportional rule.
struct EncodeTry {
    int64_t rate = 0;
    int64_t bytes = 0;
};
int64_t RateAfterOvershoots(const std::vector<EncodeTry>& tries, int64_t maxBytes, int64_t fixedBytes);

// "25 MB", "7.5 MB", "26,214,400 bytes" (a size that is no whole tenth of a megabyte), for messages.
std::string SizeText(int64_t bytes);

}  // namespace engine
