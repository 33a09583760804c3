#pragma once

#include <string>

namespace fdt {

// The device instance's documentation for the frame's project report.
class IDtmDocumentation {
public:
    virtual ~IDtmDocumentation() = default;

    // The documentation document of the function or section that the function-call document
    // names; "" when the function call is unreadable.
    virtual std::string GetDocumentation(const std::string& functionCall) = 0;
};

} // namespace fdt
