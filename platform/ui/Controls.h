#pragma once

#include "base/Variant.h"
#include "interfaces/ui/Picture.h"
#include "os/MessageLoop.h"
#include "ui/Control.h"
#include "ui/Event.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// The values of a check box.
constexpr int16_t vbUnchecked = 0;
constexpr int16_t vbChecked = 1;
constexpr int16_t vbGrayed = 2;

// Shift states of a key event (combinable).
constexpr int16_t vbShiftMask = 1;
constexpr int16_t vbCtrlMask = 2;
constexpr int16_t vbAltMask = 4;
// Key codes used by the windows.
constexpr int16_t vbKeyF1 = 112;

// A text on the window.
class Label final : public Control {
public:
    explicit Label(std::string name, int32_t index = -1)
        : Control(ControlKind::Label, std::move(name), index) {}
};

// A captioned container of other controls.
class Frame final : public Control {
public:
    explicit Frame(std::string name, int32_t index = -1)
        : Control(ControlKind::Frame, std::move(name), index) {}
};

// A button. Its Click runs on the user's click only.
class CommandButton final : public Control {
public:
    explicit CommandButton(std::string name, int32_t index = -1)
        : Control(ControlKind::CommandButton, std::move(name), index) {}

    Event<> Click;

    // The user clicks it; False (nothing happens) while it is not usable.
    bool userClick();
};

// A check box. Setting Value to another value raises Click at once, inside the setting call,
// after the new value is in place, also when a Click handler sets it again; setting the value
// it already has raises nothing.
class CheckBox final : public Control {
public:
    explicit CheckBox(std::string name, int32_t index = -1)
        : Control(ControlKind::CheckBox, std::move(name), index) {}

    int16_t Value() const { return m_value; }
    // vbUnchecked, vbChecked or vbGrayed; any other value raises vb::Error 380.
    void Value(int16_t value);
    vb::Variant value() const override { return vb::Variant(m_value); }

    Event<> Click;

    // The user clicks it: a ticked box is cleared, any other ticked; False while not usable.
    bool userClick();

private:
    int16_t m_value = vbUnchecked;
};

// A tab control with pages 0 to Tabs - 1; children lie on a page (setTabPage) and show only
// while it is the current page. Setting Tab to another page raises Click(previous tab) at once,
// inside the setting call, after the new page is current, also re-entrantly from a Click
// handler; setting the current page raises nothing, nor does setting a TabCaption.
class TabControl final : public Control {
public:
    TabControl(std::string name, int16_t tabs, int32_t index = -1);

    int16_t Tabs() const { return static_cast<int16_t>(m_captions.size()); }
    int16_t Tab() const { return m_tab; }
    // Raises vb::Error 380 for a page outside 0 to Tabs - 1.
    void Tab(int16_t tab);
    const std::string& TabCaption(int16_t tab) const;
    void TabCaption(int16_t tab, const std::string& caption);
    vb::Variant value() const override { return vb::Variant(m_tab); }

    Event<int16_t> Click;

    // The user selects a page; False while not usable or for a page outside the tabs.
    bool userSelectTab(int16_t tab);

protected:
    bool pageShown(int32_t page) const override { return page == m_tab; }

private:
    void checkTab(int16_t tab) const;

    std::vector<std::string> m_captions;
    int16_t m_tab = 0;
};

// A list of texts with one chosen item. Setting ListIndex to another item raises Click
// inside the setting call.
class ListControl : public Control {
public:
    int32_t ListCount() const { return static_cast<int32_t>(m_items.size()); }
    // Raises vb::Error 381 for an index outside the list.
    const std::string& List(int32_t index) const;
    // -1: nothing chosen.
    int32_t ListIndex() const { return m_listIndex; }
    // Raises vb::Error 380 for an index outside -1 to ListCount - 1.
    void ListIndex(int32_t index);
    // The chosen item's text; "" when nothing is chosen.
    std::string Text() const;
    vb::Variant value() const override { return vb::Variant(Text()); }

    Event<> Click;

    bool userChoose(int32_t index);

protected:
    ListControl(ControlKind kind, std::string name, int32_t index)
        : Control(kind, std::move(name), index) {}
    // Replaces the items; the chosen item stays chosen when it is still listed, without Click.
    void setItems(std::vector<std::string> items);
    void appendItem(const std::string& item);

private:
    std::vector<std::string> m_items;
    int32_t m_listIndex = -1;
};

// A drop-down list.
class ComboBox final : public ListControl {
public:
    explicit ComboBox(std::string name, int32_t index = -1)
        : ListControl(ControlKind::ComboBox, std::move(name), index) {}

    void AddItem(const std::string& item);
    void Clear();
};

// A text field, optionally masked: then a host sees only one mask character per character of
// the text, never the text. Setting Text to another text raises Change.
class TextBox final : public Control {
public:
    explicit TextBox(std::string name, int32_t index = -1)
        : Control(ControlKind::TextBox, std::move(name), index) {}

    const std::string& Text() const { return m_text; }
    void Text(const std::string& text);
    // Characters the user may type; 0 for any number.
    int32_t MaxLength() const { return m_maxLength; }
    void MaxLength(int32_t length);
    bool Locked() const { return m_locked; }
    void Locked(bool locked);
    // The mask character ("" shows the text itself).
    const std::string& PasswordChar() const { return m_passwordChar; }
    void PasswordChar(const std::string& mask);
    bool masked() const { return !m_passwordChar.empty(); }
    // The text as a host shows it: masked when the box is.
    vb::Variant value() const override;

    Event<> Change;
    // Key code and shift state; a handler that sets the key code to 0 swallows the key.
    Event<int16_t&, int16_t> KeyDown;

    // The user replaces the text (cut to MaxLength characters); False while not usable or
    // locked.
    bool userType(const std::string& text);
    // The user presses a key; answers the key code after the handlers (0 when swallowed).
    int16_t userPressKey(int16_t keyCode, int16_t shift);

private:
    std::string m_text;
    int32_t m_maxLength = 0;
    bool m_locked = false;
    std::string m_passwordChar;
};

// A bar that shows progress from Min to Max.
class ProgressBar final : public Control {
public:
    explicit ProgressBar(std::string name, int32_t index = -1)
        : Control(ControlKind::ProgressBar, std::move(name), index) {}

    double Min() const { return m_min; }
    void Min(double value);
    double Max() const { return m_max; }
    void Max(double value);
    double Value() const { return m_value; }
    // Raises vb::Error 380 outside Min to Max.
    void Value(double value);
    vb::Variant value() const override { return vb::Variant(m_value); }

private:
    double m_min = 0;
    double m_max = 100;
    double m_value = 0;
};

// The files of a folder that match a pattern, sorted by name ignoring case.
class FileListBox final : public ListControl {
public:
    explicit FileListBox(std::string name, int32_t index = -1)
        : ListControl(ControlKind::FileListBox, std::move(name), index) {}

    const std::filesystem::path& Path() const { return m_path; }
    // Reads the folder again; a missing folder lists nothing.
    void Path(const std::filesystem::path& folder);
    // Patterns with "*" and "?", several joined by ";" ("*.ini;*.txt"); matched ignoring case.
    const std::string& Pattern() const { return m_pattern; }
    void Pattern(const std::string& pattern);
    // Reads the folder again.
    void Refresh();
    // The chosen file's name; "" when none is chosen.
    std::string FileName() const { return Text(); }

private:
    std::filesystem::path m_path;
    std::string m_pattern = "*.*";
};

// A picture on the window (an image or a picture box).
class PictureControl : public Control {
public:
    // An empty picture until one is set.
    std::shared_ptr<const ui::Picture> Picture() const { return m_picture; }
    // A null picture shows empty.
    void Picture(std::shared_ptr<const ui::Picture> picture);
    vb::Variant value() const override;

protected:
    PictureControl(ControlKind kind, std::string name, int32_t index);

private:
    std::shared_ptr<const ui::Picture> m_picture;
};

class Image final : public PictureControl {
public:
    explicit Image(std::string name, int32_t index = -1)
        : PictureControl(ControlKind::Image, std::move(name), index) {}
};

class PictureBox final : public PictureControl {
public:
    explicit PictureBox(std::string name, int32_t index = -1)
        : PictureControl(ControlKind::PictureBox, std::move(name), index) {}
};

// A timer on a thread's message loop: while it is enabled and its interval is above 0, its
// Timer event runs every interval from the loop. Changing the interval or enabling it starts
// the count again. The loop must outlive the timer.
class Timer final : public Control {
public:
    // On the calling thread's loop.
    explicit Timer(std::string name, int32_t index = -1);
    Timer(std::string name, os::MessageLoop& loop, int32_t index = -1);
    ~Timer() override;

    // Milliseconds; 0 stops the timer.
    int32_t Interval() const { return m_interval; }
    // A negative interval raises vb::Error 380.
    void Interval(int32_t milliseconds);
    bool running() const { return m_timer != 0; }

    Event<> TimerEvent;

protected:
    void onEnabledChanged() override { restart(); }

private:
    void restart();

    os::MessageLoop& m_loop;
    int32_t m_interval = 0;
    os::TimerId m_timer = 0;
};

// A straight line between two points, in twips.
class Line final : public Control {
public:
    explicit Line(std::string name, int32_t index = -1)
        : Control(ControlKind::Line, std::move(name), index) {}

    int32_t X1 = 0;
    int32_t Y1 = 0;
    int32_t X2 = 0;
    int32_t Y2 = 0;
    int32_t BorderColor = colorBlack;
    int32_t BorderWidth = 1;
};

} // namespace ui
