#include "TypedValue.h"

#include "ParameterTable.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "base/Hex.h"
#include "frame/NumberField.h"
#include "interfaces/kpm/ElementCodes.h"
#include "kpm/HartCommunicationDocuments.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace dtmframe {

namespace {

using kpm::ElementValueType;

// The ValueType code that an element reports for type.
constexpr int32_t code(ElementValueType type) {
    return static_cast<int32_t>(type);
}

// Two hexadecimal digits a byte, at least one byte.
vb::Variant bytesOf(const std::string& text) {
    std::optional<std::vector<uint8_t>> bytes = vb::bytesFromHex(text);
    if (text.empty() || !bytes) {
        return vb::Variant::null();
    }
    return vb::Variant(*std::move(bytes));
}

} // namespace

std::string commandLineRefusal(int32_t valueType, const std::string& text,
                               const vb::Locale& locale) {
    if (valueType == code(ElementValueType::evtString)) {
        const std::string control = firstControlCharacter(text);
        return control.empty() ? std::string()
                               : "holds the control character " + control +
                                     ", which no text of the device takes";
    }
    std::string refusal = frame::numberFieldRefusal(valueType, text, locale);
    if (!refusal.empty() && locale.decimalSeparator() == ',' &&
        text.find('.') != std::string::npos) {
        refusal += "; or use --language en";
    }
    return refusal;
}

vb::Variant typedValueOf(int32_t valueType, const std::string& text, const vb::Locale& locale) {
    if (!commandLineRefusal(valueType, text, locale).empty()) {
        return vb::Variant::null();
    }
    std::optional<std::string> number;
    if (frame::isNumberType(valueType)) {
        number = frame::plainNumber(text, locale);
        if (!number) {
            return vb::Variant::null();
        }
    }
    // Numbers are converted from their neutral form.
    const vb::Locale& neutral = vb::Locale::english();
    const vb::Variant typed(number ? *number : text);
    const vb::Locale& numberLocale = number ? neutral : locale;
    try {
        switch (static_cast<ElementValueType>(valueType)) {
        case ElementValueType::evtNone:
            return vb::Variant();
        case ElementValueType::evtByteArray:
            return bytesOf(text);
        case ElementValueType::evtUInt8:
            return vb::Variant(vb::CByte(typed, numberLocale));
        case ElementValueType::evtUInt16:
        case ElementValueType::evtUInt24:
        case ElementValueType::evtInt24:
        case ElementValueType::evtInt32:
            return vb::Variant(vb::CLng(typed, numberLocale));
        case ElementValueType::evtInt16:
            return vb::Variant(vb::CInt(typed, numberLocale));
        case ElementValueType::evtFloat:
            return vb::Variant(vb::CSng(typed, numberLocale));
        case ElementValueType::evtDouble:
            return vb::Variant(vb::CDbl(typed, numberLocale));
        case ElementValueType::evtBoolean:
            return vb::Variant(vb::CBool(typed, locale));
        case ElementValueType::evtString:
            return typed;
        case ElementValueType::evtDecimal:
            return vb::Variant(vb::CDec(typed, numberLocale));
        case ElementValueType::evtUInt32:
            return vb::Variant(vb::CDbl(typed, numberLocale));
        case ElementValueType::evtDate:
        case ElementValueType::evtDate2:
        case ElementValueType::evtDate3:
            return vb::Variant(vb::CDate(typed, locale));
        default:
            return vb::Variant::null();
        }
    } catch (const vb::Error&) {
        return vb::Variant::null();
    }
}

bool isCodeType(int32_t valueType) {
    return frame::isWholeNumberType(valueType);
}

std::string inputErrorText(int32_t inputError) {
    switch (inputError) {
    case 0:
        return "";
    case kpm::sfInvalidValue:
        return "is not a valid value";
    case kpm::sfRangeError:
        return "is out of range";
    case kpm::sfTooLong:
        return "is too long";
    case kpm::sfInvalidChar:
        return "holds a character the device does not take";
    default:
        return "is not accepted";
    }
}

} // namespace dtmframe
