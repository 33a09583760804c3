#pragma once

#include "interfaces/kpm/Forward.h"

#include <string>

namespace kpm {

// The frame's operation state (the FDT operation-state document, see "kpm/FdtDocuments.h"),
// created by the device type manager for each request of the function list.
class OperationPhase {
public:
    // Takes the phase from the frame's document; False, keeping the phase as it was, when the
    // text is no operation state or names no known phase. failure() says why.
    bool ParseOperationState(const std::string& operationState, DTMContext& context);
    // The phase ("" until parsed).
    const std::string& get_Phase() const { return m_phase; }

    const std::string& failure() const { return m_failure; }

private:
    std::string m_phase;
    std::string m_failure;
};

} // namespace kpm
