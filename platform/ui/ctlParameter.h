#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/ParameterControls.h"
#include "interfaces/kpm/PropertyBag.h"
#include "ui/Control.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// The on-screen parameter control: label, value field, unit, status icon and context menu.
// Its link sets what it shows; the user's actions reach the link and the window as events
// (kpm::IParameterControl). A locked control refuses the user's edits, choices and clicks but
// still opens its context menu and reports keys, so that help stays reachable.
class ctlParameter final : public Control, public kpm::IParameterControl {
public:
    explicit ctlParameter(std::string name = "ctlParameter", int32_t index = -1);

    // Design time: the stored properties under their keys ("parametertag", "controltype",
    // "labeltext", "unittext", "enabled", "visible", "valuemaxlength", "valueuppercase",
    // "masked" and the layout keys "labelwidth", "unitwidth", "labelstyle", "iconvisible",
    // "forecolor", "valueforecolor", "font"). An unknown key raises vb::Error 422.
    void setStored(const std::string& key, const vb::Variant& value);
    vb::Variant stored(const std::string& key) const;
    // The window's property bag: every stored key that has a value.
    void ReadProperties(kpm::PropertyBag& propBag);
    void WriteProperties(kpm::PropertyBag& propBag) const;

    // Masked entry: a host sees one "*" per character of the value, never the value.
    bool Masked() const { return m_masked; }
    void Masked(bool masked);
    // The user is between the start and the end of an edit.
    bool editing() const { return m_editing; }
    // The value type (ValueType code) of the element that the control shows, told by the site
    // that binds it; 0 while it is bound to none. A host's field follows it (a number field for
    // a number).
    int32_t boundValueType() const { return m_boundValueType; }
    void boundValueType(int32_t valueType) { m_boundValueType = valueType; }

    // kpm::IParameterControl
    std::string get_ParameterTag() const override { return m_parameterTag; }
    void put_ControlType(int32_t controlType) override;
    int32_t get_ControlType() const override { return m_controlType; }
    void put_Value(const vb::Variant& value) override;
    vb::Variant get_Value() const override { return m_value; }
    void put_ValueList(const std::string& valueList) override;
    const std::string& get_ValueList() const override { return m_valueList; }
    void put_LabelText(const std::string& text) override;
    std::string get_LabelText() const override { return m_labelText; }
    void put_UnitText(const std::string& text) override;
    const std::string& get_UnitText() const override { return m_unitText; }
    void put_ToolTipText(const std::string& text) override { Control::ToolTipText(text); }
    std::string get_ToolTipText() const override { return Control::ToolTipText(); }
    void put_IconToolTip(const std::string& text) override;
    const std::string& get_IconToolTip() const override { return m_iconToolTip; }
    void put_NumberFormat(const std::string& format) override;
    const std::string& get_NumberFormat() const override { return m_numberFormat; }
    void put_StatusIcon(std::shared_ptr<const ui::Picture> picture) override;
    std::shared_ptr<const ui::Picture> get_StatusIcon() const override { return m_statusIcon; }
    void put_Locked(bool locked) override;
    bool get_Locked() const override { return m_locked; }
    void put_Enabled(bool enabled) override { Control::Enabled(enabled); }
    bool get_Enabled() const override { return Control::Enabled(); }
    void put_ValueMaxLength(int32_t length) override;
    int32_t get_ValueMaxLength() const override { return m_valueMaxLength; }
    void put_ValueUpperCase(bool upperCase) override;
    bool get_ValueUpperCase() const override { return m_valueUpperCase; }
    void put_MenuItemCaption(int32_t index, const std::string& caption) override;
    std::string get_MenuItemCaption(int32_t index) const override;
    int32_t MenuItemCount() const override { return static_cast<int32_t>(m_menu.size()); }
    void AddMenuItem(const std::string& caption) override;
    void RemoveMenuItems() override;
    void put_Visible(bool visible) override { Control::Visible(visible); }
    bool get_Visible() const override { return Control::Visible(); }
    bool get_DesignVisible() const override { return m_designVisible; }
    int32_t get_hWnd() const override { return Control::hWnd(); }
    kpm::IParamHelpHost* ParentWindow() const override;
    int32_t AddEventHandler(kpm::ParameterControlEvent handler) override;
    void RemoveEventHandler(int32_t id) override;

    // The value as a host shows it (masked when the control is).
    vb::Variant value() const override;

    // The user's door; each answers False, raising nothing, while the control is not usable
    // (and, where it changes the value, while it is locked).
    // Types into the value field: the first keystroke of an edit raises "StartEdit"; the text
    // (cut to ValueMaxLength characters, in capitals when ValueUpperCase) becomes the value,
    // then "Change".
    bool userType(const std::string& text);
    // Ends the edit: "EndEdit"(True), then "ParameterEdited"(value). False when no edit runs.
    bool userCommit();
    // Ends the edit without taking it: "EndEdit"(False).
    bool userCancel();
    // Chooses a value of a list, Boolean or bit-list control: the value, then "Click", then
    // "ParameterEdited"(value). False, and nothing happens, for a value the control does not
    // offer.
    bool userChoose(const vb::Variant& value);
    // Whether the control offers the value to choose: a list control one of the codes of its
    // value list (a number, or a text that reads as one), the other kinds any value.
    bool offers(const vb::Variant& value) const;
    // Clicks a command control: "Click".
    bool userClick();
    // Chooses an item of the context menu (from 1): "MenuClick"(item).
    bool userMenuClick(int32_t item);
    // Presses a key in the control: "KeyDown"(key code, shift state); answers the key code
    // after the handlers, 0 when they swallowed it (or the control is not usable).
    int16_t userKeyDown(int16_t keyCode, int16_t shift);

private:
    // Raises the event to every handler and answers its arguments as they left.
    std::vector<vb::Variant> raiseEvent(const std::string& name, std::vector<vb::Variant> args);

    std::string m_parameterTag;
    int32_t m_controlType = kpm::pctAutomatic;
    vb::Variant m_value;
    std::string m_valueList;
    std::string m_labelText;
    std::string m_unitText;
    std::string m_iconToolTip;
    std::string m_numberFormat;
    std::shared_ptr<const ui::Picture> m_statusIcon;
    bool m_locked = false;
    int32_t m_valueMaxLength = 0;
    bool m_valueUpperCase = false;
    bool m_masked = false;
    bool m_designVisible = true;
    bool m_editing = false;
    int32_t m_boundValueType = 0;
    std::vector<std::string> m_menu;
    // Layout keys: stored and written back, shown by the host.
    std::map<std::string, vb::Variant> m_layout;
    struct Handler {
        int32_t id;
        kpm::ParameterControlEvent callback;
    };
    std::vector<std::shared_ptr<Handler>> m_handlers;
    int32_t m_lastHandler = 0;
};

} // namespace ui
