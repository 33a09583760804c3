#include "catalogue/CatalogueRules.h"

#include "base/Convert.h"
#include "catalogue/ChangeDispatch.h"
#include "catalogue/ElementMemo.h"
#include "catalogue/FunctionLists.h"
#include "catalogue/OutputOrder.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/UnitLists.h"
#include "catalogue/UnitRules.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"

#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace dtm {

namespace {

uint8_t userUnitCode(int32_t code) {
    return vb::CByte(vb::Variant(code), vb::Locale::english());
}

// The unit lists and the function lists that one instance's rules set last, and the elements
// they name by literal keys.
struct CatalogueRuleState final : RuleState {
    UnitListMemo units;
    FunctionListMemo functions;
    ElementMemo elements;
    // The elements of the validity rules, looked up by the rules' own key texts.
    ElementMemo validities;
};

// The instance's state for one call of its rules: the one its data model keeps, made at the
// first call that needs it; where the data set has no data model of the system (or the model
// keeps another kind of state), one for this call alone, so that the rules build every list as
// they would the first time.
class RuleStateFor {
public:
    explicit RuleStateFor(kpm::DTMContext& context) : m_state(kept(context.get_DataSet())) {
        if (m_state == nullptr) {
            m_state = &m_own.emplace();
        }
    }
    CatalogueRuleState* operator->() const { return m_state; }

    // The state that the data model of parameters keeps, made at the first call; nullptr where
    // there is no data model of the system or it keeps another kind of state.
    static CatalogueRuleState* kept(const kpm::DataSet& parameters) {
        clsDataModel* const model = dataModelOf(parameters);
        if (model == nullptr) {
            return nullptr;
        }
        std::unique_ptr<RuleState>& state = model->ruleState();
        if (!state) {
            state = std::make_unique<CatalogueRuleState>();
        }
        RuleState* const kept = state.get();
        if (typeid(*kept) == typeid(CatalogueRuleState)) {
            return static_cast<CatalogueRuleState*>(kept);
        }
        return dynamic_cast<CatalogueRuleState*>(kept);
    }

private:
    std::optional<CatalogueRuleState> m_own;
    CatalogueRuleState* m_state;
};

// Every hook but the catalogue's creation. None holds state of its own: what the rules
// remember is the instance's, so one table serves every instance.
RuleHooks ruleHooks() {
    RuleHooks hooks;
    hooks.OnElementChanged = OnElementChanged;
    hooks.DefineUserUnits = DefineUserUnitsOrKeep; // at the language load
    hooks.BuildNominalSizeList = BuildNominalSizeList;
    // Each instance's rules remember the unit lists they set last, at the language load and at
    // each rebuild.
    hooks.BuildPulseUnitList = [](kpm::DTMContext& context, const std::string& key,
                                  const std::string& typeKey) {
        BuildPulseUnitList(context, key, typeKey, RuleStateFor(context)->units);
    };
    hooks.BuildFlowUnitList = [](kpm::DTMContext& context, const std::string& key,
                                 int32_t userCode) {
        BuildFlowUnitList(context, key, userUnitCode(userCode), RuleStateFor(context)->units);
    };
    hooks.BuildVolumeUnitList = [](kpm::DTMContext& context, const std::string& key,
                                   int32_t userCode) {
        BuildVolumeUnitList(context, key, userUnitCode(userCode), RuleStateFor(context)->units);
    };
    hooks.RebuildUnitLists = [](kpm::DTMContext& context) {
        RebuildUnitLists(context, RuleStateFor(context)->units);
    };
    // Each instance's rules remember its last rebuild of the function lists.
    hooks.RebuildFunctionLists = [](kpm::DTMContext& context, bool notify) {
        RebuildFunctionLists(context, notify, RuleStateFor(context)->functions);
    };
    hooks.ReinsertOutputFunctions = ReinsertOutputFunctions;
    return hooks;
}

} // namespace

ElementMemo* elementMemoOf(const kpm::DataSet& parameters) {
    CatalogueRuleState* const state = RuleStateFor::kept(parameters);
    return state != nullptr ? &state->elements : nullptr;
}

ElementMemo* validityMemoOf(const kpm::DataSet& parameters) {
    CatalogueRuleState* const state = RuleStateFor::kept(parameters);
    return state != nullptr ? &state->validities : nullptr;
}

std::shared_ptr<const RuleHooks> catalogueRuleHooks() {
    static const std::shared_ptr<const RuleHooks> table = [] {
        RuleHooks hooks = ruleHooks();
        hooks.CreateDataElements = [](kpm::DataSet& parameters, kpm::DTMContext&) {
            CreateDataElements(parameters, currentCatalogueInputs());
        };
        return std::make_shared<const RuleHooks>(std::move(hooks));
    }();
    return table;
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
