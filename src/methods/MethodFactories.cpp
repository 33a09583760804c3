#include "methods/MethodFactories.h"

#include "methods/ctlMethodAnalysis.h"
#include "methods/ctlMethodDefaultData.h"
#include "screens/WindowFactories.h"
#include "screens/WindowSkeleton.h"

#include <array>

namespace dtm {

namespace {

constexpr std::array factories{
    ClassFactory{"ctlMethodDefaultData", &makeWindow<ctlMethodDefaultData>},
    ClassFactory{"ctlMethodAnalysis", &makeWindow<ctlMethodAnalysis>},
};

} // namespace

void putMethodFactories(std::vector<DtmClass>& classes) {
    putFactories(classes, factories);
}

} // namespace dtm
