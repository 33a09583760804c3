#pragma once

#include <string>
#include <vector>

namespace dtmframe {

// One parameter as the frame shows it.
struct ParameterRow {
    std::string key;
    std::string label;
    std::string value;
    std::string unit;
    std::string status;
};

// The element that holds the device's write-protection password: its value is never shown.
inline constexpr const char* passwordKey = "OY811/euryhrma";
// What stands in for the password's value.
inline constexpr const char* maskedValue = "********";

// The value as it may be shown: the password's value masked.
std::string shownValue(const std::string& key, const std::string& value);

// The rows as a table with a header line, columns aligned by characters (UTF-8).
std::string formatTable(const std::vector<ParameterRow>& rows);

} // namespace dtmframe
