// The "parameters" section of the shipped dictionary against the catalogue: every element has
// its texts in both languages, and every code list reads as the element's codes.
#include "base/Ascii.h"
#include "catalogue/CatalogueTable.h"
#include "kpm/RuntimeDictionary.h"
#include "os/Process.h"
#include "support/FakeContext.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace dtm {
namespace {

// Compares the "parameters" section of the shipped dictionary with the catalogue's rows and with
// two tables of codes kept here. The fixture loads the dictionary for each of its tests, and
// parametersOf selects a language and returns its section, so a test finishes one language before
// it turns to the next. parseCodeList splits a list attribute into entries and reports slips of
// form, while codesOf and textOf prepare the entries for comparison. One test works on the tables
// and the rows alone and needs no dictionary.
constexpr int32_t kEnglish = 9;
constexpr int32_t kGerman = 7;
constexpr int32_t kLanguages[] = {kEnglish, kGerman};

// One entry of a code list: its code and its text.
struct CodeEntry {
    int32_t code = 0;
    std::string text;
};

// Reads a code list more strictly than the elements do, so that a slip in the dictionary shows
// instead of being skipped: every entry needs a decimal code, a ":" and a text, and no code may
// stand twice. Problems are reported as test failures.
std::vector<CodeEntry> parseCodeList(std::string_view list) {
    // Entries come back in the order of the list. One with a repeated code or an empty text is
    // reported but kept; one without a readable code is reported and left out. An empty list gives
    // no entries and no failure.
    std::vector<CodeEntry> entries;
    std::set<int32_t> seen;
    // getline yields no last empty piece after a closing bar: "0:No|" gives just "0:No". The loop
    // below could not notice the bar, so it is checked up front.
    if (!list.empty() && list.back() == '|') {
        ADD_FAILURE() << "list ends with an empty entry";
    }
    std::istringstream stream{std::string(list)};
    std::string entry;
    while (std::getline(stream, entry, '|')) {
        const std::size_t colon = entry.find(':');
        int32_t code = 0;
        // Without a colon, find returns npos, the largest value of its type. Taking the smaller of
        // it and the size keeps the end pointer inside the entry.
        const char* const codeEnd = entry.data() + std::min(colon, entry.size());
        // from_chars skips no blanks and stops at the first character that is not a digit. For "12
        // :Text" it reads 12 and stops at the blank, so rest differs from codeEnd and the entry is
        // refused. A code too large for 32 bits comes back as an error.
        auto [rest, error] = std::from_chars(entry.data(), codeEnd, code);
        if (colon == std::string::npos || colon == 0 || error != std::errc() || rest != codeEnd) {
            ADD_FAILURE() << "entry without a decimal code: \"" << entry << "\"";
            continue;
        }
        if (!seen.insert(code).second) {
            ADD_FAILURE() << "code " << code << " stands twice";
        }
        if (colon + 1 == entry.size()) {
            ADD_FAILURE() << "code " << code << " has no text";
        }
        // The first colon ends the code; further colons belong to the text.
        entries.push_back({code, entry.substr(colon + 1)});
    }
    return entries;
}

std::vector<int32_t> codesOf(const std::vector<CodeEntry>& entries) {
    std::vector<int32_t> codes;
    for (const CodeEntry& entry : entries) {
        codes.push_back(entry.code);
    }
    // Sorted because a list may name its codes in any order, while the tables below are ascending.
    // A code that stands twice stays twice and so fails the comparison as well.
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Returns the text of the first entry with this code. An absent code gives "", which callers take
// as a missing text.
std::string textOf(const std::vector<CodeEntry>& entries, int32_t code) {
    for (const CodeEntry& entry : entries) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "";
}

// Both ends are included: codeRange(112, 116) gives 112, 113, 114, 115 and 116. A first code above
// the last gives an empty list.
std::vector<int32_t> codeRange(int32_t first, int32_t last) {
    std::vector<int32_t> codes;
    for (int32_t code = first; code <= last; ++code) {
        codes.push_back(code);
    }
    return codes;
}

// The code lists here and in the maps below have to be ascending. They are compared with the
// sorted result of codesOf, and one test takes the last code as the largest.
const std::vector<int32_t> kNoYes{0, 1};
const std::vector<int32_t> kStatusOutputFunctions{1,  2,  5,   20,  22,  23,  38,  39,
                                                  46, 47, 191, 199, 215, 248, 251, 255};
const std::vector<int32_t> kControlInputFunctions{5, 6, 20, 55, 184, 191};
const std::vector<int32_t> kOutputFunctions{0, 2, 10, 18};

// Every element whose dictionary entry carries a value list, with the codes its list names:
// the device's codes for the element (the lists the rules build are not here).
const std::map<std::string, std::vector<int32_t>>& valueListCodes() {
    // Built on the first call and then shared. Callers compare an iterator from one call with
    // end() from another, which works only because both calls return the same map. For a
    // bit-encoded element the numbers are bit numbers and not values.
    static const std::map<std::string, std::vector<int32_t>> codes{
        {"~/Address", codeRange(0, 15)},
        {"DecPlacesCount", codeRange(0, 6)},
        {"DevState", codeRange(0, 7)},
        {"CMD148/language", codeRange(0, 4)},
        {"CMD148_observe/language", codeRange(0, 4)},
        {"CMD130/ac_dc_mode", kNoYes},
        {"CMD130/empty_pipe_mode", codeRange(0, 3)},
        {"CMD050/primary_variable_code", codeRange(0, 4)},
        {"CMD050/secondary_variable_code", codeRange(0, 4)},
        {"UC015/password_control", kNoYes},
        {"CMD134/cutoff_control", kNoYes},
        {"CMD132/type_of_terminal_A1", {2, 3}},
        {"CMD132_observe/type_of_terminal_A1", {2, 3}},
        {"AO1_function", kOutputFunctions},
        {"AO2_function", kOutputFunctions},
        {"AO3_function", kOutputFunctions},
        {"CMD140/rev_range_indicator", {0, 32}},
        {"CMD142/pulse_type_P", {0, 1}},
        {"CMD142_P2/pulse_type_P2", {0, 1}},
        {"CMD142/pulse_ctrl_P", {0, 250, 255}},
        {"CMD142_P2/pulse_ctrl_P2", {0, 250, 255}},
        {"observe_function_C1", kControlInputFunctions},
        {"observe_function_C2", kControlInputFunctions},
        {"observe_function_A1", kStatusOutputFunctions},
        {"observe_function_A2", kStatusOutputFunctions},
        {"observe_function_D1", kStatusOutputFunctions},
        {"observe_function_D2", kStatusOutputFunctions},
        {"CMD156/trip_point_1_fct", {2, 10}},
        {"CMD156/trip_point_2_fct", {2, 10}},
        {"CMD146/sign_of_measurements", kNoYes},
        {"CMD146/field_current", kNoYes},
        {"CMD146/field_frequency", codeRange(0, 5)},
        {"CMD146/selftest_mode", codeRange(0, 3)},
        {"CMD146/adc_gain", codeRange(0, 7)},
        {"CMD146/special_filter_mode", codeRange(0, 3)},
        {"CMD146/empty_pipe_fct", {0, 1, 2, 9}},
        {"CMD146/line_frequency", kNoYes},
        {"CMD146/application", codeRange(0, 3)},
        {"CMD146/display_message", {0, 1, 2, 3, 255}},
        {"CC048/device_fatal_error", kNoYes},
        {"CC048/epipe_parameter_error", kNoYes},
        {"CC048/counter_overflow", kNoYes},
        {"CC048/power_fail_detected", kNoYes},
        {"CC048/selftest_over", kNoYes},
        {"CC048/local_user", kNoYes},
        {"CC048/empty_pipe_detected", kNoYes},
        {"CC048/adc_overranged", kNoYes},
        {"CC048/adc_field_error", kNoYes},
        {"CC048/adc_gain_error", kNoYes},
        {"CC048/adc_parameter_error", kNoYes},
        {"CC048/adc_hardware_error", kNoYes},
        {"CC048/i_open", kNoYes},
        {"CC048/i_short", kNoYes},
        {"CC048/pulse_output_P2_overranged", kNoYes},
        {"CC048/pulse_output_P_overranged", kNoYes},
        {"CC048/current_output_overranged", kNoYes},
        {"CC048/pulse_output_P2_fixed", kNoYes},
        {"CC048/pulse_output_P_fixed", kNoYes},
        {"CC048/current_output_fixed", kNoYes},
        {"CMD153/control_C1_state", kNoYes},
        {"CMD153/control_C2_state", kNoYes},
        {"CMD153/status_A1_state", kNoYes},
        {"CMD153/status_A2_state", kNoYes},
        {"CMD153/status_D1_state", kNoYes},
        {"CMD153/status_D2_state", kNoYes},
        {"OY811/euryhrma_control", kNoYes},
        {"CC066/number", {1, 2, 3}},
    };
    return codes;
}

// The response codes that a write of these elements may bring and that the device-read rules
// accept: the element's list (and, for a field written with its group, the group's) must give
// them their texts.
const std::map<std::string, std::vector<int32_t>>& toleratedResponseCodes() {
    // The lists have to be complete: an element's own list in the dictionary must name exactly
    // these codes, so both an extra and a missing one fail.
    static const std::map<std::string, std::vector<int32_t>> codes{
        {"CMD130/tube_diameter", codeRange(112, 116)},
        {"UC015/", {112, 113}},
        {"UC015/flow_urv", {112, 113}},
        {"AO3_function", {2}},
    };
    return codes;
}

class ParameterTexts : public ::testing::Test {
protected:
    void SetUp() override {
        os::Process::instance().programFolder().set(m_folder.path());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // dictionary that did not load. TearDown still runs and resets the folder.
        ASSERT_TRUE(m_dictionary.Load(m_context, "DTMDictionary"));
    }
    void TearDown() override { os::Process::instance().programFolder().reset(); }

    pugi::xml_node parametersOf(int32_t language) {
        // A function that returns a value cannot use the ASSERT macros, so a failed selection is
        // recorded and the test goes on.
        EXPECT_TRUE(m_dictionary.SelectLanguage(language, false));
        return m_dictionary.GetSection("parameters");
    }

    // The attribute of key's entry in the selected language ("" when the entry lacks it).
    std::string attributeOf(pugi::xml_node section, const std::string& key, const char* attribute) {
        // An unknown key also gives "", because an empty pugixml node returns an empty attribute
        // whose value is "".
        return m_dictionary.FindEntry(section, key).attribute(attribute).value();
    }

    testsupport::ProgramFolder m_folder;
    testsupport::FakeContext m_context;
    kpm::RuntimeDictionary m_dictionary;
};

TEST_F(ParameterTexts, everyCatalogueElementHasALabelADescriptionAndAHelpInBothLanguages) {
    for (int32_t language : kLanguages) {
        const pugi::xml_node section = parametersOf(language);
        ASSERT_TRUE(section) << "language " << language;
        for (const CatalogueRow& row : catalogueRows()) {
            const std::string key(row.key);
            SCOPED_TRACE("language " + std::to_string(language) + ", key " + key);
            const pugi::xml_node entry = m_dictionary.FindEntry(section, key);
            ASSERT_TRUE(entry);
            // pugixml returns "" for an absent attribute, so a missing text and an empty one fail
            // alike.
            EXPECT_STRNE(entry.attribute("label").value(), "");
            EXPECT_STRNE(entry.attribute("description").value(), "");
            EXPECT_STRNE(entry.attribute("help").value(), "");
        }
    }
}

TEST_F(ParameterTexts, theSectionHoldsEachCatalogueKeyOnceInKeyOrderAndNoOtherKey) {
    std::set<std::string> catalogueKeys;
    for (const CatalogueRow& row : catalogueRows()) {
        catalogueKeys.emplace(row.key);
    }
    for (int32_t language : kLanguages) {
        SCOPED_TRACE("language " + std::to_string(language));
        std::vector<std::string> keys;
        for (pugi::xml_node entry : parametersOf(language).children("entry")) {
            keys.emplace_back(entry.attribute("key").value());
        }
        // Strings compare byte by byte, so capitals come before small letters and "~" after both:
        // "~/Tag" has to stand behind "UC015/flow_urv".
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), catalogueKeys);
        // The sets above swallow repeated keys. Only the count shows that an entry stands twice.
        EXPECT_EQ(keys.size(), catalogueKeys.size());
    }
}

TEST_F(ParameterTexts, valueListsNameExactlyTheDeviceCodesOfTheirElements) {
    std::map<std::string, std::vector<int32_t>> englishCodes;
    for (int32_t language : kLanguages) {
        const pugi::xml_node section = parametersOf(language);
        std::set<std::string> listed;
        for (pugi::xml_node entry : section.children("entry")) {
            const std::string key = entry.attribute("key").value();
            const pugi::xml_attribute list = entry.attribute("valueList");
            // Only entries that carry the attribute are compared here. The loop at the end finds
            // those that should carry one and do not.
            if (!list) {
                continue;
            }
            SCOPED_TRACE("language " + std::to_string(language) + ", key " + key);
            listed.insert(key);
            const std::vector<int32_t> codes = codesOf(parseCodeList(list.value()));
            auto expected = valueListCodes().find(key);
            // This has to end the test, since the iterator is dereferenced next.
            ASSERT_NE(expected, valueListCodes().end()) << "value list of an element not coded";
            EXPECT_EQ(codes, expected->second);
            // English comes first in kLanguages, so its codes are on record when German is
            // compared. A list that only German has meets an empty vector here and fails.
            if (language == kEnglish) {
                englishCodes[key] = codes;
            } else {
                EXPECT_EQ(codes, englishCodes[key]) << "the languages name different codes";
            }
        }
        // The opposite direction: each element of the table must have been met with a list in this
        // language.
        for (const auto& [key, codes] : valueListCodes()) {
            EXPECT_TRUE(listed.count(key)) << key << " has no value list in " << language;
        }
    }
}

// A coded element starts on a code that its list names, and its list names no code that its
// bits in the device's byte cannot hold.
TEST(CodedElements, listTheirInitialCodeAndOnlyCodesTheirBitsCanHold) {
    for (const CatalogueRow& row : catalogueRows()) {
        const auto listed = valueListCodes().find(std::string(row.key));
        // Rows without a value list have nothing to compare, and the numbers of a bit-encoded row
        // name bits, so the limit below does not apply to them.
        if (listed == valueListCodes().end() || row.bitEncoding) {
            continue;
        }
        SCOPED_TRACE(std::string(row.key));
        const std::vector<int32_t>& codes = listed->second;
        // The initial value is looked at for rows of this kind only; the check of the largest code
        // applies to the others too.
        if (row.kind == CatalogueRowKind::Element) {
            const auto initial = static_cast<int32_t>(row.initial.number);
            EXPECT_NE(std::find(codes.begin(), codes.end(), initial), codes.end())
                << "initial code " << initial;
        }
        // The number of mask bits sets the limit, wherever they lie in the byte. Three bits give
        // (1 << 3) - 1 = 7, enough for a list from 0 to 7; one bit gives 1, enough for 0 and 1.
        const int32_t largest = (1 << std::popcount(row.accessMask)) - 1;
        EXPECT_LE(codes.back(), largest);
    }
}

TEST_F(ParameterTexts, bitListsNameBitNumbersOnly) {
    for (int32_t language : kLanguages) {
        const pugi::xml_node section = parametersOf(language);
        for (const CatalogueRow& row : catalogueRows()) {
            if (!row.bitEncoding) {
                continue;
            }
            const std::string key(row.key);
            SCOPED_TRACE("language " + std::to_string(language) + ", key " + key);
            const std::vector<CodeEntry> bits =
                parseCodeList(attributeOf(section, key, "valueList"));
            // An empty list would pass the loop below without a single check.
            ASSERT_FALSE(bits.empty());
            for (const CodeEntry& bit : bits) {
                // 0 to 31 are the bit numbers of a 32-bit word.
                EXPECT_GE(bit.code, 0);
                EXPECT_LE(bit.code, 31);
            }
        }
    }
}

TEST_F(ParameterTexts, commandErrorListsGiveTheToleratedAndTheGeneralResponseCodesTheirTexts) {
    // The general HART response codes, among them 130: code 2 with bit 7 set.
    const std::vector<int32_t> general{1, 2, 3, 4, 5, 6, 7, 16, 32, 64, 130};
    for (int32_t language : kLanguages) {
        const pugi::xml_node section = parametersOf(language);
        SCOPED_TRACE("language " + std::to_string(language));

        // The list of "~/Tag" serves as the general one, against which the lists of the other
        // elements are held.
        const std::vector<CodeEntry> fallback =
            parseCodeList(attributeOf(section, "~/Tag", "cmdErrList"));
        for (int32_t code : general) {
            EXPECT_NE(textOf(fallback, code), "") << "general code " << code;
        }

        // Gathers the keys that may carry a list, for the last check of this language. The general
        // list's own key has to be in it from the start.
        std::set<std::string> listed{"~/Tag"};
        for (const auto& [key, tolerated] : toleratedResponseCodes()) {
            SCOPED_TRACE("key " + key);
            listed.insert(key);
            const std::vector<CodeEntry> own =
                parseCodeList(attributeOf(section, key, "cmdErrList"));
            // Equal and not merely contained: a general code in an element's own list would fail
            // here.
            EXPECT_EQ(codesOf(own), tolerated);
            // A tolerated text that the general list also gives another code would let that
            // code pass as tolerated.
            for (const CodeEntry& entry : fallback) {
                // A code that is itself tolerated may read the same in both lists. AO3_function
                // tolerates 2, which is a general code as well.
                if (std::find(tolerated.begin(), tolerated.end(), entry.code) != tolerated.end()) {
                    continue;
                }
                for (int32_t code : tolerated) {
                    EXPECT_FALSE(vb::detail::equalsIgnoringAsciiCase(textOf(own, code), entry.text))
                        << "code " << code << " reads like general code " << entry.code;
                }
            }
        }

        // The range values are written as one group, whose text the upper range value is
        // compared with when the device answers with a tolerated code.
        const std::vector<CodeEntry> group =
            parseCodeList(attributeOf(section, "UC015/", "cmdErrList"));
        const std::vector<CodeEntry> field =
            parseCodeList(attributeOf(section, "UC015/flow_urv", "cmdErrList"));
        // Two absent texts would be equal too, but the loop above has already checked that both
        // lists name 112 and 113.
        for (int32_t code : {112, 113}) {
            EXPECT_TRUE(
                vb::detail::equalsIgnoringAsciiCase(textOf(group, code), textOf(field, code)))
                << code;
        }

        // Goes through the whole section, so a list added to some other element shows up until its
        // codes are entered in the table above.
        for (pugi::xml_node entry : section.children("entry")) {
            const std::string key = entry.attribute("key").value();
            if (entry.attribute("cmdErrList")) {
                EXPECT_TRUE(listed.count(key)) << key << " has a command-error list of its own";
            }
        }
    }
}

} // namespace
} // namespace dtm
