#pragma once
// TaskScheduler: the bookkeeping of a run of conversion tasks: which task starts next, how many run at
// once, stopping, and each task's single end. Every transition happens under one lock: a task is chosen and
// marked running in one step, so a Stop on another thread either finds it running (and stops and waits for
// it) or it never starts. Tasks are named by their index in the encoder's list; the scheduler owns no
// thread and calls no handler.

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class TaskScheduler {
public:
    // A new run over the tasks in list order (ended: those that ran in an earlier run, which do not run
    // again); a threaded run keeps up to limit of them converting. True when no task is left to run.
    bool Begin(const std::vector<bool>& ended, bool threaded, int limit);
    // Forgets the run (the task list was cleared).
    void Reset();
    bool Threaded() const;
    // How many tasks a run starts at once (1 when not threaded).
    int Limit() const;

    // Chooses the next waiting task, marks it running and calls started(index) while no Stop can come in
    // between; -1 when the run was stopped or every task was given out.
    int TakeNext(const std::function<void(int index)>& started);

    // What follows a task's end: whether this was its first end (only that one is told), whether every
    // task has now ended, and whether another task should start in its place.
    struct EndOutcome {
        bool first = false;
        bool runEnded = false;
        bool startNext = false;
    };
    EndOutcome End(int index);

    // No task starts after this. Returns the tasks that are running (to be stopped and waited for) and
    // those that never started and have not ended (each is to be ended once, through End).
    struct StopOutcome {
        std::vector<int> running;
        std::vector<int> neverStarted;
    };
    StopOutcome Stop();

private:
    enum class Phase { Waiting, Running, Ended };
    mutable std::mutex lock_;
    std::vector<Phase> phase_;
    int next_ = 0, ended_ = 0, limit_ = 1;
    bool stopped_ = false, threaded_ = false;
};

// For tests: called on the thread that starts a task, once the task was chosen and before its conversion
// thread exists (the place where a Stop from another thread must still find it). Not while a run works.
void SetTaskStartHook(std::function<void(int taskIndex)> hook);
void CallTaskStartHook(int taskIndex);

}  // namespace engine
