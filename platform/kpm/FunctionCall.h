#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// A function call of the frame (the FDT function-call document, see "kpm/FdtDocuments.h"):
// which function, and for the documentation which section. Created by the device type manager
// per call.
class FunctionCall {
public:
    // Takes the call from the frame's document; False, keeping the call as it was, when the
    // text is no function call or its "functionId" is no 32-bit integer. failure() says why.
    bool ParseFunctionCall(const std::string& functionCall, DTMContext& context);
    // The FDT function id (0 until parsed or set).
    int32_t get_FunctionId() const { return m_functionId; }
    void put_FunctionId(int32_t functionId) { m_functionId = functionId; }
    // The documentation selector as the frame wrote it (a String); Empty when the call has none.
    const vb::Variant& get_Selector() const { return m_selector; }
    void put_Selector(const vb::Variant& selector) { m_selector = selector; }
    // The call as a function-call document.
    std::string GetXml(DTMContext& context) const;

    // Why the last parse failed; "" after a successful one.
    const std::string& failure() const { return m_failure; }

private:
    int32_t m_functionId = 0;
    vb::Variant m_selector;
    std::string m_failure;
};

} // namespace kpm
