/*
 * Supplies the current time from the system or from values set by hand. The manual clocks may be
 * read and set from different threads, one through an atomic, the other under a mutex.
 */
#include "os/Clock.h"

#include <ctime>

namespace os {

Clock::~Clock() = default;
WallClock::~WallClock() = default;

std::chrono::milliseconds SteadyClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::chrono::milliseconds ManualClock::now() const {
    return std::chrono::milliseconds(m_now.load());
}

void ManualClock::advance(std::chrono::milliseconds delta) {
    // Zero and negative steps are ignored, which keeps the clock from going back.
    if (delta.count() > 0) {
        m_now.fetch_add(delta.count());
    }
}

void ManualClock::set(std::chrono::milliseconds time) {
    auto current = m_now.load();
    // A failed exchange reloads current, so the loop retries until it succeeds or another thread
    // has reached this time. With the clock at 50, set(40) changes nothing.
    while (time.count() > current && !m_now.compare_exchange_weak(current, time.count())) {
    }
}

LocalDateTime SystemWallClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&t, &parts);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

ManualWallClock::ManualWallClock(LocalDateTime time) : m_time(time) {}

LocalDateTime ManualWallClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_time;
}

void ManualWallClock::set(LocalDateTime time) {
    std::lock_guard lock(m_mutex);
    m_time = time;
}

} // namespace os
