#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace dtmframe::gui {

// Ctrl+C and SIGTERM while the window host runs: the signals are blocked in every thread of
// the program and taken by one thread of their own, which hands each one to onSignal with its
// count (1 for the first). The signals' old handling is back when the object goes.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int count)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void(int)> m_onSignal;
    sigset_t m_signals{};
    sigset_t m_previous{};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace dtmframe::gui
