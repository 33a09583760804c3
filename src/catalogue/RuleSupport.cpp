#include "catalogue/RuleSupport.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/HARTUnits.h"

#include <string>
#include <typeinfo>

namespace dtm {

std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const std::string& key) {
    return element(context.get_DataSet(), key);
}

std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const char* key) {
    return element(context.get_DataSet(), key);
}

namespace {

// The rules notify at nearly every step: the empty source is made once, as the library loads,
// so that a notification asks nothing about it.
const std::string noSource;

} // namespace

void notifyElement(kpm::DTMContext& context, clsDataElement& changed) {
    context.get_DataSet().NotifyParameterChanged(changed, noSource);
}

double ruleNumber(const vb::Variant& value, const vb::Locale& locale) {
    return vb::CDbl(value, locale);
}

bool holdsNumber(const vb::Variant& value, double constant, const vb::Locale& locale) {
    // The selections the rules test mostly hold a whole number of their own type: compared as
    // the number they are, which is what reading them as a number gives.
    switch (value.type()) {
    case vb::VarType::Byte:
        return value.asByte() == constant;
    case vb::VarType::Integer:
        return value.asInteger() == constant;
    case vb::VarType::Long:
        return value.asLong() == constant;
    default:
        return ruleNumber(value, locale) == constant;
    }
}

clsDataModel* dataModelOf(const kpm::DataSet& parameters) {
    kpm::IPrivateDataModel* const model = parameters.DataModel();
    // The rules ask at nearly every change; the model is mostly of this very class, which a
    // comparison of the type confirms without a cast's search.
    if (model != nullptr && typeid(*model) == typeid(clsDataModel)) {
        return static_cast<clsDataModel*>(model);
    }
    return dynamic_cast<clsDataModel*>(model);
}

clsDataModel& ruleDataModel(const kpm::DataSet& parameters) {
    clsDataModel* const model = dataModelOf(parameters);
    if (model == nullptr) {
        vb::raise(91, "The data set has no data model.");
    }
    return *model;
}

kpm::HARTUnits& ruleUnitTable(const clsDataModel& dataModel) {
    kpm::HARTUnits* units = dataModel.HARTUnits();
    if (units == nullptr) {
        vb::raise(91, "The data model has no unit table before the model is created.");
    }
    return *units;
}

kpm::HARTUnits& ruleUnitTable(const kpm::DataSet& parameters) {
    return ruleUnitTable(ruleDataModel(parameters));
}

} // namespace dtm
