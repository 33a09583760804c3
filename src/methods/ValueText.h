#pragma once

#include "base/Locale.h"
#include "base/Variant.h"

#include <string>
#include <string_view>

namespace dtm {

// The text of a value in the files that the methods write for people (data sets, the analysis
// dump): the standard text conversion under the user's regional settings (whole numbers in
// decimal, floats with the regional decimal separator, "True"/"False", dates in the regional
// form, texts unchanged); "" for Empty and Null; a byte array as two hexadecimal digits per
// byte. Line breaks become blanks, so that a value never starts a line of its own.
std::string fileValueText(const vb::Variant& value, const vb::Locale& locale);

// The text with every CR and LF replaced by a blank.
std::string oneLine(std::string_view text);

} // namespace dtm
