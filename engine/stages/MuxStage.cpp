/*
 * Takes packets from the encode stage or straight from an input (stream copy), runs them through
 * each stream's bitstream filter chain in order, repairs decode times and muxes them. Each
 * stream's lastMuxDts and endTimeUs, and the output's shared limit and packet count, are updated
 * as packets pass. OpenBitstreamFilters must run before the first WritePacket on a stream, because
 * it sets the stream's parameters to what the last filter gives. ReachOutputLimit records only the
 * first reason a limit stopped the output, and WriteTrailer closes a file whose header was
 * written, at most once.
 */
#include "engine/stages/MuxStage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/FFLog.h"
#include "engine/StrFormat.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace engine {

namespace {

// Decode times must increase (or, for a muxer that allows it, not decrease): a packet that goes back is
// moved on and the log says so, as the ffmpeg tool does; with "xerror" the task ends there instead.
void RepairDecodeTime(const OutputFile& of, const OutputStream& ost, AVPacket* p) {
    // The least allowed time is the previous one plus 1, or equal to it for a muxer that allows
    // repeats. Example: lastMuxDts 100 and dts 99 on a strict muxer gives least 101.
    const int64_t least = ost.lastMuxDts + !(of.ctx->oformat->flags & AVFMT_TS_NONSTRICT);
    if (p->dts >= least) return;
    const std::string what =
        FormatStr("Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; ", ost.fileIndex,
                  ost.index, static_cast<long long>(ost.lastMuxDts), static_cast<long long>(p->dts));
    if (of.run->exitOnError) {
        Log(of.run->logSender, llError, what + "aborting.");
        throw FFmpegException(what + "aborting.");
    }
    // A slip of at most 2 ticks on a stream that is not video is common, so it is logged only at
    // debug level. In the example above the gap is exactly 2.
    const bool small = least - p->dts <= 2 && ost.kind != AVMEDIA_TYPE_VIDEO;
    Log(of.run->logSender, small ? llDebug : llWarning,
        what + FormatStr("changing to %lld. This may result in incorrect timestamps in the output file.",
                         static_cast<long long>(least)));
    // The pts is raised too, so it does not fall below the new dts. A pts that was already below
    // the dts is left as it is.
    if (p->pts != AV_NOPTS_VALUE && p->pts >= p->dts) p->pts = std::max(p->pts, least);
    p->dts = least;
}

void StopAtOutputLimit(const OutputFile& of, const OutputStream& ost) {
    const OutputLimit& limit = *of.limit;
    ReachOutputLimit(of, FormatStr("Output file #%d reached %.1f s, far beyond the input's %.1f s (its times "
                                   "are corrupt)",
                                   ost.fileIndex, limit.limitUs / 1e6, limit.inputUs / 1e6));
}

// One packet of the stream into the container.
void Mux(OutputFile& of, OutputStream& ost, AVPacket* p) {
    AVFormatContext* oc = of.ctx.get();
    p->stream_index = ost.index;
    // Decode times are checked only against an earlier packet that had one. The first known dts
    // just starts the sequence.
    if (!(oc->oformat->flags & AVFMT_NOTIMESTAMPS) && p->dts != AV_NOPTS_VALUE) {
        if (ost.lastMuxDts != AV_NOPTS_VALUE) RepairDecodeTime(of, ost, p);
        ost.lastMuxDts = p->dts;
    }
    const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts != AV_NOPTS_VALUE) {
        // A negative duration counts as 0, so the end is at least the packet's own time.
        const int64_t endUs =
            av_rescale_q(ts + std::max<int64_t>(p->duration, 0), ost.st->time_base, AV_TIME_BASE_Q);
        // A packet past the limit is dropped, not written, and the stream's end time stays at the
        // last packet that fit.
        if (of.limit && endUs > of.limit->limitUs) {
            StopAtOutputLimit(of, ost);
            return;
        }
        ost.endTimeUs = std::max(ost.endTimeUs, endUs);
    }
    const int ret = av_interleaved_write_frame(oc, p);
    if (ret < 0) throw FFmpegException("av_interleaved_write_frame(): " + FFErrorText(ret));
    of.packetsWritten++;
}

}  // namespace

void ReachOutputLimit(const OutputFile& of, const std::string& why) {
    OutputLimit& limit = *of.limit;
    // Only the first call stores and logs a warning. Later calls, from any stream, keep that first
    // reason.
    if (std::exchange(limit.reached, true)) return;
    limit.warning = why + "; the conversion stopped there and the incomplete output was not kept";
    Log(of.run->logSender, llWarning, limit.warning);
}

void OpenBitstreamFilters(OutputStream& ost) {
    // Returning here matters: the copy at the end reads bsfs.back(), which needs at least one
    // filter.
    if (ost.bsfNames.empty()) return;
    for (const std::string& spec : ost.bsfNames) {
        const size_t eq = spec.find('=');
        const std::string name = spec.substr(0, eq);
        const AVBitStreamFilter* f = av_bsf_get_by_name(name.c_str());
        AVBSFContext* ctx = nullptr;
        if (!f || av_bsf_alloc(f, &ctx) < 0) RaiseFmt("Unknown bitstream filter %s", name.c_str());
        BSFContextPtr holder(ctx);
        // The filters form a chain: the first takes the stream's parameters, and each later one
        // takes the previous filter's output.
        const AVCodecParameters* in = ost.bsfs.empty() ? ost.st->codecpar : ost.bsfs.back()->par_out;
        avcodec_parameters_copy(ctx->par_in, in);
        ctx->time_base_in = ost.st->time_base;
        // Text after '=' holds the filter's options as key=value pairs joined by ':'.
        if (eq != std::string::npos && ctx->priv_data)
            av_set_options_string(ctx->priv_data, spec.substr(eq + 1).c_str(), "=", ":");
        const int ret = av_bsf_init(ctx);
        if (ret < 0)
            RaiseFmt("%s failed for stream %d, codec %s: %s", name.c_str(), ost.index,
                     ost.encoding ? ost.codec->name : "copy", FFErrorText(ret).c_str());
        ost.bsfs.push_back(std::move(holder));
    }
    // The muxer must see what the last filter produces, not what the encoder or input gave.
    avcodec_parameters_copy(ost.st->codecpar, ost.bsfs.back()->par_out);
}

bool CopyPacket(OutputFile& of, OutputStream& ost, const InputStream& ist, const AVPacket* pkt) {
    if (ost.frameNumber >= ost.maxFrames) return false;
    // A packet that passes any of these checks (audio included) marks the stream as started, so
    // later non-key video packets are copied.
    if (!ost.wroteKeyframe && !(pkt->flags & AV_PKT_FLAG_KEY) && !of.run->copyInitialNonkeyframes &&
        ost.kind == AVMEDIA_TYPE_VIDEO)
        return false;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts != AV_NOPTS_VALUE && av_rescale_q(ts, ist.st->time_base, AV_TIME_BASE_Q) < of.startTimeUs &&
        !of.run->copyInitialNonkeyframes)
        return false;
    ost.wroteKeyframe = true;
    PacketPtr opkt = MakePacket();
    if (av_packet_ref(opkt.get(), pkt) < 0) throw std::bad_alloc();
    // The output start is removed in the output's time base. Example: start 2 s at 1/1000 gives
    // 2000, and pts 270000 at 1/90000 gives 3000 - 2000 = 1000.
    const int64_t start = av_rescale_q(of.startTimeUs, AV_TIME_BASE_Q, ost.st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        opkt->pts = av_rescale_q(pkt->pts, ist.st->time_base, ost.st->time_base) - start;
    if (pkt->dts != AV_NOPTS_VALUE)
        opkt->dts = av_rescale_q(pkt->dts, ist.st->time_base, ost.st->time_base) - start;
    opkt->duration = av_rescale_q(pkt->duration, ist.st->time_base, ost.st->time_base);
    if (ost.kind == AVMEDIA_TYPE_VIDEO) ost.frameNumber++;
    if (ost.kind == AVMEDIA_TYPE_VIDEO || ost.kind == AVMEDIA_TYPE_AUDIO) ost.bytesWritten += pkt->size;
    WritePacket(of, ost, opkt.get());
    return true;
}

void WritePacket(OutputFile& of, OutputStream& ost, AVPacket* pkt) {
    if (ost.bsfs.empty()) {
        Mux(of, ost, pkt);
        return;
    }
    // through the bitstream filters in order
    std::vector<PacketPtr> current;
    current.push_back(MakePacket());
    // The caller's packet is moved out, so pkt is left empty after this call.
    av_packet_move_ref(current.back().get(), pkt);
    for (auto& bsf : ost.bsfs) {
        std::vector<PacketPtr> next;
        for (auto& p : current) {
            // A packet can yield zero or several packets. Each stage is drained fully before the
            // next stage sees its output.
            int ret = av_bsf_send_packet(bsf.get(), p.get());
            while (ret >= 0) {
                PacketPtr out = MakePacket();
                ret = av_bsf_receive_packet(bsf.get(), out.get());
                if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
                if (ret >= 0) next.push_back(std::move(out));
            }
            // A failing filter loses only that packet. Other packets go on unless exitOnError is
            // set.
            if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                const std::string msg = FormatStr("%s failed for stream %d, codec %s", bsf->filter->name,
                                                  ost.index, ost.encoding ? ost.codec->name : "copy") +
                                        ": " + FFErrorText(ret);
                if (of.run->exitOnError) throw FFmpegException(msg);
                Log(of.run->logSender, llError, msg);
            }
        }
        current = std::move(next);
    }
    for (auto& p : current)
        Mux(of, ost, p.get());
}

void WriteTrailer(OutputFile& of) {
    if (!of.headerWritten || of.trailerWritten) return;
    // The flag is set before writing, so a trailer that failed is not tried again.
    of.trailerWritten = true;
    const int ret = av_write_trailer(of.ctx.get());
    if (ret < 0) throw FFmpegException(FFErrorMessage(of.fileName, ret));
}

}  // namespace engine
