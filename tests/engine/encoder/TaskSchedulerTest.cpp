// The scheduler's bookkeeping without conversions: the order tasks start in, a stop that lets nothing start
// after it, one end per task, and when the run has ended.

#include "engine/scheduling/TaskScheduler.h"

#include <gtest/gtest.h>

using namespace engine;

// Begin takes whether each task ran before, whether the run is threaded and a limit on tasks at
// once. In these tests it returns true only when every task ran before: {true,true} gives true,
// {false,false,false} and {true,false} give false.
TEST(TaskScheduler, TasksStartInOrderAndEachEndsOnce) {
    TaskScheduler s;
    EXPECT_FALSE(s.Begin({false, false, false}, true, 2));
    EXPECT_EQ(s.Limit(), 2);
    std::vector<int> started;
    // take starts the next task, records the index passed to the callback and returns that index;
    // -1 means nothing was started.
    auto take = [&] { return s.TakeNext([&](int i) { started.push_back(i); }); };
    EXPECT_EQ(take(), 0);
    EXPECT_EQ(take(), 1);
    TaskScheduler::EndOutcome e = s.End(0);
    // Task 2 is still waiting, so ending task 0 frees a place under the limit of 2 and startNext
    // asks the caller to start it.
    EXPECT_TRUE(e.first && e.startNext && !e.runEnded);
    EXPECT_FALSE(s.End(0).first) << "a second end of the same task is not told";
    EXPECT_EQ(take(), 2);
    // Tasks 1 and 2 are running and none is waiting, so nothing more starts.
    EXPECT_EQ(take(), -1);
    e = s.End(2);
    // Nothing is waiting, so startNext is false, and task 1 still runs, so the run has not ended.
    EXPECT_TRUE(e.first && !e.startNext && !e.runEnded);
    e = s.End(1);
    EXPECT_TRUE(e.first && e.runEnded);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
}

TEST(TaskScheduler, NothingStartsAfterStopAndTheNeverStartedEndOnce) {
    TaskScheduler s;
    s.Begin({false, false, false, false}, true, 1);
    // With a limit of 1, only task 0 runs; tasks 1 to 3 wait.
    ASSERT_EQ(s.TakeNext(nullptr), 0);
    const TaskScheduler::StopOutcome stop = s.Stop();
    EXPECT_EQ(stop.running, std::vector<int>{0});
    EXPECT_EQ(stop.neverStarted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.TakeNext([](int) { ADD_FAILURE() << "started after Stop"; }), -1);
    // After Stop, ending a running task starts nothing.
    EXPECT_FALSE(s.End(0).startNext);
    for (int i : stop.neverStarted)
        EXPECT_TRUE(s.End(i).first);
    EXPECT_TRUE(s.Stop().neverStarted.empty()) << "a second Stop finds nothing left to end";
}

TEST(TaskScheduler, TasksThatRanBeforeDoNotRunAgain) {
    TaskScheduler s;
    EXPECT_TRUE(s.Begin({true, true}, false, 4));
    // An unthreaded run ignores the limit of 4 and runs one task at a time.
    EXPECT_EQ(s.Limit(), 1) << "an unthreaded run runs one at a time";
    EXPECT_EQ(s.TakeNext(nullptr), -1);
    EXPECT_FALSE(s.Begin({true, false}, false, 1));
    // Task 0 ran before, so TakeNext skips it and starts task 1.
    EXPECT_EQ(s.TakeNext(nullptr), 1);
    EXPECT_TRUE(s.End(1).runEnded);
}
