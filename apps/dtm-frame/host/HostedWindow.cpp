/*
 * Turns a window's tree of controls into HTML for the pages and into JSON, and carries a page's
 * actions back to the controls. A change listener collects the handles of changed controls; html()
 * renders the whole window and keeps the text until something changes, while takeChanges() renders
 * only what was collected. The content of each control comes from the renderer of its kind, which
 * is handed the window to render children through. The picture shelf has its own lock; the window
 * has none, so its calls belong on the thread that changes the controls.
 */
#include "host/HostedWindow.h"

#include "base/Convert.h"
#include "host/RequestGuard.h"
#include "host/renderers/Renderers.h"
#include "ui/Control.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <algorithm>
#include <cstdlib>

namespace host {

// Answers "" for what cannot be served: no picture, one that is no FilePicture, an empty one, or
// one without a media type. The same picture object gets the same address each time, so rendering
// it again gives the same HTML.
std::string PictureShelf::address(const std::shared_ptr<const ui::Picture>& picture) {
    const auto* file = dynamic_cast<const ui::FilePicture*>(picture.get());
    if (!file || file->isEmpty() || file->mediaType().empty()) {
        return "";
    }
    std::lock_guard lock(m_mutex);
    auto [at, added] = m_names.emplace(picture.get(), "");
    if (added) {
        at->second = RequestGuard::newToken().substr(0, 32);
        // The shelf keeps the picture alive. The key in m_names is its bare address, which could
        // otherwise come to belong to a new picture that would then be served under the old name.
        m_pictures.emplace(at->second, picture);
    }
    return "/api/pictures/" + at->second;
}

std::optional<PictureShelf::Served> PictureShelf::find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_pictures.find(name);
    if (found == m_pictures.end()) {
        return std::nullopt;
    }
    // The cast holds because address() puts only FilePicture objects on the shelf.
    const auto& file = static_cast<const ui::FilePicture&>(*found->second);
    return Served{file.mediaType(), file.bytes()};
}

// The listener captures this, so the destructor has to remove it, and root must outlive the
// window.
HostedWindow::HostedWindow(std::string id, ui::Control& root, PictureShelf& pictures,
                           const vb::Locale& locale)
    : m_id(std::move(id)), m_root(root), m_pictures(pictures), m_locale(locale) {
    m_listener = m_root.addChangeListener([this](ui::Control& control, ui::Property) {
        m_changed.insert(control.hWnd());
        m_htmlCurrent = false;
    });
}

HostedWindow::~HostedWindow() {
    m_root.removeChangeListener(m_listener);
}

// element() writes the same id, such as "c12" for handle 12, on its own; keep the two alike.
std::string HostedWindow::elementId(const ui::Control& control) {
    return "c" + std::to_string(control.hWnd());
}

std::string HostedWindow::pictureAddress(const std::shared_ptr<const ui::Picture>& picture) {
    return m_pictures.address(picture);
}

// False when a UserControl lies between the container and the root, or is the container itself;
// the root is not tested. In root > UserControl > label, the UserControl gets a place and the
// label does not.
bool HostedWindow::placesChildren(const ui::Control& container) const {
    for (const ui::Control* up = &container; up && up != &m_root; up = up->parent()) {
        if (up->kind() == ui::ControlKind::UserControl) {
            return false;
        }
    }
    return true;
}

// In pixels, relative to the parent. No place means that the control stands in the normal flow: it
// has no parent, is inside a UserControl or has no size.
std::optional<HostedWindow::Place> HostedWindow::placeOf(const ui::Control& control) const {
    if (!control.parent() || !placesChildren(*control.parent())) {
        return std::nullopt;
    }
    if (control.kind() == ui::ControlKind::Line) {
        const auto& line = static_cast<const ui::Line&>(control);
        if (line.X1 == line.X2 && line.Y1 == line.Y2) {
            return std::nullopt;
        }
        // The ends may be given in either order. At least 1 pixel each way, or a horizontal line
        // would get height 0 and not be seen.
        return Place{std::min(line.X1, line.X2) / renderers::twipsPerPixel,
                     std::min(line.Y1, line.Y2) / renderers::twipsPerPixel,
                     std::max(std::abs(line.X2 - line.X1) / renderers::twipsPerPixel, 1),
                     std::max(std::abs(line.Y2 - line.Y1) / renderers::twipsPerPixel, 1)};
    }
    if (control.Width() <= 0 || control.Height() <= 0) {
        return std::nullopt;
    }
    return Place{
        control.Left() / renderers::twipsPerPixel, control.Top() / renderers::twipsPerPixel,
        control.Width() / renderers::twipsPerPixel, control.Height() / renderers::twipsPerPixel};
}

// The corner that element() subtracts from a place; the control must have a parent. In a placed
// container it is 0,0. Elsewhere it is the smallest left and top on the same tab page: siblings at
// 40,30 and 10,50 give 10,30, so the first is drawn at 30,0.
HostedWindow::Place HostedWindow::areaOf(const ui::Control& control) const {
    const ui::Control& container = *control.parent();
    if (placeOf(container)) {
        return Place{};
    }
    std::optional<Place> corner;
    for (const ui::Control* sibling : container.children()) {
        const auto place =
            sibling->tabPage() == control.tabPage() ? placeOf(*sibling) : std::nullopt;
        if (place) {
            corner = Place{std::min(place->left, corner ? corner->left : place->left),
                           std::min(place->top, corner ? corner->top : place->top)};
        }
    }
    return corner.value_or(Place{});
}

void HostedWindow::child(const ui::Control& control, std::string& out) {
    element(control, placeOf(control), out);
}

void HostedWindow::element(const ui::Control& control, const std::optional<Place>& place,
                           std::string& out) {
    out += "<div class=\"ctl ctl-";
    out += ui::kindName(control.kind());
    out += place ? " placed\" id=\"c" : "\" id=\"c";
    renderers::appendNumber(out, control.hWnd());
    out += "\" data-control=\"";
    renderers::appendNumber(out, control.hWnd());
    out += "\" data-name=\"";
    appendEscapedHtml(out, control.name());
    out += '"';
    if (place) {
        const Place area = areaOf(control);
        out += " style=\"left:";
        renderers::appendNumber(out, place->left - area.left);
        out += "px;top:";
        renderers::appendNumber(out, place->top - area.top);
        out += "px;width:";
        renderers::appendNumber(out, place->width);
        out += "px;height:";
        renderers::appendNumber(out, place->height);
        out += "px\"";
    }
    if (control.index() >= 0) {
        out += " data-index=\"";
        renderers::appendNumber(out, control.index());
        out += '"';
    }
    if (!control.ToolTipText().empty() && control.kind() != ui::ControlKind::Parameter) {
        renderers::appendAttribute(out, "title", control.ToolTipText());
    }
    if (!control.usable()) {
        out += " data-disabled=\"1\"";
    }
    if (control.MousePointer() == ui::MousePointer::Hourglass) {
        out += " data-busy=\"1\"";
    }
    if (!control.Visible()) {
        out += " hidden";
    }
    out += '>';
    // The renderer comes back through *this for the children, which is how the whole subtree gets
    // rendered.
    rendererFor(control.kind()).render(control, *this, out);
    out += "</div>";
}

void HostedWindow::children(const ui::Control& control, std::string& out) {
    const std::vector<ui::Control*> all = control.children();
    children(std::vector<const ui::Control*>(all.begin(), all.end()), out);
}

// The controls must share one container and tab page, since the first placed one gives the area
// for all. With A and C unplaced and B and D placed, A B C D comes out as A, the area with B and
// D, then C.
void HostedWindow::children(const std::vector<const ui::Control*>& controls, std::string& out) {
    // Where each stands, first: the area of the placed ones comes where the first of them does,
    // the others before and after it in their order.
    std::vector<std::optional<Place>> places;
    places.reserve(controls.size());
    std::size_t first = controls.size();
    Place area;
    int32_t right = 0;
    int32_t bottom = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& place = places.emplace_back(placeOf(*controls[i]));
        if (!place) {
            continue;
        }
        if (first == controls.size()) {
            first = i;
            area = areaOf(*controls[i]);
        }
        right = std::max(right, place->left + place->width - area.left);
        bottom = std::max(bottom, place->top + place->height - area.top);
    }
    for (std::size_t i = 0; i < first; ++i) {
        element(*controls[i], std::nullopt, out);
    }
    // Also the way out for an empty list, whose front() must not be read below.
    if (first == controls.size()) {
        return;
    }
    // In a placed container the area covers it; elsewhere it is as large as what it holds.
    if (placeOf(*controls.front()->parent())) {
        out += "<div class=\"ui-placed ui-placed-fill\">";
    } else {
        out += "<div class=\"ui-placed\" style=\"width:";
        renderers::appendNumber(out, right);
        out += "px;height:";
        renderers::appendNumber(out, bottom);
        out += "px\">";
    }
    for (std::size_t i = first; i < controls.size(); ++i) {
        if (places[i]) {
            element(*controls[i], places[i], out);
        }
    }
    out += "</div>";
    for (std::size_t i = first + 1; i < controls.size(); ++i) {
        if (!places[i]) {
            element(*controls[i], std::nullopt, out);
        }
    }
}

// The full text includes the changes collected so far, so they are dropped before rendering.
std::string HostedWindow::html() {
    m_changed.clear();
    if (!m_htmlCurrent) {
        // Kept while no control of the window changes; a change while it is rendered (what
        // rendering touched) leaves it to be rendered again the next time.
        m_htmlCurrent = true;
        m_html.clear();
        child(m_root, m_html);
    }
    return m_html;
}

Json HostedWindow::treeOf(const ui::Control& control) {
    Json node = Json::object()
                    .set("id", control.hWnd())
                    .set("name", control.name())
                    .set("index", control.index())
                    .set("kind", ui::kindName(control.kind()))
                    .set("caption", control.Caption())
                    .set("value", rendererFor(control.kind()).shownValue(control, m_locale))
                    .set("visible", control.Visible())
                    .set("shown", control.shown())
                    .set("enabled", control.Enabled())
                    .set("usable", control.usable())
                    .set("toolTip", control.ToolTipText());
    if (control.tabPage() >= 0) {
        node.set("tabPage", control.tabPage());
    }
    Json fields = Json::object();
    rendererFor(control.kind()).describe(control, fields);
    for (const auto& [name, value] : fields.asObject()) {
        node.set(name, value);
    }
    Json children = Json::array();
    for (const ui::Control* each : control.children()) {
        children.push(treeOf(*each));
    }
    return node.set("children", children);
}

Json HostedWindow::tree() {
    return treeOf(m_root);
}

Json HostedWindow::takeChanges() {
    Json changes = Json::array();
    if (m_changed.empty()) {
        return changes;
    }
    std::set<int32_t> changed;
    // Rendering may touch controls and so add to m_changed; working on a set of its own keeps the
    // choice below steady. If container 5 and its child 7 both changed, only 5 is rendered, with 7
    // inside. A handle that is no longer in the tree yields nothing.
    changed.swap(m_changed);
    // Each changed control is rendered again with its subtree, unless an ancestor is.
    m_root.walk([&](ui::Control& control) {
        if (!changed.contains(control.hWnd())) {
            return;
        }
        for (const ui::Control* up = control.parent(); up; up = up->parent()) {
            if (changed.contains(up->hWnd())) {
                return;
            }
        }
        std::string html;
        child(control, html);
        changes.push(Json::object().set("control", control.hWnd()).set("html", std::move(html)));
    });
    // What rendering touched is not a change of the window's code.
    m_changed.clear();
    return changes;
}

// The handle in "control" wins; without it, "name" and "index" must both fit, where a missing
// index means -1. The first match in the walk counts, and null is answered when nothing fits.
ui::Control* HostedWindow::controlOf(const Json& action) {
    const auto id = renderers::wholeMember(action, "control");
    const auto name = renderers::textMember(action, "name");
    const int32_t index = renderers::wholeMember(action, "index").value_or(-1);
    ui::Control* found = nullptr;
    m_root.walk([&](ui::Control& control) {
        if (found) {
            return;
        }
        if (id ? control.hWnd() == *id
               : (name && control.name() == *name && control.index() == index)) {
            found = &control;
        }
    });
    return found;
}

// 404 and 400 are for an action that names no control or that its renderer refuses as such. An
// entry that cannot be read as meant, or a control that takes nothing at the moment, is a normal
// answer: 200 with "taken" false and the reason.
HostedWindow::Outcome HostedWindow::act(const Json& action) {
    ui::Control* control = controlOf(action);
    if (!control) {
        return Outcome{404, Json::object().set("error", "The window has no such control.")};
    }
    // A number field refuses, with the reason, what would be read as another number.
    if (const std::string refused = renderers::refusedEntry(*control, action, m_locale);
        !refused.empty()) {
        return Outcome{200, Json::object().set("taken", false).set("refused", refused)};
    }
    const ActionResult result = rendererFor(control->kind()).act(*control, action);
    if (!result.refusal.empty()) {
        return Outcome{400, Json::object().set("error", std::string(ui::kindName(control->kind())) +
                                                            " " + control->name() + ": " +
                                                            result.refusal)};
    }
    Json body = Json::object().set("taken", result.taken);
    if (!result.taken) {
        body.set("reason", "The control is not shown, not enabled or locked; nothing happened.");
    }
    return Outcome{200, body};
}

} // namespace host
