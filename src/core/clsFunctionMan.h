#pragma once

#include "base/Locale.h"
#include "interfaces/kpm/IPrivateFunctions.h"

#include <cstdint>
#include <string>

namespace kpm {
class FunctionListBuilder;
}

namespace dtm {

// The FDT function ids of the device type manager's windows.
enum class DtmFunctionId : int32_t {
    fidOfflineParam = 10,
    fidObserve = 11,
    fidDiagnosis = 12,
    fidForce = 13,
    fidOnlineParam = 14,
    fidSaveLoadDataSets = 15,
    fidCharacteristic = 16,
    fidArchiving = 17,
    fidAnalysis = 18,
};

// The ProgID of the window that serves the function id; "" for any id without window.
std::string GuiProgIdForFunction(int32_t functionId);

// Enables and disables the function groups of the function list on builder by the connection
// state and the configuration's [Advanced] "ViewCtrlsOffline", in this order: "SaveLoadDataSets"
// (offline only); "OnlineParam", "Force", "Observe" (online, or offline with "ViewCtrlsOffline"
// exactly "True"); "Archiving" (likewise); "Characteristic" (always).
void UpdateFunctionAvailability(kpm::DTMContext& context, kpm::FunctionListBuilder& builder);

// The documentation sections (mask bits &H10000 shifted left by 0 to 11) of a function call: a
// numeric selector n selects section n, and nothing when n is outside 0 to 11 (also when it is
// too large for a 32-bit number); else the window's section of the function id, and every
// section for an id without one. Function id 501 selects nothing.
int32_t DocumentationMask(const kpm::FunctionCall& call, const vb::Locale& locale);

// The function manager of a device instance: the windows of the FDT functions, the function
// list, the documentation, and the windows' print and save requests to the frame.
class clsFunctionMan final : public kpm::IPrivateFunctions {
public:
    // drcPrintRequest raises vb::Error 13 for an extra data that is no 32-bit integer; a print
    // or save request without the frame's container raises vb::Error 91.
    bool OnGUIRequest(kpm::DTMContext& context, const std::string& guiInvokeId,
                      kpm::GUIRequestCode requestCode, const vb::Variant& extraData) override;
    std::string GetFunctions(kpm::DTMContext& context, kpm::OperationPhase& opPhase) override;
    bool InvokeFunctionRequest(kpm::DTMContext& context, const std::string& invokeId,
                               kpm::FunctionCall& funcCall) override;
    std::string GetActiveXProgId(kpm::DTMContext& context, kpm::FunctionCall& funcCall) override;
    std::string GetDocumentation(kpm::DTMContext& context, kpm::FunctionCall& funcCall) override;
};

} // namespace dtm
