/*
 * Writes a window's control tree as indented text, in the order in which the containers hold their
 * children. The constructor first walks the window for its parameter site, whose pictures are
 * needed later to name the status icons; print then writes the window's name and descends.
 * children and control call each other, with a greater depth inside a container, and the text
 * gathers in one stream.
 */
#include "console/WindowOutline.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "base/Locale.h"
#include "interfaces/kpm/ArchiveSamples.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/ParameterControls.h"
#include "ui/Archive.h"
#include "ui/Controls.h"
#include "ui/DrawingSurface.h"
#include "ui/UserControl.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace dtmframe {

namespace {

// A value as the outline shows it; a list control's code with its text ("2 (DC)").
std::string shownValue(const ui::ctlParameter& control, const vb::Locale& locale) {
    const vb::Variant value = control.value();
    std::string text;
    // A value that cannot be formatted shows as "?", so that one control cannot stop the outline.
    // An empty value gives an empty text, and the control's own number format goes before the
    // plain conversion.
    try {
        if (!value.isEmpty()) {
            const std::string format = control.get_NumberFormat();
            text = format.empty() ? vb::CStr(value, locale) : vb::Format(value, format, locale);
        }
    } catch (const std::exception&) {
        text = "?";
    }
    if (control.get_ControlType() == kpm::pctList) {
        const std::string list = control.get_ValueList();
        // The code is read back from the text just made: "2" finds the entry "DC" and gives "2
        // (DC)". A text without a code, or a code without an entry, is shown as it stands.
        const std::optional<int32_t> code = vb::listCode(text);
        const std::optional<std::string_view> entry =
            code ? vb::codeListText(list, *code) : std::nullopt;
        if (entry) {
            return text + " (" + std::string(*entry) + ")";
        }
    }
    return text;
}

// Serves one print: the text gathers in m_out, so a second print would repeat the first. It keeps
// a reference to the locale and a pointer into the window, and both must outlive it.
class Outline {
public:
    Outline(ui::Control& window, const vb::Locale& locale) : m_locale(locale) {
        window.walk([this](ui::Control& control) {
            if (auto* site = dynamic_cast<ui::ctlParamSite*>(&control); site && !m_site) {
                m_site = site;
            }
        });
    }

    std::string print(ui::Control& window) {
        m_out << window.name() << "\n";
        children(window, 1);
        return m_out.str();
    }

private:
    // Marks of what the user cannot see or use, whatever tab page is shown.
    static std::string marks(const ui::Control& control) {
        bool visible = true;
        bool enabled = true;
        // A control counts as hidden or disabled when it or a container around it is, so a button
        // that is enabled itself is marked [disabled] inside a disabled frame. The lock is read
        // from the parameter control alone.
        for (const ui::Control* c = &control; c != nullptr; c = c->parent()) {
            visible = visible && c->Visible();
            enabled = enabled && c->Enabled();
        }
        std::string text;
        if (!visible) {
            text += " [hidden]";
        }
        if (!enabled) {
            text += " [disabled]";
        }
        if (const auto* parameter = dynamic_cast<const ui::ctlParameter*>(&control);
            parameter && parameter->get_Locked()) {
            text += " [locked]";
        }
        return text;
    }

    // Finds the key by comparing the control's icon with the site's picture for each known key;
    // the first match wins. Without a site, an icon or a match the status is left out.
    std::string statusKey(const ui::ctlParameter& control) const {
        if (!m_site || !control.get_StatusIcon()) {
            return "";
        }
        const auto pictures = m_site->pictures();
        for (const char* key : ui::statusPictureKeys) {
            if (pictures->Item(key) == control.get_StatusIcon()) {
                return key;
            }
        }
        return "";
    }

    void line(int depth, const std::string& text) {
        m_out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << text << "\n";
    }

    void children(ui::Control& container, int depth) {
        for (ui::Control* child : container.children()) {
            // A control that belongs to a tab page is left to the TabControl case, which prints it
            // under its page.
            if (child->tabPage() < 0) {
                control(*child, depth);
            }
        }
    }

    void control(ui::Control& c, int depth) {
        switch (c.kind()) {
        // These print nothing, and whatever they contain is not visited either.
        case ui::ControlKind::ParamSite:
        case ui::ControlKind::Timer:
        case ui::ControlKind::Line:
            return;
        case ui::ControlKind::TabControl: {
            auto& tabs = static_cast<ui::TabControl&>(c);
            line(depth, "Tabs " + c.name() + marks(c));
            for (int16_t page = 0; page < tabs.Tabs(); ++page) {
                line(depth + 1, "Page " + std::to_string(page) + " \"" + tabs.TabCaption(page) +
                                    "\"" + (page == tabs.Tab() ? " (shown)" : ""));
                // Each page runs through all the children again and picks its own, which keeps
                // their order within the page. With the tab set at depth 1, the pages stand at
                // depth 2 and their controls at depth 3, six spaces in.
                for (ui::Control* child : c.children()) {
                    if (child->tabPage() == page) {
                        control(*child, depth + 2);
                    }
                }
            }
            return;
        }
        case ui::ControlKind::Frame:
            line(depth, "Frame \"" + c.Caption() + "\"" + marks(c));
            children(c, depth + 1);
            return;
        case ui::ControlKind::Parameter: {
            const auto& parameter = static_cast<const ui::ctlParameter&>(c);
            std::string text = parameter.get_LabelText() + ": " + shownValue(parameter, m_locale);
            if (!parameter.get_UnitText().empty()) {
                text += " " + parameter.get_UnitText();
            }
            const std::string key = statusKey(parameter);
            if (!key.empty()) {
                text += "  {" + key + "}";
            }
            line(depth, text + marks(c));
            return;
        }
        case ui::ControlKind::CommandButton:
            line(depth, "Button \"" + c.Caption() + "\"" + marks(c));
            return;
        case ui::ControlKind::Label:
            line(depth, "Text \"" + c.Caption() + "\"" + marks(c));
            return;
        case ui::ControlKind::Image:
        case ui::ControlKind::PictureBox: {
            // The file name is printed without its directory, so the outline does not depend on
            // where the pictures lie.
            const auto picture = static_cast<ui::PictureControl&>(c).Picture();
            line(depth, "Picture " +
                            (picture->isEmpty() ? std::string("(none)")
                                                : picture->source().filename().string()) +
                            marks(c));
            return;
        }
        case ui::ControlKind::ParamHelp: {
            const std::string help = static_cast<ui::ctlParamHelp&>(c).get_HelpText();
            if (!help.empty()) {
                line(depth, "Help \"" + help + "\"");
            }
            return;
        }
        case ui::ControlKind::DrawingSurface: {
            const auto& surface = static_cast<const ui::DrawingSurface&>(c);
            // Lines and circles are only counted; the texts follow one by one with their words.
            line(depth, "Drawing " + c.name() + ": " +
                            std::to_string(surface.itemsOf<ui::LineItem>().size()) + " lines, " +
                            std::to_string(surface.itemsOf<ui::CircleItem>().size()) + " circles" +
                            marks(c));
            for (const ui::TextItem& text : surface.itemsOf<ui::TextItem>()) {
                line(depth + 1, "Text \"" + text.text + "\"");
            }
            return;
        }
        case ui::ControlKind::Archive: {
            const auto& archive = static_cast<const ui::ctlDTMArchive&>(c);
            line(depth, "Archive " + c.name() + marks(c));
            for (const ui::ArchiveCurves::CurvePtr& curve : archive.Curves()) {
                // Samples are looked up by the name of the curve's data element, not by its label.
                // Without an archive the count is 0.
                const std::size_t samples =
                    archive.archive()
                        ? archive.archive()->samples(curve->DataElement()->get_Name()).size()
                        : 0;
                line(depth + 1, "Curve \"" + curve->Label() + "\" [" + curve->Unit() +
                                    "]: " + std::to_string(samples) + " samples");
            }
            return;
        }
        case ui::ControlKind::UserControl:
            line(depth, c.name() + marks(c));
            children(c, depth + 1);
            return;
        default: {
            std::string text = std::string(ui::kindName(c.kind())) + " " + c.name();
            const vb::Variant value = c.value();
            if (!value.isEmpty()) {
                // When CStr throws, nothing has been appended yet, so the line ends at the
                // control's name with no stray colon.
                try {
                    text += ": " + vb::CStr(value, m_locale);
                } catch (const std::exception&) {
                }
            }
            line(depth, text + marks(c));
            return;
        }
        }
    }

    const vb::Locale& m_locale;
    std::ostringstream m_out;
    ui::ctlParamSite* m_site = nullptr;
};

} // namespace

std::string windowOutline(ui::Control& window, const vb::Locale& locale) {
    return Outline(window, locale).print(window);
}

} // namespace dtmframe
