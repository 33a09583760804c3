#include "catalogue/UserChangeRules.h"

namespace dtm {

void OnUserChange(kpm::DTMContext& /*context*/, clsDataElement& /*element*/) {
    // The user-change corrections come with the next part of the rule engine.
}

} // namespace dtm
