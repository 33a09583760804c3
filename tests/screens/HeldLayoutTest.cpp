/*
 * Checks that heldLayout returns a layout equal to the one it was made from, by comparing each
 * held item with its written original, texts through layout_form::eachText and the other fields
 * one by one. A field added to LayoutItem needs a value and a comparison here to be covered.
 */
#include "screens/WindowLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace dtm {
namespace {

// Values differ from field to field among the texts and the positions where possible, so that two
// fields swapped on the way would show up. The second item of kWritten covers the defaults.
constexpr LayoutItem textsAndNumbers() {
    LayoutItem item;
    item.kind = ui::ControlKind::Parameter;
    item.className = "ctlParameter";
    item.name = "ctlParameter";
    item.index = 7;
    item.parent = "fraFlow";
    item.parentIndex = 2;
    item.page = 1;
    item.caption = "Flow";
    item.captionKey = "fraFlow";
    item.parameterTag = "CMD130/tube_diameter";
    item.controlType = 3;
    item.labelText = "Nominal size";
    item.unitText = "mm";
    item.picture = "Device_small.bmp";
    item.left = 120;
    item.top = 240;
    item.width = 3000;
    item.height = 285;
    item.visible = false;
    return item;
}

constexpr std::array kWritten{textsAndNumbers(), LayoutItem{}};

// A held layout gives back every item as written: its texts from the block, the rest as it was;
// an empty text stays empty and the default caption section stays "surface".
TEST(HeldLayout, givesBackEveryItemAsWritten) {
    const std::span<const LayoutItem> items = heldLayout<kWritten>();
    ASSERT_EQ(items.size(), kWritten.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const LayoutItem& held = items[i];
        const LayoutItem& written = kWritten[i];
        // Texts are collected in the order eachText visits them, one slot per text; the arrays
        // hold exactly kTextsPerItem, so that constant has to match the number of visits.
        std::array<std::string, layout_form::kTextsPerItem> heldTexts;
        std::array<std::string, layout_form::kTextsPerItem> writtenTexts;
        std::size_t h = 0;
        std::size_t w = 0;
        layout_form::eachText(held, [&](std::string_view text) { heldTexts[h++] = text; });
        layout_form::eachText(written, [&](std::string_view text) { writtenTexts[w++] = text; });
        EXPECT_EQ(heldTexts, writtenTexts);
        EXPECT_EQ(held.kind, written.kind);
        EXPECT_EQ(held.index, written.index);
        EXPECT_EQ(held.parentIndex, written.parentIndex);
        EXPECT_EQ(held.page, written.page);
        EXPECT_EQ(held.controlType, written.controlType);
        EXPECT_EQ(held.visible, written.visible);
        EXPECT_EQ(held.left, written.left);
        EXPECT_EQ(held.top, written.top);
        EXPECT_EQ(held.width, written.width);
        EXPECT_EQ(held.height, written.height);
    }
    // Literal checks beside the comparison, which would also pass if eachText left a field out on
    // both sides.
    EXPECT_EQ(items[0].parameterTag, "CMD130/tube_diameter");
    EXPECT_EQ(items[1].captionSection, "surface");
    EXPECT_TRUE(items[1].name.empty());
    // The items are made once: every use reads the same ones.
    EXPECT_EQ(heldLayout<kWritten>().data(), items.data());
}

} // namespace
} // namespace dtm
