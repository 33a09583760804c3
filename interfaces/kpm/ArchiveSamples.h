#pragma once

#include "base/Variant.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kpm {

// One measured value of the archive: its time and the unit it was measured in.
struct ArchiveSample {
    vb::Date time;
    double value = 0;
    std::string unit;

    friend bool operator==(const ArchiveSample&, const ArchiveSample&) = default;
};

// The archive of measured values of a device instance as the archive control records and
// reads it: the samples per element key, oldest first. The runtime's archive object holds them
// and bounds them.
class ArchiveSamples {
public:
    virtual ~ArchiveSamples() = default;

    // Records a sample; False, and nothing is kept, when the archive refuses it.
    virtual bool addSample(const std::string& key, vb::Date time, double value,
                           std::string_view unit) = 0;
    // The samples of key, oldest first (none for a key never recorded).
    virtual std::vector<ArchiveSample> samples(const std::string& key) const = 0;
    // The same without a copy: null for a key never recorded; valid until the archive changes.
    virtual const std::deque<ArchiveSample>* samplesOf(const std::string& key) const = 0;
};

} // namespace kpm
