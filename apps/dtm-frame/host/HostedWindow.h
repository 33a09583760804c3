#pragma once

#include "host/ControlRenderer.h"
#include "host/Json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {
class Control;
class Picture;
} // namespace ui

namespace host {

// The pictures that pages may load, each under a random name of its own: the host hands out the
// address of a picture object it shows, and serves that object's bytes, so that no page ever
// names a file. An image element sends no session token: the name, known only to the pages
// the picture was shown in, is what lets a page load it. Shared by the server's threads (find) and
// the loop's (address).
class PictureShelf {
public:
    // "/api/pictures/NAME" (32 hexadecimal digits) for a picture with bytes to show; "" for an
    // empty or missing one.
    std::string address(const std::shared_ptr<const ui::Picture>& picture);

    struct Served {
        std::string mediaType;
        std::vector<uint8_t> bytes;
    };
    // The picture under name; none for a name never handed out.
    std::optional<Served> find(const std::string& name) const;

private:
    mutable std::mutex m_mutex;
    std::map<const ui::Picture*, std::string> m_names;
    std::map<std::string, std::shared_ptr<const ui::Picture>> m_pictures;
};

// One window's control tree as the host shows it: its HTML, its tree for the API, the user's
// actions on its controls and the code changes since the host last asked. Lives on the loop's
// thread; the tree must outlive it.
class HostedWindow final : private RenderContext {
public:
    HostedWindow(std::string id, ui::Control& root, PictureShelf& pictures,
                 const vb::Locale& locale);
    ~HostedWindow() override;
    HostedWindow(const HostedWindow&) = delete;
    HostedWindow& operator=(const HostedWindow&) = delete;

    const std::string& id() const { return m_id; }
    ui::Control& root() { return m_root; }

    // The tree: name, index, kind, caption, value, shown, enabled, the kind's own fields and
    // the children in design order.
    Json tree();
    // The window's HTML (its root control's element). Rendered again only after a control of
    // the window changed since the last time.
    std::string html();
    // The controls that the window's code changed since the last call, the topmost of each
    // changed subtree, as [{"control": id, "html": ...}]; empty when nothing changed.
    Json takeChanges();

    // A user's action on one control ({"control": id, "action": ...} or with "name" and
    // "index" instead of the id), through its user door.
    struct Outcome {
        int status = 200; // 400: malformed, 404: no such control
        Json body;
    };
    Outcome act(const Json& action);

    // The element id of a control in the page.
    static std::string elementId(const ui::Control& control);

private:
    // RenderContext
    void child(const ui::Control& control, std::string& out) override;
    void children(const ui::Control& control, std::string& out) override;
    void children(const std::vector<const ui::Control*>& controls, std::string& out) override;
    std::string pictureAddress(const std::shared_ptr<const ui::Picture>& picture) override;
    const vb::Locale& locale() const override { return m_locale; }

    // A place of the design in pixels.
    struct Place {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    // Where the host draws the control in its container's area; none when it flows.
    std::optional<Place> placeOf(const ui::Control& control) const;
    // Appends the control's element at its place (none: it flows) with its inner HTML.
    void element(const ui::Control& control, const std::optional<Place>& place, std::string& out);
    // Whether the container's children may stand at their places: not inside an embedded
    // window (the headline, a method), which lays out its own controls.
    bool placesChildren(const ui::Control& container) const;
    // The top left corner of the area that holds control's placed siblings of its page: the
    // container's own corner when it is placed itself.
    Place areaOf(const ui::Control& control) const;

    Json treeOf(const ui::Control& control);
    ui::Control* controlOf(const Json& action);

    std::string m_id;
    ui::Control& m_root;
    PictureShelf& m_pictures;
    const vb::Locale& m_locale;
    uint32_t m_listener = 0;
    std::set<int32_t> m_changed; // window handles of the controls changed
    std::string m_html;          // the window's HTML as it was last rendered
    bool m_htmlCurrent = false;  // no control changed since m_html was rendered
};

} // namespace host
