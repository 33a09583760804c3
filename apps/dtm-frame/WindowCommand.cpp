/*
 * Opens the window of one function, prints its outline and releases it again. The DTM supplies the
 * function list and a ProgID for a function's call; the request is matched against both, and the
 * library creates the object for the ProgID found. Init must succeed before the control tree is
 * read, and PrepareToRelease comes last. A failed check writes its reason to err and ends with
 * exit code 1.
 */
#include "WindowCommand.h"

#include "console/WindowOutline.h"

#include "base/Ascii.h"
#include "frame/DtmLibrary.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmActiveXControl.h"
#include "interfaces/fdt/IDtmActiveXInformation.h"
#include "interfaces/ui/IWindowView.h"
#include "kpm/FdtDocuments.h"
#include "ui/UserControl.h"

#include <pugixml.hpp>

#include <charconv>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace dtmframe {

namespace {

// One function of the DTM's function list.
struct Function {
    int32_t id = 0;
    std::string name;
    bool enabled = true;
};

// A document that cannot be parsed gives an empty list, so the caller reports the function as not
// offered.
std::vector<Function> functionsOf(const std::string& document) {
    std::vector<Function> functions;
    pugi::xml_document parsed;
    if (!parsed.load_string(document.c_str())) {
        return functions;
    }
    for (const pugi::xpath_node& found : parsed.select_nodes("//*[local-name()='Function']")) {
        const pugi::xml_node node = found.node();
        const pugi::xml_node group = node.parent();
        // The enabled state is read from the group around the function. A function outside a
        // group, or in a group without the attribute, counts as enabled; the value "0" alone turns
        // it off.
        const bool inGroup = std::string_view(group.name()) == "FunctionGroup";
        functions.push_back(
            {node.attribute("functionId").as_int(), node.attribute("name").as_string(),
             !inGroup || std::string_view(group.attribute("enabled").value()) != "0"});
    }
    return functions;
}

// The whole text must be one number in the range of int32_t: "10" gives 10, while "10a", "+10" and
// "3000000000" give none and are then compared as names.
std::optional<int32_t> numberOf(std::string_view text) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The class name of a ProgID: the part after the prefix's point.
std::string classOf(const std::string& progId) {
    const std::size_t point = progId.find('.');
    return point == std::string::npos ? progId : progId.substr(point + 1);
}

std::string listOf(const std::vector<Function>& functions) {
    std::string text;
    for (const Function& function : functions) {
        text += "\n  " + std::to_string(function.id) + "  " + function.name +
                (function.enabled ? "" : " (online only)");
    }
    return text;
}

} // namespace

int openWindow(const WindowRequest& request, std::ostream& out, std::ostream& err) {
    auto* dtm = dynamic_cast<fdt::IDtm*>(request.dtm.get());
    auto* activeX = dynamic_cast<fdt::IDtmActiveXInformation*>(request.dtm.get());
    if (!dtm || !activeX) {
        err << "dtm-frame: the device type manager's object offers no windows.\n";
        return 1;
    }
    // chosen points into this list, so the list must stay alive and unchanged until the function
    // returns.
    const std::vector<Function> functions =
        functionsOf(dtm->GetFunctions(kpm::buildOperationState("engineering")));
    const std::optional<int32_t> number = numberOf(request.function);
    const Function* chosen = nullptr;
    std::string progId;
    for (const Function& function : functions) {
        const std::string call = kpm::buildFunctionCall(function.id, std::nullopt);
        // Asked for each function up to the match, because the request may name the window's class
        // instead of the function.
        const std::string windowProgId = activeX->GetActiveXProgId(call);
        // A text that is a number is compared with the ids alone, so a function named "10" is not
        // found by that name.
        const bool named =
            number
                ? *number == function.id
                : vb::detail::equalsIgnoringAsciiCase(request.function, function.name) ||
                      vb::detail::equalsIgnoringAsciiCase(request.function, classOf(windowProgId));
        if (named) {
            chosen = &function;
            progId = windowProgId;
            break;
        }
    }
    if (!chosen) {
        err << "dtm-frame: the device type manager offers no function \"" << request.function
            << "\". Its functions:" << listOf(functions) << "\n";
        return 1;
    }
    const std::string what = "function " + std::to_string(chosen->id) + " (" + chosen->name + ")";
    // Checked before the ProgID, so a function that is switched off is reported as such even when
    // it has no window.
    if (!chosen->enabled) {
        if (request.online) {
            err << "dtm-frame: " << what
                << " is not available while the device is connected; open it without --online.\n";
        } else {
            err << "dtm-frame: " << what
                << " is not available without a device connection; open it with --online.\n";
        }
        return 1;
    }
    if (progId.empty()) {
        err << "dtm-frame: " << what << " has no window.\n";
        return 1;
    }
    std::shared_ptr<os::Object> object;
    try {
        object = request.library.create(progId);
    } catch (const dtm::DtmLibraryError&) {
        err << "dtm-frame: the window " << classOf(progId) << " of " << what
            << " is not built into this device type manager yet.\n";
        return 1;
    }
    // The same object is seen through two interfaces, one for opening and releasing it and one for
    // its control tree. Both pointers borrow from object, which must outlive them.
    auto* window = dynamic_cast<fdt::IDtmActiveXControl*>(object.get());
    auto* view = dynamic_cast<ui::IWindowView*>(object.get());
    if (!window || !view) {
        err << "dtm-frame: " << progId << " is no window the frame can show.\n";
        return 1;
    }
    const std::string call = kpm::buildFunctionCall(chosen->id, std::nullopt);
    if (!window->Init(request.invokeId, call, std::dynamic_pointer_cast<fdt::IDtm>(request.dtm))) {
        err << "dtm-frame: the window " << classOf(progId) << " refused to open.\n";
        return 1;
    }
    // A frame that shows the window paints it.
    if (auto* shown = dynamic_cast<ui::UserControl*>(&view->ViewRoot())) {
        shown->paint();
    }
    out << windowOutline(view->ViewRoot(), request.locale);
    // The outline is already in out when the window refuses to close; the exit code is 1 all the
    // same.
    if (!window->PrepareToRelease()) {
        err << "dtm-frame: the window " << classOf(progId) << " refused to close.\n";
        return 1;
    }
    return 0;
}

} // namespace dtmframe
