/*
 * Checks how dtm::clsDataModel reports its identity, builds its unit table and data set, switches
 * language, and turns element changes into rule calls and a data-set state. CreateModel has to
 * come first: it makes the unit table that SetLanguage then overlays with the dictionary's unit
 * texts. In the change tests a notification sent through the data set reaches the rule, the
 * element and its nesting level are recorded, and the state is written once the outermost change
 * has ended. The language tests work on a real dictionary file, found through a program folder
 * that is set for the whole process and given back afterwards.
 */
#include "DataModelFixture.h"

#include "base/Error.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/Units.h"
#include "kpm/DictionaryCache.h"
#include "kpm/HARTUnits.h"
#include "kpm/RuntimeDictionary.h"
#include "os/Process.h"
#include "support/ProgramFolder.h"
#include "support/VbAssertions.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace datamodeltest {
namespace {

using dtm::ElementValueType;

// The version is compared with the text made from the product's own settings, so raising the
// version does not break the test. The date only has to differ from the default Date, which is
// what a build comment that holds no date gives.
TEST(DataModelIdentity, answersTheProductsVersionInformation) {
    dtm::clsDataModel model{dtm::RuleHooks{}};
    EXPECT_EQ(model.DTMDescriptor(), "FDT1.2-DTM for MVC340 HART");
    EXPECT_EQ(model.DTMVendor(), "Flow Instruments");
    EXPECT_FALSE(model.DTMName().empty());
    EXPECT_EQ(model.DTMVersion(), dtm::versionText(dtm::productVersionInformation()));
    EXPECT_NE(model.DTMDate(), vb::Variant(vb::Date{}));
}

// Major 1, Minor 1, Build 0 and Revision 7 give "1.1.7": the build number does not appear in the
// text. The date is read from the comments field, and an empty or unreadable comment gives the
// default Date instead of an error.
TEST(DataModelIdentity, givesVersionAndDateFromTheBuildSettings) {
    struct Case {
        const char* comments;
        vb::Date date;
    };
    // 46375 is the day number of the first text in the Automation date count, where whole days are
    // the integer part and midnight has no fraction.
    const Case cases[] = {
        {"2026-12-19", vb::Date{46375.0}},
        {"", vb::Date{}},
        {"built on a sunny day", vb::Date{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments);
        dtm::VersionInformation version;
        version.Major = 1;
        version.Minor = 1;
        version.Build = 0;
        version.Revision = 7;
        version.Comments = c.comments;
        dtm::clsDataModel model{dtm::RuleHooks{}, version};
        EXPECT_EQ(model.DTMVersion(), "1.1.7");
        EXPECT_EQ(model.DTMDate(), vb::Variant(c.date));
    }
}

class DataModelCreation : public DataModelFixture {};

// The fixture has already run CreateModel, so this looks at its results: one dictionary load, a
// filled unit table, a data set in the created state and the three communication settings.
TEST_F(DataModelCreation, buildsTheUnitTableTheCatalogueAndTheSettings) {
    EXPECT_EQ(context.dictionary().loads(), 1);
    ASSERT_NE(model.HARTUnits(), nullptr);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "Pulse/s");
    EXPECT_EQ(model.HARTUnits()->GetUnitText(46), "bbl");
    // The factor is compared exactly, without a tolerance, so a conversion that loses the last
    // bits on its way through the base unit fails here.
    EXPECT_EQ(model.HARTUnits()->Convert(1.0, 28 /* m3/s */, 46), 6.28981077);
    EXPECT_TRUE(dataSet.Contains("DevState"));
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssCreated);
    EXPECT_EQ(context.communicationManager().settingA(), 3);
    EXPECT_EQ(context.communicationManager().settingB(), 1);
    EXPECT_EQ(context.communicationManager().settingC(), 2);
}

// CreateModel may run again on a model in use. The altered unit text shows that table edits do not
// survive, the equal count shows that the elements are not filed twice, and the invalid state set
// beforehand shows that the state is put back to created.
TEST_F(DataModelCreation, aSecondBuildStartsFromANewUnitTableAndTheSameElements) {
    model.HARTUnits()->SetUnitText(249, "changed");
    const int32_t count = dataSet.Count();
    dataSet.put_DataSetState(kpm::DataSetState::dssInvalid);
    model.CreateModel(context);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "Pulse/s");
    EXPECT_EQ(dataSet.Count(), count);
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssCreated);
}

// Until CreateModel has run the table pointer is null, so a caller that may come earlier has to
// test it.
TEST(DataModelWithoutCatalogue, hasNoUnitTableBeforeTheModelIsBuilt) {
    dtm::clsDataModel model{dtm::RuleHooks{}};
    EXPECT_EQ(model.HARTUnits(), nullptr);
}

// The language switch with the runtime's dictionary read from a private program folder.
class DataModelLanguage : public DataModelFixture {
protected:
    // The folder has to be set before the dictionary is used, because the file is looked up below
    // it. The base constructor has already built the model, otherwise there would be no unit table
    // to write to here. The odd text for code 19 lets the tests see whether a language load
    // replaced it.
    DataModelLanguage() {
        os::Process::instance().programFolder().set(folder.path());
        writeDictionary(
            R"(<entry key="unit249" text="Impulse/s"/><entry key="unit19" text="m3/h"/>)");
        context.useDictionary(dictionary);
        model.HARTUnits()->SetUnitText(19, "cubic metres per hour");
    }
    // The program folder belongs to the process, so without the reset later tests would look for
    // their files in a folder that served this test alone.
    ~DataModelLanguage() override { os::Process::instance().programFolder().reset(); }

    // A dictionary of English and German whose German block holds the unit entries given.
    void writeDictionary(const std::string& germanUnits) {
        // The English block has an entry for code 249 only. A switch from German to English
        // therefore leaves code 19 with whatever text it had.
        folder.writeFile("XMLData/DTMDictionary.xml",
                         R"(<?xml version="1.0" encoding="utf-8"?><DTMDictionary>)"
                         R"(<language id="9"><section name="hart_units">)"
                         R"(<entry key="unit249" text="Pulse/s"/></section></language>)"
                         R"(<language id="7"><section name="hart_units">)" +
                             germanUnits + R"(</section></language></DTMDictionary>)");
    }

    testsupport::ProgramFolder folder;
    // Handed to the context in the constructor, and also used directly by the tests to load a
    // rewritten file or to look up the expected texts.
    kpm::RuntimeDictionary dictionary;
};

TEST_F(DataModelLanguage, selectsThePrimaryLanguageAndLoadsItsUnitTexts) {
    // The primary language is the low ten bits of the Windows language id: 1031 is 1024 + 7, which
    // selects the block with id 7.
    model.SetLanguage(context, 1031);
    EXPECT_EQ(dictionary.CurrentLanguage(), 7);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "Impulse/s");
    EXPECT_EQ(model.HARTUnits()->GetUnitText(19), "m3/h");
    // A defined unit without entry keeps its text.
    EXPECT_EQ(model.HARTUnits()->GetUnitText(46), "bbl");
    EXPECT_TRUE(context.reports().empty());
}

// The model compares primary languages, not full ids. 2055 is 2048 + 7 and so German again, and
// the edited text survives because nothing is loaded. 1033 is 1024 + 9, a real change, which loads
// the English text over the edit.
TEST_F(DataModelLanguage, switchesOnlyWhenThePrimaryLanguageChanges) {
    model.SetLanguage(context, 1031);
    model.HARTUnits()->SetUnitText(249, "kept");
    model.SetLanguage(context, 2055); // also German
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "kept");
    model.SetLanguage(context, 1033);
    EXPECT_EQ(dictionary.CurrentLanguage(), 9);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "Pulse/s");
}

// 1036 gives primary language 12, which has no block. The dictionary stays at 7 and no error is
// reported, yet the texts are loaded again, so the edit of code 249 is lost.
TEST_F(DataModelLanguage, aLanguageTheDictionaryLacksReloadsTheTextsOfTheLanguageItKeeps) {
    model.SetLanguage(context, 1031);
    model.HARTUnits()->SetUnitText(249, "changed");
    model.SetLanguage(context, 1036); // French: not in the dictionary
    EXPECT_TRUE(context.reports().empty());
    EXPECT_EQ(dictionary.CurrentLanguage(), 7);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "Impulse/s");
    // The id is remembered: the same language again does nothing.
    model.HARTUnits()->SetUnitText(249, "changed");
    // The model now remembers 12 although the dictionary is at 7. Comparing with the dictionary's
    // language instead would reload here and overwrite the edit.
    model.SetLanguage(context, 1036);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(249), "changed");
}

// A failed switch must not be remembered as done. The second call passes the same id 1031 and
// still loads the texts, because the first one ended in an error; the report count staying at 1
// shows that it succeeded.
TEST_F(DataModelLanguage, reportsAFailedSwitchAndTriesTheSameLanguageAgain) {
    writeDictionary(R"(<entry key="unit19"/>)"); // an entry without text
    // Rewriting the file does not alter what the dictionary holds in memory, so it has to be
    // loaded again before the switch.
    dictionary.Load(context, "DTMDictionary");
    model.SetLanguage(context, 1031);
    EXPECT_EQ(context.reports(), std::vector<std::string>{"Error setting LanguageId 7"});

    writeDictionary(R"(<entry key="unit19" text="m3/h"/>)");
    dictionary.Load(context, "DTMDictionary");
    model.SetLanguage(context, 1031);
    EXPECT_EQ(context.reports().size(), 1u);
    EXPECT_EQ(model.HARTUnits()->GetUnitText(19), "m3/h");
}

// The expected table is made the slow way, one look-up for each code, and compared with what
// SetLanguage made of the same starting table. This leaves the model free to walk the section in
// another way as long as the result is the same.
TEST_F(DataModelLanguage, eachDefinedCodeWithAnEntryHasItsTextAsIfEveryCodeWereGivenItsTextInTurn) {
    // Entries of codes the table changed (19, 249), of standard codes with their own text (17)
    // and another (41), of a code the table does not define (203); 46 and 16 have none.
    writeDictionary(R"(<entry key="unit249" text="Impulse/s"/><entry key="unit19" text="m3/h"/>)"
                    R"(<entry key="unit17" text="L/min"/><entry key="unit41" text="Liter"/>)"
                    R"(<entry key="unit203" text="undefined"/>)");
    dictionary.Load(context, "DTMDictionary");
    // Defines a further code with an empty text and no dictionary entry, so the comparison below
    // also covers a unit that was added after the table was built.
    model.HARTUnits()->AddUnit(240, 3.6e6, 0, "LITER/HR_", "");
    model.HARTUnits()->SetUnitText(16, "gallons a minute");
    // A copy by value, taken before the switch. A reference would follow the model's table and
    // make the expected result equal to the actual one.
    const kpm::HARTUnits before = *model.HARTUnits();
    model.SetLanguage(context, 1031);
    ASSERT_TRUE(context.reports().empty());

    kpm::HARTUnits expected = before;
    const pugi::xml_node section = dictionary.GetSection("hart_units");
    for (int32_t code = 1; code <= 255; ++code) {
        const pugi::xml_node entry = dictionary.FindEntry(section, "unit" + std::to_string(code));
        // A code counts as defined when it has a unit key. Code 203 has an entry but no key, so
        // its text is not taken over and the code stays undefined.
        if (!expected.GetUnitKey(code).empty() && entry) {
            expected.SetUnitText(code, entry.attribute("text").value());
        }
    }
    // Starts at 0, one below the loop that applies the texts, to show that code 0 is left as it
    // was.
    for (int32_t code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(model.HARTUnits()->IsDefined(code), expected.IsDefined(code));
        EXPECT_EQ(model.HARTUnits()->GetUnitText(code), expected.GetUnitText(code));
        EXPECT_EQ(model.HARTUnits()->GetUnitKey(code), expected.GetUnitKey(code));
    }
    EXPECT_EQ(model.HARTUnits()->GetUnitText(41), "Liter");
    EXPECT_EQ(model.HARTUnits()->GetUnitText(16), "gallons a minute");
    EXPECT_FALSE(model.HARTUnits()->IsDefined(203));
    // The version differs after a text change, so a holder of the old number can tell that texts
    // it kept are out of date.
    EXPECT_NE(model.HARTUnits()->Version(), before.Version()) << "the texts changed";
}

// The unit texts of sections of every shape are those a look-up of "unit" and each code in the
// section's node gives, code by code in ascending order, up to a defined code whose entry has
// no text (which fails the switch).
TEST_F(DataModelLanguage, unitTextsOfEveryShapeOfSectionAreThoseTheLookUpOfEachCodeGives) {
    // Each pair is a name for the trace and the content of the German section. An entry counts
    // only when its key is exactly "unit" and the plain decimal code, so "unit019" and "Unit19"
    // match nothing. Of repeated entries or attributes the first wins: code 19 gets "first", and
    // the entry with two key attributes belongs to 17. Nested entries and other element names are
    // passed over.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"keys of other shapes",
         R"(<entry key="unit019" text="a"/><entry key="unit+17" text="b"/><entry key="unit 16"/>)"
         R"(<entry key="unit19 " text="c"/><entry key="Unit19" text="d"/><entry key="unit0"/>)"
         R"(<entry key="unit256" text="e"/><entry key="unit1234"/><entry key="unit"/>)"
         R"(<entry key="unit2x" text="f"/><entry key="unit249" text="kept"/>)"},
        {"first of a key, of a text and of the key attribute",
         R"(<entry key="unit19" text="first" text="second"/><entry key="unit19" text="later"/>)"
         R"(<entry text="after" key="unit17" key="unit16"/><entry key="unit16" text="own"/>)"
         R"(<entry text="no key"/>)"},
        {"other elements and nesting",
         R"(<other key="unit19" text="other"/><group><entry key="unit17" text="nested"/></group>)"
         R"(<entry key="unit16" text="outer"><entry key="unit41" text="inner"/></entry>)"
         "<!-- <entry key=\"unit46\" text=\"commented\"/> --> text"},
        {"texts the parser changes",
         "<entry key=\"unit19\" text=\"m&#179;/h &amp; more\"/>"
         "<entry key=\"unit17\" text=\"L/\tmin\"/><entry key=\"unit16\" text=\"a < b\"/>"},
        {"an entry without a text after others",
         R"(<entry key="unit16" text="first"/><entry key="unit19"/><entry key="unit17" text="x"/>)"},
        {"an entry without a text of an undefined code", R"(<entry key="unit203"/>)"},
        {"no entries", ""},
    };
    for (const auto& [name, units] : cases) {
        SCOPED_TRACE(name);
        writeDictionary(units);
        ASSERT_TRUE(dictionary.Load(context, "DTMDictionary"));
        // A new model for each case, because a model that already stands at German would skip the
        // switch and load nothing.
        dtm::clsDataModel local{dtm::RuleHooks{}};
        local.CreateModel(context);
        const kpm::HARTUnits before = *local.HARTUnits();
        // The context collects reports over all the cases, so the check below looks at the
        // increase and not at the total.
        const std::size_t reports = context.reports().size();
        local.SetLanguage(context, 1031);

        kpm::HARTUnits expected = before;
        bool fails = false;
        const pugi::xml_node section = dictionary.GetSection("hart_units");
        // Codes go upwards whatever the order in the file. With entries for 16, 19 (no text) and
        // 17, code 16 gets "first", 17 gets "x" although it stands last, and then 19 ends the
        // loop.
        for (int32_t code = 1; code <= 255 && !fails; ++code) {
            const pugi::xml_node entry =
                dictionary.FindEntry(section, "unit" + std::to_string(code));
            // An undefined code is skipped before its text is looked at, so the entry for 203
            // without a text does not fail the switch.
            if (expected.GetUnitKey(code).empty() || !entry) {
                continue;
            }
            if (const pugi::xml_attribute text = entry.attribute("text")) {
                expected.SetUnitText(code, text.value());
            } else {
                fails = true;
            }
        }
        EXPECT_EQ(context.reports().size(), reports + (fails ? 1U : 0U));
        // Runs for failed switches too: texts set before the failing code stay, and later codes
        // keep their old ones. There is no return to the former table.
        for (int32_t code = 0; code <= 255; ++code) {
            EXPECT_EQ(local.HARTUnits()->GetUnitText(code), expected.GetUnitText(code)) << code;
        }
    }
}

// Instances that share the parsed files must still have separate unit tables and language choices,
// and a file changed on disk must not reach an instance that loaded the earlier content.
TEST_F(DataModelLanguage, instancesOverOneParsedFileEachGetTheTextsOfTheirLanguageAndFile) {
    // Two more instances of the process, reading the dictionary files the process keeps.
    kpm::DictionaryCache files;
    struct Instance {
        explicit Instance(kpm::DictionaryCache& files) : dictionary(&files) {
            context.useDictionary(dictionary);
            model.CreateModel(context);
        }
        // Declared before the context, which is given a reference to it, so that it is destroyed
        // after the context.
        kpm::RuntimeDictionary dictionary;
        testsupport::FakeContext context;
        dtm::clsDataModel model{dtm::RuleHooks{}};
    };
    Instance first(files);
    first.model.SetLanguage(first.context, 1031);
    EXPECT_EQ(first.model.HARTUnits()->GetUnitText(249), "Impulse/s");
    // An edit in the first instance's table. If it were written through to the shared file data,
    // the second instance would read it below.
    first.model.HARTUnits()->SetUnitText(249, "changed by the first");
    Instance second(files);
    second.model.SetLanguage(second.context, 1031);
    EXPECT_EQ(second.model.HARTUnits()->GetUnitText(249), "Impulse/s");
    EXPECT_EQ(second.model.HARTUnits()->GetUnitText(19), "m3/h");
    second.model.SetLanguage(second.context, 1033);
    EXPECT_EQ(second.model.HARTUnits()->GetUnitText(249), "Pulse/s");
    // The English block has no entry for code 19, so the German text stays in place after the
    // switch.
    EXPECT_EQ(second.model.HARTUnits()->GetUnitText(19), "m3/h");

    // A changed file gives its texts to the instance that loads it.
    writeDictionary(R"(<entry key="unit249" text="Imp./s"/>)");
    const auto file = folder.path() / "XMLData" / "DTMDictionary.xml";
    // Moves the time stamp on by two seconds. The two writes may fall within one tick of the file
    // system's clock, and the cache could then take the rewritten file for the one it holds.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                               std::chrono::seconds(2));
    Instance third(files);
    third.model.SetLanguage(third.context, 1031);
    EXPECT_EQ(third.model.HARTUnits()->GetUnitText(249), "Imp./s");
    // Going to English and back forces a fresh load of the German texts; asking for German at once
    // would do nothing. The texts come from the content this instance loaded at its start.
    first.model.SetLanguage(first.context, 1033);
    first.model.SetLanguage(first.context, 1031);
    EXPECT_EQ(first.model.HARTUnits()->GetUnitText(249), "Impulse/s") << "its file as it loaded it";
}

// Models can be built from a shared pointer to one rule table or from a table of their own.
// Sharing must not mix their state, and replacing a rule in a copy must not reach the models on
// the shared table.
TEST(DataModelRuleTable, modelsOfOneTableKeepTheirOwnStateAndASubstituteStaysWithItsModel) {
    std::vector<std::string> calls;
    dtm::RuleHooks hooks;
    hooks.DefineUserUnits = [&](kpm::DataSet&, bool) { calls.emplace_back("shared"); };
    const auto table = std::make_shared<const dtm::RuleHooks>(hooks);
    dtm::RuleHooks copy = *table;
    copy.DefineUserUnits = [&](kpm::DataSet&, bool) { calls.emplace_back("substitute"); };
    dtm::clsDataModel first{table};
    dtm::clsDataModel substituted{copy};
    dtm::clsDataModel second{table};
    // Equal addresses show that both models refer to one table and do not each hold a copy.
    EXPECT_EQ(&first.hooks(), &second.hooks());
    for (dtm::clsDataModel* model : {&first, &substituted, &second}) {
        testsupport::FakeContext context;
        model->CreateModel(context);
        model->SetLanguage(context, 1033);
    }
    // Both calls for a model come from its single SetLanguage. CreateModel does not call this
    // rule: in the next test the rule throws at its first call, and one CreateModel with two
    // switches counts 2.
    EXPECT_EQ(calls, (std::vector<std::string>{"shared", "shared", "substitute", "substitute",
                                               "shared", "shared"}));

    // Rule state is owned by the model, so giving one to the first leaves the others without.
    first.ruleState() = std::make_unique<dtm::RuleState>();
    EXPECT_EQ(second.ruleState(), nullptr);
    EXPECT_EQ(substituted.ruleState(), nullptr);
}

// The error of a rule during the switch is caught and reported with the primary id, 2055 giving 7.
// As the id is not remembered after a failure, the second call tries again, hence two reports and
// two loads.
TEST(DataModelLanguageFailure, reportsAnErrorOfTheTextLoadingWithThePrimaryId) {
    testsupport::FakeContext context;
    int loads = 0;
    dtm::RuleHooks hooks;
    hooks.DefineUserUnits = [&](kpm::DataSet&, bool) {
        ++loads;
        vb::raise(vb::errInvalidProcedureCall, "no such element");
    };
    dtm::clsDataModel model{hooks};
    model.CreateModel(context);
    model.SetLanguage(context, 2055);
    model.SetLanguage(context, 2055);
    EXPECT_EQ(context.reports(), (std::vector<std::string>{"Error setting LanguageId 7",
                                                           "Error setting LanguageId 7"}));
    EXPECT_EQ(loads, 2);
}

// Without a unit table the switch cannot work, but the caller gets a report and no exception. 1033
// is reported as 9, its primary language.
TEST(DataModelLanguageFailure, reportsASwitchBeforeTheModelIsBuilt) {
    testsupport::FakeContext context;
    dtm::clsDataModel model{dtm::RuleHooks{}};
    EXPECT_NO_THROW(model.SetLanguage(context, 1033));
    EXPECT_EQ(context.reports(), std::vector<std::string>{"Error setting LanguageId 9"});
}

class DataModelChanges : public DataModelFixture {
protected:
    // Sends the change through the data set, the way the model is told of it. Called from inside a
    // rule, it gives a nested change one level deeper.
    void notify(const std::string& key) { dataSet.NotifyParameterChanged(*at(key), ""); }
    // A state no evaluation writes: shows whether the data-set state was evaluated.
    static constexpr kpm::DataSetState marker = kpm::DataSetState::dssReleased;
};

TEST_F(DataModelChanges, passesNestedChangesOneLevelDeeperAndEvaluatesTheStateOnceAtTheEnd) {
    bool evaluatedInside = false;
    // The marker is set inside the outermost rule. If the nested change evaluated the state on its
    // return, the marker would be gone when it is compared here; the valid state at the end comes
    // from the outermost change.
    rule = [&](dtm::clsDataElement& changed, kpm::DTMContext&, int32_t level) {
        if (changed.Name == "CMD148/language" && level == 1) {
            dataSet.put_DataSetState(marker);
            notify("CMD148/user_vol_text");
            evaluatedInside = dataSet.get_DataSetState() != marker;
        } else if (changed.Name == "CMD148/user_vol_text") {
            notify("CMD148/user_time_text");
        }
    };
    notify("CMD148/language");
    EXPECT_EQ(changes, (std::vector<Change>{{"CMD148/language", 1},
                                            {"CMD148/user_vol_text", 2},
                                            {"CMD148/user_time_text", 3}}));
    EXPECT_FALSE(evaluatedInside);
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
}

// An exception has to unwind the level counter at whichever depth it starts. A level left at 1
// would number the next change 2 and make it look nested, so its end would no longer evaluate the
// state.
TEST_F(DataModelChanges, aRuleErrorReachesTheCallerWithTheLevelBackAtZeroAndNoStateWritten) {
    struct Case {
        const char* failing;
        int32_t level;
    };
    const Case cases[] = {{"CMD148/language", 1}, {"CMD148/user_vol_text", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        rule = [&](dtm::clsDataElement& changed, kpm::DTMContext&, int32_t) {
            if (changed.Name == c.failing) {
                vb::raise(457, "rule failed");
            }
            if (changed.Name == "CMD148/language") {
                notify("CMD148/user_vol_text");
            }
        };
        dataSet.put_DataSetState(marker);
        EXPECT_VB_ERROR_TEXT(notify("CMD148/language"), 457, "rule failed");
        EXPECT_EQ(dataSet.get_DataSetState(), marker);
        // Looks at the last entry only, because the list also holds the outer change in the second
        // case. The failing element is in the list since the change is recorded before the rule
        // throws.
        EXPECT_EQ(changes.back(), (Change{c.failing, c.level}));

        // The rule is removed so that the following plain change can run to its end and show level
        // and state after the error.
        rule = nullptr;
        changes.clear();
        notify("VersionNr");
        EXPECT_EQ(changes, (std::vector<Change>{{"VersionNr", 1}})) << "the level is back at 0";
        EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
    }
}

// Input errors count only for an element that has a write command, and 0 is such a command while
// -1 stands for none. The acknowledge flag counts with or without one. Pending, changed and busy
// flags do not make the data set invalid.
TEST_F(DataModelChanges, aWrittenElementWithAnInputErrorOrAnyElementToAcknowledgeMakesItInvalid) {
    struct Case {
        int16_t writeCommand;
        int32_t flags;
        kpm::DataSetState state;
    };
    const Case cases[] = {
        {-1, 0, kpm::DataSetState::dssValid},
        {-1, dtm::sfRangeError, kpm::DataSetState::dssValid},
        {-1, dtm::sfNeedsAck, kpm::DataSetState::dssInvalid},
        {149, dtm::sfInvalidValue, kpm::DataSetState::dssInvalid},
        {149, dtm::sfInvalidChar, kpm::DataSetState::dssInvalid},
        {149, dtm::sfNeedsAck, kpm::DataSetState::dssInvalid},
        {149, dtm::sfPendingDownload | dtm::sfChanged | dtm::cecBusy, kpm::DataSetState::dssValid},
        {0, dtm::sfTooLong, kpm::DataSetState::dssInvalid},
    };
    auto probe = at("CMD148/user_vol_text");
    for (const Case& c : cases) {
        SCOPED_TRACE("write command " + std::to_string(c.writeCommand) + " flags " +
                     std::to_string(c.flags));
        probe->HARTParamWriteCommand = c.writeCommand;
        // Replaces the whole status word, so no flag of an earlier case is left over.
        probe->StatusFlags(c.flags);
        // The change reported is that of another element: the state depends on the flags in the
        // whole data set and not just on the element that changed.
        notify("VersionNr");
        EXPECT_EQ(dataSet.get_DataSetState(), c.state);
    }
}

TEST_F(DataModelChanges, theStateFollowsEveryWayAFlagOrTheWriteCommandChangesBetweenChanges) {
    // Each step changes one element in one way and then reports a change of another one.
    auto text = at("CMD148/user_vol_text");
    auto language = at("CMD148/language");
    text->HARTParamWriteCommand = 149;
    language->HARTParamWriteCommand = 149;
    struct Step {
        const char* what;
        std::function<void()> change;
        kpm::DataSetState state;
    };
    // The steps build on each other. The input error set in the fourth stays through the fifth,
    // where the missing write command hides it, and counts again in the sixth. Changing validity
    // alone does not remove it; clearing the status word does.
    const Step steps[] = {
        {"nothing set", [] {}, kpm::DataSetState::dssValid},
        {"acknowledge set", [&] { language->SetStatusFlag(dtm::sfNeedsAck); },
         kpm::DataSetState::dssInvalid},
        {"acknowledge cleared", [&] { language->ClearStatusFlag(dtm::sfNeedsAck); },
         kpm::DataSetState::dssValid},
        {"input error through the runtime", [&] { text->put_StatusFlags(dtm::sfInvalidChar); },
         kpm::DataSetState::dssInvalid},
        {"no longer written", [&] { text->HARTParamWriteCommand = -1; },
         kpm::DataSetState::dssValid},
        {"written again", [&] { text->HARTParamWriteCommand = 149; },
         kpm::DataSetState::dssInvalid},
        {"validity alone", [&] { text->Validity(false); }, kpm::DataSetState::dssInvalid},
        {"input error cleared", [&] { text->StatusFlags(0); }, kpm::DataSetState::dssValid},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        notify("VersionNr");
        EXPECT_EQ(dataSet.get_DataSetState(), step.state);
    }
}

TEST_F(DataModelChanges, anElementToAcknowledgeCountsWhereverItsStatusWordWasCopied) {
    // The state is worked out without a walk only while no element of the process holds an
    // input-error or acknowledge bit: every copy of a status word that holds one counts.
    const auto holders = [] { return dtm::clsDataElement::AttentionHolders(); };
    // The count covers the whole process, so the test works with differences from the value found
    // at the start.
    const int64_t before = holders();
    auto language = at("CMD148/language");
    language->SetStatusFlag(dtm::sfNeedsAck);
    EXPECT_EQ(holders(), before + 1);
    {
        dtm::clsDataElement copy = *language;
        EXPECT_EQ(holders(), before + 2) << "a copy";
        // Assignment has to take back the count of the status word it overwrites as well as add
        // that of the new one. Here the copy loses its bit, so the count falls by one.
        copy = *at("CMD148/user_vol_text");
        EXPECT_EQ(holders(), before + 1) << "a copy given a status word without one";
        copy = *language;
        EXPECT_EQ(holders(), before + 2) << "and given one again";
    }
    EXPECT_EQ(holders(), before + 1) << "the copy destroyed";

    // The prototype is a temporary that ends with this statement, so its own count is gone again
    // and only the copy in the data set remains. It gets another name to be filed beside its
    // original.
    const auto filedCopy = dtm::CopyDataElement(dataSet, [&] {
        dtm::clsDataElement prototype = *language;
        prototype.Name = "language_copy";
        return prototype;
    }());
    language->ClearStatusFlag(dtm::sfNeedsAck);
    notify("VersionNr");
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssInvalid)
        << "the copy filed in the data set still holds the bit its original lost";
    filedCopy->ClearStatusFlag(dtm::sfNeedsAck);
    notify("VersionNr");
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
    EXPECT_EQ(holders(), before);
}

// The expected list is taken from the data set in its own order, so order and completeness are
// both compared. An element with the device-command bit in its mode is left out.
TEST_F(DataModelChanges, aDataSetChangePassesEveryElementButTheDeviceCommandsAtLevelOne) {
    dataSet.put_DataSetState(marker);
    model.DataSetChanged(context);
    std::vector<Change> expected;
    for (const auto& item : dataSet.Elements()) {
        if ((item->get_ElementMode() & dtm::emDeviceCommand) == 0) {
            expected.push_back({item->get_Name(), 1});
        }
    }
    EXPECT_EQ(changes, expected);
    const std::vector<std::string> keys = changedKeys();
    // Checked by key as well: if CC036 lost its device-command mode, the list computed above would
    // simply include it and still match.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "CC036"), 0);
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
}

// No rule runs here, yet the marker is replaced by the valid state, so the evaluation does not
// depend on a rule having been called.
TEST_F(DataModelChanges, aDataSetOfDeviceCommandsOnlyCallsNoRuleAndIsValid) {
    dataSet.Clear();
    auto command =
        dtm::NewDataElement(dataSet, "CC036", vb::Variant(), ElementValueType::evtNone, -1);
    command->ElementMode = dtm::emDeviceCommand;
    dataSet.put_DataSetState(marker);
    model.DataSetChanged(context);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
}

} // namespace
} // namespace datamodeltest
