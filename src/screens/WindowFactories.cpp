#include "screens/WindowFactories.h"

#include "screens/WindowSkeleton.h"
#include "screens/ctlDiagnosis.h"
#include "screens/ctlHeadline.h"
#include "screens/ctlOP.h"
#include "screens/ctlObserve.h"

#include <array>
#include <string_view>
#include <utility>

namespace dtm {

namespace {

constexpr std::array<std::pair<std::string_view, std::shared_ptr<os::Object> (*)()>, 4> factories{{
    {"ctlOP", &makeWindow<ctlOP>},
    {"ctlObserve", &makeWindow<ctlObserve>},
    {"ctlDiagnosis", &makeWindow<ctlDiagnosis>},
    {"ctlHeadline", &makeWindow<ctlHeadline>},
}};

} // namespace

void putWindowFactories(std::vector<DtmClass>& classes) {
    for (DtmClass& entry : classes) {
        for (const auto& [name, factory] : factories) {
            if (entry.className == name) {
                entry.factory = factory;
            }
        }
    }
}

} // namespace dtm
