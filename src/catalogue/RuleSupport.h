#pragma once

#include "base/Locale.h"
#include "base/TextHash.h"
#include "base/Variant.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/Forward.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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
std::shared_ptr<clsDataElement> ruleElement(kpm::DTMContext& context, const char* key);

// Announces the element as changed: the rule engine runs for it one nesting level deeper
// before this returns.
void notifyElement(kpm::DTMContext& context, clsDataElement& changed);

// The value as a number for a rule's comparison: Empty is 0, a text is read through locale;
// vb::Error 13 for a text that is no number, 94 for Null.
double ruleNumber(const vb::Variant& value, const vb::Locale& locale);

// True when value equals constant as a number.
bool holdsNumber(const vb::Variant& value, double constant, const vb::Locale& locale);
// True when the element's TransientValue equals constant as a number.
inline bool holds(const clsDataElement& candidate, double constant, const vb::Locale& locale) {
    const vb::Variant& value = candidate.TransientValue;
    // The selections the rules test mostly hold a byte: told here, without a call.
    if (value.type() == vb::VarType::Byte) {
        return value.asByte() == constant;
    }
    return holdsNumber(value, constant, locale);
}

// The data model that owns the data set as the system's class; nullptr when it has none or
// one of another class.
clsDataModel* dataModelOf(const kpm::DataSet& parameters);
// The data model that owns the data set; vb::Error 91 when it has none.
clsDataModel& ruleDataModel(const kpm::DataSet& parameters);
// The unit table of that data model; vb::Error 91 before the model was created.
kpm::HARTUnits& ruleUnitTable(const kpm::DataSet& parameters);
kpm::HARTUnits& ruleUnitTable(const clsDataModel& dataModel);

// A key's place in a rule table's index: its length and its first and last eight characters, mixed.
// Keys alike in those meet in one place and are told apart by comparing them whole.
inline std::size_t ruleKeyHash(std::string_view key) noexcept {
    uint64_t head = 0;
    uint64_t tail = 0;
    const std::size_t n = key.size();
    if (n >= sizeof head) {
        std::memcpy(&head, key.data(), sizeof head);
        std::memcpy(&tail, key.data() + n - sizeof tail, sizeof tail);
    } else if (n > 0) {
        std::memcpy(&head, key.data(), n);
    }
    uint64_t h = head * 0x9E3779B97F4A7C15ULL ^ (tail + n) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 32U;
    h *= 0xD6E8FEB86659FD93ULL;
    return static_cast<std::size_t>(h ^ (h >> 32U));
}

// The first row of rows that lists key among its keys (exact, case-sensitive), with the row's
// own text of that key (which lives as long as the row); no row when none does. A row is any
// type with a member `keys` of key texts.
template <typename Row> struct RuleRowKey {
    const Row* row = nullptr;
    std::string_view key;
};

template <typename Row>
RuleRowKey<Row> findRuleKeyByWalk(const std::vector<Row>& rows, std::string_view key) {
    for (const Row& row : rows) {
        for (std::string_view rowKey : row.keys) {
            if (rowKey == key) {
                return {&row, rowKey};
            }
        }
    }
    return {};
}

// The same for a table that never changes once built (the rules' static tables): the table
// that a type of row is first looked up in gets an index of its keys, which later lookups in
// it use; any other table of that type is walked. The index is open: a key that no row lists
// mostly ends at an empty place without a comparison.
template <typename Row>
RuleRowKey<Row> findRuleKey(const std::vector<Row>& rows, std::string_view key) {
    struct Index {
        explicit Index(const std::vector<Row>& indexed) : table(&indexed) {
            std::size_t keys = 0;
            for (const Row& row : indexed) {
                keys += row.keys.size();
            }
            std::size_t size = 16;
            while (size < keys * 4) {
                size *= 2;
            }
            places.resize(size);
            mask = size - 1;
            for (const Row& row : indexed) {
                for (std::string_view rowKey : row.keys) {
                    std::size_t at = ruleKeyHash(rowKey) & mask;
                    while (places[at].row != nullptr && places[at].key != rowKey) {
                        at = (at + 1) & mask;
                    }
                    if (places[at].row == nullptr) { // keeps the first row of a key
                        places[at] = {rowKey, &row};
                    }
                }
            }
        }
        struct Place {
            std::string_view key;
            const Row* row = nullptr;
        };
        const std::vector<Row>* table;
        std::vector<Place> places;
        std::size_t mask = 0;
    };
    static const Index index(rows);
    if (index.table != &rows) {
        return findRuleKeyByWalk(rows, key);
    }
    for (std::size_t at = ruleKeyHash(key) & index.mask;; at = (at + 1) & index.mask) {
        const auto& place = index.places[at];
        if (place.row == nullptr || vb::sameText(place.key, key)) {
            return {place.row, place.key};
        }
    }
}

template <typename Row> const Row* findRuleRow(const std::vector<Row>& rows, std::string_view key) {
    return findRuleKey(rows, key).row;
}

// Every key of rows, in their order (a key listed twice stands twice).
template <typename Row> std::vector<std::string_view> ruleKeysOf(const std::vector<Row>& rows) {
    std::vector<std::string_view> keys;
    for (const Row& row : rows) {
        keys.insert(keys.end(), row.keys.begin(), row.keys.end());
    }
    return keys;
}

} // namespace dtm
