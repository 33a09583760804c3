/*
 * Answers for a device instance which window serves a function id, which function groups are
 * enabled and which sections a documentation request covers. The class keeps no state: its methods
 * take what they need from the context and the function call and leave the lookups to the free
 * functions. Two tables lead from function ids to window names and to section masks, and an id
 * missing from them gets an empty ProgID or the mask of every section. Print and save requests are
 * passed on to the events and container objects of the context.
 */
#include "core/clsFunctionMan.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "core/ProgIdTable.h"
#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/fdt/IFdtContainer.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/DocumentationBuilder.h"
#include "kpm/FunctionCall.h"
#include "kpm/FunctionListBuilder.h"
#include "services/IniFile.h"

#include <array>
#include <utility>

namespace dtm {

namespace {

// VB's number for an object variable that is not set, raised when the context gives no events or
// container object.
constexpr int errObjectNotSet = 91;

// The window of each function id.
constexpr std::array<std::pair<DtmFunctionId, std::string_view>, 9> functionWindows{{
    {DtmFunctionId::fidOfflineParam, "ctlOP"},
    {DtmFunctionId::fidObserve, "ctlObserve"},
    {DtmFunctionId::fidDiagnosis, "ctlDiagnosis"},
    {DtmFunctionId::fidForce, "ctlForce"},
    {DtmFunctionId::fidOnlineParam, "ctlOnlineParam"},
    {DtmFunctionId::fidSaveLoadDataSets, "ctlMethodDefaultData"},
    {DtmFunctionId::fidCharacteristic, "ctlCharacteristic"},
    {DtmFunctionId::fidArchiving, "ctlArchiv"},
    {DtmFunctionId::fidAnalysis, "ctlMethodAnalysis"},
}};

// The documentation section of the windows that have one.
constexpr std::array<std::pair<DtmFunctionId, int32_t>, 5> functionSections{{
    {DtmFunctionId::fidOfflineParam, 0x2000000},
    {DtmFunctionId::fidObserve, 0x800000},
    {DtmFunctionId::fidDiagnosis, 0x100000},
    {DtmFunctionId::fidForce, 0x200000},
    {DtmFunctionId::fidOnlineParam, 0x8000000},
}};

// Each section is one bit: index 0 is 0x10000, and index 11 is 0x10000 << 11 = 0x8000000, the
// section of fidOnlineParam.
constexpr int32_t firstSection = 0x10000;
constexpr int32_t lastSectionIndex = 11;
// All sixteen upper bits, more than the twelve a selector can reach. As a signed number the mask
// is negative, so test it by its bits and not by its sign.
constexpr int32_t allSections = static_cast<int32_t>(0xFFFF0000u);
constexpr int32_t noDocumentationFunction = 501;

constexpr const char* groupSaveLoad = "SaveLoadDataSets";
constexpr std::array<const char*, 3> groupsOnline{"OnlineParam", "Force", "Observe"};
constexpr const char* groupArchiving = "Archiving";
constexpr const char* groupCharacteristic = "Characteristic";

bool viewControlsOffline() {
    // The comparison is case-sensitive: "true" or "1" does not open the windows offline.
    return ReadIniString(configurationFilePath(), std::string("Advanced"),
                         std::string("ViewCtrlsOffline")) == "True";
}

void setAvailable(kpm::FunctionListBuilder& builder, const char* group, bool available) {
    if (available) {
        builder.EnableFunction(group);
    } else {
        builder.DisableFunction(group, 0, 0);
    }
}

// The section mask of a numeric selector.
int32_t selectorMask(const vb::Variant& selector, const vb::Locale& locale) {
    // Stays -1 when the conversion overflows, which the range check below turns into an empty
    // mask.
    int32_t n = -1;
    try {
        n = vb::CLng(selector, locale);
    } catch (const vb::Error& error) {
        // A number beyond 32 bits selects no section, as any number outside 0 to 11 does.
        if (error.number() != vb::errOverflow) {
            throw;
        }
    }
    // Index 9 gives 0x10000 << 9 = 0x2000000, the section of fidOfflineParam; 12 and -1 give 0.
    // The check comes before the shift, which is undefined for a negative count.
    return n >= 0 && n <= lastSectionIndex ? firstSection << n : 0;
}

} // namespace

std::string GuiProgIdForFunction(int32_t functionId) {
    for (const auto& [id, window] : functionWindows) {
        // Id 11 gives "wb63k519_1_00.ctlObserve"; an id that no row holds runs through to the
        // empty text below.
        if (static_cast<int32_t>(id) == functionId) {
            return std::string(progIdPrefix) + std::string(window);
        }
    }
    return "";
}

void UpdateFunctionAvailability(kpm::DTMContext& context, kpm::FunctionListBuilder& builder) {
    // Each group of rules asks for the connection and the configuration when it is applied.
    const auto viewable = [&context] {
        // Asked before the setting is read, so the connection is queried even where the setting
        // alone would decide.
        const bool online = context.get_CommunicationManager().IsOnline();
        return viewControlsOffline() || online;
    };
    setAvailable(builder, groupSaveLoad, !context.get_CommunicationManager().IsOnline());
    const bool viewOnline = viewable();
    for (const char* group : groupsOnline) {
        setAvailable(builder, group, viewOnline);
    }
    setAvailable(builder, groupArchiving, viewable());
    builder.EnableFunction(groupCharacteristic);
}

// The selector goes before the function id, and id 501 before both. Id 10 alone gives 0x2000000,
// id 10 with selector 7 gives 0x800000, and id 501 with selector 7 gives 0.
int32_t DocumentationMask(const kpm::FunctionCall& call, const vb::Locale& locale) {
    int32_t mask = allSections;
    const vb::Variant& selector = call.get_Selector();
    // A selector that is present but not numeric is treated like an empty one, and the function id
    // decides.
    if (!selector.isEmpty() && selector.isNumeric(locale)) {
        mask = selectorMask(selector, locale);
    } else {
        for (const auto& [id, section] : functionSections) {
            if (static_cast<int32_t>(id) == call.get_FunctionId()) {
                mask = section;
            }
        }
    }
    // Comes last because 501 has no row in the section table and would otherwise keep every
    // section.
    if (call.get_FunctionId() == noDocumentationFunction) {
        mask = 0;
    }
    return mask;
}

bool clsFunctionMan::OnGUIRequest(kpm::DTMContext& context, const std::string&,
                                  kpm::GUIRequestCode requestCode, const vb::Variant& extraData) {
    switch (requestCode) {
    case kpm::GUIRequestCode::drcPrintRequest: {
        kpm::FunctionCall call;
        // Converted before the events object is fetched, so unusable extra data is reported first,
        // even when there is no container.
        call.put_FunctionId(vb::CLng(extraData, context.get_Locale()));
        const std::string systemTag = context.get_SystemTag();
        fdt::IDtmEvents* events = context.get_DtmEvents();
        if (events == nullptr) {
            vb::raise(errObjectNotSet, "The frame has given no container to print through.");
        }
        events->OnPrint(systemTag, call.GetXml(context));
        return true;
    }
    case kpm::GUIRequestCode::drcSaveRequest: {
        fdt::IFdtContainer* container = context.get_Container();
        if (container == nullptr) {
            vb::raise(errObjectNotSet, "The frame has given no container to save through.");
        }
        // The container's own answer is passed back, whereas a print request answers true as soon
        // as the event has been sent.
        return container->SaveRequest(context.get_SystemTag());
    }
    default:
        return false;
    }
}

std::string clsFunctionMan::GetFunctions(kpm::DTMContext& context, kpm::OperationPhase&) {
    kpm::FunctionListBuilder builder;
    // The builder lives for this one call, so the availability is worked out anew for each list.
    UpdateFunctionAvailability(context, builder);
    return builder.Build(context, "DTMFunctions");
}

bool clsFunctionMan::InvokeFunctionRequest(kpm::DTMContext&, const std::string&,
                                           kpm::FunctionCall&) {
    // No function is run here: the answer is false for every call, and funcCall is left as it
    // came.
    return false;
}

std::string clsFunctionMan::GetActiveXProgId(kpm::DTMContext&, kpm::FunctionCall& funcCall) {
    return GuiProgIdForFunction(funcCall.get_FunctionId());
}

std::string clsFunctionMan::GetDocumentation(kpm::DTMContext& context,
                                             kpm::FunctionCall& funcCall) {
    const int32_t mask = DocumentationMask(funcCall, context.get_Locale());
    kpm::DocumentationBuilder builder;
    return builder.Build(context, "DTMDoc", mask, "");
}

} // namespace dtm
