#include "methods/layouts/MethodLayouts.h"

#include <array>

namespace dtm {

std::span<const NamedLayout> methodLayouts() {
    static constexpr std::array layouts{
        NamedLayout{"ctlMethodDefaultData", &ctlMethodDefaultDataLayout},
        NamedLayout{"ctlMethodAnalysis", &ctlMethodAnalysisLayout},
    };
    return layouts;
}

} // namespace dtm
