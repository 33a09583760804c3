/*
 * Ties the class names of the six method windows to the functions that build them. Each row of the
 * constexpr table pairs a name with its makeWindow instantiation, and putMethodFactories passes
 * the whole table on together with the caller's class table.
 */
#include "methods/MethodFactories.h"

#include "methods/ctlMethodAnalysis.h"
#include "methods/ctlMethodAppliedRerange.h"
#include "methods/ctlMethodDefaultData.h"
#include "methods/ctlMethodProtection.h"
#include "methods/ctlMethodTestRange.h"
#include "methods/ctlMethodZeroTrim.h"
#include "screens/WindowFactories.h"
#include "screens/WindowSkeleton.h"

#include <array>

namespace dtm {

namespace {

// The array deduces its length, so a further window needs just its row and its header.
constexpr std::array factories{
    ClassFactory{"ctlMethodDefaultData", &makeWindow<ctlMethodDefaultData>},
    ClassFactory{"ctlMethodAnalysis", &makeWindow<ctlMethodAnalysis>},
    ClassFactory{"ctlMethodZeroTrim", &makeWindow<ctlMethodZeroTrim>},
    ClassFactory{"ctlMethodAppliedRerange", &makeWindow<ctlMethodAppliedRerange>},
    ClassFactory{"ctlMethodTestRange", &makeWindow<ctlMethodTestRange>},
    ClassFactory{"ctlMethodProtection", &makeWindow<ctlMethodProtection>},
};

} // namespace

void putMethodFactories(std::vector<DtmClass>& classes) {
    putFactories(classes, factories);
}

} // namespace dtm
