/*
 * Reads the phase out of the operation-state document and stores it only once isOperationPhase has
 * accepted it.
 */
#include "kpm/OperationPhase.h"

#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"

namespace kpm {

bool OperationPhase::ParseOperationState(const std::string& operationState, DTMContext& context) {
    pugi::xml_document document;
    const pugi::xml_node state =
        fdtdoc::readDocument(context, operationState, document, "OperationState", m_failure);
    if (!state) {
        return false;
    }
    // A missing attribute reads as "" in pugixml, so it goes through the same check as an unknown
    // name.
    const std::string phase = state.attribute("phase").value();
    if (!isOperationPhase(phase)) {
        m_failure = "\"" + phase + "\" is no operation phase";
        return false;
    }
    m_phase = phase;
    m_failure.clear();
    return true;
}

} // namespace kpm
