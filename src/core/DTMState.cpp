#include "core/DTMState.h"

#include "base/Variant.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/ArchiveData.h"

namespace dtm {

void DTMState::Init(kpm::DTMContext& context) {
    Archive = std::make_shared<kpm::ArchiveData>();
    context.RegisterExtension(Archive, Archive->TypeName(), vb::Variant(), vb::Variant());
}

} // namespace dtm
