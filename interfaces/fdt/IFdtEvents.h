#pragma once

#include <string>

namespace fdt {

// What the frame tells a DTM about its data set.
class IFdtEvents {
public:
    virtual ~IFdtEvents() = default;

    // A parameter of a child instance of systemTag changed.
    virtual void OnChildParameterChanged(const std::string& systemTag) = 0;
    // The frame locked the data set of systemTag for the user userName: no edits meanwhile.
    virtual void OnLockDataSet(const std::string& systemTag, const std::string& userName) = 0;
    // Another part of the frame changed the parameter of systemTag.
    virtual void OnParameterChanged(const std::string& systemTag, const std::string& parameter) = 0;
    // The frame released its lock; True when the DTM took the release.
    virtual bool OnUnlockDataSet(const std::string& systemTag, const std::string& userName) = 0;
};

} // namespace fdt
