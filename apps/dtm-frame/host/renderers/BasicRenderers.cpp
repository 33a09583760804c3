#include "host/renderers/Renderers.h"

#include "base/Convert.h"
#include "host/renderers/Svg.h"
#include "ui/Controls.h"
#include "ui/UserControl.h"

#include <algorithm>
#include <cmath>

namespace host::renderers {

namespace {

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + escapeHtml(value) + "\"";
}

class LabelRenderer final : public RendererOf<ui::Label> {
    void describeAs(const ui::Label& control, Json& fields) const override {
        fields.set("foreColor", control.ForeColor());
    }
    std::string renderAs(const ui::Label& control, RenderContext&) const override {
        return "<span class=\"ui-label-text\"" + colorStyle(control) + ">" +
               escapeHtml(control.Caption()) + "</span>";
    }
};

class FrameRenderer final : public RendererOf<ui::Frame> {
    std::string renderAs(const ui::Frame& control, RenderContext& context) const override {
        std::string html = "<fieldset class=\"ui-frame-box\">";
        if (!control.Caption().empty()) {
            html += "<legend>" + escapeHtml(control.Caption()) + "</legend>";
        }
        html += context.children(control);
        html += "</fieldset>";
        return html;
    }
};

class ContainerRenderer final : public RendererOf<ui::UserControl> {
    void describeAs(const ui::UserControl& window, Json& fields) const override {
        fields.set("terminated", window.terminated());
    }
    std::string renderAs(const ui::UserControl& control, RenderContext& context) const override {
        return context.children(control);
    }
};

class CommandButtonRenderer final : public RendererOf<ui::CommandButton> {
    std::string renderAs(const ui::CommandButton& control, RenderContext&) const override {
        return "<button type=\"button\" class=\"btn ui-command\" data-act=\"click\"" +
               std::string(control.usable() ? "" : " disabled") + ">" +
               escapeHtml(control.Caption()) + "</button>";
    }
    ActionResult actOn(ui::CommandButton& control, const Json& action) const override {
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
    std::string renderAs(const ui::CheckBox& box, RenderContext&) const override {
        return "<label class=\"ui-check\"><input type=\"checkbox\" data-act=\"click\"" +
               std::string(box.Value() == ui::vbChecked ? " checked" : "") +
               (box.Value() == ui::vbGrayed ? " data-grayed=\"1\"" : "") +
               (box.usable() ? "" : " disabled") + "><span>" + escapeHtml(box.Caption()) +
               "</span></label>";
    }
    ActionResult actOn(ui::CheckBox& box, const Json& action) const override {
        if (textMember(action, "action") != "click") {
            return malformed("a check box takes \"click\".");
        }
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
    std::string renderAs(const ui::TabControl& tabs, RenderContext& context) const override {
        const ui::Control& control = tabs;
        std::string html = "<div class=\"ui-tabstrip\" role=\"tablist\">";
        for (int16_t tab = 0; tab < tabs.Tabs(); ++tab) {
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
            std::vector<const ui::Control*> page;
            for (const ui::Control* child : control.children()) {
                if (child->tabPage() == tab) {
                    page.push_back(child);
                }
            }
            html += context.children(page);
            html += "</div>";
        }
        std::vector<const ui::Control*> offPages;
        for (const ui::Control* child : control.children()) {
            if (child->tabPage() < 0 || child->tabPage() >= tabs.Tabs()) {
                offPages.push_back(child);
            }
        }
        html += context.children(offPages);
        return html;
    }
    ActionResult actOn(ui::TabControl& tabs, const Json& action) const override {
        const auto tab = wholeMember(action, "tab");
        if (textMember(action, "action") != "tab" || !tab) {
            return malformed("a tab control takes \"tab\" with the page's number.");
        }
        return taken(
            tabs.userSelectTab(static_cast<int16_t>(std::clamp<int32_t>(*tab, -1, 0x7FFF))));
    }
};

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
    std::string renderAs(const ui::ListControl& list, RenderContext&) const override {
        std::string html = "<select class=\"ui-select\" data-act=\"choose\"" +
                           std::string(m_box ? " size=\"6\"" : "") +
                           (list.usable() ? "" : " disabled") + ">";
        if (list.ListIndex() < 0 && !m_box) {
            html += "<option value=\"-1\" selected hidden></option>";
        }
        for (int32_t i = 0; i < list.ListCount(); ++i) {
            html += "<option value=\"" + std::to_string(i) + "\"" +
                    (i == list.ListIndex() ? " selected" : "") + ">" + escapeHtml(list.List(i)) +
                    "</option>";
        }
        return html + "</select>";
    }
    ActionResult actOn(ui::ListControl& list, const Json& action) const override {
        const auto index = wholeMember(action, "index");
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
    std::string renderAs(const ui::TextBox& box, RenderContext& context) const override {
        const std::string text = shownText(box.value(), context.locale());
        const std::string common =
            " data-act=\"type\" autocomplete=\"off\"" +
            (box.MaxLength() > 0 ? attribute("maxlength", std::to_string(box.MaxLength())) : "") +
            colorStyle(box) + (box.Locked() ? " readonly" : "") + (box.usable() ? "" : " disabled");
        // A text of several lines (a method's step text with a list under it) keeps its lines;
        // the page drops the line break right after the opening tag, so one is always given.
        if (!box.masked() && text.find_first_of("\r\n") != std::string::npos) {
            const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
            return "<textarea class=\"ui-text ui-text-lines\"" +
                   attribute("rows", std::to_string(std::clamp<std::ptrdiff_t>(lines, 2, 16))) +
                   common + ">\n" + escapeHtml(text) + "</textarea>";
        }
        return "<input class=\"ui-text\" type=\"" +
               std::string(box.masked() ? "password" : "text") + "\"" + attribute("value", text) +
               common + ">";
    }
    ActionResult actOn(ui::TextBox& box, const Json& action) const override {
        const auto kind = textMember(action, "action");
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
    std::string renderAs(const ui::ProgressBar& bar, RenderContext&) const override {
        const double span = bar.Max() - bar.Min();
        const double share = span > 0 ? (bar.Value() - bar.Min()) / span : 0;
        const long percent = std::lround(std::clamp(share, 0.0, 1.0) * 100);
        return "<div class=\"ui-progress\" role=\"progressbar\" aria-valuenow=\"" +
               std::to_string(percent) +
               "\"><div class=\"ui-progress-fill\" style=\"width:" + std::to_string(percent) +
               "%\"></div></div>";
    }
};

class PictureRenderer final : public RendererOf<ui::PictureControl> {
    // The picture's file name, not where the program folder lies.
    std::string shownValueOf(const ui::PictureControl& control, const vb::Locale&) const override {
        const auto picture = control.Picture();
        return picture && !picture->isEmpty() ? picture->source().filename().string() : "";
    }
    void describeAs(const ui::PictureControl& control, Json& fields) const override {
        fields.set("picture", shownValueOf(control, vb::Locale::english()));
    }
    std::string renderAs(const ui::PictureControl& control, RenderContext& context) const override {
        const std::string address = context.pictureAddress(control.Picture());
        return address.empty()
                   ? "<span class=\"ui-picture-empty\"></span>"
                   : "<img class=\"ui-picture\" alt=\"\"" + attribute("src", address) + ">";
    }
};

class TimerRenderer final : public RendererOf<ui::Timer> {
    void describeAs(const ui::Timer& timer, Json& fields) const override {
        fields.set("interval", timer.Interval()).set("running", timer.running());
    }
    std::string renderAs(const ui::Timer&, RenderContext&) const override { return ""; }
};

class LineRenderer final : public RendererOf<ui::Line> {
    void describeAs(const ui::Line& line, Json& fields) const override {
        fields.set("x1", line.X1).set("y1", line.Y1).set("x2", line.X2).set("y2", line.Y2);
    }
    std::string renderAs(const ui::Line& line, RenderContext&) const override {
        const bool upright = line.X1 == line.X2 && line.Y1 != line.Y2;
        return upright ? "<hr class=\"ui-line ui-line-upright\">" : "<hr class=\"ui-line\">";
    }
};

class NothingRenderer final : public RendererOf<ui::Control> {
    std::string renderAs(const ui::Control&, RenderContext&) const override { return ""; }
};

} // namespace

std::string colorStyle(const ui::Control& control) {
    const int32_t color = control.ForeColor();
    if (color == ui::colorWindowText || !ui::isRgbColor(color)) {
        return "";
    }
    return attribute("style", "color:" + ui::svgColor(color));
}

ActionResult taken(bool done) {
    return ActionResult{done, ""};
}

ActionResult malformed(std::string why) {
    return ActionResult{false, std::move(why)};
}

ActionResult keyAction(const ui::Control& control, const Json& action,
                       const std::function<void(int16_t key, int16_t shift)>& press) {
    const auto key = wholeMember(action, "key");
    const auto shift = wholeMember(action, "shift").value_or(0);
    if (!key || *key <= 0 || *key > 0xFF || shift < 0 || shift > 7) {
        return malformed("\"key\" needs a key code (1 to 255) and a shift state (0 to 7).");
    }
    if (!control.usable()) {
        return taken(false);
    }
    press(static_cast<int16_t>(*key), static_cast<int16_t>(shift));
    return taken(true);
}

std::optional<std::string> textMember(const Json& action, std::string_view name) {
    const Json* member = action.find(name);
    if (!member || !member->isString()) {
        return std::nullopt;
    }
    return member->asString();
}

std::optional<int32_t> wholeMember(const Json& action, std::string_view name) {
    const Json* member = action.find(name);
    return member ? member->integer<int32_t>() : std::nullopt;
}

std::string shownText(const vb::Variant& value, const vb::Locale& locale) {
    if (value.isEmpty() || value.isNull()) {
        return "";
    }
    try {
        return vb::CStr(value, locale);
    } catch (const std::exception&) {
        return "";
    }
}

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
