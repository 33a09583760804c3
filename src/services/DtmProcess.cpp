#include "services/DtmProcess.h"

#include "kpm/DictionaryCache.h"

namespace dtm {

DtmProcess::DtmProcess() : m_dictionaries(std::make_unique<kpm::DictionaryCache>()) {}
DtmProcess::~DtmProcess() = default;

DtmProcess& DtmProcess::instance() {
    static DtmProcess process;
    return process;
}

void DtmProcess::resetForTests() {
    traceMode.clear();
    identity = DtmIdentity{};
}

} // namespace dtm
