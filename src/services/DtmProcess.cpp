#include "services/DtmProcess.h"

#include "kpm/DictionaryCache.h"

namespace dtm {

DtmProcess::DtmProcess() : m_dictionaries(std::make_unique<kpm::DictionaryCache>()) {}
DtmProcess::~DtmProcess() = default;
DtmProcess::DtmProcess(DtmProcess&&) noexcept = default;
DtmProcess& DtmProcess::operator=(DtmProcess&&) noexcept = default;

DtmProcess& DtmProcess::instance() {
    static DtmProcess process;
    return process;
}

} // namespace dtm
