#include "catalogue/CatalogueRules.h"

#include "base/Convert.h"
#include "catalogue/ChangeDispatch.h"
#include "catalogue/FunctionLists.h"
#include "catalogue/OutputOrder.h"
#include "catalogue/UnitLists.h"
#include "catalogue/UnitRules.h"

#include <memory>
#include <utility>

namespace dtm {

namespace {

uint8_t userUnitCode(int32_t code) {
    return vb::CByte(vb::Variant(code), vb::Locale::english());
}

// Every hook but the catalogue's creation.
RuleHooks ruleHooks() {
    RuleHooks hooks;
    hooks.OnElementChanged = OnElementChanged;
    hooks.DefineUserUnits = DefineUserUnitsOrKeep; // at the language load
    hooks.BuildNominalSizeList = BuildNominalSizeList;
    // Each instance's rules remember the unit lists they set last, at the language load and at
    // each rebuild.
    const auto units = std::make_shared<UnitListMemo>();
    hooks.BuildPulseUnitList = [units](kpm::DTMContext& context, const std::string& key,
                                       const std::string& typeKey) {
        BuildPulseUnitList(context, key, typeKey, *units);
    };
    hooks.BuildFlowUnitList = [units](kpm::DTMContext& context, const std::string& key,
                                      int32_t userCode) {
        BuildFlowUnitList(context, key, userUnitCode(userCode), *units);
    };
    hooks.BuildVolumeUnitList = [units](kpm::DTMContext& context, const std::string& key,
                                        int32_t userCode) {
        BuildVolumeUnitList(context, key, userUnitCode(userCode), *units);
    };
    hooks.RebuildUnitLists = [units](kpm::DTMContext& context) {
        RebuildUnitLists(context, *units);
    };
    // Each instance's rules remember its last rebuild of the function lists.
    hooks.RebuildFunctionLists =
        [memo = std::make_shared<FunctionListMemo>()](kpm::DTMContext& context, bool notify) {
            RebuildFunctionLists(context, notify, *memo);
        };
    hooks.ReinsertOutputFunctions = ReinsertOutputFunctions;
    return hooks;
}

} // namespace

RuleHooks catalogueRuleHooks() {
    RuleHooks hooks = ruleHooks();
    hooks.CreateDataElements = [](kpm::DataSet& parameters, kpm::DTMContext&) {
        CreateDataElements(parameters, currentCatalogueInputs());
    };
    return hooks;
}

RuleHooks catalogueRuleHooks(CatalogueInputs inputs) {
    RuleHooks hooks = ruleHooks();
    hooks.CreateDataElements = [inputs = std::move(inputs)](kpm::DataSet& parameters,
                                                            kpm::DTMContext&) {
        CreateDataElements(parameters, inputs);
    };
    return hooks;
}

} // namespace dtm
