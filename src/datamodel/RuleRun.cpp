/*
 * Keeps the open runs of each thread as a stack, linked through m_previous with t_open on top.
 * Runs must therefore end on the thread that opened them, in reverse order of opening.
 */
#include "datamodel/RuleRun.h"

#include <atomic>

namespace dtm {

namespace {

thread_local RuleRun* t_open = nullptr;

// Counts up from 0, and the constructor adds 1 to the number it fetched, so the first run gets 1.
std::atomic<uint64_t> g_lastSerial{0};

} // namespace

RuleRun::RuleRun(const kpm::DataSet& parameters)
    : m_parameters(&parameters), m_previous(t_open),
      m_joined(t_open != nullptr && t_open->m_parameters == &parameters),
      m_serial(m_joined ? t_open->m_serial
                        : g_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {
    // A joined run leaves t_open alone, so its end does not close the outer run.
    if (!m_joined) {
        t_open = this;
    }
}

RuleRun::~RuleRun() {
    if (!m_joined) {
        t_open = m_previous;
    }
}

RuleRun* RuleRun::openFor(const kpm::DataSet& parameters) {
    RuleRun* const open = t_open;
    return open != nullptr && open->m_parameters == &parameters ? open : nullptr;
}

} // namespace dtm
