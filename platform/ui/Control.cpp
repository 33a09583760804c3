/*
 * Keeps the control tree: a control owns its children by shared pointer and points back to its
 * parent with a plain one. A property setter ignores an unchanged value, stores a new one and
 * calls changed(), which climbs to the root and calls the listeners met on the way. shown() and
 * usable() climb the same chain on each call instead of caching, so a flag changed on an ancestor
 * counts at once. find() and walk() go down it, depth first.
 */
#include "ui/Control.h"

#include "base/Error.h"

#include <atomic>
#include <cmath>

namespace ui {

namespace {

// Window handles are handed out in creation order; 0 is never one.
int32_t newWindowHandle() {
    // fetch_add returns the old value, so the first handle is 0x100 + 4 = 260 and the next 264.
    // The atomic keeps handles distinct when several threads create controls.
    static std::atomic<int32_t> last{0x100};
    return last.fetch_add(4) + 4;
}

} // namespace

const char* kindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::Label:
        return "Label";
    case ControlKind::Frame:
        return "Frame";
    case ControlKind::CommandButton:
        return "CommandButton";
    case ControlKind::CheckBox:
        return "CheckBox";
    case ControlKind::TabControl:
        return "TabControl";
    case ControlKind::ComboBox:
        return "ComboBox";
    case ControlKind::TextBox:
        return "TextBox";
    case ControlKind::ProgressBar:
        return "ProgressBar";
    case ControlKind::FileListBox:
        return "FileListBox";
    case ControlKind::Image:
        return "Image";
    case ControlKind::PictureBox:
        return "PictureBox";
    case ControlKind::Timer:
        return "Timer";
    case ControlKind::Line:
        return "Line";
    case ControlKind::UserControl:
        return "UserControl";
    case ControlKind::Parameter:
        return "Parameter";
    case ControlKind::ParamSite:
        return "ParamSite";
    case ControlKind::ParamHelp:
        return "ParamHelp";
    case ControlKind::Trend:
        return "Trend";
    case ControlKind::Scale:
        return "Scale";
    case ControlKind::DrawingSurface:
        return "DrawingSurface";
    }
    // Reached only for a value that is no enumerator.
    return "";
}

void checkRgbColor(int32_t color) {
    if (!isRgbColor(color)) {
        vb::raise(vb::errInvalidPropertyValue);
    }
}

void checkFinite(double value) {
    if (!std::isfinite(value)) {
        vb::raise(vb::errInvalidPropertyValue);
    }
}

Control::Control(ControlKind kind, std::string name, int32_t index)
    : m_kind(kind), m_name(std::move(name)), m_index(index), m_hWnd(newWindowHandle()) {}

Control::~Control() {
    // The children go while this control's listeners still live; a child that another owner
    // keeps no longer points here.
    for (const auto& child : m_children) {
        child->m_parent = nullptr;
    }
    // Cleared here because members are destroyed in reverse order of declaration: m_listeners
    // would otherwise go before m_children.
    m_children.clear();
}

// Sends no change report, though find() matches the new name and index from now on.
void Control::placeAs(std::string name, int32_t index) {
    m_name = std::move(name);
    m_index = index;
}

std::vector<Control*> Control::children() const {
    std::vector<Control*> all;
    all.reserve(m_children.size());
    for (const auto& child : m_children) {
        all.push_back(child.get());
    }
    return all;
}

void Control::adopt(std::shared_ptr<Control> child) {
    child->m_parent = this;
    m_children.push_back(std::move(child));
    // Reported last, so a listener already finds the child in children() with its parent set. The
    // control reported is the container, not the child.
    changed(Property::Children);
}

// Compares each child before that child's own subtree, so the first match in design order wins
// over a later duplicate. The control it is called on is not compared itself.
Control* Control::find(std::string_view name, int32_t index) const {
    for (const auto& child : m_children) {
        if (child->m_name == name && child->m_index == index) {
            return child.get();
        }
        if (Control* found = child->find(name, index)) {
            return found;
        }
    }
    return nullptr;
}

void Control::walk(const std::function<void(Control&)>& visit) {
    visit(*this);
    // children() is a copy taken after visit(*this): children that visit adds to this control are
    // walked too, while those added during the loop are not and cannot upset it.
    for (const auto& child : children()) {
        child->walk(visit);
    }
}

void Control::setTabPage(int32_t page) {
    if (m_tabPage != page) {
        m_tabPage = page;
        // Reported as Visible because the page decides shown() while m_visible stays the same.
        changed(Property::Visible);
    }
}

void Control::Visible(bool visible) {
    if (m_visible != visible) {
        m_visible = visible;
        changed(Property::Visible);
    }
}

void Control::Enabled(bool enabled) {
    if (m_enabled != enabled) {
        m_enabled = enabled;
        // Runs after m_enabled is stored, since Timer reads it to restart, and before the report,
        // so listeners see the timer's new state.
        onEnabledChanged();
        changed(Property::Enabled);
    }
}

void Control::Caption(const std::string& caption) {
    if (m_caption != caption) {
        m_caption = caption;
        changed(Property::Caption);
    }
}

void Control::ForeColor(int32_t color) {
    if (m_foreColor != color) {
        m_foreColor = color;
        changed(Property::ForeColor);
    }
}

void Control::ToolTipText(const std::string& text) {
    if (m_toolTipText != text) {
        m_toolTipText = text;
        changed(Property::ToolTipText);
    }
}

void Control::MousePointer(ui::MousePointer pointer) {
    if (m_mousePointer != pointer) {
        m_mousePointer = pointer;
        changed(Property::MousePointer);
    }
}

void Control::Left(int32_t left) {
    move(left, m_top, m_width, m_height);
}

void Control::Top(int32_t top) {
    move(m_left, top, m_width, m_height);
}

void Control::Width(int32_t width) {
    move(m_left, m_top, width, m_height);
}

void Control::Height(int32_t height) {
    move(m_left, m_top, m_width, height);
}

// Reports once however many of the four values differ. Setting Left and then Width reports twice,
// so use one move() to change both.
void Control::move(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (left == m_left && top == m_top && width == m_width && height == m_height) {
        return;
    }
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    changed(Property::Geometry);
}

bool Control::shown() const {
    for (const Control* control = this; control != nullptr; control = control->m_parent) {
        if (!control->m_visible) {
            return false;
        }
        // A control on page 2 of a tab control that shows page 0 is not shown, whatever its own
        // Visible says. A page of -1, or a control without a parent, skips the test.
        if (control->m_parent != nullptr && control->m_tabPage >= 0 &&
            !control->m_parent->pageShown(control->m_tabPage)) {
            return false;
        }
    }
    return true;
}

bool Control::usable() const {
    for (const Control* control = this; control != nullptr; control = control->m_parent) {
        if (!control->m_enabled) {
            return false;
        }
    }
    return shown();
}

bool Control::pageShown(int32_t /*page*/) const {
    return true;
}

Control::ListenerId Control::addChangeListener(ChangeListener listener) {
    if (!listener) {
        // 0 stands for no listener: real ids start at 1. An empty callback is refused because
        // calling it in changed() would throw.
        return 0;
    }
    const ListenerId id = ++m_lastListener;
    m_listeners.push_back({id, std::move(listener)});
    return id;
}

void Control::removeChangeListener(ListenerId id) {
    std::erase_if(m_listeners, [id](const Listener& listener) { return listener.id == id; });
}

// Listeners of this control run first, then those of each ancestor up to the root. All receive the
// control that changed, not the one they registered on. They must not destroy a control on this
// chain, as m_parent is read after they return.
void Control::changed(Property what) {
    for (Control* control = this; control != nullptr; control = control->m_parent) {
        if (control->m_listeners.empty()) {
            continue;
        }
        // The copy lets a callback add or remove listeners during the loop. One removed meanwhile
        // still gets this change; one added here gets the next.
        const std::vector<Listener> snapshot = control->m_listeners;
        for (const Listener& listener : snapshot) {
            listener.callback(*this, what);
        }
    }
}

// Index 2 gives "Control 'name'(2) does not exist"; -1 leaves the brackets out. controlOf() uses
// its pointer right after this call, so it must not return.
void raiseNoSuchControl(std::string_view name, int32_t index) {
    std::string text = "Control '" + std::string(name) + "'";
    if (index >= 0) {
        text += "(" + std::to_string(index) + ")";
    }
    vb::raise(340, text + " does not exist");
}

} // namespace ui
