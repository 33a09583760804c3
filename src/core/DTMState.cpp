/*
 * Keeps a device instance's archive of measured values and moves it between the archive object and
 * one entry of the property bag. Init has to run first, since both the read and the write path use
 * the archive object without a check. A load that meets an entry it cannot read sets it aside with
 * the archive's change count, and a later save compares the counts to choose between that entry
 * and the archive's present text.
 */
#include "core/DTMState.h"

#include "base/Error.h"
#include "base/Variant.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/PropertyBag.h"
#include "kpm/ArchiveData.h"

#include <string>

namespace dtm {

void DTMState::Init(kpm::DTMContext& context) {
    Archive = std::make_shared<kpm::ArchiveData>();
    context.RegisterExtension(Archive, Archive->TypeName(), vb::Variant(), vb::Variant());
}

void DTMState::WriteArchive(kpm::PropertyBag& propBag) const {
    // Equal counts mean the archive has recorded nothing since the failed load.
    if (m_unread && m_unread->changeCount == Archive->changeCount()) {
        propBag.WriteProperty(std::string(archiveProperty), m_unread->stored, vb::Variant());
        return;
    }
    propBag.WriteProperty(std::string(archiveProperty), vb::Variant(Archive->toText()),
                          vb::Variant());
}

void DTMState::ReadArchive(kpm::PropertyBag& propBag, kpm::DTMContext& context) {
    // Drops what an earlier load set aside, or a later save could write that older entry back.
    m_unread.reset();
    vb::Variant stored;
    bool readable = true;
    try {
        stored = propBag.ReadProperty(std::string(archiveProperty), vb::Variant());
    } catch (const vb::Error&) {
        readable = false;
    }
    if (readable && stored.isEmpty()) {
        // A project saved before the instance had an archive.
        Archive->clear();
        return;
    }
    kpm::ArchiveData::LoadResult result;
    if (readable && stored.type() == vb::VarType::String) {
        result = Archive->loadText(stored.asString());
    }
    if (!result.loaded) {
        Archive->clear();
        if (readable) {
            // The count is taken after the clear, so that clearing is not mistaken for a new
            // record.
            m_unread = UnreadEntry{stored, Archive->changeCount()};
            context.ReportError("The archive of measured values in the project could not be read. "
                                "It shows empty; the project keeps it as it was until the archive "
                                "records new values.");
        } else {
            // Nothing was read here, so there is no entry to keep, and the next save writes the
            // archive's own text.
            context.ReportError("The archive of measured values in the project could not be read; "
                                "it starts empty.");
        }
        return;
    }
    if (result.damagedLines > 0 || result.cutOff) {
        std::string text = "The archive of measured values in the project is damaged: ";
        if (result.damagedLines > 0) {
            text += std::to_string(result.damagedLines) +
                    (result.damagedLines == 1 ? " line" : " lines") + " could not be read and " +
                    (result.damagedLines == 1 ? "is" : "are") + " left out";
        }
        if (result.cutOff) {
            text += std::string(result.damagedLines > 0 ? ", and it" : "it") +
                    " ends early (what came before the cut is kept)";
        }
        context.ReportError(text + ". The other samples are loaded.");
    }
}

} // namespace dtm
