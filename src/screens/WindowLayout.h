#pragma once

#include "ui/Control.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace ui {
class UserControl;
}

namespace kpm {
class DTMContext;
}

namespace dtm {

// One control of a window's design-time layout, or one page of a tab control. The layout of a
// window is a list of these in design order; each names its container by name and index
// (none: the window itself), which must stand before it in the list.
struct LayoutItem {
    // What the item places; a user control is the class that className names: the headline,
    // or another class of the system, which the builder creates by its ProgID (the system's
    // prefix and className) through the class registry, as an embedded method window. A tab page
    // places nothing: it gives the page number of its tab control (name, index) its caption.
    ui::ControlKind kind = ui::ControlKind::Label;
    bool isTabPage = false;
    std::string_view className;
    std::string_view name;
    int32_t index = -1;
    std::string_view parent; // "" for the window itself
    int32_t parentIndex = -1;
    int32_t page = -1;           // the page of the parent tab control; -1 when it is none
    std::string_view caption;    // the stored caption (a tab page's stored caption)
    std::string_view captionKey; // the dictionary key of the run-time caption; "" for none
    std::string_view captionSection = "surface";
    // A tab control's number of pages; a tab page's page; a timer's interval in milliseconds;
    // a trend's or an archive's number of curves (0: two).
    int32_t number = 0;
    bool visible = true;
    bool enabled = true;
    // A parameter control's stored properties.
    std::string_view parameterTag;
    int32_t controlType = 0;
    bool valueUpperCase = false;
    // The value field shows a mask character per character, never the value.
    bool masked = false;
    int32_t labelStyle = 0;
    std::string_view labelText; // "" for none stored
    std::string_view unitText;
    bool iconVisible = true;
    // The fore colour &H00BBGGRR; -1 for the default.
    int32_t foreColor = -1;
    // A picture file of the program folder's "Resources"; "" for none.
    std::string_view picture;
    // Geometry in twips, relative to the container: for the controls whose position the window
    // computes, and where the window's design places a control (the host draws it there). A
    // line runs from (left, top) over width and height.
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Builds the controls of the layout into window, in the layout's order. Raises vb::Error 340
// when an item names a container that is not built before it, and 429 for a user control whose
// class is not registered.
void buildLayout(ui::UserControl& window, std::span<const LayoutItem> layout);

// Sets the run-time caption of every item of the layout that has a caption key (tab pages,
// frames, buttons), in the layout's order, from the dictionary (attribute "text"). The pages
// selected in the tab controls stay as they are.
void applyCaptionKeys(kpm::DTMContext& context, ui::UserControl& window,
                      std::span<const LayoutItem> layout);

// The elements named by the parameter controls of a layout, in its order.
template <class Visit> void forEachParameterTag(std::span<const LayoutItem> layout, Visit visit) {
    for (const LayoutItem& item : layout) {
        if (item.kind == ui::ControlKind::Parameter) {
            visit(item);
        }
    }
}

} // namespace dtm
