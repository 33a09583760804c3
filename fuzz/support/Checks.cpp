/*
 * Saves all elements into the bag before the first is read back, so each load meets the complete
 * set of entries, including any that a later element wrote.
 */
#include "support/Checks.h"

#include "support/Instance.h"

#include "interfaces/kpm/PropertyBag.h"

namespace fuzzsupport {

void saveAndReload(Instance& instance, kpm::PropertyBag& bag, const std::string& after) {
    const auto elements = instance.elements();
    for (const auto& e : elements) {
        mustNotThrow(e->Name + " save" + after, [&] { e->WriteToPropBag(bag, instance.context); });
    }
    for (const auto& e : elements) {
        mustNotThrow(e->Name + " reload" + after, [&] {
            // A False answer raises nothing, so mustNotThrow alone would let it pass.
            if (!e->ReadFromPropBag(bag, instance.context)) {
                fail(e->Name + ": its own saved entries did not load" + after);
            }
        });
    }
}

} // namespace fuzzsupport
