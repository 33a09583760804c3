#pragma once

#include "catalogue/CreateDataElements.h"
#include "datamodel/RuleHooks.h"

#include <memory>

namespace dtm {

// The data model's hooks filled with the catalogue and its rules: the catalogue is built with
// the inputs of this process at each model creation. One table for the process, shared by
// every instance (what the rules remember is each data model's own).
std::shared_ptr<const RuleHooks> catalogueRuleHooks();

// The same, with the catalogue built from the given inputs; a table of its own.
RuleHooks catalogueRuleHooks(CatalogueInputs inputs);

} // namespace dtm
