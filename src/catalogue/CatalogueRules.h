#pragma once

#include "catalogue/CreateDataElements.h"
#include "datamodel/RuleHooks.h"

namespace dtm {

// The data model's hooks filled with the catalogue and its rules: the catalogue is built with
// the inputs of this process at each model creation.
RuleHooks catalogueRuleHooks();

// The same, with the catalogue built from the given inputs.
RuleHooks catalogueRuleHooks(CatalogueInputs inputs);

} // namespace dtm
