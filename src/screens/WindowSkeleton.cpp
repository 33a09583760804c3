/*
 * Carries out the lifecycle the windows share: binding to a DTM and the window manager, handing
 * language, lock and parameter changes to the parameter site and then to the derived window's
 * hooks, and letting go again. The constructor builds the layout and connects the events; Init
 * stores the DTM and invoke id, registers the window and sets up its controls; PrepareToRelease
 * undoes this. A non-empty m_InvokeId marks the window as bound, and m_DTM is set and cleared
 * along with it. Containers pass both steps on to their embedded windows. A separate helper cycles
 * icon pictures on a timer.
 */
#include "screens/WindowSkeleton.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "core/DTMMain.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/TransactionGroup.h"
#include "screens/ProgramPictures.h"
#include "screens/clsParamLink.h"
#include "screens/ctlHeadline.h"
#include "services/LanguageIds.h"
#include "services/Texts.h"
#include "services/Trace.h"
#include "ui/Controls.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParamSite.h"

#include <array>
#include <string>

namespace dtm {

namespace {

constexpr int errObjectNotSet = 91;
// Last character of the invoke ids that initEmbeddedWindows hands out; Init recognises an embedded
// window by it, so the two must agree.
constexpr char notTopLevelMark = '$';
constexpr int32_t iconInterval = 500; // milliseconds
constexpr int32_t iconPictures = 4;

// These are appended to the window's class name: ctlOP with opInitControls traces as
// "ctlOP-InitControls".
constexpr const char* opInit = "-IDtmActiveXControl_Init";
constexpr const char* opPrepareToRelease = "-IDtmActiveXControl_PrepareToRelease";
constexpr const char* opCloseGUI = "-IPrivateGUI_CloseGUI";
constexpr const char* opSetLanguage = "-IPrivateGUI_SetLanguage";
constexpr const char* opTerminate = "-UserControl_Terminate";
constexpr const char* opInitControls = "-InitControls";
constexpr const char* opInitLanguage = "-InitLanguageDependedControls";
constexpr const char* opExitControls = "-ExitControls";

constexpr const char* returnTrue = "ReturnValue = TRUE";
constexpr const char* returnFalse = "ReturnValue = FALSE";

// Consulted only for windows whose traits carry no caption key. The window name must equal the
// className of the traits exactly, and the array size has to grow with a new row.
constexpr std::array<HeadlineCaption, 9> headlines{{
    {"ctlOP", "surface", "page_offline_param"},
    {"ctlObserve", "surface", "page_IO"},
    {"ctlDiagnosis", "surface", "page_diagnosis"},
    {"ctlForce", "surface", "fdtForce"},
    {"ctlOnlineParam", "surface", "page_online_param"},
    {"ctlCharacteristic", "surface", "pageCharacteristic"},
    {"ctlArchiv", "surface", "pageArchiv"},
    {"ctlMethodDefaultData", "methods", "method_save_load_data_sets"},
    {"ctlMethodAnalysis", "methods", "method_analysis_headline"},
}};

// The headline caption of the window's traits, else of its entry in the table; null for a
// window without headline.
const HeadlineCaption* headlineOf(const WindowTraits& traits, HeadlineCaption& own) {
    // The caller supplies own as storage for an entry put together from the traits, so the
    // returned pointer is good only as long as own lives.
    if (!traits.captionKey.empty()) {
        own = {traits.className, traits.captionSection, traits.captionKey};
        return &own;
    }
    for (const HeadlineCaption& entry : headlines) {
        if (entry.window == traits.className) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const HeadlineCaption> headlineCaptions() {
    return headlines;
}

// Only a reference to the traits is kept, so they must outlive the window. Nothing here needs a
// DTM; the window is built completely but stays unbound until Init.
WindowSkeleton::WindowSkeleton(const WindowTraits& traits)
    : ui::UserControl(std::string(traits.className)), m_traits(traits) {
    if (m_traits.layout != nullptr) {
        buildLayout(*this, m_traits.layout());
    }
    EnterFocus.connect([this] { UserControl_EnterFocus(); });
    ExitFocus.connect([this] { UserControl_ExitFocus(); });
    AmbientChanged.connect(
        [this](const std::string& PropertyName) { UserControl_AmbientChanged(PropertyName); });
    Terminate.connect([this] { UserControl_Terminate(); });
    // The help button is optional: embedded method windows have none, and then nothing is
    // connected.
    if (auto* help = dynamic_cast<ui::CommandButton*>(find("HelpButton"))) {
        help->Click.connect([this] { HelpButton_Click(); });
    }
}

WindowSkeleton::~WindowSkeleton() {
    // A window dropped without Terminate still leaves the window manager.
    if (!terminated()) {
        // The derived part is already destroyed here, so onTerminate runs as the empty version of
        // this class. A window's own override runs only when Terminate is raised earlier, as
        // makeWindow does.
        terminate();
    }
}

bool WindowSkeleton::Init(const std::string& InvokeId, const std::string& FunctionCall,
                          const std::shared_ptr<fdt::IDtm>& dtm) {
    std::shared_ptr<DTMMain> dtmMain = std::dynamic_pointer_cast<DTMMain>(dtm);
    // An empty id has to be refused because initialised() is read from the id: the window would
    // register and still count as unbound. A null dtm fails the cast and is refused as well.
    if (InvokeId.empty() || !dtmMain || initialised()) {
        trace(opInit, returnFalse);
        return false;
    }
    // Both are set before anything else, because InitControls and the hooks reach the context
    // through m_DTM and the parameter site receives the id.
    m_DTM = std::move(dtmMain);
    m_InvokeId = InvokeId;
    // The id "A1" registers with true, "A1.1$" with false. back() needs a non-empty id, which the
    // check above ensures.
    GetDTMContext().get_GuiManager().RegisterGUI(m_InvokeId, this,
                                                 m_InvokeId.back() != notTopLevelMark);
    InitControls();
    // The embedded windows follow once this window is registered and its own controls are set up.
    // They get the dtm as it was passed in, since only the cast copy was moved.
    if (m_traits.container) {
        initEmbeddedWindows(FunctionCall, dtm);
    }
    trace(opInit, returnTrue);
    for (const std::string_view name : m_traits.firstPageTabs) {
        ui::controlOf<ui::TabControl>(*this, name).Tab(0);
    }
    afterInit();
    return true;
}

// Each refusal returns before the window is unregistered, so it stays bound and can be asked
// again. Releasing an unbound window counts as success and changes nothing.
bool WindowSkeleton::PrepareToRelease() {
    if (!initialised()) {
        traceWithoutContext(opPrepareToRelease, "m_InvokeId not available-Return Value = TRUE");
        return true;
    }
    // Embedded windows go first, while this window's own controls are still set up, so that a
    // refusal leaves those untouched.
    if (m_traits.container && !releaseEmbeddedWindows()) {
        return false;
    }
    if (!ExitControls()) {
        traceWithoutContext(opPrepareToRelease, "ExitControls failed-Return Value = FALSE");
        return false;
    }
    if (hWnd() != 0) {
        hide();
    }
    // Unregistering needs both the context and the id, so it comes before the two are dropped. The
    // trace line after that can no longer name a context.
    GetDTMContext().get_GuiManager().UnregisterGUI(m_InvokeId);
    m_DTM.reset();
    m_InvokeId.clear();
    traceWithoutContext(opPrepareToRelease, "ExitControls successfull-Return Value = TRUE");
    return true;
}

// An unbound window answers true, as there is nothing left to close; otherwise the answer is that
// of PrepareToRelease.
bool WindowSkeleton::CloseGUI() {
    if (!initialised()) {
        trace(opCloseGUI, "failed");
        return true;
    }
    const bool released = PrepareToRelease();
    trace(opCloseGUI, "successful");
    return released;
}

// The state is inverted on its way: a lock of true reaches the parameter site as Enable(false).
// InitControls does the same for a lock that is already in force when the window opens.
void WindowSkeleton::LockStateChanged(bool bLockState) {
    SetControlsEnabled(!bLockState);
}

void WindowSkeleton::ParameterChanged(kpm::IPrivateDataElement& pda) {
    ForwardParameterChanged(pda);
}

void WindowSkeleton::ParameterSetChanged() {
    ForwardParameterSetChanged();
}

void WindowSkeleton::ValidateParameters() {
    ForwardValidateParameters();
}

// Needs a bound window, because the captions are read through the context and GetDTMContext raises
// error 91 without a DTM.
void WindowSkeleton::SetLanguage(int32_t LanguageId) {
    trace(opSetLanguage, "");
    InitLanguageDependedControls(LanguageId);
}

// A missing control and a control of another class both come out as nullptr.
kpm::IParamHelp* WindowSkeleton::GetParamHelpCtl() {
    return dynamic_cast<ui::ctlParamHelp*>(find("ctlParamHelp1"));
}

void WindowSkeleton::HelpButton_Click() {
    // The button can only be reached while the window is bound; before, there is no help
    // language to open.
    if (initialised()) {
        ShowHelp(GetDTMContext(), hWnd());
    }
}

kpm::DTMContext& WindowSkeleton::GetDTMContext() const {
    if (!m_DTM) {
        vb::raise(errObjectNotSet, "Object variable or With block variable not set");
    }
    return m_DTM->DTMContext();
}

// The order counts: the transaction group exists before setUpControls so that the hook can use it,
// the site is bound before it is locked or given a language, and the refresh of the values comes
// last.
void WindowSkeleton::InitControls() {
    trace(opInitControls, "");
    kpm::DTMContext& context = GetDTMContext();
    if (m_traits.transactionGroup) {
        m_TransGrp = std::make_unique<kpm::TransactionGroup>();
        m_TransGrp->Init(context);
    }
    setUpControls();
    ctlParamSite1().Init(context, m_InvokeId, newPrototypeLink());
    kpm::GuiManager& windows = context.get_GuiManager();
    // The lock may have begun before this window was opened, so its present state is read here
    // instead of waiting for LockStateChanged.
    if (windows.IsLocked()) {
        SetControlsEnabled(false);
    }
    InitLanguageDependedControls(windows.get_LanguageId());
    if (m_traits.refreshAtInit) {
        ForwardParameterSetChanged();
    }
}

std::shared_ptr<kpm::IPrivateParamLink> WindowSkeleton::newPrototypeLink() {
    return std::make_shared<clsParamLink>();
}

// Runs at Init, at SetLanguage and when the host's locale changes, so each step, the
// setOwnCaptions hook included, must stand being repeated.
void WindowSkeleton::InitLanguageDependedControls(int32_t LanguageId) {
    trace(opInitLanguage, "");
    // Stored before the captions are set, so that an override of setOwnCaptions already reads the
    // new language from languageId().
    m_LanguageId = LanguageId;
    kpm::DTMContext& context = GetDTMContext();
    ctlParamSite1().SetLanguage(LanguageId);
    // Declared outside the condition because caption may point to it.
    HeadlineCaption own;
    if (const HeadlineCaption* caption = headlineOf(m_traits, own)) {
        auto& headline = ui::controlOf<ctlHeadline>(*this, m_traits.headlineName);
        // A device named "Drive" with the text "Diagnosis" gives "Drive  Diagnosis", with two
        // spaces between.
        headline.Title(
            context.get_DeviceType()->DeviceName() + "  " +
            GetText(context, std::string(caption->section), std::string(caption->key), "text"));
        // The tag is read from the data set at each pass and turned into text by the rules of the
        // context's locale.
        headline.DTMTag(vb::CStr(context.get_DataSet().Item("~/Tag")->get_TransientValue(),
                                 context.get_Locale()));
        ui::controlOf<ui::CommandButton>(*this, "HelpButton")
            .Caption(GetText(context, "common_use", "help_button_text", "text"));
    }
    setOwnCaptions(context);
}

void WindowSkeleton::setOwnCaptions(kpm::DTMContext& context) {
    if (m_traits.layout != nullptr) {
        applyCaptionKeys(context, *this, m_traits.layout());
    }
}

bool WindowSkeleton::ExitControls() {
    trace(opExitControls, "");
    return cleanUp();
}

// PrepareToRelease has no other step that ends the parameter site, so an override that leaves this
// version out must terminate the site itself.
bool WindowSkeleton::cleanUp() {
    ctlParamSite1().Terminate();
    return true;
}

// The site refreshes first, so the hook finds the parameter controls already showing the new
// value.
void WindowSkeleton::ForwardParameterChanged(kpm::IPrivateDataElement& element) {
    ctlParamSite1().ParameterChanged(element);
    afterParameterChanged(element);
}

void WindowSkeleton::ForwardParameterSetChanged() {
    ctlParamSite1().ParameterSetChanged();
    afterParameterSetChanged();
}

void WindowSkeleton::ForwardValidateParameters() {
    ctlParamSite1().ValidateParameters();
}

// The window's own controls follow the site, so an override has the last word on what is enabled.
void WindowSkeleton::SetControlsEnabled(bool bEnable) {
    ctlParamSite1().Enable(bEnable);
    setOwnControlsEnabled(bEnable);
}

void WindowSkeleton::trace(std::string_view operation, const std::string& message) const {
    Trace(std::string(m_traits.className) + std::string(operation), message,
          m_DTM ? &m_DTM->DTMContext() : nullptr);
}

void WindowSkeleton::traceWithoutContext(std::string_view operation,
                                         const std::string& message) const {
    Trace(std::string(m_traits.className) + std::string(operation), message, nullptr);
}

ui::ctlParamSite& WindowSkeleton::ctlParamSite1() const {
    // The window's own site, a child of the window: a window embedded before it in the design
    // order has a site of the same name. Every change of the data set asks for it.
    if (m_ctlParamSite1 != nullptr) {
        return *m_ctlParamSite1;
    }
    for (ui::Control* child : children()) {
        if (auto* site = dynamic_cast<ui::ctlParamSite*>(child);
            site != nullptr && child->name() == "ctlParamSite1") {
            // Only a hit is remembered; a miss raises the error below, and the next call searches
            // again.
            m_ctlParamSite1 = site;
            return *site;
        }
    }
    ui::raiseNoSuchControl("ctlParamSite1", -1);
}

// Terminate runs before the object is destroyed. A second call finds the pointer null and does
// nothing.
void WindowSkeleton::terminateTransactionGroup() {
    if (m_TransGrp) {
        m_TransGrp->Terminate();
        m_TransGrp.reset();
    }
}

// Focus can arrive before Init or after a release, when there is neither an id to report nor a
// context to reach the window manager; the same holds for leaving focus.
void WindowSkeleton::UserControl_EnterFocus() {
    if (initialised()) {
        GetDTMContext().get_GuiManager().OnEnterFocus(m_InvokeId);
    }
}

void WindowSkeleton::UserControl_ExitFocus() {
    if (initialised()) {
        GetDTMContext().get_GuiManager().OnExitFocus(m_InvokeId);
    }
}

void WindowSkeleton::UserControl_AmbientChanged(const std::string& PropertyName) {
    // Other ambient properties do not affect the texts. A locale change before Init needs no
    // handling, since InitControls takes the language from the window manager.
    if (PropertyName == "LocaleID" && initialised()) {
        InitLanguageDependedControls(PrimaryLangId(ambientLocaleId()));
    }
}

// Unlike PrepareToRelease this cannot be refused and does not run the cleanUp hook. onTerminate
// comes first, while the DTM is still held, and after a proper release only the trace line and
// that hook run.
void WindowSkeleton::UserControl_Terminate() {
    traceWithoutContext(opTerminate, "");
    onTerminate();
    if (initialised()) {
        try {
            GetDTMContext().get_GuiManager().UnregisterGUI(m_InvokeId);
        } catch (...) {
            // The window goes whatever the window manager answers.
        }
        // A window that was never released still has its controls' links: they end here,
        // while the controls and the device instance they point to still live, so that none
        // outlives its control or reaches the instance after the window let it go.
        try {
            ctlParamSite1().Terminate();
        } catch (...) {
            // The window goes whatever its links answer.
        }
        // Reached even when one of the two steps above throws, since each catches its own errors.
        m_DTM.reset();
        m_InvokeId.clear();
    }
}

// Flattens the control tree into one list, each container directly followed by its inner controls.
// With [Frame1, B] and A1, A2 inside Frame1, the list becomes [Frame1, A1, A2, B] after the first
// round.
std::vector<fdt::IDtmActiveXControl*> WindowSkeleton::embeddedWindows() {
    // The window's own controls in design order: a composite control (a user control) is one
    // control of the collection, its inner controls are its own.
    std::vector<fdt::IDtmActiveXControl*> windows;
    std::vector<ui::Control*> pending = children();
    // The list grows during the loop, so its size is read anew each round and positions are used
    // instead of iterators, which an insert can invalidate.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        ui::Control* control = pending[i];
        if (auto* window = dynamic_cast<fdt::IDtmActiveXControl*>(control)) {
            windows.push_back(window);
        }
        if (control->kind() != ui::ControlKind::UserControl) {
            const std::vector<ui::Control*> inner = control->children();
            pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(i) + 1, inner.begin(),
                           inner.end());
        }
    }
    return windows;
}

// Under the id "A1" the embedded windows become "A1.1$", "A1.2$" and so on in design order; a
// container embedded as "A1.1$" names its first window "A1.1$.1$". The number advances whatever
// Init answers.
void WindowSkeleton::initEmbeddedWindows(const std::string& FunctionCall,
                                         const std::shared_ptr<fdt::IDtm>& dtm) {
    int32_t n = 1;
    for (fdt::IDtmActiveXControl* window : embeddedWindows()) {
        window->Init(m_InvokeId + "." + std::to_string(n) + "$", FunctionCall, dtm);
        ++n;
    }
}

bool WindowSkeleton::releaseEmbeddedWindows() {
    // Taken once, so that both passes go through the same windows in the same order.
    const std::vector<fdt::IDtmActiveXControl*> windows = embeddedWindows();
    // Asked first, so that a refusal leaves every embedded window bound and working. The
    // refusing window is still asked to release, so that it tells the user why it stays (a
    // running method's message); it refuses and nothing is released.
    for (fdt::IDtmActiveXControl* window : windows) {
        // CanRelease belongs to WindowSkeleton, so an embedded window of another class cannot be
        // asked beforehand and is passed over in this round.
        if (auto* skeleton = dynamic_cast<WindowSkeleton*>(window);
            skeleton != nullptr && !skeleton->CanRelease()) {
            window->PrepareToRelease();
            return false;
        }
    }
    for (fdt::IDtmActiveXControl* window : windows) {
        // A window that could not be asked above may still refuse here. The pass then stops, with
        // the windows before it already released.
        if (!window->PrepareToRelease()) {
            return false;
        }
    }
    return true;
}

// Holds plain references and connects a handler that captures this, so timer and picture must
// outlive the icon, and the icon must stay in place for as long as the timer can tick.
CommunicationIcon::CommunicationIcon(ui::Timer& IconTimer, ui::PictureControl& picture)
    : m_timer(IconTimer), m_picture(picture) {
    m_timer.TimerEvent.connect([this] { IconTimer_Timer(); });
}

// The first change comes one interval after the start, and a full round of four pictures takes two
// seconds. The counter is not reset, so a restart goes on with the picture that was due.
void CommunicationIcon::start() {
    m_timer.Interval(iconInterval);
    m_timer.Enabled(true);
}

// The picture shown last stays in the control.
void CommunicationIcon::stop() {
    m_timer.Enabled(false);
}

void CommunicationIcon::IconTimer_Timer() {
    m_picture.Picture(loadResourcePicture("Comm" + std::to_string(m_counter) + ".ico"));
    // The remainder keeps the counter within 1 to 4: 1 % 4 + 1 gives 2, 3 % 4 + 1 gives 4, and 4 %
    // 4 + 1 gives 1 again.
    m_counter = m_counter % iconPictures + 1;
}

} // namespace dtm
