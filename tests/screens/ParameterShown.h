#pragma once

// What the parameter controls of a window show, one line per control, for tests that compare
// windows.

#include "base/Variant.h"
#include "ui/Control.h"
#include "ui/Pictures.h"
#include "ui/UserControl.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <memory>
#include <string>
#include <vector>

namespace screentest {

// Appends every parameter control of the window with its value, unit, label, list, format,
// status icon with its tip, visibility and lock.
inline void describeParameters(ui::UserControl& window, std::vector<std::string>& shown) {
    std::shared_ptr<const kpm::IPictureCollection> pictures =
        ui::controlOf<ui::ctlParamSite>(window, "ctlParamSite1").pictures();
    window.walk([&](ui::Control& control) {
        auto* parameter = dynamic_cast<ui::ctlParameter*>(&control);
        if (parameter == nullptr) {
            return;
        }
        std::string icon = "none";
        for (const char* key : ui::statusPictureKeys) {
            if (parameter->get_StatusIcon() == pictures->Item(key)) {
                icon = key;
            }
        }
        shown.push_back(window.name() + " " + parameter->get_ParameterTag() + ": value " +
                        vb::describe(parameter->get_Value()) + ", unit " +
                        parameter->get_UnitText() + ", label " + parameter->get_LabelText() +
                        ", list " + parameter->get_ValueList() + ", format " +
                        parameter->get_NumberFormat() + ", icon " + icon + " (" +
                        parameter->get_IconToolTip() + ")" +
                        (parameter->get_Visible() ? ", visible" : ", hidden") +
                        (parameter->get_Locked() ? ", locked" : ""));
    });
}

} // namespace screentest
