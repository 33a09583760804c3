#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Extension.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <memory>
#include <optional>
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

    // The archive saved with the device instance, and loaded back into the archive object.
    // Damaged lines of the entry cost only their samples, and are reported through the context
    // with their count. An entry that cannot be read at all is reported too; the archive then
    // starts empty, and the entry is saved again as it was read until the archive records
    // anew, so that a save never replaces an archive that could not be read by an empty one.
    // The rest of the instance loads as it is.
    void WriteArchive(kpm::PropertyBag& propBag) const;
    void ReadArchive(kpm::PropertyBag& propBag, kpm::DTMContext& context);

    // The archive object; null until Init.
    std::shared_ptr<kpm::ArchiveData> Archive;

private:
    // The entry that could not be read, and the archive's change count when it was read.
    struct UnreadEntry {
        vb::Variant stored;
        std::uint64_t changeCount = 0;
    };
    std::optional<UnreadEntry> m_unread;
};

} // namespace dtm
