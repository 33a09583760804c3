#include "datamodel/ElementFactory.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/DictionaryTables.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dtm {

namespace {

// The width a value type has when the catalogue gives none.
int32_t defaultLength(ElementValueType type) {
    switch (type) {
    case ElementValueType::evtUInt8:
    case ElementValueType::evtBoolean:
        return 1;
    case ElementValueType::evtUInt16:
    case ElementValueType::evtInt16:
        return 2;
    case ElementValueType::evtUInt24:
    case ElementValueType::evtInt24:
        return 3;
    case ElementValueType::evtInt32:
    case ElementValueType::evtFloat:
    case ElementValueType::evtUInt32:
        return 4;
    case ElementValueType::evtDouble:
    case ElementValueType::evtDate:
    case ElementValueType::evtDate2:
        return 8;
    case ElementValueType::evtDate3:
        return 17;
    case ElementValueType::evtString:
        return 10;
    default:
        return 0;
    }
}

// The printable characters of HART packed ASCII: blank to underscore.
constexpr int16_t packedAsciiFirst = 32;
constexpr int16_t packedAsciiLast = 95;

} // namespace

void SetUpDataElement(clsDataElement& e, std::string_view name, const vb::Variant& initialValue,
                      ElementValueType valueType, int32_t length) {
    e.Name = name;
    e.InitialValue = initialValue;
    e.ValueType = valueType;
    if (length < 0) {
        length = defaultLength(valueType);
    }
    if (valueType == ElementValueType::evtString) {
        // Every text element starts with the same range: they share one, made once.
        static const clsDataElement packedAscii = [] {
            clsDataElement ranged;
            ranged.SetRange(0, vb::Variant(packedAsciiFirst), vb::Variant(packedAsciiLast));
            return ranged;
        }();
        e.ShareRanges(packedAscii);
    }
    e.ValueTypeLength = length;
    e.FixedDecimalPlaces = false;
    if (valueType == ElementValueType::evtByteArray && !initialValue.isEmpty() &&
        initialValue.type() != vb::VarType::ByteArray && length >= 1) {
        const uint8_t fill = vb::CByte(initialValue, vb::Locale::english());
        e.InitialValue = vb::Variant(std::vector<uint8_t>(static_cast<std::size_t>(length), fill));
    }
    e.ElementMode = emFlag10 | emFlag80 | emDocOfflineParam;
    e.HARTParamReadCommand = -1;
    e.HARTParamWriteCommand = -1;
    e.ReadResponsePosition = -1;
    e.WriteRequestPosition = -1;
    e.WriteResponsePosition = -1;
    e.ReadUnitResponsePosition = -1;
    e.WriteUnitRequestPosition = -1;
    e.WriteUnitResponsePosition = -1;
    e.RequiredUserLevel = ulLevel1;
    e.IndexRequestPosition = -1;
    e.bPackedCoding = true;
    e.bBitEncoding = false;
    e.AccessMask = 255;
    e.Validity(true);
}

void SetUpCmd48StatusBit(clsDataElement& e, std::string_view name, int16_t bytePosition,
                         uint8_t mask) {
    SetUpDataElement(e, name, vb::Variant(), ElementValueType::evtUInt8, -1);
    e.ElementMode = emFlag10 | emFlag80 | emDocDiagnosis;
    e.HARTParamReadCommand = 48;
    e.ReadResponsePosition = bytePosition;
    e.AccessMask = mask;
    e.StatusFlags(sfReadOnly | sfDynamic);
}

void SetUpClone(clsDataElement& e, const clsDataElement& s, std::string_view newName) {
    SetUpDataElement(e, newName, s.InitialValue, s.ValueType, s.ValueTypeLength);
    e.HARTParamReadCommand = s.HARTParamReadCommand;
    e.HARTParamWriteCommand = s.HARTParamWriteCommand;
    e.ReadResponsePosition = s.ReadResponsePosition;
    e.WriteRequestPosition = s.WriteRequestPosition;
    e.WriteResponsePosition = s.WriteResponsePosition;
    e.ReadUnitResponsePosition = s.ReadUnitResponsePosition;
    e.WriteUnitRequestPosition = s.WriteUnitRequestPosition;
    e.WriteUnitResponsePosition = s.WriteUnitResponsePosition;
    e.RequiredUserLevel = s.RequiredUserLevel;
    e.IndexRequestPosition = s.IndexRequestPosition;
    e.bPackedCoding = s.bPackedCoding;
    e.bBitEncoding = s.bBitEncoding;
    e.StatusFlags(s.StatusFlags());
    e.ElementMode = s.ElementMode;
    e.AccessMask = s.AccessMask;
    e.Validity(s.Validity());
    e.FixedDecimalPlaces = s.FixedDecimalPlaces;
    e.nUnit = s.nUnit;
    e.nInitUnit = s.nInitUnit;
    vb::Variant minValue;
    vb::Variant maxValue;
    for (int32_t i = 0; s.GetRange(i, minValue, maxValue); ++i) {
        e.SetRange(i, minValue, maxValue);
    }
}

std::shared_ptr<clsDataElement> NewDataElement(kpm::DataSet& Parameters, std::string_view name,
                                               const vb::Variant& initialValue,
                                               ElementValueType valueType, int32_t length) {
    auto e = std::make_shared<clsDataElement>();
    SetUpDataElement(*e, name, initialValue, valueType, length);
    Parameters.Add(e);
    return e;
}

std::shared_ptr<clsDataElement> NewCmd48StatusBit(kpm::DataSet& Parameters, std::string_view name,
                                                  int16_t bytePosition, uint8_t mask) {
    auto e = std::make_shared<clsDataElement>();
    SetUpCmd48StatusBit(*e, name, bytePosition, mask);
    Parameters.Add(e);
    return e;
}

std::shared_ptr<clsDataElement>
CloneDataElement(kpm::DataSet& Parameters, const std::string& sourceKey, std::string_view newName) {
    const std::shared_ptr<clsDataElement> s = element(Parameters, sourceKey);
    auto e = std::make_shared<clsDataElement>();
    SetUpClone(*e, *s, newName);
    Parameters.Add(e);
    return e;
}

namespace {

// A new element with an input error or an acknowledgement to give counts as one that gained it,
// as it does when it is built.
void announceAttention(clsDataElement& e) {
    constexpr ElementStatusFlag attention = sfInputErrorMask | sfNeedsAck;
    if (const ElementStatusFlag flags = e.StatusFlags(); (flags & attention) != 0) {
        e.StatusFlags(flags & ~attention);
        e.StatusFlags(flags);
    }
}

} // namespace

std::shared_ptr<clsDataElement> CopyDataElement(kpm::DataSet& Parameters,
                                                const clsDataElement& prototype) {
    auto e = std::make_shared<clsDataElement>(prototype);
    announceAttention(*e);
    Parameters.Add(e);
    return e;
}

std::vector<std::shared_ptr<clsDataElement>>
CopyDataElements(std::span<const std::shared_ptr<const clsDataElement>> prototypes) {
    auto block = std::make_shared<std::vector<clsDataElement>>();
    block->reserve(prototypes.size());
    std::vector<std::shared_ptr<clsDataElement>> copies;
    copies.reserve(prototypes.size());
    for (const auto& prototype : prototypes) {
        // The block never grows beyond what it reserved: every element stays where it is made.
        clsDataElement& e = block->emplace_back(*prototype);
        announceAttention(e);
        copies.emplace_back(block, &e);
    }
    return copies;
}

namespace {

// The texts of an element: those its dictionary entry gives (a bit for each one it has).
struct ElementTexts {
    static constexpr unsigned count = 5;
    vb::SharedText values[count];
    unsigned present = 0;
};

using TextField = vb::SharedText clsDataElement::*;
constexpr TextField textFields[ElementTexts::count] = {
    &clsDataElement::Prompt,    &clsDataElement::Description, &clsDataElement::HelpText,
    &clsDataElement::ValueList, &clsDataElement::CmdErrList,
};

// What an attribute of an entry names: its key (keyAttribute), the text of textFields at that
// position, or nothing (noText). The names differ in their lengths.
constexpr unsigned keyAttribute = ElementTexts::count;
constexpr unsigned noText = ElementTexts::count + 1;
inline unsigned attributeOf(std::string_view name) {
    switch (name.size()) {
    case 3:
        return name == "key" ? keyAttribute : noText;
    case 4:
        return name == "help" ? 2 : noText;
    case 5:
        return name == "label" ? 0 : noText;
    case 9:
        return name == "valueList" ? 3 : noText;
    case 10:
        return name == "cmdErrList" ? 4 : noText;
    case 11:
        return name == "description" ? 1 : noText;
    default:
        return noText;
    }
}

// The entry's texts into texts (new) and its key, as the document holds it (left as it was when
// the entry has none); one walk over its attributes, each given by read as its name and its
// text (the first of a name counts, as a lookup by name finds it); make gives each text its
// shared text.
template <typename Attributes, typename Read, typename Make>
void fillTexts(const Attributes& entryAttributes, std::string_view& key, Read read, Make make,
               ElementTexts& texts) {
    bool keyed = false;
    for (const auto& attribute : entryAttributes) {
        const auto [name, value] = read(attribute);
        const unsigned i = attributeOf(name);
        if (i == keyAttribute) {
            if (!keyed) {
                key = value;
                keyed = true;
            }
        } else if (i != noText && (texts.present & (1U << i)) == 0) {
            texts.values[i] = make(value);
            texts.present |= 1U << i;
        }
    }
}

ElementTexts entryTexts(pugi::xml_node entry, std::string_view& key) {
    ElementTexts texts;
    fillTexts(
        entry.attributes(), key,
        [](const pugi::xml_attribute& attribute) {
            return std::pair<std::string_view, std::string_view>(attribute.name(),
                                                                 attribute.value());
        },
        [](std::string_view text) { return vb::SharedText(text); }, texts);
    return texts;
}

// The key of an entry read in one go: its first "key" attribute; "" when it has none.
std::string_view entryKey(std::span<const kpm::EntryAttribute> attributes) {
    for (const kpm::EntryAttribute& attribute : attributes) {
        if (attribute.name == "key") {
            return attribute.value;
        }
    }
    return "";
}

// The texts of an entry read in one go into texts (new); the texts of a whole section are made
// together, batch's blocks holding them.
void fillTexts(std::span<const kpm::EntryAttribute> attributes, vb::SharedText::Batch& batch,
               ElementTexts& texts) {
    std::string_view key;
    fillTexts(
        attributes, key,
        [](const kpm::EntryAttribute& attribute) {
            return std::pair(attribute.name, attribute.value);
        },
        [&batch](std::string_view text) { return batch.make(text); }, texts);
}

void giveTexts(const ElementTexts& texts, clsDataElement& e) {
    for (unsigned i = 0; i < ElementTexts::count; ++i) {
        if ((texts.present & (1U << i)) != 0) {
            e.*textFields[i] = texts.values[i];
        }
    }
}

// The texts of the elements by name, as one section of one parsed dictionary gives them (an
// element without an entry has none), kept for the process: either every entry of the section,
// read in one go where the dictionary can, or those looked up (a name a table lacks is looked up
// and the table published again with it). The entries stand also in the order of the data set
// the table was last grown from (none where that element had none), so that a walk over a data
// set in that order finds each entry by its position, checked by its name, instead of by a hash.
// A name with an entry is the entry's key in the parsed dictionary, which outlives every use of
// the table (a table is found only while its file is held); the table holds the other names.
struct TextTable {
    using Entry = std::pair<const std::string_view, ElementTexts>;
    // The entries stand in blocks of the table's own: a table is filled once and goes whole.
    std::pmr::monotonic_buffer_resource entryMemory;
    std::pmr::unordered_map<std::string_view, ElementTexts> byName{&entryMemory};
    std::vector<std::shared_ptr<const std::string>> ownNames;
    std::vector<const Entry*> inOrder;

    const ElementTexts* find(std::size_t position, const std::string& name) const {
        if (position < inOrder.size() && inOrder[position] != nullptr &&
            inOrder[position]->first == name) {
            return &inOrder[position]->second;
        }
        const auto found = byName.find(name);
        return found != byName.end() ? &found->second : nullptr;
    }
};

// The element of the system's class; nullptr for an element of another class. The exact class
// is told apart without a cast's search.
clsDataElement* systemElement(kpm::IPrivateDataElement& item) {
    if (typeid(item) == typeid(clsDataElement)) {
        return static_cast<clsDataElement*>(&item);
    }
    return dynamic_cast<clsDataElement*>(&item);
}

using Elements = std::vector<kpm::DataSet::ElementPtr>;

// Each element of the system's class with its position in the data set.
template <typename Give> void eachElement(const Elements& elements, const Give& give) {
    for (std::size_t position = 0; position < elements.size(); ++position) {
        if (clsDataElement* e = systemElement(*elements[position])) {
            give(position, e);
        }
    }
}

// Of a dictionary that tells its file and the section's place in it, the texts from the
// table of the whole section, built from its entries at the first call for that section;
// false, giving nothing, when the dictionary tells neither.
bool giveSectionTexts(const kpm::Dictionary& dictionary, const std::string& name,
                      const Elements& elements) {
    const std::shared_ptr<const void> owner = dictionary.DocumentOwner();
    const void* const place = owner ? dictionary.SectionPlace(name) : nullptr;
    if (place == nullptr) {
        return false;
    }
    auto& tables = DictionaryTables<TextTable>::process();
    std::shared_ptr<const TextTable> table = tables.find(owner, place);
    if (!table) {
        auto whole = std::make_shared<TextTable>();
        // Mostly an entry for each element.
        whole->byName.reserve(elements.size());
        vb::SharedText::Batch batch;
        const bool visited =
            dictionary.VisitEntries(name, [&](std::span<const kpm::EntryAttribute> attributes) {
                // An entry without a key is found by the empty name; the first of a key counts
                // (the texts of a later one are not made).
                const auto [slot, added] = whole->byName.try_emplace(entryKey(attributes));
                if (added) {
                    fillTexts(attributes, batch, slot->second);
                }
            });
        if (!visited) {
            return false;
        }
        // The order of this data set, for the walks of the data sets that come after it.
        whole->inOrder.assign(elements.size(), nullptr);
        eachElement(elements, [&](std::size_t position, clsDataElement* e) {
            if (const auto found = whole->byName.find(e->Name); found != whole->byName.end()) {
                whole->inOrder[position] = &*found;
            }
        });
        tables.publish(owner, place, whole);
        table = std::move(whole);
    }
    eachElement(elements, [&](std::size_t position, clsDataElement* e) {
        if (const ElementTexts* found = table->find(position, e->Name)) {
            giveTexts(*found, *e);
        }
    });
    return true;
}

// The texts of the elements by a look-up of each one's entry in the section's node.
void lookUpTexts(const kpm::Dictionary& dictionary, const std::string& name,
                 const Elements& elements) {
    const pugi::xml_node section = dictionary.GetSection(name);
    const std::shared_ptr<const void> owner = section ? dictionary.DocumentOwner() : nullptr;

    // A text that cannot be had leaves the element's text as it was; the walk goes on. key is
    // the entry's key in the document; left as it was when there is no entry.
    const auto lookUp = [&](const clsDataElement& e, ElementTexts& texts, std::string_view& key) {
        try {
            if (const pugi::xml_node entry = dictionary.FindEntry(section, e.Name)) {
                texts = entryTexts(entry, key);
            }
        } catch (const vb::Error&) {
            return false;
        }
        return true;
    };

    const auto each = [&elements](const auto& give) { eachElement(elements, give); };

    if (!owner) {
        each([&](std::size_t, clsDataElement* e) {
            ElementTexts texts;
            std::string_view key;
            if (lookUp(*e, texts, key)) {
                giveTexts(texts, *e);
            }
        });
    } else {
        auto& tables = DictionaryTables<TextTable>::process();
        std::shared_ptr<const TextTable> table = tables.find(owner, section);
        std::shared_ptr<TextTable> grown;
        static const TextTable none;
        each([&](std::size_t position, clsDataElement* e) {
            const TextTable& known = grown ? *grown : table ? *table : none;
            if (const ElementTexts* found = known.find(position, e->Name)) {
                giveTexts(*found, *e);
                return;
            }
            ElementTexts texts;
            std::string_view key;
            if (!lookUp(*e, texts, key)) {
                return;
            }
            giveTexts(texts, *e);
            if (!grown) {
                grown = std::make_shared<TextTable>();
                if (table) {
                    grown->byName = table->byName;
                    grown->ownNames = table->ownNames;
                }
                grown->byName.reserve(grown->byName.size() + elements.size() - position);
            }
            // The entry's key is the name; an element without an entry gets a name of the
            // table's own.
            if (key.data() == nullptr || key != e->Name) {
                key = *grown->ownNames.emplace_back(std::make_shared<const std::string>(e->Name));
            }
            grown->byName.emplace(key, std::move(texts));
        });
        if (grown) {
            // The order of this data set, for the walks of the data sets that come after it.
            grown->inOrder.assign(elements.size(), nullptr);
            each([&](std::size_t position, clsDataElement* e) {
                if (const auto found = grown->byName.find(e->Name); found != grown->byName.end()) {
                    grown->inOrder[position] = &*found;
                }
            });
            tables.publish(owner, section, std::move(grown));
        }
    }
}

} // namespace

void LoadParameterTexts(kpm::DTMContext& context, const RuleHooks& hooks) {
    const kpm::Dictionary& dictionary = context.get_Dictionary();
    kpm::DataSet& parameters = context.get_DataSet();
    const Elements elements = parameters.Elements();
    if (!giveSectionTexts(dictionary, "parameters", elements)) {
        lookUpTexts(dictionary, "parameters", elements);
    }

    hooks.defineUserUnits(parameters, false);
    hooks.defineUserUnits(parameters, true);
    hooks.buildNominalSizeList(context, "CMD130/tube_diameter");
    hooks.buildPulseUnitList(context, "CMD142/pulse_unit_P", "CMD142/pulse_type_P");
    hooks.buildPulseUnitList(context, "CMD142_P2/pulse_unit_P2", "CMD142_P2/pulse_type_P2");
    hooks.buildFlowUnitList(context, "flow_vars_units", 248);
    hooks.buildVolumeUnitList(context, "total_vars_units", 247);
    hooks.rebuildFunctionLists(context, false);
    hooks.reinsertOutputFunctions(parameters);
}

void PostEditParameter(clsDataElement& element, kpm::DataSet& /*Parameters*/) {
    // Only the name is read: the edit needs nothing further.
    static_cast<void>(element.Name);
}

} // namespace dtm
