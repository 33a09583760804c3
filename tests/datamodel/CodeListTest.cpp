/*
 * Checks how a data element turns a number into text by means of lists of "code:text" entries
 * separated by bars. A plain lookup returns the text of one entry, while bBitEncoding makes a
 * value list show the state of each listed bit. ValueList and CmdErrList share the syntax, but the
 * bit flag affects ValueList alone.
 */
#include "datamodel/clsDataElement.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using dtm::clsDataElement;

TEST(CodeLists, aCodeGivesTheTextOfItsFirstEntryOrNothing) {
    struct Case {
        const char* list;
        int32_t code;
        const char* text;
    };
    // Only the first colon splits an entry, so "5:a:b:c" gives "a:b:c". Blanks before a code are
    // skipped, and an unreadable code such as "x" matches nothing, not even -1.
    const std::array cases{
        Case{"0:Off|1:On", 1, "On"},
        Case{"0:Off|1:On", 2, ""},
        Case{"0:Off|1:On|", 0, "Off"},
        Case{"|  3:Three| 4:Four", 4, "Four"},
        Case{"0:2.5 mm 1/10 inch|", 0, "2.5 mm 1/10 inch"},
        Case{"5:a:b:c", 5, "a:b:c"},
        Case{"1:first|1:second", 1, "first"},
        Case{"x:bad|2:two", -1, ""},
        Case{"no colon|7:", 7, ""},
        Case{"", 0, ""},
        Case{"-1:minus one", -1, "minus one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + std::to_string(c.code));
        clsDataElement e;
        e.ValueList = c.list;
        e.CmdErrList = c.list;
        EXPECT_EQ(e.GetStrValueFromIdxList(c.code), c.text);
        EXPECT_EQ(e.GetStrCommandErrorFromIndex(c.code), c.text);
    }
}

TEST(CodeLists, aBitListShowsTheStateOfEveryListedBitInListOrder) {
    struct Case {
        const char* list;
        int32_t value;
        const char* text;
    };
    // The number before the colon is a bit position, not a value: 2 sets bit 1 and so marks "On".
    // Positions outside 0 to 31 are left out together with their separator.
    const std::array cases{
        Case{"0:Off|1:On", 1, "[x] Off, [ ] On"},
        Case{"0:Off|1:On", 3, "[x] Off, [x] On"},
        Case{"0:Off|1:On", 0, "[ ] Off, [ ] On"},
        Case{"1:On|0:Off|", 2, "[x] On, [ ] Off"},
        Case{"31:Top|30:Next", static_cast<int32_t>(0x80000000), "[x] Top, [ ] Next"},
        Case{"32:Beyond|-1:Below|2:Two", 4, "[x] Two"},
        Case{"32:Beyond", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + std::to_string(c.value));
        clsDataElement e;
        e.ValueList = c.list;
        e.bBitEncoding = true;
        EXPECT_EQ(e.GetStrValueFromIdxList(c.value), c.text);
    }
}

TEST(CodeLists, commandErrorsAreNeverReadAsABitList) {
    clsDataElement e;
    e.CmdErrList = "0:Off|1:On";
    e.bBitEncoding = true;
    EXPECT_EQ(e.GetStrCommandErrorFromIndex(1), "On");
}

} // namespace
