#pragma once

#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "kpm/RuntimeContext.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fuzzsupport {

// A device instance as a frame creates a new one: the runtime's context, a data model over the
// device's full catalogue and its rules with the texts of the language, every element started
// as a new instance starts it. The dictionary is the one of the process's program folder.
class Instance {
public:
    explicit Instance(int32_t languageId = 1033);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::vector<std::shared_ptr<dtm::clsDataElement>> elements();

    dtm::clsDataModel model;
    kpm::RuntimeContext context;
};

// Points the process's program folder at the repository's resources/.
void useResourcesFolder();

} // namespace fuzzsupport
