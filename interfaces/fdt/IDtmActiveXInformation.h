#pragma once

#include <string>

namespace fdt {

// Which window the frame creates for a function of the function list.
class IDtmActiveXInformation {
public:
    virtual ~IDtmActiveXInformation() = default;

    // The class id of the window, in registry form with braces; "" when the function has none.
    virtual std::string GetActiveXGuid(const std::string& functionCall) = 0;
    // The ProgID of the window; "" when the function has none.
    virtual std::string GetActiveXProgId(const std::string& functionCall) = 0;
};

} // namespace fdt
