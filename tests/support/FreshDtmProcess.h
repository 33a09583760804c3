#pragma once

#include "services/DtmProcess.h"

#include <utility>

namespace testsupport {

// A process object of its own for one test: while it lives, the library's process state is
// that of a freshly loaded library (no trace mode, no identity); the state before comes back
// when it ends.
class FreshDtmProcess {
public:
    FreshDtmProcess() : m_saved(std::exchange(dtm::DtmProcess::instance(), dtm::DtmProcess{})) {}
    ~FreshDtmProcess() { dtm::DtmProcess::instance() = std::move(m_saved); }
    FreshDtmProcess(const FreshDtmProcess&) = delete;
    FreshDtmProcess& operator=(const FreshDtmProcess&) = delete;

private:
    dtm::DtmProcess m_saved;
};

} // namespace testsupport
