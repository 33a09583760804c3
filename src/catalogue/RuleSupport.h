#pragma once

#include "base/Locale.h"
#include "base/Variant.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/Forward.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const char* key);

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
template <typename Row>
const Row* findRuleRowByWalk(const std::vector<Row>& rows, std::string_view key) {
    for (const Row& row : rows) {
        for (std::string_view rowKey : row.keys) {
            if (rowKey == key) {
                return &row;
            }
        }
    }
    return nullptr;
}

// The same for a table that never changes once built (the rules' static tables): the table
// that a type of row is first looked up in gets an index of its keys, which later lookups in
// it use; any other table of that type is walked.
template <typename Row> const Row* findRuleRow(const std::vector<Row>& rows, std::string_view key) {
    struct Index {
        explicit Index(const std::vector<Row>& indexed) : table(&indexed) {
            for (const Row& row : indexed) {
                for (std::string_view rowKey : row.keys) {
                    first.emplace(rowKey, &row); // keeps the first row of a key
                }
            }
        }
        const std::vector<Row>* table;
        std::unordered_map<std::string_view, const Row*> first;
    };
    static const Index index(rows);
    if (index.table != &rows) {
        return findRuleRowByWalk(rows, key);
    }
    const auto found = index.first.find(key);
    return found == index.first.end() ? nullptr : found->second;
}

} // namespace dtm
