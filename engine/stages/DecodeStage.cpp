/*
 * Turns each demuxed packet into work for the outputs. ProcessPacket sets the stream clock from
 * the packet's dts, paces reading under rate emulation and gives the packet to copying outputs. It
 * then either advances nextPtsUs or passes the packet to the decoder for its kind. The video and
 * audio decoders run the send/receive loop, reuse `ist.decoded` for every frame, and stamp ptsUs
 * and nextPtsUs before handing the frame to FilterVideo or ResampleAudio. DecodeOrCopy and
 * FlushInputStream wrap ProcessPacket and catch DecodeFailure.
 */
#include "engine/stages/DecodeStage.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/FFLog.h"
#include "engine/StrFormat.h"
#include "engine/stages/AudioStage.h"
#include "engine/stages/EncodeStage.h"
#include "engine/stages/MuxStage.h"
#include "engine/stages/VideoFilterStage.h"

extern "C" {
#include <libavutil/time.h>
}

namespace engine {

void OpenDecoder(InputStream& ist) {
    const AVMediaType kind = ist.st->codecpar->codec_type;
    if (!ist.decoder)
        RaiseFmt("Decoder (codec id %d) not found for input stream #%d.%d (%s)", ist.st->codecpar->codec_id,
                 ist.fileIndex, ist.streamIndex, MediaKindName(kind));
    ist.dec = MakeCodecContext(ist.decoder);
    avcodec_parameters_to_context(ist.dec.get(), ist.st->codecpar);
    // The decoder reads packet times in the stream's own time base.
    ist.dec->pkt_timebase = ist.st->time_base;
    ist.dec->thread_count = ist.run->threads;
    ApplyCodecParams(ist.dec.get(), ist.run->params, kind, false, ist.run->logSender);
    if (avcodec_open2(ist.dec.get(), ist.decoder, nullptr) < 0) {
        // A context that failed to open is dropped, so FlushInputStream, which checks `ist.dec`,
        // skips this stream.
        ist.dec.reset();
        RaiseFmt("Error while opening decoder for input stream #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                 MediaKindName(kind));
    }
}

namespace {

[[noreturn]] void RaiseDecodeFailure(const InputStream& ist) {
    throw DecodeFailure(FormatStr("Error while decoding stream #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                                  MediaKindName(ist.st->codecpar->codec_type)));
}

// A decoded picture: the host's input hooks see it, then each output that encodes the stream filters it.
void HandleVideoFrame(InputStream& ist, AVFrame* frame, FrameHost& host) {
    // The attached picture is kept as its own reference in `ist.still`, which outlives the
    // av_frame_unref of the shared decode frame.
    if (ist.st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        ist.still = MakeFrame();
        if (av_frame_ref(ist.still.get(), frame) < 0) throw std::bad_alloc();
    }
    if (host.WatchesInputPictures()) {
        // Hooks may change pixels, so the frame's buffers are made writable first, and are copied
        // when shared.
        if (av_frame_make_writable(frame) < 0) throw FFmpegException("hook buf malloc error.");
        host.InputPicture(frame, ist.ptsUs);
    }
    for (OutputStream* ost : ist.outputs) {
        if (ost->source != &ist || !ost->encoding || ost->kind != AVMEDIA_TYPE_VIDEO) continue;
        FilterVideo(*ost->file, *ost, ist, frame, ist.ptsUs, host);
    }
}

void DecodeVideo(InputStream& ist, const AVPacket* pkt, FrameHost& host) {
    AVCodecContext* dec = ist.dec.get();
    int ret = avcodec_send_packet(dec, pkt);
    // EAGAIN (output waiting to be received) and EOF (a null packet was already sent) are not
    // failures; both go on to receive.
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) RaiseDecodeFailure(ist);
    int frames = 0;
    AVFrame* frame = ist.decoded.get();
    while (true) {
        ret = avcodec_receive_frame(dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) RaiseDecodeFailure(ist);
        ++frames;
        int64_t ts = frame->best_effort_timestamp;
        // Time fallback order: best-effort timestamp, else the predicted next time, else the clock
        // set from the packet's dts.
        int64_t us = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, ist.st->time_base, AV_TIME_BASE_Q)
                                          : (ist.nextPtsUs != AV_NOPTS_VALUE ? ist.nextPtsUs : ist.ptsUs);
        ist.ptsUs = us;
        AVRational rate = ist.st->avg_frame_rate.num ? ist.st->avg_frame_rate : ist.st->r_frame_rate;
        // Duration fallback: the packet duration, else one frame at the stream rate stretched by
        // repeat_pict (25 fps: 40000 µs, or 60000 µs with repeat_pict 1), else 40000 µs.
        int64_t dur = frame->pkt_duration > 0
                          ? av_rescale_q(frame->pkt_duration, ist.st->time_base, AV_TIME_BASE_Q)
                      : rate.num ? static_cast<int64_t>(1e6 / av_q2d(rate) * (1 + frame->repeat_pict * 0.5))
                                 : 40000;
        ist.nextPtsUs = us + dur;
        HandleVideoFrame(ist, frame, host);
        av_frame_unref(frame);
        // A stop leaves any further frames in the decoder.
        if (host.StopRequested()) break;
    }
    // Warned once per stream; a null packet drains several frames legitimately, so the end of the
    // stream is not counted.
    if (frames > 1 && pkt && !ist.multiFramesWarned && ist.run->verbose > 0) {
        LogFmt(ist.run->logSender, llError, "Multiple frames in a packet from stream %d", ist.streamIndex);
        ist.multiFramesWarned = true;
    }
    if (!pkt) {
        // the decoder is drained: the encoders fed by it see no more pictures from this stream
        avcodec_flush_buffers(dec);
    }
}

void DecodeAudio(InputStream& ist, const AVPacket* pkt, FrameHost& host) {
    AVCodecContext* dec = ist.dec.get();
    int ret = avcodec_send_packet(dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) RaiseDecodeFailure(ist);
    AVFrame* frame = ist.decoded.get();
    while (true) {
        ret = avcodec_receive_frame(dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) RaiseDecodeFailure(ist);
        // The frame's rate is used when set, else the decoder's.
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : dec->sample_rate;
        int64_t us = ist.nextPtsUs != AV_NOPTS_VALUE ? ist.nextPtsUs : ist.ptsUs;
        // Container jitter up to 1000 µs keeps the predicted time: predicted 1000000 with t =
        // 1000500 stays 1000000, while t = 1002000 replaces it.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const int64_t t = av_rescale_q(frame->best_effort_timestamp, ist.st->time_base, AV_TIME_BASE_Q);
            // small jitter of container times does not move the audio clock
            if (ist.nextPtsUs == AV_NOPTS_VALUE || std::llabs(t - ist.nextPtsUs) > 1000) us = t;
        }
        ist.ptsUs = us;
        // The prediction advances by the block length, truncated to whole µs: 1024 samples at
        // 48000 Hz gives 21333.
        ist.nextPtsUs = us + (rate > 0 ? int64_t(frame->nb_samples) * 1000000 / rate : 0);
        host.InputSamples(frame, us, rate);
        for (OutputStream* ost : ist.outputs)
            if (ost->source == &ist && ost->encoding && ost->kind == AVMEDIA_TYPE_AUDIO)
                ResampleAudio(*ost->file, *ost, ist, frame, us, host);
        av_frame_unref(frame);
        if (host.StopRequested()) break;
    }
}

void DecodeSubtitle(InputStream& ist, const AVPacket* pkt) {
    // A null packet ends the stream; subtitle decoding has nothing to drain here.
    if (!pkt) return;
    AVSubtitle sub;
    int got = 0;
    if (avcodec_decode_subtitle2(ist.dec.get(), &sub, &got, const_cast<AVPacket*>(pkt)) < 0)
        RaiseDecodeFailure(ist);
    if (!got) return;
    const int64_t ptsUs = pkt->pts != AV_NOPTS_VALUE
                              ? av_rescale_q(pkt->pts, ist.st->time_base, AV_TIME_BASE_Q)
                              : AV_NOPTS_VALUE;
    // The subtitle is freed on both paths; an encoder failure frees it and rethrows.
    try {
        for (OutputStream* ost : ist.outputs)
            if (ost->source == &ist && ost->encoding) EncodeSubtitle(*ost->file, *ost, sub, ptsUs);
    } catch (...) {
        avsubtitle_free(&sub);
        throw;
    }
    avsubtitle_free(&sub);
}

// One packet (nullptr: the end of the stream) to every output the stream feeds; the stream's clock follows
// the packets' decoding times.
void ProcessPacket(InputStream& ist, const AVPacket* pkt, FrameHost& host) {
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        const int64_t dts = av_rescale_q(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q);
        // Streams that are only copied follow every dts; decoded streams take the dts only as
        // their first time, after which the decoders set the clock.
        if (!ist.decodingNeeded || !ist.sawFirstTs) ist.ptsUs = dts;
        ist.sawFirstTs = true;
    }
    // Example: with the clock at 2000000 µs and 1500000 µs of wall time gone, reading sleeps in 1
    // ms steps until the lead is 1000 µs or less.
    if (ist.run->rateEmu && pkt) {
        // read no faster than the stream plays
        while (!host.StopRequested() && ist.ptsUs - (av_gettime_relative() - ist.startWallTimeUs) > 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // every output that copies the stream gets the packet, whether or not others decode it
    if (pkt)
        for (OutputStream* ost : ist.outputs)
            if (ost->source == &ist && !ost->encoding) CopyPacket(*ost->file, *ost, ist, pkt);
    // Copy-only streams predict the next time from the packet duration (0 when unknown); the end
    // of such a stream changes nothing.
    if (!ist.decodingNeeded) {
        if (!pkt) return;
        int64_t duration =
            pkt->duration > 0 ? av_rescale_q(pkt->duration, ist.st->time_base, AV_TIME_BASE_Q) : 0;
        ist.nextPtsUs = ist.ptsUs + duration;
        return;
    }
    switch (ist.st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            DecodeVideo(ist, pkt, host);
            break;
        case AVMEDIA_TYPE_AUDIO:
            DecodeAudio(ist, pkt, host);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            DecodeSubtitle(ist, pkt);
            break;
        // Other media kinds are read but not decoded.
        default:
            break;
    }
}

}  // namespace

void DecodeOrCopy(InputStream& ist, const AVPacket* pkt, FrameHost& host) {
    try {
        ProcessPacket(ist, pkt, host);
    } catch (const DecodeFailure& e) {
        // Only DecodeFailure is caught; exitOnError rethrows it, and every other exception passes
        // through.
        if (ist.run->exitOnError) throw;
        if (ist.run->verbose >= 0) Log(ist.run->logSender, llVerbose, e.what());
    }
}

void FlushInputStream(InputStream& ist, FrameHost& host) {
    // Marked before the decoder check, so a stream without a decoder also counts as flushed and is
    // not flushed again later.
    ist.flushed = true;
    if (!ist.dec) return;
    try {
        // The null packet drains the decoder; a DecodeFailure while draining is dropped, while
        // other exceptions propagate.
        ProcessPacket(ist, nullptr, host);
    } catch (const DecodeFailure&) {
    }
}

}  // namespace engine
