#include "catalogue/PulseRules.h"

namespace dtm {

void ConvertPulseValue(kpm::DTMContext& /*context*/, const std::string& /*valueKey*/,
                       const std::string& /*unitKey*/) {
    // The pulse-value conversion comes with the pulse output rules.
}

void OnPulseCtrlChanged(kpm::DTMContext& /*context*/, const std::string& /*widthKey*/,
                        const std::string& /*ctrlKey*/) {
    // The pulse-width limits come with the pulse output rules.
}

} // namespace dtm
