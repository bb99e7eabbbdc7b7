// copy_bench [--seconds S] [--runs R]
// "Same as source (no re-encoding)" against the ffmpeg tool: a generated S s (default 60) 1920x1080 H.264 +
// AAC MKV (made once with the ffmpeg tool under $TMPDIR) is turned into an MP4
//   (a) by the program: the job builder and the engine with MP4's "Same as source" row,
//   (b) by "ffmpeg -i IN -c copy OUT.mp4",
//   (c) by the program with the MP4 default preset (an encode),
// best of R runs (default 3) for (a) and (b), one run of (c). Prints the times, the machine's load average,
// whether the video packets of (a) are the source's ("ffmpeg -i F -map 0:v -c copy -f framemd5 -": sizes and
// checksums, without the times each container counts in its own units), and last
//   "copy ratio program/ffmpeg: X.XX"          goal: at most 1.2
//   "copy speedup over the MP4 default: X.X"   goal: at least 20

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

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The video packets' sizes and checksums, one line each.
std::string VideoPackets(const std::string& path) {
    const std::string text = Output(ShellCommandLine(
        {"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"}));
    std::string rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // stream, dts, pts, duration, size, hash: the last two
        size_t comma = std::string::npos;
        for (int k = 0, at = 0; k < 4; ++k) {
            comma = line.find(',', at);
            if (comma == std::string::npos) break;
            at = int(comma) + 1;
        }
        if (comma != std::string::npos) rows += line.substr(comma + 1) + "\n";
    }
    return rows;
}

// The clip through the job builder with the MP4 row given; the seconds taken, or -1 when it failed.
double Program(const std::string& input, const std::string& folder, int preset, std::string* written) {
    const wizard::OutputFormat& mp4 = *wizard::FindOutputFormat(app::fcVideo, 1);
    engine::TFFEncoder encoder;
    engine::TTerminateInfo notice;
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) notice = info;
    };
    wizard::JobBuilder builder(encoder, [](const QString&) {});
    const auto start = std::chrono::steady_clock::now();
    const wizard::JobBatch batch =
        builder.BuildConvertJobs({wizard::InputRecord{QString::fromStdString(input)}},
                                 {mp4.Class, mp4.Index, preset, QString::fromStdString(folder + "/")});
    if (batch.OutputFiles.size() != 1) return -1;
    encoder.StartTask(0);
    const double seconds = Seconds(start, std::chrono::steady_clock::now());
    if (!notice.Finished) {
        std::fprintf(stderr, "failed: %s\n", notice.ErrorMessage.c_str());
        return -1;
    }
    if (written) *written = encoder.TaskWrittenFileName(0, 0);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60, runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    core::SimpleDispatcher dispatcher;
    core::setMainDispatcher(&dispatcher);
    if (!engine::LoadAVLib("")) {
        std::fprintf(stderr, "%s\n", engine::AVLibLastErrMsg().c_str());
        return 1;
    }
    engine::FFLogger().SetLogLevel(engine::llQuiet);
    BenchTempFolder temp("copy_bench");
    const std::string input = temp.path() + "/source.mkv";
    std::printf("making a %d s 1920x1080 H.264 + AAC MKV...\n", seconds);
    if (std::system(ShellCommandLine({"ffmpeg",
                                      "-nostdin",
                                      "-v",
                                      "error",
                                      "-y",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc2=size=1920x1080:rate=30",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=440:sample_rate=48000",
                                      "-t",
                                      std::to_string(seconds),
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "ultrafast",
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-c:a",
                                      "aac",
                                      "-ac",
                                      "2",
                                      input})
                        .c_str()) != 0) {
        std::fprintf(stderr, "cannot make the source\n");
        return 1;
    }
    std::printf("load average before: %s\n", LoadAverage().c_str());
    // the row that keeps the streams (rows added later follow it, so it is not necessarily the last)
    const wizard::OutputFormat& mp4 = *wizard::FindOutputFormat(app::fcVideo, 1);
    int sameAsSource = -1;
    for (int i = 0; i < int(mp4.Presets.size()) && sameAsSource < 0; ++i)
        if (wizard::KeepsStreams(mp4, i)) sameAsSource = i;
    if (sameAsSource < 0) {
        std::fprintf(stderr, "MP4 has no row that keeps the streams\n");
        return 1;
    }
    double bestProgram = 1e9, bestTool = 1e9;
    std::string programFile;
    for (int r = 0; r < runs; ++r) {
        const std::string folder = temp.path() + "/program" + std::to_string(r);
        std::system(("mkdir -p " + ShellQuote(folder)).c_str());
        const double t = Program(input, folder, sameAsSource, &programFile);
        if (t < 0) return 1;
        bestProgram = std::min(bestProgram, t);
        const std::string toolFile = temp.path() + "/tool" + std::to_string(r) + ".mp4";
        const auto start = std::chrono::steady_clock::now();
        std::system(
            // the same work as the row: every stream copied, the index moved to the front
            ShellCommandLine({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input, "-map", "0", "-c",
                              "copy", "-movflags", "+faststart", toolFile})
                .c_str());
        bestTool = std::min(bestTool, Seconds(start, std::chrono::steady_clock::now()));
        std::printf("run %d: program %.3f s, ffmpeg -c copy %.3f s\n", r + 1, t,
                    Seconds(start, std::chrono::steady_clock::now()));
        std::fflush(stdout);
    }
    const std::string encodeFolder = temp.path() + "/encode";
    std::system(("mkdir -p " + ShellQuote(encodeFolder)).c_str());
    const double encode = Program(input, encodeFolder, mp4.DefaultPreset, nullptr);
    std::printf("MP4 default encode: %.1f s\n", encode);
    std::printf("load average after: %s\n", LoadAverage().c_str());
    const std::string source = VideoPackets(input), copied = VideoPackets(programFile);
    std::printf("video packets identical to the source's: %s (%zu bytes of checksums)\n",
                !source.empty() && source == copied ? "yes" : "NO", source.size());
    std::printf("copy ratio program/ffmpeg: %.2f\n", bestProgram / bestTool);
    std::printf("copy speedup over the MP4 default: %.1f\n", encode > 0 ? encode / bestProgram : 0.0);
    core::setMainDispatcher(nullptr);
    return 0;
}
