/*
 * Checks how a text such as "0:Off|1:On" is taken apart: bars separate the fields, and the first
 * colon in a field parts its code from its text. The tables run one list through both listedCodes
 * and codeListEntries, so the two views of a list are held against each other. Lookup by code and
 * the position of an entry in its list are tested on top of that, and listFields covers
 * bar-separated text without codes.
 */
#include "base/CodeList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(CodeListTest, aListGivesItsCodesAndTextsInOrder) {
    struct Case {
        const char* list;
        std::vector<int32_t> codes;
        std::vector<std::string> texts;
    };
    // The codes can be fewer than the texts: "x:no code" and "99999999999:too large", which
    // exceeds int32_t, stay entries but add no number.
    const std::vector<Case> cases{
        {"", {}, {}},
        {"0:Off|2:Forward flow|10:Reverse flow",
         {0, 2, 10},
         {"Off", "Forward flow", "Reverse flow"}},
        // The function lists write a code with the blank of its sign place.
        {" 5:Outputs to zero| 6:Hold outputs|191:Off",
         {5, 6, 191},
         {"Outputs to zero", "Hold outputs", "Off"}},
        {"  3 :Three|-1:minus one", {3, -1}, {"Three", "minus one"}},
        // A field without ":" is no entry; a code that is no whole number has no number.
        {"1:one|x:no code|:empty|3|4:four|2.5:half|+7:plus",
         {1, 4},
         {"one", "no code", "empty", "four", "half", "plus"}},
        {"5:a:b:c|12:Pulses/s (Hz)|", {5, 12}, {"a:b:c", "Pulses/s (Hz)"}},
        {"99999999999:too large|7:", {7}, {"too large", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(vb::listedCodes(c.list), c.codes);
        std::vector<std::string> texts;
        for (const vb::CodeListEntry& entry : vb::codeListEntries(c.list)) {
            texts.emplace_back(entry.text);
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(CodeListTest, aCodeFindsTheTextOfItsFirstEntry) {
    struct Case {
        const char* list;
        int32_t code;
        std::optional<std::string_view> text;
    };
    const std::vector<Case> cases{
        {" 248:All errors| 249:No errors", 248, "All errors"},
        {"1:first|1:second", 1, "first"},
        {"0:Off|1:On", 2, std::nullopt},
        {"x:bad|2:two", -1, std::nullopt},
        {"7:", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + std::to_string(c.code));
        EXPECT_EQ(vb::codeListText(c.list, c.code), c.text);
    }
}

TEST(CodeListTest, anEntryKnowsWhereItStandsForItsReplacement) {
    const std::string_view list = "0:Off| 248:All errors|3:x";
    const std::vector<vb::CodeListEntry> entries = vb::codeListEntries(list);
    // Stops the test here on a wrong count, since the lines below index the entries.
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[1].codeText, "248");
    // The range spans the whole field with its leading blank but no bar: offset 6, length 15.
    EXPECT_EQ(list.substr(entries[1].offset, entries[1].length), " 248:All errors");
    EXPECT_EQ(list.substr(entries[2].offset, entries[2].length), "3:x");
}

TEST(CodeListTest, aBitPatternSplitsIntoItsFieldsEmptyOnesToo) {
    EXPECT_EQ(vb::listFields(""), std::vector<std::string_view>{});
    EXPECT_EQ(vb::listFields("1"), std::vector<std::string_view>{"1"});
    // Four bars make five fields, while the empty text above makes none.
    EXPECT_EQ(vb::listFields("1|0||1|"), (std::vector<std::string_view>{"1", "0", "", "1", ""}));
}

} // namespace
