/*
 * Checks the catalogue's table of rows without building any data elements from it. The tests read
 * the table through catalogueRows() and look at the position of the rows, their kinds, the group
 * each row is filed in and the way its texts are held. Expected keys and groups are written out
 * here as literals, so moving, adding or regrouping rows in the table can mean changing these
 * lists and totals as well. Several tests first find a row by its key and then compare its fields.
 */
#include "catalogue/CatalogueTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

namespace dtm {
namespace {

// The list is a sample of positions, not the whole table: between {8, "CMD148/"} and {14,
// "CMD148_observe/"}, rows 9 to 13 have no key check of their own. A row inserted at 9 still
// shows, because the listed rows after it move by one and no longer match their numbers.
TEST(CatalogueTable, rowsStandInTheBuildOrderOfTheDevice) {
    struct Case {
        std::size_t number; // counted from 1, as the build order counts
        std::string_view key;
    };
    constexpr Case cases[] = {
        {1, "~/Tag"},
        {7, "DevState"},
        {8, "CMD148/"},
        {14, "CMD148_observe/"},
        {20, "flow_vars_units"},
        {21, "UC001_observe/"},
        {24, "observe_flow_value"},
        {25, "characteristic_flow_value"},
        {26, "CMD130/"},
        {30, "CMD050/"},
        {33, "UC015/"},
        {39, "UC015_observe/"},
        {40, "UC015_observe/flow_urv"},
        {41, "observe_flow_urv"},
        {42, "UC015_observe/flow_lrv"},
        {43, "observe_flow_lrv"},
        {44, "total_vars_units"},
        {45, "CMD033/"},
        {48, "CMD033/positive_tot_value"},
        {49, "observe_positive_tot_value"},
        {50, "CMD033/negative_tot_value"},
        {51, "observe_negative_tot_value"},
        {52, "CMD033/tots_sum_value"},
        {53, "observe_tots_sum_value"},
        {54, "CMD134/"},
        {58, "CMD132/"},
        {60, "CMD132_observe/"},
        {62, "AO1_function"},
        {65, "CMD140/"},
        {72, "CMD142/"},
        {77, "CMD142_P2/"},
        {82, "CMD159/pulse_value_P"},
        {83, "CMD159/pulse_value_P2"},
        {84, "function_C1"},
        {90, "observe_function_C1"},
        {95, "observe_function_D2"},
        {96, "CMD156/"},
        {104, "CMD146/"},
        {118, "message"},
        {119, "UC013/"},
        {123, "final_assembly_number"},
        {124, "UC014/"},
        {128, "response_preambles"},
        {129, "UC000/"},
        {138, "CMD002/"},
        {141, "CC048/"},
        {162, "DIS1/"},
        {165, "ADC/"},
        {168, "RS/"},
        {171, "IO1/"},
        {174, "CMD153/"},
        {181, "AO2_analog_value"},
        {183, "UC006"},
        {184, "CC036"},
        {187, "CC136"},
        {188, "CC137"},
        {189, "SC150/"},
        {192, "CC151"},
        {193, "SC152"},
        {194, "CC041"},
        {195, "CC042"},
        {196, "CC066/"},
        {200, "CC066_unfix/"},
        {203, "CC066_unfix/a3"},
    };
    const auto rows = catalogueRows();
    // This has to be an ASSERT: the loop below indexes up to rows[202], which a shorter table
    // would not have.
    ASSERT_EQ(rows.size(), 203u);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        // Numbers start at 1 and the index at 0, so {1, "~/Tag"} reads rows[0] and {203,
        // "CC066_unfix/a3"} reads rows[202].
        EXPECT_EQ(rows[c.number - 1].key, c.key);
    }
}

// The three totals add up to the size of the table, 176 + 20 + 7 = 203, so a new row of one of
// these kinds changes its total here as well as the size checked in the test above.
TEST(CatalogueTable, elementsComeFromTheFactoryFunctionsTheDeviceNeeds) {
    std::size_t made = 0;
    std::size_t statusBits = 0;
    std::size_t copies = 0;
    for (const auto& row : catalogueRows()) {
        switch (row.kind) {
        case CatalogueRowKind::Element:
            ++made;
            break;
        case CatalogueRowKind::StatusBit:
            ++statusBits;
            EXPECT_EQ(catalogueGroupOf(row), "CC048/") << row.key;
            break;
        case CatalogueRowKind::Copy:
            ++copies;
            // A copy such as "observe_flow_value" is in no group, even though the key of its
            // source, "UC001_observe/flow_value", has a prefix ending in a slash.
            EXPECT_EQ(catalogueGroupOf(row), "") << row.key;
            break;
        }
    }
    EXPECT_EQ(made, 176u);
    EXPECT_EQ(statusBits, 20u);
    EXPECT_EQ(copies, 7u);
}

TEST(CatalogueTable, groupMembershipFollowsTheKeyUnlessTheCatalogueNamesAGroup) {
    struct Case {
        std::string_view key;
        std::string_view group;
    };
    // "CMD148/user_vol_text" is filed by its key up to the slash, while the node "CMD148/" is not
    // a member of itself. "OY811/euryhrma" belongs to "SC150/" because its row names that group,
    // whatever its own prefix says.
    constexpr Case cases[] = {
        {"CMD148/user_vol_text", "CMD148/"},
        {"CMD148/", ""},
        {"~/Tag", ""},
        {"CMD159/pulse_value_P", ""}, // no group node "CMD159/"
        {"OY811/euryhrma_control", "SC150/"},
        {"OY811/euryhrma", "SC150/"},
        {"CC066_unfix/a3", "CC066_unfix/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        const CatalogueRow* found = nullptr;
        // row must stay a reference: found keeps its address and is compared with other table
        // addresses below, which the address of a loop copy would not allow.
        for (const auto& row : catalogueRows()) {
            if (row.key == c.key) {
                found = &row;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(catalogueGroupOf(*found), c.group);
        // A row that is not the table's own is judged by its contents alike.
        const CatalogueRow copy = *found;
        EXPECT_EQ(catalogueGroupOf(copy), c.group);
        // The group's row is the table's group node of that key, made before the row.
        for (const CatalogueRow* row : {found, &copy}) {
            const CatalogueRow* groupRow = catalogueGroupRowOf(*row);
            if (c.group.empty()) {
                EXPECT_EQ(groupRow, nullptr);
                continue;
            }
            ASSERT_NE(groupRow, nullptr);
            EXPECT_TRUE(isGroupNode(*groupRow));
            EXPECT_EQ(groupRow->key, c.group);
            // The bound is found even when row is the copy, because ordering pointers is only
            // meaningful inside one array. With the next check it places the group row between the
            // table's first row and the member.
            EXPECT_LT(groupRow, found);
            EXPECT_GE(groupRow, catalogueRows().data());
        }
    }
}

// The library's rows hold their texts as places in the catalogue's block (no addresses to fix up
// when it is loaded); read back they give the texts the catalogue was written with.
TEST(CatalogueTable, rowsReadTheirTextsFromTheCataloguesBlock) {
    struct Case {
        std::string_view key;
        std::string_view source;
        std::string_view group;
        std::string_view initialText;
    };
    // source and group hold what the row states, not what is derived from it:
    // "CMD148/user_vol_text" has an empty group here although catalogueGroupOf() files it under
    // "CMD148/". The source of "characteristic_flow_value" is a row that has a source itself.
    constexpr Case cases[] = {
        {"~/Tag", "", "", ""},
        {"CMD148/user_vol_text", "", "", "LITER"},
        {"CMD148_observe/user_time_text", "", "", "HR_"},
        {"observe_flow_value", "UC001_observe/flow_value", "", ""},
        {"characteristic_flow_value", "observe_flow_value", "", ""},
        {"OY811/euryhrma", "", "SC150/", ""},
        {"DIS1/Ident", "", "", ""},
        {"CC066_unfix/a3", "", "", ""},
    };
    for (const auto& row : catalogueRows()) {
        // Two ranges with a minimum and a maximum each supply four of the eight texts. They are
        // checked in each row, whether or not the row uses them.
        for (const CatalogueText* text :
             {&row.key, &row.source, &row.group, &row.initial.text, &row.ranges.items[0].min.text,
              &row.ranges.items[0].max.text, &row.ranges.items[1].min.text,
              &row.ranges.items[1].max.text}) {
            EXPECT_TRUE(text->isInBlock()) << row.key;
            EXPECT_EQ(text->view().size(), text->size()) << row.key;
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        const CatalogueRow* found = nullptr;
        for (const auto& row : catalogueRows()) {
            if (row.key.view() == c.key) {
                found = &row;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found->key), c.key);
        EXPECT_EQ(found->source.view(), c.source);
        EXPECT_EQ(found->group.view(), c.group);
        EXPECT_EQ(found->initial.text.view(), c.initialText);
    }
}

// A text reads, compares and prints the same whether it is held by its address or as a place in
// the catalogue's block.
TEST(CatalogueText, readsTheSameByAddressAndFromTheBlock) {
    const CatalogueRow* litre = nullptr;
    for (const auto& row : catalogueRows()) {
        if (row.key == "CMD148/user_vol_text") {
            litre = &row;
        }
    }
    ASSERT_NE(litre, nullptr);
    struct Case {
        CatalogueText held;
        std::string_view reads;
    };
    // "LITER" and the key each appear once from the table and once from a literal, so both ways of
    // holding a text meet the same expectations. The last two entries are texts of length zero,
    // one made by default and one from a literal.
    const Case cases[] = {
        {litre->initial.text, "LITER"},
        {CatalogueText("LITER"), "LITER"},
        {litre->key, "CMD148/user_vol_text"},
        {CatalogueText(std::string_view("CMD148/user_vol_text")), "CMD148/user_vol_text"},
        {CatalogueText(), ""},
        {CatalogueText(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reads));
        EXPECT_EQ(c.held.view(), c.reads);
        EXPECT_EQ(static_cast<std::string_view>(c.held), c.reads);
        EXPECT_EQ(c.held.size(), c.reads.size());
        EXPECT_EQ(c.held.empty(), c.reads.empty());
        // The right side is held by address, so for the two table texts this compares across the
        // two forms.
        EXPECT_TRUE(c.held == CatalogueText(c.reads));
        // back() needs at least one character, so the zero-length texts skip it.
        if (!c.reads.empty()) {
            EXPECT_EQ(c.held.back(), c.reads.back());
        }
        std::ostringstream printed;
        printed << c.held;
        EXPECT_EQ(printed.str(), c.reads);
    }
    // Guards against an equality that holds for everything: "LITER" from the block and "HR_" held
    // by address must differ.
    EXPECT_FALSE(litre->initial.text == CatalogueText("HR_"));
    EXPECT_FALSE(CatalogueText("LITER").isInBlock());
}

} // namespace
} // namespace dtm
