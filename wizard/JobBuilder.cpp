/*
 * Turns the wizard's inputs and output choice into encoder tasks, collecting progress rows, output
 * paths and failure hints in a JobBatch. ApplyOutputChoice lays a format's common settings, then a
 * preset's, then source-dependent limits (audio bitrate, channels, frame size and rate, bit depth,
 * upload rates) onto the engine's output options. JobBuilder loads each input into the encoder's
 * decoder, reserves a unique output name in reserved_, which both builds clear first, and then
 * either adds one task per file or joins all inputs into task 0. Load and task errors are logged,
 * and the affected file is skipped.
 */
#include "wizard/JobBuilder.h"

#include <QCoreApplication>

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "app/FileNameBytes.h"
#include "app/UtilFuncs.h"
#include "core/FilePlacement.h"
#include "engine/probe/MediaProbe.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/InputFiles.h"
#include "wizard/PresetCheck.h"
#include "wizard/PresetTable.h"

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "JobBuilder".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(JobBuilder)
};
}  // namespace

namespace {

// Functions, not constants: a translation is installed after static data is made.
QString Waiting() {
    return Tr::tr("Waiting...");
}
QString Added() {
    return Tr::tr("File has been added to convert list.");
}
// The stem of the joined output's name; the format's extension is appended to it.
const QString kMergeName = QStringLiteral("Output_Merge");

// Names are bytes: they cross to the engine and back without a lossy text conversion.
std::string Utf8(const QString& s) {
    return app::FileNameToStd(s);
}

QString FromUtf8(const std::string& s) {
    return app::FileNameFromStd(s);
}

// A null text leaves the field as it was, so the preset's settings only override what they name.
void SetText(std::string& field, const char* value) {
    if (value) field = value;
}

// kNotSet marks a number the settings do not give; the field keeps its earlier value.
void SetNumber(int& field, int value) {
    if (value != kNotSet) field = value;
}

void ApplySettings(const PresetSettings& s, engine::TOutputOptions& o) {
    SetText(o.VideoCodec, s.VideoCodec);
    SetText(o.VideoTag, s.VideoTag);
    SetText(o.VideoPreset, s.VideoPreset);
    SetText(o.FrameSize, s.FrameSize);
    SetText(o.FrameRate, s.FrameRate);
    SetText(o.AspectRatio, s.AspectRatio);
    SetNumber(o.VideoBitrate, s.VideoBitrate);
    SetText(o.AudioCodec, s.AudioCodec);
    SetNumber(o.AudioChannels, s.AudioChannels);
    SetNumber(o.AudioSampleRate, s.AudioSampleRate);
    SetNumber(o.AudioBitrate, s.AudioBitrate);
    SetText(o.FileFormat, s.FileFormat);
    SetText(o.ExtOptions, s.ExtOptions);
    SetNumber(o.Target, s.Target);
    SetNumber(o.TargetNorm, s.TargetNorm);
    SetNumber(o.VideoMaxRate, s.VideoMaxRate);
    SetNumber(o.VideoMinRate, s.VideoMinRate);
    SetNumber(o.VideoBufSize, s.VideoBufSize);
    // KeepStreams is only ever switched on here; settings without it never switch it off.
    if (s.KeepStreams) o.KeepStreams = true;
}

}  // namespace

OutputChoice OutputChoice::FromGlobals(const app::TGlobalVars& g) {
    OutputChoice c;
    c.FormatClass = g.OutputFormatClass;
    // An unknown class gets format index -1. PresetIndex is read only when that class and index
    // name a format, whose Slot selects the stored preset.
    switch (g.OutputFormatClass) {
        case app::fcVideo:
            c.FormatIndex = g.OutputVideoFormat;
            break;
        case app::fcDevice:
            c.FormatIndex = g.OutputDeviceFormat;
            break;
        case app::fcAudio:
            c.FormatIndex = g.OutputAudioFormat;
            break;
        default:
            c.FormatIndex = -1;
    }
    if (const OutputFormat* f = FindOutputFormat(c.FormatClass, c.FormatIndex))
        c.PresetIndex = g.PresetIndex[f->Slot];
    c.OutputDir = g.OutputFileDir;
    c.MaxFileSize = g.OutputMaxSize;
    return c;
}

QString OutputExtension(int formatClass, int formatIndex) {
    const OutputFormat* f = FindOutputFormat(formatClass, formatIndex);
    return f ? QString::fromLatin1(f->Extension) : QString();
}

std::string FitWithin(const char* box, int width, int height, double aspectRatio) {
    int boxWidth = 0, boxHeight = 0;
    // An empty result means the source size is kept: the box text is null, unreadable or not
    // positive, or the source size is unknown.
    if (!box || std::sscanf(box, "%dx%d", &boxWidth, &boxHeight) != 2 || boxWidth <= 0 || boxHeight <= 0)
        return {};
    if (width <= 0 || height <= 0) return {};
    // the shape as shown: an anamorphic picture counts by its display width
    const double shownWidth = aspectRatio > 0 ? height * aspectRatio : width;
    // The source already fits; the half pixel absorbs rounding in shownWidth.
    if (shownWidth <= boxWidth + 0.5 && height <= boxHeight) return {};
    // The tighter side decides. Box 854x480 with a 1920x1080 16:9 source: the scale is min(0.4448,
    // 0.4444) = 0.4444, giving 853.3 by 480.
    const double scale = std::min(boxWidth / shownWidth, double(boxHeight) / height);
    // Each side is rounded to an even number of at least 2 and never past the box: 853.3 becomes
    // 854, so the result is "854x480".
    auto even = [](double v) { return std::max(2, int(std::lround(v / 2)) * 2); };
    const int w = std::min(even(shownWidth * scale), boxWidth), h = std::min(even(height * scale), boxHeight);
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string RateWithin(int maxRate, int num, int den) {
    if (maxRate <= 0 || num <= 0 || den <= 0) return {};
    const double rate = double(num) / den;
    // A tolerance of a tenth of a percent: 30000/1001 (29.97) passes a limit of 30.
    if (rate <= maxRate * 1.001) return {};
    // 59.94 becomes 29.97 and 50 becomes 25: every other picture, no uneven cadence
    if (rate / 2 <= maxRate * 1.001) {
        const int64_t halfDen = int64_t(den) * 2;
        const int64_t g = std::gcd(int64_t(num), halfDen);
        // 60000/1001 with a limit of 30: halfDen is 2002 and the gcd is 2, giving "30000/1001".
        // 50/1 gives "25/1".
        return std::to_string(num / g) + "/" + std::to_string(halfDen / g);
    }
    // More than twice the limit: the limit itself, as a whole rate. 120 fps with a limit of 30
    // gives "30".
    return std::to_string(maxRate);
}

SourceFacts SourceFactsOf(engine::TFFDecoder& decoder) {
    SourceFacts facts;
    // A fact keeps SourceFacts' default when its stream is absent or its info cannot be read.
    if (decoder.FirstAudioStreamIndex() >= 0) {
        engine::TAudioStreamInfo audio;
        if (decoder.GetAudioStreamInfo(decoder.FirstAudioStreamIndex(), audio)) {
            facts.AudioBitrate = audio.BitRate;
            facts.Channels = audio.Channels;
        }
    }
    if (decoder.FirstVideoStreamIndex() >= 0) {
        engine::TVideoStreamInfo video;
        if (decoder.GetVideoStreamInfo(decoder.FirstVideoStreamIndex(), video)) {
            facts.Width = video.Width;
            facts.Height = video.Height;
            facts.AspectRatio = video.DisplayAspectRatio;
            facts.FrameRateNum = video.FrameRateNum;
            facts.FrameRateDen = video.FrameRateDen;
            // The depth of the pixel format's first component, e.g. 10 for a 10-bit format; an
            // unknown format leaves the default.
            if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(video.PixFmt)))
                facts.BitsPerSample = d->comp[0].depth;
        }
    }
    return facts;
}

void ApplyOutputChoice(const OutputChoice& choice, engine::TOutputOptions& options, int sourceAudioBitrate,
                       int sourceChannels) {
    // Only the two audio facts are filled; the picture facts keep their defaults.
    SourceFacts facts;
    facts.AudioBitrate = sourceAudioBitrate;
    facts.Channels = sourceChannels;
    ApplyOutputChoice(choice, options, facts);
}

void ApplyOutputChoice(const OutputChoice& choice, engine::TOutputOptions& options,
                       const SourceFacts& source) {
    // Set before the format lookup, so an audio class disables video even when no format is found.
    options.DisableVideo = choice.FormatClass == app::fcAudio;
    const OutputFormat* format = FindOutputFormat(choice.FormatClass, choice.FormatIndex);
    if (!format) return;
    // Format-wide settings come first and the preset's go over them; a field neither gives keeps
    // what the caller put in options.
    ApplySettings(format->Common, options);
    const Preset* preset = FindPreset(*format, choice.PresetIndex);
    if (!preset) return;
    ApplySettings(preset->Settings, options);
    const PresetSettings& s = preset->Settings;
    // The source bitrate replaces the preset's only when it is known, then is clamped: with a
    // maximum of 256000, a 320000 source gives 256000.
    if (s.AudioBitrateFromSource && source.AudioBitrate > 0) {
        options.AudioBitrate = source.AudioBitrate;
        if (s.SourceAudioBitrateMin != kNotSet)
            options.AudioBitrate = std::max(options.AudioBitrate, s.SourceAudioBitrateMin);
        if (s.SourceAudioBitrateMax != kNotSet)
            options.AudioBitrate = std::min(options.AudioBitrate, s.SourceAudioBitrateMax);
    }
    // A source with at least SourceChannelsUpTo channels gets exactly that many; a source with
    // fewer keeps the preset's channel setting.
    if (s.SourceChannelsUpTo != kNotSet && source.Channels >= s.SourceChannelsUpTo)
        options.AudioChannels = s.SourceChannelsUpTo;
    // The picture steps below do not apply to audio-only output.
    if (options.DisableVideo) return;

    // presets that fit their target's limits: the picture no larger, the rate no higher, never more
    const std::string size = FitWithin(s.MaxFrameSize, source.Width, source.Height, source.AspectRatio);
    if (!size.empty()) options.FrameSize = size;
    const std::string rate = RateWithin(s.MaxFrameRate, source.FrameRateNum, source.FrameRateDen);
    if (!rate.empty()) options.FrameRate = rate;
    // Main 10 only where the row says so: the encoders that would keep a deeper source's depth are held to
    // 8 bits (8-bit HEVC Main plays everywhere); x264 and the older encoders write 8 bits anyway
    if (source.BitsPerSample > 8 && s.VideoCodec) {
        const std::string codec = s.VideoCodec;
        if (s.TenBitFromSource)
            options.ExtOptions += "pix_fmt=yuv420p10le\r\n";
        else if (codec == "libx265" || codec == "libvpx-vp9" || codec == "libsvtav1")
            options.ExtOptions += "pix_fmt=yuv420p\r\n";
    }
    if (s.SiteUploadRates) {
        // The upload bitrate follows the picture actually written: the fitted size and the capped
        // rate where either one changed.
        int width = source.Width, height = source.Height;
        if (!size.empty()) std::sscanf(size.c_str(), "%dx%d", &width, &height);
        AVRational shownRate{source.FrameRateNum, source.FrameRateDen};
        // av_parse_video_rate reads both "30000/1001" and "30".
        if (!rate.empty()) av_parse_video_rate(&shownRate, rate.c_str());
        // The fps is 0 when the rate is unknown; GOPSize is then left as it was.
        const double fps = shownRate.num > 0 && shownRate.den > 0 ? av_q2d(shownRate) : 0;
        // an unknown size is taken as the box itself
        if (width <= 0 || height <= 0)
            std::sscanf(s.MaxFrameSize ? s.MaxFrameSize : "1920x1080", "%dx%d", &width, &height);
        options.VideoBitrate = SiteUploadBitrate(width, height, fps);
        // a key frame every half second, as the sites ask
        if (fps > 0) options.GOPSize = std::max(1, int(std::lround(fps / 2)));
    }
}

JobBuilder::JobBuilder(engine::TFFEncoder& encoder, LogFn log) : encoder_(encoder), log_(std::move(log)) {}

QString JobBuilder::ReserveOutputName(const QString& folder, const QString& candidate) {
    // reserved_ holds the names handed out since the last clear. The check therefore refuses both
    // a name already given to an earlier input of the batch and an existing file; the caller gets
    // an empty string.
    const QString name = app::UniqueFileName(candidate, folder, &reserved_);
    // The numbering gives up after its last number; an existing file is never handed out as a target.
    if (reserved_.contains(name) || app::FileNameExists(folder + name)) return QString();
    reserved_.insert(name);
    return folder + name;
}

JobBatch JobBuilder::BuildConvertJobs(const std::vector<InputRecord>& inputs, const OutputChoice& choice) {
    // Reservations start afresh for each full build. BuildConvertJobsPart, called directly, keeps
    // them across slices.
    reserved_.clear();
    size_t next = 0;
    return BuildConvertJobsPart(inputs, &next, inputs.size(), choice, nullptr);
}

// *next moves past every input taken, including those that fail to load, so the next call resumes
// after them. stop is checked before each input.
JobBatch JobBuilder::BuildConvertJobsPart(const std::vector<InputRecord>& inputs, size_t* next, size_t count,
                                          const OutputChoice& choice, const std::function<bool()>& stop) {
    JobBatch batch;
    for (size_t n = 0; n < count && *next < inputs.size(); ++n) {
        if (stop && stop()) break;
        AddConvertJob(inputs[(*next)++].Path, choice, batch);
    }
    return batch;
}

void JobBuilder::AddConvertJob(const QString& path, const OutputChoice& choice, JobBatch& batch) {
    engine::TFFDecoder& decoder = encoder_.Decoder();
    // The file stays loaded while the options and the task are built, because all of them read the
    // decoder. It is closed at the end either way.
    if (!decoder.LoadFile(Utf8(path))) {
        log_(Tr::tr("File load error: %1").arg(FromUtf8(decoder.LastErrMsg())));
        return;
    }
    const engine::TOutputOptions oo = BuildOutputOptions(choice);
    const engine::TInputOptions io = BuildInputOptions();
    // An empty name means ReserveOutputName found no free name.
    if (oo.FileName.empty()) {
        log_(Tr::tr("Cannot do convert, error: no free output file name in %1").arg(choice.OutputDir));
    } else {
        AddConvertTask(io, oo, batch);
    }
    decoder.CloseFile();
}

engine::TOutputOptions JobBuilder::BuildOutputOptions(const OutputChoice& choice) {
    engine::TFFDecoder& decoder = encoder_.Decoder();
    engine::TOutputOptions oo;
    engine::InitOutputOptions(oo);
    const QString ext = OutputExtension(choice.FormatClass, choice.FormatIndex);
    oo.FileExt = Utf8(ext);
    const QString source = QFileInfo(FromUtf8(decoder.FileName())).fileName();
    // named after the input, never hidden (an input ".wav" gives "wav.mp3")
    const QString stem = app::FileNameFromStd(core::OutputStem(app::FileNameToStd(source)));
    oo.FileName = Utf8(ReserveOutputName(choice.OutputDir, stem + ext));

    // Reads the loaded file's streams, so the decoder must still hold the input.
    ApplyOutputChoice(choice, oo, SourceFactsOf(decoder));
    // Each format and preset pair is logged once per JobBuilder; noted_ is not cleared by either
    // build.
    NoteFallback(choice, oo.AudioBitrate);
    oo.MaxFileSize = choice.MaxFileSize;
    return oo;
}

void JobBuilder::NoteFallback(const OutputChoice& choice, int audioBitrate) {
    const OutputFormat* format = FindOutputFormat(choice.FormatClass, choice.FormatIndex);
    if (!format) return;
    const QString note = PresetFallbackNote(*format, choice.PresetIndex, audioBitrate);
    // For example "MP4/2": the format's name and the preset index.
    const QString key = QString::fromLatin1(format->Name) + u'/' + QString::number(choice.PresetIndex);
    if (note.isEmpty() || noted_.contains(key)) return;
    noted_.insert(key);
    log_(note);
}

engine::TInputOptions JobBuilder::BuildInputOptions() {
    engine::TFFDecoder& decoder = encoder_.Decoder();
    engine::TInputOptions io;
    engine::InitInputOptions(io);
    io.FileName = decoder.FileName();
    io.FileFormat = decoder.FormatName();
    return io;
}

void JobBuilder::AddConvertTask(const engine::TInputOptions& io, const engine::TOutputOptions& oo,
                                JobBatch& batch) {
    // AddTask returns the new task's index, negative on failure.
    const int index = encoder_.AddTask(io.FileName, &io);
    if (index < 0) {
        log_(Tr::tr("Adding file error: %1").arg(FromUtf8(encoder_.LastErrMsg())));
        return;
    }
    if (!encoder_.SetOutputFile(index, oo.FileName, &oo)) {
        const QString error = FromUtf8(encoder_.LastErrMsg());
        // The task without an output is taken out of the encoder again before the error is logged.
        encoder_.RemoveTask(index);
        log_(Tr::tr("Cannot do convert, error: %1").arg(error));
        return;
    }
    engine::TFileStreamInfo info;
    // Reads the decoder's current file, so this must run before AddConvertJob closes it.
    encoder_.Decoder().GetFileStreamInfo(info);
    const QFileInfo input(FromUtf8(io.FileName));
    ProgressRow row;
    row.Name = input.fileName();
    row.Duration = DurationText(info.Duration);
    row.Status = Waiting();
    row.Path = app::AddTrailingBackslash(input.path());
    row.InputDuration = info.Duration;
    // An unknown (negative) duration is shown as text but adds nothing to the batch total.
    if (info.Duration >= 0) batch.BatchDuration += info.Duration;
    batch.Rows.push_back(std::move(row));
    // In a convert batch, Rows, OutputFiles and FailureHints each get one entry per task, so index
    // i of each belongs to the same job.
    batch.OutputFiles.push_back(FromUtf8(oo.FileName));
    // An audio-only output from a file with no audio stream gets a hint explaining a later
    // failure; every other task gets an empty hint.
    batch.FailureHints.push_back(oo.DisableVideo && encoder_.Decoder().FirstAudioStreamIndex() < 0
                                     ? Tr::tr("the file has no audio to convert")
                                     : QString());
    log_(Added());
}

JobBatch JobBuilder::BuildMergeJob(const std::vector<InputRecord>& inputs, const OutputChoice& choice) {
    JobBatch batch;
    reserved_.clear();
    const QString ext = OutputExtension(choice.FormatClass, choice.FormatIndex);
    // The joined output's name, shown on every row before the task exists; reserved once the task is set.
    const QString outputPath = choice.OutputDir + app::UniqueFileName(kMergeName + ext, choice.OutputDir);

    for (const InputRecord& input : inputs) {
        engine::TInputOptions io;
        engine::InitInputOptions(io);
        const std::string path = Utf8(input.Path);
        // When the encoder has no task yet, the input creates one; otherwise it is added as
        // another input of task 0.
        const bool accepted = encoder_.TasksCount() > 0 ? encoder_.AddInputFile(0, path, &io)
                                                        : encoder_.AddTask(path, &io) >= 0;
        if (!accepted) {
            log_(Tr::tr("Adding file error: %1").arg(FromUtf8(encoder_.LastErrMsg())));
            continue;
        }
        ProgressRow row;
        row.Name = QFileInfo(input.Path).fileName();
        row.Duration = DurationText(input.Duration);
        // Status and Progress show the part's picture size and shape, e.g. "1920x1080" and "16:9".
        // Path shows the joined output.
        row.Status = PictureSizeText(input.Width, input.Height);
        row.Progress = AspectRatioText(input.AspectRatio);
        row.Path = outputPath;
        row.InputDuration = input.Duration;
        if (input.Duration >= 0) batch.BatchDuration += input.Duration;
        batch.Rows.push_back(std::move(row));
        log_(Added());
    }
    // No input accepted: there is no task to give an output to, and the batch stays empty.
    if (encoder_.TasksCount() == 0) return batch;

    engine::TOutputOptions oo;
    engine::InitOutputOptions(oo);
    // the joined file takes the first part's frame: a preset that fits a target's limits fits that one
    SourceFacts first;
    // Takes the first input whose size is known; audio-only parts and parts of unknown size are
    // passed over.
    for (const InputRecord& input : inputs)
        if (input.Width > 0 && input.Height > 0) {
            first.Width = input.Width;
            first.Height = input.Height;
            first.AspectRatio = input.AspectRatio;
            break;
        }
    ApplyOutputChoice(choice, oo, first);
    NoteFallback(choice, oo.AudioBitrate);
    oo.Join = true;
    oo.MaxFileSize = choice.MaxFileSize;
    oo.FileExt = Utf8(ext);
    const QString target = ReserveOutputName(choice.OutputDir, kMergeName + ext);
    oo.FileName = Utf8(target);
    // On failure, task 0 is removed with every input added to it, and the rows are emptied, so the
    // batch has no rows, no output and no duration.
    if (target.isEmpty() || !encoder_.SetOutputFile(0, oo.FileName, &oo)) {
        const QString error = target.isEmpty()
                                  ? Tr::tr("no free output file name in %1").arg(choice.OutputDir)
                                  : FromUtf8(encoder_.LastErrMsg());
        encoder_.RemoveTask(0);
        log_(Tr::tr("Cannot do convert, error: %1").arg(error));
        batch.Rows.clear();
        batch.BatchDuration = 0;
        return batch;
    }
    batch.OutputFiles.push_back(target);
    // One output and one empty hint for the single joined task, while Rows holds one entry per
    // part.
    batch.FailureHints.emplace_back();
    return batch;
}

}  // namespace wizard
