#include "host/renderers/Renderers.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "base/Text.h"
#include "frame/NumberField.h"
#include "interfaces/ui/Picture.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParameter.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace host::renderers {

namespace {

std::string statusKey(const std::shared_ptr<const ui::Picture>& icon) {
    if (!icon || icon->isEmpty()) {
        return "";
    }
    // "ParamChanged.bmp" is the picture of the key "Changed".
    std::string stem = icon->source().stem().string();
    return stem.rfind("Param", 0) == 0 ? stem.substr(5) : stem;
}

int32_t effectiveType(const ui::ctlParameter& control) {
    const int32_t type = control.get_ControlType();
    return type == kpm::pctAutomatic ? kpm::pctEdit : type;
}

std::string formattedValue(const ui::ctlParameter& control, const vb::Locale& locale) {
    const vb::Variant value = control.value();
    const std::string& format = control.get_NumberFormat();
    if (!control.Masked() && !format.empty() && value.isNumeric()) {
        try {
            return vb::Format(value, format, locale);
        } catch (const std::exception&) {
            return shownText(value, locale);
        }
    }
    return shownText(value, locale);
}

// A menu item's caption; the key after its tab ("Help\tShift+F1") shows apart, on the right.
std::string menuCaption(const std::string& caption) {
    const std::size_t tab = caption.find('\t');
    if (tab == std::string::npos) {
        return escapeHtml(caption);
    }
    return "<span>" + escapeHtml(caption.substr(0, tab)) + "</span><kbd>" +
           escapeHtml(caption.substr(tab + 1)) + "</kbd>";
}

class ParameterRenderer final : public RendererOf<ui::ctlParameter> {
    // The value as the field shows it: in its number format, masked when the control is.
    std::string shownValueOf(const ui::ctlParameter& parameter,
                             const vb::Locale& locale) const override {
        return formattedValue(parameter, locale);
    }
    void describeAs(const ui::ctlParameter& parameter, Json& fields) const override {
        Json menu = Json::array();
        for (int32_t item = 1; item <= parameter.MenuItemCount(); ++item) {
            menu.push(parameter.get_MenuItemCaption(item));
        }
        fields.set("tag", parameter.get_ParameterTag())
            .set("controlType", parameter.get_ControlType())
            .set("label", parameter.get_LabelText())
            .set("unit", parameter.get_UnitText())
            .set("numberFormat", parameter.get_NumberFormat())
            .set("valueList", parameter.get_ValueList())
            .set("statusIcon", statusKey(parameter.get_StatusIcon()))
            .set("iconToolTip", parameter.get_IconToolTip())
            .set("locked", parameter.get_Locked())
            .set("masked", parameter.Masked())
            .set("editing", parameter.editing())
            .set("menu", menu);
    }

    std::string renderAs(const ui::ctlParameter& parameter, RenderContext& context) const override {
        const bool usable = parameter.usable();
        const bool locked = parameter.get_Locked();
        const int32_t type = effectiveType(parameter);
        std::string html = "<div class=\"ui-param\" data-type=\"" + std::to_string(type) + "\">";
        // A control stored without its status icon keeps the icon's room empty.
        const vb::Variant iconVisible = parameter.stored("iconvisible");
        const bool iconShown = iconVisible.isEmpty() || iconVisible != vb::Variant(false);
        const std::string icon =
            iconShown ? context.pictureAddress(parameter.get_StatusIcon()) : std::string();
        const std::string color = colorStyle(parameter);
        html += icon.empty() ? "<span class=\"ui-param-icon\"></span>"
                             : "<img class=\"ui-param-icon\" alt=\"" +
                                   escapeHtml(statusKey(parameter.get_StatusIcon())) + "\" src=\"" +
                                   escapeHtml(icon) + "\" title=\"" +
                                   escapeHtml(parameter.get_IconToolTip()) + "\">";
        if (type != kpm::pctCommand) {
            html += "<span class=\"ui-param-label\"" + color + ">" +
                    escapeHtml(parameter.get_LabelText()) + "</span>";
        }
        html += "<span class=\"ui-param-field\">" +
                field(parameter, type, usable, locked, context.locale()) + "</span>";
        html += "<span class=\"ui-param-unit\"" + color + ">" +
                escapeHtml(parameter.get_UnitText()) + "</span>";
        if (parameter.MenuItemCount() > 0) {
            html += "<button type=\"button\" class=\"ui-param-more\" data-menu=\"open\" "
                    "title=\"More\"" +
                    std::string(usable ? "" : " disabled") +
                    ">&#8942;</button><ul "
                    "class=\"ui-menu\" hidden>";
            for (int32_t item = 1; item <= parameter.MenuItemCount(); ++item) {
                html += "<li><button type=\"button\" data-act=\"menu\" data-item=\"" +
                        std::to_string(item) + "\">" +
                        menuCaption(parameter.get_MenuItemCaption(item)) + "</button></li>";
            }
            html += "</ul>";
        }
        return html + "</div>";
    }

    ActionResult actOn(ui::ctlParameter& parameter, const Json& action) const override {
        const auto kind = textMember(action, "action");
        if (kind == "type") {
            const auto text = textMember(action, "value");
            if (!text) {
                return malformed("\"type\" needs the text as \"value\".");
            }
            const Json* commit = action.find("commit");
            const bool typed = parameter.userType(*text);
            return taken(
                typed &&
                (commit && commit->isBool() && commit->asBool() ? parameter.userCommit() : true));
        }
        if (kind == "commit") {
            return taken(parameter.userCommit());
        }
        if (kind == "cancel") {
            return taken(parameter.userCancel());
        }
        if (kind == "choose") {
            const Json* value = action.find("value");
            std::optional<vb::Variant> chosen = value ? choice(parameter, *value) : std::nullopt;
            if (!chosen) {
                return malformed("\"choose\" needs a value the control offers: true or false, a "
                                 "code of its list, or a bit list of its length.");
            }
            return taken(parameter.userChoose(*chosen));
        }
        if (kind == "click") {
            return taken(parameter.userClick());
        }
        if (kind == "menu") {
            const auto item = wholeMember(action, "item");
            if (!item || *item < 1 || *item > parameter.MenuItemCount()) {
                return malformed("\"menu\" needs the number (from 1) of one of its menu items.");
            }
            return taken(parameter.userMenuClick(*item));
        }
        if (kind == "key") {
            return keyAction(parameter, action, [&](int16_t key, int16_t shift) {
                parameter.userKeyDown(key, shift);
            });
        }
        return malformed("a parameter takes \"type\", \"commit\", \"cancel\", \"choose\", "
                         "\"click\", \"menu\" or \"key\".");
    }

    // What the user may choose in this control: a Boolean of a Boolean control, a listed code
    // of a list, a bit list of the length shown; nothing for anything else.
    static std::optional<vb::Variant> choice(const ui::ctlParameter& parameter, const Json& value) {
        switch (effectiveType(parameter)) {
        case kpm::pctBoolean:
            if (value.isBool()) {
                return vb::Variant(value.asBool());
            }
            return std::nullopt;
        case kpm::pctList: {
            std::string code;
            if (value.isString()) {
                code = value.asString();
            } else if (value.isNumber()) {
                code = Json(value.asNumber()).dump();
            }
            if (code.empty() || !parameter.offers(vb::Variant(code))) {
                return std::nullopt;
            }
            return vb::Variant(code);
        }
        case kpm::pctBitList: {
            if (!value.isString()) {
                return std::nullopt;
            }
            const std::vector<std::string_view> bits = vb::listFields(value.asString());
            const std::string shownBits = shownText(parameter.get_Value(), vb::Locale::english());
            const std::size_t shown = vb::listFields(shownBits).size();
            const bool wellFormed = !bits.empty() && (shown == 0 || bits.size() == shown) &&
                                    std::all_of(bits.begin(), bits.end(), [](std::string_view bit) {
                                        return bit == "0" || bit == "1";
                                    });
            if (!wellFormed) {
                return std::nullopt;
            }
            return vb::Variant(value.asString());
        }
        default:
            return std::nullopt;
        }
    }

    static std::string field(const ui::ctlParameter& parameter, int32_t type, bool usable,
                             bool locked, const vb::Locale& locale) {
        const std::string disabled = usable ? "" : " disabled";
        const std::string title =
            parameter.get_ToolTipText().empty()
                ? ""
                : " title=\"" + escapeHtml(parameter.get_ToolTipText()) + "\"";
        switch (type) {
        case kpm::pctBoolean: {
            const vb::Variant value = parameter.get_Value();
            bool checked = false;
            try {
                checked = !value.isEmpty() && !value.isNull() && vb::CBool(value, locale);
            } catch (const std::exception&) {
                checked = false;
            }
            return "<input type=\"checkbox\" class=\"ui-param-check\" data-act=\"bool\"" +
                   std::string(checked ? " checked" : "") + (locked ? " data-locked=\"1\"" : "") +
                   title + disabled + ">";
        }
        case kpm::pctList: {
            const std::string current = shownText(parameter.get_Value(), vb::Locale::english());
            std::string html = "<select class=\"ui-param-value\" data-act=\"code\"" + title +
                               (locked ? " data-locked=\"1\"" : "") + disabled + ">";
            const std::string valueList = parameter.get_ValueList();
            const std::vector<vb::CodeListEntry> entries = vb::codeListEntries(valueList);
            const bool listed =
                std::any_of(entries.begin(), entries.end(),
                            [&](const vb::CodeListEntry& e) { return e.codeText == current; });
            if (!listed) {
                html += "<option value=\"\" selected hidden>" + escapeHtml(current) + "</option>";
            }
            // A list may hold hundreds of entries: each is appended in place.
            for (const vb::CodeListEntry& entry : entries) {
                html += "<option value=\"";
                appendEscapedHtml(html, entry.codeText);
                html += entry.codeText == current ? "\" selected>" : "\">";
                appendEscapedHtml(html, entry.text);
                html += "</option>";
            }
            html += "</select>";
            return html;
        }
        case kpm::pctBitList: {
            const std::string shownBits = shownText(parameter.get_Value(), vb::Locale::english());
            const std::vector<std::string_view> bits = vb::listFields(shownBits);
            const std::string valueList = parameter.get_ValueList();
            const std::vector<vb::CodeListEntry> entries = vb::codeListEntries(valueList);
            std::string html = "<span class=\"ui-bits\" data-act=\"bits\"" + title + ">";
            for (std::size_t bit = 0; bit < bits.size(); ++bit) {
                std::string text = "Bit " + std::to_string(bit);
                for (const vb::CodeListEntry& entry : entries) {
                    if (entry.code == static_cast<int32_t>(bit)) {
                        text = entry.text;
                    }
                }
                html += "<label class=\"ui-bit\"><input type=\"checkbox\" data-bit=\"" +
                        std::to_string(bit) + "\"" + (bits[bit] == "1" ? " checked" : "") +
                        (locked ? " data-locked=\"1\"" : "") + disabled + "><span>" +
                        escapeHtml(text) + "</span></label>";
            }
            return html + "</span>";
        }
        case kpm::pctCommand:
            return "<button type=\"button\" class=\"btn ui-param-command\" data-act=\"click\"" +
                   title + (usable && !locked ? "" : " disabled") + ">" +
                   escapeHtml(parameter.get_LabelText()) + "</button>";
        default:
            return "<input class=\"ui-param-value\" data-act=\"type\" autocomplete=\"off\" "
                   "type=\"" +
                   std::string(parameter.Masked() ? "password" : "text") + "\" value=\"" +
                   escapeHtml(formattedValue(parameter, locale)) + "\"" +
                   (parameter.get_ValueMaxLength() > 0
                        ? " maxlength=\"" + std::to_string(parameter.get_ValueMaxLength()) + "\""
                        : "") +
                   (locked ? " readonly" : "") + title + disabled + ">";
        }
    }
};

class ParamHelpRenderer final : public RendererOf<ui::ctlParamHelp> {
    void describeAs(const ui::ctlParamHelp& help, Json& fields) const override {
        fields.set("helpText", help.get_HelpText()).set("shownFor", help.shownFor());
    }
    std::string renderAs(const ui::ctlParamHelp& help, RenderContext&) const override {
        if (help.get_HelpText().empty()) {
            return "";
        }
        return "<aside class=\"ui-help\"><span class=\"ui-help-mark\">?</span><p>" +
               escapeHtml(help.get_HelpText()) + "</p></aside>";
    }
};

} // namespace

std::string refusedEntry(ui::Control& control, const Json& action, const vb::Locale& locale) {
    auto* parameter = dynamic_cast<ui::ctlParameter*>(&control);
    const auto text = textMember(action, "value");
    if (parameter == nullptr || textMember(action, "action") != "type" || !text ||
        effectiveType(*parameter) != kpm::pctEdit) {
        return "";
    }
    std::string refusal = frame::numberFieldRefusal(parameter->boundValueType(), *text, locale);
    if (!refusal.empty()) {
        parameter->userCancel();
    }
    return refusal;
}

const ControlRenderer& parameter() {
    static const ParameterRenderer renderer;
    return renderer;
}

const ControlRenderer& paramHelp() {
    static const ParamHelpRenderer renderer;
    return renderer;
}

} // namespace host::renderers
