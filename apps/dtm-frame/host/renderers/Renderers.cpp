#include "host/renderers/Renderers.h"
#include "host/ControlRenderer.h"

#include <map>

namespace host {

ActionResult ControlRenderer::act(ui::Control&, const Json&) const {
    return ActionResult{false, "this control takes no action of a user."};
}

std::string ControlRenderer::shownValue(const ui::Control& control,
                                        const vb::Locale& locale) const {
    return renderers::shownText(control.value(), locale);
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

// Every control kind with its renderer; a kind of a later step adds its renderer's line here.
const std::map<ui::ControlKind, const ControlRenderer*>& kindTable() {
    static const std::map<ui::ControlKind, const ControlRenderer*> table{
        {ui::ControlKind::Label, &renderers::label()},
        {ui::ControlKind::Frame, &renderers::frame()},
        {ui::ControlKind::CommandButton, &renderers::commandButton()},
        {ui::ControlKind::CheckBox, &renderers::checkBox()},
        {ui::ControlKind::TabControl, &renderers::tabControl()},
        {ui::ControlKind::ComboBox, &renderers::comboBox()},
        {ui::ControlKind::FileListBox, &renderers::fileListBox()},
        {ui::ControlKind::TextBox, &renderers::textBox()},
        {ui::ControlKind::ProgressBar, &renderers::progressBar()},
        {ui::ControlKind::Image, &renderers::picture()},
        {ui::ControlKind::PictureBox, &renderers::picture()},
        {ui::ControlKind::Timer, &renderers::timer()},
        {ui::ControlKind::Line, &renderers::line()},
        {ui::ControlKind::UserControl, &renderers::container()},
        {ui::ControlKind::Parameter, &renderers::parameter()},
        {ui::ControlKind::ParamSite, &renderers::nothing()},
        {ui::ControlKind::ParamHelp, &renderers::paramHelp()},
        {ui::ControlKind::Trend, &renderers::trend()},
        {ui::ControlKind::Scale, &renderers::scale()},
        {ui::ControlKind::DrawingSurface, &renderers::drawingSurface()},
        {ui::ControlKind::Archive, &renderers::archive()},
    };
    return table;
}

} // namespace

const ControlRenderer& rendererFor(ui::ControlKind kind) {
    const auto& table = kindTable();
    const auto found = table.find(kind);
    return found == table.end() ? renderers::nothing() : *found->second;
}

} // namespace host
