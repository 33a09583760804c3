/*
 * Checks and normalises what a person types into a number field. Both public readers trim the
 * text, turn away the language's grouping separator and let leadingNumber take the longest number
 * from the front; whatever it leaves over decides the outcome. numberFieldRefusal turns that into
 * a message for the person, while plainNumber gives the number with a point or nothing. The
 * functions share no state, and both readers must keep the same reading of a number, or a text
 * accepted by one could be refused by the other.
 */
#include "frame/NumberField.h"

#include "base/Ascii.h"
#include "interfaces/kpm/ElementCodes.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace frame {

namespace {

using kpm::ElementValueType;

constexpr int32_t code(ElementValueType type) {
    return static_cast<int32_t>(type);
}

// Compares characters directly, so only the ASCII digits count, whatever the C locale.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The longest plain number at the start of text, with "." as its decimal point, and the count
// of characters it takes; none without a digit before any exponent.
struct Leading {
    std::string number;
    std::size_t length = 0;
};

// With "," as the separator, "1,5e3" gives "1.5e3" and length 5; "1,2,3" gives "1.2" and length 3,
// since a second separator ends the number. The length counts characters of the input, so a caller
// can tell what is left over.
std::optional<Leading> leadingNumber(std::string_view text, char decimalSeparator) {
    Leading read;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        read.number += text[at++];
    }
    bool digits = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            digits = true;
            read.number += c;
        } else if (c == decimalSeparator && !point) {
            point = true;
            read.number += '.';
        } else {
            break;
        }
    }
    // A lone sign or separator is no number, but ".5" and "5." are, since one digit on either side
    // is enough.
    if (!digits) {
        return std::nullopt;
    }
    // An exponent counts only with its digits: "1e" is 1 followed by "e".
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t digitsAt = at + 1;
        if (digitsAt < text.size() && (text[digitsAt] == '-' || text[digitsAt] == '+')) {
            ++digitsAt;
        }
        std::size_t end = digitsAt;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
        }
        // Without digits at stays on the "e", which is then left over for the caller to report.
        if (end > digitsAt) {
            read.number += text.substr(at, end - at);
            at = end;
        }
    }
    read.length = at;
    return read;
}

// The separator that groups thousands in the language: "," where the decimals follow a point,
// "." where they follow a comma.
char groupingSeparator(const vb::Locale& locale) {
    // A language whose decimal separator is not a comma is treated like English.
    return locale.decimalSeparator() == ',' ? '.' : ',';
}

std::string groupingRefusal(const vb::Locale& locale) {
    if (locale.decimalSeparator() == ',') {
        return "holds a \".\" (in German 1.000 is one thousand: write 1,5, and no thousands "
               "separator)";
    }
    return "holds a \",\" (in English 1,000 is one thousand: write 1.5, and no thousands "
           "separator)";
}

} // namespace

// The range test relies on the codes from evtUInt8 to evtDouble being consecutive; the other two
// lie outside it.
bool isNumberType(int32_t valueType) {
    return (valueType >= code(ElementValueType::evtUInt8) &&
            valueType <= code(ElementValueType::evtDouble)) ||
           valueType == code(ElementValueType::evtDecimal) ||
           valueType == code(ElementValueType::evtUInt32);
}

bool isWholeNumberType(int32_t valueType) {
    return (valueType >= code(ElementValueType::evtUInt8) &&
            valueType <= code(ElementValueType::evtInt32)) ||
           valueType == code(ElementValueType::evtUInt32);
}

std::string numberFieldRefusal(int32_t valueType, std::string_view text, const vb::Locale& locale) {
    if (!isNumberType(valueType)) {
        return {};
    }
    const std::string_view entry = vb::detail::trimBlanks(text);
    if (entry.empty()) {
        return {};
    }
    // Comes before the number is read, so that "1,000.5" in English gets the explanation about
    // thousands and not a complaint about the text ",000.5" after the number.
    if (entry.find(groupingSeparator(locale)) != std::string_view::npos) {
        return groupingRefusal(locale);
    }
    const std::optional<Leading> read = leadingNumber(entry, locale.decimalSeparator());
    if (!read) {
        return "is not a number";
    }
    if (read->length < entry.size()) {
        const std::string_view rest = entry.substr(read->length);
        const std::string_view after = vb::detail::trimBlanks(rest);
        // The trimmed entry cannot end in a blank, so after holds at least one character here. "1
        // 000" leaves " 000" and is told about the blank; "5.5 s" leaves " s" and is told about
        // the unit.
        if (isBlank(rest.front()) && isDigit(after.front())) {
            return "holds a blank inside the number: write it without blanks and without "
                   "thousands separators";
        }
        return "has \"" + std::string(after) +
               "\" after the number: write the number alone (the parameter's unit is shown "
               "beside it)";
    }
    if (isWholeNumberType(valueType)) {
        double value = 0;
        const auto [end, error] =
            std::from_chars(read->number.data(), read->number.data() + read->number.size(), value);
        // The value counts, not the spelling: "1.5e1" is 15 and passes, "1.5" is refused.
        if (error == std::errc() && value != std::trunc(value)) {
            return "is not a whole number: this parameter takes a code or a count, which is "
                   "never rounded";
        }
    }
    return {};
}

// Knows nothing of the element's type, so "1.5" passes here even where a whole number is wanted;
// numberFieldRefusal has that check. An empty text gives none.
std::optional<std::string> plainNumber(std::string_view text, const vb::Locale& locale) {
    const std::string_view entry = vb::detail::trimBlanks(text);
    if (entry.find(groupingSeparator(locale)) != std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<Leading> read = leadingNumber(entry, locale.decimalSeparator());
    // The number must fill the whole entry: "1e" is read to length 1 of 2 and gives none.
    if (!read || read->length != entry.size()) {
        return std::nullopt;
    }
    return std::move(read->number);
}

} // namespace frame
