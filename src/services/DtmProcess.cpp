#include "services/DtmProcess.h"

namespace dtm {

DtmProcess& DtmProcess::instance() {
    static DtmProcess process;
    return process;
}

} // namespace dtm
