// The task's read loop: the next input chosen (the current one while joining), its packet read and handed
// from the demux stage to the decode stage, progress reported; and joining, which moves the outputs on to
// the next input when one ends.

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/stages/DecodeStage.h"
#include "engine/stages/DemuxStage.h"
#include "engine/stages/VideoFilterStage.h"
#include "engine/task/ConversionTask.h"
#include "engine/task/TaskStreams.h"

extern "C" {
#include <libavutil/time.h>
}

namespace engine {

void TCustomFFmpeg::MainLoop() {
    PacketPtr pkt = MakePacket();
    while (!StopRequested() && !outputLimit_.reached) {
        const int fileIndex = NextInputFile();
        if (fileIndex == kNoInputLeft) break;
        if (fileIndex == kInputsBusy) {
            for (auto& in : inputs_)
                in->eagain = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        OutputFile& first = *outputs_[0];
        if (first.limitFilesize && first.ctx->pb && avio_tell(first.ctx->pb) >= first.limitFilesize) break;

        InputFile& in = *inputs_[fileIndex];
        const ReadResult read = ReadInputPacket(in, fileIndex, pkt.get(), *this);
        if (read == ReadResult::Again) continue;
        if (read == ReadResult::Ended) {
            if (join_) {
                SwitchJoinInput();
                if (joinInput_ >= InputCount()) break;
                continue;
            }
            if (first.shortest) break;
            continue;
        }
        PacketUnref unref(pkt.get());
        const InputStreams fileStreams = InputStreams(inputStreams_).subspan(in.firstStream, in.nbStreams);
        if (InputStream* ist = TakeInputPacket(in, fileStreams, first, pkt.get(), *this)) {
            DecodeOrCopy(*ist, pkt.get(), *this);
            if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ExtendStillPictures(false);
        }
        if (av_gettime_relative() - stats_.lastReportTime >= ProgressInterval)
            ReportProgress(false, fileIndex);
    }
}

// While joining, the current input (none once an output reached its frame limit); otherwise the demux
// stage's choice.
int TCustomFFmpeg::NextInputFile() const {
    if (!join_) return ChooseInputFile(inputs_, outputStreams_);
    for (auto& ost : outputStreams_)
        if (ost->frameNumber >= ost->maxFrames) return kNoInputLeft;
    return joinInput_ < InputCount() && !inputs_[joinInput_]->eof ? joinInput_ : kNoInputLeft;
}

// Joining moves on to the next input: the ended input's decoders are flushed, the output streams take
// their sources from the next input, which starts where the output reached.
void TCustomFFmpeg::SwitchJoinInput() {
    InputFile& ended = *inputs_[joinInput_];
    for (int k = 0; k < ended.nbStreams; ++k) {
        InputStream& ist = *inputStreams_[ended.firstStream + k];
        if (ist.decodingNeeded && !ist.flushed && !ist.discard) FlushInputStream(ist, *this);
    }
    int64_t reached = 0;
    for (auto& ost : outputStreams_)
        reached = std::max(reached, ost->endTimeUs);
    ++joinInput_;
    if (joinInput_ >= InputCount()) return;
    InputFile& next = *inputs_[joinInput_];
    for (auto& ostPtr : outputStreams_) {
        OutputStream& ost = *ostPtr;
        InputStream* src = ChooseSource(ost.kind, joinInput_, joinInput_ + 1, !ost.encoding);
        ost.source = nullptr;
        if (!src || ost.cover) continue;  // an audio output keeps the first file's cover only
        AttachSource(ost, *src);
        if (ost.encoding && !src->dec) OpenDecoder(*src);
        // the filters are built anew for the next input's pictures
        if (ost.kind == AVMEDIA_TYPE_VIDEO) ost.filter.MarkStale();
    }
    // its offset already takes away its own start time; a stream without times (a raw stream) counts its
    // pictures and samples on from there too, not from the task's start (its first seconds would be dropped
    // as too early)
    next.tsOffsetUs += reached;
    for (int k = 0; k < next.nbStreams; ++k) {
        InputStream& ist = *inputStreams_[next.firstStream + k];
        ist.startWallTimeUs = av_gettime_relative();
        ist.ptsUs = reached;
    }
}

// A song's cover made the picture of a video output is shown again as the sound goes on (every quarter
// second; the encode stage's frame-rate filling repeats it in between), and at the end up to the sound's
// last frame, so that the picture lasts as long as the sound.
void TCustomFFmpeg::ExtendStillPictures(bool atEnd) {
    int64_t soundUs = AV_NOPTS_VALUE;
    for (auto& ost : outputStreams_)
        if (ost->kind == AVMEDIA_TYPE_AUDIO && ost->source && ost->source->nextPtsUs != AV_NOPTS_VALUE)
            soundUs = std::max(soundUs == AV_NOPTS_VALUE ? 0 : soundUs, ost->source->nextPtsUs);
    if (soundUs == AV_NOPTS_VALUE) return;
    for (auto& ostPtr : outputStreams_) {
        OutputStream& ost = *ostPtr;
        if (ost.kind != AVMEDIA_TYPE_VIDEO || !ost.encoding || !ost.source || !ost.source->still) continue;
        const AVRational rate = ost.enc->framerate.num > 0 ? ost.enc->framerate : AVRational{25, 1};
        const int64_t frameUs = av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q);
        // the last picture starts one frame before the sound ends
        const int64_t untilUs = atEnd ? soundUs - frameUs : soundUs;
        if (ost.stillShownUntilUs != AV_NOPTS_VALUE &&
            untilUs - ost.stillShownUntilUs < (atEnd ? 1 : AV_TIME_BASE / 4))
            continue;
        ost.stillShownUntilUs = untilUs;
        FilterVideo(*ost.file, ost, *ost.source, ost.source->still.get(), untilUs, *this);
    }
}

}  // namespace engine
