/*
 * Pairs each window's class name with the address of its layout function, so a caller can find a
 * layout by name and has it fetched only when calling the pointer.
 */
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

std::span<const NamedLayout> builtLayouts() {
    // Static, because the returned span only points at this array.
    static constexpr std::array layouts{
        NamedLayout{"ctlHeadline", &ctlHeadlineLayout},
        NamedLayout{"ctlOP", &ctlOPLayout},
        NamedLayout{"ctlObserve", &ctlObserveLayout},
        NamedLayout{"ctlDiagnosis", &ctlDiagnosisLayout},
        NamedLayout{"ctlOnlineParam", &ctlOnlineParamLayout},
        NamedLayout{"ctlForce", &ctlForceLayout},
        NamedLayout{"ctlCharacteristic", &ctlCharacteristicLayout},
        NamedLayout{"ctlArchiv", &ctlArchivLayout},
    };
    return layouts;
}

} // namespace dtm
