// Project files of any content: a damaged file is refused with the project store's own error,
// an accepted one writes back to a text that reads the same, and a device instance loads from
// every bag it holds without failing.
//
// Input: the text of the project file.

#include "support/Checks.h"
#include "support/FuzzInput.h"
#include "support/Instance.h"

#include "frame/ProjectStore.h"

#include <string>

namespace {

using fuzzsupport::fail;

// Instances loaded per input, so that a project of many instances does not make a slow case.
constexpr std::size_t maxLoadedInstances = 2;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useResourcesFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    frame::ProjectStore::Instances instances;
    try {
        instances = frame::ProjectStore::fromText(text, "fuzz.project");
    } catch (const frame::ProjectFileError&) {
        return 0; // refused as a whole, with the store's own error
    } catch (const std::exception& error) {
        fail(std::string("reading a project raised: ") + error.what());
    }

    frame::ProjectStore store("unused.project");
    for (const auto& [tag, bag] : instances) {
        store.setInstance(tag, bag);
    }
    frame::ProjectStore::Instances again;
    fuzzsupport::mustNotThrow("reading a written project", [&] {
        again = frame::ProjectStore::fromText(store.toText(), "again");
    });
    if (again != instances) {
        fail("a project written and read back is not the project read");
    }

    for (std::size_t i = 0; i < instances.size() && i < maxLoadedInstances; ++i) {
        frame::ProjectPropertyBag bag = instances[i].second;
        fuzzsupport::Instance instance;
        for (const auto& item : instance.context.get_DataSet().Elements()) {
            fuzzsupport::mustNotThrow(item->get_Name() + " load from the project",
                                      [&] { item->ReadFromPropBag(bag, instance.context); });
        }
        frame::ProjectPropertyBag saved;
        fuzzsupport::saveAndReload(instance, saved, " after a project load");
    }
    return 0;
}
