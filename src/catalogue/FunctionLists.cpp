#include "catalogue/FunctionLists.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "catalogue/RuleSupport.h"
#include "datamodel/DictionaryTables.h"
#include "datamodel/RuleRun.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "services/Texts.h"

#include <array>
#include <bitset>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dtm {

namespace {

// Function codes that the exclusions and removals name.
constexpr uint8_t tripPoint1 = 1;
constexpr uint8_t tripPoint2 = 2;
constexpr uint8_t emptyPipe = 5;
constexpr uint8_t outputsZero = 5;
constexpr uint8_t outputsHold = 6;
constexpr uint8_t rangeChange = 20;
constexpr uint8_t signP2 = 46;
constexpr uint8_t overflowP2 = 47;
constexpr uint8_t inverseA1 = 199;
constexpr uint8_t inverseD1 = 215;
constexpr uint8_t statusOutputOff = 191;

struct FunctionEntry {
    uint8_t code;
    const char* key; // section "value_lists"
};

constexpr std::array<FunctionEntry, 16> statusOutputFunctions = {{
    {1, "trip_point_lbl_1"},
    {2, "trip_point_lbl_2"},
    {5, "empty_pipe_fct_lbl"},
    {20, "auto_range_enu"},
    {22, "sign_i_enu"},
    {23, "overflow_i_enu"},
    {38, "sign_p_enu"},
    {39, "overflow_p_enu"},
    {46, "sign_p2_enu"},
    {47, "overflow_p2_enu"},
    {199, "inverse_A1_enu"},
    {215, "inverse_D1_enu"},
    {248, "all_errors_enu"},
    {251, "fatal_error_enu"},
    {191, "bin_off_enu"},
    {255, "on_enu"},
}};

constexpr std::array<FunctionEntry, 6> controlInputFunctions = {{
    {5, "outputs_zero_enu"},
    {6, "outputs_hold_enu"},
    {20, "external_range_enu"},
    {55, "reset_totalizers_enu"},
    {184, "reset_errors_enu"},
    {191, "bin_off_enu"},
}};

// The entries of a table, each written with the text the dictionary gives it, asked once
// while it is found there: the lists of one rebuild offer the same entries several times, and
// an instance keeps the entries of its language between rebuilds. An entry whose text the
// dictionary lacks is written with GetText at every use, which reports it each time.
template <std::size_t N> using FoundTexts = std::array<std::optional<std::string>, N>;

template <std::size_t N> class EntryTexts {
public:
    EntryTexts(kpm::DTMContext& context, const std::array<FunctionEntry, N>& entries,
               FoundTexts<N>& found)
        : m_context(context), m_entries(entries), m_found(found) {}
    EntryTexts(const EntryTexts&) = delete;
    EntryTexts& operator=(const EntryTexts&) = delete;

    // Appends one entry: the blank of the code's sign place, the code, ":" and the text;
    // nothing for a code the table lacks.
    void append(std::string& list, uint8_t code) {
        for (std::size_t i = 0; i < N; ++i) {
            if (m_entries[i].code == code) {
                if (found(i)) {
                    list += *m_found[i];
                } else {
                    list += ' ';
                    list += std::to_string(code);
                    list += ':';
                    list += GetText(m_context, section, m_entries[i].key, attribute);
                }
                return;
            }
        }
    }

    // Whether the dictionary holds every entry's text and none holds a "|": then each entry
    // stands in one field of its list. Asks the dictionary only (GetText reports nothing).
    bool allPlain() {
        for (std::size_t i = 0; i < N; ++i) {
            if (!found(i) || m_found[i]->find('|') != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    // Whether the dictionary holds every entry's text: then no list of the table reports one.
    bool allFound() {
        for (std::size_t i = 0; i < N; ++i) {
            if (!found(i)) {
                return false;
            }
        }
        return true;
    }

private:
    bool found(std::size_t i) {
        if (!m_found[i]) {
            const vb::Variant text = m_context.get_Dictionary().Lookup(vb::Variant(section),
                                                                       m_entries[i].key, attribute);
            if (text.isEmpty()) {
                return false;
            }
            m_found[i] = ' ' + std::to_string(m_entries[i].code) + ':' +
                         vb::CStr(text, m_context.get_Locale());
        }
        return true;
    }

    static constexpr const char* section = "value_lists";
    static constexpr const char* attribute = "text";
    kpm::DTMContext& m_context;
    const std::array<FunctionEntry, N>& m_entries;
    FoundTexts<N>& m_found;
};

static_assert(std::tuple_size_v<decltype(FunctionListMemo::statusTexts)> ==
              statusOutputFunctions.size());
static_assert(std::tuple_size_v<decltype(FunctionListMemo::controlTexts)> ==
              controlInputFunctions.size());

using StatusOutputTexts = EntryTexts<statusOutputFunctions.size()>;
using ControlInputTexts = EntryTexts<controlInputFunctions.size()>;

// Room for the text of a status output's and of a control input's list, so that one is
// mostly written without growing.
constexpr std::size_t statusListCapacity = 384;
constexpr std::size_t inputListCapacity = 128;

// Function codes that a list leaves out.
using LeftOut = std::bitset<256>;

// Appends "|" and the entry of each code, those of leftOut left out.
template <std::size_t N>
void appendEntries(EntryTexts<N>& texts, std::string& list, std::initializer_list<uint8_t> codes,
                   const LeftOut& leftOut = {}) {
    for (uint8_t code : codes) {
        if (leftOut.test(code)) {
            continue;
        }
        list += '|';
        texts.append(list, code);
    }
}

uint8_t selectionOf(const clsDataElement& function, const vb::Locale& locale) {
    return vb::CByte(function.TransientValue, locale);
}

// ReplaceListEntry on the text of a list; false when the list has no entry of code.
bool replaceEntry(std::string& list, int32_t code, std::string& replacement) {
    for (const vb::CodeListEntry& entry : vb::codeListEntries(list)) {
        if (entry.code != code) {
            continue;
        }
        const std::size_t end = entry.offset + entry.length;
        const bool last = end == list.size();
        if (!last && !replacement.empty()) {
            replacement += "|";
        }
        // The text after the entry's closing "|" follows the replacement.
        const std::size_t after = last ? list.size() : end + 1;
        list.replace(entry.offset, after - entry.offset, replacement);
        return true;
    }
    return false;
}

// A list from which entries are removed one after the other, each as ReplaceListEntry removes
// it (the first entry of its code with the bar after it, or without a bar when it ends the
// list); the list is read once for all of them.
class EntryRemoval {
public:
    explicit EntryRemoval(std::string& list) : m_list(list) {
        for (const vb::CodeListEntry& entry : vb::codeListEntries(list)) {
            m_entries.push_back({entry.code, entry.offset, entry.length});
        }
    }

    void remove(int32_t code) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->code != code) {
                continue;
            }
            const std::size_t end = it->offset + it->length;
            const std::size_t after = end == m_list.size() ? end : end + 1;
            const std::size_t removed = after - it->offset;
            m_list.erase(it->offset, removed);
            for (auto later = std::next(it); later != m_entries.end(); ++later) {
                later->offset -= removed;
            }
            m_entries.erase(it);
            return;
        }
    }

private:
    struct Entry {
        std::optional<int32_t> code;
        std::size_t offset;
        std::size_t length;
    };
    std::string& m_list;
    std::vector<Entry> m_entries;
};

} // namespace

bool IsTaken(uint8_t code, uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4, uint8_t s5) {
    return s1 == code || s2 == code || s3 == code || s4 == code || s5 == code;
}

namespace {

// The list of one status output; the entries of leftOut are left out of those that follow the
// trip points (the way EntryRemoval takes them out of the whole list when each entry stands
// in one field).
std::string statusOutputList(StatusOutputTexts& texts, uint8_t other1, uint8_t other2,
                             uint8_t other3, uint8_t input1, uint8_t input2,
                             const LeftOut& leftOut = {}) {
    std::string list;
    list.reserve(statusListCapacity);
    const bool tripPoint1Taken = IsTaken(tripPoint1, other1, other2, other3, 0, 0);
    if (!tripPoint1Taken) {
        texts.append(list, tripPoint1);
    }
    if (tripPoint1Taken && !IsTaken(tripPoint2, other1, other2, other3, 0, 0)) {
        list += '|';
        texts.append(list, tripPoint2);
    }
    appendEntries(texts, list, {emptyPipe}, leftOut);
    if (!IsTaken(rangeChange, other1, other2, other3, input1, input2)) {
        appendEntries(texts, list, {rangeChange}, leftOut);
    }
    appendEntries(
        texts, list,
        {22, 23, 38, 39, signP2, overflowP2, inverseA1, inverseD1, 248, 251, statusOutputOff, 255},
        leftOut);
    return list;
}

std::string controlInputList(ControlInputTexts& texts, uint8_t otherInput, uint8_t statusA1,
                             uint8_t statusA2, uint8_t statusD1, uint8_t statusD2) {
    std::string list;
    list.reserve(inputListCapacity);
    if (!IsTaken(outputsHold, otherInput, 0, 0, 0, 0) &&
        !IsTaken(outputsZero, otherInput, 0, 0, 0, 0)) {
        texts.append(list, outputsZero);
        list += '|';
        texts.append(list, outputsHold);
    }
    if (!IsTaken(rangeChange, otherInput, statusA1, statusA2, statusD1, statusD2)) {
        appendEntries(texts, list, {rangeChange});
    }
    appendEntries(texts, list, {55, 184, statusOutputOff});
    return list;
}

} // namespace

std::string BuildStatusOutputList(kpm::DTMContext& context, uint8_t other1, uint8_t other2,
                                  uint8_t other3, uint8_t input1, uint8_t input2) {
    FoundTexts<statusOutputFunctions.size()> found;
    StatusOutputTexts texts(context, statusOutputFunctions, found);
    return statusOutputList(texts, other1, other2, other3, input1, input2);
}

std::string BuildControlInputList(kpm::DTMContext& context, uint8_t otherInput, uint8_t statusA1,
                                  uint8_t statusA2, uint8_t statusD1, uint8_t statusD2) {
    FoundTexts<controlInputFunctions.size()> found;
    ControlInputTexts texts(context, controlInputFunctions, found);
    return controlInputList(texts, otherInput, statusA1, statusA2, statusD1, statusD2);
}

namespace {

// The six function elements in the order A1, A2, D1, D2, C1, C2.
using FunctionElements = std::array<std::shared_ptr<clsDataElement>, 6>;

FunctionElements functionElements(kpm::DTMContext& context) {
    return {ruleElement(context, "function_A1"), ruleElement(context, "function_A2"),
            ruleElement(context, "function_D1"), ruleElement(context, "function_D2"),
            ruleElement(context, "function_C1"), ruleElement(context, "function_C2")};
}

// emptyPipeMode() and terminalA1() give the two other elements the lists follow; they are
// asked after the selections are read.
template <typename EmptyPipeMode, typename TerminalA1>
FunctionListInputs functionListInputs(kpm::DTMContext& context, const FunctionElements& f,
                                      EmptyPipeMode emptyPipeMode, TerminalA1 terminalA1) {
    const vb::Locale& locale = context.get_Locale();
    FunctionListInputs inputs;
    // A terminal A1 that is no status output takes nothing from the others.
    inputs.a1 = f[0]->Validity() ? selectionOf(*f[0], locale) : statusOutputOff;
    inputs.a2 = selectionOf(*f[1], locale);
    inputs.d1 = selectionOf(*f[2], locale);
    inputs.d2 = selectionOf(*f[3], locale);
    inputs.c1 = selectionOf(*f[4], locale);
    inputs.c2 = selectionOf(*f[5], locale);
    inputs.emptyPipeOff = holds(*emptyPipeMode(), 0, locale);
    constexpr double terminalIsPulseOutput = 2;
    inputs.terminalA1IsPulseOutput = holds(*terminalA1(), terminalIsPulseOutput, locale);
    kpm::Dictionary& dictionary = context.get_Dictionary();
    inputs.language = dictionary.CurrentLanguage();
    inputs.dictionary = dictionary.DocumentIdentity();
    return inputs;
}

FunctionListInputs functionListInputs(kpm::DTMContext& context, const FunctionElements& f) {
    return functionListInputs(
        context, f, [&] { return ruleElement(context, "CMD130/empty_pipe_mode"); },
        [&] { return ruleElement(context, "CMD132/type_of_terminal_A1"); });
}

// The elements of the memo's last rebuild when they still stand for the data set's, else
// those looked up now (and remembered).
void memoElements(kpm::DTMContext& context, FunctionListMemo& memo) {
    const kpm::DataSet& parameters = context.get_DataSet();
    // Within one run over the whole data set's change, the data set checked once in it stays
    // the same object: its membership alone tells whether the elements still stand.
    const RuleRun* run = RuleRun::openFor(parameters);
    const uint64_t runSerial = run != nullptr ? run->serial() : 0;
    if (memo.elements && memo.dataSet == &parameters &&
        memo.membership == parameters.MembershipVersion() &&
        ((runSerial != 0 && memo.runSerial == runSerial) ||
         (*memo.elements)[0] == ruleElement(context, "function_A1"))) {
        memo.runSerial = runSerial;
        return;
    }
    static constexpr const char* keys[] = {"function_A1",
                                           "function_A2",
                                           "function_D1",
                                           "function_D2",
                                           "function_C1",
                                           "function_C2",
                                           "CMD130/empty_pipe_mode",
                                           "CMD132/type_of_terminal_A1"};
    memo.dataSet = nullptr;
    memo.elements.reset();
    auto elements = std::make_shared<FunctionListElements>();
    for (std::size_t i = 0; i < elements->size(); ++i) {
        (*elements)[i] = ruleElement(context, keys[i]);
    }
    memo.elements = std::move(elements);
    memo.dataSet = &parameters;
    memo.membership = parameters.MembershipVersion();
    memo.runSerial = runSerial;
}

// Whether value is then, told for a byte (what the selections mostly hold) by the byte alone:
// thenByte is the byte then held, -1 when it held another type.
bool sameValue(const vb::Variant& value, vb::VarType type, const vb::Variant& then,
               int16_t thenByte) {
    if (type == vb::VarType::Byte && thenByte >= 0) {
        return value.asByte() == thenByte;
    }
    return value == then;
}

// Whether the memo's inputs are those the elements give now: the same eight values (none a
// text, which the locale reads), A1 as valid as then, the same language and dictionary.
bool sameInputsAsMemo(kpm::DTMContext& context, const FunctionListElements& e,
                      const FunctionListMemo& memo) {
    if (!memo.inputs || e[0]->Validity() != memo.a1Valid) {
        return false;
    }
    for (std::size_t i = 0; i < e.size(); ++i) {
        const vb::Variant& value = e[i]->TransientValue;
        const vb::VarType type = value.type();
        if (type == vb::VarType::String ||
            !sameValue(value, type, memo.values[i], memo.valueBytes[i])) {
            return false;
        }
    }
    kpm::Dictionary& dictionary = context.get_Dictionary();
    return memo.inputs->language == dictionary.CurrentLanguage() &&
           memo.inputs->dictionary == dictionary.DocumentIdentity();
}

// Lists built before in the process, each with its inputs, for one language of one dictionary
// file; never changed once kept.
struct KeptFunctionLists {
    FunctionListInputs inputs;
    std::array<vb::SharedText, 6> lists;
};
using KeptFunctionListTable = std::vector<KeptFunctionLists>;
// So many input combinations are kept for one language at most.
constexpr std::size_t keptFunctionListsLimit = 64;

constexpr const char* valueListSection = "value_lists";

// The process's lists for the dictionary's language and file.
std::optional<DictionaryPlace> keptListsPlace(kpm::DTMContext& context) {
    return dictionaryPlace(context.get_Dictionary(), valueListSection);
}

// Gives the six elements the lists kept for inputs (shared with the table); false when none are
// kept.
bool takeKeptLists(const std::optional<DictionaryPlace>& place, const FunctionElements& f,
                   const FunctionListInputs& inputs) {
    if (!place) {
        return false;
    }
    const std::shared_ptr<const KeptFunctionListTable> table =
        DictionaryTables<KeptFunctionListTable>::process().find(place->owner, place->section);
    if (!table) {
        return false;
    }
    for (const KeptFunctionLists& kept : *table) {
        if (kept.inputs == inputs) {
            for (std::size_t i = 0; i < f.size(); ++i) {
                f[i]->ValueList = kept.lists[i];
            }
            return true;
        }
    }
    return false;
}

// Keeps the lists just built from inputs for the process.
void keepLists(const DictionaryPlace& place, const FunctionElements& f,
               const FunctionListInputs& inputs) {
    auto& tables = DictionaryTables<KeptFunctionListTable>::process();
    const std::shared_ptr<const KeptFunctionListTable> table =
        tables.find(place.owner, place.section);
    if (table && table->size() >= keptFunctionListsLimit) {
        return;
    }
    auto grown = table ? std::make_shared<KeptFunctionListTable>(*table)
                       : std::make_shared<KeptFunctionListTable>();
    KeptFunctionLists kept{inputs, {}};
    for (std::size_t i = 0; i < f.size(); ++i) {
        kept.lists[i] = f[i]->ValueList;
    }
    grown->push_back(std::move(kept));
    tables.publish(place.owner, place.section, std::move(grown));
}

// The status outputs' lists in the order A1, A2, D1, D2 with the entries that a status output
// does not offer taken out of the whole list.
std::array<std::string, 4> statusOutputListsByRemoval(StatusOutputTexts& status,
                                                      const FunctionListInputs& in) {
    std::array<std::string, 4> lists = {
        statusOutputList(status, in.a2, in.d1, in.d2, in.c1, in.c2),
        statusOutputList(status, in.a1, in.d1, in.d2, in.c1, in.c2),
        statusOutputList(status, in.a1, in.a2, in.d2, in.c1, in.c2),
        statusOutputList(status, in.a1, in.a2, in.d1, in.c1, in.c2)};
    auto& [a1, a2, d1, d2] = lists;
    EntryRemoval fromA1(a1);
    EntryRemoval fromA2(a2);
    EntryRemoval fromD1(d1);
    EntryRemoval fromD2(d2);
    // The inverse of A1 is offered on A2 only, the inverse of D1 on D2 only, and the second
    // pulse output's functions never on A1.
    fromA1.remove(inverseA1);
    fromA1.remove(inverseD1);
    fromA1.remove(signP2);
    fromA1.remove(overflowP2);
    fromA2.remove(inverseD1);
    fromD1.remove(inverseA1);
    fromD1.remove(inverseD1);
    fromD2.remove(inverseA1);

    if (in.emptyPipeOff) {
        for (EntryRemoval* output : {&fromA1, &fromA2, &fromD1, &fromD2}) {
            output->remove(emptyPipe);
        }
    }
    if (!in.terminalA1IsPulseOutput) {
        for (EntryRemoval* output : {&fromA2, &fromD1, &fromD2}) {
            output->remove(signP2);
            output->remove(overflowP2);
        }
    } else {
        fromA2.remove(inverseA1);
    }
    return lists;
}

// The same lists written without the entries that the removal would take out. The same text
// when each entry stands in one field of its list: then an entry removed is one field with
// the bar after it (never the last field, "on" ends every list), which is what leaving out
// the bar before it and the entry does.
std::array<std::string, 4> statusOutputListsLeavingOut(StatusOutputTexts& status,
                                                       const FunctionListInputs& in) {
    std::array<LeftOut, 4> out;
    auto& [outA1, outA2, outD1, outD2] = out;
    outA1.set(inverseA1).set(inverseD1).set(signP2).set(overflowP2);
    outA2.set(inverseD1);
    outD1.set(inverseA1).set(inverseD1);
    outD2.set(inverseA1);
    if (in.emptyPipeOff) {
        for (LeftOut& output : out) {
            output.set(emptyPipe);
        }
    }
    if (!in.terminalA1IsPulseOutput) {
        for (LeftOut* output : {&outA2, &outD1, &outD2}) {
            output->set(signP2).set(overflowP2);
        }
    } else {
        outA2.set(inverseA1);
    }
    return {statusOutputList(status, in.a2, in.d1, in.d2, in.c1, in.c2, outA1),
            statusOutputList(status, in.a1, in.d1, in.d2, in.c1, in.c2, outA2),
            statusOutputList(status, in.a1, in.a2, in.d2, in.c1, in.c2, outD1),
            statusOutputList(status, in.a1, in.a2, in.d1, in.c1, in.c2, outD2)};
}

// Builds the lists; true when every text they could use was found in the dictionary (then
// none was reported, and lists built from the same inputs and texts are the same).
bool buildFunctionLists(kpm::DTMContext& context, const FunctionElements& f,
                        const FunctionListInputs& in, FoundTexts<statusOutputFunctions.size()>& s,
                        FoundTexts<controlInputFunctions.size()>& c) {
    // The lists in the order A1, A2, D1, D2, C1, C2, finished before any element takes its own.
    std::array<std::string, 6> lists;
    StatusOutputTexts status(context, statusOutputFunctions, s);
    // A text that the dictionary lacks is reported at each use, as the whole lists use it.
    std::array<std::string, 4> outputs = status.allPlain() ? statusOutputListsLeavingOut(status, in)
                                                           : statusOutputListsByRemoval(status, in);
    std::move(outputs.begin(), outputs.end(), lists.begin());
    ControlInputTexts control(context, controlInputFunctions, c);
    lists[4] = controlInputList(control, in.c2, in.a1, in.a2, in.d1, in.d2);
    lists[5] = controlInputList(control, in.c1, in.a1, in.a2, in.d1, in.d2);
    for (std::size_t i = 0; i < f.size(); ++i) {
        f[i]->ValueList = std::move(lists[i]);
    }
    return status.allFound() && control.allFound();
}

template <typename Elements> void notifyFunctions(kpm::DTMContext& context, const Elements& e) {
    for (std::size_t i = 0; i < 6; ++i) {
        notifyElement(context, *e[i]);
    }
}

} // namespace

void RebuildFunctionLists(kpm::DTMContext& context, bool notify) {
    const FunctionElements f = functionElements(context);
    FoundTexts<statusOutputFunctions.size()> statusTexts;
    FoundTexts<controlInputFunctions.size()> controlTexts;
    buildFunctionLists(context, f, functionListInputs(context, f), statusTexts, controlTexts);
    if (notify) {
        notifyFunctions(context, f);
    }
}

void RebuildFunctionLists(kpm::DTMContext& context, bool notify, FunctionListMemo& memo) {
    memoElements(context, memo);
    // Held here: the rules that the notifications run may rebuild again and look up anew.
    const std::shared_ptr<const FunctionListElements> held = memo.elements;
    const FunctionListElements& e = *held;
    bool unchanged = sameInputsAsMemo(context, e, memo);
    for (std::size_t i = 0; unchanged && i < 6; ++i) {
        unchanged = e[i]->ValueList == memo.lists[i];
    }
    if (!unchanged) {
        const FunctionElements f = {e[0], e[1], e[2], e[3], e[4], e[5]};
        const FunctionListInputs inputs = functionListInputs(
            context, f, [&] { return e[6]; }, [&] { return e[7]; });
        unchanged = memo.inputs == inputs;
        for (std::size_t i = 0; unchanged && i < f.size(); ++i) {
            unchanged = f[i]->ValueList == memo.lists[i];
        }
        if (!unchanged) {
            memo.inputs.reset();
            const std::optional<DictionaryPlace> place = keptListsPlace(context);
            // A file loaded anew may take the document's place: its owner tells it apart.
            const std::shared_ptr<const void> owner = place ? place->owner : nullptr;
            if (memo.textsLanguage != inputs.language ||
                memo.textsDictionary != inputs.dictionary || memo.textsOwner.owner_before(owner) ||
                owner.owner_before(memo.textsOwner)) {
                memo.statusTexts = {};
                memo.controlTexts = {};
                memo.textsLanguage = inputs.language;
                memo.textsDictionary = inputs.dictionary;
                memo.textsOwner = owner;
            }
            if (!takeKeptLists(place, f, inputs) &&
                buildFunctionLists(context, f, inputs, memo.statusTexts, memo.controlTexts) &&
                place) {
                keepLists(*place, f, inputs);
            }
            for (std::size_t i = 0; i < f.size(); ++i) {
                memo.lists[i] = f[i]->ValueList;
            }
            memo.inputs = inputs;
        }
        for (std::size_t i = 0; i < e.size(); ++i) {
            const vb::Variant& value = e[i]->TransientValue;
            memo.values[i] = value;
            memo.valueBytes[i] = value.type() == vb::VarType::Byte ? value.asByte() : int16_t{-1};
        }
        memo.a1Valid = e[0]->Validity();
    }
    if (notify) {
        notifyFunctions(context, e);
    }
}

void ReplaceListEntry(kpm::DTMContext& context, const std::string& elementName, int32_t code,
                      std::string& replacement) {
    const auto target = ruleElement(context, elementName);
    // A list without the entry stays the text it shares.
    if (std::string list = target->ValueList; replaceEntry(list, code, replacement)) {
        target->ValueList = std::move(list);
    }
}

} // namespace dtm
