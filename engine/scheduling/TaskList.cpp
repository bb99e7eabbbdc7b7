/*
 * Keeps a list of conversion tasks, each owned by the component, and runs them through a
 * scheduler: either one after another on the caller, or each on its own thread with at most a set
 * number at once. A task is built by AddTask, given more inputs and outputs, then StartTask asks
 * scheduler_ what to run, StartNextTask marks one running and StartOne runs it. Each task's end
 * passes through FinishTask and TerminateRelay, which tells the scheduler, queues a numbered
 * termination notice and may start the next task. Shared state is the task list under the
 * recursive tasksLock_, each task's doneLock_/threadDone_/doneCv_, and the ticket counters that
 * deliver notices strictly in order. Task threads and notifier threads are joined by JoinThreads,
 * which ClearTasks and the destructor both call.
 */
#include "engine/scheduling/TaskList.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/Dispatcher.h"
#include "engine/StrFormat.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/scheduling/TaskScheduler.h"
#include "engine/task/ListedTask.h"

namespace engine {

namespace {

// The component whose termination notice this thread is delivering, if any.
thread_local const TFFEncoder* tNoticeOf = nullptr;

}  // namespace

// ---------------------------------------------------------------- TFFmpeg

TFFmpeg::TFFmpeg(TFFEncoder& owner)
    : TCustomFFmpeg(owner.MaxInputFiles, owner.MaxOutputFiles), owner_(owner) {}

// The task's own thread is joined before Release, so the containers are not freed while that
// thread still runs; a throw from Release is swallowed because a destructor must not throw.
TFFmpeg::~TFFmpeg() {
    if (thread_.joinable()) thread_.join();
    try {
        Release();
    } catch (...) {
    }
}

// Runs before the task frees its input containers, so no decoder keeps a pointer to a freed
// context; slots that hold no decoder are skipped.
void TFFmpeg::BeforeRelease() {
    for (auto& d : decoders_)
        if (d) d->CloseFile();  // they only borrow the containers that are closed now
}

// A negative or too large index gives nullptr rather than throwing, as do the two option getters
// below.
TFFDecoder* TFFmpeg::InputDecoder(int index) const {
    return index >= 0 && index < static_cast<int>(decoders_.size()) ? decoders_[index].get() : nullptr;
}

const TInputOptions* TFFmpeg::InputOptions(int index) const {
    return index >= 0 && index < static_cast<int>(inputOptions_.size()) ? inputOptions_[index].get()
                                                                        : nullptr;
}

const TOutputOptions* TFFmpeg::OutputOptions(int index) const {
    return index >= 0 && index < static_cast<int>(outputOptions_.size()) ? outputOptions_[index].get()
                                                                         : nullptr;
}

// ---------------------------------------------------------------- component

TFFEncoder::TFFEncoder() = default;

// OnTerminate is cleared first, so TerminateRelay raises no new notices while Stop(true) ends the
// tasks; the threads are joined before the list is cleared, so no thread still uses a task being
// destroyed.
TFFEncoder::~TFFEncoder() {
    OnTerminate = nullptr;
    try {
        Stop(true);
    } catch (...) {
    }
    JoinThreads();
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    tasks_.clear();
}

bool TFFEncoder::AVLibLoaded() {
    return engine::AVLibLoaded();
}

// On failure the loader's message is copied into this component's LastErrMsg.
bool TFFEncoder::LoadAVLib(const std::string& folder) {
    if (engine::LoadAVLib(folder)) return true;
    SetLastErrMsg(AVLibLastErrMsg());
    return false;
}

// Throws instead of returning false; working_ is set by StartTask and cleared by ClearTasks.
void TFFEncoder::Guard(const char* op) const {
    if (working_) throw EngineError(FormatStr("Cannot %s while working.", op));
}

int TFFEncoder::TasksCount() const {
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    return static_cast<int>(tasks_.size());
}

// The lock makes the bounds check and the lookup see one list, but the pointer is used after the
// lock is released, so it stays valid only while no RemoveTask or ClearTasks runs.
TFFmpeg* TFFEncoder::TaskOrNull(int index) const {
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    return index >= 0 && index < static_cast<int>(tasks_.size()) ? tasks_[index].get() : nullptr;
}

TFFmpeg* TFFEncoder::Task(int index) const {
    return TaskOrNull(index);
}

int TFFEncoder::TaskInputCount(int taskIndex) const {
    const TFFmpeg* task = TaskOrNull(taskIndex);
    return task ? task->InputCount() : 0;
}

const TOutputOptions* TFFEncoder::TaskOutputOptions(int taskIndex, int outputIndex) const {
    const TFFmpeg* task = TaskOrNull(taskIndex);
    return task ? task->OutputOptions(outputIndex) : nullptr;
}

TFFDecoder* TFFEncoder::TaskInputDecoder(int taskIndex, int inputIndex) const {
    const TFFmpeg* task = TaskOrNull(taskIndex);
    return task ? task->InputDecoder(inputIndex) : nullptr;
}

std::string TFFEncoder::TaskWrittenFileName(int taskIndex, int outputIndex) const {
    const TFFmpeg* task = TaskOrNull(taskIndex);
    return task ? task->WrittenFileName(outputIndex) : std::string();
}

// The key is the task pointer given to its previewer in PreviewWindowRelay, so the lookup is by
// pointer; it gives -1 once that task has been removed.
int TFFEncoder::TaskIndexOfPreviewKey(const void* key) const {
    return IndexOf(static_cast<const TCustomFFmpeg*>(key));
}

std::string TFFEncoder::LastErrMsg() const {
    std::lock_guard<std::mutex> lock(errLock_);
    return lastErrMsg_;
}

void TFFEncoder::SetLastErrMsg(std::string msg) {
    std::lock_guard<std::mutex> lock(errLock_);
    lastErrMsg_ = std::move(msg);
}

// threadId_ is set only when a task's thread starts, so an id of 0 never matches; a task of an
// unthreaded run, or one whose thread has not begun, is not found and the result is -1.
int TFFEncoder::TaskIndexOfThread(TThreadID threadId) const {
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    for (size_t i = 0; i < tasks_.size(); ++i)
        if (threadId != 0 && tasks_[i]->threadId_ == threadId) return static_cast<int>(i);
    return -1;
}

// A linear search by pointer; indexes move down when RemoveTask erases an earlier task, so each
// relay looks its index up again for every event.
int TFFEncoder::IndexOf(const TCustomFFmpeg* task) const {
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    for (size_t i = 0; i < tasks_.size(); ++i)
        if (tasks_[i].get() == task) return static_cast<int>(i);
    return -1;
}

// Settings are copied into the task when it is built; Verbosity goes in as the text of the "v"
// option. Of these, RaiseOnUnknown is copied again by AddInputFile and SetOutputFile, and
// SetPreview/SetPreviewBitmap push the preview settings to existing tasks.
void TFFEncoder::SetupTask(TFFmpeg& task) {
    task.RaiseOnUnknown = RaiseOnUnknown;
    task.IOTimeout = IOTimeout;
    task.SetPreview(preview_);
    task.SetPreviewBitmap(previewBitmap_);
    task.ParseOption("v", std::to_string(Verbosity));
    task.OnBeforeFindStreamInfo = [this](TCustomFFmpeg&, AVFormatContext* ctx) {
        if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(this, ctx);
    };
    task.OnPreview = [this](TCustomFFmpeg& t, std::shared_ptr<const TBitmap> bmp, int n, int64_t pts) {
        PreviewRelay(t, std::move(bmp), n, pts);
    };
    task.OnPreviewWindow = [this](TCustomFFmpeg& t, std::shared_ptr<const TBitmap> bmp,
                                  const std::string& title) { PreviewWindowRelay(t, std::move(bmp), title); };
}

// The list grows to fit the index; the new decoder reports on the input container the task has
// already opened, without owning it, and replaces any decoder that was in that slot.
void TFFEncoder::AttachDecoder(TFFmpeg& task, int inputIndex) {
    if (static_cast<int>(task.decoders_.size()) <= inputIndex) task.decoders_.resize(inputIndex + 1);
    auto dec = std::make_unique<TFFDecoder>();
    dec->AttachContext(task.InputContext(inputIndex));
    task.decoders_[inputIndex] = std::move(dec);
}

// The task is fully built before it is added under the lock, so any failure leaves the list
// unchanged and returns -1; with two tasks listed, the new one gets index 2.
int TFFEncoder::AddTask(const std::string& fileName, const TInputOptions* options) {
    Guard("AddTask");
    auto task = std::make_unique<TFFmpeg>(*this);
    try {
        SetupTask(*task);
        // the record is kept even when none was given: a task run in passes opens its inputs again from it
        auto copy = std::make_unique<TInputOptions>(options ? *options : TInputOptions());
        // The stored record names its file even when the caller's options left the name empty.
        if (copy->FileName.empty()) copy->FileName = fileName;
        // The task is given the options only when the caller passed some; the default record is
        // still stored for later passes.
        task->AddInputWithOptions(fileName, options ? copy.get() : nullptr);
        task->inputOptions_.push_back(std::move(copy));
        AttachDecoder(*task, 0);
    } catch (const std::exception& e) {
        SetLastErrMsg(e.what());
        return -1;
    }
    // Progress is relayed only for a task that was set up without error.
    task->OnProgress = [this](TCustomFFmpeg& t, const TProgressInfo& d) { ProgressRelay(t, d); };
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    tasks_.push_back(std::move(task));
    return static_cast<int>(tasks_.size()) - 1;
}

// The task index and the input limit are checked before anything changes, so a refusal leaves the
// task as it was.
bool TFFEncoder::AddInputFile(int taskIndex, const std::string& fileName, const TInputOptions* options) {
    Guard("AddInputFile");
    TFFmpeg* task = TaskOrNull(taskIndex);
    if (!task) {
        SetLastErrMsg(FormatStr("task index #%d is invalid.", taskIndex));
        return false;
    }
    if (task->InputCount() >= MaxInputFiles) {
        SetLastErrMsg(FormatStr("max input files %d reached", MaxInputFiles));
        return false;
    }
    try {
        task->RaiseOnUnknown = RaiseOnUnknown;
        auto copy = std::make_unique<TInputOptions>(options ? *options : TInputOptions());
        if (copy->FileName.empty()) copy->FileName = fileName;
        task->AddInputWithOptions(fileName, options ? copy.get() : nullptr);
        // The input just added is the last one: after a second input, InputCount() is 2 and index
        // is 1; the options list is resized so its slot lines up with the input.
        const int index = task->InputCount() - 1;
        if (static_cast<int>(task->inputOptions_.size()) <= index) task->inputOptions_.resize(index + 1);
        task->inputOptions_[index] = std::move(copy);
        AttachDecoder(*task, index);
        return true;
    } catch (const std::exception& e) {
        SetLastErrMsg(e.what());
        return false;
    }
}

// Unlike inputs, an output keeps no options record when none was given, so its slot in
// outputOptions_ holds nullptr.
bool TFFEncoder::SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options) {
    Guard("SetOutputFile");
    TFFmpeg* task = TaskOrNull(taskIndex);
    if (!task) {
        SetLastErrMsg(FormatStr("task index #%d is invalid.", taskIndex));
        return false;
    }
    if (task->OutputCount() >= MaxOutputFiles) {
        SetLastErrMsg(FormatStr("max output files %d reached", MaxOutputFiles));
        return false;
    }
    try {
        task->RaiseOnUnknown = RaiseOnUnknown;
        std::unique_ptr<TOutputOptions> copy;
        if (options) {
            copy = std::make_unique<TOutputOptions>(*options);
            if (copy->FileName.empty()) copy->FileName = fileName;
        }
        const int index = task->AddOutputWithOptions(fileName, copy.get());
        // A size limit is checked for the first output by CheckSizeable; for any later output it
        // is refused with the fixed reason, and the thrown error lands in the catch below as
        // LastErrMsg and false.
        if (options && options->MaxFileSize > 0) {
            // refused now, with the reason, rather than failing when the run reaches it
            const std::string why = index == 0
                                        ? CheckSizeable(*task, *options)
                                        : std::string("only a task with one output can fit into a size");
            if (!why.empty()) throw EngineError(why);
        }
        if (options) {
            // Each hook relay is installed only when these options ask for it; a later call
            // without that hook leaves an earlier relay in place.
            if (options->VideoInputHook)
                task->OnVideoInputHook = [this](TCustomFFmpeg& t, THookInfo& i) {
                    VideoHookRelay(t, i, true);
                };
            if (options->VideoOutputHook)
                task->OnVideoOutputHook = [this](TCustomFFmpeg& t, THookInfo& i) {
                    VideoHookRelay(t, i, false);
                };
            if (options->AudioHook)
                task->OnAudioHook = [this](TCustomFFmpeg& t, int64_t pts, uint8_t* s, int size, int rate,
                                           int ch,
                                           int fmt) { AudioHookRelay(t, pts, s, size, rate, ch, fmt); };
        }
        if (static_cast<int>(task->outputOptions_.size()) <= index) task->outputOptions_.resize(index + 1);
        task->outputOptions_[index] = std::move(copy);
        return true;
    } catch (const std::exception& e) {
        SetLastErrMsg(e.what());
        return false;
    }
}

// An index out of range is ignored; each later task's index drops by one.
void TFFEncoder::RemoveTask(int taskIndex) {
    Guard("RemoveTask");
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    if (taskIndex >= 0 && taskIndex < static_cast<int>(tasks_.size()))
        tasks_.erase(tasks_.begin() + taskIndex);
}

// Allowed while working only once the run has ended; threads are joined first so none still uses a
// task, and the scheduler and flags are reset so the next StartTask begins a new run.
void TFFEncoder::ClearTasks() {
    if (working_ && !runEnded_) throw EngineError("Cannot ClearTasks while working.");
    JoinThreads();
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        tasks_.clear();
        scheduler_.Reset();
        threaded_ = false;
    }
    SetLastErrMsg({});
    runEnded_ = false;
    working_ = false;
}

// ---------------------------------------------------------------- run control

void TFFEncoder::StartTask(int threadCount) {
    // Each task's terminated_ flag is handed to the scheduler, so tasks that ended in an earlier
    // run can be told apart from ones still to run.
    Guard("StartTask");
    bool nothingToRun = false;
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        std::vector<bool> ended;
        for (const auto& t : tasks_)
            ended.push_back(t->terminated_);
        // an empty list starts no run (no notice); tasks that all ran before end the run at once
        nothingToRun = scheduler_.Begin(ended, threadCount > 0, threadCount) && !tasks_.empty();
        // A positive threadCount makes the run threaded, with the scheduler's limit on how many
        // run at once; zero or less runs them on the caller.
        runEnded_ = false;
        threaded_ = threadCount > 0;
        working_ = true;
    }
    if (nothingToRun) {
        SendRunEnded();
        return;
    }
    // a threaded run starts as many as run at once (each end starts the next); an unthreaded one runs all
    for (int started = 0; !threaded_ || started < scheduler_.Limit(); ++started)
        if (!StartNextTask()) break;
}

// TakeNext calls the lambda only when it chooses a task, so task stays nullptr when none is left
// and false ends the starting loop in StartTask.
bool TFFEncoder::StartNextTask() {
    TFFmpeg* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        // chosen and marked running in one step with what a Stop looks at: its thread counts as not done
        scheduler_.TakeNext([&](int index) {
            task = tasks_.at(index).get();
            task->running_ = true;
            // progressInterval_ is scaled by 1000 into the task's ProgressInterval.
            task->ProgressInterval = int64_t(progressInterval_) * 1000;
            if (threaded_) {
                task->hasThread_ = true;
                std::lock_guard<std::mutex> done(task->doneLock_);
                task->threadDone_ = false;
            }
        });
    }
    if (!task) return false;
    // The start hook is called outside the list lock, before the task runs.
    CallTaskStartHook(IndexOf(task));
    StartOne(*task);
    return true;
}

// Runs a task the scheduler marked running: on its own thread, or on the caller in an unthreaded run.
void TFFEncoder::StartOne(TFFmpeg& task) {
    // Outputs are checked before inputs, so a task with neither reports the output message; such a
    // task ends at once and marks its thread done, as a real thread would, so Stop and JoinThreads
    // do not wait for it.
    const char* missing = task.OutputCount() == 0  ? "At least one output file must be specified"
                          : task.InputCount() == 0 ? "At least one input file must be specified"
                                                   : nullptr;
    if (missing) {
        task.Log(llQuiet, missing);
        task.SetError(missing);
        FinishTask(task);
        if (task.hasThread_) {
            std::lock_guard<std::mutex> lock(task.doneLock_);
            task.threadDone_ = true;
        }
        task.doneCv_.notify_all();
        return;
    }
    // In an unthreaded run the whole conversion happens here on the caller, and FinishTask follows
    // on the same thread.
    if (!task.hasThread_) {
        RunTask(task);
        FinishTask(task);
        return;
    }
    // under the done lock: the thread cannot report itself done before its handle is stored
    std::lock_guard<std::mutex> lock(task.doneLock_);
    task.thread_ = std::thread(&TFFEncoder::ConvertThreadMain, this, &task);
}

// The thread id is stored first so TaskIndexOfThread can find the task while it runs; threadDone_
// is set only after FinishTask has sent the termination notice, and the dispatcher is woken so a
// waitUntil on the main thread checks again.
void TFFEncoder::ConvertThreadMain(TFFmpeg* task) {
    task->threadId_ = CurrentThreadID();
    if (ThreadPriority != tpNormal) core::SetThreadPriority(ThreadPriority);
    RunTask(*task);
    FinishTask(*task);
    {
        std::lock_guard<std::mutex> lock(task->doneLock_);
        task->threadDone_ = true;
    }
    task->doneCv_.notify_all();
    core::mainDispatcher().wake();
}

// Release always follows the run; its error is stored on the task instead of thrown, so the caller
// still reaches FinishTask.
void TFFEncoder::RunTask(TFFmpeg& task) {
    if (IsSized(task))
        RunToSize(task);
    else
        task.Run();
    try {
        task.Release();
    } catch (const std::exception& e) {
        task.Log(llQuiet, e.what());
        task.SetError(e.what());
    }
}

// running_ is cleared and the previewer closed before TerminateRelay, so a handler of the
// termination notice sees the task no longer running.
void TFFEncoder::FinishTask(TFFmpeg& task) {
    task.running_ = false;
    std::unique_ptr<TPreviewer> previewer;  // closed with no lock held
    {
        std::lock_guard<std::mutex> lock(previewLock_);
        previewer = std::move(task.previewer_);
    }
    previewer.reset();
    TerminateRelay(&task);
}

// Each notice runs on its own thread, kept with a done flag so JoinThreads can wait on the main
// thread with waitUntil (which keeps the dispatcher working) before joining it.
void TFFEncoder::SpawnNotifier(std::function<void()> fn) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(notifiersLock_);
    notifiers_.push_back({std::thread([fn = std::move(fn), done] {
                              fn();
                              *done = true;
                              core::mainDispatcher().wake();
                          }),
                          done});
}

// scheduler_.End tells whether this is the task's first end, whether the whole run has ended and
// whether another task should start; a second end of the same task returns here and sends nothing.
void TFFEncoder::TerminateRelay(TFFmpeg* task) {
    // a task ends once, whether it ran or a Stop ended it before it started
    const TaskScheduler::EndOutcome end = scheduler_.End(IndexOf(task));
    if (!end.first) return;
    task->terminated_ = true;
    bool callHere = false, queued = false;
    uint64_t ticket = 0;
    TTerminateInfo info;
    if (OnTerminate) {
        info.TaskIndex = IndexOf(task);
        info.Finished = task->Finished();
        info.ErrorOccurred = task->ErrorOccurred();
        info.ErrorMessage = task->ErrorMessage();
        // the record and the notice's place in the queue are taken together, before the run can end
        std::lock_guard<std::mutex> lock(terminateLock_);
        terminateInfo_ = info;
        // In a threaded run, or once the run is over, the notice gets a ticket and goes out on a
        // notifier thread; in a working unthreaded run it is called directly below.
        if (threaded_ || !working_) {
            ticket = TakeNoticeTicket();
            queued = true;
        } else {
            callHere = true;
        }
    }
    if (callHere) Notify(OnTerminate, info);  // unthreaded run: on the caller, no lock held
    // The run-end notice is sent only while the component is working, after this task's own notice
    // has been queued.
    const bool sendEnd = end.runEnded && working_;
    const bool startNext = end.startNext;
    if (queued) {
        // The next task starts once this one's end has been told: a host never sees a later task's first
        // report before an earlier task's end (a list would show one task too many converting).
        std::function<void()> then;
        if (startNext) then = [this] { StartNextTask(); };
        SpawnOrderedNotice(OnTerminate, info, ticket, std::move(then));
    } else if (startNext) {
        StartNextTask();
    }
    if (sendEnd) SendRunEnded();
}

// The exchange sends the run-end notice at most once per run; TaskIndex -1 marks it as the end of
// the run rather than of one task.
void TFFEncoder::SendRunEnded() {
    if (runEnded_.exchange(true)) return;
    if (!OnTerminate) return;
    TTerminateInfo info;
    info.TaskIndex = -1;
    info.Finished = true;
    {
        std::lock_guard<std::mutex> lock(terminateLock_);
        terminateInfo_ = info;
        if (threaded_ || !working_) {
            // The ticket is taken after every task's ticket, so the host gets the run-end notice
            // last; e.g. tasks holding 0 and 1 put it at 2.
            SpawnOrderedNotice(OnTerminate, info, TakeNoticeTicket());  // behind the last task's notice
            return;
        }
    }
    Notify(OnTerminate, info);
}

// Only std::exception is caught and logged, so one failing handler does not stop the later
// notices.
void TFFEncoder::Notify(const TTerminateEvent& handler, const TTerminateInfo& info) {
    try {
        handler(this, info);
    } catch (const std::exception& e) {
        // the run goes on to its end: later notices must still come
        FFLogger().Log(this, llError, std::string("Error in the termination handler: ") + e.what());
    }
}

// Tickets count up from nextTicket_ and are served in that order: the notice holding 2 waits until
// servedTicket_ has passed 0 and 1.
uint64_t TFFEncoder::TakeNoticeTicket() {
    std::lock_guard<std::mutex> lock(noticeLock_);
    return nextTicket_++;
}

// The notifier waits for its turn, calls the handler without noticeLock_, then advances
// servedTicket_; then runs after that, so the next notice can go out while the next task starts.
void TFFEncoder::SpawnOrderedNotice(const TTerminateEvent& handler, const TTerminateInfo& info,
                                    uint64_t ticket, std::function<void()> then) {
    SpawnNotifier([this, handler, info, ticket, then = std::move(then)] {
        {
            std::unique_lock<std::mutex> lock(noticeLock_);
            noticeCv_.wait(lock, [&] { return servedTicket_ == ticket; });
        }
        // Marks this thread as delivering this component's notice, so a ClearTasks called from the
        // handler does not wait for the notifiers.
        tNoticeOf = this;
        Notify(handler, info);
        tNoticeOf = nullptr;
        {
            std::lock_guard<std::mutex> lock(noticeLock_);
            ++servedTicket_;
        }
        noticeCv_.notify_all();
        if (then) then();
    });
}

// The scheduler splits the tasks into running ones, which are asked to stop, and never-started
// ones, which still get a termination notice; when the component is not working nothing more is
// done.
void TFFEncoder::Stop(bool wait) {
    std::vector<TFFmpeg*> running, neverStarted;
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        const TaskScheduler::StopOutcome stopped = scheduler_.Stop();
        for (int i : stopped.running)
            running.push_back(tasks_.at(i).get());
        for (int i : stopped.neverStarted)
            neverStarted.push_back(tasks_.at(i).get());
    }
    if (!working_) return;
    core::Dispatcher& d = core::mainDispatcher();
    for (TFFmpeg* task : running) {
        task->RequestStop();
        if (!task->hasThread_) {
            task->IOStartTime = 0;  // cancels a blocking open of the unthreaded run
            return;
        }
        // Without wait, or when waiting would block on the caller itself (the caller is the task's
        // own hook, or runs a handler the task waits for), the task is only asked to stop.
        if (!wait || BlockedByCaller(*task)) continue;
        // a task marked running has a thread that is not done, even before the thread exists
        auto done = [task] {
            std::lock_guard<std::mutex> lock(task->doneLock_);
            return task->threadDone_;
        };
        // On the main thread the dispatcher's waitUntil keeps main-thread work running, so a task
        // blocked in Deliver can finish; other threads wait on the task's condition variable,
        // checking every 20 ms.
        while (!done()) {
            if (d.isMainThread()) {
                d.waitUntil(done, std::chrono::milliseconds(20));
            } else {
                std::unique_lock<std::mutex> lock(task->doneLock_);
                task->doneCv_.wait_for(lock, std::chrono::milliseconds(20),
                                       [task] { return task->threadDone_; });
            }
        }
    }
    // Each never-started task is ended on a separate thread; with wait it is joined here,
    // otherwise it is kept in notifiers_ for JoinThreads.
    for (TFFmpeg* task : neverStarted) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread notifier([this, task, done] {
            TerminateRelay(task);
            *done = true;
            core::mainDispatcher().wake();
        });
        if (wait) {
            if (d.isMainThread()) d.waitUntil([done] { return done->load(); }, std::chrono::milliseconds(-1));
            notifier.join();
        } else {
            std::lock_guard<std::mutex> lock(notifiersLock_);
            notifiers_.push_back({std::move(notifier), done});
        }
    }
}

// On the main thread the task is blocked when Deliver has it in waitingForMain_; on any other
// thread only when the caller is the task's own thread.
bool TFFEncoder::BlockedByCaller(TFFmpeg& task) {
    if (core::mainDispatcher().isMainThread())
        return std::find(waitingForMain_.begin(), waitingForMain_.end(), &task) != waitingForMain_.end();
    std::lock_guard<std::mutex> lock(task.doneLock_);
    return task.thread_.get_id() == std::this_thread::get_id();  // a hook of the task itself
}

// Waits for every task's thread to be done, then moves its handle out under the done lock and
// joins it without that lock.
void TFFEncoder::JoinThreads() {
    core::Dispatcher& d = core::mainDispatcher();
    // A notice handler that clears the tasks cannot wait for the notifiers: the later ones wait for it, and
    // one of them is its own thread. They are joined later (at the latest by the destructor).
    const bool inNotice = tNoticeOf == this;
    std::vector<TFFmpeg*> tasks;
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        for (auto& t : tasks_)
            tasks.push_back(t.get());
    }
    for (TFFmpeg* task : tasks) {
        auto done = [task] {
            std::lock_guard<std::mutex> lock(task->doneLock_);
            return task->threadDone_;
        };
        if (d.isMainThread()) d.waitUntil(done, std::chrono::milliseconds(-1));
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(task->doneLock_);
            t = std::move(task->thread_);
        }
        if (t.joinable()) t.join();
    }
    // Repeats until no notifier is left, because a notice's follow-up can start a task whose end
    // spawns more notifiers.
    while (!inNotice) {
        std::vector<Notifier> list;
        {
            std::lock_guard<std::mutex> lock(notifiersLock_);
            list.swap(notifiers_);
        }
        if (list.empty()) break;
        for (Notifier& n : list) {
            if (d.isMainThread()) d.waitUntil([&n] { return n.done->load(); }, std::chrono::milliseconds(-1));
            n.thread.join();
        }
    }
}

// ---------------------------------------------------------------- relays

void TFFEncoder::Deliver(const TCustomFFmpeg& task, const std::function<void()>& fn) {
    // runSync holds the task's thread until fn has run on the main thread, so capturing task and
    // fn by reference is enough; the Pop guard removes the entry even when fn throws.
    core::Dispatcher& d = core::mainDispatcher();
    if (!TriggerEventInMainThread || d.isMainThread()) {
        fn();
        return;
    }
    d.runSync([this, &task, &fn] {
        // while the handler runs, the task waits for it: a Stop(true) from the handler must not wait for it
        waitingForMain_.push_back(&task);
        struct Pop {
            std::vector<const TCustomFFmpeg*>& list;
            ~Pop() { list.pop_back(); }
        } pop{waitingForMain_};
        fn();
    });
}

// A copy with the current task index is kept for LastProgressInfo before the handler sees it.
void TFFEncoder::ProgressRelay(TCustomFFmpeg& task, const TProgressInfo& report) {
    TProgressInfo info = report;
    info.TaskIndex = IndexOf(&task);
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        progressInfo_ = info;
    }
    // delivered with no lock held: the handler may call back into the component
    if (OnProgress) Deliver(task, [this, &info] { OnProgress(this, &info); });
}

// Builds the preview record with the task's current index and keeps a copy under previewLock_ for
// later readers.
void TFFEncoder::PreviewRelay(TCustomFFmpeg& task, std::shared_ptr<const TBitmap> bmp, int frameNumber,
                              int64_t pts) {
    TPreviewInfo info;
    info.TaskIndex = IndexOf(&task);
    info.Bitmap = std::move(bmp);
    info.FrameNumber = frameNumber;
    info.PTS = pts;
    {
        std::lock_guard<std::mutex> lock(previewLock_);
        previewInfo_ = info;
    }
    // handed over without any lock held: a main thread that sets Preview meanwhile is not blocked
    if (OnPreviewBitmap) Deliver(task, [this, &info] { OnPreviewBitmap(this, info); });
}

// The preview window is made on the task's first frame after Preview is on; the task pointer is
// its key for PreviewWindowClosed.
void TFFEncoder::PreviewWindowRelay(TCustomFFmpeg& task, std::shared_ptr<const TBitmap> bmp,
                                    const std::string& title) {
    auto& t = static_cast<TFFmpeg&>(task);
    std::lock_guard<std::mutex> lock(previewLock_);
    if (!t.Preview()) return;
    if (!t.previewer_) t.previewer_ = std::make_unique<TPreviewer>(PreviewHost, &task);
    t.previewer_->Show(std::move(bmp), title);
}

// Only the task whose pointer equals the key has preview turned off; its previewer is moved out
// and destroyed when closing goes out of scope, after both locks are released.
void TFFEncoder::PreviewWindowClosed(const void* key) {
    std::vector<std::unique_ptr<TPreviewer>> closing;  // closed below, with no lock held
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        for (auto& t : tasks_)
            if (t.get() == key) {
                t->SetPreview(false);
                std::lock_guard<std::mutex> pl(previewLock_);
                closing.push_back(std::move(t->previewer_));
            }
    }
}

// Also the default for tasks added later, through SetupTask; turning it off closes every task's
// previewer.
void TFFEncoder::SetPreview(bool value) {
    preview_ = value;
    std::vector<std::unique_ptr<TPreviewer>> closing;  // closed below, with no lock held
    {
        std::lock_guard<std::recursive_mutex> lock(tasksLock_);
        for (auto& t : tasks_) {
            t->SetPreview(value);
            if (!value) {
                std::lock_guard<std::mutex> pl(previewLock_);
                closing.push_back(std::move(t->previewer_));
            }
        }
    }
}

// Stored for later tasks and pushed to every listed task.
void TFFEncoder::SetPreviewBitmap(bool value) {
    previewBitmap_ = value;
    std::lock_guard<std::recursive_mutex> lock(tasksLock_);
    for (auto& t : tasks_)
        t->SetPreviewBitmap(value);
}

// The handler runs on the task's thread and gets the record by pointer, so it can change it; the
// stored copy keeps the values from before the handler ran.
void TFFEncoder::VideoHookRelay(TCustomFFmpeg& task, THookInfo& info, bool input) {
    info.TaskIndex = IndexOf(&task);
    {
        std::lock_guard<std::mutex> lock(videoHookLock_);
        hookInfo_ = info;
    }
    const TVideoHookEvent& handler = input ? OnVideoInputHook : OnVideoOutputHook;
    if (handler) handler(this, &info);
}

// The samples are passed straight through to the handler on the task's thread, with the task's
// current index.
void TFFEncoder::AudioHookRelay(TCustomFFmpeg& task, int64_t pts, uint8_t* samples, int size, int rate,
                                int channels, int format) {
    if (OnAudioHook) OnAudioHook(this, IndexOf(&task), pts, samples, size, rate, channels, format);
}

TProgressInfo TFFEncoder::LastProgressInfo() const {
    std::lock_guard<std::mutex> lock(progressLock_);
    return progressInfo_;
}

// Either the last task's record or the run-end record with TaskIndex -1, whichever was stored
// last.
TTerminateInfo TFFEncoder::LastTerminateInfo() {
    std::lock_guard<std::mutex> lock(terminateLock_);
    return terminateInfo_;
}

}  // namespace engine
