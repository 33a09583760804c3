#pragma once

#include "GuiFrame.h"
#include "InstanceView.h"

#include "host/HostedWindow.h"
#include "host/Json.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fdt {
class IDtmActiveXControl;
}

namespace dtmframe::gui {

// The device type manager's windows that the pages show, opened the way an FDT frame opens
// them: the function's ProgID from IDtmActiveXInformation, the window created by it from the
// library, Init with a new invoke id, and PrepareToRelease when the page closes it. Lives on
// the loop's thread.
class WindowSet {
public:
    // publish tells the pages an event (name, JSON text).
    WindowSet(GuiFrame& frame, InstanceView& instance, host::PictureShelf& pictures,
              const vb::Locale& locale,
              std::function<void(const std::string&, const std::string&)> publish);
    ~WindowSet();

    // Opens the window of a function of the function list ({"function": id}).
    Reply open(const host::Json& request);
    // The open windows: id, title, function.
    host::Json list() const;
    // One window: its tree, or with html its HTML for the page.
    Reply show(const std::string& id, bool html);
    // A user's action in a window: on one control, or the container's events "paint",
    // "focus" and "blur" on the window itself.
    Reply act(const std::string& id, const host::Json& action);
    // Releases the window; refused (409) while the window refuses.
    Reply close(const std::string& id);
    // Asks every window to release; answers the reasons of those that refused (none: all
    // are released). A window that refused is asked again only after the user acted on one of
    // its controls: a refusing window tells the user why in a message box, and asking it
    // again while nothing changed would only raise that box again.
    std::vector<std::string> closeAll();
    bool empty() const { return m_windows.empty(); }

    // Tells the pages what the windows' code changed since the last time.
    void publishChanges();

private:
    struct Window {
        std::string id;
        int32_t functionId = 0;
        std::string title;
        std::shared_ptr<os::Object> object;
        fdt::IDtmActiveXControl* control = nullptr;
        std::unique_ptr<host::HostedWindow> hosted;
        // Why it refused closeAll's last request; "" when it is to be asked (again).
        std::string refusal;
    };

    Window* find(const std::string& id);
    host::Json summary(const Window& window) const;
    bool release(Window& window);

    GuiFrame& m_frame;
    InstanceView& m_instance;
    host::PictureShelf& m_pictures;
    const vb::Locale& m_locale;
    std::function<void(const std::string&, const std::string&)> m_publish;
    std::vector<std::unique_ptr<Window>> m_windows; // in the order they were opened
    int m_lastId = 0;
    std::string m_focused; // the window the user works in
};

} // namespace dtmframe::gui
