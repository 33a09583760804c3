#pragma once

#include <cstdint>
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

// The status of an element as the table shows it, from its status word and from whether it
// applies in the present configuration: "ok", or what is wrong with it (an input error, a
// communication error, the device's refusal of the last transfer by its kind), "not applicable",
// joined with ", ".
std::string statusText(int32_t statusFlags, bool applicable);
// True when the status word holds an error of the last transfer.
bool hasTransferError(int32_t statusFlags);

// The value as it may be shown: the password's value masked.
std::string shownValue(const std::string& key, const std::string& value);

// The rows as a table with a header line, columns aligned by characters (UTF-8).
std::string formatTable(const std::vector<ParameterRow>& rows);

} // namespace dtmframe
