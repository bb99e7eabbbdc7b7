// Where a task writes: a hidden temporary file until it has finished, then its final name without ever
// replacing a file (a taken name gets the next counter name); a task that fails or is stopped leaves nothing.
// Names are bytes and are shortened to fit NAME_MAX.

#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <fstream>

#include "EncoderFixtures.h"
#include "core/FilePlacement.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/task/ListedTask.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadAVLib("")) << AVLibLastErrMsg(); }
};

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Converts long.mp4 into each target (one task, one output per target), calling during(...) at the first
// progress report.
struct RunResult {
    TTerminateInfo result;
    std::string written;
    int reports = 0;
};
RunResult ConvertInto(const std::vector<std::string>& targets,
                      const std::function<void(TFFEncoder&)>& during) {
    TFFEncoder enc;
    RunResult run;
    bool called = false;
    enc.SetProgressInterval(100);
    enc.OnProgress = [&](TFFEncoder* e, PProgressInfo) {
        ++run.reports;
        if (!std::exchange(called, true)) during(*e);
    };
    enc.OnTerminate = [&](TFFEncoder*, const TTerminateInfo& i) {
        if (i.TaskIndex >= 0) run.result = i;
    };
    const int task = enc.AddTask(encfix::Input("long.mp4"));
    EXPECT_GE(task, 0) << enc.LastErrMsg();
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "libfaac";
    o.RecordingTime = 2000000;
    for (const std::string& target : targets) {
        EXPECT_TRUE(enc.SetOutputFile(task, target, &o)) << enc.LastErrMsg();
        EXPECT_FALSE(fs::exists(target)) << "the file is made when the task starts";
    }
    enc.StartTask(0);
    run.written = enc.Task(task)->WrittenFileName(0);
    return run;
}
RunResult ConvertInto(const std::string& target, const std::function<void(TFFEncoder&)>& during) {
    return ConvertInto(std::vector<std::string>{target}, during);
}

// Stands in for a file system (or a failure of one) during a test.
class FileCallsScope {
public:
    explicit FileCallsScope(const core::FileCalls& calls) : saved_(core::SetFileCalls(calls)) {}
    ~FileCallsScope() { core::SetFileCalls(saved_); }

private:
    core::FileCalls saved_;
};

core::FileCalls Failing(std::function<int(const char*, const char*)> core::FileCalls::*call, int error) {
    core::FileCalls calls = core::SystemFileCalls();
    calls.*call = [error](const char*, const char*) {
        errno = error;
        return -1;
    };
    return calls;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(OutputFiles, AConvertingTaskWritesUnderAHiddenNameAndTakesItsOwnAtTheEnd) {
    const std::string folder = fs::path(encfix::Output("hidden")).string();
    fs::create_directories(folder);
    std::vector<std::string> whileConverting;
    const RunResult r =
        ConvertInto(folder + "/clip.mp4", [&](TFFEncoder&) { whileConverting = Names(folder); });
    ASSERT_TRUE(r.result.Finished) << r.result.ErrorMessage;
    ASSERT_EQ(whileConverting.size(), 1u);
    EXPECT_EQ(whileConverting[0].rfind(".clip.mp4.part-", 0), 0u) << whileConverting[0];
    EXPECT_EQ(Names(folder), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(r.written, folder + "/clip.mp4");
    EXPECT_TRUE(encfix::Probe(r.written).opened);
}

TEST_F(OutputFiles, ANameTakenMeanwhileIsNeverReplaced) {
    // another program writes the same name while the task converts: the task takes the next counter name
    const std::string folder = fs::path(encfix::Output("taken")).string();
    fs::create_directories(folder);
    const std::string target = folder + "/clip.mp4";
    const RunResult r = ConvertInto(target, [&](TFFEncoder&) {
        std::ofstream(target) << "theirs";
        std::ofstream(folder + "/clip(1).mp4") << "theirs too";
    });
    ASSERT_TRUE(r.result.Finished) << r.result.ErrorMessage;
    EXPECT_EQ(Slurp(target), "theirs");
    EXPECT_EQ(Slurp(folder + "/clip(1).mp4"), "theirs too");
    EXPECT_EQ(r.written, folder + "/clip(2).mp4");
    EXPECT_TRUE(encfix::Probe(r.written).opened);
    EXPECT_EQ(Names(folder).size(), 3u);
}

TEST_F(OutputFiles, AStoppedTaskLeavesNoFile) {
    const std::string folder = fs::path(encfix::Output("stopped")).string();
    fs::create_directories(folder);
    const RunResult r = ConvertInto(folder + "/clip.mp4", [](TFFEncoder& e) { e.Stop(false); });
    EXPECT_FALSE(r.result.Finished);
    EXPECT_TRUE(Names(folder).empty());
    EXPECT_EQ(r.written, "");
}

// FUSE, NFS, CIFS and 9p refuse RENAME_NOREPLACE with EINVAL; some have no hard links either.
TEST_F(OutputFiles, ConversionsWorkOnFileSystemsWithoutRenameFlags) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "with hard links" : "without hard links");
        core::FileCalls calls = Failing(&core::FileCalls::renameNoReplace, EINVAL);
        if (!links) calls.link = Failing(&core::FileCalls::link, EPERM).link;
        FileCallsScope scope(calls);
        const std::string folder = fs::path(encfix::Output(links ? "nolinkflags" : "nolinks")).string();
        fs::create_directories(folder);
        const std::string target = folder + "/clip.mp4";
        const RunResult r = ConvertInto(target, [&](TFFEncoder&) { std::ofstream(target) << "theirs"; });
        ASSERT_TRUE(r.result.Finished) << r.result.ErrorMessage;
        EXPECT_EQ(Slurp(target), "theirs");
        EXPECT_EQ(r.written, folder + "/clip(1).mp4");
        EXPECT_TRUE(encfix::Probe(r.written).opened);
        EXPECT_EQ(Names(folder).size(), 2u) << "no temporary file stays";
    }
}

// A write error the disk reports only when the file is synced (a full disk, NFS) is a failure, not a file.
TEST_F(OutputFiles, AWriteErrorAtTheEndFailsTheTaskAndLeavesNoFile) {
    core::FileCalls calls = core::SystemFileCalls();
    calls.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    FileCallsScope scope(calls);
    const std::string folder = fs::path(encfix::Output("syncfails")).string();
    fs::create_directories(folder);
    const RunResult r = ConvertInto(folder + "/clip.mp4", [](TFFEncoder&) {});
    EXPECT_FALSE(r.result.Finished);
    EXPECT_TRUE(Contains(r.result.ErrorMessage, "Input/output error")) << r.result.ErrorMessage;
    EXPECT_TRUE(Names(folder).empty());
    EXPECT_EQ(r.written, "");
}

TEST_F(OutputFiles, ATaskOfTwoOutputsPublishesBothOrNone) {
    core::FileCalls calls = core::SystemFileCalls();
    calls.renameNoReplace = [system = calls.renameNoReplace](const char* from, const char* to) {
        if (Contains(to, "second")) {
            errno = EIO;
            return -1;
        }
        return system(from, to);
    };
    FileCallsScope scope(calls);
    const std::string folder = fs::path(encfix::Output("allornone")).string();
    fs::create_directories(folder);
    const RunResult r = ConvertInto({folder + "/first.mp4", folder + "/second.mp4"}, [](TFFEncoder&) {});
    EXPECT_FALSE(r.result.Finished);
    EXPECT_TRUE(Contains(r.result.ErrorMessage, "second.mp4")) << r.result.ErrorMessage;
    EXPECT_TRUE(Names(folder).empty()) << Names(folder).size();
}

TEST_F(OutputFiles, ARemovedOutputFolderIsNoticedBeforeAndWhileConverting) {
    // removed between adding the task and its start: it fails before converting anything
    const std::string before = fs::path(encfix::Output("gonebefore")).string();
    fs::create_directories(before);
    TFFEncoder enc;
    TTerminateInfo result;
    int reports = 0;
    enc.OnProgress = [&](TFFEncoder*, PProgressInfo) { ++reports; };
    enc.OnTerminate = [&](TFFEncoder*, const TTerminateInfo& i) {
        if (i.TaskIndex >= 0) result = i;
    };
    const int task = enc.AddTask(encfix::Input("long.mp4"));
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "libfaac";
    ASSERT_TRUE(enc.SetOutputFile(task, before + "/clip.mp4", &o)) << enc.LastErrMsg();
    fs::remove_all(before);
    enc.StartTask(0);
    EXPECT_FALSE(result.Finished);
    EXPECT_TRUE(Contains(result.ErrorMessage, "does not exist")) << result.ErrorMessage;
    EXPECT_EQ(reports, 0);

    // removed while converting: the next report notices it, not the end of the task
    const std::string during = fs::path(encfix::Output("goneduring")).string();
    fs::create_directories(during);
    const RunResult r = ConvertInto(during + "/clip.mp4", [&](TFFEncoder&) { fs::remove_all(during); });
    EXPECT_FALSE(r.result.Finished);
    EXPECT_TRUE(Contains(r.result.ErrorMessage, "removed while converting")) << r.result.ErrorMessage;
    EXPECT_LE(r.reports, 2);
}

// A file system that turned read-only keeps the complete temporary file: the user is told where it is.
TEST_F(OutputFiles, ATemporaryFileThatCannotBeRemovedIsReported) {
    const std::string folder = fs::path(encfix::Output("readonly")).string();
    fs::create_directories(folder);
    {
        core::FileCalls calls = Failing(&core::FileCalls::renameNoReplace, EROFS);
        calls.unlink = [](const char*) {
            errno = EROFS;
            return -1;
        };
        FileCallsScope scope(calls);
        const RunResult r = ConvertInto(folder + "/clip.mp4", [](TFFEncoder&) {});
        EXPECT_FALSE(r.result.Finished);
        const std::vector<std::string> left = Names(folder);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(Contains(r.result.ErrorMessage, "Read-only file system")) << r.result.ErrorMessage;
        EXPECT_TRUE(Contains(r.result.ErrorMessage, left[0] + " could not be removed"))
            << r.result.ErrorMessage;
    }
    fs::remove_all(folder);
}

namespace {

// A file that must fit into a size and comes out larger is never given its name: the task is not finished,
// says by how much, and leaves nothing in the folder (the size is checked on the closed file, after its
// trailer).
TEST_F(OutputFiles, AFileOverItsSizeIsNeverKept) {
    const std::string target = encfix::Output("oversize.avi");
    const std::string folder = fs::path(target).parent_path().string();
    const std::string input = encfix::Input("av.mp4");
    const std::vector<std::string> before = Names(folder);
    TCustomFFmpeg task;
    task.AddInputWithOptions(input, nullptr);
    TOutputOptions o;
    InitOutputOptions(o);
    o.VideoCodec = "mpeg4";
    o.MaxFileSize = 4000;  // far less than two seconds of picture and sound take
    task.AddOutputWithOptions(target, &o);
    task.Run();
    task.Release();
    EXPECT_FALSE(task.Finished());
    EXPECT_GT(task.OversizeBytes(), 4000);
    EXPECT_NE(task.ErrorMessage().find("over the 4000"), std::string::npos) << task.ErrorMessage();
    EXPECT_FALSE(encfix::Exists(target));
    EXPECT_EQ(Names(folder), before);
}

}  // namespace
