// The choice lists of the status outputs and control inputs.
#include "CatalogueRulesFixture.h"

#include "catalogue/FunctionLists.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/RuleRun.h"
#include "interfaces/kpm/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;

// "|" when the list begins with a separator, then the codes of its entries joined by ",".
std::string codesOf(const std::string& list) {
    // The loop below skips fields without a colon, so the empty field before a leading bar would
    // go unseen; this mark keeps "| 2:A", which gives "|2", apart from " 2:A", which gives "2".
    std::string codes = !list.empty() && list.front() == '|' ? "|" : "";
    std::size_t start = 0;
    bool first = true;
    // After a closing bar start equals the size, where substr still gives an empty field; without
    // such a bar start ends one past the size. " 1:A|" therefore gives "1", with no sign of its
    // closing bar.
    while (start <= list.size()) {
        std::size_t end = list.find('|', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        // Only the first colon counts, so a text may hold colons of its own. A field without one,
        // such as the rest of a text that holds a bar, adds no code.
        if (const std::size_t colon = entry.find(':'); colon != std::string::npos) {
            // stoi passes over the blank before the code and throws on a field whose part before
            // the colon is no number, which fails the test.
            codes += (first ? "" : ",") + std::to_string(std::stoi(entry.substr(0, colon)));
            first = false;
        }
        start = end + 1;
    }
    return codes;
}

// The tests set the selections, call the rebuild themselves and then read the lists or the
// recorded changes.
class FunctionLists : public CatalogueWithRules {
protected:
    // The order, outputs before inputs, is that of the columns in the table below. The parameters
    // are bytes, so a test that needs another type sets its element directly.
    void select(uint8_t a1, uint8_t a2, uint8_t d1, uint8_t d2, uint8_t c1, uint8_t c2) {
        set("function_A1", a1);
        set("function_A2", a2);
        set("function_D1", d1);
        set("function_D2", d2);
        set("function_C1", c1);
        set("function_C2", c2);
    }

    // The keys of the changes given at level 1, in order.
    std::vector<std::string> outermostChanges() const {
        std::vector<std::string> outermost;
        for (const Change& c : changes) {
            // Changes at other nesting levels are left out, so the order of the announcements can
            // be compared without them.
            if (c.level == 1) {
                outermost.push_back(c.key);
            }
        }
        return outermost;
    }
};

TEST_F(FunctionLists, eachListOffersWhatIsStillFreeForItsTerminal) {
    // The selections are followed by the lists expected from them, written as codesOf gives them.
    // A selection of 191 is "Off" and takes nothing from another list.
    struct Case {
        const char* name;
        uint8_t terminal, emptyPipeMode;
        bool a1Valid;
        uint8_t a1, a2, d1, d2, c1, c2;
        const char *listA1, *listA2, *listD1, *listD2, *listC1, *listC2;
    };
    // A selection narrows the other lists but not its own. With A1 on 1 the others offer 2 in
    // place of 1, behind a bar; once D1 has 2 as well, A2 and D2 offer neither. An A1 that is not
    // valid takes nothing, and D2 on 2 alone leaves 1 on offer. Code 20 goes to one terminal among
    // all six, while 5 or 6 on C2 takes both from C1. Empty-pipe mode 0 removes 5 from the
    // outputs, even from A2, which has it selected.
    const Case cases[] = {
        {"nothing taken", 3, 1, true, 191, 191, 191, 191, 191, 191,
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,199,248,251,191,255",
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,20,55,184,191"},
        {"A1 on trip point 1", 3, 1, true, 1, 191, 191, 191, 191, 191,
         "1,5,20,22,23,38,39,248,251,191,255", "|2,5,20,22,23,38,39,199,248,251,191,255",
         "|2,5,20,22,23,38,39,248,251,191,255", "|2,5,20,22,23,38,39,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,20,55,184,191"},
        {"A1 on 1, D1 on 2", 3, 1, true, 1, 191, 2, 191, 191, 191,
         "1,5,20,22,23,38,39,248,251,191,255", "|5,20,22,23,38,39,199,248,251,191,255",
         "|2,5,20,22,23,38,39,248,251,191,255", "|5,20,22,23,38,39,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,20,55,184,191"},
        {"A1 on 1 while A1 is no status output", 2, 1, false, 1, 191, 191, 191, 191, 191,
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,46,47,248,251,191,255",
         "1,5,20,22,23,38,39,46,47,248,251,191,255", "1,5,20,22,23,38,39,46,47,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,20,55,184,191"},
        {"D2 on 2 alone", 3, 1, true, 191, 191, 191, 2, 191, 191,
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,199,248,251,191,255",
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,20,55,184,191"},
        {"C1 on the range change", 3, 1, true, 191, 191, 191, 191, 20, 191,
         "1,5,22,23,38,39,248,251,191,255", "1,5,22,23,38,39,199,248,251,191,255",
         "1,5,22,23,38,39,248,251,191,255", "1,5,22,23,38,39,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,55,184,191"},
        {"C2 on outputs zero", 3, 1, true, 191, 191, 191, 191, 191, 5,
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,199,248,251,191,255",
         "1,5,20,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,215,248,251,191,255",
         "|20,55,184,191", "5,6,20,55,184,191"},
        {"C2 on hold, A2 on the range change", 3, 1, true, 191, 20, 191, 191, 191, 6,
         "1,5,22,23,38,39,248,251,191,255", "1,5,20,22,23,38,39,199,248,251,191,255",
         "1,5,22,23,38,39,248,251,191,255", "1,5,22,23,38,39,215,248,251,191,255", "|55,184,191",
         "5,6,55,184,191"},
        {"empty pipe switched off", 3, 0, true, 191, 5, 191, 191, 191, 191,
         "1,20,22,23,38,39,248,251,191,255", "1,20,22,23,38,39,199,248,251,191,255",
         "1,20,22,23,38,39,248,251,191,255", "1,20,22,23,38,39,215,248,251,191,255",
         "5,6,20,55,184,191", "5,6,20,55,184,191"},
    };
    // Each case sets every input again, but the lists of the case before are still in place, so
    // the rebuild has to replace them and not narrow them further.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("CMD132/type_of_terminal_A1", c.terminal);
        set("CMD130/empty_pipe_mode", c.emptyPipeMode);
        at("function_A1")->Validity(c.a1Valid);
        select(c.a1, c.a2, c.d1, c.d2, c.c1, c.c2);
        // Cleared after the setup, so that the check for no changes at the end of the case judges
        // the rebuild alone.
        changes.clear();

        dtm::RebuildFunctionLists(context, false);

        EXPECT_EQ(codesOf(at("function_A1")->ValueList), c.listA1);
        EXPECT_EQ(codesOf(at("function_A2")->ValueList), c.listA2);
        EXPECT_EQ(codesOf(at("function_D1")->ValueList), c.listD1);
        EXPECT_EQ(codesOf(at("function_D2")->ValueList), c.listD2);
        EXPECT_EQ(codesOf(at("function_C1")->ValueList), c.listC1);
        EXPECT_EQ(codesOf(at("function_C2")->ValueList), c.listC2);
        EXPECT_TRUE(changes.empty());
    }
}

TEST_F(FunctionLists, anEntryIsABlankTheCodeAColonAndTheDictionaryText) {
    set("CMD132/type_of_terminal_A1", uint8_t{3});
    set("CMD130/empty_pipe_mode", uint8_t{1});
    at("function_A1")->Validity(true);
    // A1 on 1 leaves trip point 2 to A2, and C2 on 5 takes 5 and 6 from C1, so both lists checked
    // here begin with a bar.
    select(1, 191, 191, 191, 191, 5);
    dtm::RebuildFunctionLists(context, false);
    EXPECT_EQ(at("function_A2")->ValueList,
              "| 2:Trip point 2| 5:Empty pipe| 20:Automatic range change"
              "| 22:Flow direction, current output| 23:Overrange, current output"
              "| 38:Flow direction, pulse output P| 39:Overrange, pulse output P"
              "| 199:Inverse of A1| 248:All errors| 251:Fatal error| 191:Off| 255:On");
    EXPECT_EQ(at("function_C1")->ValueList,
              "| 20:External range change| 55:Reset totalizers| 184:Reset errors| 191:Off");
    // The text is found by its code, not by its position: 55 is the third field of this list,
    // counting the empty one before the first bar.
    EXPECT_EQ(at("function_C1")->GetStrValueFromIdxList(55), "Reset totalizers");
}

TEST_F(FunctionLists, aTextWithABarLosesOnlyItsFirstFieldWhereItsEntryIsTakenOut) {
    // The entry " 46:Sign|P2" is two fields of a list; taking the entry out of a list takes
    // its first field and the bar after it, the second field stays.
    OneTextReplaced replaced(dictionary, "sign_p2_enu", "Sign|P2");
    context.useDictionary(replaced);
    set("CMD132/type_of_terminal_A1", uint8_t{3});
    set("CMD130/empty_pipe_mode", uint8_t{1});
    at("function_A1")->Validity(true);
    select(191, 191, 191, 191, 191, 191);
    // Shared by both passes: the first starts with nothing remembered, the second with the texts
    // the first one left in it.
    dtm::FunctionListMemo memo;
    for (const char* way : {"texts asked", "texts remembered"}) {
        SCOPED_TRACE(way);
        for (const char* key : {"function_A1", "function_A2", "function_D1", "function_D2"}) {
            // Emptied so that the expected lists can come only from the rebuild of this pass.
            at(key)->ValueList.clear();
        }
        dtm::RebuildFunctionLists(context, false, memo);
        // Forgetting the inputs but not the rest of the memo makes the second pass build the lists
        // again, this time from remembered texts.
        memo.inputs.reset();
        // With terminal type 3 the entries 46 and 47 are taken out. From "| 46:Sign|P2|" only "
        // 46:Sign|" goes, which leaves "|P2|" between 39 and 248.
        EXPECT_EQ(at("function_A1")->ValueList,
                  " 1:Trip point 1| 5:Empty pipe| 20:Automatic range change"
                  "| 22:Flow direction, current output| 23:Overrange, current output"
                  "| 38:Flow direction, pulse output P| 39:Overrange, pulse output P|P2"
                  "| 248:All errors| 251:Fatal error| 191:Off| 255:On");
        // codesOf passes over "P2" because it has no colon, so the leftover field needs the
        // separate search for "|P2|".
        EXPECT_EQ(codesOf(at("function_A2")->ValueList), "1,5,20,22,23,38,39,199,248,251,191,255");
        EXPECT_NE(at("function_A2")->ValueList.find("|P2|"), std::string::npos);
        EXPECT_EQ(codesOf(at("function_D2")->ValueList), "1,5,20,22,23,38,39,215,248,251,191,255");
    }
    // The replacing dictionary is local to this test, while the context belongs to the fixture and
    // outlives it.
    context.useDictionary(dictionary);
}

TEST_F(FunctionLists, withNotifyTheSixFunctionsAreAnnouncedInOrder) {
    dtm::RebuildFunctionLists(context, true);
    EXPECT_THAT(outermostChanges(), ElementsAre("function_A1", "function_A2", "function_D1",
                                                "function_D2", "function_C1", "function_C2"));
}

TEST_F(FunctionLists, anEntryIsReplacedOrRemovedByItsCode) {
    // The replacement is passed in and read back: it returns with a bar added when the entry has a
    // successor, " 7:X" becoming " 7:X|", and unchanged when the entry is the last.
    struct Case {
        const char* name;
        std::string list;
        int32_t code;
        std::string replacement;
        std::string expectedList;
        std::string expectedReplacement;
    };
    // Removal takes the entry and the bar after it, so removing the last entry leaves the bar
    // before it. A code matches only as the whole number at the start of a field: 5 finds neither
    // " 215:" nor the " 5:" inside the text of entry 1.
    const Case cases[] = {
        {"the last entry removed", " 1:A| 5:B| 22:C", 22, "", " 1:A| 5:B|", ""},
        {"a middle entry removed", " 1:A| 5:B| 22:C", 5, "", " 1:A| 22:C", ""},
        {"the first entry removed", " 1:A| 5:B| 22:C", 1, "", " 5:B| 22:C", ""},
        {"a middle entry replaced", " 1:A| 5:B| 22:C", 5, " 7:X", " 1:A| 7:X| 22:C", " 7:X|"},
        {"the last entry replaced", " 1:A| 5:B| 22:C", 22, " 7:X", " 1:A| 5:B| 7:X", " 7:X"},
        {"a code that no entry has", " 1:A| 5:B", 9, "", " 1:A| 5:B", ""},
        {"a longer code ending in the same digits", " 215:A| 5:B", 5, "", " 215:A|", ""},
        {"a text that holds the code and a colon", " 1:Trip 5: first| 5:B", 5, "",
         " 1:Trip 5: first|", ""},
        {"after an empty first entry", "| 2:A| 5:B", 2, "", "| 5:B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at("function_D1")->ValueList = c.list;
        // A copy, because the call writes to its argument and the case is const.
        std::string replacement = c.replacement;
        dtm::ReplaceListEntry(context, "function_D1", c.code, replacement);
        EXPECT_EQ(at("function_D1")->ValueList, c.expectedList);
        EXPECT_EQ(replacement, c.expectedReplacement);
    }
}

TEST_F(FunctionLists, aSelectionThatIsNoByteFails) {
    set("function_D2", int16_t{300});
    // 300 is above 255, the largest byte; the rebuild raises an error and does not cut the value
    // down to 44.
    EXPECT_THROW(dtm::RebuildFunctionLists(context, false), vb::Error);
}

// The six lists of a data set in the order A1, A2, D1, D2, C1, C2.
std::vector<std::string> sixLists(const kpm::DataSet& parameters) {
    // The lists are copied, so a result can still be compared after a later rebuild has
    // overwritten them.
    std::vector<std::string> six;
    for (const char* key : {"function_A1", "function_A2", "function_D1", "function_D2",
                            "function_C1", "function_C2"}) {
        six.push_back(dtm::element(parameters, key)->ValueList);
    }
    return six;
}

// Also in a run over the whole data set's change: the run vouches for the data set the memo
// checked in it, not for the elements filed there.
TEST_F(FunctionLists, aRememberedRebuildFollowsAnElementFiledAnewAndAnotherDataSet) {
    const auto lists = sixLists;
    // What a rebuild that remembers nothing gives.
    const auto built = [&](const kpm::DataSet& parameters) {
        // This rebuild works on the data set the context uses and overwrites its lists, so
        // parameters must be that data set and remembered lists must be copied before the call.
        dtm::RebuildFunctionLists(context, false);
        return lists(parameters);
    };
    dtm::FunctionListMemo memo;
    std::vector<std::string> remembered;
    for (const bool inRun : {false, true}) {
        SCOPED_TRACE(inRun ? "in a run" : "outside a run");
        // Both passes start from an empty memo, so the second cannot draw on what the first one
        // read.
        memo = {};
        select(1, 0, 0, 0, 0, 0);
        // Declared outside the condition so that the run lasts to the end of the pass, over the
        // rebuilds and the exchange of the element.
        std::optional<dtm::RuleRun> run;
        if (inRun) {
            run.emplace(dataSet);
            EXPECT_NE(run->serial(), 0U);
            const dtm::RuleRun joined(dataSet); // the same run
            EXPECT_EQ(joined.serial(), run->serial());
        }
        dtm::RebuildFunctionLists(context, true, memo);
        dtm::RebuildFunctionLists(context, true, memo); // the memo checked again

        // Another "function_A2", with trip point 2, takes the place of the one the memo read.
        const Element old = at("function_A2");
        dataSet.Remove("function_A2");
        const Element anew = dtm::NewDataElement(dataSet, "function_A2", vb::Variant(uint8_t{0}),
                                                 old->ValueType, -1);
        // The new element differs from the old in its selection, 2 against 0, so lists built from
        // the old value would still offer trip point 2 elsewhere.
        anew->TransientValue = uint8_t{2};
        changes.clear();
        dtm::RebuildFunctionLists(context, true, memo);
        remembered = lists(dataSet);
        // A filled list shows that the rebuild wrote to the element now filed under the key and
        // not to the one removed.
        EXPECT_FALSE(anew->ValueList.empty());
        EXPECT_EQ(remembered, built(dataSet));
        EXPECT_THAT(outermostChanges(), ElementsAre("function_A1", "function_A2", "function_D1",
                                                    "function_D2", "function_C1", "function_C2"));
    }

    // The same memo for a second data set: its own elements are read and set.
    kpm::RuntimeDataSet second(context, windows);
    second.setDataModel(&model);
    // The context has to point to the second data set before CreateModel, which is given only the
    // context and files the elements there.
    context.useDataSet(second);
    model.CreateModel(context);
    for (const char* key : {"function_A1", "function_A2", "function_D1", "function_D2",
                            "function_C1", "function_C2"}) {
        // Emptied so that a rebuild that took the memo's word for the first data set would show up
        // as empty lists.
        dtm::element(second, key)->ValueList.clear();
    }
    dtm::RebuildFunctionLists(context, false, memo);
    const std::vector<std::string> inSecond = lists(second);
    EXPECT_EQ(inSecond, built(second));
    // The context goes back to the fixture's data set before the local one ends.
    context.useDataSet(dataSet);
    EXPECT_EQ(lists(dataSet), remembered) << "the first data set's lists stay";
}

} // namespace
} // namespace catalogueruletest
