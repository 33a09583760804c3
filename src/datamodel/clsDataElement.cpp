/*
 * Implements a data element's ranges, status word, start values and access rules, and the lookups
 * that turn a data set's entry into this class. Copies of an element share their ranges until
 * SetRange gives the changed one its own lists and reads the bounds again as numbers. The status
 * setters pass through setStatusWord, which raises a process-wide change count before StatusWord
 * stores the bits and corrects the count of holders. The element functions raise a type mismatch
 * instead of returning null.
 */
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/UserInfo.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace dtm {

bool clsDataElement::GetRange(int32_t Index, vb::Variant& minValue, vb::Variant& maxValue) const {
    minValue = vb::Variant();
    maxValue = vb::Variant();
    if (Index < 0) {
        return false;
    }
    const auto i = static_cast<std::size_t>(Index);
    const Ranges& bounds = ranges();
    if (i < bounds.minValues.size()) {
        minValue = bounds.minValues[i];
    }
    if (i < bounds.maxValues.size()) {
        maxValue = bounds.maxValues[i];
    }
    // A gap inside the lists, left when a range was stored further up, also counts as no range.
    return !minValue.isEmpty() || !maxValue.isEmpty();
}

const clsDataElement::Ranges& clsDataElement::ranges() const noexcept {
    // One shared empty object stands in for a null m_Ranges, so callers can read the lists without
    // testing the pointer.
    static const Ranges none;
    return m_Ranges ? *m_Ranges : none;
}

namespace {

// Stores bound at index, growing the list with Empty entries as needed.
void storeBound(std::vector<vb::Variant>& bounds, std::size_t index, const vb::Variant& bound) {
    // Storing at index 2 in an empty list makes three entries, with 0 and 1 Empty.
    if (index >= bounds.size()) {
        bounds.resize(index + 1);
    }
    bounds[index] = bound;
}

// Deletes the entry at index: the entries behind it move down, the list keeps its length.
void deleteBound(std::vector<vb::Variant>& bounds, std::size_t index) {
    if (index >= bounds.size()) {
        return;
    }
    // Deleting index 0 of 1, 5, 9 gives 5, 9, Empty. The shift does not clear the last slot, so it
    // is emptied separately.
    std::shift_left(bounds.begin() + static_cast<std::ptrdiff_t>(index), bounds.end(), 1);
    bounds.back() = vb::Variant();
}

} // namespace

void clsDataElement::SetRange(int32_t Index, const vb::Variant& minValue,
                              const vb::Variant& maxValue) {
    if (Index < 0) {
        return;
    }
    const auto i = static_cast<std::size_t>(Index);
    const bool store = !minValue.isEmpty() || !maxValue.isEmpty();
    // Deleting from an element without ranges changes nothing, so no lists are made for it.
    if (!store && !m_Ranges) {
        return;
    }
    // Lists that a copy shares are never changed: this element then changes lists of its own.
    // Lists it alone holds were made for it (never const) and change in place.
    if (!m_Ranges) {
        m_Ranges = std::make_shared<Ranges>();
    } else if (m_Ranges.use_count() > 1) {
        m_Ranges = std::make_shared<Ranges>(*m_Ranges);
    }
    auto& own = const_cast<Ranges&>(*m_Ranges);
    if (store) {
        storeBound(own.minValues, i, minValue);
        storeBound(own.maxValues, i, maxValue);
    } else {
        deleteBound(own.minValues, i);
        deleteBound(own.maxValues, i);
    }
    own.refreshNumbers();
}

void clsDataElement::Ranges::refreshNumbers() {
    numbers.clear();
    numeric = true;
    // A fixed locale makes a bound given as text read the same whatever the user's settings are.
    const vb::Locale& locale = vb::Locale::english();
    for (std::size_t i = 0;; ++i) {
        const bool hasMin = i < minValues.size() && !minValues[i].isEmpty();
        const bool hasMax = i < maxValues.size() && !maxValues[i].isEmpty();
        // Indexes past the end count as absent, which ends the loop. With ranges at 0 and 2 only,
        // the gap at 1 ends it after one entry.
        if (!hasMin && !hasMax) {
            return;
        }
        Numbers range{.hasMin = hasMin, .hasMax = hasMax};
        try {
            // The 0 for an absent bound is a filler; hasMin and hasMax tell whether a number
            // counts.
            range.min = hasMin ? vb::CDbl(minValues[i], locale) : 0;
            range.max = hasMax ? vb::CDbl(maxValues[i], locale) : 0;
        } catch (...) {
            // One unreadable bound drops the numbers already read, so the list is not left half
            // filled.
            numbers.clear();
            numeric = false;
            return;
        }
        numbers.push_back(range);
    }
}

// Finds the group by cutting the key after its last inner slash: "CMD148/user_vol_text" gives
// "CMD148/", while "CMD148/" itself has no inner slash and gives nullptr. An entry of another
// class also gives nullptr, through the cast.
std::shared_ptr<clsDataElement>
clsDataElement::GetParentParameter(const kpm::DataSet& Parameters) const {
    // With fewer than two characters, the unsigned size() - 2 below would wrap round to a huge
    // position.
    if (Name.size() < 2) {
        return nullptr;
    }
    // The group's own trailing "/" is not a separator.
    const std::size_t slash = Name.rfind('/', Name.size() - 2);
    if (slash == std::string::npos || slash == 0) {
        return nullptr;
    }
    const std::string key = Name.substr(0, slash + 1);
    try {
        if (!Parameters.Contains(key)) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<clsDataElement>(Parameters.Item(key));
    } catch (const vb::Error&) {
        // A lookup error counts as having no parent, so callers have only nullptr to test.
        return nullptr;
    }
}

namespace {
constexpr int32_t attentionBits = sfInputErrorMask | sfNeedsAck;
// The generation counts changes and only rises; the holder count below goes up and down with the
// elements that hold such a bit.
std::atomic<uint64_t> attentionGeneration{0};
std::atomic<int64_t> attentionHolders{0};

bool holdsAttention(int32_t bits) {
    return (bits & attentionBits) != 0;
}
} // namespace

uint64_t clsDataElement::AttentionGeneration() noexcept {
    // Relaxed order is enough for a plain count, but it says nothing about when another thread
    // sees the element's own fields.
    return attentionGeneration.load(std::memory_order_relaxed);
}

int64_t clsDataElement::AttentionHolders() noexcept {
    return attentionHolders.load(std::memory_order_relaxed);
}

// A copy is a holder of its own and counts itself. Declaring this constructor also suppresses the
// implicit move, so a moved-from word keeps its bits and stays counted until it is destroyed.
clsDataElement::StatusWord::StatusWord(const StatusWord& other) noexcept : m_bits(other.m_bits) {
    if (holdsAttention(m_bits)) {
        attentionHolders.fetch_add(1, std::memory_order_relaxed);
    }
}

clsDataElement::StatusWord&
clsDataElement::StatusWord::operator=(const StatusWord& other) noexcept {
    set(other.m_bits);
    return *this;
}

clsDataElement::StatusWord::~StatusWord() {
    if (holdsAttention(m_bits)) {
        attentionHolders.fetch_sub(1, std::memory_order_relaxed);
    }
}

void clsDataElement::StatusWord::set(int32_t bits) noexcept {
    const bool held = holdsAttention(m_bits);
    const bool holds = holdsAttention(bits);
    // Only a step between holding none and holding some counts: going from an acknowledge bit to
    // an input error leaves the count as it was.
    if (held != holds) {
        attentionHolders.fetch_add(holds ? 1 : -1, std::memory_order_relaxed);
    }
    m_bits = bits;
}

void clsDataElement::setStatusWord(int32_t flags) noexcept {
    // The XOR leaves the bits that differ, so it must see the old word before set replaces it.
    // Swapping one input error for another raises the generation although the holder count stays.
    if (((flags ^ m_StatusFlags) & attentionBits) != 0) {
        attentionGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    m_StatusFlags.set(flags);
}

void clsDataElement::StatusFlags(ElementStatusFlag value) {
    // Assigning 0 to the word 0x01000001 leaves 0x01000000.
    setStatusWord((value & ~sfPrivateMask) | (m_StatusFlags & sfPrivateMask));
}

void clsDataElement::SetStatusFlag(ElementStatusFlag StatusFlag) {
    setStatusWord(m_StatusFlags | (StatusFlag & ~sfPrivateMask));
}

void clsDataElement::ClearStatusFlag(ElementStatusFlag StatusFlag) {
    setStatusWord(m_StatusFlags & ~(StatusFlag & ~sfPrivateMask));
}

bool clsDataElement::Validity() const {
    return (m_StatusFlags & sfValidity) != 0;
}

// Writes the whole word directly, because SetStatusFlag and ClearStatusFlag mask this bit out.
void clsDataElement::Validity(bool value) {
    if (value) {
        setStatusWord(m_StatusFlags | sfValidity);
    } else {
        setStatusWord(m_StatusFlags & ~sfValidity);
    }
}

void clsDataElement::put_Name(const std::string& name) {
    Name = name;
}
std::string clsDataElement::get_Name() const {
    return Name;
}
void clsDataElement::put_ValueType(int32_t valueType) {
    ValueType = static_cast<ElementValueType>(valueType);
}
int32_t clsDataElement::get_ValueType() const {
    return static_cast<int32_t>(ValueType);
}
void clsDataElement::put_ValueTypeLength(int32_t length) {
    ValueTypeLength = length;
}
int32_t clsDataElement::get_ValueTypeLength() const {
    return ValueTypeLength;
}
void clsDataElement::put_StatusFlags(int32_t flags) {
    // Goes through the masking setter, so a caller using the interface cannot change bits 24 to 27
    // either.
    StatusFlags(flags);
}
int32_t clsDataElement::get_StatusFlags() const {
    return StatusFlags();
}
void clsDataElement::put_ElementMode(int32_t mode) {
    ElementMode = mode;
}
int32_t clsDataElement::get_ElementMode() const {
    return ElementMode;
}
void clsDataElement::put_TransientValue(const vb::Variant& value) {
    TransientValue = value;
}
vb::Variant clsDataElement::get_TransientValue() const {
    return TransientValue;
}
void clsDataElement::put_PersistentValue(const vb::Variant& value) {
    PersistentValue = value;
}
vb::Variant clsDataElement::get_PersistentValue() const {
    return PersistentValue;
}
void clsDataElement::put_DeviceValue(const vb::Variant& value) {
    DeviceValue = value;
}
vb::Variant clsDataElement::get_DeviceValue() const {
    return DeviceValue;
}

// Puts the element back to its default value, with nothing read from the device or stored. The
// unit must follow the value, since InitialValue is expressed in nInitUnit. Status bits and ranges
// stay as they are.
bool clsDataElement::InitNew(const std::string& /*dtmInit*/, kpm::DTMContext& /*context*/) {
    TransientValue = InitialValue;
    DeviceValue = vb::Variant();
    PersistentValue = vb::Variant();
    nUnit = nInitUnit;
    return true;
}

// Needs the upload mode bit and no dynamic flag; unlike a download, it does not depend on the user
// level.
bool clsDataElement::IsUploadParam(kpm::DTMContext& /*context*/) {
    return (ElementMode & emUpload) != 0 && (m_StatusFlags & sfDynamic) == 0;
}

bool clsDataElement::IsDownloadParam(kpm::DTMContext& context) {
    if ((ElementMode & emDownload) == 0 || (m_StatusFlags & sfDynamic) != 0) {
        return false;
    }
    // Equal levels suffice: an element requiring ulLevel2 is refused to a user at level 1 and open
    // at level 2.
    return context.get_UserInfo().UserLevel() >= RequiredUserLevel;
}

// The dynamic flag is not looked at here, so a dynamic element can still be a command.
bool clsDataElement::IsDeviceCommand(kpm::DTMContext& context) {
    return (ElementMode & emDeviceCommand) != 0 &&
           context.get_UserInfo().UserLevel() >= RequiredUserLevel;
}

void clsDataElement::put_NestProcessLevel(int32_t level) {
    NestProcessLevel = level;
}
int32_t clsDataElement::get_NestProcessLevel() const {
    return NestProcessLevel;
}
int32_t clsDataElement::get_RequiredUserLevel() const {
    return RequiredUserLevel;
}
std::string clsDataElement::get_ValueList() const {
    return ValueList;
}
bool clsDataElement::get_bBitEncoding() const {
    return bBitEncoding;
}

namespace {

// The element as the system's class, or null when it is another class. Every change walks the
// data set's elements through here, and nearly all of them are of this very class, which a
// comparison of the type confirms far faster than a dynamic_cast.
clsDataElement* asDataElement(kpm::IPrivateDataElement* pda) {
    // The null test comes first because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    if (pda != nullptr && typeid(*pda) == typeid(clsDataElement)) {
        return static_cast<clsDataElement*>(pda);
    }
    // Reached by derived classes, which the exact comparison misses, and by null, which stays
    // null.
    return dynamic_cast<clsDataElement*>(pda);
}

} // namespace

namespace {

std::shared_ptr<clsDataElement> asFiledElement(kpm::DataSet::ElementPtr item,
                                               std::string_view key) {
    clsDataElement* const found = asDataElement(item.get());
    if (found == nullptr) {
        vb::raise(vb::errTypeMismatch,
                  "The element \"" + std::string(key) + "\" is not a data element.");
    }
    // The result shares ownership with item while pointing at the converted type, so the element
    // lives as long as either pointer to it.
    return std::shared_ptr<clsDataElement>(std::move(item), found);
}

} // namespace

std::shared_ptr<clsDataElement> element(const kpm::DataSet& parameters, const std::string& key) {
    return asFiledElement(parameters.Item(key), key);
}

std::shared_ptr<clsDataElement> element(const kpm::DataSet& parameters, const char* key) {
    // The rules name their elements by literal keys, most of them too long for a string's own
    // buffer: the data set looks such a key up as it stands, so that the lookup allocates nothing.
    const std::string_view text(key);
    return asFiledElement(parameters.ItemOf(text), text);
}

// Called by the inline element function once the exact type has not matched, so a class derived
// from clsDataElement still succeeds here. The reference returned is to the same object and does
// not keep it alive.
clsDataElement& elementOfAnotherClass(kpm::IPrivateDataElement& pda) {
    clsDataElement* const found = dynamic_cast<clsDataElement*>(&pda);
    if (found == nullptr) {
        vb::raise(vb::errTypeMismatch,
                  "The element \"" + pda.get_Name() + "\" is not a data element.");
    }
    return *found;
}

} // namespace dtm
