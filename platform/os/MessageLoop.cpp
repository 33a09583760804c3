/*
 * Runs posted tasks and periodic timers on the thread that drives the loop, with one mutex
 * guarding the queue, the timers, the quit flag and the clock pointer. Work is taken out under the
 * lock by takePosted or takeDueTimer and called after the lock is released, so it may call back
 * into the loop. runOnce, runUntilIdle and runUntil go through runOne and do not look at the quit
 * flag; run has a loop of its own, which sleeps on m_wake.
 */
#include "os/MessageLoop.h"

#include <algorithm>
#include <thread>

namespace os {

MessageLoop::MessageLoop() : m_clock(std::make_shared<SteadyClock>()) {}

MessageLoop::~MessageLoop() = default;

MessageLoop& MessageLoop::current() {
    // Built on the thread's first call and destroyed when that thread ends, so a reference given
    // to another thread must not be used after that.
    thread_local MessageLoop loop;
    return loop;
}

void MessageLoop::post(std::function<void()> task) {
    if (!task) {
        return;
    }
    // Notified under the lock: once the loop may run the task, the poster touches it no more.
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

TimerId MessageLoop::setTimer(std::chrono::milliseconds interval, std::function<void()> callback) {
    if (!callback) {
        return 0;
    }
    // A zero interval would leave the timer due again the moment it is rescheduled, and run would
    // never sleep.
    interval = std::max(interval, std::chrono::milliseconds(1));
    TimerId id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimer++;
        m_timers.emplace(id, Timer{interval, m_clock->now() + interval,
                                   std::make_shared<std::function<void()>>(std::move(callback))});
    }
    m_wake.notify_all();
    return id;
}

void MessageLoop::killTimer(TimerId id) {
    std::lock_guard lock(m_mutex);
    m_timers.erase(id);
}

std::function<void()> MessageLoop::takePosted() {
    if (m_tasks.empty()) {
        return {};
    }
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return task;
}

std::function<void()> MessageLoop::takeDueTimer(std::uint64_t pass) {
    auto now = m_clock->now();
    Timer* next = nullptr;
    // The map runs in creation order, so the first of equal due times wins.
    for (auto& [id, timer] : m_timers) {
        if (timer.due <= now && (pass == 0 || timer.lastPass != pass) &&
            (!next || timer.due < next->due)) {
            next = &timer;
        }
    }
    if (!next) {
        return {};
    }
    // Counted from now, not from the old due time: due at 100 with interval 10 and taken at 135,
    // the timer is next due at 145.
    next->due = now + next->interval;
    next->lastPass = pass;
    // The callback is held by the task, so killTimer from inside it cannot destroy it.
    return [callback = next->callback] { (*callback)(); };
}

bool MessageLoop::runOne(std::uint64_t pass) {
    std::function<void()> work;
    {
        std::lock_guard lock(m_mutex);
        work = takePosted();
        if (!work) {
            work = takeDueTimer(pass);
        }
    }
    if (!work) {
        return false;
    }
    work();
    return true;
}

bool MessageLoop::runOnce() {
    return runOne(0);
}

void MessageLoop::runUntilIdle() {
    std::uint64_t pass = 0;
    {
        std::lock_guard lock(m_mutex);
        // Passes start at 1, which leaves 0 free to mean no limit per timer in takeDueTimer.
        pass = ++m_pass;
    }
    while (runOne(pass)) {
    }
}

bool MessageLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // Real time, not m_clock, so a replaced clock that stands still does not hold up the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (!runOnce()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void MessageLoop::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Posted tasks first, then the quit, then timers: the order of a window's queue.
        auto work = takePosted();
        if (!work) {
            if (m_quit) {
                // Cleared so that the loop can run again; a quit made before run is kept and ends
                // that run once the posted tasks are done.
                m_quit = false;
                return;
            }
            work = takeDueTimer(0);
        }
        if (work) {
            lock.unlock();
            work();
            work = nullptr; // a task's captures may post again: never destroy them locked
            lock.lock();
            continue;
        }
        if (m_timers.empty()) {
            m_wake.wait(lock, [&] { return !m_tasks.empty() || m_quit; });
        } else {
            auto nextDue = std::min_element(m_timers.begin(), m_timers.end(),
                                            [](const auto& a, const auto& b) {
                                                return a.second.due < b.second.due;
                                            })
                               ->second.due;
            // No predicate is needed: whatever ends the wait, the loop looks at tasks, quit and
            // timers again.
            m_wake.wait_for(lock, nextDue - m_clock->now());
        }
    }
}

void MessageLoop::quit() {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_wake.notify_all();
}

void MessageLoop::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) {
        clock = std::make_shared<SteadyClock>();
    }
    std::lock_guard lock(m_mutex);
    auto oldNow = m_clock->now();
    auto newNow = clock->now();
    for (auto& [id, timer] : m_timers) {
        // Due 500 with the old clock at 300 and the new one at 10000 gives 10200, still 200 ms
        // away.
        timer.due = newNow + (timer.due - oldNow);
    }
    m_clock = std::move(clock);
}

Clock& MessageLoop::clock() {
    std::lock_guard lock(m_mutex);
    return *m_clock;
}

std::size_t MessageLoop::pendingTasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace os
