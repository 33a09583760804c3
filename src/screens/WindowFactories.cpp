/*
 * Supplies the class table with functions that create this library's windows. putWindowFactories
 * passes the local table to putFactories, which matches entries by class name and works for any
 * other list of factories too.
 */
#include "screens/WindowFactories.h"

#include "screens/WindowSkeleton.h"
#include "screens/ctlArchiv.h"
#include "screens/ctlCharacteristic.h"
#include "screens/ctlDiagnosis.h"
#include "screens/ctlForce.h"
#include "screens/ctlHeadline.h"
#include "screens/ctlOP.h"
#include "screens/ctlObserve.h"
#include "screens/ctlOnlineParam.h"

#include <array>

namespace dtm {

namespace {

// Holds only function pointers, so no window is created until a factory is called.
constexpr std::array factories{
    ClassFactory{"ctlOP", &makeWindow<ctlOP>},
    ClassFactory{"ctlObserve", &makeWindow<ctlObserve>},
    ClassFactory{"ctlDiagnosis", &makeWindow<ctlDiagnosis>},
    ClassFactory{"ctlForce", &makeWindow<ctlForce>},
    ClassFactory{"ctlCharacteristic", &makeWindow<ctlCharacteristic>},
    ClassFactory{"ctlArchiv", &makeWindow<ctlArchiv>},
    ClassFactory{"ctlOnlineParam", &makeWindow<ctlOnlineParam>},
    ClassFactory{"ctlHeadline", &makeWindow<ctlHeadline>},
};

} // namespace

// Entries without a match keep their factory, and a factory without an entry is ignored. If a name
// occurs twice in made, the later one wins.
void putFactories(std::vector<DtmClass>& classes, std::span<const ClassFactory> made) {
    for (DtmClass& entry : classes) {
        for (const ClassFactory& factory : made) {
            if (entry.className == factory.className) {
                entry.factory = factory.make;
            }
        }
    }
}

void putWindowFactories(std::vector<DtmClass>& classes) {
    putFactories(classes, factories);
}

} // namespace dtm
