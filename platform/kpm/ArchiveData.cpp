#include "kpm/ArchiveData.h"

#include "base/DateTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

// The saved text, one line each:
//
//   archive 1
//   curve <key>
//   <time> <value> <unit>
//   ...
//   end archive
//
// The time is the sample's date serial and the value its number, both written so that they read
// back exactly; the unit is the rest of the line (it may be empty or hold blanks). The closing
// line tells a complete text from a cut-off one.

namespace kpm {

namespace {

constexpr std::size_t maxNumberLength = ArchiveData::maxNumberLength;

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The unit as it is kept: control characters as blanks, at most maxUnitLength bytes, cut
// before a character that would not fit whole.
std::string keptUnit(std::string_view unit) {
    std::string kept(unit.substr(0, ArchiveData::maxUnitLength));
    if (unit.size() > ArchiveData::maxUnitLength) {
        std::size_t end = kept.size();
        // Back to the first byte of the last character (UTF-8 continuation bytes are 10xxxxxx).
        while (end > 0 && (static_cast<unsigned char>(unit[end]) & 0xC0) == 0x80) {
            --end;
        }
        kept.resize(end);
    }
    for (char& c : kept) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return kept;
}

void appendNumber(std::string& text, double value) {
    char buffer[maxNumberLength + 8];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, error == std::errc() ? end : buffer);
}

std::optional<double> numberOf(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The next line of text from pos (without its line feed); nothing at the end of the text.
std::optional<std::string_view> nextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) {
        return std::nullopt;
    }
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(pos, stop - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

// Adds the sample that a line "<time> <value> <unit>" of the saved text holds to the curve key
// of archive; False when the line holds no such sample or there is no curve.
bool readSample(ArchiveData& archive, const std::string& key, std::string_view line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (key.empty() || second == std::string_view::npos) {
        return false;
    }
    const std::optional<double> time = numberOf(line.substr(0, first));
    const std::optional<double> value = numberOf(line.substr(first + 1, second - first - 1));
    const std::string_view unit = line.substr(second + 1);
    return time && value && unit.size() <= ArchiveData::maxUnitLength &&
           !hasControlCharacter(unit) && archive.addSample(key, vb::Date{*time}, *value, unit);
}

} // namespace

ArchiveData::ArchiveData(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

bool ArchiveData::addSample(const std::string& key, vb::Date time, double value,
                            std::string_view unit) {
    if (!std::isfinite(value) || !std::isfinite(time.serial) ||
        !vb::isDateSerialInRange(time.serial) || key.empty() || key.size() > maxKeyLength ||
        hasControlCharacter(key)) {
        return false;
    }
    auto curve = m_curves.find(key);
    if (curve == m_curves.end()) {
        if (m_curves.size() == maxCurves) {
            return false;
        }
        curve = m_curves.emplace(key, std::deque<Sample>{}).first;
    }
    if (curve->second.size() == m_capacity) {
        curve->second.pop_front();
    }
    curve->second.push_back({time, value, keptUnit(unit)});
    ++m_changes;
    return true;
}

std::vector<ArchiveData::Sample> ArchiveData::samples(const std::string& key) const {
    auto it = m_curves.find(key);
    if (it == m_curves.end()) {
        return {};
    }
    return {it->second.begin(), it->second.end()};
}

std::vector<std::string> ArchiveData::keys() const {
    std::vector<std::string> keys;
    keys.reserve(m_curves.size());
    for (const auto& [key, curve] : m_curves) {
        keys.push_back(key);
    }
    return keys;
}

void ArchiveData::clear() {
    m_curves.clear();
    ++m_changes;
}

std::string ArchiveData::toText() const {
    std::string text(headerLine);
    text += '\n';
    for (const auto& [key, curve] : m_curves) {
        text.append(curveWord).append(key) += '\n';
        for (const Sample& sample : curve) {
            appendNumber(text, sample.time.serial);
            text += ' ';
            appendNumber(text, sample.value);
            text += ' ';
            text.append(sample.unit) += '\n';
        }
    }
    text.append(endLine) += '\n';
    return text;
}

ArchiveData::LoadResult ArchiveData::loadText(std::string_view text) {
    LoadResult result;
    std::size_t pos = 0;
    if (nextLine(text, pos) != headerLine) {
        return result;
    }
    ArchiveData loaded(m_capacity);
    std::string key; // the curve that the sample lines belong to; none after a damaged curve line
    bool readAny = false; // a sample was read
    bool closed = false;
    for (std::optional<std::string_view> line; (line = nextLine(text, pos));) {
        if (closed) {
            ++result.damagedLines;
        } else if (*line == endLine) {
            closed = true;
        } else if (line->starts_with(curveWord)) {
            key = std::string(line->substr(curveWord.size()));
            if (key.empty() || key.size() > maxKeyLength || hasControlCharacter(key) ||
                loaded.m_curves.contains(key) || loaded.m_curves.size() == maxCurves) {
                key.clear();
                ++result.damagedLines;
            } else {
                loaded.m_curves.emplace(key, std::deque<Sample>{});
            }
        } else if (readSample(loaded, key, *line)) {
            readAny = true;
        } else {
            ++result.damagedLines;
        }
    }
    result.cutOff = !closed;
    if (!readAny && (result.damagedLines > 0 || result.cutOff)) {
        return result; // not one sample of it could be read
    }
    m_curves = std::move(loaded.m_curves);
    ++m_changes;
    result.loaded = true;
    return result;
}

} // namespace kpm
