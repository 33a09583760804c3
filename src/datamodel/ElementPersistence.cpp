// The element's entries in the frame's property bag, and the hexadecimal text of byte arrays.

#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "base/Hex.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/PropertyBag.h"

#include <optional>

namespace dtm {

std::string BytesToHex(const vb::Variant& value) {
    if (value.type() != vb::VarType::ByteArray) {
        return "";
    }
    return vb::hexBytes(value.asBytes());
}

vb::Variant HexToBytes(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    std::vector<uint8_t> bytes((text.size() + 1) / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int digit = vb::hexDigitValue(text[i]);
        if (digit < 0) {
            vb::raise(vb::errTypeMismatch, "The text \"" + text +
                                               "\" is not hexadecimal: a character at position " +
                                               std::to_string(i + 1) + " is no hexadecimal digit.");
        }
        // A single trailing digit is the last byte's value.
        uint8_t& byte = bytes[i / 2];
        byte =
            (i % 2 == 0) ? static_cast<uint8_t>(digit) : static_cast<uint8_t>((byte << 4) | digit);
    }
    return vb::Variant(std::move(bytes));
}

bool clsDataElement::WriteToPropBag(kpm::PropertyBag& propBag, kpm::DTMContext& /*context*/) {
    const vb::Variant noDefault;
    if (Name == passwordKey) {
        propBag.WriteProperty(Name, vb::Variant(), noDefault);
    } else if (ValueType == ElementValueType::evtByteArray) {
        propBag.WriteProperty(Name, vb::Variant(BytesToHex(TransientValue)), noDefault);
    } else {
        propBag.WriteProperty(Name, TransientValue, noDefault);
    }
    propBag.WriteProperty(Name + ".Unit", vb::Variant(nUnit), noDefault);
    propBag.WriteProperty(Name + ".Flags", vb::Variant(int32_t{m_StatusFlags & sfPersistMask}),
                          noDefault);
    PersistentValue = TransientValue;
    return true;
}

namespace {

// The stored value as the element takes it; nothing when the entry is of a kind that the
// element's type cannot hold or a hexadecimal text is malformed.
std::optional<vb::Variant> storedValue(const clsDataElement& element, const vb::Variant& stored,
                                       const vb::Locale& locale) {
    if (element.ValueType == ElementValueType::evtByteArray) {
        if (stored.isEmpty()) {
            return vb::Variant();
        }
        if (stored.type() != vb::VarType::String) {
            return std::nullopt;
        }
        try {
            return HexToBytes(stored.asString());
        } catch (const vb::Error&) {
            return std::nullopt;
        }
    }
    if (stored.isEmpty()) {
        return stored;
    }
    if (element.ValueType != ElementValueType::evtString && stored.type() == vb::VarType::String &&
        stored.asString().empty()) {
        return vb::Variant();
    }
    if (element.GetTypedValue(stored, locale).isNull()) {
        return std::nullopt;
    }
    return stored;
}

// The unit code of a ".Unit" entry; nothing when the entry is of another kind. Raises when it
// holds a number or a unit text whose code is no unit code.
std::optional<uint8_t> storedUnit(kpm::DTMContext& context, const vb::Variant& stored,
                                  uint8_t initUnit) {
    switch (stored.type()) {
    case vb::VarType::Empty:
        return initUnit;
    case vb::VarType::Byte:
        return stored.asByte();
    case vb::VarType::Integer:
        return vb::CByte(stored, context.get_Locale());
    case vb::VarType::String:
        if (stored.asString().empty()) {
            return initUnit;
        }
        return vb::CByte(vb::Variant(unitCode(context, stored.asString())), context.get_Locale());
    default:
        return std::nullopt;
    }
}

// The status word of a ".Flags" entry; nothing when the entry holds no number. Raises when the
// number is not a 32-bit integer.
std::optional<int32_t> storedFlags(const vb::Variant& stored) {
    if (stored.isEmpty()) {
        return sfValidity;
    }
    if (!stored.isNumeric()) {
        return std::nullopt;
    }
    return vb::CLng(stored, vb::Locale::english());
}

} // namespace

bool clsDataElement::ReadFromPropBag(kpm::PropertyBag& propBag, kpm::DTMContext& context) {
    bool complete = true;

    // Whether a device method runs is the state of this session: a data set saved while one
    // ran must not keep every method from starting again.
    std::optional<vb::Variant> value;
    if (Name != methodRunningKey) {
        try {
            value =
                storedValue(*this, propBag.ReadProperty(Name, vb::Variant()), context.get_Locale());
        } catch (const vb::Error&) {
            value.reset();
        }
    }

    std::optional<uint8_t> unit;
    try {
        unit = storedUnit(context, propBag.ReadProperty(Name + ".Unit", vb::Variant(nInitUnit)),
                          nInitUnit);
    } catch (const vb::Error&) {
        unit.reset();
    }
    if (!unit) {
        complete = false;
    }

    std::optional<int32_t> flags;
    try {
        flags = storedFlags(propBag.ReadProperty(Name + ".Flags", vb::Variant(sfValidity)));
    } catch (const vb::Error&) {
        flags.reset();
    }
    if (!flags) {
        complete = false;
    }

    // A value is meant in its stored unit: the two are taken together or not at all, so that
    // no value is relabelled with a unit it was not stored in.
    if (value && unit) {
        TransientValue = *value;
        PersistentValue = TransientValue;
        nUnit = *unit;
    } else {
        TransientValue = InitialValue;
        nUnit = nInitUnit;
    }
    if (flags) {
        m_StatusFlags = (*flags & sfPersistMask) | (m_StatusFlags & ~sfPersistMask);
    }
    m_StatusFlags &= ~sfLoadClearMask;
    return complete;
}

} // namespace dtm
