#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The kinds of control that windows place at design time.
enum class ControlKind {
    Label,
    Frame,
    CommandButton,
    CheckBox,
    TabControl,
    ComboBox,
    TextBox,
    ProgressBar,
    FileListBox,
    Image,
    PictureBox,
    Timer,
    Line,
    UserControl,
    Parameter,
    ParamSite,
    ParamHelp,
    Trend,
    Scale,
    DrawingSurface,
};

// The kind's name as a host shows it ("CheckBox").
const char* kindName(ControlKind kind);

// What changed on a control, for a host that mirrors the tree.
enum class Property {
    Visible,
    Enabled,
    Caption,
    ForeColor,
    ToolTipText,
    MousePointer,
    Geometry,
    Value,    // the control's value: check state, text, selected item, tab, picture...
    Items,    // a list's items, a tab's captions, a menu
    Children, // a control was added below
    Other,    // any other property of the control's own
};

// Mouse pointers a window sets while it works.
enum class MousePointer : int32_t {
    Default = 0,
    Hourglass = 11,
};

// Colours are Windows colour values &H00BBGGRR.
constexpr int32_t colorBlack = 0x000000;
constexpr int32_t colorWindowText = colorBlack;
// A colour value of red, green and blue (no system colour, no high byte).
constexpr bool isRgbColor(int32_t color) {
    return color >= 0 && color <= 0xFFFFFF;
}
// Checks of a property value that the drawing controls apply: vb::Error 380 for a colour that
// is no isRgbColor, and for a number that is not finite.
void checkRgbColor(int32_t color);
void checkFinite(double value);

// One control of a window's control tree: named (with an index inside a control array), owned
// by its parent, with its children in design order. Every control has two doors: the
// properties and operations that a window's code uses, and the user's actions (the methods
// named user...), which act only while the control is shown and enabled. Code changes are
// reported to the change listeners of the control and of each of its ancestors, so that a host
// can follow a whole tree from its root.
class Control {
public:
    using ChangeListener = std::function<void(Control& control, Property what)>;
    using ListenerId = std::uint32_t;

    // index -1: the control is not part of a control array.
    Control(ControlKind kind, std::string name, int32_t index = -1);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind() const { return m_kind; }
    // The name and index under which a container places a control made by its class, whose
    // own name is the class's (the placed name of an embedded window, "ctlMethodZeroTrim1").
    void placeAs(std::string name, int32_t index = -1);
    const std::string& name() const { return m_name; }
    int32_t index() const { return m_index; }
    Control* parent() const { return m_parent; }
    // The children in design order.
    std::vector<Control*> children() const;
    // Adds a child at the end of the design order and answers it.
    template <class T> T& add(std::unique_ptr<T> child) {
        T& added = *child;
        adopt(std::shared_ptr<Control>(std::move(child)));
        return added;
    }
    // Adds a child that was made by its class factory (created by its ProgID), whose owner
    // reference the control takes over with the factory's way of letting it go.
    template <class T> T& add(std::shared_ptr<T> child) {
        T& added = *child;
        adopt(std::move(child));
        return added;
    }
    template <class T, class... Args> T& add(Args&&... args) {
        return add(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // The first control of the subtree (this one included) with the name and index, in design
    // order; nullptr when there is none.
    Control* find(std::string_view name, int32_t index = -1) const;
    // Calls visit for every control of the subtree, this one first, in design order.
    void walk(const std::function<void(Control&)>& visit);

    // The page of the parent tab control that the control lies on; -1 when the parent is no
    // tab control.
    int32_t tabPage() const { return m_tabPage; }
    void setTabPage(int32_t page);

    bool Visible() const { return m_visible; }
    void Visible(bool visible);
    bool Enabled() const { return m_enabled; }
    void Enabled(bool enabled);
    const std::string& Caption() const { return m_caption; }
    void Caption(const std::string& caption);
    int32_t ForeColor() const { return m_foreColor; }
    void ForeColor(int32_t color);
    const std::string& ToolTipText() const { return m_toolTipText; }
    void ToolTipText(const std::string& text);
    ui::MousePointer MousePointer() const { return m_mousePointer; }
    void MousePointer(ui::MousePointer pointer);
    // Geometry in twips, for the few controls whose position a window computes or reads.
    int32_t Left() const { return m_left; }
    void Left(int32_t left);
    int32_t Top() const { return m_top; }
    void Top(int32_t top);
    int32_t Width() const { return m_width; }
    void Width(int32_t width);
    int32_t Height() const { return m_height; }
    void Height(int32_t height);
    void move(int32_t left, int32_t top, int32_t width, int32_t height);

    // The control's window handle: never 0, unique in the process.
    int32_t hWnd() const { return m_hWnd; }

    // Shown: the control and all its ancestors are visible, and each that lies on a tab page
    // lies on the page its tab control shows.
    bool shown() const;
    // The user can act on it: shown, and it and all its ancestors enabled.
    bool usable() const;

    // The control's value as a host shows it (Empty for controls without one).
    virtual vb::Variant value() const { return {}; }

    // Listens to the code changes of this control and of its subtree.
    ListenerId addChangeListener(ChangeListener listener);
    void removeChangeListener(ListenerId id);

protected:
    // Tells the listeners of this control and of its ancestors.
    void changed(Property what);
    // Runs after Enabled changed.
    virtual void onEnabledChanged() {}
    // Whether children that lie on page are shown; a tab control shows only its current page.
    virtual bool pageShown(int32_t page) const;

private:
    void adopt(std::shared_ptr<Control> child);

    ControlKind m_kind;
    std::string m_name;
    int32_t m_index;
    Control* m_parent = nullptr;
    std::vector<std::shared_ptr<Control>> m_children;
    int32_t m_tabPage = -1;
    bool m_visible = true;
    bool m_enabled = true;
    std::string m_caption;
    int32_t m_foreColor = colorWindowText;
    std::string m_toolTipText;
    ui::MousePointer m_mousePointer = ui::MousePointer::Default;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_hWnd;
    struct Listener {
        ListenerId id;
        ChangeListener callback;
    };
    std::vector<Listener> m_listeners;
    ListenerId m_lastListener = 0;
};

// The control of the given type under name and index in root's subtree; raises vb::Error 340
// when there is none or it is of another type.
template <class T> T& controlOf(const Control& root, std::string_view name, int32_t index = -1);

[[noreturn]] void raiseNoSuchControl(std::string_view name, int32_t index);

template <class T> T& controlOf(const Control& root, std::string_view name, int32_t index) {
    T* found = dynamic_cast<T*>(root.find(name, index));
    if (found == nullptr) {
        raiseNoSuchControl(name, index);
    }
    return *found;
}

} // namespace ui
