/*
 * Collects the method window layouts in one table that pairs each window's name with the function
 * returning its items.
 */
#include "methods/layouts/MethodLayouts.h"

#include <array>

namespace dtm {

std::span<const NamedLayout> methodLayouts() {
    // Static storage keeps the table alive after the return, since the span only points at it.
    static constexpr std::array layouts{
        NamedLayout{"ctlMethodDefaultData", &ctlMethodDefaultDataLayout},
        NamedLayout{"ctlMethodAnalysis", &ctlMethodAnalysisLayout},
        NamedLayout{"ctlMethodProtection", &ctlMethodProtectionLayout},
        NamedLayout{"ctlMethodZeroTrim", &ctlMethodZeroTrimLayout},
        NamedLayout{"ctlMethodAppliedRerange", &ctlMethodAppliedRerangeLayout},
        NamedLayout{"ctlMethodTestRange", &ctlMethodTestRangeLayout},
    };
    return layouts;
}

} // namespace dtm
