/*
 * Keeps the open windows and answers requests on them with an HTTP status and a JSON body. open
 * builds a window step by step and adds it to m_windows only after the last step succeeded, so the
 * other methods meet complete windows. close and closeAll both go through release before the entry
 * is erased. m_focused holds an id, not a pointer, so a window that has gone is simply not found.
 */
#include "WindowSet.h"

#include "frame/DtmLibrary.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmActiveXControl.h"
#include "interfaces/fdt/IDtmActiveXInformation.h"
#include "interfaces/ui/IWindowView.h"
#include "kpm/FdtDocuments.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "os/ClassRegistry.h"
#include "ui/UserControl.h"

#include <algorithm>

namespace dtmframe::gui {

namespace {

using host::Json;

// The text lies under "error", where closeAll reads it back out of close's reply.
Reply refusal(int status, const std::string& text) {
    return Reply{status, Json::object().set("error", text)};
}

} // namespace

// The first four arguments are kept as references and must outlive the set.
WindowSet::WindowSet(GuiFrame& frame, InstanceView& instance, host::PictureShelf& pictures,
                     const vb::Locale& locale,
                     std::function<void(const std::string&, const std::string&)> publish)
    : m_frame(frame), m_instance(instance), m_pictures(pictures), m_locale(locale),
      m_publish(std::move(publish)) {}

WindowSet::~WindowSet() {
    // A window that is still bound (it refused, and the user ended the program) is released
    // by the device type manager's own release; the host only lets go of its tree.
    for (auto& window : m_windows) {
        window->hosted.reset();
    }
}

// The pointer stays good until close erases the entry; opening further windows does not move it,
// since the vector holds unique_ptrs. An empty id finds nothing, because ids count from 1.
WindowSet::Window* WindowSet::find(const std::string& id) {
    for (auto& window : m_windows) {
        if (window->id == id) {
            return window.get();
        }
    }
    return nullptr;
}

Json WindowSet::summary(const Window& window) const {
    return Json::object()
        .set("id", window.id)
        .set("title", window.title)
        .set("function", window.functionId);
}

Json WindowSet::list() const {
    Json windows = Json::array();
    for (const auto& window : m_windows) {
        windows.push(summary(*window));
    }
    return windows;
}

Reply WindowSet::open(const Json& request) {
    const Json* id = request.find("function");
    if (!id || !id->isNumber()) {
        return refusal(400, "the body names no \"function\" (its id in the function list).");
    }
    const std::optional<int32_t> functionId = id->integer<int32_t>();
    // A number that yields no int32_t leaves function null and gets the same 404 as an unlisted
    // id.
    const Json* function = functionId ? m_instance.function(*functionId) : nullptr;
    if (!function) {
        return refusal(404, "The device type manager lists no function " +
                                Json(id->asNumber()).dump() + ".");
    }
    // Each listed function must have "name" and "offered": both are read without a null test.
    const std::string name = function->find("name")->asString();
    if (!function->find("offered")->asBool()) {
        return refusal(409, name + " is not offered in the present state of the device "
                                   "instance (it needs a connection, or none).");
    }
    // The same call text asks for the ProgID and later goes to Init, so both concern the same
    // function.
    const std::string call = kpm::buildFunctionCall(*functionId, std::nullopt);
    auto* information = dynamic_cast<fdt::IDtmActiveXInformation*>(m_frame.dtm.get());
    // Without IDtmActiveXInformation the ProgID stays empty, which is answered like a function
    // that has no window.
    const std::string progId = information ? information->GetActiveXProgId(call) : "";
    if (progId.empty()) {
        return refusal(404, name + " has no window.");
    }
    auto window = std::make_unique<Window>();
    try {
        window->object = m_frame.library->create(progId);
    } catch (const dtm::DtmLibraryError& error) {
        return refusal(501, "The window of " + name + " cannot be opened yet: " + error.what());
    }
    auto* view = dynamic_cast<ui::IWindowView*>(window->object.get());
    // This raw pointer refers into window->object and is good only as long as that is held.
    window->control = dynamic_cast<fdt::IDtmActiveXControl*>(window->object.get());
    auto* dtm = dynamic_cast<fdt::IDtm*>(m_frame.dtm.get());
    if (!view || !window->control || !dtm) {
        return refusal(501, "The window of " + name + " cannot be opened yet: " + progId +
                                " offers no window view.");
    }
    // The aliasing constructor points at the IDtm interface but shares ownership with m_frame.dtm,
    // so a copy of it keeps the whole object alive.
    const std::shared_ptr<fdt::IDtm> instance(m_frame.dtm, dtm);
    if (!window->control->Init(kpm::newRuntimeId(), call, instance)) {
        return refusal(409, "The window of " + name + " refused to start.");
    }
    // The number is taken only after Init agreed, and is not reused: with windows 1 and 2 open,
    // closing 2 and opening another gives 3.
    window->id = std::to_string(++m_lastId);
    window->functionId = *functionId;
    window->title = name;
    window->hosted =
        std::make_unique<host::HostedWindow>(window->id, view->ViewRoot(), m_pictures, m_locale);
    // The summary is taken before the move, which leaves window null.
    const Json opened = summary(*window);
    m_windows.push_back(std::move(window));
    m_publish("windowOpened", opened.dump());
    return Reply{201, opened};
}

Reply WindowSet::show(const std::string& id, bool html) {
    Window* window = find(id);
    if (!window) {
        return refusal(404, "No window " + id + " is open.");
    }
    Json body = summary(*window);
    if (html) {
        body.set("html", window->hosted->html());
    } else {
        body.set("tree", window->hosted->tree());
    }
    return Reply{200, std::move(body)};
}

Reply WindowSet::act(const std::string& id, const Json& action) {
    Window* window = find(id);
    if (!window) {
        return refusal(404, "No window " + id + " is open.");
    }
    const Json* kind = action.find("action");
    const std::string name = kind && kind->isString() ? kind->asString() : "";
    auto* root = dynamic_cast<ui::UserControl*>(&window->hosted->root());
    // An action that names neither a control by id nor by name is meant for the window itself,
    // provided its root is a UserControl; anything else goes to the hosted window below.
    if (!action.find("control") && !action.find("name") && root) {
        // The container's events of the window itself.
        if (name == "paint") {
            root->paint();
            return Reply{200, Json::object().set("taken", true)};
        }
        if (name == "focus") {
            // A repeated focus raises no event. With "1" focused, focus on "2" runs exitFocus on
            // "1" and then enterFocus on "2"; a late blur of "1" then does nothing, because
            // m_focused already says "2".
            if (m_focused != id) {
                if (Window* previous = find(m_focused)) {
                    if (auto* left = dynamic_cast<ui::UserControl*>(&previous->hosted->root())) {
                        left->exitFocus();
                    }
                }
                m_focused = id;
                root->enterFocus();
            }
            return Reply{200, Json::object().set("taken", true)};
        }
        if (name == "blur") {
            if (m_focused == id) {
                m_focused.clear();
                root->exitFocus();
            }
            return Reply{200, Json::object().set("taken", true)};
        }
        return refusal(400, "an action names its \"control\" (its id) or is \"paint\", "
                            "\"focus\" or \"blur\" of the window.");
    }
    // The window events handled above return before this, so a paint or focus does not make
    // closeAll ask a refusing window again.
    const host::HostedWindow::Outcome outcome = window->hosted->act(action);
    if (outcome.status == 200) {
        window->refusal.clear(); // the user acted: the method may have ended
    }
    return Reply{outcome.status, outcome.body};
}

// On false the hosted tree is still in place and the window stays open.
bool WindowSet::release(Window& window) {
    if (!window.control->PrepareToRelease()) {
        return false;
    }
    // The root is fetched first because only hosted leads to it here; the control itself must
    // outlive hosted, for terminate is called on it afterwards.
    ui::Control& root = window.hosted->root();
    window.hosted.reset();
    // The frame destroys the released window: it hears Terminate first.
    if (auto* user = dynamic_cast<ui::UserControl*>(&root)) {
        user->terminate();
    }
    return true;
}

Reply WindowSet::close(const std::string& id) {
    Window* window = find(id);
    if (!window) {
        return refusal(404, "No window " + id + " is open.");
    }
    if (!release(*window)) {
        return refusal(409, "The window " + window->title +
                                " refuses to close now (a device method runs in it); close it "
                                "when the method has ended.");
    }
    if (m_focused == id) {
        m_focused.clear();
    }
    // window dangles from here on, so the rest uses id.
    std::erase_if(m_windows, [&](const auto& each) { return each->id == id; });
    m_publish("windowClosed", Json::object().set("id", id).dump());
    return Reply{200, Json::object().set("released", id)};
}

std::vector<std::string> WindowSet::closeAll() {
    std::vector<std::string> refusals;
    // The ids are copied because close erases from m_windows, which would upset a loop over it.
    std::vector<std::string> ids;
    for (const auto& window : m_windows) {
        if (window->refusal.empty()) {
            ids.push_back(window->id);
        } else {
            refusals.push_back(window->refusal);
        }
    }
    for (const std::string& id : ids) {
        const Reply reply = close(id);
        if (reply.status != 200) {
            refusals.push_back(reply.body.find("error")->asString());
            // A refused close leaves the entry in m_windows, so find gives a window here.
            find(id)->refusal = refusals.back();
        }
    }
    return refusals;
}

void WindowSet::publishChanges() {
    for (const auto& window : m_windows) {
        // hosted is null between release's reset and the erase in close; a call in that span skips
        // the window.
        if (!window->hosted) {
            continue;
        }
        Json changes = window->hosted->takeChanges();
        if (!changes.asArray().empty()) {
            m_publish("window",
                      Json::object().set("id", window->id).set("changes", changes).dump());
        }
    }
}

} // namespace dtmframe::gui
