/*
 * Blocks SIGINT and SIGTERM and lets one polling thread consume them; its 200 ms wait bounds how
 * long an idle thread takes to see m_stop.
 */
#include "StopSignals.h"

#include <ctime>
#include <pthread.h>

namespace dtmframe::gui {

StopSignals::StopSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    // Threads started from now on (the server's) inherit the blocked signals.
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
    m_thread = std::thread([this] {
        int count = 0;
        const timespec wait{0, 200'000'000};
        while (!m_stop) {
            if (sigtimedwait(&m_signals, nullptr, &wait) > 0) {
                m_onSignal(++count);
            }
        }
    });
}

StopSignals::~StopSignals() {
    m_stop = true;
    m_thread.join();
    // The mask belongs to the calling thread, so destroy this where it was constructed.
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace dtmframe::gui
