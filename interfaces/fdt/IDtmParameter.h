#pragma once

#include <string>

namespace fdt {

// The frame's offline access to the device instance's parameters, as a parameter document.
class IDtmParameter {
public:
    virtual ~IDtmParameter() = default;

    // The parameter document of the parameters below parameterPath ("" for all of them).
    virtual std::string GetParameters(const std::string& parameterPath) = 0;
    // Takes the values of a parameter document below parameterPath; False when the document
    // could not be read.
    virtual bool SetParameters(const std::string& parameterPath,
                               const std::string& fdtXmlDocument) = 0;
};

} // namespace fdt
