#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Picture;
}

namespace kpm {

// The parameter controls' pictures by key: what a parameter site hands each of its links. One
// picture object per key for the collection's whole life, so that a control's picture can be
// recognised by identity.
class IPictureCollection {
public:
    virtual ~IPictureCollection() = default;

    // The picture under key; an empty picture (never null) for a key the collection lacks.
    virtual std::shared_ptr<const ui::Picture> Item(const std::string& key) const = 0;
};

// The help pane of a window: shows the help text of one parameter control beside it.
class IParamHelp {
public:
    virtual ~IParamHelp() = default;

    virtual void put_HelpText(const std::string& text) = 0;
    virtual std::string get_HelpText() const = 0;
    // Shows the pane for the parameter control with that window handle.
    virtual void ShowForControl(int32_t hWnd) = 0;
};

// A window that offers a help pane to the parameter controls it holds.
class IParamHelpHost {
public:
    virtual ~IParamHelpHost() = default;

    // The window's help pane; nullptr when it has none at the moment.
    virtual IParamHelp* GetParamHelpCtl() = 0;
};

// One event of a parameter control: its name and its ordered arguments. A handler may write
// an argument back; the control reads it again after every handler has run (a key code set to
// 0 swallows the key).
using ParameterControlEvent =
    std::function<void(const std::string& name, std::vector<vb::Variant>& arguments)>;

// Control types of a parameter control (ControlType).
constexpr int32_t pctAutomatic = 0;
constexpr int32_t pctEdit = 1;
constexpr int32_t pctBoolean = 2;
constexpr int32_t pctList = 3;
constexpr int32_t pctBitList = 4;
constexpr int32_t pctCommand = 5;

// One on-screen parameter: label, value field, unit, status icon and context menu, bound by its
// stored tag to a data element. What its link reads and sets; the window places it at design
// time, and its user's actions arrive as events (see ParameterControlEvent):
// "Change", "Click", "StartEdit", "EndEdit"(commit: Boolean), "MenuClick"(item: Long, from 1),
// "KeyDown"(key code: Integer, shift state: Integer; both writable), and, after the link has
// handled a committed edit, "ParameterEdited"(value).
class IParameterControl {
public:
    virtual ~IParameterControl() = default;

    // The stored element key; "%d" stands for the link's index.
    virtual std::string get_ParameterTag() const = 0;
    // pctAutomatic to pctCommand.
    virtual void put_ControlType(int32_t controlType) = 0;
    virtual int32_t get_ControlType() const = 0;
    // The value shown (a bit-list text for pctBitList); read back, it is the user's entry.
    virtual void put_Value(const vb::Variant& value) = 0;
    virtual vb::Variant get_Value() const = 0;
    // The code list of a list or bit-list control ("0:Off|1:On").
    virtual void put_ValueList(const std::string& valueList) = 0;
    virtual const std::string& get_ValueList() const = 0;
    virtual void put_LabelText(const std::string& text) = 0;
    virtual std::string get_LabelText() const = 0;
    virtual void put_UnitText(const std::string& text) = 0;
    virtual const std::string& get_UnitText() const = 0;
    virtual void put_ToolTipText(const std::string& text) = 0;
    virtual std::string get_ToolTipText() const = 0;
    // The tool tip of the status icon.
    virtual void put_IconToolTip(const std::string& text) = 0;
    virtual const std::string& get_IconToolTip() const = 0;
    // The format of a number ("0.000"); "" shows the value in its own form.
    virtual void put_NumberFormat(const std::string& format) = 0;
    virtual const std::string& get_NumberFormat() const = 0;
    // The status icon, held by reference: reading answers the very object set.
    virtual void put_StatusIcon(std::shared_ptr<const ui::Picture> picture) = 0;
    virtual std::shared_ptr<const ui::Picture> get_StatusIcon() const = 0;
    // A locked control refuses the user's edits and clicks.
    virtual void put_Locked(bool locked) = 0;
    virtual bool get_Locked() const = 0;
    virtual void put_Enabled(bool enabled) = 0;
    virtual bool get_Enabled() const = 0;
    // Input limits of the value field: characters (0 = none), capitals only.
    virtual void put_ValueMaxLength(int32_t length) = 0;
    virtual int32_t get_ValueMaxLength() const = 0;
    virtual void put_ValueUpperCase(bool upperCase) = 0;
    virtual bool get_ValueUpperCase() const = 0;
    // The context menu, items from 1. Setting the caption of an item that does not exist
    // raises vb::Error 9.
    virtual void put_MenuItemCaption(int32_t index, const std::string& caption) = 0;
    virtual std::string get_MenuItemCaption(int32_t index) const = 0;
    virtual int32_t MenuItemCount() const = 0;
    // Appends an item.
    virtual void AddMenuItem(const std::string& caption) = 0;
    virtual void RemoveMenuItems() = 0;

    // The container's side of the control.
    // Its visibility now.
    virtual void put_Visible(bool visible) = 0;
    virtual bool get_Visible() const = 0;
    // The window's design-time wish to show the control (True unless the window stored it
    // hidden); never changed by the control's current visibility.
    virtual bool get_DesignVisible() const = 0;
    // The control's window handle, never 0.
    virtual int32_t get_hWnd() const = 0;
    // The window that holds the control when it offers a help pane; nullptr otherwise.
    virtual IParamHelpHost* ParentWindow() const = 0;

    // Registers a handler of every event of the control; answers its id (never 0).
    virtual int32_t AddEventHandler(ParameterControlEvent handler) = 0;
    // Unregisters it; also from inside an event (the handler is then not called again).
    virtual void RemoveEventHandler(int32_t id) = 0;
};

} // namespace kpm
