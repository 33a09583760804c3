#include "catalogue/RuleSupport.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/HARTUnits.h"

namespace dtm {

std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const std::string& key) {
    return element(context.get_DataSet(), key);
}

std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const char* key) {
    return element(context.get_DataSet(), key);
}

void notifyElement(kpm::DTMContext& context, clsDataElement& changed) {
    context.get_DataSet().NotifyParameterChanged(changed, "");
}

double ruleNumber(const vb::Variant& value, const vb::Locale& locale) {
    return vb::CDbl(value, locale);
}

bool holds(const clsDataElement& candidate, double constant, const vb::Locale& locale) {
    return ruleNumber(candidate.TransientValue, locale) == constant;
}

clsDataModel& ruleDataModel(const kpm::DataSet& parameters) {
    auto* model = dynamic_cast<clsDataModel*>(parameters.DataModel());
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
