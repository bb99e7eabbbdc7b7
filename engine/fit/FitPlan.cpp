/*
 * Plans how an output fits into a byte size and how to lower its rate when an encode comes out
 * over it. PlanFit aims at kFitAim of the size minus fixedBytes and gives the sound its rate. It
 * steps the sound down while the picture gets too little, gives the rest to the picture, and
 * shrinks the picture, keeping its shape, when that rate is below what its pixels need.
 * RateAfterOvershoot and RateAfterOvershoots give the next video rate from measured encodes, and
 * SizeText formats sizes for the messages.
 */
#include "engine/fit/FitPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// The sound's rates, highest first, that a fit steps down through.
constexpr int kAudioSteps[] = {320000, 256000, 192000, 160000, 128000, 112000, 96000,
                               80000,  64000,  56000,  48000,  40000,  32000};

// A picture needs some bits: below a few kb/s no encoder makes one worth keeping.
constexpr double kLowestPictureBitrate = 8000;

// Returns the first step below rate, so 128000 gives 112000 and 130000 gives 128000. At or below
// 32000 it returns rate unchanged, which is why the caller also stops at kLowestFitAudioBitrate.
int NextLowerAudioRate(int rate) {
    for (int step : kAudioSteps)
        if (step < rate) return step;
    return rate;
}

}  // namespace

std::string SizeText(int64_t bytes) {
    char text[64];
    // Only whole tenths of a decimal megabyte take the MB form: 7,500,000 gives tenths 75, so "7.5
    // MB", and 25,000,000 gives "25 MB".
    if (bytes % 100000 == 0 && bytes >= 100000) {
        const int64_t tenths = bytes / 100000;
        if (tenths % 10 == 0)
            std::snprintf(text, sizeof text, "%lld MB", static_cast<long long>(tenths / 10));
        else
            std::snprintf(text, sizeof text, "%lld.%lld MB", static_cast<long long>(tenths / 10),
                          static_cast<long long>(tenths % 10));
        return text;
    }
    // thousands grouped, so a size in bytes reads at a glance
    std::string digits = std::to_string(bytes), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits left: 26214400 gets
        // commas at i=2 and i=5, giving "26,214,400".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped + " bytes";
}

FitPlan PlanFit(const FitRequest& r) {
    FitPlan plan;
    const double seconds = r.durationUs / 1e6;
    if (seconds <= 0) {
        plan.error = "its length is not known, so it cannot be fitted into a size";
        return plan;
    }
    // For example, maxBytes 10,000,000 and fixedBytes 102,048 give (9,650,000 − 102,048) × 8 =
    // 76,383,616 bits.
    const double availableBits = (r.maxBytes * kFitAim - double(r.fixedBytes)) * 8;
    int audio = r.audio ? (r.audioBitrate > 0 ? r.audioBitrate : 128000) : 0;
    // A measured sound costs nothing here because its bytes are already in fixedBytes.
    auto soundBits = [&](int rate) { return r.soundMeasured ? 0.0 : double(rate) * seconds; };
    // what the sound needs at the least, for the refusal's text
    auto soundAloneText = [&] {
        const double bytes = (r.soundMeasured ? 0.0 : kLowestFitAudioBitrate * seconds / 8) + r.fixedBytes;
        const double needed = bytes / kFitAim;
        // Rounds up to whole kB below 1 MB and to tenths above, so the text reads as MB: needed
        // 1,234,567 becomes 1,300,000, "1.3 MB".
        const int64_t step = needed < 1e6 ? 1000 : 100000;
        return SizeText(int64_t(std::ceil(needed / step)) * step);
    };

    if (!r.video) {
        if (!r.audio) {
            plan.error = "it has neither picture nor sound to size";
            return plan;
        }
        const double fitting = availableBits / seconds;
        if (fitting < kLowestFitAudioBitrate) {
            plan.error = SizeText(r.maxBytes) +
                         " is too small for the sound of this file: it needs at least " + soundAloneText();
            return plan;
        }
        // With no picture, the sound takes the lower of its own rate and all that fits.
        plan.audioLowered = fitting < audio;
        plan.audioBitrate = int(std::min<double>(audio, fitting));
        plan.ok = true;
        return plan;
    }

    const double pixelRate = double(r.width) * r.height * (r.fps > 0 ? r.fps : 25);
    const double wanted = r.minBitsPerPixel * pixelRate;  // what the picture size can carry at the least
    double video = (availableBits - soundBits(audio)) / seconds;
    // The sound comes down one step at a time until the picture reaches both its wanted rate and
    // the 8 kb/s floor, or the sound reaches 32 kb/s.
    while (r.audio && !r.soundMeasured && (video < wanted || video < kLowestPictureBitrate) &&
           audio > kLowestFitAudioBitrate) {
        audio = std::max(kLowestFitAudioBitrate, NextLowerAudioRate(audio));
        plan.audioLowered = true;
        video = (availableBits - soundBits(audio)) / seconds;
    }
    if (video < kLowestPictureBitrate) {
        plan.error = SizeText(r.maxBytes) + " is too small for this file: its sound alone needs about " +
                     soundAloneText();
        return plan;
    }
    plan.audioBitrate = audio;
    plan.videoBitrate = int64_t(video);
    plan.width = r.width;
    plan.height = r.height;
    if (video < wanted && r.width > 0 && r.height > 0) {
        // the same shape, scaled so that the rate carries each pixel about as well as it should
        const double scale = std::sqrt(video / wanted);
        const int m = std::max(1, r.sizeMultiple);
        const int minWidth = std::min(r.width, 64);
        int w = std::max(minWidth, int(r.width * scale) / m * m);
        int h = std::max(m, int(std::lround(double(w) * r.height / r.width / m)) * m);
        // The 64-pixel floor can keep w at the full width, and then the size stays as asked.
        if (w < r.width) {
            plan.width = w;
            plan.height = h;
            plan.smaller = true;
        }
    }
    plan.ok = true;
    return plan;
}

int64_t RateAfterOvershoot(int64_t rate, int64_t maxBytes, int64_t fixedBytes, int64_t actualVideoBytes) {
    // With no bytes measured there is no ratio, so the rate is halved.
    if (actualVideoBytes <= 0) return rate / 2;
    const double room = maxBytes * kFitAim - double(fixedBytes);
    const double ratio = room / double(actualVideoBytes);
    // the margin: the encoder missed by this much once, and may again
    return std::max<int64_t>(1000, int64_t(rate * std::min(ratio, 1.0) * 0.97));
}

int64_t RateAfterOvershoots(const std::vector<EncodeTry>& tries, int64_t maxBytes, int64_t fixedBytes) {
    if (tries.empty()) return 1000;
    const EncodeTry& last = tries.back();
    const int64_t proportional = RateAfterOvershoot(last.rate, maxBytes, fixedBytes, last.bytes);
    if (tries.size() < 2) return proportional;
    const EncodeTry& before = tries[tries.size() - 2];
    // Equal rates or equal bytes give no line, and equal rates would divide by zero.
    if (before.rate == last.rate || before.bytes == last.bytes) return proportional;
    const double slope = double(last.bytes - before.bytes) / double(last.rate - before.rate);
    if (slope <= 0) return proportional;
    // Aims 2% under the room as its margin.
    const double room = (maxBytes * kFitAim - double(fixedBytes)) * 0.98;
    const double rate = last.rate + (room - double(last.bytes)) / slope;
    // never above the proportional answer's lower neighbour, never below a few kb/s
    return std::clamp<int64_t>(int64_t(rate), 1000,
                               std::max<int64_t>(1000, std::min(proportional, last.rate - 1)));
}

}  // namespace engine
