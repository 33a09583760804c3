/*
 * Unit lookups and conversions, each passed unchanged to the unit table, which is found anew
 * through the context's data set on every call.
 */
#include "datamodel/ElementUnits.h"

#include "datamodel/clsDataModel.h"

#include "base/Error.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/HARTUnits.h"

namespace dtm {

namespace {

// The unit table of the data model that owns the context's data set.
const kpm::HARTUnits& unitTable(kpm::DTMContext& context) {
    auto* model = dynamic_cast<clsDataModel*>(context.get_DataSet().DataModel());
    const kpm::HARTUnits* units = model != nullptr ? model->HARTUnits() : nullptr;
    // Null covers both a data set whose model is no clsDataModel, where the cast fails, and a
    // model without a table.
    if (units == nullptr) {
        vb::raise(91, "The data set has no data model with a unit table.");
    }
    return *units;
}

} // namespace

std::string unitText(kpm::DTMContext& context, uint8_t code) {
    return unitTable(context).GetUnitText(code);
}

// The result is wider than the uint8_t codes taken elsewhere here, so callers must narrow it with
// a range check, as storedUnit does through vb::CByte.
int32_t unitCode(kpm::DTMContext& context, const std::string& text) {
    return unitTable(context).GetUnitCode(text);
}

bool unitDefined(kpm::DTMContext& context, uint8_t code) {
    return unitTable(context).IsDefined(code);
}

double convertUnit(kpm::DTMContext& context, double value, uint8_t fromCode, uint8_t toCode) {
    return unitTable(context).Convert(value, fromCode, toCode);
}

} // namespace dtm
