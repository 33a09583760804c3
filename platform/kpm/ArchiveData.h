#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/ArchiveSamples.h"
#include "interfaces/kpm/Extension.h"

#include <cstddef>
#include <cstdint>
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
class ArchiveData final : public Extension, public ArchiveSamples {
public:
    using Sample = ArchiveSample;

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
    bool addSample(const std::string& key, vb::Date time, double value,
                   std::string_view unit = {}) override;
    // The samples of key, oldest first (none for a key never recorded).
    std::vector<Sample> samples(const std::string& key) const override;
    const std::deque<Sample>* samplesOf(const std::string& key) const override {
        const auto found = m_curves.find(key);
        return found == m_curves.end() ? nullptr : &found->second;
    }
    // The keys recorded, in alphabetical order.
    std::vector<std::string> keys() const;
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_curves.empty(); }
    void clear();

    // What loadText made of a text.
    struct LoadResult {
        // The archive now holds the samples of the text that could be read.
        bool loaded = false;
        // Lines that could not be read: a damaged sample line, a curve line that names no
        // curve there can be (with the sample lines under it), a line after the closing one.
        std::size_t damagedLines = 0;
        // The text ends before its closing line.
        bool cutOff = false;

        bool complete() const { return loaded && damagedLines == 0 && !cutOff; }
    };

    // The archive as the text saved with the device instance, and back. loadText replaces the
    // samples by those of the text that can be read: a damaged line costs only what it holds,
    // and a text cut off keeps what comes before the cut. A text that cannot be read at all
    // (it does not start with the header line, or it is damaged or cut off and not one of
    // its samples can be read) is refused: the archive stays as it was. Samples beyond the capacity
    // of this archive are dropped oldest first.
    std::string toText() const;
    LoadResult loadText(std::string_view text);

    // Counts every change of the samples (a sample recorded, clear, a text loaded), so that an
    // owner can tell whether the archive recorded since a given moment.
    std::uint64_t changeCount() const { return m_changes; }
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
    std::uint64_t m_changes = 0;
};

} // namespace kpm
