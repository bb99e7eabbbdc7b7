/*
 * Builds libswresample contexts and scales converted samples in place by a volume in 1/256 steps.
 * MakeResampler normalises the input layout, creates the context, sets the filter options and only
 * then initialises it, returning null on any failure. ApplyVolume picks a loop from the packed
 * form of the sample format. Planar data is treated as one buffer per channel and packed data as
 * one interleaved buffer.
 */
#include "engine/stages/AudioConvert.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace engine {

namespace {

// Each value is multiplied by volume/256 in double and clamped to [lo, hi] before the cast back;
// with volume 512 a float 0.75 becomes 1.5 and is clipped to 1.0.
template <typename T>
void ScaleSamples(uint8_t* const* data, int planes, int count, int volume, double lo, double hi) {
    for (int p = 0; p < planes; ++p) {
        T* s = reinterpret_cast<T*>(data[p]);
        for (int i = 0; i < count; ++i)
            s[i] = static_cast<T>(std::clamp(s[i] * (volume / 256.0), lo, hi));
    }
}

}  // namespace

SwrContextPtr MakeResampler(const AVChannelLayout& out, AVSampleFormat outFormat, int outRate,
                            const AVChannelLayout& in, AVSampleFormat inFormat, int inRate) {
    // A native mask is copied; any other order, or a zero mask, becomes the default layout for the
    // channel count, so an unknown layout still resamples by count.
    AVChannelLayout inLayout;
    if (in.order == AV_CHANNEL_ORDER_NATIVE && in.u.mask)
        av_channel_layout_from_mask(&inLayout, in.u.mask);
    else
        av_channel_layout_default(&inLayout, in.nb_channels);
    SwrContext* raw = nullptr;
    // the library's signature is not const-correct; it only reads the layouts
    const int ret = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&out), outFormat, outRate,
                                        &inLayout, inFormat, inRate, 0, nullptr);
    // Released right after the call, before either early return, so no failure path leaks it.
    av_channel_layout_uninit(&inLayout);
    SwrContextPtr swr(raw);
    if (ret < 0 || !swr) return nullptr;
    // The options are set before swr_init because they are only read when the context is
    // initialised.
    av_opt_set_int(swr.get(), "filter_size", 16, 0);
    av_opt_set_int(swr.get(), "phase_shift", 10, 0);
    av_opt_set_int(swr.get(), "linear_interp", 0, 0);
    av_opt_set_double(swr.get(), "cutoff", 0.8, 0);
    if (swr_init(swr.get()) < 0) return nullptr;
    return swr;
}

void ApplyVolume(uint8_t* const* data, AVSampleFormat format, int channels, int samples, int volume) {
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    // Planar: samples values per plane; packed: all channels interleaved in one plane, e.g. stereo
    // 1024 samples gives 1 plane of 2048 values.
    const int count = planar ? samples : samples * channels;
    // Mapping to the packed form lets one case serve both layouts, e.g. S16P is handled as S16.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            for (int p = 0; p < planes; ++p) {
                int16_t* s = reinterpret_cast<int16_t*>(data[p]);
                // Adding 128 before the shift rounds to nearest: s = 1000 at volume 384 gives
                // (384000 + 128) >> 8 = 1500.
                for (int i = 0; i < count; ++i)
                    s[i] = static_cast<int16_t>(std::clamp((s[i] * volume + 128) >> 8, -32768, 32767));
            }
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleSamples<int32_t>(data, planes, count, volume, INT32_MIN, INT32_MAX);
            break;
        case AV_SAMPLE_FMT_FLT:
            ScaleSamples<float>(data, planes, count, volume, -1.0, 1.0);
            break;
        case AV_SAMPLE_FMT_DBL:
            ScaleSamples<double>(data, planes, count, volume, -1.0, 1.0);
            break;
        case AV_SAMPLE_FMT_U8:
            for (int p = 0; p < planes; ++p)
                for (int i = 0; i < count; ++i) {
                    // Unsigned 8-bit is centred on 128, so the offset is removed before scaling:
                    // 200 at volume 128 gives 72 * 128 / 256 + 128 = 164.
                    const int v = (data[p][i] - 128) * volume / 256 + 128;
                    data[p][i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
            break;
        // Formats without a case (such as 64-bit integer) are left unchanged.
        default:
            break;
    }
}

}  // namespace engine
