/*
 * Turns a list of layout items into live controls inside a window, and later gives those controls
 * their dictionary captions. buildLayout walks the list once: it finds each item's container among
 * the controls already built, lets makeControl construct the class, adds the control and then
 * applies page, caption, state, colour, place and picture. applyCaptionKeys walks the same list
 * and finds the controls again by name and index, so the window must have been built from that
 * list first. List order matters, since a container or tab control must exist before an item
 * refers to it.
 */
#include "screens/WindowLayout.h"

#include "base/Error.h"
#include "base/Variant.h"
#include "core/ProgIdTable.h"
#include "screens/ProgramPictures.h"
#include "screens/ctlHeadline.h"
#include "services/ClassObjects.h"
#include "services/Texts.h"
#include "ui/Archive.h"
#include "ui/Controls.h"
#include "ui/DrawingSurface.h"
#include "ui/Trend.h"
#include "ui/UserControl.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <memory>
#include <string>

namespace dtm {

namespace {

using Kind = ui::ControlKind;

constexpr int errNoSuchClass = 429; // "ActiveX component can't create object"

// A user control of another class of the system, created by its ProgID through the class
// registry and placed under the layout's name.
std::shared_ptr<ui::Control> createByProgId(const LayoutItem& item) {
    const std::string progId = std::string(progIdPrefix) + std::string(item.className);
    // A null object and an object that is no ui::Control both leave the cast as null, so both end
    // in error 429.
    std::shared_ptr<ui::Control> control =
        std::dynamic_pointer_cast<ui::Control>(CreateObject(progId));
    if (!control) {
        vb::raise(errNoSuchClass, "ActiveX component can't create object '" + progId + "'");
    }
    // The object was created without any knowledge of the layout, so it gets its name and index
    // here; later lookups, such as those of the caption pass, go by these two.
    control->placeAs(std::string(item.name), item.index);
    return control;
}

// Constructs the control only; container, tab page, caption and geometry are set afterwards by
// buildLayout.
std::shared_ptr<ui::Control> makeControl(const LayoutItem& item) {
    std::string name(item.name);
    switch (item.kind) {
    case Kind::Label:
        return std::make_unique<ui::Label>(name, item.index);
    case Kind::Frame:
        return std::make_unique<ui::Frame>(name, item.index);
    case Kind::CommandButton:
        return std::make_unique<ui::CommandButton>(name, item.index);
    case Kind::CheckBox:
        return std::make_unique<ui::CheckBox>(name, item.index);
    case Kind::TabControl:
        // The page count is narrowed to 16 bits, so it must not exceed 32767.
        return std::make_unique<ui::TabControl>(name, static_cast<int16_t>(item.number),
                                                item.index);
    case Kind::ComboBox:
        return std::make_unique<ui::ComboBox>(name, item.index);
    case Kind::TextBox:
        return std::make_unique<ui::TextBox>(name, item.index);
    case Kind::ProgressBar:
        return std::make_unique<ui::ProgressBar>(name, item.index);
    case Kind::FileListBox:
        return std::make_unique<ui::FileListBox>(name, item.index);
    case Kind::Image:
        return std::make_unique<ui::Image>(name, item.index);
    case Kind::PictureBox:
        return std::make_unique<ui::PictureBox>(name, item.index);
    case Kind::Timer: {
        auto timer = std::make_unique<ui::Timer>(name, item.index);
        timer->Interval(item.number);
        return timer;
    }
    case Kind::UserControl:
        // The class name decides here: the headline is constructed directly, any other user
        // control goes through the class registry.
        if (item.className == "ctlHeadline") {
            // The windows store "" as the title: every title comes from the window at run time.
            auto headline = std::make_unique<ctlHeadline>(name, item.index);
            headline->InitProperties();
            return headline;
        }
        return createByProgId(item);
    case Kind::Parameter: {
        auto parameter = std::make_unique<ui::ctlParameter>(name, item.index);
        parameter->setStored("parametertag", vb::Variant(std::string(item.parameterTag)));
        parameter->setStored("controltype", vb::Variant(item.controlType));
        // From here on a property is stored only when it differs from the item's default, so the
        // control keeps its own default for the rest.
        if (item.valueUpperCase) {
            parameter->setStored("valueuppercase", vb::Variant(true));
        }
        if (item.masked) {
            parameter->setStored("masked", vb::Variant(true));
        }
        if (item.labelStyle != 0) {
            parameter->setStored("labelstyle", vb::Variant(item.labelStyle));
        }
        if (!item.labelText.empty()) {
            parameter->setStored("labeltext", vb::Variant(std::string(item.labelText)));
        }
        if (!item.unitText.empty()) {
            parameter->setStored("unittext", vb::Variant(std::string(item.unitText)));
        }
        if (!item.iconVisible) {
            parameter->setStored("iconvisible", vb::Variant(false));
        }
        // Zero is a real colour (black) and is stored; only a negative value means that none is
        // given.
        if (item.foreColor >= 0) {
            parameter->setStored("forecolor", vb::Variant(item.foreColor));
        }
        return parameter;
    }
    case Kind::Trend:
        // A count of 0 or less becomes two curves, while 5 stays 5.
        return std::make_unique<ui::Trend>(
            name, static_cast<int16_t>(item.number > 0 ? item.number : 2), item.index);
    case Kind::Scale:
        return std::make_unique<ui::Scale>(name, item.index);
    case Kind::DrawingSurface:
        return std::make_unique<ui::DrawingSurface>(name, item.index);
    case Kind::ParamSite:
        return std::make_unique<ui::ctlParamSite>(name);
    case Kind::ParamHelp:
        return std::make_unique<ui::ctlParamHelp>(name, item.index);
    case Kind::Line: {
        // A line's place is its two end points: from (left, top) over width and height.
        auto line = std::make_unique<ui::Line>(name, item.index);
        // For example, left 100, top 50, width 200 and height 0 give a horizontal line from (100,
        // 50) to (300, 50).
        line->X1 = item.left;
        line->Y1 = item.top;
        line->X2 = item.left + item.width;
        line->Y2 = item.top + item.height;
        return line;
    }
    case Kind::Archive:
        return std::make_unique<ui::ctlDTMArchive>(
            name, static_cast<int16_t>(item.number > 0 ? item.number : 2), item.index);
    }
    // Reached only by a kind that no case of the switch handles, so a new control kind fails
    // loudly until it gets a case.
    vb::raise(errNoSuchClass, "The layout names no control class for '" + name + "'");
}

// Searches what has been built so far. A parent that stands later in the list is therefore not
// found and raises the error for a missing control.
ui::Control& containerOf(ui::UserControl& window, const LayoutItem& item) {
    if (item.parent.empty()) {
        return window;
    }
    ui::Control* container = window.find(item.parent, item.parentIndex);
    if (container == nullptr) {
        ui::raiseNoSuchControl(item.parent, item.parentIndex);
    }
    return *container;
}

} // namespace

void buildLayout(ui::UserControl& window, std::span<const LayoutItem> layout) {
    for (const LayoutItem& item : layout) {
        if (item.isTabPage) {
            // The lookup goes by the tab control's own name and index, so a page item has to
            // follow its tab control in the list.
            ui::controlOf<ui::TabControl>(window, item.name, item.index)
                .TabCaption(static_cast<int16_t>(item.number), std::string(item.caption));
            continue;
        }
        ui::Control& container = containerOf(window, item);
        // The shared pointer is a temporary, so the reference stays good because the container
        // holds the control from here on.
        ui::Control& control = container.add(makeControl(item));
        control.setTabPage(item.page);
        control.Caption(std::string(item.caption));
        // The layout can hide a control but not show one: if the new control reports itself
        // invisible, an item with visible = true leaves it so.
        control.Visible(item.visible && control.Visible());
        control.Enabled(item.enabled);
        if (item.foreColor >= 0) {
            control.ForeColor(item.foreColor);
        }
        // Four zeros mean that no geometry is stored, and the control keeps its own. One value is
        // enough to apply all four, as with width 1200 and the rest 0.
        if (item.width != 0 || item.height != 0 || item.left != 0 || item.top != 0) {
            control.move(item.left, item.top, item.width, item.height);
        }
        if (!item.picture.empty()) {
            // A picture named for a control that cannot show one is ignored.
            if (auto* picture = dynamic_cast<ui::PictureControl*>(&control)) {
                picture->Picture(loadResourcePicture(item.picture));
            }
        }
    }
}

// Reads each text anew and overwrites the caption set by buildLayout or by an earlier call, so it
// can run again at every change of language.
void applyCaptionKeys(kpm::DTMContext& context, ui::UserControl& window,
                      std::span<const LayoutItem> layout) {
    for (const LayoutItem& item : layout) {
        // An item without a key keeps the caption it has.
        if (item.captionKey.empty()) {
            continue;
        }
        const std::string text = GetText(context, std::string(item.captionSection),
                                         std::string(item.captionKey), "text");
        // A tab page item carries the name of its tab control, so the general branch would set the
        // caption of the whole tab control instead of that of the page.
        if (item.isTabPage) {
            ui::controlOf<ui::TabControl>(window, item.name, item.index)
                .TabCaption(static_cast<int16_t>(item.number), text);
        } else {
            ui::controlOf<ui::Control>(window, item.name, item.index).Caption(text);
        }
    }
}

} // namespace dtm
