#include "services/DtmProcess.h"

namespace dtm {

DtmProcess& DtmProcess::instance() {
    static DtmProcess process;
    return process;
}

void DtmProcess::resetForTests() {
    traceMode.clear();
    identity = DtmIdentity{};
}

} // namespace dtm
