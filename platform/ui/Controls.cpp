/*
 * Gives the concrete controls their values, events and user actions. A value setter typically
 * checks its argument, ignores an unchanged value, stores the new one, reports it through
 * changed() and raises the control's event last, so listeners and handlers both read the new
 * state. The user... methods test usable() first and then go through the same setters, refusing by
 * their result where code would get an error. FileListBox and ComboBox fill the list they inherit
 * through ListControl, and Timer ties its event to a message loop.
 */
#include "ui/Controls.h"

#include "base/Error.h"
#include "base/Text.h"
#include "ui/Pictures.h"

#include <algorithm>
#include <system_error>

namespace ui {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through. Matching and sorting
// both use it, so they agree on case.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool globMatches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) {
        return name.empty();
    }
    if (pattern.front() == '*') {
        // Tries every length for the star, from nothing to the whole name: "*.ini" against "A.INI"
        // fails at skip 0 and matches at skip 1. The <= lets "a*" match "a".
        for (size_t skip = 0; skip <= name.size(); ++skip) {
            if (globMatches(pattern.substr(1), name.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    if (name.empty()) {
        return false;
    }
    if (pattern.front() != '?' && lower(pattern.front()) != lower(name.front())) {
        return false;
    }
    return globMatches(pattern.substr(1), name.substr(1));
}

// "*.*" matches every name, also one without a dot, as on the original platform.
bool patternMatches(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        // Without a further ";" the piece runs to the end. "*.ini;*.txt" (11 characters) gives
        // pieces 0 to 5 and 6 to 11, then start is 12 and the loop ends. Spaces around a piece are
        // not trimmed.
        const size_t end = std::min(patterns.find(';', start), patterns.size());
        const std::string_view one = std::string_view(patterns).substr(start, end - start);
        if (one == "*.*" || globMatches(one, name)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

bool CommandButton::userClick() {
    if (!usable()) {
        return false;
    }
    Click.raise();
    return true;
}

void CheckBox::Value(int16_t value) {
    if (value != vbUnchecked && value != vbChecked && value != vbGrayed) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    if (value == m_value) {
        return;
    }
    m_value = value;
    changed(Property::Value);
    // Must stay last: a handler may set Value again, which runs a complete nested change and Click
    // before this call returns.
    Click.raise();
}

bool CheckBox::userClick() {
    if (!usable()) {
        return false;
    }
    // A grayed box becomes checked, as only vbChecked leads to vbUnchecked.
    Value(m_value == vbChecked ? vbUnchecked : vbChecked);
    return true;
}

// At least one page is made, even for 0 or a negative count, so the initial page 0 is valid.
TabControl::TabControl(std::string name, int16_t tabs, int32_t index)
    : Control(ControlKind::TabControl, std::move(name), index),
      m_captions(static_cast<size_t>(std::max<int16_t>(tabs, 1))) {}

void TabControl::checkTab(int16_t tab) const {
    if (tab < 0 || tab >= Tabs()) {
        vb::raise(vb::errInvalidPropertyValue);
    }
}

void TabControl::Tab(int16_t tab) {
    checkTab(tab);
    if (tab == m_tab) {
        return;
    }
    // Kept for Click, since m_tab is overwritten first. If a handler of the change from 0 to 1
    // selects 2, the nested Click gets 1.
    const int16_t previous = m_tab;
    m_tab = tab;
    // The only report of a page change: the children send none, so a host must ask their shown()
    // again.
    changed(Property::Value);
    Click.raise(previous);
}

const std::string& TabControl::TabCaption(int16_t tab) const {
    checkTab(tab);
    return m_captions[static_cast<size_t>(tab)];
}

void TabControl::TabCaption(int16_t tab, const std::string& caption) {
    checkTab(tab);
    std::string& stored = m_captions[static_cast<size_t>(tab)];
    if (stored != caption) {
        stored = caption;
        changed(Property::Items);
    }
}

bool TabControl::userSelectTab(int16_t tab) {
    if (!usable() || tab < 0 || tab >= Tabs()) {
        return false;
    }
    Tab(tab);
    return true;
}

// The reference lasts only until the items change. Unlike ListIndex, -1 is refused here.
const std::string& ListControl::List(int32_t index) const {
    if (index < 0 || index >= ListCount()) {
        vb::raise(vb::errInvalidPropertyArrayIndex);
    }
    return m_items[static_cast<size_t>(index)];
}

void ListControl::ListIndex(int32_t index) {
    if (index < -1 || index >= ListCount()) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    if (index == m_listIndex) {
        return;
    }
    m_listIndex = index;
    changed(Property::Value);
    Click.raise();
}

// Relies on m_listIndex being -1 or a valid position, which ListIndex() and setItems() ensure and
// appending cannot break.
std::string ListControl::Text() const {
    return m_listIndex < 0 ? std::string() : m_items[static_cast<size_t>(m_listIndex)];
}

bool ListControl::userChoose(int32_t index) {
    if (!usable() || index < 0 || index >= ListCount()) {
        return false;
    }
    ListIndex(index);
    return true;
}

void ListControl::setItems(std::vector<std::string> items) {
    const std::string chosen = Text();
    m_items = std::move(items);
    const auto kept = std::find(m_items.begin(), m_items.end(), chosen);
    // With "b" chosen in a, b, c, the new list b, c moves the index from 1 to 0. Among equal texts
    // the first is taken. The test for a negative index stops an empty item from becoming chosen
    // when nothing was. Listeners hear only Items, so they should read ListIndex again.
    m_listIndex = (m_listIndex < 0 || kept == m_items.end())
                      ? -1
                      : static_cast<int32_t>(kept - m_items.begin());
    changed(Property::Items);
}

void ListControl::appendItem(const std::string& item) {
    m_items.push_back(item);
    changed(Property::Items);
}

void ComboBox::AddItem(const std::string& item) {
    appendItem(item);
}

void ComboBox::Clear() {
    setItems({});
}

// Code may set a text longer than MaxLength or change a locked box; both limits apply only in
// userType().
void TextBox::Text(const std::string& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    changed(Property::Value);
    Change.raise();
}

void TextBox::MaxLength(int32_t length) {
    if (length < 0) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    m_maxLength = length;
    changed(Property::Other);
}

void TextBox::Locked(bool locked) {
    if (locked != m_locked) {
        m_locked = locked;
        changed(Property::Other);
    }
}

void TextBox::PasswordChar(const std::string& mask) {
    const std::string one = vb::Left(mask, 1);
    if (one != m_passwordChar) {
        m_passwordChar = one;
        // Reported as Value because value() now answers differently, though the text is the same.
        changed(Property::Value);
    }
}

vb::Variant TextBox::value() const {
    if (!masked()) {
        return vb::Variant(m_text);
    }
    std::string shown;
    // Adds the whole mask string once per character: "abc" with mask "*" shows "***".
    for (int32_t i = vb::Len(m_text); i > 0; --i) {
        shown += m_passwordChar;
    }
    return vb::Variant(shown);
}

bool TextBox::userType(const std::string& text) {
    if (!usable() || m_locked) {
        return false;
    }
    // With MaxLength 3, "abcdef" is stored as "abc". The answer is true even when the text stays
    // the same and no Change runs.
    Text(m_maxLength > 0 ? vb::Left(text, m_maxLength) : text);
    return true;
}

int16_t TextBox::userPressKey(int16_t keyCode, int16_t shift) {
    if (!usable()) {
        return 0;
    }
    // KeyDown takes the code by reference, so handlers alter this local copy, which is then
    // answered. A locked box still gets its keys, and no text is changed here.
    KeyDown.raise(keyCode, shift);
    return keyCode;
}

void ProgressBar::Min(double value) {
    m_min = value;
    changed(Property::Other);
}

// Set the bounds before a Value that needs them: 150 is refused while Max is still 100.
void ProgressBar::Max(double value) {
    m_max = value;
    changed(Property::Other);
}

void ProgressBar::Value(double value) {
    if (value < m_min || value > m_max) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    if (value != m_value) {
        m_value = value;
        changed(Property::Value);
    }
}

void FileListBox::Path(const std::filesystem::path& folder) {
    m_path = folder;
    Refresh();
}

void FileListBox::Pattern(const std::string& pattern) {
    m_pattern = pattern;
    Refresh();
}

void FileListBox::Refresh() {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: the loop never starts and the
    // list becomes empty. An entry whose type cannot be read is skipped, since increment() sets
    // the code anew before the next test.
    for (std::filesystem::directory_iterator it(m_path, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(error) && patternMatches(m_pattern, name)) {
            files.push_back(name);
        }
    }
    // Directory order is unspecified, hence the sort. Names that differ only in case may come in
    // either order.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return lower(x) < lower(y); });
    });
    setItems(std::move(files));
}

PictureControl::PictureControl(ControlKind kind, std::string name, int32_t index)
    : Control(kind, std::move(name), index), m_picture(emptyPicture()) {}

void PictureControl::Picture(std::shared_ptr<const ui::Picture> picture) {
    // Keeps m_picture from being null, which value() relies on when it dereferences it. The
    // comparison below is by pointer, not by content.
    if (!picture) {
        picture = emptyPicture();
    }
    if (picture != m_picture) {
        m_picture = std::move(picture);
        changed(Property::Value);
    }
}

vb::Variant PictureControl::value() const {
    return vb::Variant(m_picture->source().string());
}

Timer::Timer(std::string name, int32_t index)
    : Timer(std::move(name), os::MessageLoop::current(), index) {}

Timer::Timer(std::string name, os::MessageLoop& loop, int32_t index)
    : Control(ControlKind::Timer, std::move(name), index), m_loop(loop) {}

Timer::~Timer() {
    // The loop's callback holds this, so the timer must be stopped before the object goes.
    if (m_timer != 0) {
        m_loop.killTimer(m_timer);
    }
}

void Timer::Interval(int32_t milliseconds) {
    if (milliseconds < 0) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    m_interval = milliseconds;
    restart();
    changed(Property::Other);
}

// Stops the old timer first, so at most one runs and the count starts afresh. Interval(500) on a
// disabled timer is only stored; enabling it later starts it. Only the timer's own Enabled counts,
// not that of its ancestors.
void Timer::restart() {
    if (m_timer != 0) {
        m_loop.killTimer(m_timer);
        m_timer = 0;
    }
    if (Enabled() && m_interval > 0) {
        m_timer =
            m_loop.setTimer(std::chrono::milliseconds(m_interval), [this] { TimerEvent.raise(); });
    }
}

} // namespace ui
