/*
 * Turns controls into HTML for the page and JSON fields for their description, and turns the
 * page's actions into calls on the controls. Each kind of control has a renderer derived from
 * RendererOf, whose methods receive the control in its own type. Containers pass their children
 * back to the context, which appends to the same output string. The data-act names written by
 * renderAs are those that actOn of the same class accepts, so the two must change together.
 * Renderers keep no state of a control, which lets the accessors at the end share one static
 * instance each.
 */
#include "host/renderers/Renderers.h"

#include "base/Convert.h"
#include "host/renderers/Svg.h"
#include "ui/Controls.h"
#include "ui/UserControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace host::renderers {

namespace {

class LabelRenderer final : public RendererOf<ui::Label> {
    void describeAs(const ui::Label& control, Json& fields) const override {
        // The raw colour number is always described, while the HTML gets a colour only when
        // appendColorStyle finds one to write.
        fields.set("foreColor", control.ForeColor());
    }
    void renderAs(const ui::Label& control, RenderContext&, std::string& out) const override {
        out += "<span class=\"ui-label-text\"";
        appendColorStyle(out, control);
        out += '>';
        appendEscapedHtml(out, control.Caption());
        out += "</span>";
    }
};

class FrameRenderer final : public RendererOf<ui::Frame> {
    void renderAs(const ui::Frame& control, RenderContext& context,
                  std::string& out) const override {
        out += "<fieldset class=\"ui-frame-box\">";
        if (!control.Caption().empty()) {
            out += "<legend>";
            appendEscapedHtml(out, control.Caption());
            out += "</legend>";
        }
        context.children(control, out);
        out += "</fieldset>";
    }
};

// Adds no element of its own: the children go straight into whatever surrounds the container.
// Whether the window has terminated shows only in the described fields.
class ContainerRenderer final : public RendererOf<ui::UserControl> {
    void describeAs(const ui::UserControl& window, Json& fields) const override {
        fields.set("terminated", window.terminated());
    }
    void renderAs(const ui::UserControl& control, RenderContext& context,
                  std::string& out) const override {
        context.children(control, out);
    }
};

class CommandButtonRenderer final : public RendererOf<ui::CommandButton> {
    void renderAs(const ui::CommandButton& control, RenderContext&,
                  std::string& out) const override {
        out += "<button type=\"button\" class=\"btn ui-command\" data-act=\"click\"";
        out += control.usable() ? ">" : " disabled>";
        appendEscapedHtml(out, control.Caption());
        out += "</button>";
    }
    ActionResult actOn(ui::CommandButton& control, const Json& action) const override {
        // textMember gives nullopt for a missing or non-text action, which also differs from
        // "click" and so ends as malformed.
        if (textMember(action, "action") != "click") {
            return malformed("a button takes \"click\".");
        }
        return taken(control.userClick());
    }
};

class CheckBoxRenderer final : public RendererOf<ui::CheckBox> {
    void describeAs(const ui::CheckBox& box, Json& fields) const override {
        fields.set("checked", box.Value());
    }
    void renderAs(const ui::CheckBox& box, RenderContext&, std::string& out) const override {
        out += "<label class=\"ui-check\"><input type=\"checkbox\" data-act=\"click\"";
        if (box.Value() == ui::vbChecked) {
            out += " checked";
        }
        // HTML has no attribute for the third state of a check box; it can only be set by script.
        // The box is therefore written unchecked, with data-grayed as a mark for the page.
        if (box.Value() == ui::vbGrayed) {
            out += " data-grayed=\"1\"";
        }
        if (!box.usable()) {
            out += " disabled";
        }
        out += "><span>";
        appendEscapedHtml(out, box.Caption());
        out += "</span></label>";
    }
    ActionResult actOn(ui::CheckBox& box, const Json& action) const override {
        if (textMember(action, "action") != "click") {
            return malformed("a check box takes \"click\".");
        }
        // The action carries no wanted state: the new value is left to userClick.
        return taken(box.userClick());
    }
};

class TabControlRenderer final : public RendererOf<ui::TabControl> {
    void describeAs(const ui::TabControl& tabs, Json& fields) const override {
        Json captions = Json::array();
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
            captions.push(tabs.TabCaption(tab));
        }
        fields.set("tab", tabs.Tab()).set("tabs", captions);
    }
    void renderAs(const ui::TabControl& tabs, RenderContext& context,
                  std::string& out) const override {
        const ui::Control& control = tabs;
        out += "<div class=\"ui-tabstrip\" role=\"tablist\">";
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
            const bool current = tab == tabs.Tab();
            out += current ? "<button type=\"button\" role=\"tab\" class=\"ui-tab current\""
                           : "<button type=\"button\" role=\"tab\" class=\"ui-tab\"";
            // The number written here is the one actOn expects back as "tab".
            out += " data-act=\"tab\" data-tab=\"";
            appendNumber(out, tab);
            out += current ? "\" aria-selected=\"true\"" : "\" aria-selected=\"false\"";
            out += control.usable() ? ">" : " disabled>";
            appendEscapedHtml(out, tabs.TabCaption(tab));
            out += "</button>";
        }
        out += "</div>";
        // Every page is rendered; the ones not current stay hidden, so that a tab chosen by the
        // window's code shows at once.
        const std::vector<ui::Control*> children = control.children();
        // One vector is reused for all pages, so it must be cleared before each is gathered.
        std::vector<const ui::Control*> page;
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
            out += "<div class=\"ui-tabpage\" data-page=\"";
            appendNumber(out, tab);
            out += tab == tabs.Tab() ? "\">" : "\" hidden>";
            page.clear();
            for (const ui::Control* child : children) {
                if (child->tabPage() == tab) {
                    page.push_back(child);
                }
            }
            context.children(page, out);
            out += "</div>";
        }
        page.clear();
        for (const ui::Control* child : children) {
            // Children whose page number fits no tab stand outside the page blocks and so stay
            // visible whichever tab is current. With three tabs, pages 0 to 2 were handled above,
            // and a child at -1 or 3 lands here.
            if (child->tabPage() < 0 || child->tabPage() >= tabs.Tabs()) {
                page.push_back(child);
            }
        }
        context.children(page, out);
    }
    ActionResult actOn(ui::TabControl& tabs, const Json& action) const override {
        const auto tab = wholeMember(action, "tab");
        if (textMember(action, "action") != "tab" || !tab) {
            return malformed("a tab control takes \"tab\" with the page's number.");
        }
        // Clamping comes before the narrowing, which would otherwise wrap: 65536 would turn into 0
        // and choose the first tab, but now becomes 32767. Negative numbers all become -1, and
        // userSelectTab decides what to do with a number that has no page.
        return taken(
            tabs.userSelectTab(static_cast<int16_t>(std::clamp<int32_t>(*tab, -1, 0x7FFF))));
    }
};

// Serves two kinds of list that differ only in m_box: false draws a drop-down, true a box with six
// visible rows.
class ListRenderer final : public RendererOf<ui::ListControl> {
public:
    explicit ListRenderer(bool box) : m_box(box) {}

private:
    void describeAs(const ui::ListControl& list, Json& fields) const override {
        Json items = Json::array();
        for (int32_t i = 0; i < list.ListCount(); ++i) {
            items.push(list.List(i));
        }
        fields.set("items", items).set("listIndex", list.ListIndex());
    }
    void renderAs(const ui::ListControl& list, RenderContext&, std::string& out) const override {
        out += "<select class=\"ui-select\" data-act=\"choose\"";
        if (m_box) {
            out += " size=\"6\"";
        }
        out += list.usable() ? ">" : " disabled>";
        // A drop-down without a selected option shows its first item as if it were chosen. The
        // hidden empty option takes that place while ListIndex is negative. A box can show no
        // selection, so it needs none.
        if (list.ListIndex() < 0 && !m_box) {
            out += "<option value=\"-1\" selected hidden></option>";
        }
        for (int32_t i = 0; i < list.ListCount(); ++i) {
            out += "<option value=\"";
            appendNumber(out, i);
            out += i == list.ListIndex() ? "\" selected>" : "\">";
            appendEscapedHtml(out, list.List(i));
            out += "</option>";
        }
        out += "</select>";
    }
    ActionResult actOn(ui::ListControl& list, const Json& action) const override {
        const auto index = wholeMember(action, "index");
        // The test for a missing index must precede the dereferences. With three items 0 to 2
        // pass, while -1 and 3 are malformed; an empty list accepts no index at all.
        if (textMember(action, "action") != "choose" || !index || *index < 0 ||
            *index >= list.ListCount()) {
            return malformed("a list takes \"choose\" with the index of one of its items.");
        }
        return taken(list.userChoose(*index));
    }

    bool m_box;
};

class TextBoxRenderer final : public RendererOf<ui::TextBox> {
    void describeAs(const ui::TextBox& box, Json& fields) const override {
        fields.set("masked", box.masked())
            .set("locked", box.Locked())
            .set("maxLength", box.MaxLength());
    }
    void renderAs(const ui::TextBox& box, RenderContext& context, std::string& out) const override {
        const std::string text = shownText(box.value(), context.locale());
        // Attributes shared by the one-line and the many-line form. It must run while the opening
        // tag is still unclosed.
        const auto common = [&] {
            out += " data-act=\"type\" autocomplete=\"off\"";
            // A MaxLength of 0 means no limit here and is left out, since maxlength="0" would
            // forbid all typing.
            if (box.MaxLength() > 0) {
                out += " maxlength=\"";
                appendNumber(out, box.MaxLength());
                out += '"';
            }
            appendColorStyle(out, box);
            // Locked and unusable are separate states: readonly still lets the user focus the
            // field and copy from it, disabled does not.
            if (box.Locked()) {
                out += " readonly";
            }
            if (!box.usable()) {
                out += " disabled";
            }
        };
        // A text of several lines (a method's step text with a list under it) keeps its lines;
        // the page drops the line break right after the opening tag, so one is always given.
        if (!box.masked() && text.find_first_of("\r\n") != std::string::npos) {
            // Only '\n' is counted: "a\r\nb" gives 2 rows. A text broken by '\r' alone counts as 1
            // and is raised to 2; 40 lines are held at 16.
            const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
            out += "<textarea class=\"ui-text ui-text-lines\" rows=\"";
            appendNumber(out, std::clamp<std::ptrdiff_t>(lines, 2, 16));
            out += '"';
            common();
            out += ">\n";
            appendEscapedHtml(out, text);
            out += "</textarea>";
            return;
        }
        out += box.masked() ? "<input class=\"ui-text\" type=\"password\""
                            : "<input class=\"ui-text\" type=\"text\"";
        appendAttribute(out, "value", text);
        common();
        out += '>';
    }
    ActionResult actOn(ui::TextBox& box, const Json& action) const override {
        const auto kind = textMember(action, "action");
        // Both kinds hand the text to userType alike. An empty value is a valid text, as when the
        // field was cleared; only a missing or non-text value is malformed.
        if (kind == "type" || kind == "commit") {
            const auto text = textMember(action, "value");
            if (!text) {
                return malformed("\"type\" needs the text as \"value\".");
            }
            return taken(box.userType(*text));
        }
        if (kind == "key") {
            return keyAction(box, action,
                             [&](int16_t key, int16_t shift) { box.userPressKey(key, shift); });
        }
        return malformed("a text field takes \"type\" or \"key\".");
    }
};

class ProgressBarRenderer final : public RendererOf<ui::ProgressBar> {
    void describeAs(const ui::ProgressBar& bar, Json& fields) const override {
        fields.set("min", bar.Min()).set("max", bar.Max());
    }
    void renderAs(const ui::ProgressBar& bar, RenderContext&, std::string& out) const override {
        const double span = bar.Max() - bar.Min();
        // With Min 20, Max 60 and Value 30 the span is 40 and the share 0.25, which gives 25
        // percent. A span of zero or less gives 0 instead of a division, and a value outside the
        // range is held at 0 or 100.
        const double share = span > 0 ? (bar.Value() - bar.Min()) / span : 0;
        const long percent = std::lround(std::clamp(share, 0.0, 1.0) * 100);
        out += "<div class=\"ui-progress\" role=\"progressbar\" aria-valuenow=\"";
        appendNumber(out, percent);
        out += "\"><div class=\"ui-progress-fill\" style=\"width:";
        appendNumber(out, percent);
        out += "%\"></div></div>";
    }
};

class PictureRenderer final : public RendererOf<ui::PictureControl> {
    // The picture's file name, not where the program folder lies.
    std::string shownValueOf(const ui::PictureControl& control, const vb::Locale&) const override {
        const auto picture = control.Picture();
        return picture && !picture->isEmpty() ? picture->source().filename().string() : "";
    }
    void describeAs(const ui::PictureControl& control, Json& fields) const override {
        // shownValueOf ignores its locale, so the one passed here has no effect on the name.
        fields.set("picture", shownValueOf(control, vb::Locale::english()));
    }
    void renderAs(const ui::PictureControl& control, RenderContext& context,
                  std::string& out) const override {
        const std::string address = context.pictureAddress(control.Picture());
        // Without an address a placeholder is written, since an img without a source would show
        // nothing useful.
        if (address.empty()) {
            out += "<span class=\"ui-picture-empty\"></span>";
            return;
        }
        out += "<img class=\"ui-picture\" alt=\"\"";
        appendAttribute(out, "src", address);
        out += '>';
    }
};

// A timer has nothing to see: it appears in the described fields, and its renderAs leaves the
// output untouched.
class TimerRenderer final : public RendererOf<ui::Timer> {
    void describeAs(const ui::Timer& timer, Json& fields) const override {
        fields.set("interval", timer.Interval()).set("running", timer.running());
    }
    void renderAs(const ui::Timer&, RenderContext&, std::string&) const override {}
};

class LineRenderer final : public RendererOf<ui::Line> {
    void describeAs(const ui::Line& line, Json& fields) const override {
        fields.set("x1", line.X1).set("y1", line.Y1).set("x2", line.X2).set("y2", line.Y2);
    }
    void renderAs(const ui::Line& line, RenderContext&, std::string& out) const override {
        // Only an exactly vertical line counts as upright: (5,0) to (5,40) does. A slanted line,
        // or one whose ends coincide, is drawn as the ordinary rule.
        const bool upright = line.X1 == line.X2 && line.Y1 != line.Y2;
        out += upright ? "<hr class=\"ui-line ui-line-upright\">" : "<hr class=\"ui-line\">";
    }
};

// Bound to the base type ui::Control, so it can stand for a control of any kind that is to leave
// no trace in the HTML.
class NothingRenderer final : public RendererOf<ui::Control> {
    void renderAs(const ui::Control&, RenderContext&, std::string&) const override {}
};

} // namespace

void appendColorStyle(std::string& out, const ui::Control& control) {
    const int32_t color = control.ForeColor();
    // The default text colour is left to the page's own styles, and a number that is no RGB colour
    // is not passed to svgColor. In both cases no style attribute is written.
    if (color == ui::colorWindowText || !ui::isRgbColor(color)) {
        return;
    }
    appendAttribute(out, "style", "color:" + ui::svgColor(color));
}

// The leading space lets a call follow the tag name or another attribute directly. Only the value
// is escaped; the name goes in as it is, so callers pass fixed names.
void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscapedHtml(out, value);
    out += '"';
}

void appendNumber(std::string& out, int64_t value) {
    // The longest int64_t has 20 characters with its sign, so the conversion always fits and its
    // error code needs no test. to_chars writes no terminating zero, hence the append by range.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// The empty text sets this apart from malformed: a false here means a well-formed action that the
// control did not take.
ActionResult taken(bool done) {
    return ActionResult{done, ""};
}

ActionResult malformed(std::string why) {
    return ActionResult{false, std::move(why)};
}

ActionResult keyAction(const ui::Control& control, const Json& action,
                       const std::function<void(int16_t key, int16_t shift)>& press) {
    const auto key = wholeMember(action, "key");
    // A missing shift counts as 0, and so does one that yields no whole number.
    const auto shift = wholeMember(action, "shift").value_or(0);
    if (!key || *key <= 0 || *key > 0xFF || shift < 0 || shift > 7) {
        return malformed("\"key\" needs a key code (1 to 255) and a shift state (0 to 7).");
    }
    // The range test comes first, so a bad key code is reported as malformed even on a control
    // that is not usable. A good one is then merely not taken, and press does not run.
    if (!control.usable()) {
        return taken(false);
    }
    press(static_cast<int16_t>(*key), static_cast<int16_t>(shift));
    return taken(true);
}

std::optional<std::string> textMember(const Json& action, std::string_view name) {
    const Json* member = action.find(name);
    // Missing and non-text members both give nullopt, which callers can tell from an empty string.
    if (!member || !member->isString()) {
        return std::nullopt;
    }
    return member->asString();
}

// Callers need one test for both failures: a member that is missing and one that yields no
// int32_t.
std::optional<int32_t> wholeMember(const Json& action, std::string_view name) {
    const Json* member = action.find(name);
    return member ? member->integer<int32_t>() : std::nullopt;
}

std::string shownText(const vb::Variant& value, const vb::Locale& locale) {
    // Empty and Null are caught before CStr and have no text to show.
    if (value.isEmpty() || value.isNull()) {
        return "";
    }
    try {
        return vb::CStr(value, locale);
    } catch (const std::exception&) {
        // A value that cannot be converted shows as blank, so that one bad field does not stop the
        // rendering of the whole window.
        return "";
    }
}

const ControlRenderer& label() {
    // Here and in the accessors below, the static is built on the first call and lives until the
    // program ends, so callers may keep the reference.
    static const LabelRenderer renderer;
    return renderer;
}
const ControlRenderer& frame() {
    static const FrameRenderer renderer;
    return renderer;
}
const ControlRenderer& commandButton() {
    static const CommandButtonRenderer renderer;
    return renderer;
}
const ControlRenderer& checkBox() {
    static const CheckBoxRenderer renderer;
    return renderer;
}
const ControlRenderer& tabControl() {
    static const TabControlRenderer renderer;
    return renderer;
}
const ControlRenderer& comboBox() {
    // This and fileListBox are separate instances of one class, because the drop-down or box form
    // is fixed at construction.
    static const ListRenderer renderer(false);
    return renderer;
}
const ControlRenderer& fileListBox() {
    static const ListRenderer renderer(true);
    return renderer;
}
const ControlRenderer& textBox() {
    static const TextBoxRenderer renderer;
    return renderer;
}
const ControlRenderer& progressBar() {
    static const ProgressBarRenderer renderer;
    return renderer;
}
const ControlRenderer& picture() {
    static const PictureRenderer renderer;
    return renderer;
}
const ControlRenderer& timer() {
    static const TimerRenderer renderer;
    return renderer;
}
const ControlRenderer& line() {
    static const LineRenderer renderer;
    return renderer;
}
const ControlRenderer& container() {
    static const ContainerRenderer renderer;
    return renderer;
}
const ControlRenderer& nothing() {
    static const NothingRenderer renderer;
    return renderer;
}

} // namespace host::renderers
