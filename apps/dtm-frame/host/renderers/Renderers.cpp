#include "host/renderers/Renderers.h"
#include "host/ControlRenderer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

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

namespace {

// The entity of each character that HTML gives a meaning; "" for the others.
constexpr std::array<std::string_view, 256> htmlEntities = [] {
    std::array<std::string_view, 256> entities{};
    entities['&'] = "&amp;";
    entities['<'] = "&lt;";
    entities['>'] = "&gt;";
    entities['"'] = "&quot;";
    entities['\''] = "&#39;";
    return entities;
}();

// The characters of word (eight of a text, the first the lowest) that have an entity: the high
// bit of each is set. Above the first of them a character may be marked that has none.
constexpr uint64_t withEntity(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const auto zeroIn = [](uint64_t v) { return (v - ones) & ~v & highs; };
    return zeroIn(word ^ (ones * '&')) | zeroIn(word ^ (ones * '<')) | zeroIn(word ^ (ones * '>')) |
           zeroIn(word ^ (ones * '"')) | zeroIn(word ^ (ones * '\''));
}

} // namespace

void appendEscapedHtml(std::string& out, std::string_view text) {
    // Most texts hold none of these characters: the runs between them are appended whole.
    const char* run = text.data();
    const char* const end = run + text.size();
    const char* at = run;
    while (at < end) {
        if constexpr (std::endian::native == std::endian::little) {
            // Eight characters at a time up to the first that has an entity.
            if (end - at >= 8) {
                uint64_t word = 0;
                std::memcpy(&word, at, 8);
                const uint64_t marked = withEntity(word);
                at += marked == 0 ? 8 : std::countr_zero(marked) / 8;
                if (marked == 0) {
                    continue;
                }
            }
        }
        const std::string_view entity = htmlEntities[static_cast<unsigned char>(*at)];
        if (!entity.empty()) {
            out.append(run, at);
            out += entity;
            run = at + 1;
        }
        ++at;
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
