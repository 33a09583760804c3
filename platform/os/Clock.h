#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

namespace os {

// A monotonic time source for timers; the message loop asks it for the current time.
class Clock {
public:
    virtual ~Clock();
    // Milliseconds since an arbitrary fixed origin; never decreases.
    virtual std::chrono::milliseconds now() const = 0;
};

// The system's monotonic clock.
class SteadyClock : public Clock {
public:
    std::chrono::milliseconds now() const override;
};

// A clock that moves only when told, for tests: time-dependent code runs instantly and the
// same way every time. Starts at 0.
class ManualClock : public Clock {
public:
    std::chrono::milliseconds now() const override;
    // Moves the time forward; runs nothing by itself (the test runs the loop afterwards).
    void advance(std::chrono::milliseconds delta);
    // Sets the time; a time before the current one is ignored, since a clock never goes back.
    void set(std::chrono::milliseconds time);

private:
    std::atomic<std::chrono::milliseconds::rep> m_now{0};
};

// A local calendar date and time, broken down.
struct LocalDateTime {
    int year = 1900; // e.g. 2024
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59 (60 on a leap second)

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The current local date and time (the trace line's time stamp).
class WallClock {
public:
    virtual ~WallClock();
    // The current local date and time in the process's time zone.
    virtual LocalDateTime now() const = 0;
};

// The system's time in the local time zone.
class SystemWallClock : public WallClock {
public:
    LocalDateTime now() const override;
};

// A wall clock that answers the time it was given, for tests.
class ManualWallClock : public WallClock {
public:
    explicit ManualWallClock(LocalDateTime time = {});
    LocalDateTime now() const override;
    void set(LocalDateTime time);

private:
    mutable std::mutex m_mutex;
    LocalDateTime m_time;
};

} // namespace os
