/*
 * Records drawing calls as a list of items and checks that list and the SVG made from it. Each
 * item keeps the pen, colour and coordinates in force when it was drawn, so changing the pen later
 * leaves earlier items as they are. A scale is an item too, and in the SVG it governs what follows
 * it until the next scale. Clearing drops the items but not the drawing state.
 */
#include "ui/DrawingSurface.h"
#include "base/Error.h"
#include "host/renderers/Svg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ui::CircleItem;
using ui::DrawStyle;
using ui::LineItem;
using ui::ScaleItem;
using ui::TextItem;

// Colours are written as VB does, with red in the lowest byte: 0x00FFFF is red plus green and
// appears in the SVG as #FFFF00.
constexpr int32_t yellow = 0x00FFFF;
constexpr int32_t green = 0x00FF00;
constexpr int32_t red = 0x0000FF;

// The chart of a flow limit of 100: x from -100 to 100, y from 0 mA (bottom) to 25 mA (top).
class DrawingSurfaceTest : public ::testing::Test {
protected:
    DrawingSurfaceTest() {
        picture.Cls();
        // The order is left, top, right, bottom. With the top at 25 and the bottom at 0, y grows
        // upwards. The call is itself recorded, so every test starts with one item.
        picture.Scale(-100, 25, 100, 0);
    }

    ui::DrawingSurface picture{"Picture1"};
};

TEST_F(DrawingSurfaceTest, drawingIsRecordedInOrderWithThePenAndTheCurrentPointOfEachCall) {
    picture.DrawWidth(1);
    picture.DrawStyle(DrawStyle::Dot);
    picture.Line(-100, 4, 100, 4, yellow);
    picture.DrawWidth(3);
    picture.DrawStyle(DrawStyle::Solid);
    picture.Line(-100, 4, -20, 4, green);
    // Starts at (-20, 4), where the previous line ended, and is recorded as a full line item with
    // both ends.
    picture.LineTo(0, 4, green); // continues from the end of the last line
    picture.Circle(10, 12, 2, red);
    picture.ForeColor(0);
    picture.CurrentX(-100);
    picture.CurrentY(2);
    picture.Print("Auto range");

    // The circle takes the pen's width of 3, while the text has no pen and carries the fore colour
    // and the current point instead.
    EXPECT_THAT(picture.items(),
                ElementsAre(ui::DrawItem{ScaleItem{-100, 25, 100, 0}},
                            ui::DrawItem{LineItem{-100, 4, 100, 4, yellow, 1, DrawStyle::Dot}},
                            ui::DrawItem{LineItem{-100, 4, -20, 4, green, 3, DrawStyle::Solid}},
                            ui::DrawItem{LineItem{-20, 4, 0, 4, green, 3, DrawStyle::Solid}},
                            ui::DrawItem{CircleItem{10, 12, 2, red, 3, DrawStyle::Solid}},
                            ui::DrawItem{TextItem{-100, 2, "Auto range", 0}}));
    EXPECT_EQ(picture.itemsOf<LineItem>().size(), 3u);
}

TEST_F(DrawingSurfaceTest, aClearOrRefreshErasesTheDrawingButKeepsScalePenAndCurrentPoint) {
    picture.DrawStyle(DrawStyle::Dot);
    picture.Line(0, 0, 50, 20, green);
    picture.Refresh();
    EXPECT_TRUE(picture.items().empty());
    // The scale's item is erased with the others, so the surface has to remember the scale apart
    // from the list; otherwise later drawing would have none.
    EXPECT_EQ(picture.startScale(), (ScaleItem{-100, 25, 100, 0}));
    EXPECT_EQ(picture.DrawStyle(), DrawStyle::Dot);
    EXPECT_DOUBLE_EQ(picture.CurrentX(), 50);
    EXPECT_DOUBLE_EQ(picture.CurrentY(), 20);
}

TEST_F(DrawingSurfaceTest, valuesThatCannotBeDrawnAreRefusedAndDrawNothing) {
    const double nan = std::nan("");
    // Each entry breaks one rule. They run one after another on the same surface, so a refused
    // call must leave no item behind for the next check. In the system colour the high bit is set,
    // which marks an index into the system's colours and not an RGB value.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"scale of zero width", [&] { picture.Scale(0, 25, 0, 0); }},
        {"scale of zero height", [&] { picture.Scale(-1, 0, 1, 0); }},
        {"line to no number", [&] { picture.Line(0, 0, nan, 1, green); }},
        {"circle at infinity", [&] { picture.Circle(INFINITY, 0, 1, red); }},
        {"negative radius", [&] { picture.Circle(0, 0, -1, red); }},
        {"system colour", [&] { picture.Line(0, 0, 1, 1, static_cast<int32_t>(0x80000008)); }},
        {"pen width 0", [&] { picture.DrawWidth(0); }},
        {"unknown style", [&] { picture.DrawStyle(static_cast<DrawStyle>(5)); }},
    };
    for (const auto& [name, draw] : cases) {
        SCOPED_TRACE(name);
        try {
            draw();
            // Reached only if the call returned normally; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const vb::Error& error) {
            EXPECT_EQ(error.number(), vb::errInvalidPropertyValue);
        }
        EXPECT_EQ(picture.items().size(), 1u); // the fixture's scale only
    }
}

TEST_F(DrawingSurfaceTest, theSvgPlacesEachPrimitiveInItsScaleWithYUpAndDottedLinesDashed) {
    picture.DrawStyle(DrawStyle::Dot);
    picture.Line(-100, 4, 100, 4, yellow);
    picture.DrawStyle(DrawStyle::Solid);
    picture.DrawWidth(2);
    picture.Circle(0, 12.5, 2, red);
    picture.CurrentX(-100);
    picture.CurrentY(2);
    picture.Print("<auto> & range");
    picture.Scale(0, 0, 10, 10); // only what follows is drawn in the new scale
    picture.Line(0, 0, 10, 10, green);

    pugi::xml_document doc;
    const std::string svg = ui::svgOf(picture, 480, 320);
    // Parsing succeeds only if the angle brackets and the ampersand in the printed text were
    // escaped.
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg;
    const pugi::xpath_node_set lines = doc.select_nodes("//line");
    ASSERT_EQ(lines.size(), 2u);
    const pugi::xml_node help = lines[0].node();
    EXPECT_STREQ(help.attribute("x1").value(), "0");
    // Height times distance from the top: (25 - 4) / 25 * 320 = 268.8.
    EXPECT_STREQ(help.attribute("y1").value(), "268.8"); // 4 mA of 25, from the bottom
    EXPECT_STREQ(help.attribute("x2").value(), "480");
    EXPECT_STREQ(help.attribute("stroke").value(), "#FFFF00");
    EXPECT_TRUE(help.attribute("stroke-dasharray"));
    const pugi::xml_node diagonal = lines[1].node();
    // The second scale has its top at 0 and its bottom at 10, so y grows downwards there and 10
    // lands on the lower edge, 320.
    EXPECT_STREQ(diagonal.attribute("y2").value(), "320");
    EXPECT_STREQ(diagonal.attribute("stroke").value(), "#00FF00");
    EXPECT_FALSE(diagonal.attribute("stroke-dasharray"));

    const pugi::xml_node circle = doc.select_node("//circle").node();
    // x is (0 + 100) / 200 * 480 = 240, and y below is (25 - 12.5) / 25 * 320 = 160.
    EXPECT_STREQ(circle.attribute("cx").value(), "240");
    EXPECT_STREQ(circle.attribute("cy").value(), "160");
    // The radius is measured on the x scale alone; the y scale would give 2 / 25 * 320 = 25.6.
    EXPECT_STREQ(circle.attribute("r").value(), "4.8"); // 2 of 200 x units across 480 pixels
    EXPECT_STREQ(circle.attribute("stroke").value(), "#FF0000");
    EXPECT_STREQ(circle.attribute("stroke-width").value(), "2");

    const pugi::xml_node text = doc.select_node("//text").node();
    EXPECT_STREQ(text.child_value(), "<auto> & range");
    EXPECT_STREQ(text.attribute("x").value(), "0");
    // The current point's y of 2 gives (25 - 2) / 25 * 320 = 294.4.
    EXPECT_STREQ(text.attribute("y").value(), "294.4");
}

} // namespace
