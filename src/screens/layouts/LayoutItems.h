#pragma once

// Short forms of the layout items, so that a layout file reads as the window's table.

#include "screens/WindowLayout.h"

#include <string_view>

namespace dtm::layout {

using Kind = ui::ControlKind;

// A place on the window: a container (name, index), and the page of a tab control.
struct Place {
    std::string_view parent;
    int32_t page = -1;
    int32_t parentIndex = -1;
};

constexpr Place onWindow{};

// Inside a frame or another container.
constexpr Place in(std::string_view container) {
    return {container};
}
// On a page of the window's tab control "SSTab1".
constexpr Place tab(int32_t page) {
    return {"SSTab1", page};
}

constexpr LayoutItem control(Kind kind, std::string_view name, Place place,
                             std::string_view caption = {}) {
    LayoutItem item;
    item.kind = kind;
    item.name = name;
    item.parent = place.parent;
    item.parentIndex = place.parentIndex;
    item.page = place.page;
    item.caption = caption;
    return item;
}

// A tab control with its number of pages.
constexpr LayoutItem tabs(std::string_view name, int32_t pages, Place place) {
    LayoutItem item = control(Kind::TabControl, name, place);
    item.number = pages;
    return item;
}

// A page of a tab control: its stored caption and the key of its run-time caption.
constexpr LayoutItem page(std::string_view tabControl, int32_t number, std::string_view key,
                          std::string_view caption) {
    LayoutItem item;
    item.isTabPage = true;
    item.name = tabControl;
    item.number = number;
    item.captionKey = key;
    item.caption = caption;
    return item;
}

// A frame whose run-time caption has its name as key ("" key: the stored caption stays).
constexpr LayoutItem frame(std::string_view name, Place place, std::string_view caption,
                           bool captionByName = true) {
    LayoutItem item = control(Kind::Frame, name, place, caption);
    item.captionKey = captionByName ? name : std::string_view{};
    return item;
}

constexpr LayoutItem button(std::string_view name, Place place, std::string_view caption,
                            std::string_view section = {}, std::string_view key = {}) {
    LayoutItem item = control(Kind::CommandButton, name, place, caption);
    item.captionSection = section;
    item.captionKey = key;
    return item;
}

// A parameter control of the control array "ctlParameter" (or another array): its index,
// stored tag and stored control type (1 edit, 3 list).
constexpr LayoutItem parameter(int32_t index, std::string_view tag, int32_t controlType,
                               Place place, std::string_view array = "ctlParameter") {
    LayoutItem item = control(Kind::Parameter, array, place);
    item.index = index;
    item.parameterTag = tag;
    item.controlType = controlType;
    return item;
}

constexpr int32_t automatic = 0;
constexpr int32_t edit = 1;
constexpr int32_t boolean = 2;
constexpr int32_t list = 3;
constexpr int32_t bitList = 4;
constexpr int32_t commandButton = 5;

constexpr LayoutItem upperCase(LayoutItem item) {
    item.valueUpperCase = true;
    return item;
}

constexpr LayoutItem masked(LayoutItem item) {
    item.masked = true;
    return item;
}

constexpr LayoutItem labelStyle(LayoutItem item, int32_t style) {
    item.labelStyle = style;
    return item;
}

constexpr LayoutItem picture(Kind kind, std::string_view name, std::string_view file, Place place) {
    LayoutItem item = control(kind, name, place);
    item.picture = file;
    return item;
}

// A control stored invisible.
constexpr LayoutItem hidden(LayoutItem item) {
    item.visible = false;
    return item;
}

// The item's place in its container, in twips.
constexpr LayoutItem at(LayoutItem item, int32_t left, int32_t top, int32_t width, int32_t height) {
    item.left = left;
    item.top = top;
    item.width = width;
    item.height = height;
    return item;
}

// A window of another class embedded in this one (a method window in its container), created
// by its ProgID and placed under name.
constexpr LayoutItem embedded(std::string_view className, std::string_view name, Place place) {
    LayoutItem item = control(Kind::UserControl, name, place);
    item.className = className;
    return item;
}

// The controls of the skeleton that the windows the frame opens carry.
constexpr LayoutItem headline(std::string_view name = "ctlHeadline") {
    LayoutItem item = control(Kind::UserControl, name, onWindow);
    item.className = "ctlHeadline";
    return item;
}
constexpr LayoutItem paramSite() {
    return control(Kind::ParamSite, "ctlParamSite1", onWindow);
}
constexpr LayoutItem paramHelp() {
    return control(Kind::ParamHelp, "ctlParamHelp1", onWindow);
}
// An archive control with its number of curves.
constexpr LayoutItem archive(std::string_view name, int32_t curves) {
    LayoutItem item = control(Kind::Archive, name, onWindow);
    item.number = curves;
    return item;
}
constexpr LayoutItem helpButton() {
    return button("HelpButton", onWindow, "Help");
}

} // namespace dtm::layout
