// The element's node in the FDT parameter document and in the documentation document.
#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/XmlSupport.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace dtm {

namespace {

// ReadFromDtmVariable compares the status flag with these same two words, so a change here has to
// be made there too.
const char* validityText(bool valid) {
    return valid ? "ok" : "invalid";
}

bool isFloatType(ElementValueType type) {
    return type == ElementValueType::evtFloat || type == ElementValueType::evtDouble;
}

// The number's text with as many digits as reading it back needs to give the same number,
// when the usual text (VB's 7 digits of a single, 15 of a double) falls short.
template <typename Number> std::string exactText(Number number, std::string text) {
    // The callers make the text in this neutral locale, so it has to be read back in the same one;
    // another locale could take the point for something else.
    const vb::Locale& neutral = vb::Locale::english();
    const vb::Variant back(text);
    const bool same = std::is_same_v<Number, float> ? vb::CSng(back, neutral) == number
                                                    : vb::CDbl(back, neutral) == number;
    if (same || !std::isfinite(number)) {
        return text;
    }
    std::array<char, 40> digits{};
    // max_digits10 is 9 for a single and 17 for a double. The double sum 0.1 + 0.2 shows as 0.3
    // with 15 digits, which reads back as another number; with 17 digits it becomes
    // 0.30000000000000004.
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), number,
                      std::chars_format::general, std::numeric_limits<Number>::max_digits10);
    if (error != std::errc()) {
        return text;
    }
    text.assign(digits.data(), end);
    // to_chars writes a small "e" for the exponent where VB's number texts have a capital one.
    for (char& c : text) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return text;
}

// A float as the parameter document writes it: "." as the decimal point in every locale, no
// zero before the point (".25", "-.5"), and every digit that reading it back needs.
std::string documentNumber(const vb::Variant& value, const vb::Locale& locale) {
    const vb::Locale& neutral = vb::Locale::english();
    std::string text;
    // A single keeps its own branch: widened to a double, 0.1 would be written as
    // 0.100000001490116.
    if (value.type() == vb::VarType::Single) {
        text = exactText(value.asSingle(), vb::CStr(value, neutral));
    } else {
        // The context's locale serves only to turn the value into a number; the text made from
        // that number is neutral again.
        const double number = vb::CDbl(value, locale);
        text = exactText(number, vb::CStr(vb::Variant(number), neutral));
    }
    // Only a zero directly before the point goes: "0" and "10.5" stay as they are. The minus sign
    // needs its own case because the zero then stands at position 1.
    if (text.rfind("0.", 0) == 0) {
        text.erase(0, 1);
    } else if (text.rfind("-0.", 0) == 0) {
        text.erase(1, 1);
    }
    return text;
}

} // namespace

// A float of 0.25 in a unit shown as "bar" is written as ".25[bar]". The brackets are written even
// without a unit, as ".25[]"; ReadFromDtmVariable splits the text at the last opening bracket.
bool clsDataElement::WriteToDtmVariable(pugi::xml_node domNode, kpm::DTMContext& context) {
    vb::Variant shown = TransientValue;
    // The password's value is kept out of the document. This test comes before the type test, so
    // it holds whatever the element's type is.
    if (Name == passwordKey) {
        shown = vb::Variant("");
    } else if (isFloatType(ValueType)) {
        shown = vb::Variant(documentNumber(TransientValue, context.get_Locale()) + "[" +
                            UnitString(context) + "]");
    }
    kpm::XmlSupport& xml = context.get_XmlSupport();
    xml.SetAttribute("descriptor", vb::Variant(Description.str()), domNode);
    const pugi::xml_node value = xml.AddChild("fdt:Value", domNode);
    // -1, which the element factory sets at first, stands for no command. Command 0 counts as a
    // command, hence >= 0.
    xml.SetAttribute("readAccess", vb::Variant(HARTParamReadCommand >= 0), value);
    xml.SetAttribute("writeAccess", vb::Variant(HARTParamWriteCommand >= 0), value);
    const pugi::xml_node display = xml.AddChild("fdt:Display", value);
    xml.SetAttribute("string", shown, display);
    xml.SetAttribute("statusFlag", vb::Variant(validityText(Validity())), domNode);
    return true;
}

// The answer tells only whether a value was taken. A node with just a descriptor or a status flag
// can change the element and still give false.
bool clsDataElement::ReadFromDtmVariable(pugi::xml_node domNode, kpm::DTMContext& context) {
    kpm::XmlSupport& xml = context.get_XmlSupport();
    const vb::Variant named = xml.GetAttribute("name", domNode);
    std::string nodeName = named.isEmpty() ? std::string() : named.asString();
    // A shorter node name has to match whole path parts at the end of Name. For
    // "CMD142/pulse_unit_P" the node name "pulse_unit_P" becomes "/pulse_unit_P" and matches,
    // while "unit_P" becomes "/unit_P" and does not. Without the slash, both would match.
    if (Name.size() > nodeName.size()) {
        nodeName.insert(0, "/");
    }
    const bool belongs = Name.ends_with(nodeName);

    // Everything the node gives is worked out first and taken together, so that a node that
    // cannot be read leaves the element as it was.
    std::optional<std::string> description;
    std::optional<vb::Variant> value;
    std::optional<uint8_t> unit;
    if (belongs) {
        const vb::Variant descriptor = xml.GetAttribute("descriptor", domNode);
        if (!descriptor.isEmpty()) {
            description = descriptor.asString();
        }
        const pugi::xml_node valueNode = xml.SelectSingleNode("fdt:Value", domNode);
        // A missing value or display node ends as an empty variant, so the element keeps its value
        // and unit.
        const pugi::xml_node display =
            valueNode ? xml.SelectSingleNode("fdt:Display", valueNode) : pugi::xml_node();
        const vb::Variant shown = display ? xml.GetAttribute("string", display) : vb::Variant();
        if (!shown.isEmpty()) {
            std::string text = shown.asString();
            std::optional<std::string> unitName;
            // "1.5[bar]" is cut at the last opening bracket into "1.5" and "bar". For types other
            // than float and double, brackets remain part of the value.
            const std::size_t open = text.rfind('[');
            if (isFloatType(ValueType) && !text.empty() && text.back() == ']' &&
                open != std::string::npos) {
                unitName = text.substr(open + 1, text.size() - open - 2);
                text.erase(open);
            }
            vb::Variant typed = GetTypedValue(vb::Variant(text), context.get_Locale());
            // The unit goes with a value that could be taken: on its own it would relabel the
            // element's present value with another quantity.
            if (!typed.isNull()) {
                value = std::move(typed);
                if (unitName) {
                    try {
                        unit = unitCodeFromText(context, *unitName);
                    } catch (const vb::Error& error) {
                        // Raised again under the same number, so callers can still tell errors
                        // apart by it, with the element and unit added to the text. Nothing has
                        // been assigned yet at this point.
                        vb::raise(error.number(),
                                  "The parameter document gives the element \"" + Name +
                                      "\" the unit \"" + *unitName +
                                      "\", which names no unit code: " + error.what());
                    }
                }
            }
        }
    }

    if (description) {
        Description = *description;
    }
    if (unit) {
        nUnit = *unit;
    }
    if (value) {
        TransientValue = *value;
    }
    // Any other flag text, or none, leaves the validity as it was.
    const vb::Variant status = xml.GetAttribute("statusFlag", domNode);
    if (!status.isEmpty() && status.asString() == "ok") {
        Validity(true);
    } else if (!status.isEmpty() && status.asString() == "invalid") {
        Validity(false);
    }
    return value.has_value();
}

// Writes the value as text for a reader, so unlike WriteToDtmVariable it may round, uses the
// context's locale and shows list texts in place of codes.
bool clsDataElement::WriteToDocVariable(pugi::xml_node domNode, kpm::DTMContext& context) {
    kpm::XmlSupport& xml = context.get_XmlSupport();
    const vb::Locale& locale = context.get_Locale();
    vb::Variant shown = TransientValue;
    const auto type = static_cast<int32_t>(ValueType);
    if (Name == passwordKey) {
        shown = vb::Variant("");
    } else if (isFloatType(ValueType)) {
        // At least one decimal and at most three: 2 shows as 2.0 and 1.23456 as 1.235, with the
        // locale's decimal sign.
        std::string text = vb::Format(shown, "0.0##", locale);
        if (nUnit != 0) {
            text += " [" + UnitString(context) + "]";
        }
        shown = vb::Variant(text);
    } else if (type >= 2 && type <= 7 && !ValueList.empty()) {
        // A code that a plain list lacks shows as an empty text; an element without a list shows
        // its number.
        shown = vb::Variant(GetStrValueFromIdxList(vb::CLng(shown, locale)));
    } else if (ValueType == ElementValueType::evtUInt32 && !ValueList.empty()) {
        // The list's codes are the signed 32-bit forms of the values.
        double number = vb::CDbl(shown, locale);
        // CLng raises an overflow above 2147483647, so larger values are wrapped first: 4294967295
        // becomes -1, and 2147483648 becomes -2147483648.
        if (number > 2147483647.0) {
            number -= 4294967296.0;
        }
        shown = vb::Variant(GetStrValueFromIdxList(vb::CLng(vb::Variant(number), locale)));
    }

    xml.AddAttribute("fdt:name", vb::Variant(Prompt.str()), domNode);
    xml.SetAttribute("fdt:descriptor", vb::Variant(Description.str()), domNode);
    xml.SetAttribute("fdt:display", shown, domNode);
    xml.SetAttribute("fdt:statusFlag", vb::Variant(validityText(Validity())), domNode);
    return true;
}

} // namespace dtm
