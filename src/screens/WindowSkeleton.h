#pragma once

#include "interfaces/fdt/IDtmActiveXControl.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "interfaces/kpm/ParameterControls.h"
#include "interfaces/ui/IWindowView.h"
#include "os/ClassRegistry.h"
#include "screens/WindowLayout.h"
#include "ui/UserControl.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kpm {
class IPrivateParamLink;
class TransactionGroup;
} // namespace kpm

namespace ui {
class PictureControl;
class Timer;
class ctlParamSite;
} // namespace ui

namespace dtm {

class DTMMain;

// What a window is beyond the frame that every window shares: its name, its layout and the
// few fixed differences between the windows, as data.
struct WindowTraits {
    // The window's class name; the source of its trace lines.
    std::string_view className;
    // The design-time layout.
    std::span<const LayoutItem> (*layout)() = nullptr;
    // The headline's caption text (section and key); "" for the window's entry of
    // headlineCaptions, and a window without an entry there has no headline and no help
    // button (the embedded method windows).
    std::string_view captionSection = {};
    std::string_view captionKey = {};
    std::string_view headlineName = "ctlHeadline";
    // The tab controls that show their first page at the end of Init, in this order.
    std::span<const std::string_view> firstPageTabs = {};
    // The window passes Init and PrepareToRelease on to the windows embedded in it.
    bool container = false;
    // The window reads through a transaction group of its own (m_TransGrp).
    bool transactionGroup = false;
    // InitControls ends with the refresh of every parameter control.
    bool refreshAtInit = true;
};

// The caption text of the headline of each window that the frame opens.
struct HeadlineCaption {
    std::string_view window;
    std::string_view section;
    std::string_view key;
};
std::span<const HeadlineCaption> headlineCaptions();

// The frame that every window of the system repeats: the FDT window interface, the window
// manager's interface, the parameter site's set-up and the language, lock and change
// handling, the headline, the trace lines and the container passes. A window derives from it,
// gives its traits and overrides the hooks where it does more.
//
// Lifecycle: created (no invoke id, no DTM) -> Init -> initialised (registered with the
// window manager) -> PrepareToRelease or CloseGUI -> released (hidden, unregistered); a
// released window can be initialised again. The owner raises Terminate (ui::UserControl::
// terminate) before it drops the window; makeWindow does so for the windows it makes.
class WindowSkeleton : public ui::UserControl,
                       public os::Object,
                       public fdt::IDtmActiveXControl,
                       public kpm::IPrivateGUI,
                       public ui::IWindowView,
                       public kpm::IParamHelpHost {
public:
    ~WindowSkeleton() override;
    WindowSkeleton(const WindowSkeleton&) = delete;
    WindowSkeleton& operator=(const WindowSkeleton&) = delete;

    // IDtmActiveXControl. dtm must be a DTMMain; any other object counts as none. A second
    // Init while the window is initialised is refused (False, "ReturnValue = FALSE", nothing
    // changes), so that the window never registers twice.
    bool Init(const std::string& InvokeId, const std::string& FunctionCall,
              const std::shared_ptr<fdt::IDtm>& dtm) override;
    // A container first asks every embedded window whether it can be released and answers
    // False, releasing none of them, when one cannot; then it releases them.
    bool PrepareToRelease() override;

    // IPrivateGUI
    bool CloseGUI() override;
    void LockStateChanged(bool bLockState) override;
    void ParameterChanged(kpm::IPrivateDataElement& pda) override;
    void ParameterSetChanged() override;
    void ValidateParameters() override;
    void SetLanguage(int32_t LanguageId) override;

    // IWindowView: the window itself.
    ui::Control& ViewRoot() override { return *this; }

    // IParamHelpHost: the help pane "ctlParamHelp1" of the windows that have one; nullptr for
    // the others.
    kpm::IParamHelp* GetParamHelpCtl() override;

    // Whether PrepareToRelease would succeed now; a container asks its embedded windows before
    // it releases any. A method window answers False while a step runs.
    virtual bool CanRelease() const { return true; }

    // The window's invoke id; "" while it is not initialised.
    const std::string& invokeId() const { return m_InvokeId; }
    bool initialised() const { return !m_InvokeId.empty(); }
    const WindowTraits& traits() const { return m_traits; }

    // The help button's click: the help file of the current language.
    void HelpButton_Click();

protected:
    explicit WindowSkeleton(const WindowTraits& traits);

    // The context of the DTM the window holds, asked anew at every use; vb::Error 91 while the
    // window holds none.
    kpm::DTMContext& GetDTMContext() const;
    const std::shared_ptr<DTMMain>& dtmMain() const { return m_DTM; }

    void InitControls();
    void InitLanguageDependedControls(int32_t LanguageId);
    bool ExitControls();
    void ForwardParameterChanged(kpm::IPrivateDataElement& element);
    void ForwardParameterSetChanged();
    void ForwardValidateParameters();
    void SetControlsEnabled(bool bEnable);

    // A trace line under the window's name and the operation ("-InitControls"), with the
    // window's context while it holds its DTM, else without.
    void trace(std::string_view operation, const std::string& message) const;
    // A trace line without context.
    void traceWithoutContext(std::string_view operation, const std::string& message) const;

    ui::ctlParamSite& ctlParamSite1() const;
    // The window's transaction group; null unless the traits ask for one, and outside
    // InitControls to ExitControls.
    kpm::TransactionGroup* transactionGroup() const { return m_TransGrp.get(); }
    // Ends and drops the transaction group (its Terminate).
    void terminateTransactionGroup();

    // Hooks of the windows, each at its place in the frame.
    // InitControls, before the parameter site is set up.
    virtual void setUpControls() {}
    // The prototype link that the parameter site clones once per parameter control.
    virtual std::shared_ptr<kpm::IPrivateParamLink> newPrototypeLink();
    // InitLanguageDependedControls, after the headline and the help button: the window's own
    // captions. By default the caption keys of the layout.
    virtual void setOwnCaptions(kpm::DTMContext& context);
    // The language that InitLanguageDependedControls was given last (0 before).
    int32_t languageId() const { return m_LanguageId; }
    // ExitControls, after its trace line: the window's clean-up; False refuses the release.
    // By default the parameter site's Terminate.
    virtual bool cleanUp();
    // After the parameter site has refreshed for a change of one element, of all of them.
    virtual void afterParameterChanged(kpm::IPrivateDataElement& /*element*/) {}
    virtual void afterParameterSetChanged() {}
    // SetControlsEnabled, after the parameter site.
    virtual void setOwnControlsEnabled(bool /*bEnable*/) {}
    // The end of a successful Init, after the first tab pages.
    virtual void afterInit() {}
    // Terminate, after its trace line and before the window lets its DTM go.
    virtual void onTerminate() {}

private:
    // The reading of a window's list through its transaction group, under its trace name.
    friend class CyclicReading;
    friend class PollingAddressWrite;

    void UserControl_EnterFocus();
    void UserControl_ExitFocus();
    void UserControl_AmbientChanged(const std::string& PropertyName);
    void UserControl_Terminate();
    // The embedded FDT windows, in the order of the window's controls.
    std::vector<fdt::IDtmActiveXControl*> embeddedWindows();
    void initEmbeddedWindows(const std::string& FunctionCall,
                             const std::shared_ptr<fdt::IDtm>& dtm);
    bool releaseEmbeddedWindows();

    const WindowTraits& m_traits;
    std::shared_ptr<DTMMain> m_DTM;
    std::string m_InvokeId;
    int32_t m_LanguageId = 0;
    std::unique_ptr<kpm::TransactionGroup> m_TransGrp;
    // The site once found: controls are only ever added to a window, never taken out.
    mutable ui::ctlParamSite* m_ctlParamSite1 = nullptr;
};

// Makes a window (or another control of the system) as its class factory does: the owner
// that lets the last reference go raises Terminate first, while the whole window still lives.
template <class Window> std::shared_ptr<os::Object> makeWindow() {
    return std::shared_ptr<os::Object>(new Window(), [](os::Object* object) {
        auto* window = static_cast<Window*>(object);
        window->terminate();
        delete window;
    });
}

// The animated communication icon of the windows that talk to the device: while its timer
// runs, every tick shows "Resources/Comm1.ico" to "Resources/Comm4.ico" in turn in the
// picture control, starting with 1 and wrapping from 4 to 1.
class CommunicationIcon {
public:
    CommunicationIcon(ui::Timer& IconTimer, ui::PictureControl& picture);

    void start();
    void stop();
    // The picture that the next tick shows (1 to 4).
    int32_t counter() const { return m_counter; }

private:
    void IconTimer_Timer();

    ui::Timer& m_timer;
    ui::PictureControl& m_picture;
    int32_t m_counter = 1;
};

} // namespace dtm
