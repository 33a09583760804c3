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
    propBag.WriteProperty(std::string(archiveProperty), vb::Variant(Archive->toText()),
                          vb::Variant());
}

void DTMState::ReadArchive(kpm::PropertyBag& propBag, kpm::DTMContext& context) {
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
    if (!readable || stored.type() != vb::VarType::String ||
        !Archive->loadText(stored.asString())) {
        Archive->clear();
        context.ReportError("The archive of measured values in the project could not be read; "
                            "it starts empty.");
    }
}

} // namespace dtm
