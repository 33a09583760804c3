// Where the windows' designs place their controls, checked as a person would look at the
// window: what stands beside, inside, left of or under what.

#include "screens/layouts/WindowLayouts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A control's place in twips, relative to the window or to the page it lies on.
struct Box {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t centre() const { return (left + right) / 2; }
};

const dtm::LayoutItem& itemOf(std::span<const dtm::LayoutItem> layout, std::string_view name,
                              int32_t index = -1) {
    for (const dtm::LayoutItem& item : layout) {
        if (!item.isTabPage && item.name == name && item.index == index) {
            return item;
        }
    }
    throw std::runtime_error("no item " + std::string(name));
}

// The item's place on its page: a frame's children are placed inside the frame.
Box boxOf(std::span<const dtm::LayoutItem> layout, std::string_view name, int32_t index = -1) {
    const dtm::LayoutItem& item = itemOf(layout, name, index);
    EXPECT_TRUE(item.width > 0 || item.height > 0) << name << " has no place";
    Box box{item.left, item.top, item.left + item.width, item.top + item.height};
    if (!item.parent.empty() && item.parent != "SSTab1") {
        const Box container = boxOf(layout, item.parent);
        box = {box.left + container.left, box.top + container.top, box.right + container.left,
               box.bottom + container.top};
    }
    return box;
}

bool inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

TEST(WindowPlaces, theStopButtonStandsInsideTheTotalizerBesideResumeThoughItLiesOnThePage) {
    const auto layout = dtm::ctlOnlineParamLayout();
    EXPECT_EQ(itemOf(layout, "cmdStopTotals").parent, "SSTab1");
    const Box frame = boxOf(layout, "group_totalizer");
    const Box resume = boxOf(layout, "cmdResumeTotals");
    const Box stop = boxOf(layout, "cmdStopTotals");
    EXPECT_TRUE(inside(resume, frame));
    EXPECT_TRUE(inside(stop, frame));
    EXPECT_EQ(stop.top, resume.top);
    EXPECT_GT(stop.left, resume.right);
    EXPECT_TRUE(inside(boxOf(layout, "ctlParameter", 4), frame));
    // The rest of the page stays out of the frame.
    EXPECT_LE(boxOf(layout, "ExecMasterReset").bottom, frame.top);
    EXPECT_GE(boxOf(layout, "ctlParameter", 5).top, frame.bottom);
}

TEST(WindowPlaces, theCharacteristicsLabelsTicksAndParametersStandWhereTheChartNeedsThem) {
    const auto layout = dtm::ctlCharacteristicLayout();
    const Box chart = boxOf(layout, "Picture1");
    EXPECT_LE(boxOf(layout, "txt_info_for_output_characteristic").bottom, chart.top);

    // The labels of the top and bottom edges: left of the chart, each across its edge.
    for (const auto& [name, edge] : {std::pair{"Label1", chart.top}, {"Label2", chart.bottom}}) {
        SCOPED_TRACE(name);
        const Box label = boxOf(layout, name);
        EXPECT_LE(label.right, chart.left);
        EXPECT_LE(label.top, edge);
        EXPECT_GE(label.bottom, edge);
    }

    // The column of the currents left of the chart, from the top: 12, 13, 11, 10, each in the
    // colour of its help line.
    int32_t above = chart.top;
    for (const auto& [index, color] :
         {std::pair{12, 0xFF0000}, {13, 0x0000FF}, {11, 0x00FFFF}, {10, 0x00FFFF}}) {
        SCOPED_TRACE(index);
        const Box parameter = boxOf(layout, "ctlParameter", index);
        EXPECT_LE(parameter.right, boxOf(layout, "Label1").left);
        EXPECT_GE(parameter.top, above);
        above = parameter.bottom;
        EXPECT_EQ(itemOf(layout, "ctlParameter", index).foreColor, color);
    }
    EXPECT_LE(above, chart.bottom);

    // The ticks under the chart's left edge, centre and right edge; the centre one shorter.
    const Box left = boxOf(layout, "Line2");
    const Box centre = boxOf(layout, "Line1");
    const Box right = boxOf(layout, "Line3");
    EXPECT_EQ(left.left, chart.left);
    EXPECT_EQ(centre.left, chart.centre());
    EXPECT_EQ(right.left, chart.right);
    for (const Box& tick : {left, centre, right}) {
        EXPECT_EQ(tick.left, tick.right); // upright
        EXPECT_EQ(tick.top, chart.bottom);
    }
    EXPECT_LT(centre.bottom, left.bottom);
    EXPECT_EQ(left.bottom, right.bottom);

    // The values under the ticks, the row's caption at its start.
    const int32_t row = boxOf(layout, "Label7").top;
    EXPECT_GE(row, left.bottom);
    EXPECT_EQ(boxOf(layout, "Label7").centre(), centre.left);
    const Box negative = boxOf(layout, "txt_sensor_limit_neg");
    const Box positive = boxOf(layout, "txt_sensor_limit_pos");
    EXPECT_TRUE(negative.left < left.left && negative.right > left.left);
    EXPECT_TRUE(positive.left < right.left && positive.right > right.left);
    EXPECT_GE(boxOf(layout, "lbl_flow_unit", 0).left, negative.right);
    EXPECT_GE(boxOf(layout, "lbl_flow_unit", 1).left, positive.right);
    const Box caption = boxOf(layout, "lbl_sensor_limits");
    EXPECT_EQ(caption.left, 0);
    EXPECT_GE(caption.top, left.bottom);
    EXPECT_LE(caption.right, negative.left);

    // The upper range value below the chart, right of its centre.
    const Box range = boxOf(layout, "ctlParameter", 0);
    EXPECT_GE(range.top, chart.bottom);
    EXPECT_GT(range.left, centre.left);
}

} // namespace
