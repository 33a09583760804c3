#include "catalogue/FunctionLists.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/RuleSupport.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "services/Texts.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace dtm {

namespace {

// Function codes that the exclusions and removals name.
constexpr uint8_t tripPoint1 = 1;
constexpr uint8_t tripPoint2 = 2;
constexpr uint8_t emptyPipe = 5;
constexpr uint8_t outputsZero = 5;
constexpr uint8_t outputsHold = 6;
constexpr uint8_t rangeChange = 20;
constexpr uint8_t signP2 = 46;
constexpr uint8_t overflowP2 = 47;
constexpr uint8_t inverseA1 = 199;
constexpr uint8_t inverseD1 = 215;
constexpr uint8_t statusOutputOff = 191;

struct FunctionEntry {
    uint8_t code;
    const char* key; // section "value_lists"
};

constexpr std::array<FunctionEntry, 16> statusOutputFunctions = {{
    {1, "trip_point_lbl_1"},
    {2, "trip_point_lbl_2"},
    {5, "empty_pipe_fct_lbl"},
    {20, "auto_range_enu"},
    {22, "sign_i_enu"},
    {23, "overflow_i_enu"},
    {38, "sign_p_enu"},
    {39, "overflow_p_enu"},
    {46, "sign_p2_enu"},
    {47, "overflow_p2_enu"},
    {199, "inverse_A1_enu"},
    {215, "inverse_D1_enu"},
    {248, "all_errors_enu"},
    {251, "fatal_error_enu"},
    {191, "bin_off_enu"},
    {255, "on_enu"},
}};

constexpr std::array<FunctionEntry, 6> controlInputFunctions = {{
    {5, "outputs_zero_enu"},
    {6, "outputs_hold_enu"},
    {20, "external_range_enu"},
    {55, "reset_totalizers_enu"},
    {184, "reset_errors_enu"},
    {191, "bin_off_enu"},
}};

// One entry: the blank of the code's sign place, the code, ":" and the text.
template <std::size_t N>
std::string entryFor(kpm::DTMContext& context, const std::array<FunctionEntry, N>& entries,
                     uint8_t code) {
    for (const FunctionEntry& entry : entries) {
        if (entry.code == code) {
            return " " + std::to_string(code) + ":" +
                   GetText(context, "value_lists", entry.key, "text");
        }
    }
    return {};
}

template <std::size_t N>
void appendEntries(kpm::DTMContext& context, std::string& list,
                   const std::array<FunctionEntry, N>& entries,
                   std::initializer_list<uint8_t> codes) {
    for (uint8_t code : codes) {
        list += "|" + entryFor(context, entries, code);
    }
}

uint8_t selectionOf(const clsDataElement& function, const vb::Locale& locale) {
    return vb::CByte(function.TransientValue, locale);
}

// The code of a list entry as the list reader reads it (blanks allowed); none for an entry
// without ":" or whose code is no whole number.
std::optional<int32_t> entryCode(std::string_view entry) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    try {
        return vb::CLng(vb::Variant(entry.substr(0, colon)), vb::Locale::english());
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

void removeListEntry(kpm::DTMContext& context, const char* elementName, int32_t code) {
    std::string none;
    ReplaceListEntry(context, elementName, code, none);
}

} // namespace

bool IsTaken(uint8_t code, uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4, uint8_t s5) {
    return s1 == code || s2 == code || s3 == code || s4 == code || s5 == code;
}

std::string BuildStatusOutputList(kpm::DTMContext& context, uint8_t other1, uint8_t other2,
                                  uint8_t other3, uint8_t input1, uint8_t input2) {
    const auto& entries = statusOutputFunctions;
    std::string list;
    const bool tripPoint1Taken = IsTaken(tripPoint1, other1, other2, other3, 0, 0);
    if (!tripPoint1Taken) {
        list = entryFor(context, entries, tripPoint1);
    }
    if (tripPoint1Taken && !IsTaken(tripPoint2, other1, other2, other3, 0, 0)) {
        list += "|" + entryFor(context, entries, tripPoint2);
    }
    appendEntries(context, list, entries, {emptyPipe});
    if (!IsTaken(rangeChange, other1, other2, other3, input1, input2)) {
        appendEntries(context, list, entries, {rangeChange});
    }
    appendEntries(
        context, list, entries,
        {22, 23, 38, 39, signP2, overflowP2, inverseA1, inverseD1, 248, 251, statusOutputOff, 255});
    return list;
}

std::string BuildControlInputList(kpm::DTMContext& context, uint8_t otherInput, uint8_t statusA1,
                                  uint8_t statusA2, uint8_t statusD1, uint8_t statusD2) {
    const auto& entries = controlInputFunctions;
    std::string list;
    if (!IsTaken(outputsHold, otherInput, 0, 0, 0, 0) &&
        !IsTaken(outputsZero, otherInput, 0, 0, 0, 0)) {
        list =
            entryFor(context, entries, outputsZero) + "|" + entryFor(context, entries, outputsHold);
    }
    if (!IsTaken(rangeChange, otherInput, statusA1, statusA2, statusD1, statusD2)) {
        appendEntries(context, list, entries, {rangeChange});
    }
    appendEntries(context, list, entries, {55, 184, statusOutputOff});
    return list;
}

void RebuildFunctionLists(kpm::DTMContext& context, bool notify) {
    const vb::Locale& locale = context.get_Locale();
    const auto fC1 = ruleElement(context, "function_C1");
    const auto fC2 = ruleElement(context, "function_C2");
    const auto fA1 = ruleElement(context, "function_A1");
    const auto fA2 = ruleElement(context, "function_A2");
    const auto fD1 = ruleElement(context, "function_D1");
    const auto fD2 = ruleElement(context, "function_D2");

    // A terminal A1 that is no status output takes nothing from the others.
    const uint8_t a1 = fA1->Validity() ? selectionOf(*fA1, locale) : statusOutputOff;
    const uint8_t a2 = selectionOf(*fA2, locale);
    const uint8_t d1 = selectionOf(*fD1, locale);
    const uint8_t d2 = selectionOf(*fD2, locale);
    const uint8_t c1 = selectionOf(*fC1, locale);
    const uint8_t c2 = selectionOf(*fC2, locale);

    fA1->ValueList = BuildStatusOutputList(context, a2, d1, d2, c1, c2);
    fA2->ValueList = BuildStatusOutputList(context, a1, d1, d2, c1, c2);
    fD1->ValueList = BuildStatusOutputList(context, a1, a2, d2, c1, c2);
    fD2->ValueList = BuildStatusOutputList(context, a1, a2, d1, c1, c2);
    fC1->ValueList = BuildControlInputList(context, c2, a1, a2, d1, d2);
    fC2->ValueList = BuildControlInputList(context, c1, a1, a2, d1, d2);

    // The inverse of A1 is offered on A2 only, the inverse of D1 on D2 only, and the second
    // pulse output's functions never on A1.
    removeListEntry(context, "function_A1", inverseA1);
    removeListEntry(context, "function_A1", inverseD1);
    removeListEntry(context, "function_A1", signP2);
    removeListEntry(context, "function_A1", overflowP2);
    removeListEntry(context, "function_A2", inverseD1);
    removeListEntry(context, "function_D1", inverseA1);
    removeListEntry(context, "function_D1", inverseD1);
    removeListEntry(context, "function_D2", inverseA1);

    static constexpr const char* statusOutputs[] = {"function_A1", "function_A2", "function_D1",
                                                    "function_D2"};
    if (holds(*ruleElement(context, "CMD130/empty_pipe_mode"), 0, locale)) {
        for (const char* output : statusOutputs) {
            removeListEntry(context, output, emptyPipe);
        }
    }
    constexpr double terminalIsPulseOutput = 2;
    if (!holds(*ruleElement(context, "CMD132/type_of_terminal_A1"), terminalIsPulseOutput,
               locale)) {
        for (const char* output : {"function_A2", "function_D1", "function_D2"}) {
            removeListEntry(context, output, signP2);
            removeListEntry(context, output, overflowP2);
        }
    } else {
        removeListEntry(context, "function_A2", inverseA1);
    }

    if (notify) {
        for (const auto& function : {fA1, fA2, fD1, fD2, fC1, fC2}) {
            notifyElement(context, *function);
        }
    }
}

void ReplaceListEntry(kpm::DTMContext& context, const std::string& elementName, int32_t code,
                      std::string& replacement) {
    const auto target = ruleElement(context, elementName);
    const std::string& list = target->ValueList;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find('|', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = list.size();
        }
        if (entryCode(std::string_view(list).substr(start, end - start)) == code) {
            if (!last && !replacement.empty()) {
                replacement += "|";
            }
            // The text after the entry's closing "|" follows the replacement.
            const std::size_t after = last ? list.size() : end + 1;
            target->ValueList = list.substr(0, start) + replacement + list.substr(after);
            return;
        }
        start = end + 1;
    }
}

} // namespace dtm
