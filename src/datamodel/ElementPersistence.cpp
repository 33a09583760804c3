// The element's entries in the frame's property bag, and the hexadecimal text of byte arrays.

#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "base/Hex.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/PropertyBag.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

// Takes the stored value as the element takes it, in place: as it was stored, only the
// hexadecimal text of a byte array converted, and an empty text of a non-text element Empty.
// False when a byte array's text is malformed or no text.
bool takeStoredValue(const clsDataElement& element, vb::Variant& stored) {
    if (element.ValueType == ElementValueType::evtByteArray) {
        if (stored.isEmpty()) {
            return true;
        }
        if (stored.type() != vb::VarType::String) {
            return false;
        }
        try {
            stored = HexToBytes(stored.asString());
        } catch (const vb::Error&) {
            return false;
        }
        return true;
    }
    if (element.ValueType != ElementValueType::evtString && stored.type() == vb::VarType::String &&
        stored.asString().empty()) {
        stored = vb::Variant();
    }
    return true;
}

// Whether takeStoredValue takes stored as it stands.
bool takenAsStored(const clsDataElement& element, const vb::Variant& stored) {
    if (element.ValueType == ElementValueType::evtByteArray) {
        return stored.isEmpty();
    }
    return element.ValueType == ElementValueType::evtString ||
           stored.type() != vb::VarType::String || !stored.asString().empty();
}

// The unit code of a ".Unit" entry; an entry of any other kind than a byte, a 16-bit integer or
// a text gives the initial unit. Raises when it holds a number or a unit text whose code is no
// unit code.
uint8_t storedUnit(kpm::DTMContext& context, const vb::Variant& stored, uint8_t initUnit) {
    switch (stored.type()) {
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
        return initUnit;
    }
}

// The status word of a ".Flags" entry. Raises when the entry holds no number or one beyond a
// 32-bit integer.
int32_t storedFlags(const vb::Variant& stored) {
    if (stored.isEmpty()) {
        return sfValidity;
    }
    if (stored.type() == vb::VarType::Long) {
        // As it was written: taken as it stands.
        return stored.asLong();
    }
    if (!stored.isNumeric()) {
        vb::raise(vb::errTypeMismatch, "The stored status word is no number.");
    }
    return vb::CLng(stored, vb::Locale::english());
}

// The name of one of the element's entries, its name and a suffix, made in place for a bag that
// shows its entries in place: on the stack for the names elements have.
class EntryName {
public:
    EntryName(const std::string& name, std::string_view suffix) {
        if (name.size() + suffix.size() <= sizeof m_room) {
            std::memcpy(m_room, name.data(), name.size());
            std::memcpy(m_room + name.size(), suffix.data(), suffix.size());
            m_view = std::string_view(m_room, name.size() + suffix.size());
        } else {
            m_long.reserve(name.size() + suffix.size());
            m_long.append(name).append(suffix);
            m_view = m_long;
        }
    }
    EntryName(const EntryName&) = delete;
    EntryName& operator=(const EntryName&) = delete;
    std::string_view view() const noexcept { return m_view; }

private:
    char m_room[96];
    std::string m_long;
    std::string_view m_view;
};

// The entries' names are made in one buffer of the thread's, which keeps its memory. Its
// address is looked up here, once for each element: the compiler looks a thread's variable up
// again at every use of it.
[[gnu::noinline]] std::string& entryNameBuffer() {
    thread_local std::string buffer;
    return buffer;
}

} // namespace

bool clsDataElement::ReadFromPropBag(kpm::PropertyBag& propBag, kpm::DTMContext& context) {
    // Whether a device method runs is the state of this session: a data set saved while one
    // ran must not keep every method from starting again.
    bool taken = false;
    if (std::string_view(Name) != methodRunningKey) {
        try {
            vb::Variant stored;
            const vb::Variant* peeked = nullptr;
            if (!propBag.PeekProperty(Name, peeked)) {
                stored = propBag.ReadProperty(Name, vb::Variant());
            } else if (peeked != nullptr && takenAsStored(*this, *peeked)) {
                // Assigned straight from the bag: the value keeps the room it has.
                TransientValue = *peeked;
                taken = true;
            } else if (peeked != nullptr) {
                stored = *peeked;
            }
            if (!taken && takeStoredValue(*this, stored)) {
                TransientValue = std::move(stored);
                taken = true;
            }
        } catch (const vb::Error&) {
            taken = false;
        }
    }
    if (taken) {
        PersistentValue = TransientValue;
    } else {
        TransientValue = InitialValue;
    }

    // A unit or flags entry that cannot be taken ends the load; what was set until then stays.
    // A bag that shows its entries in place is read without copies, the entries' names made on
    // the stack; a missing entry reads as the default the copying read names. For any other bag
    // both names are made in one buffer: the element's name once, then each suffix.
    int32_t flags = 0;
    try {
        if (const vb::Variant* peeked = nullptr;
            propBag.PeekProperty(EntryName(Name, ".Unit").view(), peeked)) {
            nUnit = peeked != nullptr ? storedUnit(context, *peeked, nInitUnit) : nInitUnit;
        } else {
            std::string& entry = entryNameBuffer();
            entry.assign(Name).append(".Unit");
            nUnit =
                storedUnit(context, propBag.ReadProperty(entry, vb::Variant(nInitUnit)), nInitUnit);
        }
        if (const vb::Variant* peeked = nullptr;
            propBag.PeekProperty(EntryName(Name, ".Flags").view(), peeked)) {
            flags = peeked != nullptr ? storedFlags(*peeked) : sfValidity;
        } else {
            std::string& entry = entryNameBuffer();
            entry.assign(Name).append(".Flags");
            flags = storedFlags(propBag.ReadProperty(entry, vb::Variant(sfValidity)));
        }
    } catch (const vb::Error&) {
        return false;
    }
    // The stored bits with the element's others, and then what a load clears: set at once.
    setStatusWord(((flags & sfPersistMask) | (m_StatusFlags & ~sfPersistMask)) & ~sfLoadClearMask);
    return true;
}

} // namespace dtm
