#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Extension.h"

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kpm {

// The archive object of one device instance: the measured values that the archive window
// records, per element key, oldest first. Each curve keeps at most its capacity of samples;
// a new sample beyond it drops the oldest. Created by the device type manager's state object
// and registered with the context under its type name "ArchiveData".
class ArchiveData final : public Extension {
public:
    struct Sample {
        vb::Date time;
        double value = 0;

        friend bool operator==(const Sample&, const Sample&) = default;
    };

    static constexpr std::size_t defaultCapacity = 10000;

    explicit ArchiveData(std::size_t capacity = defaultCapacity);

    std::string TypeName() const override { return "ArchiveData"; }

    void addSample(const std::string& key, vb::Date time, double value);
    // The samples of key, oldest first (none for a key never recorded).
    std::vector<Sample> samples(const std::string& key) const;
    // The keys recorded, in alphabetical order.
    std::vector<std::string> keys() const;
    void clear();

private:
    std::size_t m_capacity;
    std::map<std::string, std::deque<Sample>> m_curves;
};

} // namespace kpm
