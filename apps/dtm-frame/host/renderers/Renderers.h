#pragma once

#include "host/ControlRenderer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The renderers of the window controls' kinds, one each.
namespace host::renderers {

const ControlRenderer& label();
const ControlRenderer& frame();
const ControlRenderer& commandButton();
const ControlRenderer& checkBox();
const ControlRenderer& tabControl();
const ControlRenderer& comboBox();
const ControlRenderer& fileListBox();
const ControlRenderer& textBox();
const ControlRenderer& progressBar();
const ControlRenderer& picture();
const ControlRenderer& timer();
const ControlRenderer& line();
const ControlRenderer& container();
const ControlRenderer& parameter();
const ControlRenderer& paramHelp();
// The drawing controls: the trend chart, its scale and the drawing surface as SVG, the archive
// as its legend, chart and table of samples.
const ControlRenderer& trend();
const ControlRenderer& scale();
const ControlRenderer& drawingSurface();
const ControlRenderer& archive();
// Shows nothing and takes nothing (invisible helpers).
const ControlRenderer& nothing();

// The renderer of the controls of one class T: it casts the control once, and its parts take
// it as what it is. rendererFor chooses it by the control's kind, which the class sets.
template <class T> class RendererOf : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const final {
        describeAs(as(control), fields);
    }
    std::string shownValue(const ui::Control& control, const vb::Locale& locale) const final {
        return shownValueOf(as(control), locale);
    }
    void render(const ui::Control& control, RenderContext& context, std::string& out) const final {
        renderAs(as(control), context, out);
    }
    ActionResult act(ui::Control& control, const Json& action) const final {
        return actOn(static_cast<T&>(control), action);
    }

protected:
    virtual void describeAs(const T&, Json&) const {}
    virtual std::string shownValueOf(const T& control, const vb::Locale& locale) const {
        return ControlRenderer::shownValue(control, locale);
    }
    virtual void renderAs(const T& control, RenderContext& context, std::string& out) const = 0;
    virtual ActionResult actOn(T& control, const Json& action) const {
        return ControlRenderer::act(control, action);
    }

private:
    static const T& as(const ui::Control& control) { return static_cast<const T&>(control); }
};

// The design's twips on a screen of 96 pixels per inch.
constexpr int32_t twipsPerPixel = 15;

// Appends the control's own text colour as a style attribute; none for the window text colour
// and for a system colour (high bit set), which the page's own style shows.
void appendColorStyle(std::string& out, const ui::Control& control);
// Appends ` name="value"` with the value escaped.
void appendAttribute(std::string& out, std::string_view name, std::string_view value);
// Appends a whole number in decimal.
void appendNumber(std::string& out, int64_t value);

// What an action came to: taken by the control's user door (done) or not, or malformed.
ActionResult taken(bool done);
ActionResult malformed(std::string why);
// The action "key" ({"key": 1 to 255, "shift": 0 to 7}): press gets the key and the shift state
// while the control is usable.
ActionResult keyAction(const ui::Control& control, const Json& action,
                       const std::function<void(int16_t key, int16_t shift)>& press);

// Why a parameter control's number field refuses the text of a "type" action, before the text
// reaches the control ("" when it takes it, and for any other action or control). An edit that
// the control holds from earlier typing ends without being taken, so that no part of the refused
// entry is committed later.
std::string refusedEntry(ui::Control& control, const Json& action, const vb::Locale& locale);

// Helpers of the renderers: an action's member of the named kind, absent when it has none or
// one of another kind.
std::optional<std::string> textMember(const Json& action, std::string_view name);
std::optional<int32_t> wholeMember(const Json& action, std::string_view name);
// The text of a variant as a page shows it ("" for Empty and Null, and for a value that has
// no text).
std::string shownText(const vb::Variant& value, const vb::Locale& locale);

} // namespace host::renderers
