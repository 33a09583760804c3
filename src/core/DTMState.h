#pragma once

#include "interfaces/kpm/Extension.h"
#include "interfaces/kpm/Forward.h"

#include <memory>
#include <string_view>

namespace kpm {
class ArchiveData;
}

namespace dtm {

// The device type manager's state object, held by the context alone (its State): it owns the
// device instance's archive object, which the archive window reads.
class DTMState final : public kpm::StateObject {
public:
    // The entry of the device instance's property bag that holds the archive.
    static constexpr std::string_view archiveProperty = "ArchiveData";

    // Creates the archive object and registers it with the context under its type name.
    // Called once at the DTM's creation, after this object became the context's State.
    void Init(kpm::DTMContext& context);

    // The archive saved with the device instance, and loaded back into the archive object. An
    // entry that is no archive is reported through the context; the archive then starts empty
    // and the rest of the instance loads as it is.
    void WriteArchive(kpm::PropertyBag& propBag) const;
    void ReadArchive(kpm::PropertyBag& propBag, kpm::DTMContext& context);

    // The archive object; null until Init.
    std::shared_ptr<kpm::ArchiveData> Archive;
};

} // namespace dtm
