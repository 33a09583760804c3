#include "catalogue/UnitLists.h"

#include "base/Convert.h"
#include "catalogue/RuleSupport.h"
#include "datamodel/DictionaryTables.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "kpm/HARTUnits.h"
#include "services/Texts.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dtm {

namespace {

using namespace std::string_view_literals;

// The nominal sizes by index, as the list shows them.
constexpr std::array<std::string_view, 57> nominalSizes = {
    "2.5 mm 1/10 inch",   "4 mm 1/8 inch",      "6 mm 1/4 inch",      "10 mm 3/8 inch",
    "15 mm \u00BD  inch", "20 mm \u00BE  inch", "25 mm 1  inch",      "32 mm 1\u00BC inch",
    "40 mm 1\u00BD inch", "50 mm 2  inch",      "65 mm 2\u00BD inch", "80 mm 3 inch",
    "100 mm  4 inch",     "125 mm  5 inch",     "150 mm  6 inch",     "200 mm  8 inch",
    "250 mm 10 inch",     "300 mm 12 inch",     "350 mm 14 inch",     "400 mm 16 inch",
    "450 mm 18 inch",     "500 mm 20 inch",     "550 mm 22 inch",     "600 mm 24 inch",
    "650 mm 26 inch",     "700 mm 28 inch",     "750 mm 30 inch",     "800 mm 32 inch",
    "850 mm 34 inch",     "900 mm 36 inch",     "950 mm 38 inch",     "1000 mm 40 inch",
    "1050 mm 42 inch",    "1100 mm 44 inch",    "1150 mm 46 inch",    "1200 mm 48 inch",
    "1250 mm 50 inch",    "1300 mm 52 inch",    "1350 mm 54 inch",    "1400 mm 56 inch",
    "1450 mm 58 inch",    "1500 mm 60 inch",    "1600 mm 64 inch",    "1700 mm 68 inch",
    "1800 mm 72 inch",    "1900 mm 76 inch",    "2000 mm 80 inch",    "2100 mm 84 inch",
    "2200 mm 88 inch",    "2300 mm 92 inch",    "2400 mm 96 inch",    "2500 mm 100 inch",
    "2600 mm 104 inch",   "2700 mm 108 inch",   "2800 mm 112 inch",   "2900 mm 116 inch",
    "3000 mm 120 inch",
};

// HART codes of the flow and the volume units offered, in list order.
constexpr std::array<uint8_t, 25> flowUnitCodes = {15,  16,  17,  18,  19,  22,  23,  24,  25,
                                                   26,  27,  28,  29,  30,  31,  130, 131, 132,
                                                   133, 134, 135, 136, 137, 138, 235};
constexpr std::array<uint8_t, 11> volumeUnitCodes = {40,  41,  42,  43,  46, 110,
                                                     111, 112, 113, 124, 236};

struct PulseUnitEntry {
    int index;
    const char* key; // section "value_lists"
};

constexpr std::array<PulseUnitEntry, 5> perTimeUnits = {{
    {12, "hertz"},
    {13, "pulse_per_minute"},
    {14, "pulse_per_hour"},
    {15, "pulse_per_day"},
    {16, "pulse_user_def"},
}};

constexpr std::array<PulseUnitEntry, 12> perVolumeUnits = {{
    {0, "puls_gal_enu"},
    {1, "puls_L_enu"},
    {2, "puls_Impgal_enu"},
    {3, "puls_Cum_enu"},
    {4, "puls_bbl_enu"},
    {5, "puls_bush_enu"},
    {6, "puls_Cuyd_enu"},
    {7, "puls_Cuft_enu"},
    {8, "puls_Cuin_enu"},
    {9, "puls_bbl_liq_enu"},
    {10, "puls_hL_enu"},
    {11, "pulse_user_def"},
}};

// Appends "code:text" of the unit table's unit code.
void appendUnit(std::string& list, const kpm::HARTUnits& units, uint8_t code) {
    std::array<char, 4> digits{};
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), code).ptr;
    list.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    list += ':';
    list += units.UnitText(code);
}

// "code:text" entries joined by "|", the user unit last, with the texts of the unit table.
template <std::size_t N>
std::string builtUnitList(const kpm::HARTUnits& units, const std::array<uint8_t, N>& codes,
                          uint8_t userCode) {
    std::size_t size = 0;
    for (uint8_t code : codes) {
        size += 5 + units.UnitText(code).size();
    }
    std::string list;
    list.reserve(size + 4 + units.UnitText(userCode).size());
    for (uint8_t code : codes) {
        appendUnit(list, units, code);
        list += '|';
    }
    appendUnit(list, units, userCode);
    return list;
}

// The last list of one set of codes built on this thread, with the texts it was built from
// and the version of the unit table that last gave them.
template <std::size_t N> struct LastUnitList {
    const std::array<uint8_t, N>* codes = nullptr;
    uint8_t userCode = 0;
    uint64_t unitsVersion = 0;
    std::array<std::string, N + 1> texts; // the codes' texts, the user unit's last
    vb::SharedText list;
};

// The list of the codes with the texts of the unit table. A list is made of nothing but the
// codes and their texts: one built before from the same texts, in this instance or another,
// is the same list and is shared instead of built again. A table at the version that last gave
// those texts holds them still (versions name one state of one table).
template <std::size_t N>
vb::SharedText unitList(const kpm::HARTUnits& units, const std::array<uint8_t, N>& codes,
                        uint8_t userCode) {
    thread_local LastUnitList<N> last;
    if (last.codes == &codes && last.userCode == userCode) {
        if (last.unitsVersion == units.Version()) {
            return last.list;
        }
        bool same = units.UnitText(userCode) == last.texts[N];
        for (std::size_t i = 0; same && i < N; ++i) {
            same = units.UnitText(codes[i]) == last.texts[i];
        }
        if (same) {
            last.unitsVersion = units.Version();
            return last.list;
        }
    }
    last.codes = nullptr;
    for (std::size_t i = 0; i < N; ++i) {
        last.texts[i] = units.UnitText(codes[i]);
    }
    last.texts[N] = units.UnitText(userCode);
    last.list = builtUnitList(units, codes, userCode);
    last.codes = &codes;
    last.userCode = userCode;
    last.unitsVersion = units.Version();
    return last.list;
}

// Appends "index:text" entries joined by "|", each with its dictionary text as GetText gives
// it; false when the dictionary lacks one of them (GetText reported it).
template <std::size_t N>
bool appendPulseUnits(std::string& list, kpm::DTMContext& context,
                      const std::array<PulseUnitEntry, N>& entries) {
    static constexpr const char* section = "value_lists";
    static constexpr const char* attribute = "text";
    const kpm::Dictionary& dictionary = context.get_Dictionary();
    bool allFound = true;
    for (const PulseUnitEntry& entry : entries) {
        if (!list.empty()) {
            list += '|';
        }
        list += std::to_string(entry.index);
        list += ':';
        const vb::Variant text = dictionary.Lookup(vb::Variant(section), entry.key, attribute);
        if (!text.isEmpty()) {
            list += vb::CStr(text, context.get_Locale());
        } else {
            list += GetText(context, section, entry.key, attribute);
            allFound = false;
        }
    }
    return allFound;
}

constexpr const char* userTimeTextKey = "CMD148/user_time_text";
constexpr const char* userVolumeTextKey = "CMD148/user_vol_text";

// What a pulse unit list was built from, as far as its elements give it.
struct PulseListBuilt {
    bool perTime = false;
    std::string userText;
    bool allFound = false; // every dictionary text was found
};

// A pulse unit list, set in units. pulseType() and userText(perTime) give the elements it
// reads.
template <typename PulseType, typename UserText>
PulseListBuilt setPulseUnitList(kpm::DTMContext& context, clsDataElement& units,
                                PulseType pulseType, UserText userText) {
    PulseListBuilt built;
    built.perTime = holds(*pulseType(), 0, context.get_Locale());
    const std::shared_ptr<clsDataElement> text = userText(built.perTime);
    std::string list;
    built.allFound = built.perTime ? appendPulseUnits(list, context, perTimeUnits)
                                   : appendPulseUnits(list, context, perVolumeUnits);
    // The user unit's own text follows the dictionary text of the last entry directly.
    built.userText = vb::CStr(text->TransientValue, context.get_Locale());
    list += built.userText;
    units.ValueList = std::move(list);
    return built;
}

// The selector of entry as the data set files it now; the other elements remembered are
// forgotten when they may no longer stand for the data set's. The selector is held in entry.
const std::shared_ptr<clsDataElement>&
rememberedSelector(kpm::DTMContext& context, RememberedUnitList& entry, const std::string& key) {
    const kpm::DataSet& parameters = context.get_DataSet();
    if (entry.dataSet == &parameters && entry.membership == parameters.MembershipVersion() &&
        entry.elements[0]) {
        // No element was filed or taken out since: the data set files the same selector.
        return entry.elements[0];
    }
    std::shared_ptr<clsDataElement> selector = ruleElement(context, key);
    if (entry.dataSet != &parameters || entry.membership != parameters.MembershipVersion() ||
        entry.elements[0] != selector) {
        entry.elements = {selector};
        entry.dataSet = &parameters;
        entry.membership = parameters.MembershipVersion();
    }
    return entry.elements[0]; // the selector, in either case
}

// The element remembered at index, looked up by key the first time it is asked; held in entry.
const std::shared_ptr<clsDataElement>& rememberedElement(kpm::DTMContext& context,
                                                         RememberedUnitList& entry,
                                                         std::size_t index, const char* key) {
    if (!entry.elements[index]) {
        entry.elements[index] = ruleElement(context, key);
    }
    return entry.elements[index];
}

template <std::size_t N>
std::shared_ptr<clsDataElement> rememberedUnitList(kpm::DTMContext& context,
                                                   const std::string& elementKey,
                                                   const std::array<uint8_t, N>& codes,
                                                   uint8_t userCode, RememberedUnitList& entry) {
    const std::shared_ptr<clsDataElement>& target = rememberedSelector(context, entry, elementKey);
    const kpm::HARTUnits& units = ruleUnitTable(context.get_DataSet());
    UnitListInputs inputs;
    inputs.unitsVersion = units.Version();
    inputs.userCode = userCode;
    if (entry.inputs == inputs && target->ValueList == entry.list) {
        return target;
    }
    entry.inputs.reset();
    target->ValueList = unitList(units, codes, userCode);
    entry.list = target->ValueList;
    entry.inputs = std::move(inputs);
    return target;
}

// The memo's entry for a pulse unit list of unitKey with the pulse type typeKey; nullptr for
// keys other than the two pulse outputs'.
RememberedUnitList* pulseEntry(UnitListMemo& memo, const std::string& unitKey,
                               const std::string& typeKey) {
    // Compared as views: a key of another length differs without a look at its characters.
    const std::string_view unit = unitKey;
    const std::string_view type = typeKey;
    if (unit == "CMD142/pulse_unit_P"sv && type == "CMD142/pulse_type_P"sv) {
        return &memo.pulse;
    }
    if (unit == "CMD142_P2/pulse_unit_P2"sv && type == "CMD142_P2/pulse_type_P2"sv) {
        return &memo.pulse2;
    }
    return nullptr;
}

// Pulse unit lists built before in the process whose dictionary texts were all found, each
// with what it was built from, for one language of one dictionary file; never changed once
// kept.
struct KeptPulseUnitList {
    int32_t language = 0;
    bool perTime = false;
    std::string userText;
    vb::SharedText list;
};
using KeptPulseUnitListTable = std::vector<KeptPulseUnitList>;
// So many lists are kept for one language at most.
constexpr std::size_t keptPulseUnitListsLimit = 64;

// Where the process keeps the pulse unit lists of the dictionary's language and file.
std::optional<DictionaryPlace> keptPulseListsPlace(kpm::DTMContext& context) {
    return dictionaryPlace(context.get_Dictionary(), "value_lists");
}

// The list kept for these inputs; nullptr when none is.
const vb::SharedText* keptPulseUnitList(const std::shared_ptr<const KeptPulseUnitListTable>& table,
                                        int32_t language, bool perTime,
                                        const std::string& userText) {
    if (!table) {
        return nullptr;
    }
    for (const KeptPulseUnitList& kept : *table) {
        if (kept.language == language && kept.perTime == perTime && kept.userText == userText) {
            return &kept.list;
        }
    }
    return nullptr;
}

// Keeps the list just built for the process.
void keepPulseUnitList(const DictionaryPlace& place, KeptPulseUnitList kept) {
    auto& tables = DictionaryTables<KeptPulseUnitListTable>::process();
    const std::shared_ptr<const KeptPulseUnitListTable> table =
        tables.find(place.owner, place.section);
    if (table && (table->size() >= keptPulseUnitListsLimit ||
                  keptPulseUnitList(table, kept.language, kept.perTime, kept.userText))) {
        return;
    }
    auto grown = table ? std::make_shared<KeptPulseUnitListTable>(*table)
                       : std::make_shared<KeptPulseUnitListTable>();
    grown->push_back(std::move(kept));
    tables.publish(place.owner, place.section, std::move(grown));
}

} // namespace

void BuildNominalSizeList(kpm::DTMContext& context, const std::string& elementKey) {
    const auto target = ruleElement(context, elementKey);
    // The same list for every element and instance: one text that they share.
    static const vb::SharedText sizes = [] {
        std::string list;
        for (std::size_t index = 0; index < nominalSizes.size(); ++index) {
            list += std::to_string(index);
            list += ':';
            list += nominalSizes[index];
            list += '|';
        }
        return vb::SharedText(std::move(list));
    }();
    target->ValueList = sizes;
}

void BuildFlowUnitList(kpm::DTMContext& context, const std::string& elementKey, uint8_t userCode) {
    const auto target = ruleElement(context, elementKey);
    target->ValueList = unitList(ruleUnitTable(context.get_DataSet()), flowUnitCodes, userCode);
}

void BuildVolumeUnitList(kpm::DTMContext& context, const std::string& elementKey,
                         uint8_t userCode) {
    const auto target = ruleElement(context, elementKey);
    target->ValueList = unitList(ruleUnitTable(context.get_DataSet()), volumeUnitCodes, userCode);
}

void BuildPulseUnitList(kpm::DTMContext& context, const std::string& unitKey,
                        const std::string& typeKey) {
    const auto units = ruleElement(context, unitKey);
    setPulseUnitList(
        context, *units, [&] { return ruleElement(context, typeKey); },
        [&](bool perTime) {
            return ruleElement(context, perTime ? userTimeTextKey : userVolumeTextKey);
        });
}

std::shared_ptr<clsDataElement> BuildFlowUnitList(kpm::DTMContext& context,
                                                  const std::string& elementKey, uint8_t userCode,
                                                  UnitListMemo& memo) {
    if (std::string_view(elementKey) != "flow_vars_units"sv) {
        BuildFlowUnitList(context, elementKey, userCode);
        return ruleElement(context, elementKey);
    }
    return rememberedUnitList(context, elementKey, flowUnitCodes, userCode, memo.flow);
}

std::shared_ptr<clsDataElement> BuildVolumeUnitList(kpm::DTMContext& context,
                                                    const std::string& elementKey, uint8_t userCode,
                                                    UnitListMemo& memo) {
    if (std::string_view(elementKey) != "total_vars_units"sv) {
        BuildVolumeUnitList(context, elementKey, userCode);
        return ruleElement(context, elementKey);
    }
    return rememberedUnitList(context, elementKey, volumeUnitCodes, userCode, memo.volume);
}

std::shared_ptr<clsDataElement> BuildPulseUnitList(kpm::DTMContext& context,
                                                   const std::string& unitKey,
                                                   const std::string& typeKey, UnitListMemo& memo) {
    RememberedUnitList* const entry = pulseEntry(memo, unitKey, typeKey);
    if (entry == nullptr) {
        BuildPulseUnitList(context, unitKey, typeKey);
        return ruleElement(context, unitKey);
    }
    const std::shared_ptr<clsDataElement>& units = rememberedSelector(context, *entry, unitKey);
    const auto pulseType = [&]() -> const std::shared_ptr<clsDataElement>& {
        return rememberedElement(context, *entry, 1, typeKey.c_str());
    };
    const auto userText = [&](bool perTime) -> const std::shared_ptr<clsDataElement>& {
        return perTime ? rememberedElement(context, *entry, 2, userTimeTextKey)
                       : rememberedElement(context, *entry, 3, userVolumeTextKey);
    };
    const kpm::Dictionary& dictionary = context.get_Dictionary();
    UnitListInputs inputs;
    inputs.dictionary = &dictionary;
    inputs.document = dictionary.DocumentIdentity();
    inputs.language = dictionary.CurrentLanguage();
    if (entry->inputs && units->ValueList == entry->list) {
        // The user text is read only where all else is the same: then every dictionary text
        // is found again and nothing is reported before it.
        inputs.perTime = holds(*pulseType(), 0, context.get_Locale());
        const clsDataElement& text = *userText(inputs.perTime);
        if (entry->inputs->perTime == inputs.perTime &&
            entry->inputs->dictionary == inputs.dictionary &&
            entry->inputs->document == inputs.document &&
            entry->inputs->language == inputs.language) {
            // A text is its own CStr: it is compared where it stands.
            if (text.TransientValue.type() == vb::VarType::String) {
                if (entry->inputs->userText == text.TransientValue.asString()) {
                    return units;
                }
            }
            inputs.userText = vb::CStr(text.TransientValue, context.get_Locale());
            if (entry->inputs == inputs) {
                return units;
            }
        }
    }
    entry->inputs.reset();
    const std::optional<DictionaryPlace> place = keptPulseListsPlace(context);
    if (place) {
        // A list another instance built from the same inputs, with every text found, is the
        // one this build would give; the elements are read as the build reads them.
        const std::shared_ptr<const KeptPulseUnitListTable> table =
            DictionaryTables<KeptPulseUnitListTable>::process().find(place->owner, place->section);
        if (table) {
            inputs.perTime = holds(*pulseType(), 0, context.get_Locale());
            const std::shared_ptr<clsDataElement> text = userText(inputs.perTime);
            inputs.userText = vb::CStr(text->TransientValue, context.get_Locale());
            if (const vb::SharedText* kept =
                    keptPulseUnitList(table, inputs.language, inputs.perTime, inputs.userText)) {
                units->ValueList = *kept;
                entry->list = *kept;
                entry->inputs = std::move(inputs);
                return units;
            }
        }
    }
    PulseListBuilt built = setPulseUnitList(context, *units, pulseType, userText);
    if (built.allFound) {
        entry->list = units->ValueList;
        inputs.perTime = built.perTime;
        inputs.userText = std::move(built.userText);
        if (place) {
            keepPulseUnitList(*place,
                              {inputs.language, inputs.perTime, inputs.userText, units->ValueList});
        }
        entry->inputs = std::move(inputs);
    }
    return units;
}

} // namespace dtm
