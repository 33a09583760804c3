#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// The FDT parameter document of a device instance's data set. Each element fills and reads its
// own node; the document around the nodes is the runtime's.
class ParameterDocument {
public:
    virtual ~ParameterDocument() = default;

    // The document of the elements below parameterPath ("" for the whole data set, else an
    // element key: that element, with its fields when it is a command group). mode is the
    // document kind the caller asks for (the device type manager asks 64).
    virtual std::string GetParameters(DTMContext& context, const std::string& parameterPath,
                                      int32_t mode) = 0;
    // Hands every node of the document below parameterPath to the element it names and keeps
    // the input-error bits of the value each element took. False, changing nothing, when the
    // text is not a parameter document; raises what an element raises while reading.
    virtual bool SetParameters(const std::string& fdtXmlDocument, DTMContext& context,
                               const std::string& parameterPath, int32_t mode) = 0;
};

} // namespace kpm
