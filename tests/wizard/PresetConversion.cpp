/*
 * Runs one preset through the job builder and the encoder on a single source, then reads the
 * written file back with the probe to report its codecs, picture size, frame rate and sound
 * layout. Convert does one run end to end with its own encoder in a fresh folder, so runs share no
 * state. ConvertAll hands rows out to two threads through an atomic counter, and each thread
 * writes only the outcome slots it claimed. ShortName turns the probe's decoder-based description
 * into the codec's own name.
 */
#include "PresetConversion.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "ConvertClips.h"
#include "engine/probe/MediaProbe.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/JobBuilder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace wizard {

std::string ShortName(const std::string& description) {
    // The decoder name is the text before the first "(": "mp3float (...)" gives "mp3float"; with
    // no "(", find returns npos and substr keeps the whole string.
    const std::string decoder = description.substr(0, description.find('('));
    const AVCodec* codec = avcodec_find_decoder_by_name(decoder.c_str());
    // When FFmpeg knows that decoder, its codec id gives the codec's name (mp3float gives mp3);
    // otherwise the trimmed text is returned as it is.
    return codec ? avcodec_get_name(codec->id) : decoder;
}

Outcome Convert(const OutputFormat& format, int presetIndex, const QString& source) {
    Outcome out;
    const QString folder = clips::FreshFolder();
    engine::TFFEncoder encoder;
    engine::TTerminateInfo notice;
    // Starts as a failure, so a run whose OnTerminate never reports a task still counts as failed
    // with this message.
    notice.ErrorOccurred = true;
    notice.ErrorMessage = "no termination notice";
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        // Only notices carrying a task index of zero or more replace the preset failure.
        if (info.TaskIndex >= 0) notice = info;
    };
    JobBuilder builder(encoder, [&](const QString& line) { out.log += line.toStdString() + "; "; });
    const OutputChoice choice{format.Class, format.Index, presetIndex, folder};
    const JobBatch batch = builder.BuildConvertJobs({InputRecord{source}}, choice);
    // One input went in, so any count but one output file means the job was refused; the builder's
    // log says why.
    if (batch.OutputFiles.size() != 1) {
        out.error = "not added: " + out.log;
        return out;
    }
    // The notice is read right after this call, so the run relies on StartTask finishing the task
    // before it returns.
    encoder.StartTask(0);
    if (!notice.Finished) {
        out.error = "conversion failed: " + notice.ErrorMessage;
        return out;
    }
    out.path = batch.OutputFiles[0];
    engine::TFFDecoder probe;
    out.opened = probe.LoadFile(out.path.toStdString());
    if (!out.opened) return out;
    if (probe.VideoStreamCount() > 0) {
        engine::TVideoStreamInfo v;
        probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), v);
        out.video = ShortName(v.CodecName);
        out.width = v.Width, out.height = v.Height;
        out.fps = {v.FrameRateNum, v.FrameRateDen};
    }
    if (probe.AudioStreamCount() > 0) {
        engine::TAudioStreamInfo a;
        probe.GetAudioStreamInfo(probe.FirstAudioStreamIndex(), a);
        out.audio = ShortName(a.CodecName);
        out.channels = a.Channels, out.sampleRate = a.SampleRate;
    }
    return out;
}

std::vector<Outcome> ConvertAll(const std::vector<PresetRow>& rows, const QString& source) {
    std::vector<Outcome> outcomes(rows.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // Each thread claims the next index from the atomic counter, so every row is converted
        // once and each slot has a single writer.
        for (size_t i; (i = next++) < rows.size();) {
            try {
                outcomes[i] = Convert(*rows[i].format, rows[i].preset, source);
            } catch (const std::exception& e) {
                // An exception becomes that row's error, so one failing row does not stop the
                // others.
                outcomes[i].error = e.what();
            }
        }
    };
    std::thread helper(worker);
    // The calling thread works as the second worker; joining before returning makes every slot
    // complete.
    worker();
    helper.join();
    return outcomes;
}

}  // namespace wizard
