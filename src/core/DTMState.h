#pragma once

#include "interfaces/kpm/Extension.h"
#include "interfaces/kpm/Forward.h"

#include <memory>

namespace kpm {
class ArchiveData;
}

namespace dtm {

// The device type manager's state object, held by the context alone (its State): it owns the
// device instance's archive object, which the archive window reads.
class DTMState final : public kpm::StateObject {
public:
    // Creates the archive object and registers it with the context under its type name.
    // Called once at the DTM's creation, after this object became the context's State.
    void Init(kpm::DTMContext& context);

    // The archive object; null until Init.
    std::shared_ptr<kpm::ArchiveData> Archive;
};

} // namespace dtm
