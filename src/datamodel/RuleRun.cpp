#include "datamodel/RuleRun.h"

namespace dtm {

namespace {

thread_local RuleRun* t_open = nullptr;

} // namespace

RuleRun::RuleRun(const kpm::DataSet& parameters)
    : m_parameters(&parameters), m_previous(t_open),
      m_joined(t_open != nullptr && t_open->m_parameters == &parameters) {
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
