#pragma once

#include "ui/Control.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ui {
class UserControl;
}

namespace kpm {
class DTMContext;
}

namespace dtm {

// One control of a window's design-time layout, or one page of a tab control. The layout of a
// window is a list of these in design order; each names its container by name and index
// (none: the window itself), which must stand before it in the list. Every text of an item is
// one of those that layout_form::eachText visits.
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

namespace layout_form {

// The texts of an item, in one order.
template <typename Item, typename Visit> constexpr void eachText(Item& item, Visit&& visit) {
    visit(item.className);
    visit(item.name);
    visit(item.parent);
    visit(item.caption);
    visit(item.captionKey);
    visit(item.captionSection);
    visit(item.parameterTag);
    visit(item.labelText);
    visit(item.unitText);
    visit(item.picture);
}
constexpr std::size_t kTextsPerItem = 10;

struct TextPlace {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A layout as the library holds it: the items without their texts, and the texts in one block of
// characters, each as a place and a length. A table of texts by address is fixed up when the
// library is loaded, which gives every process a private copy of its pages; this form needs no
// fix-ups and stays in read-only pages that all processes share.
template <std::size_t count, std::size_t blockSize> struct HeldLayout {
    std::array<LayoutItem, count> items{};
    std::array<std::array<TextPlace, kTextsPerItem>, count> places{};
    std::array<char, blockSize> block{};
};

template <std::size_t count>
constexpr std::size_t textSize(const std::array<LayoutItem, count>& written) {
    std::size_t size = 0;
    for (const LayoutItem& item : written) {
        eachText(item, [&size](std::string_view text) { size += text.size(); });
    }
    return size;
}

template <std::size_t count, std::size_t blockSize>
constexpr HeldLayout<count, blockSize> hold(const std::array<LayoutItem, count>& written) {
    HeldLayout<count, blockSize> held;
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        held.items[i] = written[i];
        std::size_t t = 0;
        eachText(held.items[i], [&](std::string_view& text) {
            held.places[i][t++] = {static_cast<std::uint32_t>(used),
                                   static_cast<std::uint32_t>(text.size())};
            for (const char c : text) {
                held.block[used++] = c;
            }
            text = {};
        });
    }
    return held;
}

// The item i of a held layout with its texts.
template <std::size_t count, std::size_t blockSize>
constexpr LayoutItem itemOf(const HeldLayout<count, blockSize>& held, std::size_t i) {
    LayoutItem item = held.items[i];
    std::size_t t = 0;
    eachText(item, [&](std::string_view& text) {
        const TextPlace place = held.places[i][t++];
        text = place.size == 0 ? std::string_view{}
                               : std::string_view(held.block.data() + place.offset, place.size);
    });
    return item;
}

// Every item of the held layout reads as written, and holds no text by address.
template <std::size_t count, std::size_t blockSize>
constexpr bool readsAsWritten(const HeldLayout<count, blockSize>& held,
                              const std::array<LayoutItem, count>& written) {
    for (std::size_t i = 0; i < count; ++i) {
        std::array<std::string_view, kTextsPerItem> read{};
        std::array<std::string_view, kTextsPerItem> wanted{};
        bool withoutAddresses = true;
        std::size_t r = 0;
        std::size_t w = 0;
        eachText(held.items[i], [&](std::string_view text) {
            withoutAddresses = withoutAddresses && text.data() == nullptr;
        });
        const LayoutItem item = itemOf(held, i);
        eachText(item, [&](std::string_view text) { read[r++] = text; });
        eachText(written[i], [&](std::string_view text) { wanted[w++] = text; });
        if (!withoutAddresses || read != wanted) {
            return false;
        }
    }
    return true;
}

} // namespace layout_form

// The layout written as the constant array `written`, as the library holds it (see
// layout_form::HeldLayout); its items with their texts are made at its first use in the process.
template <const auto& written> std::span<const LayoutItem> heldLayout() {
    static constexpr auto held =
        layout_form::hold<std::size(written), layout_form::textSize(written)>(written);
    static_assert(layout_form::readsAsWritten(held, written), "the layout reads as written");
    static const std::vector<LayoutItem> items = [] {
        std::vector<LayoutItem> made;
        made.reserve(std::size(written));
        for (std::size_t i = 0; i < std::size(written); ++i) {
            made.push_back(layout_form::itemOf(held, i));
        }
        return made;
    }();
    return items;
}

} // namespace dtm
