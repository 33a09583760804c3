/*
 * Exercises os::MessageLoop: the queue of posted tasks, the timers and the calls that run them.
 * The fixture tests use a manual clock, so due times are exact; moving it only makes timers due,
 * and a later run call fires them. Callbacks append words to one log, whose text proves both what
 * ran and in which order. The tests without the fixture use real threads, to check waking,
 * quitting and the loop each thread owns.
 */
#include "os/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A loop on a manual clock, with a log that tasks and timers write to.
class MessageLoopTest : public ::testing::Test {
protected:
    // Set before any timer exists, so the due times of the tests count from this clock.
    MessageLoopTest() { m_loop.setClock(m_clock); }

    std::function<void()> note(std::string text) {
        // The blank follows each word, which is why every expected log ends in one. The text is
        // copied into the task, but the log is reached through the fixture, so the task must not
        // run after the fixture is gone.
        return [this, text] { m_log += text + " "; };
    }

    std::shared_ptr<os::ManualClock> m_clock = std::make_shared<os::ManualClock>();
    os::MessageLoop m_loop;
    std::string m_log;
};

TEST_F(MessageLoopTest, postedTasksRunLaterInPostOrderNeverInsideThePost) {
    m_loop.post(note("a"));
    m_loop.post(note("b"));
    m_loop.post(note("c"));
    EXPECT_EQ(m_log, "");
    EXPECT_EQ(m_loop.pendingTasks(), 3u);

    // runOnce runs a single task and answers whether it ran anything, so it answers false below
    // once the queue is empty.
    EXPECT_TRUE(m_loop.runOnce());
    EXPECT_EQ(m_log, "a ");
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "a b c ");
    EXPECT_EQ(m_loop.pendingTasks(), 0u);
    EXPECT_FALSE(m_loop.runOnce());
}

TEST_F(MessageLoopTest, aTaskPostedFromATaskRunsAfterThatTaskHasReturned) {
    m_loop.post([this] {
        m_log += "outer-start ";
        // Goes behind "second", which is already queued by the time this task runs.
        m_loop.post(note("inner"));
        m_log += "outer-end ";
    });
    m_loop.post(note("second"));
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "outer-start outer-end second inner ");
}

TEST_F(MessageLoopTest, dueTimersFireInDueOrderWithTiesInCreationOrder) {
    // The longest timer is created first, so running in plain creation order would give a
    // different log.
    m_loop.setTimer(30ms, note("t30"));
    m_loop.setTimer(10ms, note("t10a"));
    m_loop.setTimer(10ms, note("t10b"));
    m_loop.setTimer(20ms, note("t20"));

    m_clock->advance(30ms);
    EXPECT_EQ(m_log, "") << "advancing the clock runs nothing by itself";
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "t10a t10b t20 t30 ");
}

TEST_F(MessageLoopTest, anOverdueTimerFiresOnceAndIsRescheduledFromTheCurrentTime) {
    m_loop.setTimer(10ms, note("tick"));
    m_clock->advance(9ms);
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "");

    m_clock->advance(26ms); // 35 ms: three intervals have passed
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "tick ");

    // The late tick at 35 ms set the next due time to 35 + 10 = 45 ms. Counting on from the missed
    // times 10, 20, 30 would make it 40 ms and log a second tick here.
    m_clock->advance(9ms); // 44 ms: next due at 45 ms
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "tick ");
    m_clock->advance(1ms);
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "tick tick ");
}

TEST_F(MessageLoopTest, postedTasksGoBeforeDueTimers) {
    m_loop.setTimer(10ms, note("timer"));
    m_clock->advance(10ms);
    // Posted after the timer fell due, and still runs first.
    m_loop.post(note("task"));
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "task timer ");
}

TEST_F(MessageLoopTest, killTimerFromACallbackStopsItsOwnAndOtherTimers) {
    // Both ids are declared ahead because the callback captures them by reference: it runs only
    // after the setTimer calls below have filled them in.
    os::TimerId second = 0;
    os::TimerId first = 0;
    first = m_loop.setTimer(10ms, [&] {
        m_log += "first ";
        m_loop.killTimer(first);
        m_loop.killTimer(second);
    });
    second = m_loop.setTimer(10ms, note("second"));
    auto third = m_loop.setTimer(10ms, note("third"));

    // All three timers are due in the first round. The first callback kills the second while that
    // one is already due, so it must not fire even in this round; only the third is left for
    // rounds two and three.
    for (int i = 0; i < 3; ++i) {
        m_clock->advance(10ms);
        m_loop.runUntilIdle();
    }
    EXPECT_EQ(m_log, "first third third third ");
    m_loop.killTimer(third);
    m_loop.killTimer(12345); // unknown ids are ignored
    m_clock->advance(10ms);
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "first third third third ");
}

TEST_F(MessageLoopTest, aTimerFiresAtMostOncePerRunUntilIdleEvenWhenTimeMovesInItsCallback) {
    m_loop.setTimer(1ms, [this] {
        m_log += "tick ";
        // Five intervals pass inside the callback, so the timer is due again as soon as it
        // returns. Without the limit of one firing per call, runUntilIdle would never end.
        m_clock->advance(5ms);
    });
    m_clock->advance(1ms);
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "tick ");
}

TEST_F(MessageLoopTest, timersKeepTheirRemainingTimeWhenTheClockIsReplaced) {
    m_loop.setTimer(100ms, note("timer"));
    m_clock->advance(40ms);

    auto later = std::make_shared<os::ManualClock>();
    // 100 - 40 = 60 ms remain, so on the new clock the timer is due at 1060 ms: 1059 ms is too
    // early, one more millisecond fires it.
    later->set(1000ms);
    m_loop.setClock(later);
    later->advance(59ms);
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "");
    later->advance(1ms);
    m_loop.runUntilIdle();
    EXPECT_EQ(m_log, "timer ");
}

TEST(MessageLoop, runSleepsUntilATimerOrAPostFromAnotherThreadAndReturnsAfterQuit) {
    os::MessageLoop loop;
    int ticks = 0;
    std::thread poster;
    os::TimerId timer = 0;
    timer = loop.setTimer(5ms, [&] {
        if (++ticks == 3) {
            // With its only timer gone, the loop can be woken only by the post from the other
            // thread, 20 ms later.
            loop.killTimer(timer);
            poster = std::thread([&loop] {
                std::this_thread::sleep_for(20ms);
                loop.post([&loop] { loop.quit(); });
            });
        }
    });
    loop.run();
    // The thread was started by a callback on this same thread inside run, so it is joinable once
    // run has returned.
    poster.join();
    EXPECT_EQ(ticks, 3);

    // This quit may come before run is entered, so it has to be remembered until then; otherwise
    // run would wait forever.
    std::thread other([&loop] { loop.quit(); });
    loop.run();
    other.join();
}

TEST_F(MessageLoopTest, runUntilRunsTasksUntilTheConditionHoldsOrTheTimeIsOver) {
    m_loop.post(note("a"));
    m_loop.post(note("b"));
    m_loop.post(note("c"));
    // The condition is tested between tasks, which leaves "c" in the queue for the next call.
    EXPECT_TRUE(m_loop.runUntil([&] { return m_log == "a b "; }, 1s));
    EXPECT_EQ(m_log, "a b ") << "nothing runs once the condition holds";

    // Nothing here moves the manual clock, so the 20 ms limit must not depend on the test
    // advancing it.
    EXPECT_FALSE(m_loop.runUntil([] { return false; }, 20ms));
    EXPECT_EQ(m_log, "a b c ") << "what was ready ran before the time was over";
}

TEST(MessageLoop, eachThreadHasItsOwnLoop) {
    os::MessageLoop* here = &os::MessageLoop::current();
    EXPECT_EQ(here, &os::MessageLoop::current());
    os::MessageLoop* there = nullptr;
    // The pointer is only compared, never followed, as that thread has ended by then.
    std::thread([&there] { there = &os::MessageLoop::current(); }).join();
    EXPECT_NE(here, there);
}

} // namespace
