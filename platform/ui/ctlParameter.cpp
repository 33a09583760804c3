/*
 * Holds the state of one parameter control and turns user actions into named events. The link and
 * the stored properties write through the put_ methods, most of which call changed() only on a
 * real difference. The user methods first check whether the control may react, then update the
 * state, then call raiseEvent, so handlers read the new value through get_Value. Handlers may
 * alter the state or the handler list while an event runs, which is why flags are set before
 * raising and the list is copied.
 */
#include "ui/ctlParameter.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Text.h"
#include "ui/UserControl.h"

#include <array>
#include <optional>
#include <string_view>

namespace ui {

namespace {

constexpr int subscriptOutOfRange = 9;
constexpr int propertyNotFound = 422;

// Stored values are read with the invariant conventions of the window's file.
const vb::Locale& storedLocale() {
    return vb::Locale::english();
}

constexpr std::array<std::string_view, 7> layoutKeys = {
    "labelwidth", "unitwidth", "labelstyle", "iconvisible", "forecolor", "valueforecolor", "font",
};

// The comparison is exact and the keys are lower case, so "Font" is no layout key and ends in
// error 422.
bool isLayoutKey(const std::string& key) {
    for (const std::string_view layout : layoutKeys) {
        if (key == layout) {
            return true;
        }
    }
    return false;
}

constexpr std::array<const char*, 9> ownKeys = {
    "parametertag", "controltype",    "labeltext",      "unittext", "enabled",
    "visible",      "valuemaxlength", "valueuppercase", "masked",
};

} // namespace

ctlParameter::ctlParameter(std::string name, int32_t index)
    : Control(ControlKind::Parameter, std::move(name), index) {}

// Most keys go through their put_ method, so a stored value meets the same range checks and change
// notices as one set at run time. The tag has no put_ method; this is the one place that sets it.
void ctlParameter::setStored(const std::string& key, const vb::Variant& value) {
    const vb::Locale& locale = storedLocale();
    if (key == "parametertag") {
        m_parameterTag = vb::CStr(value, locale);
        changed(Property::Other);
    } else if (key == "controltype") {
        put_ControlType(vb::CLng(value, locale));
    } else if (key == "labeltext") {
        put_LabelText(vb::CStr(value, locale));
    } else if (key == "unittext") {
        put_UnitText(vb::CStr(value, locale));
    } else if (key == "enabled") {
        put_Enabled(vb::CBool(value, locale));
    } else if (key == "visible") {
        // The design state is kept apart from the current visibility: a later put_Visible leaves
        // it alone, so stored("visible") still answers what was designed.
        m_designVisible = vb::CBool(value, locale);
        put_Visible(m_designVisible);
    } else if (key == "valuemaxlength") {
        put_ValueMaxLength(vb::CLng(value, locale));
    } else if (key == "valueuppercase") {
        put_ValueUpperCase(vb::CBool(value, locale));
    } else if (key == "masked") {
        Masked(vb::CBool(value, locale));
    } else if (isLayoutKey(key)) {
        m_layout[key] = value;
        changed(Property::Other);
    } else {
        vb::raise(propertyNotFound, "Property '" + key + "' not found");
    }
}

vb::Variant ctlParameter::stored(const std::string& key) const {
    if (key == "parametertag") {
        return vb::Variant(m_parameterTag);
    }
    if (key == "controltype") {
        return vb::Variant(m_controlType);
    }
    if (key == "labeltext") {
        return vb::Variant(m_labelText);
    }
    if (key == "unittext") {
        return vb::Variant(m_unitText);
    }
    if (key == "enabled") {
        return vb::Variant(get_Enabled());
    }
    if (key == "visible") {
        return vb::Variant(m_designVisible);
    }
    if (key == "valuemaxlength") {
        return vb::Variant(m_valueMaxLength);
    }
    if (key == "valueuppercase") {
        return vb::Variant(m_valueUpperCase);
    }
    if (key == "masked") {
        return vb::Variant(m_masked);
    }
    // A layout key that was never set answers an empty Variant, whereas an unknown key raises an
    // error.
    if (isLayoutKey(key)) {
        const auto found = m_layout.find(key);
        return found == m_layout.end() ? vb::Variant() : found->second;
    }
    vb::raise(propertyNotFound, "Property '" + key + "' not found");
}

void ctlParameter::ReadProperties(kpm::PropertyBag& propBag) {
    for (const char* key : ownKeys) {
        // The current value serves as the default, so a key absent from the bag leaves its
        // property as it was.
        const vb::Variant value = propBag.ReadProperty(key, stored(key));
        setStored(key, value);
    }
    for (const std::string_view key : layoutKeys) {
        const std::string name(key);
        const vb::Variant value = propBag.ReadProperty(name, vb::Variant());
        // Layout keys have no built-in default; skipping empty values keeps absent ones out of
        // m_layout, and so out of the next WriteProperties.
        if (!value.isEmpty()) {
            setStored(name, value);
        }
    }
}

void ctlParameter::WriteProperties(kpm::PropertyBag& propBag) const {
    for (const char* key : ownKeys) {
        propBag.WriteProperty(key, stored(key), vb::Variant());
    }
    for (const auto& [key, value] : m_layout) {
        propBag.WriteProperty(key, value, vb::Variant());
    }
}

void ctlParameter::Masked(bool masked) {
    if (masked != m_masked) {
        m_masked = masked;
        changed(Property::Value);
    }
}

void ctlParameter::put_ControlType(int32_t controlType) {
    // The check relies on pctAutomatic being the lowest and pctCommand the highest control type
    // code. A refused code leaves the old type in place.
    if (controlType < kpm::pctAutomatic || controlType > kpm::pctCommand) {
        vb::raise(380);
    }
    if (controlType != m_controlType) {
        m_controlType = controlType;
        changed(Property::Other);
    }
}

void ctlParameter::put_Value(const vb::Variant& value) {
    // The type counts as well as the content: the number 5 replacing the text "5" is a change and
    // is notified.
    if (value.type() == m_value.type() && value == m_value) {
        return;
    }
    m_value = value;
    changed(Property::Value);
}

void ctlParameter::put_ValueList(const std::string& valueList) {
    if (valueList != m_valueList) {
        m_valueList = valueList;
        changed(Property::Items);
    }
}

void ctlParameter::put_LabelText(const std::string& text) {
    if (text != m_labelText) {
        m_labelText = text;
        changed(Property::Caption);
    }
}

void ctlParameter::put_UnitText(const std::string& text) {
    if (text != m_unitText) {
        m_unitText = text;
        changed(Property::Caption);
    }
}

void ctlParameter::put_IconToolTip(const std::string& text) {
    if (text != m_iconToolTip) {
        m_iconToolTip = text;
        changed(Property::ToolTipText);
    }
}

void ctlParameter::put_NumberFormat(const std::string& format) {
    if (format != m_numberFormat) {
        m_numberFormat = format;
        changed(Property::Value);
    }
}

void ctlParameter::put_StatusIcon(std::shared_ptr<const ui::Picture> picture) {
    // Compares the pointers, not the images: the same picture object is no change, while an equal
    // picture loaded a second time is one.
    if (picture != m_statusIcon) {
        m_statusIcon = std::move(picture);
        changed(Property::Other);
    }
}

void ctlParameter::put_Locked(bool locked) {
    if (locked != m_locked) {
        m_locked = locked;
        // The lock is reported as an Enabled change, but m_locked stays separate from the
        // control's enabled state; the user methods test both where both matter.
        changed(Property::Enabled);
    }
}

void ctlParameter::put_ValueMaxLength(int32_t length) {
    // 0 is allowed and means no limit, as userType reads it. A new limit doesn't shorten the value
    // already held.
    if (length < 0) {
        vb::raise(380);
    }
    m_valueMaxLength = length;
    changed(Property::Other);
}

void ctlParameter::put_ValueUpperCase(bool upperCase) {
    m_valueUpperCase = upperCase;
    changed(Property::Other);
}

void ctlParameter::put_MenuItemCaption(int32_t index, const std::string& caption) {
    // Menu items count from 1, so index 1 is m_menu[0]. Without the check, index 0 would become a
    // huge unsigned position.
    if (index < 1 || index > MenuItemCount()) {
        vb::raise(subscriptOutOfRange);
    }
    m_menu[static_cast<size_t>(index - 1)] = caption;
    changed(Property::Items);
}

std::string ctlParameter::get_MenuItemCaption(int32_t index) const {
    if (index < 1 || index > MenuItemCount()) {
        vb::raise(subscriptOutOfRange);
    }
    return m_menu[static_cast<size_t>(index - 1)];
}

void ctlParameter::AddMenuItem(const std::string& caption) {
    m_menu.push_back(caption);
    changed(Property::Items);
}

void ctlParameter::RemoveMenuItems() {
    if (!m_menu.empty()) {
        m_menu.clear();
        changed(Property::Items);
    }
}

// Stops at the nearest enclosing UserControl, even when that one is no help host; the answer is
// then null and outer windows aren't tried.
kpm::IParamHelpHost* ctlParameter::ParentWindow() const {
    for (Control* container = parent(); container != nullptr; container = container->parent()) {
        if (container->kind() == ControlKind::UserControl) {
            return dynamic_cast<kpm::IParamHelpHost*>(container);
        }
    }
    return nullptr;
}

int32_t ctlParameter::AddEventHandler(kpm::ParameterControlEvent handler) {
    if (!handler) {
        return 0;
    }
    // Ids start at 1, which leaves 0 free to mean "not registered" here and "removed" in
    // raiseEvent.
    const int32_t id = ++m_lastHandler;
    m_handlers.push_back(std::make_shared<Handler>(Handler{id, std::move(handler)}));
    return id;
}

// Clearing the id before erasing matters when a raise is running: its snapshot still holds the
// handler and skips it by the zero id. An unknown id is ignored.
void ctlParameter::RemoveEventHandler(int32_t id) {
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->id = 0;
            m_handlers.erase(it);
            return;
        }
    }
}

std::vector<vb::Variant> ctlParameter::raiseEvent(const std::string& name,
                                                  std::vector<vb::Variant> args) {
    // The copied pointers keep each handler alive even if it removes itself during its own call. A
    // handler added during the raise isn't in the snapshot and first hears the next event.
    const std::vector<std::shared_ptr<Handler>> snapshot = m_handlers;
    for (const std::shared_ptr<Handler>& handler : snapshot) {
        if (handler->id != 0) {
            handler->callback(name, args);
        }
    }
    return args;
}

vb::Variant ctlParameter::value() const {
    if (!m_masked) {
        return m_value;
    }
    // Only a text gives stars: "abc" shows as "***", while a masked number or empty value shows as
    // an empty text.
    const std::string text = m_value.type() == vb::VarType::String ? m_value.asString() : "";
    return vb::Variant(std::string(static_cast<size_t>(vb::Len(text)), '*'));
}

bool ctlParameter::userType(const std::string& text) {
    if (!usable() || m_locked) {
        return false;
    }
    if (!m_editing) {
        // Set before the raise, so typing from within a StartEdit handler doesn't start a second
        // edit.
        m_editing = true;
        raiseEvent("StartEdit", {});
    }
    // The text replaces the whole value and is cut before it is capitalised: with a limit of 3 and
    // upper case on, "abcd" becomes "ABC". The limit is read after StartEdit, so one set by its
    // handler already applies.
    std::string entry = m_valueMaxLength > 0 ? vb::Left(text, m_valueMaxLength) : text;
    if (m_valueUpperCase) {
        entry = vb::UCase(entry);
    }
    put_Value(vb::Variant(entry));
    // Raised even when put_Value found the same text and notified nothing.
    raiseEvent("Change", {});
    return true;
}

bool ctlParameter::userCommit() {
    if (!m_editing || !usable()) {
        return false;
    }
    // Cleared first, so a handler that commits or cancels again gets False instead of a second
    // EndEdit.
    m_editing = false;
    raiseEvent("EndEdit", {vb::Variant(true)});
    // m_value is read only now, so a value that an EndEdit handler put in place is the one
    // reported.
    raiseEvent("ParameterEdited", {m_value});
    return true;
}

// The typed text stays in m_value; restoring an earlier value is left to whoever handles
// EndEdit(False).
bool ctlParameter::userCancel() {
    if (!m_editing) {
        return false;
    }
    m_editing = false;
    raiseEvent("EndEdit", {vb::Variant(false)});
    return true;
}

bool ctlParameter::userChoose(const vb::Variant& value) {
    // The offer is tested before anything changes, so a refused choice leaves value and events
    // untouched. An edit in progress is not ended by a choice.
    if (!usable() || m_locked || !offers(value)) {
        return false;
    }
    put_Value(value);
    raiseEvent("Click", {});
    raiseEvent("ParameterEdited", {m_value});
    return true;
}

bool ctlParameter::offers(const vb::Variant& value) const {
    if (m_controlType != kpm::pctList) {
        return true;
    }
    if (value.isEmpty() || value.isNull()) {
        return false;
    }
    std::optional<int32_t> code;
    try {
        // A number is turned into text with English conventions first, so the result doesn't
        // depend on the user's locale.
        code = vb::listCode(value.type() == vb::VarType::String
                                ? value.asString()
                                : vb::CStr(value, vb::Locale::english()));
    } catch (const vb::Error&) {
        // A value that can't be converted counts as not offered, so the caller gets False rather
        // than an error.
        return false;
    }
    return code && vb::codeListText(m_valueList, *code).has_value();
}

bool ctlParameter::userClick() {
    if (!usable() || m_locked) {
        return false;
    }
    raiseEvent("Click", {});
    return true;
}

bool ctlParameter::userMenuClick(int32_t item) {
    // The lock is deliberately not tested, unlike in userClick, so the menu of a locked control
    // still works.
    if (!usable() || item < 1 || item > MenuItemCount()) {
        return false;
    }
    raiseEvent("MenuClick", {vb::Variant(item)});
    return true;
}

int16_t ctlParameter::userKeyDown(int16_t keyCode, int16_t shift) {
    if (!usable()) {
        return 0;
    }
    const std::vector<vb::Variant> args =
        raiseEvent("KeyDown", {vb::Variant(keyCode), vb::Variant(shift)});
    // Handlers share one argument list, so each sees the key code as the one before left it. If
    // one sets it to 0, the caller learns that the key was swallowed.
    return vb::CInt(args[0], storedLocale());
}

} // namespace ui
