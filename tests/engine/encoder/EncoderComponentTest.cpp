// The encoder component: task list, threaded and unthreaded runs, the order and threads of notices, Stop,
// progress and preview deliveries.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "EncoderFixtures.h"
#include "core/Dispatcher.h"
#include "core/SimpleDispatcher.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/scheduling/TaskScheduler.h"
#include "engine/task/ListedTask.h"

using namespace engine;

namespace {

// One termination notice as delivered, with the thread that delivered it, so tests can check both
// what was told and which thread told it.
struct Notice {
    TTerminateInfo info;
    std::thread::id thread;
};

// The fixture records every termination notice in arrival order under the mutex, and lets tests
// wait on the main dispatcher until the run-ended notice has arrived.
class EncoderComponent : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test needs the library loaded; a failure stops the test here and shows the
        // loader's last error message.
        ASSERT_TRUE(LoadAVLib("")) << AVLibLastErrMsg();
        // The handler can run on a thread other than the test's, so the record is taken under the
        // lock. Waking the main dispatcher makes a pending waitUntil re-check its predicate.
        enc.OnTerminate = [this](TFFEncoder*, const TTerminateInfo& i) {
            std::lock_guard<std::mutex> lock(mutex);
            notices.push_back({i, std::this_thread::get_id()});
            core::mainDispatcher().wake();
        };
    }

    // Adds a task for the input and gives it one output, named "comp." plus the extension, using
    // the mpeg4 and libfaac codecs. Failures are non-fatal expectations, so the caller goes on
    // with whatever index AddTask returned.
    int AddConversion(const std::string& input, const char* ext = "mp4") {
        const int task = enc.AddTask(input);
        EXPECT_GE(task, 0) << enc.LastErrMsg();
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "libfaac";
        EXPECT_TRUE(enc.SetOutputFile(task, encfix::Output(std::string("comp.") + ext), &o))
            << enc.LastErrMsg();
        return task;
    }

    bool RunEnded() {
        std::lock_guard<std::mutex> lock(mutex);
        // The run-ended notice carries TaskIndex -1 and is told last, so the run is over only when
        // the newest recorded notice is that one.
        return !notices.empty() && notices.back().info.TaskIndex == -1;
    }

    // Serves main-thread deliveries until the run-ended notice arrived (generous time-out).
    bool WaitRunEnded() {
        return core::mainDispatcher().waitUntil([this] { return RunEnded(); }, std::chrono::seconds(240));
    }

    // Returns a copy taken under the lock, so callers can iterate while a notifier thread may
    // still append.
    std::vector<Notice> Notices() {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }

    TFFEncoder enc;
    // Guards notices, which the termination handler fills from whichever thread delivers it.
    std::mutex mutex;
    std::vector<Notice> notices;
};

}  // namespace

// A task's end notice is told before the next task starts: a host whose handler is slow (a busy main thread)
// never sees more tasks reporting progress than run at once.
TEST_F(EncoderComponent, TheNextTaskStartsOnceTheEndBeforeItWasTold) {
    // For each task, records how many end notices had been fully told when its first progress
    // report arrived. A task at index t may start only after t - atOnce + 1 ends were told: with
    // atOnce 1, task 3 needs 3 ends; with atOnce 2, task 3 needs 2 and task 2 needs 1. Tasks below
    // atOnce start at once and are not checked.
    for (const int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        // Resets the tasks and notices so the second pass starts from an empty record.
        enc.ClearTasks();
        notices.clear();
        for (int i = 0; i < 4; ++i)
            AddConversion(encfix::Input("av2.mp4"));
        std::mutex eventsLock;
        int endsTold = 0;
        // -1 marks a task that has not reported progress yet.
        std::vector<int> endsToldAtFirstReport(4, -1);  // per task
        enc.OnTerminate = [&](TFFEncoder*, const TTerminateInfo& i) {
            // Only task end notices are slowed by 250 ms, imitating a busy host. The run-ended
            // notice is not delayed, so the wait ends promptly.
            if (i.TaskIndex >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            {
                std::lock_guard<std::mutex> lock(eventsLock);
                // The count rises only after the slow part, so a task that starts while this
                // handler still sleeps would see the old count and fail the check.
                if (i.TaskIndex >= 0) ++endsTold;
            }
            std::lock_guard<std::mutex> lock(mutex);
            notices.push_back({i, std::this_thread::get_id()});
            core::mainDispatcher().wake();
        };
        enc.OnProgress = [&](TFFEncoder*, PProgressInfo p) {
            std::lock_guard<std::mutex> lock(eventsLock);
            // at() throws on an index outside the four tasks instead of writing past the vector.
            int& at = endsToldAtFirstReport.at(p->TaskIndex);
            // Only the first report of each task is kept; later reports leave the recorded count
            // alone.
            if (at < 0) at = endsTold;
        };
        enc.StartTask(atOnce);
        ASSERT_TRUE(WaitRunEnded());
        for (int task = atOnce; task < 4; ++task)
            EXPECT_GE(endsToldAtFirstReport[task], task - atOnce + 1) << "task " << task;
    }
}

// Stop(true) on the main thread while the notifier thread is starting the next task (the window held open
// by the start hook): that task is stopped and waited for, or never runs. Nothing starts after Stop returned,
// and every task ends once.
TEST_F(EncoderComponent, StopWhileATaskIsStartingStopsItAndEndsItOnce) {
    for (int i = 0; i < 2; ++i)
        AddConversion(encfix::Input("av2.mp4"));
    std::mutex m;
    std::condition_variable cv;
    // inWindow tells the main thread the hook for task 1 is running; stopReturned is set once Stop
    // has come back; hookDone ends the second wait; startedAfterStop is the verdict.
    bool inWindow = false, stopReturned = false, hookDone = false, startedAfterStop = false;
    SetTaskStartHook([&](int index) {
        // Only the start of the second task holds the window open; the first task starts normally.
        if (index != 1) return;
        std::unique_lock<std::mutex> lock(m);
        inWindow = true;
        core::mainDispatcher().wake();
        // a Stop that waits for this task cannot return before the task has ended: a time-out here
        cv.wait_for(lock, std::chrono::seconds(1), [&] { return stopReturned; });
        // True only if Stop returned while this task was still starting, that is, Stop did not
        // wait for it.
        startedAfterStop = stopReturned;
        hookDone = true;
        core::mainDispatcher().wake();
    });
    enc.StartTask(1);
    // Blocks until the notifier thread sits in the hook for task 1, so Stop lands inside the start
    // window.
    ASSERT_TRUE(core::mainDispatcher().waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return inWindow;
        },
        std::chrono::seconds(240)));
    enc.Stop(true);
    // Sampled right after Stop returns, before the hook is released, so a task still left running
    // is caught.
    const bool runningAfterStop = enc.Task(1)->Running();
    {
        std::lock_guard<std::mutex> lock(m);
        // Releases the hook; if Stop already waited for the task, the hook's wait has timed out by
        // now and this changes nothing.
        stopReturned = true;
    }
    cv.notify_all();
    ASSERT_TRUE(core::mainDispatcher().waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return hookDone;
        },
        std::chrono::seconds(240)));
    ASSERT_TRUE(WaitRunEnded());
    enc.Stop(true);
    enc.ClearTasks();  // joins the conversion and notifier threads
    // The hook is installed through a free function, not through the fixture's encoder, so it is
    // cleared before any later test runs.
    SetTaskStartHook(nullptr);

    EXPECT_FALSE(startedAfterStop) << "a task went on starting after Stop returned";
    EXPECT_FALSE(runningAfterStop);
    std::vector<TTerminateInfo> ends(2);
    std::vector<int> count(2, 0);
    // Counts end notices per task; each of the two tasks must be told exactly once, whether it was
    // stopped or never ran.
    for (const Notice& n : Notices())
        if (n.info.TaskIndex >= 0) {
            ++count.at(n.info.TaskIndex);
            ends.at(n.info.TaskIndex) = n.info;
        }
    EXPECT_EQ(count, (std::vector<int>{1, 1}));
    EXPECT_FALSE(ends[1].Finished) << "the second task was stopped";
    EXPECT_EQ(Notices().back().info.TaskIndex, -1);
}

TEST_F(EncoderComponent, ThreadedRunConvertsInOrderAndEndsWithTheRunNotice) {
    for (int i = 0; i < 3; ++i)
        AddConversion(encfix::Input("av2.mp4"));
    std::vector<std::pair<int, std::thread::id>> progress;
    // Progress is recorded without a lock because the test expects every report on the main
    // thread, which the loop below checks.
    enc.OnProgress = [&](TFFEncoder*, PProgressInfo p) {
        progress.push_back({p->TaskIndex, std::this_thread::get_id()});
        if (p->FileIndex == -1) {
            // Reports with FileIndex -1 must give a CurrentDuration within 100000 of 1000000.
            EXPECT_NEAR(p->CurrentDuration, 1000000, 100000);
        }
    };
    enc.StartTask(1);
    ASSERT_TRUE(WaitRunEnded());
    const auto n = Notices();
    // Three task notices plus the run-ended notice.
    ASSERT_EQ(n.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(n[i].info.TaskIndex, i);
        EXPECT_TRUE(n[i].info.Finished) << n[i].info.ErrorMessage;
        EXPECT_FALSE(n[i].info.ErrorOccurred);
        EXPECT_NE(n[i].thread, std::this_thread::get_id());  // notifier threads
    }
    EXPECT_EQ(n[3].info.TaskIndex, -1);
    EXPECT_TRUE(n[3].info.Finished);
    // progress arrives on the main thread, task by task
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, std::this_thread::get_id());
        if (i) {
            // Task indices never go down across reports, so progress of one task never follows a
            // later task's.
            EXPECT_LE(progress[i - 1].first, progress[i].first);
        }
    }
    // Even after the run-ended notice, AddTask throws with this message. Only after ClearTasks,
    // below, does it add a task again.
    EXPECT_THROW(enc.AddTask(encfix::Input("av2.mp4")), EngineError);
    try {
        enc.AddTask(encfix::Input("av2.mp4"));
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Cannot AddTask while working.");
    }
    enc.ClearTasks();
    EXPECT_EQ(enc.TasksCount(), 0);
    EXPECT_GE(enc.AddTask(encfix::Input("av2.mp4")), 0);
}

TEST_F(EncoderComponent, UnthreadedRunNotifiesOnTheCaller) {
    AddConversion(encfix::Input("av2.mp4"));
    // A task with an input but no output; it gets index 1 after the good task.
    const int bad = enc.AddTask(encfix::Input("av2.mp4"));  // no output
    ASSERT_EQ(bad, 1);
    // StartTask(0) runs the tasks on the calling thread and returns only after every notice was
    // told, so no wait is needed.
    enc.StartTask(0);
    const auto n = Notices();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_TRUE(n[0].info.Finished);
    // The task without output still gets one notice, not finished and with the error text, and the
    // run goes on to its run-ended notice.
    EXPECT_EQ(n[1].info.TaskIndex, 1);
    EXPECT_FALSE(n[1].info.Finished);
    EXPECT_EQ(n[1].info.ErrorMessage, "At least one output file must be specified");
    EXPECT_EQ(n[2].info.TaskIndex, -1);
    for (const Notice& x : n)
        EXPECT_EQ(x.thread, std::this_thread::get_id());
}

TEST_F(EncoderComponent, StopWithWaitEndsTheRunAndLeavesNoPartialFile) {
    const int first = AddConversion(encfix::Input("long.mp4"));
    AddConversion(encfix::Input("long.mp4"));
    std::atomic<int> reports{0};
    // Reports every 100 ms so the first one, which triggers the Stop, comes early in the long
    // conversion.
    enc.SetProgressInterval(100);
    enc.OnProgress = [&](TFFEncoder*, PProgressInfo) { ++reports; };
    enc.StartTask(1);
    ASSERT_TRUE(core::mainDispatcher().waitUntil([&] { return reports > 0; }, std::chrono::seconds(120)));
    enc.Stop(true);
    ASSERT_TRUE(WaitRunEnded());
    const auto n = Notices();
    ASSERT_EQ(n.size(), 3u);
    // The stopped task counts as neither finished nor failed. The second task, which was never
    // finished, still gets its own notice before the run-ended one.
    EXPECT_EQ(n[0].info.TaskIndex, 0);
    EXPECT_FALSE(n[0].info.Finished);
    EXPECT_FALSE(n[0].info.ErrorOccurred) << n[0].info.ErrorMessage;
    EXPECT_EQ(n[1].info.TaskIndex, 1);
    EXPECT_FALSE(n[1].info.Finished);
    EXPECT_EQ(n[2].info.TaskIndex, -1);
    // the stopped output is no result: neither its name nor its temporary file stays
    const TOutputOptions* o = enc.Task(first)->OutputOptions(0);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(encfix::Exists(o->FileName));
    EXPECT_EQ(enc.Task(first)->WrittenFileName(0), "");
}

TEST_F(EncoderComponent, LimitsAndProperties) {
    const int task = enc.AddTask(encfix::Input("av2.mp4"));
    ASSERT_GE(task, 0);
    // AddTask counts as the first input, so this loop brings the task to 20 inputs and the next
    // add is refused.
    for (int i = 1; i < 20; ++i)
        ASSERT_TRUE(enc.AddInputFile(task, encfix::Input("av2.mp4"))) << i;
    EXPECT_FALSE(enc.AddInputFile(task, encfix::Input("av2.mp4")));
    EXPECT_EQ(enc.LastErrMsg(), "max input files 20 reached");
    // the host reads task inputs through the lent decoders
    ASSERT_NE(enc.Task(task)->InputDecoder(19), nullptr);
    EXPECT_EQ(enc.Task(task)->InputDecoder(19)->VideoStreamCount(), 1);

    EXPECT_EQ(enc.AddTask("/nonexistent/file.mp4"), -1);
    EXPECT_EQ(enc.LastErrMsg(), "/nonexistent/file.mp4: No such file or directory");
    // A failed AddTask leaves the task list as it was.
    EXPECT_EQ(enc.TasksCount(), 1);

    enc.SetProgressInterval(50);
    // A 50 ms interval is raised to 100; 700 is kept as given.
    EXPECT_EQ(enc.ProgressInterval(), 100);
    enc.SetProgressInterval(700);
    EXPECT_EQ(enc.ProgressInterval(), 700);
    EXPECT_STREQ(TFFEncoder::Version(), "3.9");
    enc.RemoveTask(task);
    EXPECT_EQ(enc.TasksCount(), 0);
}

TEST_F(EncoderComponent, PreviewPicturesAndHooks) {
    const int task = AddConversion(encfix::Input("av2.mp4"));
    (void)task;
    std::vector<TPreviewInfo> previews;
    std::thread::id previewThread;
    // Records each preview and the thread it arrived on, which must be the main thread.
    enc.OnPreviewBitmap = [&](TFFEncoder*, const TPreviewInfo& p) {
        previews.push_back(p);
        previewThread = std::this_thread::get_id();
    };
    enc.SetPreviewBitmap(true);
    enc.StartTask(1);
    ASSERT_TRUE(WaitRunEnded());
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previewThread, std::this_thread::get_id());
    ASSERT_TRUE(previews[0].Bitmap);
    EXPECT_EQ(previews[0].Bitmap->Width, 160);
    EXPECT_EQ(previews[0].Bitmap->Height, 120);
    EXPECT_EQ(previews[0].Bitmap->BitsPixel, 24);
    EXPECT_EQ(previews[0].FrameNumber, 1);
}

// Both video hooks see the pictures as bitmaps on the task's thread, paint them, and stop when asked: the
// input hook before the filters (it numbers no frames), the output hook before the encoder.
TEST_F(EncoderComponent, VideoHooksPaintAndStop) {
    struct Case {
        bool input;
        std::vector<int> frameNumbers;
    };
    // The output hook sees frames numbered 1, 2 and 3; the input hook runs before the filters, so
    // every frame it sees has number 0.
    const Case cases[] = {{false, {1, 2, 3}}, {true, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input ? "input hook" : "output hook");
        // A local encoder per case, so handlers and tasks from the first case cannot reach the
        // second.
        TFFEncoder encoder;
        const int task = encoder.AddTask(encfix::Input("av2.mp4"));
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.DisableAudio = true;
        (c.input ? o.VideoInputHook : o.VideoOutputHook) = true;
        const std::string out = encfix::Output(c.input ? "hooked-in.mp4" : "hooked-out.mp4");
        ASSERT_TRUE(encoder.SetOutputFile(task, out, &o));
        std::vector<int> frames;
        std::thread::id hookThread;
        TTerminateInfo result;
        encoder.OnTerminate = [&](TFFEncoder*, const TTerminateInfo& i) {
            if (i.TaskIndex >= 0) result = i;
        };
        auto hook = [&](TFFEncoder*, PHookInfo h) {
            frames.push_back(h->FrameNumber);
            hookThread = std::this_thread::get_id();
            std::fill(h->Bitmap->Pixels.begin(), h->Bitmap->Pixels.end(), 0);  // paint it black
            // Setting StopHook on the third call ends hooking, so exactly three frames are painted
            // and recorded.
            h->StopHook = frames.size() == 3;
        };
        (c.input ? encoder.OnVideoInputHook : encoder.OnVideoOutputHook) = hook;
        encoder.StartTask(0);
        EXPECT_EQ(frames, c.frameNumbers);
        EXPECT_EQ(hookThread, std::this_thread::get_id());  // unthreaded: the task runs here
        ASSERT_TRUE(result.Finished) << result.ErrorMessage;
        // the first picture is black, the fourth is not
        const std::string luma = encfix::Capture("ffmpeg -nostdin -v error -i '" + out +
                                                 "' -frames:v 4 -vf scale=1:1,format=gray -f rawvideo -");
        ASSERT_EQ(luma.size(), 4u);
        EXPECT_LT(static_cast<unsigned char>(luma[0]), 30);
        EXPECT_GT(static_cast<unsigned char>(luma[3]), 30);
    }
}

namespace {

// A host that records what the engine asks of its preview windows.
class FakePreviewHost : public TPreviewHost {
public:
    // Checks that the engine calls the host on the main thread. It keeps every key and title, but
    // only the width and pixel aspect of the latest picture.
    void ShowPreview(const void* key, const TBitmap& picture, const std::string& title) override {
        EXPECT_TRUE(core::mainDispatcher().isMainThread());
        shown.push_back({key, title});
        width = picture.Width;
        pixelAspect = picture.PixelAspect;
    }
    void ClosePreview(const void* key) override { closed.push_back(key); }
    std::vector<std::pair<const void*, std::string>> shown;
    std::vector<const void*> closed;
    int width = 0;
    double pixelAspect = 0;
};

}  // namespace

TEST_F(EncoderComponent, PreviewWindowPerTaskUntilTheUserClosesIt) {
    FakePreviewHost host;
    enc.PreviewHost = &host;
    AddConversion(encfix::Input("av2.mp4"));
    enc.SetPreview(true);
    enc.StartTask(1);
    ASSERT_TRUE(WaitRunEnded());
    // Drains deliveries still queued on the main dispatcher, so the host has seen every show and
    // close call of the run.
    static_cast<core::SimpleDispatcher&>(core::mainDispatcher()).processPending();
    ASSERT_FALSE(host.shown.empty());
    // The window key is the task object itself.
    EXPECT_EQ(host.shown[0].first, enc.Task(0));
    EXPECT_EQ(host.shown[0].second, "00:00:00.000");  // the picture time
    EXPECT_EQ(host.width, 160);
    // Pixel aspect is the display ratio divided by the frame ratio: (16/9) / (160/120) = (16/9) /
    // (4/3) = 4/3, while the width stays 160.
    EXPECT_DOUBLE_EQ(host.pixelAspect, 1.0);
    EXPECT_FALSE(host.closed.empty());  // the window goes when the task ends

    // an anamorphic output (160x120 shown as 16:9) tells the shape its pixels are shown in
    enc.ClearTasks();
    const int task = enc.AddTask(encfix::Input("av2.mp4"));
    TOutputOptions wide;
    wide.VideoCodec = "mpeg4";
    wide.FrameSize = "160x120";
    wide.AspectRatio = "16:9";
    ASSERT_TRUE(enc.SetOutputFile(task, encfix::Output("wide.mp4"), &wide)) << enc.LastErrMsg();
    enc.SetPreview(true);
    {
        // Cleared so that WaitRunEnded waits for this run's run-ended notice rather than the
        // previous one.
        std::lock_guard<std::mutex> lock(mutex);
        notices.clear();
    }
    enc.StartTask(1);
    ASSERT_TRUE(WaitRunEnded());
    static_cast<core::SimpleDispatcher&>(core::mainDispatcher()).processPending();
    EXPECT_EQ(host.width, 160);
    EXPECT_NEAR(host.pixelAspect, 4.0 / 3.0, 1e-9);

    // closing the window ends preview for that task only
    enc.ClearTasks();
    AddConversion(encfix::Input("av2.mp4"));
    AddConversion(encfix::Input("av2.mp4"));
    // Closing by the first task's key turns preview off for that task while the second keeps it.
    enc.PreviewWindowClosed(enc.Task(0));
    EXPECT_FALSE(enc.Task(0)->Preview());
    EXPECT_TRUE(enc.Task(1)->Preview());
}

namespace {

// Sets up two conversions whose handler of one kind calls back into the component.
struct CallbackCase {
    const char* name;
    int threads;  // StartTask's argument
    // Sets the handlers of one case on the encoder; it runs after SetUp has put back the recording
    // termination handler.
    std::function<void(TFFEncoder&)> install;
};

}  // namespace

// For each case, two conversions run with one handler calling back into the component. The run
// must still end, with the run-ended notice recorded, or the test exits at once.
TEST_F(EncoderComponent, HandlersThatCallBackIntoTheComponentLetTheRunEnd) {
    const CallbackCase cases[] = {
        {"progress reads the last progress", 1,
         [](TFFEncoder& e) { e.OnProgress = [](TFFEncoder* s, PProgressInfo) { s->LastProgressInfo(); }; }},
        {"progress reads the tasks", 1,
         [](TFFEncoder& e) {
             e.OnProgress = [](TFFEncoder* s, PProgressInfo p) {
                 EXPECT_TRUE(s->Working());
                 EXPECT_NE(s->Task(p->TaskIndex)->OutputOptions(0), nullptr);
                 s->TasksCount();
                 s->LastTerminateInfo();
             };
         }},
        {"progress stops the run", 1,
         [](TFFEncoder& e) { e.OnProgress = [](TFFEncoder* s, PProgressInfo) { s->Stop(false); }; }},
        {"progress stops the run and waits", 2,
         [](TFFEncoder& e) { e.OnProgress = [](TFFEncoder* s, PProgressInfo) { s->Stop(true); }; }},
        {"progress clears the tasks (refused while working)", 1,
         [](TFFEncoder& e) { e.OnProgress = [](TFFEncoder* s, PProgressInfo) { s->ClearTasks(); }; }},
        {"progress switches the preview off", 1,
         [](TFFEncoder& e) {
             e.SetPreviewBitmap(true);
             e.OnProgress = [](TFFEncoder* s, PProgressInfo) { s->SetPreviewBitmap(false); };
         }},
        {"preview reads progress and switches itself off", 1,
         [](TFFEncoder& e) {
             e.SetPreviewBitmap(true);
             e.OnPreviewBitmap = [](TFFEncoder* s, const TPreviewInfo&) {
                 s->LastProgressInfo();
                 s->SetPreviewBitmap(false);
             };
         }},
        {"termination reads its record", 1,
         [](TFFEncoder& e) {
             // Captures the termination handler present at install time, the fixture's recorder,
             // so notices are still recorded and WaitRunEnded can see the run end.
             e.OnTerminate = [inner = e.OnTerminate](TFFEncoder* s, const TTerminateInfo& i) {
                 EXPECT_GE(s->LastTerminateInfo().TaskIndex, -1);
                 inner(s, i);
             };
         }},
        {"termination reads its record, unthreaded", 0,
         [](TFFEncoder& e) {
             e.OnTerminate = [inner = e.OnTerminate](TFFEncoder* s, const TTerminateInfo& i) {
                 // On an unthreaded run, the last terminate info is the very notice being told.
                 EXPECT_EQ(s->LastTerminateInfo().TaskIndex, i.TaskIndex);
                 s->LastProgressInfo();
                 inner(s, i);
             };
         }},
        {"termination clears the tasks", 1,
         [](TFFEncoder& e) {
             e.OnTerminate = [inner = e.OnTerminate](TFFEncoder* s, const TTerminateInfo& i) {
                 s->ClearTasks();  // refused while tasks run, done once the run has ended
                 inner(s, i);
             };
         }},
        {"termination stops and waits", 1,
         [](TFFEncoder& e) {
             e.OnTerminate = [inner = e.OnTerminate](TFFEncoder* s, const TTerminateInfo& i) {
                 s->Stop(true);
                 inner(s, i);
             };
         }},
        {"video hook reads progress and stops the run and waits", 1,
         [](TFFEncoder& e) {
             e.OnVideoOutputHook = [](TFFEncoder* s, PHookInfo h) {
                 s->LastProgressInfo();
                 // Stops from inside the hook on the fifth frame, with Stop waiting for the task
                 // that is calling it.
                 if (h->FrameNumber == 5) s->Stop(true);
             };
         }},
        {"audio hook stops the run", 1,
         [](TFFEncoder& e) {
             e.OnAudioHook = [](TFFEncoder* s, int, int64_t, uint8_t*, int, int, int, int) {
                 s->Stop(false);
             };
         }},
    };
    for (const CallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFFEncoder& e = enc;
        // Resets the task list, all handlers, the preview and the progress interval so no case
        // inherits settings from the one before.
        e.ClearTasks();
        e.OnProgress = nullptr;
        e.OnPreviewBitmap = nullptr;
        e.OnVideoOutputHook = nullptr;
        e.OnAudioHook = nullptr;
        e.SetPreviewBitmap(false);
        e.SetProgressInterval(100);
        {
            std::lock_guard<std::mutex> lock(mutex);
            notices.clear();
        }
        SetUp();  // the recording termination handler
        for (int i = 0; i < 2; ++i) {
            const int task = e.AddTask(encfix::Input("av.mp4"));
            ASSERT_GE(task, 0) << e.LastErrMsg();
            TOutputOptions o;
            o.VideoCodec = "mpeg4";
            o.AudioCodec = "libfaac";
            // Both hooks are switched on in every case, so the video and audio hook cases have
            // frames to act on.
            o.VideoOutputHook = true;
            o.AudioHook = true;
            ASSERT_TRUE(e.SetOutputFile(task, encfix::Output("callback.mp4"), &o)) << e.LastErrMsg();
        }
        c.install(e);
        e.StartTask(c.threads);
        if (!WaitRunEnded()) {
            // a deadlock: report it rather than hang in the component's destructor
            ADD_FAILURE() << "the run did not end";
            std::fflush(nullptr);
            // Skips destructors, which could block on threads that never end; the flush first
            // pushes out the failure text.
            std::_Exit(1);
        }
        // Removes the handler before the final Stop, so nothing is recorded between cases, and
        // waits so no thread is left when the next case clears the tasks.
        e.OnTerminate = nullptr;
        e.Stop(true);
    }
}
