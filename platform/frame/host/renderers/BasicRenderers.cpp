/*
 * Turns form controls into HTML for the page and turns the page's actions back into calls on the
 * controls. A renderer adds a control's own fields to the JSON description, writes its markup and,
 * where the user can operate it, checks an action before passing it to the control. Renderers keep
 * no state of a control: one shared instance per kind serves every control, which arrives as an
 * argument. Most cast that control to its concrete type without a check, so the caller must pair
 * each control with the renderer of its kind. Containers reach their children through the
 * RenderContext.
 */
#include "frame/host/renderers/Renderers.h"

#include "base/Convert.h"
#include "ui/Controls.h"
#include "ui/UserControl.h"

#include <algorithm>
#include <cmath>

namespace host::renderers {

namespace {

// The leading blank lets calls be chained inside an opening tag. Only the value is escaped, so the
// name must be a fixed attribute name.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + escapeHtml(value) + "\"";
}

// The control's own text colour as a style attribute; none for the window text colour and for
// a system colour (high bit set), which the page's own style shows.
std::string colorStyle(const ui::Control& control) {
    // The number is signed, so a system colour with its high bit set is negative and the test
    // below for less than 0 catches it.
    const int32_t color = control.ForeColor();
    if (color == ui::colorWindowText || color < 0 || color > 0xFFFFFF) {
        return "";
    }
    // The control's colour is 0x00BBGGRR.
    constexpr const char* digits = "0123456789abcdef";
    // Red lies in the lowest byte, so shifts of 0, 8 and 16 give the red, green, blue order of
    // CSS: 0x000080FF becomes "#ff8000".
    std::string rgb = "#";
    for (const int shift : {0, 8, 16}) {
        const int part = (color >> shift) & 0xFF;
        rgb += digits[part >> 4];
        rgb += digits[part & 0xF];
    }
    return attribute("style", "color:" + rgb);
}

// The answer to a well-formed action: done is what the control reported. The empty text tells an
// action the control did not take from a malformed one, which carries a reason.
ActionResult taken(bool done) {
    return ActionResult{done, ""};
}
ActionResult malformed(std::string why) {
    return ActionResult{false, std::move(why)};
}

class LabelRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        // The raw number, including the system colours that colorStyle leaves out of the markup.
        fields.set("foreColor", control.ForeColor());
    }
    std::string render(const ui::Control& control, RenderContext&) const override {
        return "<span class=\"ui-label-text\"" + colorStyle(control) + ">" +
               escapeHtml(control.Caption()) + "</span>";
    }
};

class FrameRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control&, Json&) const override {}
    std::string render(const ui::Control& control, RenderContext& context) const override {
        std::string html = "<fieldset class=\"ui-frame-box\">";
        // A frame without a caption gets no legend element, so its border is not interrupted by an
        // empty one.
        if (!control.Caption().empty()) {
            html += "<legend>" + escapeHtml(control.Caption()) + "</legend>";
        }
        return html + context.children(control) + "</fieldset>";
    }
};

// Adds no markup of its own: the children's HTML is passed on as it is.
class ContainerRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        // Not every control drawn by this renderer has to be a UserControl, hence the checked
        // cast; the others get no "terminated" field.
        if (const auto* window = dynamic_cast<const ui::UserControl*>(&control)) {
            fields.set("terminated", window->terminated());
        }
    }
    std::string render(const ui::Control& control, RenderContext& context) const override {
        return context.children(control);
    }
};

class CommandButtonRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control&, Json&) const override {}
    std::string render(const ui::Control& control, RenderContext&) const override {
        // The std::string around the conditional is needed: two plain literals cannot be joined
        // with +.
        return "<button type=\"button\" class=\"btn ui-command\" data-act=\"click\"" +
               std::string(control.usable() ? "" : " disabled") + ">" +
               escapeHtml(control.Caption()) + "</button>";
    }
    ActionResult act(ui::Control& control, const Json& action) const override {
        // textMember gives none for a missing or non-text "action", and none is unequal to any
        // text, so those cases are refused here too.
        if (textMember(action, "action") != "click") {
            return malformed("a button takes \"click\".");
        }
        // The disabled attribute acts only in the page; whether the click counts is what userClick
        // returns.
        return taken(static_cast<ui::CommandButton&>(control).userClick());
    }
};

class CheckBoxRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        fields.set("checked", static_cast<const ui::CheckBox&>(control).Value());
    }
    std::string render(const ui::Control& control, RenderContext&) const override {
        const auto& box = static_cast<const ui::CheckBox&>(control);
        // HTML has no attribute for the third, grayed state, so it is passed as data-grayed and
        // the box is left unchecked.
        return "<label class=\"ui-check\"><input type=\"checkbox\" data-act=\"click\"" +
               std::string(box.Value() == ui::vbChecked ? " checked" : "") +
               (box.Value() == ui::vbGrayed ? " data-grayed=\"1\"" : "") +
               (control.usable() ? "" : " disabled") + "><span>" + escapeHtml(control.Caption()) +
               "</span></label>";
    }
    ActionResult act(ui::Control& control, const Json& action) const override {
        if (textMember(action, "action") != "click") {
            return malformed("a check box takes \"click\".");
        }
        // The action carries no target state: a click is handed to the control, which determines
        // the new value itself.
        return taken(static_cast<ui::CheckBox&>(control).userClick());
    }
};

class TabControlRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& tabs = static_cast<const ui::TabControl&>(control);
        // The captions are in page order, so the "tab" field is an index into the "tabs" array.
        Json captions = Json::array();
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
            captions.push(tabs.TabCaption(tab));
        }
        fields.set("tab", tabs.Tab()).set("tabs", captions);
    }
    std::string render(const ui::Control& control, RenderContext& context) const override {
        const auto& tabs = static_cast<const ui::TabControl&>(control);
        std::string html = "<div class=\"ui-tabstrip\" role=\"tablist\">";
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
            // The same comparison with Tab() marks the button here and leaves its page visible
            // below, so strip and pages agree.
            const bool current = tab == tabs.Tab();
            html += "<button type=\"button\" role=\"tab\" class=\"ui-tab" +
                    std::string(current ? " current" : "") + "\" data-act=\"tab\" data-tab=\"" +
                    std::to_string(tab) + "\" aria-selected=\"" + (current ? "true" : "false") +
                    "\"" + (control.usable() ? "" : " disabled") + ">" +
                    escapeHtml(tabs.TabCaption(tab)) + "</button>";
        }
        html += "</div>";
        // Every page is rendered; the ones not current stay hidden, so that a tab chosen by the
        // window's code shows at once.
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
            html += "<div class=\"ui-tabpage\" data-page=\"" + std::to_string(tab) + "\"" +
                    (tab == tabs.Tab() ? "" : " hidden") + ">";
            // The whole child list is walked once per page, which keeps the children's order
            // within each page.
            for (const ui::Control* child : control.children()) {
                if (child->tabPage() == tab) {
                    html += context.child(*child);
                }
            }
            html += "</div>";
        }
        // Children whose page number matches no tab are placed after the pages, outside any hidden
        // div, so they show whichever tab is current. With three tabs, pages 0 to 2 were handled
        // above and -1 or 3 comes here; each child is therefore rendered once.
        for (const ui::Control* child : control.children()) {
            if (child->tabPage() < 0 || child->tabPage() >= tabs.Tabs()) {
                html += context.child(*child);
            }
        }
        return html;
    }
    ActionResult act(ui::Control& control, const Json& action) const override {
        // The number must be present and whole; its range is not checked here but narrowed in the
        // call below.
        const auto tab = wholeMember(action, "tab");
        if (textMember(action, "action") != "tab" || !tab) {
            return malformed("a tab control takes \"tab\" with the page's number.");
        }
        // Clamping comes before the cast because a bare cast to 16 bits could wrap: 65536 would
        // become 0 and choose the first page. It is passed as 32767 instead, and every negative
        // number as -1.
        return taken(static_cast<ui::TabControl&>(control).userSelectTab(
            static_cast<int16_t>(std::clamp<int32_t>(*tab, -1, 0x7FFF))));
    }
};

// Serves both the drop-down list and the open list box, which differ only in the flag given to the
// constructor.
class ListRenderer final : public ControlRenderer {
public:
    explicit ListRenderer(bool box) : m_box(box) {}
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& list = static_cast<const ui::ListControl&>(control);
        Json items = Json::array();
        for (int32_t i = 0; i < list.ListCount(); ++i) {
            items.push(list.List(i));
        }
        fields.set("items", items).set("listIndex", list.ListIndex());
    }
    std::string render(const ui::Control& control, RenderContext&) const override {
        const auto& list = static_cast<const ui::ListControl&>(control);
        // A select with a size shows six rows at once; without one the browser draws a drop-down.
        std::string html = "<select class=\"ui-select\" data-act=\"choose\"" +
                           std::string(m_box ? " size=\"6\"" : "") +
                           (control.usable() ? "" : " disabled") + ">";
        // A drop-down without a selected option would show its first item as if chosen. The
        // hidden, selected option keeps it blank; an open list can simply show no highlight.
        if (list.ListIndex() < 0 && !m_box) {
            html += "<option value=\"-1\" selected hidden></option>";
        }
        // The option's value is the item's index, which comes back as "index" in the "choose"
        // action.
        for (int32_t i = 0; i < list.ListCount(); ++i) {
            html += "<option value=\"" + std::to_string(i) + "\"" +
                    (i == list.ListIndex() ? " selected" : "") + ">" + escapeHtml(list.List(i)) +
                    "</option>";
        }
        return html + "</select>";
    }
    ActionResult act(ui::Control& control, const Json& action) const override {
        const auto index = wholeMember(action, "index");
        auto& list = static_cast<ui::ListControl&>(control);
        // The index is checked against the list as it is now, which may be shorter than when the
        // page was rendered. The -1 of the blank option is refused here as well.
        if (textMember(action, "action") != "choose" || !index || *index < 0 ||
            *index >= list.ListCount()) {
            return malformed("a list takes \"choose\" with the index of one of its items.");
        }
        return taken(list.userChoose(*index));
    }

private:
    // True for the open list box, false for the drop-down; set once at construction.
    bool m_box;
};

class TextBoxRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& box = static_cast<const ui::TextBox&>(control);
        fields.set("masked", box.masked())
            .set("locked", box.Locked())
            .set("maxLength", box.MaxLength());
    }
    std::string render(const ui::Control& control, RenderContext& context) const override {
        const auto& box = static_cast<const ui::TextBox&>(control);
        // The value is converted with the context's locale; one that cannot be shown as text gives
        // an empty field.
        const std::string text = shownText(box.value(), context.locale());
        // Attributes shared by the one-line and the multi-line form. A MaxLength of 0 means no
        // limit and writes no attribute, since maxlength="0" would block all typing.
        const std::string common =
            " data-act=\"type\" autocomplete=\"off\"" +
            (box.MaxLength() > 0 ? attribute("maxlength", std::to_string(box.MaxLength())) : "") +
            colorStyle(control) + (box.Locked() ? " readonly" : "") +
            (control.usable() ? "" : " disabled");
        // A text of several lines (a method's step text with a list under it) keeps its lines;
        // the page drops the line break right after the opening tag, so one is always given.
        if (!box.masked() && text.find_first_of("\r\n") != std::string::npos) {
            // One row more than there are line feeds, kept between 2 and 16: three line feeds give
            // 4 rows, forty give 16. A masked text does not come here, because a textarea cannot
            // hide its characters.
            const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
            return "<textarea class=\"ui-text ui-text-lines\"" +
                   attribute("rows", std::to_string(std::clamp<std::ptrdiff_t>(lines, 2, 16))) +
                   common + ">\n" + escapeHtml(text) + "</textarea>";
        }
        return "<input class=\"ui-text\" type=\"" +
               std::string(box.masked() ? "password" : "text") + "\"" + attribute("value", text) +
               common + ">";
    }
    ActionResult act(ui::Control& control, const Json& action) const override {
        auto& box = static_cast<ui::TextBox&>(control);
        const auto kind = textMember(action, "action");
        // Both actions hand over the field's whole text and are treated alike.
        if (kind == "type" || kind == "commit") {
            // An empty string is a valid text; only a missing or non-text "value" is refused.
            const auto text = textMember(action, "value");
            if (!text) {
                return malformed("\"type\" needs the text as \"value\".");
            }
            return taken(box.userType(*text));
        }
        if (kind == "key") {
            const auto key = wholeMember(action, "key");
            // The shift state is optional: when it is missing or not a whole number, it counts as
            // 0.
            const auto shift = wholeMember(action, "shift").value_or(0);
            // These limits also make the casts to int16_t below lossless.
            if (!key || *key <= 0 || *key > 0xFF || shift < 0 || shift > 7) {
                return malformed("\"key\" needs a key code (1 to 255) and a shift state (0 to 7).");
            }
            // No result of userPressKey is used, so a field that cannot be used has to be reported
            // as not taken beforehand.
            if (!box.usable()) {
                return taken(false);
            }
            box.userPressKey(static_cast<int16_t>(*key), static_cast<int16_t>(shift));
            return taken(true);
        }
        return malformed("a text field takes \"type\" or \"key\".");
    }
};

class ProgressBarRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& bar = static_cast<const ui::ProgressBar&>(control);
        fields.set("min", bar.Min()).set("max", bar.Max());
    }
    std::string render(const ui::Control& control, RenderContext&) const override {
        const auto& bar = static_cast<const ui::ProgressBar&>(control);
        // An empty or reversed range (Max not above Min) shows as 0 percent, which also avoids
        // dividing by zero.
        const double span = bar.Max() - bar.Min();
        const double share = span > 0 ? (bar.Value() - bar.Min()) / span : 0;
        // Values outside the range are held at its ends. With Min 0 and Max 200, a value of 50
        // gives 25 and one of 300 gives 100.
        const long percent = std::lround(std::clamp(share, 0.0, 1.0) * 100);
        // The page gets the percentage, not the bar's own units; the real limits are in the fields
        // of describe.
        return "<div class=\"ui-progress\" role=\"progressbar\" aria-valuenow=\"" +
               std::to_string(percent) +
               "\"><div class=\"ui-progress-fill\" style=\"width:" + std::to_string(percent) +
               "%\"></div></div>";
    }
};

class PictureRenderer final : public ControlRenderer {
public:
    // The picture's file name, not where the program folder lies.
    std::string shownValue(const ui::Control& control, const vb::Locale&) const override {
        // A missing picture and an empty one both give an empty text.
        const auto picture = static_cast<const ui::PictureControl&>(control).Picture();
        return picture && !picture->isEmpty() ? picture->source().filename().string() : "";
    }
    void describe(const ui::Control& control, Json& fields) const override {
        // The locale is only there to satisfy the signature; shownValue does not use it.
        fields.set("picture", shownValue(control, vb::Locale::english()));
    }
    std::string render(const ui::Control& control, RenderContext& context) const override {
        // When the context has no address for the picture, a placeholder span is written, so that
        // no img with an empty src appears.
        const std::string address =
            context.pictureAddress(static_cast<const ui::PictureControl&>(control).Picture());
        return address.empty()
                   ? "<span class=\"ui-picture-empty\"></span>"
                   : "<img class=\"ui-picture\" alt=\"\"" + attribute("src", address) + ">";
    }
};

// A timer has nothing to show, so its state appears in the description only.
class TimerRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& timer = static_cast<const ui::Timer&>(control);
        fields.set("interval", timer.Interval()).set("running", timer.running());
    }
    std::string render(const ui::Control&, RenderContext&) const override { return ""; }
};

// The end points go into the description only; the markup is a plain rule without them.
class LineRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& line = static_cast<const ui::Line&>(control);
        fields.set("x1", line.X1).set("y1", line.Y1).set("x2", line.X2).set("y2", line.Y2);
    }
    std::string render(const ui::Control&, RenderContext&) const override {
        return "<hr class=\"ui-line\">";
    }
};

// For controls that add neither fields nor markup.
class NothingRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control&, Json&) const override {}
    std::string render(const ui::Control&, RenderContext&) const override { return ""; }
};

} // namespace

// A missing member and one of another type both give none, so a caller needs a single check for
// either.
std::optional<std::string> textMember(const Json& action, std::string_view name) {
    const Json* member = action.find(name);
    if (!member || !member->isString()) {
        return std::nullopt;
    }
    return member->asString();
}

// None when the member is missing or when its value has no int32_t form.
std::optional<int32_t> wholeMember(const Json& action, std::string_view name) {
    const Json* member = action.find(name);
    return member ? member->integer<int32_t>() : std::nullopt;
}

std::string shownText(const vb::Variant& value, const vb::Locale& locale) {
    if (value.isEmpty() || value.isNull()) {
        return "";
    }
    // A value that CStr cannot convert is shown as blank, so one such value does not stop the
    // rendering of the whole page.
    try {
        return vb::CStr(value, locale);
    } catch (const std::exception&) {
        return "";
    }
}

// Here and in the functions below, the renderer is created on the first call and lives until the
// program ends. Callers share it by reference and do not own it.
const ControlRenderer& label() {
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
    // False selects the drop-down form of the list.
    static const ListRenderer renderer(false);
    return renderer;
}
const ControlRenderer& fileListBox() {
    // The same class as for the combo box, but a separate instance with the open form.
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
