#pragma once

// A device type manager of the shipped device type with a window of parameter controls: the
// window is a control tree of the headless controls holding a parameter site and a help pane,
// registered with the runtime's window manager and passing its calls on to the site, as every
// window does. Tests add controls, open the window and act through the controls' user door.

#include "core/DtmFixture.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "interfaces/kpm/ParameterControls.h"
#include "screens/clsParamLink.h"
#include "services/Texts.h"
#include "ui/Controls.h"
#include "ui/UserControl.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace screentest {

class ParameterWindow final : public ui::UserControl,
                              public kpm::IPrivateGUI,
                              public kpm::IParamHelpHost {
public:
    explicit ParameterWindow(const std::filesystem::path& pictureFolder)
        : ui::UserControl("ctlTestWindow"), help(add<ui::ctlParamHelp>()),
          site(add<ui::ctlParamSite>("ctlParamSite1", pictureFolder)) {}

    // Adds a parameter control bound to tag with the stored control type.
    ui::ctlParameter& addParameter(const std::string& tag, int32_t controlType = 0) {
        auto& control = add<ui::ctlParameter>("ctlParameter", static_cast<int32_t>(count++));
        control.setStored("parametertag", vb::Variant(tag));
        control.setStored("controltype", vb::Variant(controlType));
        return control;
    }

    // Registers the window and binds its controls through a prototype link, as a window's
    // start does.
    void open(kpm::DTMContext& context, std::shared_ptr<dtm::clsParamLink> prototype = nullptr) {
        m_context = &context;
        if (!prototype) {
            prototype = std::make_shared<dtm::clsParamLink>();
        }
        context.get_GuiManager().RegisterGUI(invokeId, this, true);
        site.Init(context, invokeId, prototype);
        int32_t language = context.get_GuiManager().get_LanguageId();
        site.SetLanguage(language);
        site.ParameterSetChanged();
    }
    void close() {
        site.Terminate();
        if (m_context != nullptr) {
            m_context->get_GuiManager().UnregisterGUI(invokeId);
            m_context = nullptr;
        }
    }

    dtm::clsParamLink& link(size_t index) {
        return dynamic_cast<dtm::clsParamLink&>(*site.links().at(index));
    }
    std::shared_ptr<const ui::Picture> picture(const std::string& key) {
        return site.pictures()->Item(key);
    }

    // IPrivateGUI
    bool CloseGUI() override {
        close();
        return true;
    }
    void LockStateChanged(bool locked) override {
        bool enable = !locked;
        site.Enable(enable);
    }
    void ParameterChanged(kpm::IPrivateDataElement& element) override {
        changes.push_back({element.get_Name(), m_context->get_DataSet().ChangedByUser()});
        site.ParameterChanged(element);
        if (onParameterChanged) {
            onParameterChanged(element);
        }
    }
    void ParameterSetChanged() override { site.ParameterSetChanged(); }
    void ValidateParameters() override { site.ValidateParameters(); }
    void SetLanguage(int32_t languageId) override { site.SetLanguage(languageId); }

    // IParamHelpHost
    kpm::IParamHelp* GetParamHelpCtl() override { return &help; }

    struct Change {
        std::string key;
        bool byUser = false;
    };
    // How often the element key reached the window.
    size_t changesOf(const std::string& key) const {
        return static_cast<size_t>(std::count_if(
            changes.begin(), changes.end(), [&key](const Change& change) { return change.key == key; }));
    }

    std::string invokeId = "1";
    ui::ctlParamHelp& help;
    ui::ctlParamSite& site;
    std::vector<Change> changes;
    std::function<void(kpm::IPrivateDataElement&)> onParameterChanged;

private:
    kpm::DTMContext* m_context = nullptr;
    size_t count = 0;
};

class ParamLinkTest : public coretest::DtmFixture {
protected:
    ParamLinkTest() : window(folder / "Resources") {}
    ~ParamLinkTest() override { window.close(); }

    void SetUp() override { startNew(); }

    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context().get_DataSet(), key);
    }
    std::string text(const std::string& key) {
        return dtm::GetText(context(), "common_use", key, "text");
    }
    void setUserLevel(int32_t level) { runtime().userInfo().setUserLevel(level); }

    ParameterWindow window;
};

} // namespace screentest
