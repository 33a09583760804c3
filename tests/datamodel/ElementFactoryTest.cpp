/*
 * Checks how data elements are made, cloned, copied and given their texts, each test working on
 * the data set of a fake context it owns. Elements are filed under a key in that data set, then
 * their fields are read back through the shared pointer the factory returned. The text tests write
 * XML dictionaries into a program folder, load one, select a language and then call
 * LoadParameterTexts, in that order. The program folder is set on the process-wide os::Process
 * instance, so the fixtures that set it reset it in their destructors. Later tests compare
 * instances that share one DictionaryCache with a plain dictionary that serves as the reference.
 */
#include "datamodel/ElementFactory.h"
#include "datamodel/RuleHooks.h"

#include "base/Error.h"
#include "kpm/DictionaryCache.h"
#include "kpm/RuntimeDictionary.h"
#include "os/Process.h"
#include "support/FakeContext.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using dtm::clsDataElement;
using dtm::ElementValueType;
using vb::Variant;

// GoogleTest builds a new fixture for each test, so the data set starts out empty and the exact
// counts below hold whatever other tests filed.
class ElementFactory : public ::testing::Test {
protected:
    kpm::DataSet& parameters() { return context.dataSet(); }

    testsupport::FakeContext context;
};

TEST_F(ElementFactory, aNewElementHasTheFactoryDefaultsAndIsFiledAtTheEnd) {
    auto first = dtm::NewDataElement(parameters(), "~/First", Variant(int32_t{1}),
                                     ElementValueType::evtInt32, -1);
    auto e = dtm::NewDataElement(parameters(), "CMD1/value", Variant(2.5f),
                                 ElementValueType::evtFloat, -1);
    ASSERT_EQ(parameters().Count(), 2);
    // Comparing raw pointers shows that the data set holds the returned object itself, not a copy,
    // so a change made through e is seen by everyone who reads the set.
    EXPECT_EQ(parameters().Elements().back().get(), e.get());
    EXPECT_EQ(e->Name, "CMD1/value");
    EXPECT_EQ(e->InitialValue, Variant(2.5f));
    EXPECT_EQ(e->ValueType, ElementValueType::evtFloat);
    // The length argument was -1, so the 4 is derived from evtFloat.
    EXPECT_EQ(e->ValueTypeLength, 4);
    EXPECT_EQ(e->ElementMode, 0x02000090);
    EXPECT_EQ(e->RequiredUserLevel, 1);
    // Unset commands and positions must be -1 rather than 0, because 0 is a usable position: the
    // CMD48/bit element further down is made with it.
    for (int16_t position :
         {e->HARTParamReadCommand, e->HARTParamWriteCommand, e->ReadResponsePosition,
          e->WriteRequestPosition, e->WriteResponsePosition, e->ReadUnitResponsePosition,
          e->WriteUnitRequestPosition, e->WriteUnitResponsePosition, e->IndexRequestPosition}) {
        EXPECT_EQ(position, -1);
    }
    EXPECT_TRUE(e->bPackedCoding);
    EXPECT_FALSE(e->bBitEncoding);
    EXPECT_EQ(e->AccessMask, 255);
    EXPECT_FALSE(e->FixedDecimalPlaces);
    EXPECT_TRUE(e->Validity());
    EXPECT_EQ(e->StatusFlags(), 0);
    EXPECT_TRUE(e->TransientValue.isEmpty());
    EXPECT_EQ(e->nUnit, 0);
    EXPECT_EQ(e->nInitUnit, 0);
    EXPECT_TRUE(e->Prompt.empty());
    EXPECT_TRUE(e->ValueList.empty());
    // GetRange fills low and high and tells by its result whether the index has a range. A float
    // element starts with no range, so index 0 already gives false.
    Variant low;
    Variant high;
    EXPECT_FALSE(e->GetRange(0, low, high));
}

TEST_F(ElementFactory, aNegativeLengthTakesTheDefaultWidthOfTheValueType) {
    // The index is the numeric value of ElementValueType, so reordering the enumeration shifts
    // this table. Type 4, for example, takes 3 bytes and type 13 takes 17; a 0 stands for a type
    // that gets no default width.
    const std::array<int32_t, 17> widths{0, 0, 1, 2, 3, 2, 3, 4, 4, 8, 1, 8, 8, 17, 10, 0, 4};
    for (int type = 0; type <= 16; ++type) {
        SCOPED_TRACE(type);
        // The type number is part of the key because filing the same key twice throws.
        auto e = dtm::NewDataElement(parameters(), "~/T" + std::to_string(type), Variant(),
                                     static_cast<ElementValueType>(type), -1);
        EXPECT_EQ(e->ValueTypeLength, widths[static_cast<std::size_t>(type)]);
    }
    // A length of zero or more would lose its meaning if the default replaced it; the 8 given here
    // has to come through as it is.
    EXPECT_EQ(dtm::NewDataElement(parameters(), "~/S8", Variant(""), ElementValueType::evtString, 8)
                  ->ValueTypeLength,
              8);
}

TEST_F(ElementFactory, aStringElementGetsTheOneRangeOfThePackedAsciiCharacters) {
    // The range must not depend on whether the length was given: -1 takes the default and 8 is
    // explicit. The two elements get the keys "~/S-1" and "~/S8".
    for (int32_t length : {-1, 8}) {
        SCOPED_TRACE(length);
        auto e = dtm::NewDataElement(parameters(), "~/S" + std::to_string(length), Variant(""),
                                     ElementValueType::evtString, length);
        Variant low;
        Variant high;
        ASSERT_TRUE(e->GetRange(0, low, high));
        // Packed ASCII has 64 characters, from the space (32) to the underscore (95): 95 - 32 + 1
        // = 64. Lower-case letters start at 97 and so lie outside.
        EXPECT_EQ(low, Variant(int16_t{32}));
        EXPECT_EQ(high, Variant(int16_t{95}));
        EXPECT_FALSE(e->GetRange(1, low, high));
    }
}

// The string elements start from one range; what one of them does to its ranges stays its own.
TEST_F(ElementFactory, aRangeChangedInOneStringElementLeavesEveryOtherAsTheFactoryMadeIt) {
    // One element is made before the change and one after it. The first would show a range list
    // shared between existing elements, the second a change that had reached the factory's
    // starting range.
    auto changed =
        dtm::NewDataElement(parameters(), "~/Changed", Variant(""), ElementValueType::evtString, 8);
    auto before =
        dtm::NewDataElement(parameters(), "~/Before", Variant(""), ElementValueType::evtString, 8);
    // 65 to 70 is "A" to "F". The text "XYZ" used below has the codes 88 to 90, which fit neither
    // this range nor the second one of 1 to 2, but do fit the factory's 32 to 95.
    changed->SetRange(0, Variant(int16_t{65}), Variant(int16_t{70}));
    // Index 1 does not exist yet, so this adds a range instead of replacing one; the other
    // elements must still answer false for it.
    changed->SetRange(1, Variant(int16_t{1}), Variant(int16_t{2}));
    auto after =
        dtm::NewDataElement(parameters(), "~/After", Variant(""), ElementValueType::evtString, 8);
    Variant low;
    Variant high;
    ASSERT_TRUE(changed->GetRange(0, low, high));
    EXPECT_EQ(low, Variant(int16_t{65}));
    EXPECT_TRUE(changed->GetRange(1, low, high));
    for (const auto& e : {before, after}) {
        SCOPED_TRACE(e->Name);
        ASSERT_TRUE(e->GetRange(0, low, high));
        EXPECT_EQ(low, Variant(int16_t{32}));
        EXPECT_EQ(high, Variant(int16_t{95}));
        EXPECT_FALSE(e->GetRange(1, low, high));
        EXPECT_EQ(e->CalcParamErrorFlags(context, Variant("XYZ")), 0);
    }
    // The same text that gives no error flags for the untouched elements has to give some here,
    // which proves that the check uses the element's own ranges.
    EXPECT_NE(changed->CalcParamErrorFlags(context, Variant("XYZ")), 0);
}

TEST_F(ElementFactory, aByteArrayInitialValueIsFilledToTheLengthWhenOneIsGiven) {
    // A number given for a byte array becomes an array of the stated length: 0 with length 3 gives
    // {0, 0, 0}.
    auto filled = dtm::NewDataElement(parameters(), "~/B3", Variant(int32_t{0}),
                                      ElementValueType::evtByteArray, 3);
    EXPECT_EQ(filled->InitialValue, Variant(std::vector<uint8_t>{0, 0, 0}));
    // With a negative length there is no count to fill to, so the number stays a number and
    // InitialValue is not an array at all. Code that reads it must allow for both forms.
    auto unsized = dtm::NewDataElement(parameters(), "~/B0", Variant(int32_t{0}),
                                       ElementValueType::evtByteArray, -1);
    EXPECT_EQ(unsized->InitialValue, Variant(int32_t{0}));
    // An array that is passed in is kept as it stands, even when it is shorter than the length:
    // one byte stays one byte although the length is 4.
    auto given = dtm::NewDataElement(parameters(), "~/BA", Variant(std::vector<uint8_t>{7}),
                                     ElementValueType::evtByteArray, 4);
    EXPECT_EQ(given->InitialValue, Variant(std::vector<uint8_t>{7}));
    // 300 is above the byte limit of 255. The call fails instead of cutting the number down to 44
    // (300 - 256).
    EXPECT_THROW(dtm::NewDataElement(parameters(), "~/BX", Variant(int32_t{300}),
                                     ElementValueType::evtByteArray, 2),
                 vb::Error);
}

TEST_F(ElementFactory, aKeyThatIsAlreadyFiledFails) {
    dtm::NewDataElement(parameters(), "~/Twice", Variant(), ElementValueType::evtNone, -1);
    EXPECT_THROW(
        dtm::NewDataElement(parameters(), "~/Twice", Variant(), ElementValueType::evtNone, -1),
        vb::Error);
    // The failed call leaves nothing behind: the count is still 1, so a caller that catches the
    // error finds the data set as it was.
    EXPECT_EQ(parameters().Count(), 1);
}

TEST_F(ElementFactory, aKeyGivenAsPartOfALongerTextIsFiledUnderExactlyThoseCharacters) {
    // Keys taken out of one block of characters, none of them ended by a NUL.
    const std::string block = "CMD1/a_key_longer_than_a_short_string|CMD48/bit|~/Copy|rest";
    const std::string_view text = block;
    // The offsets follow from the block: the first key takes characters 0 to 36, its bar is at 37,
    // the second key takes 38 to 46, its bar is at 47, and the third takes 48 to 53. Changing a
    // key in the block means recounting them.
    const std::string_view longKey = text.substr(0, 37);
    const std::string_view bitKey = text.substr(38, 9);
    const std::string_view copyKey = text.substr(48, 6);
    auto e = dtm::NewDataElement(parameters(), longKey, Variant(), ElementValueType::evtUInt8, -1);
    auto bit = dtm::NewCmd48StatusBit(parameters(), bitKey, 0, 0x01);
    // The source key is passed as a std::string while the new key is a view, so only the new one
    // tests that the factory keeps to the view's length.
    auto copy = dtm::CloneDataElement(parameters(), std::string(longKey), copyKey);
    EXPECT_EQ(e->Name, "CMD1/a_key_longer_than_a_short_string");
    EXPECT_EQ(bit->Name, "CMD48/bit");
    EXPECT_EQ(copy->Name, "~/Copy");
    for (const auto& [key, made] :
         {std::pair(longKey, e), std::pair(bitKey, bit), std::pair(copyKey, copy)}) {
        // Each element is looked up with a separate std::string of the expected characters. A key
        // filed with the text that follows it in the block would not be found.
        EXPECT_EQ(dtm::element(parameters(), std::string(key)), made) << key;
    }
    // A second view of the same characters counts as the same key, so duplicates are recognised by
    // content and length.
    EXPECT_THROW(dtm::NewDataElement(parameters(), text.substr(38, 9), Variant(),
                                     ElementValueType::evtNone, -1),
                 vb::Error);
}

TEST_F(ElementFactory, aCommand48StatusBitIsAReadOnlyDynamicByteOfTheDiagnosis) {
    // The last two arguments are the byte position in the response and the bit mask. They arrive
    // unchanged in ReadResponsePosition and AccessMask; 0x0C covers bits 2 and 3 of byte 3.
    auto e = dtm::NewCmd48StatusBit(parameters(), "CMD48/bit", 3, 0x0C);
    EXPECT_EQ(e->StatusFlags(), 3);
    EXPECT_TRUE(e->Validity());
    EXPECT_EQ(e->ElementMode, 0x00100090);
    EXPECT_EQ(e->HARTParamReadCommand, 48);
    EXPECT_EQ(e->ReadResponsePosition, 3);
    EXPECT_EQ(e->AccessMask, 0x0C);
    EXPECT_EQ(e->ValueType, ElementValueType::evtUInt8);
    EXPECT_EQ(e->ValueTypeLength, 1);
    // No initial value is passed, and the element reports an empty one rather than 0, so a bit
    // that has not been read differs from a bit that is clear.
    EXPECT_TRUE(e->InitialValue.isEmpty());
}

TEST_F(ElementFactory, aCloneCopiesLayoutFlagsUnitsAndRangesButNotTextsOrValues) {
    // Each field set below gets a value other than the one the factory gives it, so a field that
    // the clone leaves out shows up as a default.
    auto s = dtm::NewDataElement(parameters(), "CMD3/value", Variant(1.0f),
                                 ElementValueType::evtFloat, -1);
    s->HARTParamReadCommand = 3;
    s->HARTParamWriteCommand = 35;
    // The seven positions run from 1 to 7 without a repeat, so two of them exchanged in the
    // copying code would fail the test as well.
    s->ReadResponsePosition = 1;
    s->WriteRequestPosition = 2;
    s->WriteResponsePosition = 3;
    s->ReadUnitResponsePosition = 4;
    s->WriteUnitRequestPosition = 5;
    s->WriteUnitResponsePosition = 6;
    s->IndexRequestPosition = 7;
    s->RequiredUserLevel = 2;
    s->bPackedCoding = false;
    s->bBitEncoding = true;
    s->StatusFlags(dtm::sfReadOnly | dtm::sfNeedsAck);
    s->Validity(false);
    s->ElementMode = dtm::emUpload | dtm::emDocObserve;
    s->AccessMask = 0x0F;
    s->FixedDecimalPlaces = true;
    s->nUnit = 20;
    s->nInitUnit = 17;
    s->nParamIndex = 2;
    s->Prompt = "Value";
    s->ValueList = "0:A";
    s->TransientValue = Variant(9.0f);
    // The three ranges are 0 to 1, 1 to 2 and 2 to 3, set without a gap because a clone copies
    // them only up to the first missing index.
    for (int32_t i = 0; i < 3; ++i) {
        s->SetRange(i, Variant(float(i)), Variant(float(i + 1)));
    }

    auto e = dtm::CloneDataElement(parameters(), "CMD3/value", "CMD3_observe/value");
    EXPECT_EQ(e->Name, "CMD3_observe/value");
    // The initial value is the one value that a clone does take over; the transient value is
    // expected to be empty further down.
    EXPECT_EQ(e->InitialValue, Variant(1.0f));
    EXPECT_EQ(e->ValueTypeLength, 4);
    EXPECT_EQ(e->HARTParamReadCommand, 3);
    EXPECT_EQ(e->HARTParamWriteCommand, 35);
    EXPECT_EQ(e->ReadResponsePosition, 1);
    EXPECT_EQ(e->WriteRequestPosition, 2);
    EXPECT_EQ(e->WriteResponsePosition, 3);
    EXPECT_EQ(e->ReadUnitResponsePosition, 4);
    EXPECT_EQ(e->WriteUnitRequestPosition, 5);
    EXPECT_EQ(e->WriteUnitResponsePosition, 6);
    EXPECT_EQ(e->IndexRequestPosition, 7);
    EXPECT_EQ(e->RequiredUserLevel, 2);
    EXPECT_FALSE(e->bPackedCoding);
    EXPECT_TRUE(e->bBitEncoding);
    // The source was also marked invalid, yet the flags are just the two that were set: validity
    // is kept apart from what StatusFlags() returns and has to be copied separately.
    EXPECT_EQ(e->StatusFlags(), dtm::sfReadOnly | dtm::sfNeedsAck);
    EXPECT_FALSE(e->Validity());
    EXPECT_EQ(e->ElementMode, dtm::emUpload | dtm::emDocObserve);
    EXPECT_EQ(e->AccessMask, 0x0F);
    EXPECT_TRUE(e->FixedDecimalPlaces);
    EXPECT_EQ(e->nUnit, 20);
    EXPECT_EQ(e->nInitUnit, 17);
    // The source has 2 here. The parameter index is not copied and the clone starts at 0, so
    // whoever needs it must set it on the clone.
    EXPECT_EQ(e->nParamIndex, 0);
    EXPECT_TRUE(e->Prompt.empty());
    EXPECT_TRUE(e->ValueList.empty());
    EXPECT_TRUE(e->TransientValue.isEmpty());
    Variant low;
    Variant high;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(e->GetRange(i, low, high));
        EXPECT_EQ(low, Variant(float(i)));
        EXPECT_EQ(high, Variant(float(i + 1)));
    }
    // Exactly three ranges come across; the first index after them answers false.
    EXPECT_FALSE(e->GetRange(3, low, high));
}

TEST_F(ElementFactory, aCloneStopsCopyingRangesAtTheFirstGap) {
    // Ranges are set at 0 and 2 but not at 1. The copy takes 0, finds nothing at 1 and stops, so
    // the range at 2 is lost. Ranges that should survive cloning have to be numbered from 0
    // without holes.
    auto s = dtm::NewDataElement(parameters(), "~/Gap", Variant(), ElementValueType::evtInt32, -1);
    s->SetRange(0, Variant(int32_t{1}), Variant(int32_t{2}));
    s->SetRange(2, Variant(int32_t{5}), Variant(int32_t{6}));
    auto e = dtm::CloneDataElement(parameters(), "~/Gap", "~/GapCopy");
    Variant low;
    Variant high;
    EXPECT_TRUE(e->GetRange(0, low, high));
    EXPECT_FALSE(e->GetRange(2, low, high));
    // A source key that is not filed is an error, not an empty clone.
    EXPECT_THROW(dtm::CloneDataElement(parameters(), "~/Missing", "~/Copy"), vb::Error);
}

// The texts are loaded from a dictionary file of the test's own program folder.
class ParameterTexts : public ::testing::Test {
protected:
    // The program folder has to be set before a dictionary is loaded, as the file is written below
    // this folder. The context is given its dictionary here, so tests need only load one.
    ParameterTexts() {
        os::Process::instance().programFolder().set(folder.path());
        context.useDictionary(dictionary);
    }
    // The destructor body runs before the members are destroyed, so the process stops using the
    // folder while it still exists.
    ~ParameterTexts() override { os::Process::instance().programFolder().reset(); }

    // Writes one section for language 9, loads it and selects the language. The file name is the
    // same each time, so a second call replaces the first file. A failing ASSERT leaves only this
    // helper and the test goes on, so later failures may stem from here.
    void loadDictionary(const std::string& parametersSection) {
        folder.writeFile("XMLData/ElementTexts.xml",
                         "<DTMDictionary><language id=\"9\"><section name=\"parameters\">" +
                             parametersSection + "</section></language></DTMDictionary>");
        ASSERT_TRUE(dictionary.Load(context, "ElementTexts"));
        ASSERT_TRUE(dictionary.SelectLanguage(9, false));
    }

    // Members are destroyed in reverse order: the context goes first, then the dictionary it was
    // given, then the folder.
    testsupport::ProgramFolder folder;
    kpm::RuntimeDictionary dictionary;
    testsupport::FakeContext context;
};

TEST_F(ParameterTexts, everyElementTakesTheAttributesItsEntryHasAndKeepsTheOthers) {
    auto e = dtm::NewDataElement(context.dataSet(), "CMD1/mode", Variant(uint8_t{0}),
                                 ElementValueType::evtUInt8, -1);
    auto without = dtm::NewDataElement(context.dataSet(), "~/NoEntry", Variant(),
                                       ElementValueType::evtNone, -1);
    // This element is not made by the factory. It is there to show that loading the texts copes
    // with a data set of mixed elements.
    context.dataSet().addElement("~/Foreign");
    without->Prompt = "kept";

    loadDictionary(R"(<entry key="CMD1/mode" label="Mode" description="The mode" help="Help one"
                       valueList="0:Off|1:On" cmdErrList="5:Too few"/>)");
    // A RuleHooks with nothing set is enough: a caller that has no lists to rebuild can still load
    // the texts.
    dtm::LoadParameterTexts(context, dtm::RuleHooks{});
    EXPECT_EQ(e->Prompt, "Mode");
    EXPECT_EQ(e->Description, "The mode");
    EXPECT_EQ(e->HelpText, "Help one");
    EXPECT_EQ(e->ValueList, "0:Off|1:On");
    EXPECT_EQ(e->CmdErrList, "5:Too few");
    // An element without an entry is left alone, not cleared.
    EXPECT_EQ(without->Prompt, "kept");

    // A second language whose entry lacks the help keeps the first language's help.
    loadDictionary(R"(<entry key="CMD1/mode" label="Betriebsart" description="Die Betriebsart"/>)");
    dtm::LoadParameterTexts(context, dtm::RuleHooks{});
    // Both loads select language 9; the new texts come from the rewritten file. Attributes are
    // replaced one by one, so the label changes while the help and the value list, which the new
    // entry lacks, stay.
    EXPECT_EQ(e->Prompt, "Betriebsart");
    EXPECT_EQ(e->HelpText, "Help one");
    EXPECT_EQ(e->ValueList, "0:Off|1:On");
}

TEST_F(ParameterTexts, theRulesRebuildTheirListsAfterTheTextsInTheirOrder) {
    auto e = dtm::NewDataElement(context.dataSet(), "CMD1/mode", Variant(),
                                 ElementValueType::evtUInt8, -1);
    loadDictionary(R"(<entry key="CMD1/mode" valueList="0:From the dictionary"/>)");
    std::vector<std::string> calls;
    dtm::RuleHooks hooks;
    // The current ValueList is recorded with the call. It already holds the dictionary's text,
    // which proves that the texts are loaded before the first rule runs; a rule may therefore
    // build on them or overwrite them.
    hooks.DefineUserUnits = [&](kpm::DataSet&, bool observe) {
        calls.push_back(std::string("user units ") + (observe ? "observe" : "own") + " " +
                        e->ValueList);
    };
    hooks.BuildNominalSizeList = [&](kpm::DTMContext&, const std::string& key) {
        calls.push_back("nominal sizes " + key);
    };
    hooks.BuildPulseUnitList = [&](kpm::DTMContext&, const std::string& key,
                                   const std::string& typeKey) {
        calls.push_back("pulse units " + key + " " + typeKey);
    };
    hooks.BuildFlowUnitList = [&](kpm::DTMContext&, const std::string& key, int32_t code) {
        calls.push_back("flow units " + key + " " + std::to_string(code));
    };
    hooks.BuildVolumeUnitList = [&](kpm::DTMContext&, const std::string& key, int32_t code) {
        calls.push_back("volume units " + key + " " + std::to_string(code));
    };
    // The flag arrives as false, recorded as "quiet": rebuilding the lists while texts are loaded
    // is not to notify.
    hooks.RebuildFunctionLists = [&](kpm::DTMContext&, bool notify) {
        calls.push_back(std::string("function lists ") + (notify ? "notified" : "quiet"));
    };
    hooks.ReinsertOutputFunctions = [&](kpm::DataSet&) { calls.push_back("reinsert outputs"); };

    dtm::LoadParameterTexts(context, hooks);
    // The order is part of the contract. User units come first, once with observe false and once
    // with true, then the single lists, then the function lists, and the output functions are put
    // back last. Moving a step in LoadParameterTexts breaks this test even if each list is still
    // built.
    const std::vector<std::string> expected{
        "user units own 0:From the dictionary",
        "user units observe 0:From the dictionary",
        "nominal sizes CMD130/tube_diameter",
        "pulse units CMD142/pulse_unit_P CMD142/pulse_type_P",
        "pulse units CMD142_P2/pulse_unit_P2 CMD142_P2/pulse_type_P2",
        "flow units flow_vars_units 248",
        "volume units total_vars_units 247",
        "function lists quiet",
        "reinsert outputs",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(ParameterTexts, anErrorOfARuleListReachesTheCaller) {
    loadDictionary("");
    dtm::RuleHooks hooks;
    // Only this hook is set and it raises an error. LoadParameterTexts must let it through rather
    // than swallow it and go on with the remaining lists.
    hooks.BuildNominalSizeList = [](kpm::DTMContext&, const std::string&) {
        vb::raise(vb::errInvalidProcedureCall, "no element");
    };
    EXPECT_THROW(dtm::LoadParameterTexts(context, hooks), vb::Error);
}

// The texts of the instances of one process, each with its own data set and dictionary over the
// process's shared parsed files: what one instance was given, or changed in its elements, is
// never what another one finds, and a changed file or another language gives its own texts.
class SharedParameterTexts : public ::testing::Test {
protected:
    // One simulated instance: its own context, data set and dictionary, with only the cache of
    // parsed files in common. The dictionary holds a pointer to that cache, so the cache has to
    // outlive the instance; here it is a fixture member and the instances are locals of the tests.
    struct Instance {
        explicit Instance(kpm::DictionaryCache& files) : dictionary(&files) {
            context.useDictionary(dictionary);
        }
        std::shared_ptr<dtm::clsDataElement> add(const std::string& name) {
            return dtm::NewDataElement(context.dataSet(), name, Variant(),
                                       ElementValueType::evtUInt8, -1);
        }
        // Selects the language first and loads the file only if that fails, as it does before the
        // first load. An instance that has loaded once therefore keeps its document on later
        // switches, even if the file has changed meanwhile. The texts are applied again on each
        // call.
        void show(int32_t language) {
            if (!dictionary.SelectLanguage(language, false)) {
                ASSERT_TRUE(dictionary.Load(context, file));
                ASSERT_TRUE(dictionary.SelectLanguage(language, false));
            }
            dtm::LoadParameterTexts(context, dtm::RuleHooks{});
        }
        kpm::RuntimeDictionary dictionary;
        testsupport::FakeContext context;
        // Read only when a load is needed, so a test that wants another dictionary must set it
        // before the first call of show.
        std::string file = "Shared";
    };

    SharedParameterTexts() { os::Process::instance().programFolder().set(folder.path()); }
    ~SharedParameterTexts() override { os::Process::instance().programFolder().reset(); }

    void writeDictionary(const std::string& languages) {
        folder.writeFile("XMLData/Shared.xml", "<DTMDictionary>" + languages + "</DTMDictionary>");
    }

    // Copies the five texts into plain strings in a fixed order: prompt, description, help, value
    // list, command error list. The expected lists below follow this order.
    static std::vector<std::string> textsOf(const dtm::clsDataElement& e) {
        return {e.Prompt, e.Description, e.HelpText, e.ValueList, e.CmdErrList};
    }

    testsupport::ProgramFolder folder;
    kpm::DictionaryCache files;
};

TEST_F(SharedParameterTexts, everyInstanceGetsItsLanguagesTextsWhateverOthersDid) {
    writeDictionary(R"(<language id="9"><section name="parameters">
          <entry key="A" label="Mode" description="The mode" help="Help" valueList="0:Off|1:On"
                 cmdErrList="5:Too few"/>
          <entry key="B" label="Unit"/>
          <entry key="C" label="Only here"/>
        </section></language>
        <language id="7"><section name="parameters">
          <entry key="A" label="Betriebsart" valueList="0:Aus|1:An"/>
          <entry key="B" label="Einheit" help="Hilfe"/>
        </section></language>)");
    const std::vector<std::string> englishA{"Mode", "The mode", "Help", "0:Off|1:On", "5:Too few"};
    // Language 7 has only a label and a value list for "A". The description, help and error list
    // stay as the English load left them, so this expectation holds only after language 9 was
    // shown.
    const std::vector<std::string> germanA{"Betriebsart", "The mode", "Help", "0:Aus|1:An",
                                           "5:Too few"};

    Instance first(files);
    auto firstA = first.add("A");
    auto firstB = first.add("B");
    first.show(9);
    EXPECT_EQ(textsOf(*firstA), englishA);
    EXPECT_EQ(firstB->Prompt, "Unit");

    // What the first instance changes in its elements does not reach the next one; an element
    // the first one lacks gets its texts too, an element without an entry keeps its own.
    firstA->Prompt = "changed by the first instance";
    // Made after the first instance loaded the file and changed a prompt, so a change that had
    // leaked into the shared cache would show up here.
    Instance second(files);
    auto secondA = second.add("A");
    auto secondC = second.add("C");
    auto secondD = second.add("D");
    secondD->Prompt = "own";
    second.show(9);
    EXPECT_EQ(textsOf(*secondA), englishA);
    EXPECT_EQ(secondC->Prompt, "Only here");
    EXPECT_EQ(secondD->Prompt, "own");

    // A language switch gives that language's texts and keeps a text the language lacks, and
    // back again gives the first language's texts, in either instance.
    second.show(7);
    EXPECT_EQ(textsOf(*secondA), germanA);
    EXPECT_EQ(secondC->Prompt, "Only here");
    first.show(7);
    EXPECT_EQ(textsOf(*firstA), germanA);
    // The German entry of "B" brings a help text that the English one never had.
    EXPECT_EQ(textsOf(*firstB), (std::vector<std::string>{"Einheit", "", "Hilfe", "", ""}));
    first.show(9);
    EXPECT_EQ(textsOf(*firstA), englishA);
    // Going back does not undo that: the English entry of "B" has no help, so "Hilfe" stays beside
    // "Unit". The texts thus depend on the languages shown before, not on the current one alone.
    EXPECT_EQ(textsOf(*firstB), (std::vector<std::string>{"Unit", "", "Hilfe", "", ""}));

    // A dictionary file changed since it was read gives its new texts to the instances that
    // load it; an instance that keeps the old one keeps the old texts.
    writeDictionary(R"(<language id="9"><section name="parameters">
          <entry key="A" label="New mode"/></section></language>)");
    // The time is moved on by two seconds so that the rewritten file has a clearly different time
    // even if both writes fall within one tick of the file system's clock.
    const auto file = folder.path() / "XMLData" / "Shared.xml";
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                               std::chrono::seconds(2));
    Instance third(files);
    auto thirdA = third.add("A");
    third.show(9);
    // The third instance has never loaded anything, so it reads the new file. The attributes
    // missing there are empty, since no earlier text exists to keep.
    EXPECT_EQ(textsOf(*thirdA), (std::vector<std::string>{"New mode", "", "", "", ""}));
    // Emptied first, so that the following check can pass only if the texts are really applied
    // again. The second instance can still select language 9 in the document it holds, so it does
    // not load the new file.
    secondA->Prompt = "";
    second.show(9);
    EXPECT_EQ(textsOf(*secondA), englishA);
}

// The instances are given the very texts of the process's table; a text set in one element (as
// the rules set lists, again and again) is that element's own: neither another instance's
// element, nor the table, nor an instance made later sees it, and a language switch replaces it
// with the language's text.
TEST_F(SharedParameterTexts, aTextSetInOneElementIsItsOwnUntilTheLanguageIsSwitched) {
    writeDictionary(R"(<language id="9"><section name="parameters">
          <entry key="A" label="Mode" description="The mode" help="Help" valueList="0:Off|1:On"
                 cmdErrList="5:Too few"/>
          <entry key="B" label="Unit"/>
        </section></language>
        <language id="7"><section name="parameters">
          <entry key="A" label="Betriebsart" valueList="0:Aus|1:An"/>
        </section></language>)");
    const std::vector<std::string> englishA{"Mode", "The mode", "Help", "0:Off|1:On", "5:Too few"};
    Instance first(files);
    Instance second(files);
    auto firstA = first.add("A");
    auto secondA = second.add("A");
    auto secondB = second.add("B");
    first.show(9);
    second.show(9);
    // Equal content would not be enough here: sharedWith asks whether both elements use the same
    // stored text. That is what makes the checks below meaningful, since an assignment must now
    // part the two.
    EXPECT_TRUE(firstA->ValueList.sharedWith(secondA->ValueList));
    EXPECT_TRUE(firstA->Prompt.sharedWith(secondA->Prompt));

    // The text is set twice, first from a literal over a shared text and then from a std::string
    // over the element's own. Both ways must leave the shared text untouched.
    secondA->ValueList = "0:Set by a rule";
    secondA->ValueList = std::string("0:Set again by a rule, in the element's own text");
    secondA->Prompt = "";
    secondA->CmdErrList = std::string("5:Own");
    secondB->Prompt = "Own unit";
    EXPECT_EQ(secondA->ValueList, "0:Set again by a rule, in the element's own text");
    EXPECT_EQ(textsOf(*firstA), englishA);
    // Takes its texts only after the assignments above, so it would show a change that had got
    // into the table.
    Instance third(files);
    auto thirdA = third.add("A");
    auto thirdB = third.add("B");
    third.show(9);
    EXPECT_EQ(textsOf(*thirdA), englishA);
    EXPECT_EQ(thirdB->Prompt, "Unit");

    // The switch gives the language's texts and keeps those it lacks; back again gives the
    // first language's texts in place of the ones set.
    secondA->Description = "own description";
    second.show(7);
    // Language 7 supplies the label and the value list, so those replace what was set. It has no
    // description, help or error list for "A", so the own description and "5:Own" remain, next to
    // the English help.
    EXPECT_EQ(textsOf(*secondA), (std::vector<std::string>{"Betriebsart", "own description", "Help",
                                                           "0:Aus|1:An", "5:Own"}));
    EXPECT_EQ(secondB->Prompt, "Own unit");
    second.show(9);
    // Language 9 has all five attributes, so nothing set by hand is left. The same goes for the
    // prompt of "B", which survived language 7 only because that has no entry for it.
    EXPECT_EQ(textsOf(*secondA), englishA);
    EXPECT_EQ(secondB->Prompt, "Unit");
    EXPECT_EQ(textsOf(*firstA), englishA);
}

// Copies of an element share its texts until one of them is given its own.
TEST_F(ElementFactory, copiesOfAnElementShareItsTextsUntilOneIsAssigned) {
    // The prototype is made directly, without the factory, and is not filed in a data set.
    auto prototype = std::make_shared<clsDataElement>();
    prototype->Name = "CMD1/mode";
    prototype->ValueList = "0:Off|1:On|2:A list longer than a string keeps inline";
    prototype->HelpText = "Help";
    const std::vector<std::shared_ptr<const clsDataElement>> prototypes{prototype};
    // CopyDataElements gets no data set, so the copies are not filed under their key. That is why
    // two copies with the same name can exist side by side.
    auto copies = dtm::CopyDataElements(prototypes);
    auto more = dtm::CopyDataElements(prototypes);
    ASSERT_EQ(copies.size(), 1u);
    clsDataElement& copy = *copies[0];
    clsDataElement& other = *more[0];
    EXPECT_TRUE(copy.ValueList.sharedWith(prototype->ValueList));
    EXPECT_TRUE(other.ValueList.sharedWith(prototype->ValueList));

    // One copy assigns a text and the other clears one; either must give up sharing for that text
    // alone. The other texts and the prototype stay as they were.
    copy.ValueList = "0:Own";
    other.HelpText.clear();
    EXPECT_EQ(copy.ValueList, "0:Own");
    EXPECT_EQ(copy.HelpText, "Help");
    EXPECT_EQ(other.ValueList, prototype->ValueList);
    EXPECT_TRUE(other.HelpText.empty());
    EXPECT_EQ(prototype->ValueList, "0:Off|1:On|2:A list longer than a string keeps inline");
    EXPECT_EQ(prototype->HelpText, "Help");
    // This call does get a data set. It shares the text of the copy it was made from, "0:Own", not
    // that of the prototype.
    const auto filed = dtm::CopyDataElement(parameters(), copy);
    EXPECT_TRUE(filed->ValueList.sharedWith(copy.ValueList));
}

// A dictionary that does not tell its document's owner: every entry is looked up as it stands.
class UnsharedDictionary : public kpm::Dictionary {
public:
    // Keeps a reference, so the inner dictionary has to outlive this one. The overrides pass each
    // call on unchanged; what differs is only what the base class answers for itself.
    explicit UnsharedDictionary(kpm::Dictionary& inner) : m_inner(inner) {}
    const pugi::xml_document* Document() const override { return m_inner.Document(); }
    bool Load(kpm::DTMContext& context, const std::string& name) override {
        return m_inner.Load(context, name);
    }
    bool SelectLanguage(int32_t languageId, bool flag) override {
        return m_inner.SelectLanguage(languageId, flag);
    }
    int32_t CurrentLanguage() const override { return m_inner.CurrentLanguage(); }
    Variant Lookup(const Variant& section, const std::string& key,
                   const std::string& attribute) const override {
        return m_inner.Lookup(section, key, attribute);
    }
    pugi::xml_node GetSection(const std::string& name) const override {
        return m_inner.GetSection(name);
    }
    pugi::xml_node FindEntry(pugi::xml_node section, const std::string& key) const override {
        return m_inner.FindEntry(section, key);
    }

private:
    kpm::Dictionary& m_inner;
};

TEST_F(SharedParameterTexts, theShippedDictionaryGivesWhatLookingEveryEntryUpGives) {
    // The reference side: a dictionary without the shared cache, wrapped so that its entries are
    // looked up one at a time. The expected texts come from this path.
    kpm::RuntimeDictionary reference;
    UnsharedDictionary unshared(reference);
    testsupport::FakeContext looked;
    looked.useDictionary(unshared);
    ASSERT_TRUE(unshared.Load(looked, "DTMDictionary"));
    Instance first(files);
    Instance second(files);
    // Has to be set before the first call of show, which loads the file named here.
    first.file = second.file = "DTMDictionary";

    // Every key of every language, and one no language has.
    std::set<std::string> keys{"~/NoEntry"};
    // The load went through the wrapper into the reference dictionary, so its document is
    // available here. The query takes the keys of all languages, as one language may lack an entry
    // that another has.
    for (const pugi::xpath_node& key : reference.Document()->select_nodes(
             "/DTMDictionary/language/section[@name='parameters']/entry/@key")) {
        // The set drops keys that occur in several languages, which would otherwise fail as
        // duplicates when filed.
        keys.insert(key.attribute().value());
    }
    // Guards against an empty or nearly empty dictionary, with which the comparisons below would
    // pass without testing much.
    ASSERT_GT(keys.size(), 100U);
    // All three data sets are filled in the same order, and the factory files at the end, so their
    // text lists can be compared position by position.
    for (const std::string& key : keys) {
        dtm::NewDataElement(looked.dataSet(), key, Variant(), ElementValueType::evtUInt8, -1);
        first.add(key);
        second.add(key);
    }
    const auto textsIn = [](testsupport::FakeContext& context) {
        std::vector<std::vector<std::string>> texts;
        for (const auto& item : context.dataSet().Elements()) {
            // The data set holds elements of a base type; only those with texts are collected.
            if (const auto* e = dynamic_cast<const dtm::clsDataElement*>(item.get())) {
                texts.push_back(textsOf(*e));
            }
        }
        return texts;
    };
    // Texts missing in a language stay from the one before, so all sides must go through the same
    // sequence. Returning to 9 also tests what is left over from 7.
    for (const int32_t language : {9, 7, 9}) {
        SCOPED_TRACE("language " + std::to_string(language));
        ASSERT_TRUE(unshared.SelectLanguage(language, false));
        dtm::LoadParameterTexts(looked, dtm::RuleHooks{});
        first.show(language);
        second.show(language);
        const auto expected = textsIn(looked);
        ASSERT_EQ(expected.size(), keys.size());
        EXPECT_EQ(textsIn(first.context), expected);
        EXPECT_EQ(textsIn(second.context), expected);
    }
}

TEST_F(SharedParameterTexts, entriesReadFromTheFileGiveWhatTheSectionsNodesGive) {
    // Sections whose texts read as written, and ones with texts the parser changes (references,
    // white space, control characters, a "<"), which are read from the section's nodes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", R"(<entry key="A" label="Mode" help="Help"/><entry key="B" label='Unit'/>)"},
        {"first of a key and of an attribute",
         R"(<entry key="A" label="First" label="Second" help=""/><entry key="A" label="Later"/>)"},
        {"comments, text and nested elements",
         "<!-- <entry key=\"A\" label=\"Commented\"/> -->text > here"
         R"(<group><entry key="A" label="Nested"/></group>)"
         R"(<entry key="B" label="Open">body<entry key="C" label="Inner"/></entry>)"
         R"(<entry label="No key"/><entry key="C" label="a &gt; b" help="x>y"/>)"},
        {"references", R"(<entry key="A" label="a &lt;b&gt; &amp; &#65;&#x42; &quot;q&quot;"/>)"},
        {"white space", "<entry key=\"A\" label=\"tab\there\" help=\"two\r\nlines\nend\"/>"},
        {"elsewhere", "<entry key=\"A\" label=\"Plain\"/><other note=\"line\nbreak\"/>"},
        {"past the first sixteen bytes",
         "<entry key=\"A\" label=\"A text of more than sixteen bytes\twith a tab\"/>"
         R"(<entry key="B" label="Sixteen bytes and more, then &amp; a reference"/>)"},
        {"a less-than sign", R"(<entry key="A" label="Plain"/><entry key="B" label="a < b"/>)"},
        {"a reference at the end of a sixteen-byte run",
         R"(<entry key="A" label="0123456789abcde&amp;" help="x"/>)"},
        {"a tab at the start of a sixteen-byte run",
         "<entry key=\"A\" label=\"x\" help=\"0123456789abcdef\tg\"/>"},
        {"quotes of the other kind, white space between the attributes",
         R"(<entry key="A" label='say "hi"' help="it's"/>)"
         "<entry key=\"B\" "
         "label=\"0123456789abcdef\"\n\thelp=\"0123456789abcdefghijklmnopqrstu&lt;\"/>"},
        {"no entries", "<other/>"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        // Each case gets its own file name, since all of them go through the one cache of the
        // fixture.
        const std::string file = "Case" + std::to_string(i);
        folder.writeFile("XMLData/" + file + ".xml",
                         R"(<DTMDictionary><language id="9"><section name="parameters">)" +
                             cases[i].second + "</section></language></DTMDictionary>");
        kpm::RuntimeDictionary reference;
        UnsharedDictionary unshared(reference);
        testsupport::FakeContext looked;
        looked.useDictionary(unshared);
        ASSERT_TRUE(unshared.Load(looked, file));
        ASSERT_TRUE(unshared.SelectLanguage(9, false));
        Instance instance(files);
        instance.file = file;
        // Pairs of the element filled by the reference and the one filled through the cache, in
        // the order of the keys, so index 0 is "A".
        std::vector<
            std::pair<std::shared_ptr<dtm::clsDataElement>, std::shared_ptr<dtm::clsDataElement>>>
            elements;
        // No case has an entry for "D", so each case also covers an element that finds nothing.
        for (const std::string key : {"A", "B", "C", "D"}) {
            elements.emplace_back(dtm::NewDataElement(looked.dataSet(), key, Variant(),
                                                      ElementValueType::evtUInt8, -1),
                                  instance.add(key));
        }
        dtm::LoadParameterTexts(looked, dtm::RuleHooks{});
        instance.show(9);
        for (const auto& [expected, actual] : elements) {
            EXPECT_EQ(textsOf(*actual), textsOf(*expected)) << expected->Name;
        }
        // Agreement alone would not show a mistake that both ways have in common, so this case is
        // also checked against a written result: &#65; is "A" and &#x42; is "B".
        if (cases[i].first == "references") {
            EXPECT_EQ(elements[0].second->Prompt, "a <b> & AB \"q\"");
        }
    }
}

TEST(PostEditParameter, changesNothing) {
    testsupport::FakeContext context;
    auto e = dtm::NewDataElement(context.dataSet(), "~/Edited", Variant(int32_t{3}),
                                 ElementValueType::evtInt32, -1);
    // The transient value is set to 4 while the initial value is 3, so a reset to the initial
    // value would be noticed as well.
    e->TransientValue = Variant(int32_t{4});
    dtm::PostEditParameter(*e, context.dataSet());
    EXPECT_EQ(e->TransientValue, Variant(int32_t{4}));
    // Neither filing the element nor the call itself leaves a notification in the data set.
    EXPECT_TRUE(context.dataSet().notifications().empty());
}

} // namespace
