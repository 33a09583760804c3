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
    bool writable = true; // the parameter document shows it as writable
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
// The status of a parameter that the device refused, with the response code of its answer:
// "device-specific error (response code 6)".
std::string refusalText(int32_t statusFlags, uint8_t responseCode);
// True when the status word holds an input error.
bool hasInputError(int32_t statusFlags);
// True when the status word holds an error of the last transfer.
bool hasTransferError(int32_t statusFlags);

// The value as it may be shown: the password's value masked, control characters escaped.
std::string shownValue(const std::string& key, const std::string& value);

// The text as a terminal may show it: every control character (C0, DEL, C1) and every malformed
// UTF-8 byte written as an escape ("\x1B", "\u009B"), so that no stored or device text can
// move the cursor, set the title or ring the bell.
std::string escapeControlCharacters(const std::string& text);
// The escape of the text's first control character or malformed byte; "" when it has none.
std::string firstControlCharacter(const std::string& text);

// The rows as a table with a header line, columns aligned by characters (UTF-8).
std::string formatTable(const std::vector<ParameterRow>& rows);

} // namespace dtmframe
