#pragma once

#include "base/Locale.h"
#include "host/Json.h"
#include "ui/Control.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Picture;
}

namespace host {

// What a renderer may ask of the window host while it renders one control. A window's HTML is
// written into one text: each part is appended to out, the text being written.
class RenderContext {
public:
    virtual ~RenderContext() = default;

    // Appends the HTML of one child, wrapped in the host's element for it (its id, kind, shown
    // state).
    virtual void child(const ui::Control& control, std::string& out) = 0;
    // Appends the HTML of every child in design order.
    virtual void children(const ui::Control& control, std::string& out) = 0;
    // Appends the HTML of these children of one container in design order. Those that the
    // design places (a width and a height, a line's end points) stand at their places in one
    // area, where the first of them comes in the order; an embedded window's own controls flow.
    virtual void children(const std::vector<const ui::Control*>& controls, std::string& out) = 0;
    // The address the page loads a picture from; "" for a missing or empty picture. Pictures
    // are served by the host from the object itself, never from a path a page names.
    virtual std::string pictureAddress(const std::shared_ptr<const ui::Picture>& picture) = 0;
    // The locale that values are shown in (the frame's language).
    virtual const vb::Locale& locale() const = 0;
};

// What a user's action on a control came to.
struct ActionResult {
    // The control's user door took it (False: it is not shown, not enabled or locked, and
    // nothing happened).
    bool taken = false;
    // Why the action is malformed for this control ("" when it is not); the host answers 400.
    std::string refusal;
};

// How one kind of control shows itself in the browser and takes the user's actions. rendererFor
// chooses each kind's renderer; the host walks the tree and asks each control's renderer, so
// that a new kind brings its renderer and nothing else changes.
class ControlRenderer {
public:
    virtual ~ControlRenderer() = default;

    // The kind's own fields of the control tree that GET /api/windows/ID answers.
    virtual void describe(const ui::Control& control, Json& fields) const = 0;
    // The control's value as the API's tree shows it; by default its value's text.
    virtual std::string shownValue(const ui::Control& control, const vb::Locale& locale) const;
    // Appends the inner HTML of the control to out (the host wraps it in an element of its own).
    virtual void render(const ui::Control& control, RenderContext& context,
                        std::string& out) const = 0;
    // A user's action ({"action": "click"|"type"|"commit"|"cancel"|"choose"|"tab"|"menu"|"key",
    // ...}) through the control's user door; the values pass the same checks as a user's entry.
    virtual ActionResult act(ui::Control& control, const Json& action) const;
};

// The renderer of a kind (a kind without one does not build).
const ControlRenderer& rendererFor(ui::ControlKind kind);

// text with the characters that HTML gives a meaning escaped (& < > " ').
std::string escapeHtml(std::string_view text);
// The same, appended to out.
void appendEscapedHtml(std::string& out, std::string_view text);

} // namespace host
