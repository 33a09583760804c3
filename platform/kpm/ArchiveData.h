#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Extension.h"

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kpm {

// The archive object of one device instance: the measured values that the archive control
// records, per element key, oldest first, each with its time and the unit it was measured in.
// It is bounded: each curve keeps at most its capacity of samples (a new sample beyond it drops
// the oldest), at most maxCurves keys are recorded (a sample of a further key is not kept) and a
// unit text is cut to maxUnitLength characters, so that the archive saved with the device
// instance never exceeds maxStoredSize(). Created by the device type manager's state object and
// registered with the context under its type name "ArchiveData"; it outlives every window.
class ArchiveData final : public Extension {
public:
    struct Sample {
        vb::Date time;
        double value = 0;
        std::string unit;

        friend bool operator==(const Sample&, const Sample&) = default;
    };

    static constexpr std::size_t defaultCapacity = 10000;
    static constexpr std::size_t maxCurves = 4;
    static constexpr std::size_t maxUnitLength = 32;
    static constexpr std::size_t maxKeyLength = 64;

    explicit ArchiveData(std::size_t capacity = defaultCapacity);

    std::string TypeName() const override { return "ArchiveData"; }

    // Records a sample. False, and nothing is kept, for a value or time that is not a finite
    // number, for a key that is empty, longer than maxKeyLength or holds a control character,
    // and for a new key once maxCurves keys are recorded. Control characters of the unit become
    // blanks.
    bool addSample(const std::string& key, vb::Date time, double value, std::string_view unit = {});
    // The samples of key, oldest first (none for a key never recorded).
    std::vector<Sample> samples(const std::string& key) const;
    // The same without a copy: null for a key never recorded; valid until the archive changes.
    const std::deque<Sample>* samplesOf(const std::string& key) const {
        const auto found = m_curves.find(key);
        return found == m_curves.end() ? nullptr : &found->second;
    }
    // The keys recorded, in alphabetical order.
    std::vector<std::string> keys() const;
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_curves.empty(); }
    void clear();

    // The archive as the text saved with the device instance, and back. loadText replaces the
    // samples by those of the text; for a text that is not such an archive (damaged, cut off,
    // over its bounds) it answers False and the archive stays as it was. Samples beyond the
    // capacity of this archive are dropped oldest first.
    std::string toText() const;
    bool loadText(std::string_view text);
    // The longest text that toText can answer for an archive of the capacity.
    static constexpr std::size_t maxStoredSize(std::size_t capacity = defaultCapacity) {
        const std::size_t sampleLine =
            maxNumberLength + 1 + maxNumberLength + 1 + maxUnitLength + 1;
        const std::size_t curve = curveWord.size() + maxKeyLength + 1 + capacity * sampleLine;
        return headerLine.size() + 1 + maxCurves * curve + endLine.size() + 1;
    }

    // The lines of the saved text.
    static constexpr std::string_view headerLine = "archive 1";
    static constexpr std::string_view curveWord = "curve ";
    static constexpr std::string_view endLine = "end archive";
    // The longest number that a shortest round-trip form of a double takes.
    static constexpr std::size_t maxNumberLength = 24;

    friend bool operator==(const ArchiveData& a, const ArchiveData& b) {
        return a.m_curves == b.m_curves;
    }

private:
    std::size_t m_capacity;
    std::map<std::string, std::deque<Sample>> m_curves;
};

} // namespace kpm
