#pragma once

#include "base/Locale.h"
#include "base/Variant.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/Forward.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kpm {
class HARTUnits;
}

// Helpers that the rules share: every rule looks its elements up by key at each call and
// keeps nothing between calls.
namespace dtm {

class clsDataModel;

// The element filed under key in the context's data set (vb::Error 5 when there is none).
std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const std::string& key);

// Announces the element as changed: the rule engine runs for it one nesting level deeper
// before this returns.
void notifyElement(kpm::DTMContext& context, clsDataElement& changed);

// The value as a number for a rule's comparison: Empty is 0, a text is read through locale;
// vb::Error 13 for a text that is no number, 94 for Null.
double ruleNumber(const vb::Variant& value, const vb::Locale& locale);

// True when the element's TransientValue equals constant as a number.
bool holds(const clsDataElement& candidate, double constant, const vb::Locale& locale);

// The data model that owns the data set; vb::Error 91 when it has none.
clsDataModel& ruleDataModel(const kpm::DataSet& parameters);
// The unit table of that data model; vb::Error 91 before the model was created.
kpm::HARTUnits& ruleUnitTable(const kpm::DataSet& parameters);
kpm::HARTUnits& ruleUnitTable(const clsDataModel& dataModel);

// The first row of rows that lists key among its keys (exact, case-sensitive); nullptr when
// none does. A row is any type with a member `keys` of key texts.
template <typename Row> const Row* findRuleRow(const std::vector<Row>& rows, std::string_view key) {
    for (const Row& row : rows) {
        for (std::string_view rowKey : row.keys) {
            if (rowKey == key) {
                return &row;
            }
        }
    }
    return nullptr;
}

} // namespace dtm
