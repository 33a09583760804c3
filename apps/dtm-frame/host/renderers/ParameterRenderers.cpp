/*
 * Turns a parameter control and its help control into HTML and JSON fields, and turns the page's
 * JSON actions into calls of the parameter control's user methods. Drawing, choosing and the check
 * of typed text all go by the effective type, so the three have to change together. renderAs
 * writes the icon, label, unit and menu and leaves the value itself to field; actOn answers an
 * action by what the user method returns, or as malformed before the control is touched.
 * refusedEntry stands outside the renderer and has to run before the same action reaches actOn.
 * The renderers keep no state: what is shown or changed lives in the control.
 */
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

// The key serves both the description and the alternative text of the icon. A missing or empty
// picture gives "".
std::string statusKey(const std::shared_ptr<const ui::Picture>& icon) {
    if (!icon || icon->isEmpty()) {
        return "";
    }
    // "ParamChanged.bmp" is the picture of the key "Changed".
    std::string stem = icon->source().stem().string();
    // rfind with position 0 looks only at the start, so "Param" further inside a name stays. A
    // name without the prefix is returned whole, and "Param.bmp" gives "".
    return stem.rfind("Param", 0) == 0 ? stem.substr(5) : stem;
}

// An automatic control is treated as an edit field. describeAs reports the type as it is set, so
// there automatic and edit stay distinct.
int32_t effectiveType(const ui::ctlParameter& control) {
    const int32_t type = control.get_ControlType();
    return type == kpm::pctAutomatic ? kpm::pctEdit : type;
}

// The number format applies only to a numeric value of an unmasked control that has a format.
// Text, Empty and masked values go to shownText as they are.
std::string formattedValue(const ui::ctlParameter& control, const vb::Locale& locale) {
    const vb::Variant value = control.value();
    const std::string& format = control.get_NumberFormat();
    if (!control.Masked() && !format.empty() && value.isNumeric()) {
        try {
            // A format that cannot be applied throws; the value is then shown unformatted, so one
            // bad format does not stop the drawing of the control.
            return vb::Format(value, format, locale);
        } catch (const std::exception&) {
            return shownText(value, locale);
        }
    }
    return shownText(value, locale);
}

// Appends a menu item's caption; the key after its tab ("Help\tShift+F1") shows apart, on the
// right.
void appendMenuCaption(std::string& out, std::string_view caption) {
    // Only the first tab divides the caption; a later one stays in the key's part. The two parts
    // are escaped separately because the tags between them must reach the page as markup.
    const std::size_t tab = caption.find('\t');
    if (tab == std::string_view::npos) {
        appendEscapedHtml(out, caption);
        return;
    }
    out += "<span>";
    appendEscapedHtml(out, caption.substr(0, tab));
    out += "</span><kbd>";
    appendEscapedHtml(out, caption.substr(tab + 1));
    out += "</kbd>";
}

// Has no members of its own, so one instance can serve all parameter controls.
class ParameterRenderer final : public RendererOf<ui::ctlParameter> {
    // The value as the field shows it: in its number format, masked when the control is.
    std::string shownValueOf(const ui::ctlParameter& parameter,
                             const vb::Locale& locale) const override {
        // The edit field takes its text from the same function, so the value given alone and the
        // value drawn there have the same format.
        return formattedValue(parameter, locale);
    }
    void describeAs(const ui::ctlParameter& parameter, Json& fields) const override {
        Json menu = Json::array();
        // Menu items count from 1, here, in the drawn data-item and in the "menu" action; the
        // three must keep the same base.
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

    void renderAs(const ui::ctlParameter& parameter, RenderContext& context,
                  std::string& out) const override {
        const bool usable = parameter.usable();
        const bool locked = parameter.get_Locked();
        const int32_t type = effectiveType(parameter);
        out += "<div class=\"ui-param\" data-type=\"";
        appendNumber(out, type);
        out += "\">";
        // A control stored without its status icon keeps the icon's room empty.
        const vb::Variant iconVisible = parameter.stored("iconvisible");
        // Empty means that nothing was stored for the property, and this counts as visible. Only a
        // stored value equal to False hides the icon.
        const bool iconShown = iconVisible.isEmpty() || iconVisible != vb::Variant(false);
        const auto statusIcon = parameter.get_StatusIcon();
        const std::string icon = iconShown ? context.pictureAddress(statusIcon) : std::string();
        // An empty address comes from a hidden icon or from a picture that has none. The span has
        // the same class as the image, so the place in the row remains.
        if (icon.empty()) {
            out += "<span class=\"ui-param-icon\"></span>";
        } else {
            out += "<img class=\"ui-param-icon\"";
            appendAttribute(out, "alt", statusKey(statusIcon));
            appendAttribute(out, "src", icon);
            appendAttribute(out, "title", parameter.get_IconToolTip());
            out += '>';
        }
        // A command carries its label on the button itself, which field writes; a label here would
        // show the text twice.
        if (type != kpm::pctCommand) {
            out += "<span class=\"ui-param-label\"";
            appendColorStyle(out, parameter);
            out += '>';
            appendEscapedHtml(out, parameter.get_LabelText());
            out += "</span>";
        }
        out += "<span class=\"ui-param-field\">";
        field(parameter, type, usable, locked, context.locale(), out);
        out += "</span><span class=\"ui-param-unit\"";
        appendColorStyle(out, parameter);
        out += '>';
        appendEscapedHtml(out, parameter.get_UnitText());
        out += "</span>";
        // Without menu items there is no button at all. On an unusable control the button is
        // disabled, but the hidden list is still written.
        if (parameter.MenuItemCount() > 0) {
            out += "<button type=\"button\" class=\"ui-param-more\" data-menu=\"open\" "
                   "title=\"More\"";
            out += usable ? ">" : " disabled>";
            out += "&#8942;</button><ul class=\"ui-menu\" hidden>";
            for (int32_t item = 1; item <= parameter.MenuItemCount(); ++item) {
                out += "<li><button type=\"button\" data-act=\"menu\" data-item=\"";
                appendNumber(out, item);
                out += "\">";
                appendMenuCaption(out, parameter.get_MenuItemCaption(item));
                out += "</button></li>";
            }
            out += "</ul>";
        }
        out += "</div>";
    }

    // A missing action name, or one that is not text, equals none of the names below and ends as
    // malformed. Malformed means the action makes no sense for this control, while taken passes on
    // whether the control accepted it.
    ActionResult actOn(ui::ctlParameter& parameter, const Json& action) const override {
        const auto kind = textMember(action, "action");
        if (kind == "type") {
            const auto text = textMember(action, "value");
            if (!text) {
                return malformed("\"type\" needs the text as \"value\".");
            }
            // Only a commit member that is the Boolean true commits; absent, false or of another
            // type, it leaves the text as typed. With "value": "5" and "commit": true,
            // userType("5") runs first, and userCommit only if that returned true.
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
            // A missing value and one that choice rejects both end as nullopt, so userChoose sees
            // only values that fit the control's type.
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
            // The range is checked here, before the control is called: with 3 items, 0 and 4 are
            // malformed, and without a menu every number is.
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
                // A code sent as a number becomes its JSON text, so it is compared as text just
                // like a code sent as a string.
                code = Json(value.asNumber()).dump();
            }
            // The empty code is refused before the list is asked. It is the value of the hidden
            // option that field writes for an unlisted value, which is no choice.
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
            // all_of is true for an empty range, hence the separate test for no bits. With three
            // bits shown, the fields 1, 0, 1 pass, 1, 0 fail by length and 1, 2, 0 fail by the 2.
            // If the present value has no bits there is no length to compare, and any number of 0
            // and 1 fields passes.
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
            // Edit fields and commands offer no choice; they change through "type" and "click".
            return std::nullopt;
        }
    }

    // Appends the field that shows and takes the value, as the control's type asks.
    static void field(const ui::ctlParameter& parameter, int32_t type, bool usable, bool locked,
                      const vb::Locale& locale, std::string& out) {
        // Both marks begin with a space because they are appended inside an open tag. HTML's
        // readonly has no effect on check boxes and selects, so a locked one carries data-locked
        // instead; the text field uses readonly and the command is disabled.
        const std::string_view disabled = usable ? "" : " disabled";
        const std::string_view lockedMark = locked ? " data-locked=\"1\"" : "";
        // Must be called while the tag is still open. Without a tooltip no title attribute is
        // written.
        const auto title = [&] {
            if (!parameter.get_ToolTipText().empty()) {
                appendAttribute(out, "title", parameter.get_ToolTipText());
            }
        };
        switch (type) {
        case kpm::pctBoolean: {
            const vb::Variant value = parameter.get_Value();
            bool checked = false;
            try {
                // Empty, Null and a value that CBool cannot convert all show as unchecked, so an
                // odd value does not break the page.
                checked = !value.isEmpty() && !value.isNull() && vb::CBool(value, locale);
            } catch (const std::exception&) {
                checked = false;
            }
            out += "<input type=\"checkbox\" class=\"ui-param-check\" data-act=\"bool\"";
            if (checked) {
                out += " checked";
            }
            out += lockedMark;
            title();
            out += disabled;
            out += '>';
            return;
        }
        case kpm::pctList: {
            // The fixed English locale keeps the text the same whatever the page's locale is; it
            // is compared with the list's codes below.
            const std::string current = shownText(parameter.get_Value(), vb::Locale::english());
            out += "<select class=\"ui-param-value\" data-act=\"code\"";
            title();
            out += lockedMark;
            out += disabled;
            out += '>';
            const std::string valueList = parameter.get_ValueList();
            const std::vector<vb::CodeListEntry> entries = vb::codeListEntries(valueList);
            const bool listed =
                std::any_of(entries.begin(), entries.end(),
                            [&](const vb::CodeListEntry& e) { return e.codeText == current; });
            // With no option selected a browser would show the first entry as if it were the
            // value. For codes 0 and 1 and a value of 7, this option shows "7" while staying out
            // of the opened list.
            if (!listed) {
                out += "<option value=\"\" selected hidden>";
                appendEscapedHtml(out, current);
                out += "</option>";
            }
            for (const vb::CodeListEntry& entry : entries) {
                out += "<option value=\"";
                appendEscapedHtml(out, entry.codeText);
                out += entry.codeText == current ? "\" selected>" : "\">";
                appendEscapedHtml(out, entry.text);
                out += "</option>";
            }
            out += "</select>";
            return;
        }
        case kpm::pctBitList: {
            // The bits are views, not copies, so the text they are cut from is kept in a named
            // string for as long as the loop reads them.
            const std::string shownBits = shownText(parameter.get_Value(), vb::Locale::english());
            const std::vector<std::string_view> bits = vb::listFields(shownBits);
            const std::string valueList = parameter.get_ValueList();
            const std::vector<vb::CodeListEntry> entries = vb::codeListEntries(valueList);
            out += "<span class=\"ui-bits\" data-act=\"bits\"";
            title();
            out += '>';
            for (std::size_t bit = 0; bit < bits.size(); ++bit) {
                // A bit takes the name of the entry whose code is its position, counted from 0; of
                // several such entries the last wins. With no entry of code 2, the third bit reads
                // "Bit 2".
                const vb::CodeListEntry* named = nullptr;
                for (const vb::CodeListEntry& entry : entries) {
                    if (entry.code == static_cast<int32_t>(bit)) {
                        named = &entry;
                    }
                }
                out += "<label class=\"ui-bit\"><input type=\"checkbox\" data-bit=\"";
                appendNumber(out, static_cast<int64_t>(bit));
                out += bits[bit] == "1" ? "\" checked" : "\"";
                out += lockedMark;
                out += disabled;
                out += "><span>";
                if (named) {
                    appendEscapedHtml(out, named->text);
                } else {
                    out += "Bit ";
                    appendNumber(out, static_cast<int64_t>(bit));
                }
                out += "</span></label>";
            }
            out += "</span>";
            return;
        }
        case kpm::pctCommand:
            out += "<button type=\"button\" class=\"btn ui-param-command\" data-act=\"click\"";
            title();
            // A button has no readonly state, so a locked command is disabled like an unusable
            // one.
            out += usable && !locked ? ">" : " disabled>";
            appendEscapedHtml(out, parameter.get_LabelText());
            out += "</button>";
            return;
        // Takes edit fields and any type not named above, so an unknown type still shows its value
        // as text.
        default:
            out += parameter.Masked() ? "<input class=\"ui-param-value\" data-act=\"type\" "
                                        "autocomplete=\"off\" type=\"password\""
                                      : "<input class=\"ui-param-value\" data-act=\"type\" "
                                        "autocomplete=\"off\" type=\"text\"";
            appendAttribute(out, "value", formattedValue(parameter, locale));
            // A length of 0 or less means no limit. The attribute is then left out, since
            // maxlength="0" would let the user type nothing.
            if (parameter.get_ValueMaxLength() > 0) {
                out += " maxlength=\"";
                appendNumber(out, parameter.get_ValueMaxLength());
                out += '"';
            }
            if (locked) {
                out += " readonly";
            }
            title();
            out += disabled;
            out += '>';
            return;
        }
    }
};

class ParamHelpRenderer final : public RendererOf<ui::ctlParamHelp> {
    void describeAs(const ui::ctlParamHelp& help, Json& fields) const override {
        fields.set("helpText", help.get_HelpText()).set("shownFor", help.shownFor());
    }
    void renderAs(const ui::ctlParamHelp& help, RenderContext&, std::string& out) const override {
        // Without a text nothing is drawn, not even an empty box; describeAs still reports the
        // empty text.
        if (help.get_HelpText().empty()) {
            return;
        }
        out += "<aside class=\"ui-help\"><span class=\"ui-help-mark\">?</span><p>";
        appendEscapedHtml(out, help.get_HelpText());
        out += "</p></aside>";
    }
};

} // namespace

std::string refusedEntry(ui::Control& control, const Json& action, const vb::Locale& locale) {
    // The control may be of any class here, so the cast is checked and gives null for other
    // controls. The null test comes first in the condition below, before effectiveType uses the
    // pointer.
    auto* parameter = dynamic_cast<ui::ctlParameter*>(&control);
    const auto text = textMember(action, "value");
    if (parameter == nullptr || textMember(action, "action") != "type" || !text ||
        effectiveType(*parameter) != kpm::pctEdit) {
        return "";
    }
    // The text is judged by the type of the value the control is bound to and by the locale it was
    // typed in.
    std::string refusal = frame::numberFieldRefusal(parameter->boundValueType(), *text, locale);
    if (!refusal.empty()) {
        parameter->userCancel();
    }
    return refusal;
}

// The instance is built on the first call and lives until the program ends, so callers may keep
// the reference.
const ControlRenderer& parameter() {
    static const ParameterRenderer renderer;
    return renderer;
}

const ControlRenderer& paramHelp() {
    static const ParamHelpRenderer renderer;
    return renderer;
}

} // namespace host::renderers
