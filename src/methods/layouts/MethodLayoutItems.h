#pragma once

// The controls that every method window places inside its method frame, as layout items, and
// the joining of a window's own items with them.

#include "screens/layouts/LayoutItems.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace dtm::layout {

// An item whose run-time caption is the text of section and key.
constexpr LayoutItem captioned(LayoutItem item, std::string_view section, std::string_view key) {
    item.captionSection = section;
    item.captionKey = key;
    return item;
}

// The method's frame, captioned from "methods" with the method's key.
constexpr LayoutItem methodFrame(std::string_view name, std::string_view key,
                                 std::string_view caption) {
    return captioned(control(Kind::Frame, name, onWindow, caption), "methods", key);
}

// The common controls of a method inside its frame: the step text (a label, or a text box where
// the step text runs to many lines), the two buttons, the progress bar and its label, the
// communication icon and its timer.
constexpr std::array<LayoutItem, 7> methodControls(std::string_view frameName,
                                                   Kind stepText = Kind::Label) {
    const Place inFrame{frameName};
    return {
        control(stepText, "txt_window", inFrame),
        captioned(control(Kind::CommandButton, "cmdOk", inFrame, "OK"), "common_use", "button_Ok"),
        captioned(control(Kind::CommandButton, "cmdCancel", inFrame, "Cancel"), "common_use",
                  "button_Cancel"),
        control(Kind::ProgressBar, "ProgBar", inFrame),
        captioned(control(Kind::Label, "lblProgBar", inFrame, "Progress"), "common_use",
                  "lbl_progbar"),
        control(Kind::PictureBox, "PictureBox", inFrame),
        control(Kind::Timer, "IconTimer", inFrame),
    };
}

// The items of the arrays one after the other.
template <std::size_t... N>
constexpr std::array<LayoutItem, (N + ...)> join(const std::array<LayoutItem, N>&... parts) {
    std::array<LayoutItem, (N + ...)> all{};
    std::size_t next = 0;
    (
        [&] {
            for (const LayoutItem& item : parts) {
                all[next++] = item;
            }
        }(),
        ...);
    return all;
}

} // namespace dtm::layout
