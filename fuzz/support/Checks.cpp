#include "support/Checks.h"

#include "support/Instance.h"

#include "kpm/MemoryPropertyBag.h"

namespace fuzzsupport {

void saveAndReload(Instance& instance, kpm::MemoryPropertyBag& bag, const std::string& after) {
    const auto elements = instance.elements();
    for (const auto& e : elements) {
        mustNotThrow(e->Name + " save" + after, [&] { e->WriteToPropBag(bag, instance.context); });
    }
    for (const auto& e : elements) {
        mustNotThrow(e->Name + " reload" + after, [&] {
            if (!e->ReadFromPropBag(bag, instance.context)) {
                fail(e->Name + ": its own saved entries did not load" + after);
            }
        });
    }
}

} // namespace fuzzsupport
