#include "host/renderers/Renderers.h"
#include "host/ControlRenderer.h"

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
    appendEscapedHtml(out, text);
    return out;
}

void appendEscapedHtml(std::string& out, std::string_view text) {
    // Most texts hold none of these characters: the runs between them are appended whole.
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* at = run; at < end; ++at) {
        std::string_view entity;
        switch (*at) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        default:
            continue;
        }
        out.append(run, at);
        out += entity;
        run = at + 1;
    }
    out.append(run, end);
}

// A new kind of control fails to build here until it has its renderer.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const ControlRenderer& rendererFor(ui::ControlKind kind) {
    switch (kind) {
    case ui::ControlKind::Label:
        return renderers::label();
    case ui::ControlKind::Frame:
        return renderers::frame();
    case ui::ControlKind::CommandButton:
        return renderers::commandButton();
    case ui::ControlKind::CheckBox:
        return renderers::checkBox();
    case ui::ControlKind::TabControl:
        return renderers::tabControl();
    case ui::ControlKind::ComboBox:
        return renderers::comboBox();
    case ui::ControlKind::FileListBox:
        return renderers::fileListBox();
    case ui::ControlKind::TextBox:
        return renderers::textBox();
    case ui::ControlKind::ProgressBar:
        return renderers::progressBar();
    case ui::ControlKind::Image:
    case ui::ControlKind::PictureBox:
        return renderers::picture();
    case ui::ControlKind::Timer:
        return renderers::timer();
    case ui::ControlKind::Line:
        return renderers::line();
    case ui::ControlKind::UserControl:
        return renderers::container();
    case ui::ControlKind::Parameter:
        return renderers::parameter();
    case ui::ControlKind::ParamSite:
        return renderers::nothing();
    case ui::ControlKind::ParamHelp:
        return renderers::paramHelp();
    case ui::ControlKind::Trend:
        return renderers::trend();
    case ui::ControlKind::Scale:
        return renderers::scale();
    case ui::ControlKind::DrawingSurface:
        return renderers::drawingSurface();
    case ui::ControlKind::Archive:
        return renderers::archive();
    }
    // A value that names no kind.
    return renderers::nothing();
}
#pragma GCC diagnostic pop

} // namespace host
