#pragma once

#include "os/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace os {

// Identifies a timer of one message loop; 0 is never a timer.
using TimerId = std::uint64_t;

// The thread's message loop, the counterpart of an apartment's message queue: work that
// completes asynchronously is posted here and runs later from run/runOnce/runUntilIdle, never
// inside the call that posted it. Timers are periodic like window timers and run on the same
// loop. Posted tasks go before due timers, as posted messages go before WM_TIMER. post() may be
// called from any thread (it wakes run()); the rest belongs to the loop's own thread.
class MessageLoop {
public:
    MessageLoop();
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The calling thread's loop, created on first use (with a SteadyClock).
    static MessageLoop& current();

    // Queues a task; tasks run in post order. An empty task is ignored.
    void post(std::function<void()> task);

    // Starts a periodic timer: callback runs each time interval has passed, until killTimer.
    // Intervals below 1 ms count as 1 ms. An empty callback starts nothing and answers 0.
    TimerId setTimer(std::chrono::milliseconds interval, std::function<void()> callback);
    // Stops the timer (also from inside its own callback); unknown ids are ignored.
    void killTimer(TimerId id);

    // Runs the first posted task, else the due timer with the earliest due time (ties in
    // creation order); false when nothing is ready. A timer that fires is rescheduled one
    // interval from the current time, so one that is overdue by several intervals fires once.
    bool runOnce();
    // Runs posted tasks and due timers until nothing is ready now. Each timer fires at most
    // once per call; tasks posted meanwhile run in the same call.
    void runUntilIdle();
    // Runs tasks and timers, sleeping while nothing is ready, until quit() is called; then
    // returns (after the tasks posted before the quit) and the loop can be run again.
    void run();
    // Makes run() return; may be called from any thread.
    void quit();
    // Runs tasks and timers until done answers true (asked before each one), sleeping briefly
    // while nothing is ready; false when timeout of real time has passed first. For a frame
    // that waits for the answer of an asynchronous request.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Replaces the time source; pending timers keep their remaining time.
    void setClock(std::shared_ptr<Clock> clock);
    Clock& clock();

    // The number of posted tasks that have not run yet.
    std::size_t pendingTasks() const;

private:
    struct Timer {
        std::chrono::milliseconds interval;
        std::chrono::milliseconds due;
        std::shared_ptr<std::function<void()>> callback;
        std::uint64_t lastPass = 0; // the runUntilIdle call in which it fired last
    };

    // Under the lock: the first posted task, or an empty function.
    std::function<void()> takePosted();
    // Under the lock: the callback of the earliest due timer, rescheduled, or an empty
    // function. pass > 0 skips timers that fired in that runUntilIdle call already.
    std::function<void()> takeDueTimer(std::uint64_t pass);
    bool runOne(std::uint64_t pass);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::map<TimerId, Timer> m_timers; // ordered by id, that is by creation
    TimerId m_nextTimer = 1;
    std::uint64_t m_pass = 0; // counts runUntilIdle calls
    bool m_quit = false;
    std::shared_ptr<Clock> m_clock;
};

} // namespace os
