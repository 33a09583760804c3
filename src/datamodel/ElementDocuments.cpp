// The element's node in the FDT parameter document and in the documentation document.
#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "interfaces/kpm/DTMContext.h"

#include <optional>

namespace dtm {

namespace {

const char* validityText(bool valid) {
    return valid ? "ok" : "invalid";
}

bool isFloatType(ElementValueType type) {
    return type == ElementValueType::evtFloat || type == ElementValueType::evtDouble;
}

// The text an attribute gets for a value.
std::string attributeText(const vb::Variant& value, const vb::Locale& locale) {
    switch (value.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null:
        return "";
    case vb::VarType::String:
        return value.asString();
    case vb::VarType::Boolean:
        return value.asBool() ? "true" : "false";
    case vb::VarType::ByteArray:
        return BytesToHex(value);
    default:
        return vb::CStr(value, locale);
    }
}

// The attribute's text, or Empty when the node lacks it.
vb::Variant getAttribute(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        return {};
    }
    return vb::Variant(std::string(attribute.value()));
}

void setAttribute(pugi::xml_node node, const char* name, const std::string& text) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        attribute = node.append_attribute(name);
    }
    attribute.set_value(text.c_str());
}

void requireNode(pugi::xml_node node, const std::string& key) {
    if (!node) {
        vb::raise(vb::errInvalidProcedureCall,
                  "The element \"" + key + "\" was given no document node to fill.");
    }
}

// A float as the parameter document writes it: "." as the decimal point in every locale and
// no zero before the point (".25", "-.5").
std::string documentNumber(const vb::Variant& value, const vb::Locale& locale) {
    const vb::Locale& neutral = vb::Locale::english();
    std::string text = value.type() == vb::VarType::Single
                           ? vb::CStr(value, neutral)
                           : vb::CStr(vb::Variant(vb::CDbl(value, locale)), neutral);
    if (text.rfind("0.", 0) == 0) {
        text.erase(0, 1);
    } else if (text.rfind("-0.", 0) == 0) {
        text.erase(1, 1);
    }
    return text;
}

} // namespace

bool clsDataElement::WriteToDtmVariable(pugi::xml_node domNode, kpm::DTMContext& context) {
    requireNode(domNode, Name);
    const vb::Locale& locale = context.get_Locale();
    std::string display;
    if (Name == passwordKey) {
        display = "";
    } else if (isFloatType(ValueType)) {
        display = documentNumber(TransientValue, locale) + "[" + UnitString(context) + "]";
    } else {
        display = attributeText(TransientValue, locale);
    }

    setAttribute(domNode, "descriptor", Description);
    pugi::xml_node value = domNode.append_child("fdt:Value");
    setAttribute(value, "readAccess",
                 attributeText(vb::Variant(HARTParamReadCommand >= 0), locale));
    setAttribute(value, "writeAccess",
                 attributeText(vb::Variant(HARTParamWriteCommand >= 0), locale));
    pugi::xml_node displayNode = value.append_child("fdt:Display");
    setAttribute(displayNode, "string", display);
    setAttribute(domNode, "statusFlag", validityText(Validity()));
    return true;
}

bool clsDataElement::ReadFromDtmVariable(pugi::xml_node domNode, kpm::DTMContext& context) {
    std::string nodeName = attributeText(getAttribute(domNode, "name"), context.get_Locale());
    if (Name.size() > nodeName.size()) {
        nodeName.insert(0, "/");
    }
    const bool belongs =
        Name.size() >= nodeName.size() &&
        Name.compare(Name.size() - nodeName.size(), nodeName.size(), nodeName) == 0;

    // Everything the node gives is worked out first and taken together, so that a node that
    // cannot be read leaves the element as it was.
    std::optional<std::string> description;
    std::optional<vb::Variant> value;
    std::optional<uint8_t> unit;
    if (belongs) {
        const vb::Variant descriptor = getAttribute(domNode, "descriptor");
        if (!descriptor.isEmpty()) {
            description = descriptor.asString();
        }
        const pugi::xml_node display = domNode.child("fdt:Value").child("fdt:Display");
        const vb::Variant shown = getAttribute(display, "string");
        if (display && !shown.isEmpty()) {
            std::string text = shown.asString();
            std::optional<std::string> unitName;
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
    const vb::Variant status = getAttribute(domNode, "statusFlag");
    if (!status.isEmpty() && status.asString() == "ok") {
        Validity(true);
    } else if (!status.isEmpty() && status.asString() == "invalid") {
        Validity(false);
    }
    return value.has_value();
}

bool clsDataElement::WriteToDocVariable(pugi::xml_node domNode, kpm::DTMContext& context) {
    requireNode(domNode, Name);
    const vb::Locale& locale = context.get_Locale();
    vb::Variant shown = TransientValue;
    const auto type = static_cast<int32_t>(ValueType);
    if (isFloatType(ValueType)) {
        std::string text = vb::Format(shown, "0.0##", locale);
        if (nUnit != 0) {
            text += " [" + UnitString(context) + "]";
        }
        shown = vb::Variant(text);
    } else if (type >= 2 && type <= 7 && !ValueList.empty()) {
        shown = vb::Variant(GetStrValueFromIdxList(vb::CLng(shown, locale)));
    } else if (ValueType == ElementValueType::evtUInt32 && !ValueList.empty()) {
        // The list's codes are the signed 32-bit forms of the values.
        double number = vb::CDbl(shown, locale);
        if (number > 2147483647.0) {
            number -= 4294967296.0;
        }
        shown = vb::Variant(GetStrValueFromIdxList(vb::CLng(vb::Variant(number), locale)));
    }
    if (Name == passwordKey) {
        shown = vb::Variant("");
    }

    domNode.append_attribute("fdt:name").set_value(Prompt.c_str());
    setAttribute(domNode, "fdt:descriptor", Description);
    setAttribute(domNode, "fdt:display", attributeText(shown, locale));
    setAttribute(domNode, "fdt:statusFlag", validityText(Validity()));
    return true;
}

} // namespace dtm
