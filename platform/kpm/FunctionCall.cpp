/*
 * Converts a function call between the frame's XML document and an id with an optional selector;
 * parsing assigns both only after its checks pass, so a rejected document leaves the earlier call
 * in place.
 */
#include "kpm/FunctionCall.h"

#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"

#include <limits>
#include <optional>

namespace kpm {

bool FunctionCall::ParseFunctionCall(const std::string& functionCall, DTMContext& context) {
    pugi::xml_document document;
    const pugi::xml_node call =
        fdtdoc::readDocument(context, functionCall, document, "FunctionCall", m_failure);
    if (!call) {
        return false;
    }
    const std::optional<int64_t> functionId =
        fdtdoc::integerAttribute(call, "functionId", std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max());
    if (!functionId) {
        m_failure = "the function call has no \"functionId\" that is a 32-bit integer";
        return false;
    }
    m_functionId = static_cast<int32_t>(*functionId);
    const pugi::xml_attribute selector = call.attribute("selector");
    // A missing attribute gives an Empty variant and a present one a String, which is how GetXml
    // later tells the two apart.
    m_selector = selector ? vb::Variant(std::string(selector.value())) : vb::Variant();
    m_failure.clear();
    return true;
}

std::string FunctionCall::GetXml(DTMContext&) const {
    std::optional<std::string> selector;
    // A selector put as another type, a number for instance, is left out of the document.
    if (m_selector.type() == vb::VarType::String) {
        selector = m_selector.asString();
    }
    return buildFunctionCall(m_functionId, selector);
}

} // namespace kpm
