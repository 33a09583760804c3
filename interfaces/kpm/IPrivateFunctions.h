#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

class FunctionCall;
class OperationPhase;

// What a window asks of the frame through the function manager.
enum class GUIRequestCode : int32_t {
    drcNoRequest = 0,
    drcPrintRequest = 1, // the extra data is the id of the function to print
    drcSaveRequest = 2,
};

// The device type manager's functions: which window serves an FDT function, the function list
// and the documentation. Implemented by the system's function manager; called by the DTM object
// and by the runtime. No operation keeps state between calls.
class IPrivateFunctions {
public:
    virtual ~IPrivateFunctions() = default;

    // A window's request to the frame (the window's invoke id is not read); False for a code
    // that asks nothing.
    virtual bool OnGUIRequest(DTMContext& context, const std::string& guiInvokeId,
                              GUIRequestCode requestCode, const vb::Variant& extraData) = 0;
    // The function-list document for the operation phase, with the functions that the current
    // connection state offers.
    virtual std::string GetFunctions(DTMContext& context, OperationPhase& opPhase) = 0;
    // Runs a function without a window: never, so always False.
    virtual bool InvokeFunctionRequest(DTMContext& context, const std::string& invokeId,
                                       FunctionCall& funcCall) = 0;
    // The ProgID of the window that serves the call's function; "" when none does.
    virtual std::string GetActiveXProgId(DTMContext& context, FunctionCall& funcCall) = 0;
    // The documentation document of the call's function or documentation section.
    virtual std::string GetDocumentation(DTMContext& context, FunctionCall& funcCall) = 0;
};

} // namespace kpm
