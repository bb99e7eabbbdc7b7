/*
 * Keeps each task's phase (waiting, running, ended) in one vector behind a single mutex, with a
 * cursor `next_` that only moves forward within a run, so each index is handed out at most once.
 * Begin fills the phases and resets the cursor. TakeNext and End each move a single task. Stop
 * freezes the cursor and reports the phases. The start hook sits apart under its own mutex.
 */
#include "engine/scheduling/TaskScheduler.h"

namespace engine {

bool TaskScheduler::Begin(const std::vector<bool>& ended, bool threaded, int limit) {
    std::lock_guard lock(lock_);
    phase_.clear();
    ended_ = 0;
    for (bool e : ended) {
        phase_.push_back(e ? Phase::Ended : Phase::Waiting);
        ended_ += e ? 1 : 0;
    }
    next_ = 0;
    stopped_ = false;
    threaded_ = threaded;
    // A run that is not threaded always gets 1, and so does a limit below 2: threaded with limit 0
    // gives 1, not threaded with limit 4 gives 1.
    limit_ = threaded && limit > 1 ? limit : 1;
    // An empty list returns true (0 == 0), so Reset leaves a run with nothing to do.
    return ended_ == static_cast<int>(phase_.size());
}

void TaskScheduler::Reset() {
    Begin({}, false, 1);
}

bool TaskScheduler::Threaded() const {
    std::lock_guard lock(lock_);
    return threaded_;
}

int TaskScheduler::Limit() const {
    std::lock_guard lock(lock_);
    return limit_;
}

int TaskScheduler::TakeNext(const std::function<void(int index)>& started) {
    std::lock_guard lock(lock_);
    while (!stopped_ && next_ < static_cast<int>(phase_.size())) {
        const int index = next_++;
        // Tasks ended in an earlier run are passed over, but the cursor still moves past them, so
        // they are never returned.
        if (phase_[index] != Phase::Waiting) continue;
        phase_[index] = Phase::Running;
        if (started) started(index);
        return index;
    }
    return -1;
}

TaskScheduler::EndOutcome TaskScheduler::End(int index) {
    std::lock_guard lock(lock_);
    EndOutcome out;
    // A repeated End, or an index outside the list, returns all three flags false, so only the
    // first end is acted on.
    if (index < 0 || index >= static_cast<int>(phase_.size()) || phase_[index] == Phase::Ended) return out;
    phase_[index] = Phase::Ended;
    ++ended_;
    out.first = true;
    out.runEnded = ended_ == static_cast<int>(phase_.size());
    // Never true when not threaded, or after Stop, or once the cursor has passed the last task.
    out.startNext = threaded_ && !stopped_ && next_ < static_cast<int>(phase_.size());
    return out;
}

TaskScheduler::StopOutcome TaskScheduler::Stop() {
    std::lock_guard lock(lock_);
    stopped_ = true;
    StopOutcome out;
    for (int i = 0; i < static_cast<int>(phase_.size()); ++i) {
        if (phase_[i] == Phase::Running) out.running.push_back(i);
        if (phase_[i] == Phase::Waiting) out.neverStarted.push_back(i);
    }
    return out;
}

namespace {

std::mutex hookLock;
std::function<void(int)> startHook;

}  // namespace

void SetTaskStartHook(std::function<void(int taskIndex)> hook) {
    std::lock_guard lock(hookLock);
    startHook = std::move(hook);
}

void CallTaskStartHook(int taskIndex) {
    // The hook is copied under the lock and called outside it, so a hook that calls
    // SetTaskStartHook does not deadlock on the non-recursive mutex.
    std::function<void(int)> hook;
    {
        std::lock_guard lock(hookLock);
        hook = startHook;
    }
    if (hook) hook(taskIndex);
}

}  // namespace engine
