#pragma once

#include "interfaces/kpm/PropertyBag.h"
#include "ui/Control.h"
#include "ui/Event.h"

#include <cstdint>
#include <string>

namespace ui {

// The base of a window and of a composite control of the system: a control tree of its own
// whose children the window's code reaches by name (controlOf), with the events that the
// container raises and the persistence of the window's stored properties.
class UserControl : public Control {
public:
    explicit UserControl(std::string name, int32_t index = -1)
        : Control(ControlKind::UserControl, std::move(name), index) {}
    ~UserControl() override = default;

    // Hides the window (the classic ShowWindow with "hide").
    void hide() { Visible(false); }

    // The container's locale id (0 while the container gave none).
    int32_t ambientLocaleId() const { return m_ambientLocaleId; }

    // Events the container raises. Terminate is raised by terminate().
    Event<> EnterFocus;
    Event<> ExitFocus;
    Event<> GotFocus;
    Event<> Paint;
    Event<> Resize;
    Event<const std::string&> AmbientChanged;
    Event<> Terminate;

    // Stored properties: a new instance in a designer, a load and a save of the window's
    // property bag. The base stores nothing.
    virtual void InitProperties() {}
    virtual void ReadProperties(kpm::PropertyBag& /*propBag*/) {}
    virtual void WriteProperties(kpm::PropertyBag& /*propBag*/) {}

    // The container's side.
    // The focus enters the window: EnterFocus, then GotFocus.
    void enterFocus();
    void exitFocus();
    // The container sets its locale id; a change raises AmbientChanged("LocaleID").
    void setAmbientLocaleId(int32_t localeId);
    // The container resizes the window: the new size, then Resize.
    void resize(int32_t width, int32_t height);
    void paint() { Paint.raise(); }
    // The window is destroyed: raises Terminate once. The owner calls it before it drops the
    // window; the handlers must not rely on anything the window's destructor has released.
    void terminate();
    bool terminated() const { return m_terminated; }

private:
    int32_t m_ambientLocaleId = 0;
    bool m_terminated = false;
};

} // namespace ui
