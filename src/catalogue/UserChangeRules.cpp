#include "catalogue/UserChangeRules.h"

#include "catalogue/UserCorrections.h"

namespace dtm {

void OnUserChange(kpm::DTMContext& context, clsDataElement& element) {
    applyUserChangeRules(context, element);
}

} // namespace dtm
