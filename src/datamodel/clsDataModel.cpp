#include "datamodel/clsDataModel.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/DictionaryTables.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/NestingScope.h"
#include "datamodel/RuleRun.h"
#include "datamodel/Units.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "kpm/HARTUnits.h"
#include "services/LanguageIds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dtm {

namespace {

constexpr const char* dictionaryName = "DTMDictionary";
constexpr const char* unitSection = "hart_units";
constexpr int32_t highestUnitCode = 255;

} // namespace

clsDataModel::clsDataModel(RuleHooks hooks, VersionInformation version)
    : clsDataModel(std::make_shared<const RuleHooks>(std::move(hooks)), std::move(version)) {}

clsDataModel::clsDataModel(std::shared_ptr<const RuleHooks> hooks, VersionInformation version)
    : m_sharedHooks(hooks ? std::move(hooks) : std::make_shared<const RuleHooks>()),
      m_hooks(*m_sharedHooks), m_version(std::move(version)) {
    if (const auto* call = m_hooks.OnElementChanged.target<ElementChangedCall>()) {
        m_elementChanged = *call;
    }
}

inline void clsDataModel::elementChanged(clsDataElement& element, kpm::DTMContext& context,
                                         int32_t level) const {
    if (m_elementChanged != nullptr) {
        m_elementChanged(element, context, level);
    } else {
        m_hooks.onElementChanged(element, context, level);
    }
}

clsDataModel::~clsDataModel() = default;

std::string clsDataModel::DTMName() const {
    return m_version.ApplicationTitle;
}

std::string clsDataModel::DTMVendor() const {
    return m_version.CompanyName;
}

std::string clsDataModel::DTMVersion() const {
    return versionText(m_version);
}

vb::Variant clsDataModel::DTMDate() const {
    try {
        return vb::Variant(vb::CDate(vb::Variant(m_version.Comments), vb::Locale::english()));
    } catch (const vb::Error&) {
        // No comments, or no date in them: the zero date.
        return vb::Variant(vb::Date{});
    }
}

std::string clsDataModel::DTMDescriptor() const {
    return m_version.FileDescription;
}

kpm::HARTUnits* clsDataModel::HARTUnits() const {
    return m_HARTUnits.get();
}

void clsDataModel::CreateModel(kpm::DTMContext& context) {
    kpm::Dictionary& dictionary = context.get_Dictionary();
    if (!dictionary.HasDocument()) {
        dictionary.Load(context, dictionaryName);
    }
    m_HARTUnits = std::make_unique<kpm::HARTUnits>();
    DefineFixedUnits(*m_HARTUnits);
    kpm::DataSet& parameters = context.get_DataSet();
    m_hooks.createDataElements(parameters, context);
    parameters.put_DataSetState(kpm::DataSetState::dssCreated);
    kpm::CommunicationManager& communication = context.get_CommunicationManager();
    communication.put_CommSettingB(1);
    communication.put_CommSettingA(3);
    communication.put_CommSettingC(2);
}

namespace {

// What the unit section of one language gives each unit code: no entry, an entry without a
// text, or the entry's text; indexed by code, kept for the process.
struct UnitText {
    enum class Kind { noEntry, noText, text } kind = Kind::noEntry;
    std::string text;
};
struct UnitTexts {
    std::vector<UnitText> byCode;
    // Whether an entry has no text.
    bool anyWithoutText = false;
    // The codes, in ascending order, whose entry gives a text other than a new unit table's.
    std::vector<uint8_t> unlikeNewTable;
};

// Of the texts read into byCode, whether an entry has none and the codes whose text differs
// from a new unit table's.
void summarise(UnitTexts& texts) {
    for (int32_t code = 1; code <= highestUnitCode; ++code) {
        const UnitText& unit = texts.byCode[static_cast<std::size_t>(code)];
        if (unit.kind == UnitText::Kind::noText) {
            texts.anyWithoutText = true;
        } else if (unit.kind == UnitText::Kind::text) {
            if (const std::string* standard = kpm::HARTUnits::StandardText(code);
                standard != nullptr && *standard != unit.text) {
                texts.unlikeNewTable.push_back(static_cast<uint8_t>(code));
            }
        }
    }
}

std::shared_ptr<const UnitTexts> unitTextsOf(const kpm::Dictionary& dictionary,
                                             pugi::xml_node section) {
    auto texts = std::make_shared<UnitTexts>();
    texts->byCode.resize(static_cast<std::size_t>(highestUnitCode) + 1);
    for (int32_t code = 1; code <= highestUnitCode; ++code) {
        const pugi::xml_node entry = dictionary.FindEntry(section, "unit" + std::to_string(code));
        if (!entry) {
            continue;
        }
        UnitText& unit = texts->byCode[static_cast<std::size_t>(code)];
        const pugi::xml_attribute text = entry.attribute("text");
        unit.kind = text ? UnitText::Kind::text : UnitText::Kind::noText;
        unit.text = text.value();
    }
    summarise(*texts);
    return texts;
}

// The code whose look-up by "unit" and the code in decimal finds key: 1 to 255 without a sign
// or a leading zero; 0 for any other key.
int32_t unitCodeOf(std::string_view key) {
    constexpr std::string_view prefix = "unit";
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 3 ||
        key.substr(0, prefix.size()) != prefix || key[prefix.size()] == '0') {
        return 0;
    }
    int32_t code = 0;
    for (const char digit : key.substr(prefix.size())) {
        if (digit < '0' || digit > '9') {
            return 0;
        }
        code = code * 10 + (digit - '0');
    }
    return code <= highestUnitCode ? code : 0;
}

// The same as unitTextsOf over the section's node, from the section's entries read in one go
// (the first entry of a key and its first "text" count, as a look-up finds them); nullptr when
// the dictionary cannot read them that way.
std::shared_ptr<const UnitTexts> visitedUnitTexts(const kpm::Dictionary& dictionary) {
    auto texts = std::make_shared<UnitTexts>();
    texts->byCode.resize(static_cast<std::size_t>(highestUnitCode) + 1);
    const bool visited =
        dictionary.VisitEntries(unitSection, [&](std::span<const kpm::EntryAttribute> attributes) {
            const kpm::EntryAttribute* key = nullptr;
            const kpm::EntryAttribute* text = nullptr;
            for (const kpm::EntryAttribute& attribute : attributes) {
                if (key == nullptr && attribute.name == "key") {
                    key = &attribute;
                } else if (text == nullptr && attribute.name == "text") {
                    text = &attribute;
                }
            }
            const int32_t code = key != nullptr ? unitCodeOf(key->value) : 0;
            UnitText& unit = texts->byCode[static_cast<std::size_t>(code)];
            if (code == 0 || unit.kind != UnitText::Kind::noEntry) {
                return;
            }
            unit.kind = text != nullptr ? UnitText::Kind::text : UnitText::Kind::noText;
            if (text != nullptr) {
                unit.text = text->value;
            }
        });
    if (!visited) {
        return nullptr;
    }
    summarise(*texts);
    return texts;
}

// The codes whose texts the language's entries may change in units, in ascending order: the
// codes the table changed since it was new and those whose entry differs from a new table's
// text. Each other code is undefined, has no entry or already has the entry's text.
std::vector<uint8_t> codesToText(const kpm::HARTUnits& units, const UnitTexts& texts) {
    const std::vector<uint8_t> changed = units.ChangedCodes();
    std::vector<uint8_t> codes;
    codes.reserve(changed.size() + texts.unlikeNewTable.size());
    std::set_union(changed.begin(), changed.end(), texts.unlikeNewTable.begin(),
                   texts.unlikeNewTable.end(), std::back_inserter(codes));
    return codes;
}

} // namespace

void clsDataModel::LoadHartUnits(kpm::DTMContext& context) {
    if (!m_HARTUnits) {
        vb::raise(91, "the data model has no unit table before the model is created");
    }
    kpm::Dictionary& dictionary = context.get_Dictionary();
    auto& tables = DictionaryTables<UnitTexts>::process();
    std::shared_ptr<const UnitTexts> texts;
    // The section's texts as the process keeps them for its file; of a dictionary that tells the
    // section's place, read from its entries in one go without its nodes.
    if (const std::shared_ptr<const void> owner = dictionary.DocumentOwner()) {
        if (const void* const place = dictionary.SectionPlace(unitSection)) {
            texts = tables.find(owner, place);
            if (!texts && (texts = visitedUnitTexts(dictionary))) {
                tables.publish(owner, place, texts);
            }
        }
    }
    if (!texts) {
        // Looked up in the section's node; for this instance alone when the dictionary does not
        // tell its document's owner.
        const pugi::xml_node section = dictionary.GetSection(unitSection);
        const std::shared_ptr<const void> owner = section ? dictionary.DocumentOwner() : nullptr;
        if (owner) {
            texts = tables.find(owner, section);
            if (!texts) {
                texts = unitTextsOf(dictionary, section);
                tables.publish(owner, section, texts);
            }
        } else {
            texts = unitTextsOf(dictionary, section);
        }
    }
    const auto giveText = [&](int32_t code) {
        if (!m_HARTUnits->IsDefined(code)) {
            return;
        }
        const UnitText& unit = texts->byCode[static_cast<std::size_t>(code)];
        if (unit.kind == UnitText::Kind::noEntry) {
            return;
        }
        if (unit.kind == UnitText::Kind::noText) {
            vb::raise(vb::errInvalidUseOfNull,
                      "the unit entry unit" + std::to_string(code) + " has no text");
        }
        m_HARTUnits->SetUnitText(code, unit.text);
    };
    if (texts->anyWithoutText) {
        // Every code in turn: the codes before the entry without a text get theirs.
        for (int32_t code = 1; code <= highestUnitCode; ++code) {
            giveText(code);
        }
        return;
    }
    // Only the codes whose text may change: setting every other code's text would change
    // nothing.
    for (const uint8_t code : codesToText(*m_HARTUnits, *texts)) {
        if (code != 0) {
            giveText(code);
        }
    }
}

void clsDataModel::SetLanguage(kpm::DTMContext& context, int32_t languageId) {
    const int32_t id = MakeLcid(PrimaryLangId(languageId), 0, 0);
    if (m_nLanguageId != 0 && m_nLanguageId == id) {
        return;
    }
    try {
        kpm::Dictionary& dictionary = context.get_Dictionary();
        if (!dictionary.SelectLanguage(id, false)) {
            if (dictionary.Load(context, dictionaryName)) {
                dictionary.SelectLanguage(id, false);
            }
        }
        LoadHartUnits(context);
        LoadParameterTexts(context, m_hooks);
        m_nLanguageId = id;
    } catch (const std::exception&) {
        // The switch stops where it failed; the same language is tried again next time.
        context.ReportError("Error setting LanguageId " + std::to_string(id));
    }
}

void clsDataModel::DataChanged(kpm::IPrivateDataElement& pda, kpm::DTMContext& context) {
    {
        NestingScope nesting(m_nNestingLevel);
        elementChanged(element(pda), context, m_nNestingLevel);
    }
    // Reached only when the rules ran without error: a rule's error goes up unchanged and
    // leaves the data-set state as it was.
    if (m_nNestingLevel == 0) {
        EvaluateDataSetState(context.get_DataSet());
    }
}

void clsDataModel::DataSetChanged(kpm::DTMContext& context) {
    kpm::DataSet& parameters = context.get_DataSet();
    // Every element's rules run in turn and look the same few elements up again and again.
    const RuleRun run(parameters);
    for (const auto& item : parameters.Elements()) {
        if ((item->get_ElementMode() & emDeviceCommand) == 0) {
            elementChanged(element(*item), context, 1);
        }
    }
    EvaluateDataSetState(parameters);
}

void clsDataModel::EvaluateDataSetState(kpm::DataSet& parameters) {
    // No element of the process holds an input-error or acknowledge bit, so none of this data
    // set fails: the walk would find the data set valid.
    if (clsDataElement::AttentionHolders() == 0) {
        parameters.put_DataSetState(kpm::DataSetState::dssValid);
        return;
    }
    if (m_evaluatedSet != &parameters || m_evaluatedVersion != parameters.MembershipVersion() ||
        m_evaluatedElements.size() != static_cast<std::size_t>(parameters.Count())) {
        m_evaluatedSet = nullptr;
        m_attentionGeneration.reset();
        std::vector<const clsDataElement*> elements;
        elements.reserve(static_cast<std::size_t>(parameters.Count()));
        // An element of another class raises here, before the state changes.
        for (const auto& item : parameters.Elements()) {
            elements.push_back(&element(*item));
        }
        m_evaluatedElements = std::move(elements);
        m_evaluatedVersion = parameters.MembershipVersion();
        m_evaluatedSet = &parameters;
    }
    const uint64_t generation = clsDataElement::AttentionGeneration();
    if (m_attentionGeneration != generation) {
        m_attentionElements.clear();
        for (const clsDataElement* candidate : m_evaluatedElements) {
            if ((candidate->StatusFlags() & (sfInputErrorMask | sfNeedsAck)) != 0) {
                m_attentionElements.push_back(candidate);
            }
        }
        m_attentionGeneration = generation;
    }
    bool invalid = false;
    for (const clsDataElement* candidate : m_attentionElements) {
        const ElementStatusFlag flags = candidate->StatusFlags();
        const bool writtenWithInputError =
            candidate->HARTParamWriteCommand >= 0 && (flags & sfInputErrorMask) != 0;
        if (writtenWithInputError || (flags & sfNeedsAck) != 0) {
            invalid = true;
            break;
        }
    }
    parameters.put_DataSetState(invalid ? kpm::DataSetState::dssInvalid
                                        : kpm::DataSetState::dssValid);
}

} // namespace dtm
