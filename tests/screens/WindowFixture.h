#pragma once

// Windows of the system in a device type manager of the shipped device type: the frame's
// container, the real runtime and catalogue, scripted message boxes and a manual clock.

#include "core/DtmFixture.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/fdt/IDtm.h"
#include "kpm/RuntimeGuiManager.h"
#include "screens/WindowSkeleton.h"
#include "services/Texts.h"

#include <memory>
#include <string>

namespace screentest {

class WindowTest : public coretest::DtmFixture {
protected:
    void SetUp() override { startNew(); }

    std::shared_ptr<fdt::IDtm> frameDtm() const { return dtm; }
    kpm::RuntimeGuiManager& windows() {
        return dynamic_cast<kpm::RuntimeGuiManager&>(context().get_GuiManager());
    }
    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context().get_DataSet(), key);
    }
    std::string text(const std::string& section, const std::string& key) {
        return dtm::GetText(context(), section, key, "text");
    }
    void setUserLevel(int32_t level) { runtime().userInfo().setUserLevel(level); }
    // A user edit of an element, committed as the frame program's "set" does.
    void notify(const std::string& key) {
        context().get_DataSet().NotifyParameterChanged(at(key), "");
    }
};

} // namespace screentest
