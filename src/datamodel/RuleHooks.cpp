/*
 * Each method hands its arguments to the std::function field that differs from it only in the case
 * of the first letter, through one helper that tests the field first. Invoking an empty
 * std::function throws std::bad_function_call, so that test is what lets a hook stay unset. No
 * exception is caught on the way, so an error raised by a rule reaches the caller of the method.
 */
#include "datamodel/RuleHooks.h"

#include <utility>

namespace dtm {

namespace {

// An lvalue argument is deduced as a reference, so the hook gets the caller's own data set and
// context. Nothing is returned: a caller cannot tell a hook that ran from one that is unset.
template <typename Hook, typename... Args> void callIfSet(const Hook& hook, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

} // namespace

void RuleHooks::createDataElements(kpm::DataSet& parameters, kpm::DTMContext& context) const {
    callIfSet(CreateDataElements, parameters, context);
}

void RuleHooks::onElementChanged(clsDataElement& element, kpm::DTMContext& context,
                                 int32_t level) const {
    callIfSet(OnElementChanged, element, context, level);
}

void RuleHooks::defineUserUnits(kpm::DataSet& parameters, bool observe) const {
    callIfSet(DefineUserUnits, parameters, observe);
}

void RuleHooks::buildNominalSizeList(kpm::DTMContext& context, const std::string& key) const {
    callIfSet(BuildNominalSizeList, context, key);
}

void RuleHooks::buildPulseUnitList(kpm::DTMContext& context, const std::string& key,
                                   const std::string& typeKey) const {
    callIfSet(BuildPulseUnitList, context, key, typeKey);
}

void RuleHooks::buildFlowUnitList(kpm::DTMContext& context, const std::string& key,
                                  int32_t userCode) const {
    callIfSet(BuildFlowUnitList, context, key, userCode);
}

void RuleHooks::buildVolumeUnitList(kpm::DTMContext& context, const std::string& key,
                                    int32_t userCode) const {
    callIfSet(BuildVolumeUnitList, context, key, userCode);
}

void RuleHooks::rebuildFunctionLists(kpm::DTMContext& context, bool notify) const {
    callIfSet(RebuildFunctionLists, context, notify);
}

void RuleHooks::rebuildUnitLists(kpm::DTMContext& context) const {
    callIfSet(RebuildUnitLists, context);
}

void RuleHooks::reinsertOutputFunctions(kpm::DataSet& parameters) const {
    callIfSet(ReinsertOutputFunctions, parameters);
}

} // namespace dtm
