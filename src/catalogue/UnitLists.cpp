#include "catalogue/UnitLists.h"

#include "base/Convert.h"
#include "catalogue/RuleSupport.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/HARTUnits.h"
#include "services/Texts.h"

#include <array>
#include <string_view>
#include <utility>

namespace dtm {

namespace {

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
    list += std::to_string(code);
    list += ':';
    list += units.GetUnitText(code);
}

// "code:text" entries joined by "|", the user unit last, with the texts of the unit table.
template <std::size_t N>
std::string unitList(kpm::DTMContext& context, const std::array<uint8_t, N>& codes,
                     uint8_t userCode) {
    const kpm::HARTUnits& units = ruleUnitTable(context.get_DataSet());
    std::string list;
    for (uint8_t code : codes) {
        appendUnit(list, units, code);
        list += '|';
    }
    appendUnit(list, units, userCode);
    return list;
}

template <std::size_t N>
std::string pulseUnitList(kpm::DTMContext& context, const std::array<PulseUnitEntry, N>& entries) {
    std::string list;
    for (const PulseUnitEntry& entry : entries) {
        if (!list.empty()) {
            list += '|';
        }
        list += std::to_string(entry.index);
        list += ':';
        list += GetText(context, "value_lists", entry.key, "text");
    }
    return list;
}

} // namespace

void BuildNominalSizeList(kpm::DTMContext& context, const std::string& elementKey) {
    const auto target = ruleElement(context, elementKey);
    std::string list;
    for (std::size_t index = 0; index < nominalSizes.size(); ++index) {
        list += std::to_string(index);
        list += ':';
        list += nominalSizes[index];
        list += '|';
    }
    target->ValueList = list;
}

void BuildFlowUnitList(kpm::DTMContext& context, const std::string& elementKey, uint8_t userCode) {
    const auto target = ruleElement(context, elementKey);
    target->ValueList = unitList(context, flowUnitCodes, userCode);
}

void BuildVolumeUnitList(kpm::DTMContext& context, const std::string& elementKey,
                         uint8_t userCode) {
    const auto target = ruleElement(context, elementKey);
    target->ValueList = unitList(context, volumeUnitCodes, userCode);
}

void BuildPulseUnitList(kpm::DTMContext& context, const std::string& unitKey,
                        const std::string& typeKey) {
    const auto units = ruleElement(context, unitKey);
    const auto pulseType = ruleElement(context, typeKey);
    const bool perTime = holds(*pulseType, 0, context.get_Locale());
    const auto userText =
        ruleElement(context, perTime ? "CMD148/user_time_text" : "CMD148/user_vol_text");
    std::string list =
        perTime ? pulseUnitList(context, perTimeUnits) : pulseUnitList(context, perVolumeUnits);
    // The user unit's own text follows the dictionary text of the last entry directly.
    list += vb::CStr(userText->TransientValue, context.get_Locale());
    units->ValueList = std::move(list);
}

} // namespace dtm
