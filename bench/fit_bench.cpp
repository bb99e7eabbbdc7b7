// fit_bench [--clips N] [--keep] [--frozen]
// How well "Fit into:" meets a size: N generated clips (default 20; 5 to 60 s, 360p to 1080p, still and
// busy pictures, 48 kHz stereo AAC; made once with the ffmpeg tool into a folder under $TMPDIR) are fitted
// into 8 MB and into 25 MB with the MP4 default preset through the job builder and the engine, and each is
// also encoded once in a single pass at the same average rate (the preset's settings, its quality setting
// taken out). Prints a line per file and then
//   "fit at or under the size: K/M (P %)"                    goal: all
//   "fit at or above 90 % of the size: K/M (P %)"            goal: at least 95 %
//   "fit time / single-pass time: X.XX"                      goal: at most 2.1
// with the machine's load average before and after. --keep leaves the clips and outputs in place.
// A still clip is a scene that does not move, with the grain a camera records; --frozen makes it one
// picture repeated exactly, which no encoder can spend a size on (its files stay far below it).

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchTempFolder.h"
#include "ShellCommand.h"
#include "core/SimpleDispatcher.h"
#include "engine/FFLog.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/JobBuilder.h"
#include "wizard/PresetTable.h"

namespace {

struct Clip {
    std::string path;
    double seconds;
    int width, height;
    bool busy;
};

// The i-th of n clips: lengths spread over 5..60 s, the three sizes in turn, every other one busy.
Clip MakeClip(const std::string& folder, int i, int n, bool frozen) {
    static const int kSizes[][2] = {{640, 360}, {1280, 720}, {1920, 1080}};
    Clip c;
    c.seconds = n > 1 ? 5 + 55.0 * i / (n - 1) : 30;
    c.seconds = std::round(c.seconds);
    c.width = kSizes[i % 3][0];
    c.height = kSizes[i % 3][1];
    c.busy = i % 2 == 1;
    c.path = folder + "/clip" + std::to_string(i) + ".mkv";
    const std::string picture = c.busy ? "testsrc2=size=" + std::to_string(c.width) + "x" +
                                             std::to_string(c.height) + ":rate=30,noise=alls=30:allf=t"
                                       : "smptehdbars=size=" + std::to_string(c.width) + "x" +
                                             std::to_string(c.height) + ":rate=30" +
                                             (frozen ? "" : ",noise=alls=6:allf=t");
    const std::vector<std::string> args = {"ffmpeg",
                                           "-nostdin",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           picture,
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=frequency=440:sample_rate=48000",
                                           "-t",
                                           std::to_string(c.seconds),
                                           "-c:v",
                                           "libx264",
                                           "-preset",
                                           "ultrafast",
                                           "-crf",
                                           "18",
                                           "-pix_fmt",
                                           "yuv420p",
                                           "-c:a",
                                           "aac",
                                           "-ac",
                                           "2",
                                           "-b:a",
                                           "160k",
                                           c.path};
    if (std::system(ShellCommandLine(args).c_str()) != 0) {
        std::fprintf(stderr, "cannot make %s\n", c.path.c_str());
        std::exit(1);
    }
    return c;
}

// Converts the clip with the MP4 default through the job builder: fitted into maxBytes, or (maxBytes 0)
// once at the rate given in a single pass. Returns the output's size (-1: failed) and the seconds taken.
std::pair<int64_t, double> Convert(const Clip& clip, const std::string& folder, int64_t maxBytes,
                                   int singlePassRate) {
    const wizard::OutputFormat& mp4 = *wizard::FindOutputFormat(app::fcVideo, 1);
    engine::TFFEncoder encoder;
    engine::TTerminateInfo notice;
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) notice = info;
    };
    std::string log;
    wizard::JobBuilder builder(encoder, [&](const QString& line) { log += line.toStdString() + "; "; });
    wizard::OutputChoice choice{mp4.Class, mp4.Index, mp4.DefaultPreset,
                                QString::fromStdString(folder + "/")};
    choice.MaxFileSize = maxBytes;
    const auto start = std::chrono::steady_clock::now();
    if (singlePassRate > 0) {
        // the same preset once, at the rate a fit would give its picture: what a fit's extra pass costs
        engine::TOutputOptions o;
        engine::InitOutputOptions(o);
        wizard::ApplyOutputChoice(choice, o, -1);
        const char* crf = "crf=24\r\n";
        if (const size_t at = o.ExtOptions.find(crf); at != std::string::npos)
            o.ExtOptions.erase(at, std::strlen(crf));
        o.VideoBitrate = singlePassRate;
        o.FileName = folder + "/single.mp4";
        o.FileExt = ".mp4";
        const int task = encoder.AddTask(clip.path);
        if (task < 0 || !encoder.SetOutputFile(task, o.FileName, &o)) return {-1, 0};
    } else {
        const wizard::JobBatch batch =
            builder.BuildConvertJobs({wizard::InputRecord{QString::fromStdString(clip.path)}}, choice);
        if (batch.OutputFiles.size() != 1) {
            std::fprintf(stderr, "  not added: %s\n", log.c_str());
            return {-1, 0};
        }
    }
    encoder.StartTask(0);
    const double seconds = Seconds(start, std::chrono::steady_clock::now());
    if (!notice.Finished) {
        std::fprintf(stderr, "  failed: %s\n", notice.ErrorMessage.c_str());
        return {-1, seconds};
    }
    const std::string written = encoder.TaskWrittenFileName(0, 0);
    return {int64_t(QFileInfo(QString::fromStdString(written)).size()), seconds};
}

}  // namespace

int main(int argc, char** argv) {
    int clips = 20;
    bool keep = false, frozen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clips") == 0 && i + 1 < argc) clips = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        if (std::strcmp(argv[i], "--frozen") == 0) frozen = true;
    }
    core::SimpleDispatcher dispatcher;
    core::setMainDispatcher(&dispatcher);
    if (!engine::LoadAVLib("")) {
        std::fprintf(stderr, "%s\n", engine::AVLibLastErrMsg().c_str());
        return 1;
    }
    engine::FFLogger().SetLogLevel(engine::llQuiet);
    BenchTempFolder temp("fit_bench");
    const std::string folder =
        keep ? std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fit_bench_kept"
             : temp.path();
    std::system(("mkdir -p " + ShellQuote(folder)).c_str());
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::printf("making %d clips...\n", clips);
    std::vector<Clip> made;
    for (int i = 0; i < clips; ++i)
        made.push_back(MakeClip(folder, i, clips, frozen));

    int atOrUnder = 0, nearSize = 0, total = 0;
    double fitSeconds = 0, singleSeconds = 0;
    int run = 0;
    for (const int64_t size : {int64_t(8'000'000), int64_t(25'000'000)}) {
        for (const Clip& clip : made) {
            const std::string out = folder + "/out" + std::to_string(run++);
            std::system(("mkdir -p " + ShellQuote(out)).c_str());
            const auto [bytes, fitTime] = Convert(clip, out, size, 0);
            // the single pass at the picture rate the size allows beside 128 kb/s of sound
            const int rate = int(std::max<double>(100000, size * 8 * 0.965 / clip.seconds - 128000));
            const auto [singleBytes, singleTime] = Convert(clip, out, 0, rate);
            ++total;
            atOrUnder += bytes > 0 && bytes <= size;
            nearSize += bytes >= size * 0.9 && bytes <= size;
            fitSeconds += fitTime;
            singleSeconds += singleTime;
            std::printf(
                "%2d MB  %4.0f s %4dx%-4d %-5s  fit %10lld bytes (%5.1f %%) %6.1f s   single pass %10lld "
                "bytes %6.1f s\n",
                int(size / 1000000), clip.seconds, clip.width, clip.height, clip.busy ? "busy" : "still",
                static_cast<long long>(bytes), bytes > 0 ? 100.0 * bytes / size : 0.0, fitTime,
                static_cast<long long>(singleBytes), singleTime);
            std::fflush(stdout);
        }
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    std::printf("fit at or under the size: %d/%d (%.0f %%)\n", atOrUnder, total, 100.0 * atOrUnder / total);
    std::printf("fit at or above 90 %% of the size: %d/%d (%.0f %%)\n", nearSize, total,
                100.0 * nearSize / total);
    std::printf("fit time / single-pass time: %.2f\n", singleSeconds > 0 ? fitSeconds / singleSeconds : 0.0);
    core::setMainDispatcher(nullptr);
    return 0;
}
