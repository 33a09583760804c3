/*
 * Turns a variant into text that fits on one line, choosing the conversion by the variant's type.
 */
#include "methods/ValueText.h"

#include "base/Convert.h"
#include "datamodel/clsDataElement.h"

#include <algorithm>

namespace dtm {

std::string oneLine(std::string_view text) {
    std::string line(text);
    // Characters are replaced one by one, so a CR LF pair leaves two blanks and the length stays
    // the same.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string fileValueText(const vb::Variant& value, const vb::Locale& locale) {
    switch (value.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null:
        return {};
    case vb::VarType::ByteArray:
        return BytesToHex(value);
    default:
        return oneLine(vb::CStr(value, locale));
    }
}

} // namespace dtm
