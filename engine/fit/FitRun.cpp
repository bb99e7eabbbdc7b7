// A task whose file must fit into a size: the rates planned from the length, the container's overhead
// measured on a first pass, two passes where the encoder has them, another encode when the file still came
// out too large; every encode a pass of its own on the task's behalf, with one progress over all of them.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/StrFormat.h"
#include "engine/fit/FitPlan.h"
#include "engine/fit/PassProgress.h"
#include "engine/options/OptionText.h"
#include "engine/scheduling/TaskList.h"
#include "engine/task/ListedTask.h"

extern "C" {
#include <libavutil/time.h>
}

namespace engine {

namespace {

// A private folder for one task's pass logs and first-pass file (mode 0700, its own name): tasks that
// run at once never share one. Removed with everything in it.
class PassFolder {
public:
    PassFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/reelwright-fit-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PassFolder() {
        if (path_.empty()) return;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* e = readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((path_ + "/" + e->d_name).c_str());
            closedir(dir);
        }
        rmdir(path_.c_str());
    }
    PassFolder(const PassFolder&) = delete;
    PassFolder& operator=(const PassFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Encoders whose second pass is used: libx264. FFmpeg's own MPEG family has one too, but its second pass
// refuses to open at a rate below what its coarsest quantiser gives, and FFmpeg 5.1 then frees its rate
// equation twice and the process dies; those encode in one pass, lowered again when over.
bool HasTwoPasses(const std::string& codec) {
    return codec == "libx264";
}

// Encodes after the first one that came out too large; the file is never kept over the size, so a task whose
// encoder cannot get under it fails rather than run on.
constexpr int kMostRetries = 3;

// What x264's first pass costs against the encode that is kept, before it has been measured.
constexpr double kFirstPassCost = 0.4;

// The preset's quality settings give way to the rate the size allows.
std::string WithoutQualityLines(const std::string& text) {
    std::string kept;
    for (const OptionLine& l : SplitOptionText(text)) {
        if (l.name == "crf" || l.name == "aq" || l.name == "qscale" || l.name == "cq" ||
            l.name == "global_quality")
            continue;
        kept += l.name + "=" + l.value + "\r\n";
    }
    return kept;
}

int64_t FileSize(const std::string& path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? sb.st_size : -1;
}

}  // namespace

bool TFFEncoder::IsSized(const TFFmpeg& task) {
    const TOutputOptions* o = task.OutputOptions(0);
    return task.OutputCount() == 1 && o && o->MaxFileSize > 0;
}

std::string TFFEncoder::CheckSizeable(TFFmpeg& task, const TOutputOptions& o) {
    std::string why = task.WhyNotSizeable(0);
    if (why.empty()) {
        const TCustomFFmpeg::OutputShape shape = task.DescribeOutput(0);
        FitRequest r;
        r.maxBytes = o.MaxFileSize;
        r.durationUs = task.TotalDuration();
        r.video = shape.video;
        r.audio = shape.audio;
        r.audioBitrate = int(shape.audioBitrate);
        r.width = shape.width, r.height = shape.height, r.fps = shape.fps;
        r.minBitsPerPixel = 0;  // the picture can always be made smaller; only the sound can refuse
        why = PlanFit(r).error;
    }
    return why.empty() ? why : "cannot fit into " + SizeText(o.MaxFileSize) + ": " + why;
}

void TFFEncoder::RunToSize(TFFmpeg& task) {
    const TOutputOptions& asked = *task.OutputOptions(0);
    const int64_t maxBytes = asked.MaxFileSize;
    PassFolder folder;
    if (folder.Path().empty()) {
        task.SetError("cannot make a private folder for the pass logs: " + std::string(std::strerror(errno)));
        return;
    }
    const std::string ext = asked.FileExt.empty() ? std::string(".out") : asked.FileExt;
    const std::string firstPassFile = folder.Path() + "/pass1" + ext;
    const std::string statsPrefix = folder.Path() + "/stats";

    // one pass: the task's inputs and its output with these options, stopping when the task is stopped
    auto makePass = [&](const TOutputOptions& o) {
        auto pass = std::make_unique<TCustomFFmpeg>(MaxInputFiles, MaxOutputFiles);
        pass->RaiseOnUnknown = RaiseOnUnknown;
        pass->IOTimeout = IOTimeout;
        pass->ProgressInterval = task.ProgressInterval;
        pass->ParseOption("v", std::to_string(Verbosity));
        pass->StopWith(&task);
        for (int i = 0; i < task.InputCount(); ++i) {
            const TInputOptions* in = task.InputOptions(i);
            pass->AddInputWithOptions(in->FileName, in);
        }
        pass->AddOutputWithOptions(o.FileName, &o);
        return pass;
    };

    TOutputOptions planned = asked;
    planned.MaxFileSize = 0;
    planned.ExtOptions = WithoutQualityLines(asked.ExtOptions);
    planned.VideoMaxRate = planned.VideoMinRate = planned.VideoBufSize = -1;
    TCustomFFmpeg::OutputShape shape;
    try {
        shape = makePass(planned)->DescribeOutput(0);
    } catch (const std::exception& e) {
        task.SetError(e.what());
        return;
    }
    const bool twoPasses = shape.video && HasTwoPasses(shape.videoCodec);
    const int64_t durationUs = task.TotalDuration();

    FitRequest request;
    request.maxBytes = maxBytes;
    request.durationUs = durationUs;
    // until a pass measures it: a share of the size for the container's index and headers
    request.fixedBytes = maxBytes / 100 + 2048;
    request.video = shape.video;
    request.audio = shape.audio;
    request.audioBitrate = int(shape.audioBitrate);
    request.width = shape.width, request.height = shape.height, request.fps = shape.fps;
    const bool h264 = shape.videoCodec == "libx264";
    request.minBitsPerPixel = h264 ? 0.04 : 0.08;
    FitPlan plan = PlanFit(request);
    if (!plan.ok) {
        task.SetError("cannot fit into " + SizeText(maxBytes) + ": " + plan.error);
        task.Log(llError, task.ErrorMessage());
        return;
    }
    std::string warning;
    if (plan.smaller) {
        warning = FormatStr("the picture was made smaller (%dx%d instead of %dx%d) to fit into %s",
                            plan.width, plan.height, shape.width, shape.height, SizeText(maxBytes).c_str());
        task.Log(llWarning, "The " + warning.substr(4));
        planned.FrameSize = FormatStr("%dx%d", plan.width, plan.height);
    }
    if (shape.audio) planned.AudioBitrate = plan.audioBitrate;
    if (shape.video) planned.VideoBitrate = int(std::min<int64_t>(plan.videoBitrate, 2000000000));
    task.LogF(llInfo, "Fitting into %s: sound %d kb/s, picture %lld kb/s on average%s",
              SizeText(maxBytes).c_str(), plan.audioBitrate / 1000,
              static_cast<long long>(plan.videoBitrate / 1000), twoPasses ? ", in two passes" : "");

    PassProgress progress(twoPasses ? std::vector<double>{kFirstPassCost, 1.0} : std::vector<double>{1.0});
    int passIndex = 0;
    int64_t passStart = 0;
    // runs one pass with its progress counted in the task's; the pass is returned run, not released
    auto run = [&](std::unique_ptr<TCustomFFmpeg>& pass) {
        progress.BeginPass(passIndex);
        passStart = av_gettime_relative();
        pass->OnProgress = [&](TCustomFFmpeg&, const TProgressInfo& d) {
            TProgressInfo report = d;
            const double share = d.TotalDuration > 0 ? double(d.CurrentDuration) / d.TotalDuration : 0;
            const double all = progress.Update(share, (av_gettime_relative() - passStart) / 1e6);
            if (d.TotalDuration > 0) report.CurrentDuration = int64_t(all * d.TotalDuration);
            ProgressRelay(task, report);
        };
        pass->Run();
        progress.EndPass((av_gettime_relative() - passStart) / 1e6);
        ++passIndex;
    };
    auto appendLines = [](std::string text, const std::string& lines) {
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        return text + lines;
    };
    // the preset's own target (DVD and the like) sets its rates after the fields: the lines win over it
    auto rateLines = [&](const TOutputOptions& o) {
        std::string lines;
        if (o.Target == 0) return lines;
        if (shape.video) lines += FormatStr("vb=%d\r\n", o.VideoBitrate);
        if (shape.audio) lines += FormatStr("ab=%d\r\n", o.AudioBitrate);
        return lines;
    };

    try {
        int64_t fixedBytes =
            request.fixedBytes + (shape.audio ? int64_t(plan.audioBitrate) * durationUs / 8000000 : 0);
        if (twoPasses) {
            TOutputOptions first = planned;
            first.FileName = firstPassFile;
            first.ExtOptions =
                appendLines(planned.ExtOptions, "pass=1\r\npasslogfile=" + statsPrefix + "\r\n") +
                rateLines(planned);
            auto pass = makePass(first);
            run(pass);
            const TCustomFFmpeg::OutputBytes bytes = pass->MeasureOutput(0);
            pass->Release();
            if (!pass->Finished()) {
                task.AdoptResult(*pass);
                return;
            }
            // what the container and the sound take beside the picture, as this file's own first pass shows
            const int64_t size = FileSize(pass->WrittenFileName(0));
            unlink(pass->WrittenFileName(0).c_str());
            if (size > 0) {
                fixedBytes = size - bytes.video;
                FitRequest measured = request;
                measured.fixedBytes = fixedBytes;
                measured.soundMeasured = true;
                measured.width = plan.width, measured.height = plan.height;
                measured.minBitsPerPixel = 0;  // the picture's size is that of the first pass now
                const FitPlan again = PlanFit(measured);
                if (!again.ok) {
                    task.SetError("cannot fit into " + SizeText(maxBytes) + ": " + again.error);
                    return;
                }
                planned.VideoBitrate = int(std::min<int64_t>(again.videoBitrate, 2000000000));
                task.LogF(llInfo,
                          "The first pass measured %lld bytes of container and sound: picture %d kb/s",
                          static_cast<long long>(fixedBytes), planned.VideoBitrate / 1000);
            }
        }
        std::vector<EncodeTry> tries;
        for (int attempt = 0;; ++attempt) {
            TOutputOptions final = planned;
            final.MaxFileSize = maxBytes;
            final.ExtOptions = appendLines(planned.ExtOptions,
                                           twoPasses ? "pass=2\r\npasslogfile=" + statsPrefix + "\r\n" : "") +
                               rateLines(planned);
            auto pass = makePass(final);
            run(pass);
            const TCustomFFmpeg::OutputBytes bytes = pass->MeasureOutput(0);
            pass->Release();
            task.AdoptResult(*pass);
            const int64_t over = pass->OversizeBytes();
            if (over <= 0 || task.StopRequested() || attempt >= kMostRetries) break;
            // over the size: once more, lowered by the overshoot and a margin, on the same statistics
            const int64_t measuredFixed = shape.video ? over - bytes.video : over - bytes.other;
            if (shape.video) {
                tries.push_back({planned.VideoBitrate, bytes.video});
                planned.VideoBitrate = int(RateAfterOvershoots(tries, maxBytes, measuredFixed));
            } else {
                tries.push_back({planned.AudioBitrate, bytes.other});
                planned.AudioBitrate = int(std::max<int64_t>(
                    kLowestFitAudioBitrate, RateAfterOvershoots(tries, maxBytes, measuredFixed)));
            }
            task.LogF(llWarning, "The file came out at %s, over %s: encoded again at %d kb/s",
                      SizeText(over).c_str(), SizeText(maxBytes).c_str(),
                      (shape.video ? planned.VideoBitrate : planned.AudioBitrate) / 1000);
            progress.AddPass();
        }
    } catch (const std::exception& e) {
        task.Log(llQuiet, e.what());
        task.SetError(e.what());
        return;
    }
    if (task.Finished() && !warning.empty()) task.AddWarning(warning);
}

}  // namespace engine
