/*
 * Checks the data set that files elements under their keys, keeps them in the order of adding,
 * sorts them into groups and passes changes on to the data model and the windows. The first tests
 * cover keys, order, groups and walks, mostly against lists worked out independently. The middle
 * ones follow notifications through nested rules, update brackets and edit scopes, and watch how
 * long an element lives after it is taken out. The last fixture builds the same rows in three data
 * sets and compares one that follows an earlier build with one that files each key by itself.
 */
#include "kpm/RuntimeDataSet.h"
#include "kpm/RuntimeContext.h"

#include "RuntimeFakes.h"
#include "support/FakeDataSet.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kpmtest::CallLog;
using kpmtest::RecordingModel;
using kpmtest::RecordingWindow;
using testsupport::FakeElement;

// Gives the names the elements bear now, not the keys they were filed under. The two differ once
// an element has been renamed, and several tests below rely on seeing the new name here.
std::vector<std::string> keysOf(const std::vector<kpm::DataSet::ElementPtr>& elements) {
    std::vector<std::string> keys;
    for (const auto& element : elements) {
        keys.push_back(element->get_Name());
    }
    return keys;
}

// Fixture with a data set reached through its context, a recording data model and two windows. A
// is registered before B, and the expected logs depend on that order.
class RuntimeDataSetTest : public ::testing::Test {
protected:
    RuntimeDataSetTest() {
        context.setDataModel(&model);
        context.guiManager().RegisterGUI("window-a", &windowA, true);
        context.guiManager().RegisterGUI("window-a.1$", &windowB, false);
    }

    // The caller receives a second owner of the element. Tests about lifetimes must drop it before
    // they can tell whether the data set still holds the element. When Add raises, the error
    // passes through and nothing has been filed.
    std::shared_ptr<FakeElement> add(const std::string& key) {
        auto element = std::make_shared<FakeElement>(key);
        dataSet.Add(element);
        return element;
    }
    std::vector<std::string> keys() const { return keysOf(dataSet.Elements()); }

    kpm::RuntimeContext context;
    kpm::RuntimeDataSet& dataSet = context.dataSet();
    CallLog log;
    RecordingModel model{log};
    RecordingWindow windowA{log, "A"};
    RecordingWindow windowB{log, "B"};
};

TEST_F(RuntimeDataSetTest, keepsElementsInTheOrderOfAddAndFindsThemByKey) {
    auto group = add("CMD148/");
    add("CMD148/user_vol_text");
    add("flow_vars_units");

    EXPECT_EQ(dataSet.Count(), 3);
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"CMD148/", "CMD148/user_vol_text", "flow_vars_units"}));
    EXPECT_EQ(dataSet.Item("CMD148/"), group);
    EXPECT_TRUE(dataSet.Contains("flow_vars_units"));
    // Keys of elements compare exactly, unlike the ids of windows and transfers, which ignore
    // case.
    EXPECT_FALSE(dataSet.Contains("cmd148/"));
}

TEST_F(RuntimeDataSetTest, anUnknownKeyOrADuplicateRaisesAndLeavesTheDataSetAsItWas) {
    auto first = add("message");

    // The three failures carry the numbers of the VB runtime: 5 for a key that is not filed, here
    // because of its capital M, 457 for a key already in use and 91 for a null element. None of
    // them may change the count or replace the element filed first.
    EXPECT_VB_ERROR(dataSet.Item("Message"), 5);
    EXPECT_VB_ERROR(dataSet.Add(std::make_shared<FakeElement>("message")), 457);
    EXPECT_VB_ERROR(dataSet.Add(nullptr), 91);
    EXPECT_EQ(dataSet.Count(), 1);
    EXPECT_EQ(dataSet.Item("message"), first);
}

TEST_F(RuntimeDataSetTest, anElementRemovedAndAddedAgainMovesToTheEnd) {
    add("function_A1");
    auto moved = add("function_A2");
    add("function_D1");

    dataSet.Remove("function_A2");
    // Removing a key that is not filed is no error and changes nothing, in contrast to Item, which
    // raises for it.
    dataSet.Remove("not_filed");
    // Add appends, whatever place the element had before: function_A2 stood between the other two
    // and now comes last.
    dataSet.Add(moved);

    EXPECT_EQ(keys(), (std::vector<std::string>{"function_A1", "function_D1", "function_A2"}));
    EXPECT_EQ(dataSet.Item("function_A2"), moved);
    dataSet.Clear();
    EXPECT_EQ(dataSet.Count(), 0);
    EXPECT_FALSE(dataSet.Contains("function_A1"));
}

// An element that hands the data set its name without a copy, as the system's elements do.
class HoldingElement : public FakeElement {
public:
    explicit HoldingElement(const std::string& name) : FakeElement(name), m_held(name) {}
    void put_Name(const std::string& name) override { m_held = name; }
    std::string get_Name() const override { return m_held; }
    // Points at the live member, so the text behind the pointer changes when put_Name runs. A data
    // set that kept the pointer as its key would lose the element on a rename; the test below
    // checks that it does not.
    const std::string* HeldName() const noexcept override { return &m_held; }

private:
    std::string m_held;
};

TEST_F(RuntimeDataSetTest, anElementRenamedAfterItWasFiledStaysFiledUnderItsKey) {
    auto element = std::make_shared<HoldingElement>("CMD148/user_vol_text");
    dataSet.Add(element);
    element->put_Name("CMD159/pulse_value_P");

    // Lookup, grouping, the check for duplicates and removal all go by the key at the time of Add.
    // Only the name read from the element itself is the new one, which is why the group CMD148/
    // shows a member called CMD159/pulse_value_P.
    EXPECT_EQ(dataSet.Item("CMD148/user_vol_text"), element);
    EXPECT_FALSE(dataSet.Contains("CMD159/pulse_value_P"));
    EXPECT_EQ(keysOf(dataSet.GroupItems("CMD148/")),
              std::vector<std::string>{"CMD159/pulse_value_P"});
    EXPECT_TRUE(dataSet.GroupItems("CMD159/").empty());
    // The old key stays occupied even though no element bears it as its name any more.
    EXPECT_VB_ERROR(dataSet.Add(std::make_shared<HoldingElement>("CMD148/user_vol_text")), 457);
    dataSet.Remove("CMD148/user_vol_text");
    EXPECT_EQ(dataSet.Count(), 0);
}

// Elements removed and added again many times over, as the output order does, leave the data set
// as a build of the same elements in the same order gives it: its order, its lookups, its groups,
// its notifications and the error for a key in use.
TEST_F(RuntimeDataSetTest, manyRemovalsLeaveOrderLookupsGroupsAndNotificationsAsTheyWere) {
    const std::vector<std::string> fixed = {"CMD148/", "CMD148/user_vol_text", "flow_vars_units",
                                            "CMD159/pulse_value_P"};
    // The moving keys cover three kinds of filing: a field of an existing group, a key without a
    // group, and a key that an exception puts into a group other than the one it names.
    const std::vector<std::string> moving = {"CMD148/user_vol_factor", "function_A1",
                                             "CMD159/pulse_value_Q"};
    // Recorded before the key is filed. The exception belongs to the key and must outlast a
    // hundred removals of the element.
    dataSet.SetGroupMembership("CMD159/pulse_value_Q", "CMD148/");
    dataSet.Reserve(8);
    std::vector<std::shared_ptr<kpm::IPrivateDataElement>> movingElements;
    for (const auto& key : fixed) {
        add(key);
    }
    for (const auto& key : moving) {
        movingElements.push_back(std::make_shared<HoldingElement>(key));
        dataSet.Add(movingElements.back());
    }
    // Far more removals than the data set holds elements.
    for (int round = 0; round < 300; ++round) {
        // The rounds take the three elements in turn, so each moves a hundred times. Round 299
        // moves index 2, since 299 % 3 is 2, and the three therefore end in their original order
        // behind the fixed ones.
        const auto& element = movingElements[static_cast<size_t>(round) % moving.size()];
        const uint64_t version = dataSet.MembershipVersion();
        dataSet.Remove(element->get_Name());
        dataSet.Add(element);
        // Remove and Add each count as one change of membership, so every round raises the version
        // by exactly two.
        EXPECT_EQ(dataSet.MembershipVersion(), version + 2);
    }
    // Reserving on a data set that already holds elements may make room but must not disturb what
    // is filed.
    dataSet.Reserve(300);

    std::vector<std::string> expected = fixed;
    expected.insert(expected.end(), moving.begin(), moving.end());
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(dataSet.Count(), 7);
    for (size_t i = 0; i < moving.size(); ++i) {
        EXPECT_EQ(dataSet.Item(moving[i]), movingElements[i]);
        EXPECT_VB_ERROR(dataSet.Add(std::make_shared<FakeElement>(moving[i])), 457);
    }
    // The fixed members keep their places in front and the moving ones follow in the order of
    // their last Add; pulse_value_Q is there because of its exception and is absent from CMD159/
    // below.
    EXPECT_EQ(keysOf(dataSet.GroupItems("CMD148/")),
              (std::vector<std::string>{"CMD148/", "CMD148/user_vol_text", "CMD148/user_vol_factor",
                                        "CMD159/pulse_value_Q"}));
    EXPECT_EQ(keysOf(dataSet.GroupItems("CMD159/")),
              std::vector<std::string>{"CMD159/pulse_value_P"});
    dataSet.NotifyParameterChanged(*movingElements[1], "");
    EXPECT_EQ(log, (CallLog{"model DataChanged function_A1", "A ParameterChanged function_A1",
                            "B ParameterChanged function_A1"}));
    dataSet.Clear();
    EXPECT_EQ(dataSet.Count(), 0);
    EXPECT_FALSE(dataSet.Contains("function_A1"));
}

TEST_F(RuntimeDataSetTest, groupItemsGivesTheGroupNodeAndItsFieldsInTheDataSetsOrder) {
    // CMD148/ and CMD148_observe/ begin with the same letters, so a comparison that stopped before
    // the slash would mix the two groups. The fields of CMD148/ are also separated by other keys,
    // to show that members need not be neighbours.
    for (const char* key : {"~/Tag", "CMD148/", "CMD148/user_vol_factor", "CMD148_observe/",
                            "CMD148_observe/user_vol_factor", "CMD148/user_vol_text",
                            "CMD159/pulse_value_P", "flow_vars_units"}) {
        add(key);
    }
    struct Case {
        const char* group;
        std::vector<std::string> members;
    };
    // Asking for a group nobody belongs to gives an empty list and raises no error.
    const Case cases[] = {
        {"CMD148/", {"CMD148/", "CMD148/user_vol_factor", "CMD148/user_vol_text"}},
        {"CMD148_observe/", {"CMD148_observe/", "CMD148_observe/user_vol_factor"}},
        {"CMD159/", {"CMD159/pulse_value_P"}}, // fields without a group node
        {"~/", {"~/Tag"}},
        {"CMD999/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(keysOf(dataSet.GroupItems(c.group)), c.members);
    }
}

TEST_F(RuntimeDataSetTest, aRecordedGroupMembershipHoldsAcrossRemoveAndAddUntilClear) {
    dataSet.SetGroupMembership("CMD159/pulse_value_P", "CMD142/");
    add("CMD142/");
    add("CMD159/pulse_value_P");
    add("CMD142/pulse_type_P");

    EXPECT_EQ(keysOf(dataSet.GroupItems("CMD142/")),
              (std::vector<std::string>{"CMD142/", "CMD159/pulse_value_P", "CMD142/pulse_type_P"}));
    EXPECT_TRUE(dataSet.GroupItems("CMD159/").empty());

    // The shared pointer keeps the element alive through the Remove and the Clear that follow, so
    // the same object can be filed three times.
    auto value = dataSet.Item("CMD159/pulse_value_P");
    dataSet.Remove("CMD159/pulse_value_P");
    dataSet.Add(value);
    EXPECT_EQ(keysOf(dataSet.GroupItems("CMD142/")),
              (std::vector<std::string>{"CMD142/", "CMD142/pulse_type_P", "CMD159/pulse_value_P"}));

    // Clear drops the recorded exceptions together with the elements. Filed again, the key falls
    // back to the group it names itself, CMD159/.
    dataSet.Clear();
    dataSet.Add(value);
    EXPECT_EQ(keysOf(dataSet.GroupItems("CMD159/")),
              (std::vector<std::string>{"CMD159/pulse_value_P"}));
}

TEST_F(RuntimeDataSetTest, anElementIsFiledInTheGroupItsKeyNamesUpToItsLastInnerSlash) {
    // The group is the key up to and including its last slash, where a slash at the very end does
    // not count. "CMD148/" therefore has no group, while "CMD148//" has an inner slash at index 6
    // and belongs to "CMD148/". "OY811/sub/euryhrma_control" is cut at the second slash, not the
    // first.
    const struct {
        const char* key;
        const char* group;
    } cases[] = {
        {"CMD130/tube_diameter", "CMD130/"},
        {"CMD142_P2/pulse_unit_P2", "CMD142_P2/"},
        {"OY811/sub/euryhrma_control", "OY811/sub/"},
        {"CMD148/", ""},
        {"CMD148//", "CMD148/"},
        {"/x", "/"},
        {"flow_vars_units", ""},
        {"a", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dataSet.groupOf(c.key), c.group);
        // The empty key is only asked for its group and is not filed.
        if (*c.key != '\0') {
            add(c.key);
            // The key was added last, so it must also be the last item of its group. Keys without
            // a group are found under the empty group name.
            EXPECT_EQ(keysOf(dataSet.GroupItems(c.group)).back(), c.key);
        }
    }
}

TEST_F(RuntimeDataSetTest, aGroupMembershipSetForAFiledElementTakesEffectAtOnce) {
    add("CMD142/");
    add("CMD159/pulse_value_P");

    // Here the element is filed before its exception is set, so the data set has to move it
    // between groups at once and cannot leave that to the next Add.
    dataSet.SetGroupMembership("CMD159/pulse_value_P", "CMD142/");

    EXPECT_EQ(dataSet.GroupItems("CMD142/").size(), 2U);
    EXPECT_EQ(dataSet.groupOf("CMD159/pulse_value_P"), "CMD142/");
}

TEST_F(RuntimeDataSetTest, groupItemsAgreeWithAWalkOverTheDataSetThroughEveryChange) {
    // The group node filed after its members, a node moved to the end, a member moved to
    // another group and back, elements taken out and filed again.
    const std::vector<std::string> groups = {"CMD142/", "CMD159/", "CMD148/", "", "~/"};
    // Works out a group the slow way, from the order of all elements and groupOf, and so gives an
    // answer that does not depend on how GroupItems finds its members.
    const auto walked = [&](const std::string& group) {
        std::vector<std::string> members;
        for (const auto& element : dataSet.Elements()) {
            const std::string key = element->get_Name();
            // A node belongs to the group it names and, when an exception files it elsewhere, to
            // that group as well. After CMD148/ is filed in CMD142/, it is listed under both.
            if (key == group || dataSet.groupOf(key) == group) {
                members.push_back(key);
            }
        }
        return members;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other: each starts from what the one before it left, so neither
    // their order nor a single step can be changed without regard to the rest.
    const Step steps[] = {
        {"members before their node",
         [&] {
             for (const char* key : {"CMD142/pulse_type_P", "~/Tag", "CMD159/pulse_value_P",
                                     "CMD142/", "flow_vars_units", "CMD148/", "CMD148/language"}) {
                 add(key);
             }
         }},
        {"a member filed in another group",
         [&] { dataSet.SetGroupMembership("CMD159/pulse_value_P", "CMD142/"); }},
        {"the node moved to the end",
         [&] {
             auto node = dataSet.Item("CMD142/");
             dataSet.Remove("CMD142/");
             dataSet.Add(node);
         }},
        {"a member taken out", [&] { dataSet.Remove("CMD142/pulse_type_P"); }},
        {"the member back in its own group",
         [&] { dataSet.SetGroupMembership("CMD159/pulse_value_P", "CMD159/"); }},
        {"a member filed again", [&] { add("CMD142/pulse_type_P"); }},
        {"a node of no group filed in one",
         [&] { dataSet.SetGroupMembership("CMD148/", "CMD142/"); }},
        {"a duplicate refused after a member of its group",
         [&] {
             // The refused duplicate stands between two successful additions, the first to its own
             // group and the second to another. It must leave no second entry behind and must not
             // lead the next key into the wrong group.
             add("CMD148/unit");
             EXPECT_VB_ERROR(add("CMD148/language"), 457);
             add("CMD159/pulse_width");
         }},
        {"cleared and filed again in the group filed last",
         [&] {
             // Clear comes right after an element was filed in CMD159/, and the first key filed
             // afterwards belongs to the same group. Anything remembered about that group from
             // before the Clear would now be stale.
             dataSet.Clear();
             for (const char* key : {"CMD159/pulse_value_P", "CMD159/", "CMD148/language"}) {
                 add(key);
             }
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Every group is compared after every step, also those the step did not touch, and "" for
        // the keys without a group. GroupItems and ForEachGroupItem must both agree with the slow
        // walk.
        for (const std::string& group : groups) {
            SCOPED_TRACE("group \"" + group + "\"");
            EXPECT_EQ(keysOf(dataSet.GroupItems(group)), walked(group));
            std::vector<std::string> visited;
            dataSet.ForEachGroupItem(group, [&](kpm::IPrivateDataElement& element) {
                visited.push_back(element.get_Name());
            });
            EXPECT_EQ(visited, walked(group));
        }
    }
}

// A build as the catalogue's, but past the room reserved for it: groups that take turns, a group
// filed anew after a run of another, keys far longer than the store's pieces and a key refused
// between two filed ones. The data set answers as a plain list of the keys filed does.
TEST_F(RuntimeDataSetTest, aBuildPastItsReservedRoomAnswersAsAListOfItsKeys) {
    // Room for four elements, although the loop files more than three hundred, so the data set has
    // to grow many times while its lookups and groups stay right.
    dataSet.Reserve(4);
    dataSet.SetGroupMembership("G7/exception", "G2/");
    std::vector<std::string> filed;
    const auto file = [&](const std::string& key) {
        add(key);
        filed.push_back(key);
    };
    for (int i = 0; i < 300; ++i) {
        // Groups G0/ to G99/ in turns of one, two and three elements, with ungrouped keys and
        // a group node between them.
        const std::string group = "G" + std::to_string((i / (1 + i % 3)) % 100) + "/";
        // The divisor changes with i, so neighbouring keys land in different groups and groups
        // come up again later: i = 9 gives 9 / 1 and G9/, i = 10 gives 10 / 2 and G5/, i = 11
        // gives 11 / 3 and G3/.
        file(group + "field_" + std::to_string(i));
        if (i % 7 == 0) {
            file("ungrouped_" + std::to_string(i));
        }
        // Holds for i = 0, 50, 100, 150, 200 and 250. The six keys start with runs of 1100 to 1350
        // letters, each of another length, so each forms a group of its own.
        if (i % 50 == 0) {
            file(std::string(1100 + static_cast<size_t>(i), 'k') + "/" + std::to_string(i));
        }
        if (i % 11 == 0) {
            // Calls add and not file, because the refused key must not enter the expected list a
            // second time.
            EXPECT_VB_ERROR(add(filed[filed.size() / 2]), 457);
        }
        if (i == 150) {
            // The exception recorded at the start sends this key to G2/, and the node G2/ itself
            // is filed only after it, long after the first members of that group.
            file("G7/exception");
            file("G2/");
        }
    }
    const std::shared_ptr<kpm::IPrivateDataElement> moved = dataSet.Item(filed[10]);
    dataSet.Remove(filed[10]);
    dataSet.Add(moved);
    // Moves entry 10 of the list to its end and shifts the later ones forward by one, just as
    // Remove and Add do in the data set.
    std::rotate(filed.begin() + 10, filed.begin() + 11, filed.end());

    EXPECT_EQ(keys(), filed);
    // A group's items: its node and the keys filed in it, in the order of the list.
    std::map<std::string, std::vector<std::string>> groups;
    for (const std::string& key : filed) {
        EXPECT_EQ(dataSet.Item(key)->get_Name(), key);
        groups[dataSet.groupOf(key)].push_back(key);
        // A group node is listed twice: under the group it is filed in, here "", and under its own
        // name, as GroupItems gives it back along with its fields.
        if (key.back() == '/' && dataSet.groupOf(key) != key) {
            groups[key].push_back(key);
        }
    }
    // G0/ to G99/, the ungrouped keys and the six long keys' groups.
    EXPECT_EQ(groups.size(), 107U);
    EXPECT_NE(std::find(groups["G2/"].begin(), groups["G2/"].end(), "G7/exception"),
              groups["G2/"].end());
    for (const auto& [group, members] : groups) {
        SCOPED_TRACE(group);
        EXPECT_EQ(keysOf(dataSet.GroupItems(group)), members);
    }
}

TEST_F(RuntimeDataSetTest, aWalkOverASnapshotStaysValidWhileElementsAreAddedAndRemoved) {
    add("CMD148/");
    add("CMD148/user_vol_text");
    add("CMD148/user_time_text");

    std::vector<std::string> walked;
    // GroupItems returns a list of shared pointers that lives until the loop ends. The two fields
    // removed at the first step are therefore still visited, and the one added at that moment is
    // not.
    for (const auto& element : dataSet.GroupItems("CMD148/")) {
        walked.push_back(element->get_Name());
        if (element->get_Name() == "CMD148/") {
            dataSet.Remove("CMD148/user_vol_text");
            dataSet.Remove("CMD148/user_time_text");
            add("CMD148/user_vol_factor");
        }
    }
    // The same holds for Elements(): every step removes the element just visited from the data
    // set, while the loop runs over its own list.
    for (const auto& element : dataSet.Elements()) {
        dataSet.Remove(element->get_Name());
    }

    EXPECT_EQ(walked, (std::vector<std::string>{"CMD148/", "CMD148/user_vol_text",
                                                "CMD148/user_time_text"}));
    EXPECT_EQ(dataSet.Count(), 0);
}

TEST_F(RuntimeDataSetTest, aWalkWithoutSnapshotGoesInTheOrderOfElementsAndRefusesAChangeOfMembers) {
    for (const std::string key : {"CMD148/", "CMD148/user_vol_text", "function_A1", "CMD15/"}) {
        add(key);
    }
    // Taking the element out and filing it again puts it last, so the order of the walk now
    // differs from the order in which the keys were first added.
    dataSet.Remove("CMD148/user_vol_text");
    add("CMD148/user_vol_text");
    std::vector<std::string> walked;
    dataSet.ForEachElement(
        [&](kpm::IPrivateDataElement& element) { walked.push_back(element.get_Name()); });
    EXPECT_EQ(walked, keys());
    // A renamed element is visited all the same: the walk changes no membership.
    dataSet.Item("function_A1")->put_Name("function_A2");
    walked.clear();
    dataSet.ForEachElement(
        [&](kpm::IPrivateDataElement& element) { walked.push_back(element.get_Name()); });
    EXPECT_EQ(walked, (std::vector<std::string>{"CMD148/", "function_A2", "CMD15/",
                                                "CMD148/user_vol_text"}));

    const std::vector<std::string> before = keys();
    const std::vector<std::function<void()>> changes = {
        [&] { dataSet.Remove("CMD15/"); }, [&] { add("CMD130/"); }, [&] { dataSet.Clear(); }};
    for (const auto& change : changes) {
        // The snapshot keeps the elements alive, since each change below takes some out or clears
        // the data set, and it also records the order needed to restore it.
        const auto held = dataSet.Elements();
        walked.clear();
        // Any change of members made from inside the callback ends the walk with error 5, whether
        // an element was removed, one was added or all were cleared. Code that has to change
        // members while walking needs a snapshot or walkElements.
        EXPECT_VB_ERROR(dataSet.ForEachElement([&](kpm::IPrivateDataElement& element) {
            walked.push_back(element.get_Name());
            change();
        }),
                        5);
        // It stops at once, before it could reach an entry the change took away.
        EXPECT_EQ(walked.size(), 1U);
        // Starting again from an empty data set undoes whatever the change did, so each of the
        // three begins with the same four elements in the same order.
        dataSet.Clear();
        for (const auto& element : held) {
            dataSet.Add(element);
        }
    }
    EXPECT_EQ(keys(), before);
}

TEST_F(RuntimeDataSetTest, aWalkVisitsWhatASnapshotHoldsThroughEveryChangeOfMembers) {
    // At the visit of the second element the case changes the members; the walk still visits
    // the elements filed when it began, each alive while it is visited.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}},
        {"the visited one removed", [&] { dataSet.Remove("CMD142/"); }},
        {"a later one removed", [&] { dataSet.Remove("CMD142/pulse_unit_P"); }},
        {"an earlier one removed", [&] { dataSet.Remove("CMD130/"); }},
        {"one added", [&] { add("CMD159/pulse_value_P"); }},
        {"the data set cleared", [&] { dataSet.Clear(); }},
        {"all but one removed one by one, the store built anew",
         [&] {
             // keys() returns a copy of the names, so the removals do not disturb this loop.
             for (const std::string& key : keys()) {
                 if (key != "CMD142/pulse_unit_P") {
                     dataSet.Remove(key);
                 }
             }
         }},
        {"a walk within that removes",
         [&] {
             // The inner walk begins and ends while the outer one stands at its second element.
             // What the inner walk removes must still be visited by the outer one, so each walk
             // has to keep its own view of the members.
             dataSet.walkElements([&](kpm::IPrivateDataElement& element) {
                 if (element.get_Name() == "CMD142/pulse_type_P") {
                     dataSet.Remove("CMD142/pulse_unit_P");
                 }
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the same four keys again, as the previous one may have removed or added
        // some.
        dataSet.Clear();
        for (const char* key :
             {"CMD130/", "CMD142/", "CMD142/pulse_type_P", "CMD142/pulse_unit_P"}) {
            add(key);
        }
        const std::vector<std::string> before = keys();
        std::vector<std::string> visited;
        // walkElements permits changes of members from the callback, where ForEachElement raises.
        // The elements filed at its start are visited in full: a removed one still appears and an
        // added one does not.
        dataSet.walkElements([&](kpm::IPrivateDataElement& element) {
            visited.push_back(element.get_Name());
            if (visited.size() == 2) {
                c.change();
                // Still alive and still itself.
                EXPECT_EQ(element.get_Name(), "CMD142/");
            }
        });
        EXPECT_EQ(visited, before);
    }
}

TEST_F(RuntimeDataSetTest, aNotificationRunsTheDataModelThenEveryWindowIncludingTheNotifyingOne) {
    auto element = add("UC015/flow_urv");

    dataSet.NotifyParameterChanged(*element, "");

    EXPECT_EQ(log, (CallLog{"model DataChanged UC015/flow_urv", "A ParameterChanged UC015/flow_urv",
                            "B ParameterChanged UC015/flow_urv"}));
    EXPECT_EQ(model.lastContext, &context);
    // Nothing in the test sets the modified state, so it is the notification itself that marks the
    // data set as changed.
    EXPECT_TRUE(dataSet.get_ModifiedState());
}

TEST_F(RuntimeDataSetTest, aNotificationFromInsideDataChangedIsProcessedCompletelyBeforeItReturns) {
    auto unitSelector = add("flow_vars_units");
    auto rangeValue = add("UC015/flow_urv");
    // Stands in for a rule of the data model that changes a second element while it handles the
    // first. The extra log line marks the moment at which the inner notification has returned to
    // the rule.
    model.onDataChanged = [&](kpm::IPrivateDataElement& changed, kpm::DTMContext& ctx) {
        if (changed.get_Name() == "flow_vars_units") {
            ctx.get_DataSet().NotifyParameterChanged(*rangeValue, "");
            log.push_back("rule continues");
        }
    };

    dataSet.NotifyParameterChanged(*unitSelector, "");

    // The inner notification runs to its end, both windows included, before the rule goes on. The
    // windows hear of flow_vars_units only afterwards, so they learn of the element changed last
    // first.
    EXPECT_EQ(log,
              (CallLog{"model DataChanged flow_vars_units", "model DataChanged UC015/flow_urv",
                       "A ParameterChanged UC015/flow_urv", "B ParameterChanged UC015/flow_urv",
                       "rule continues", "A ParameterChanged flow_vars_units",
                       "B ParameterChanged flow_vars_units"}));
}

TEST_F(RuntimeDataSetTest, windowsAreInformedOverTheRegistrationsAsTheyWereWhenTheWalkBegan) {
    auto element = add("message");
    RecordingWindow late{log, "C"};
    // On the first notification window A takes B out and registers C, while the data set is still
    // informing the windows. On the second one C is already registered, so the registrations are
    // left alone.
    windowA.onParameterChanged = [&](kpm::IPrivateDataElement&) {
        if (!context.guiManager().isRegistered("window-c")) {
            context.guiManager().UnregisterGUI("WINDOW-A.1$"); // ids compare ignoring case
            context.guiManager().RegisterGUI("window-c", &late, true);
        }
    };

    dataSet.NotifyParameterChanged(*element, "");
    // B is no longer registered when its turn comes and is passed over. C came too late for this
    // walk and is reached only by the next notification.
    EXPECT_EQ(log, (CallLog{"model DataChanged message", "A ParameterChanged message"}));

    log.clear();
    dataSet.NotifyParameterChanged(*element, "");
    EXPECT_EQ(log, (CallLog{"model DataChanged message", "A ParameterChanged message",
                            "C ParameterChanged message"}));
}

TEST_F(RuntimeDataSetTest, anErrorOfTheDataModelReachesTheCallerAfterTheWindowsWereInformed) {
    auto element = add("UC015/flow_urv");
    model.onDataChanged = [](kpm::IPrivateDataElement&, kpm::DTMContext&) {
        vb::raise(5, "no such element");
    };

    EXPECT_VB_ERROR(dataSet.NotifyParameterChanged(*element, ""), 5);
    // Both windows are in the log although the data model raised before their turn. The error is
    // therefore held back while they are informed and reaches the caller only at the end.
    EXPECT_EQ(log, (CallLog{"model DataChanged UC015/flow_urv", "A ParameterChanged UC015/flow_urv",
                            "B ParameterChanged UC015/flow_urv"}));
}

TEST_F(RuntimeDataSetTest, anElementThatTheRulesTakeOutStaysAliveUntilItsNotificationEnds) {
    std::weak_ptr<FakeElement> watched;
    {
        // The shared pointer ends with the block, which leaves the data set as the only owner;
        // without that, the last check could not succeed.
        auto element = add("function_A1");
        watched = element;
    }
    model.onDataChanged = [&](kpm::IPrivateDataElement& changed, kpm::DTMContext&) {
        dataSet.Remove(changed.get_Name());
    };

    // lock() gives a temporary owner that is gone at the end of the statement. A plain pointer is
    // kept on purpose, since another owner would keep the element alive by itself.
    FakeElement* element = watched.lock().get();
    dataSet.NotifyParameterChanged(*element, "");

    // The log entry contains the element's name, which window B read after the data model had
    // already taken the element out, so the object was still alive at that point.
    EXPECT_EQ(log.back(), "B ParameterChanged function_A1");
    EXPECT_TRUE(watched.expired());
}

TEST_F(RuntimeDataSetTest, anElementRenamedSinceItWasFiledAlsoStaysAliveUntilItsNotificationEnds) {
    std::weak_ptr<FakeElement> watched;
    {
        auto element = add("function_A1");
        // From here on the element's name is no longer the key it is filed under. A lookup by the
        // current name would not find it, so what keeps the element alive during the notification
        // cannot depend on one.
        element->put_Name("function_A2");
        watched = element;
    }
    model.onDataChanged = [&](kpm::IPrivateDataElement&, kpm::DTMContext&) {
        dataSet.Remove("function_A1");
    };

    FakeElement* element = watched.lock().get();
    dataSet.NotifyParameterChanged(*element, "");

    EXPECT_EQ(log.back(), "B ParameterChanged function_A2");
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(dataSet.Count(), 0);
}

TEST_F(RuntimeDataSetTest, whatLeavesTheDataSetDuringANotificationLivesUntilTheOutermostOneEnds) {
    // The outer notification is of "function_A1"; its DataChanged notifies "function_A2", whose
    // DataChanged takes elements out. Each case tells what it takes out and which element is
    // watched.
    struct Case {
        const char* what;
        std::function<void()> takeOut;
        const char* watchedKey;
    };
    const std::vector<Case> cases = {
        {"the inner element removed", [&] { dataSet.Remove("function_A2"); }, "function_A2"},
        {"the outer element removed", [&] { dataSet.Remove("function_A1"); }, "function_A1"},
        {"another element removed", [&] { dataSet.Remove("function_D1"); }, "function_D1"},
        {"the data set cleared", [&] { dataSet.Clear(); }, "function_A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dataSet.Clear();
        // A weak pointer observes the element without owning it. The three shared pointers and the
        // map that selects one of them all end with the inner block, so from there on the data set
        // decides how long the elements live.
        std::weak_ptr<FakeElement> watched;
        FakeElement* outer = nullptr;
        FakeElement* inner = nullptr;
        {
            auto a1 = add("function_A1");
            auto a2 = add("function_A2");
            auto d1 = add("function_D1");
            outer = a1.get();
            inner = a2.get();
            const std::map<std::string, std::shared_ptr<FakeElement>> byKey = {
                {"function_A1", a1}, {"function_A2", a2}, {"function_D1", d1}};
            watched = byKey.at(c.watchedKey);
        }
        bool aliveAfterInner = false;
        // Runs twice for each case: for the outer element it starts the inner notification, and
        // for the inner one it takes elements out. The addresses are compared, which needs no
        // access to an element that has left the data set.
        model.onDataChanged = [&](kpm::IPrivateDataElement& changed, kpm::DTMContext&) {
            if (&changed == outer) {
                dataSet.NotifyParameterChanged(*inner, "");
                // Read when the inner notification has returned and the outer one is still
                // running. An element released at the end of the inner one would already be gone
                // here.
                aliveAfterInner = !watched.expired();
            } else {
                c.takeOut();
            }
        };

        dataSet.NotifyParameterChanged(*outer, "");

        EXPECT_TRUE(aliveAfterInner);
        // Once the outermost notification has ended, nothing holds what was taken out, so the
        // element is destroyed.
        EXPECT_TRUE(watched.expired());
    }

    // Outside a notification nothing holds an element taken out.
    model.onDataChanged = nullptr;
    dataSet.Clear();
    // The shared pointer that add returns is a temporary, so after this statement the data set
    // alone owns the element and Remove destroys it at once.
    std::weak_ptr<FakeElement> removed = add("function_C1");
    dataSet.Remove("function_C1");
    EXPECT_TRUE(removed.expired());
}

TEST_F(RuntimeDataSetTest, theScopesMarkTheWholeNestedChangeAsAUserEditOrADeviceResponse) {
    auto outer = add("CMD130/tube_diameter");
    auto inner = add("UC014/sensor_upper_limit");
    std::vector<std::string> seen;
    // Notes for each call which marks are set while the data model runs. The change of the outer
    // element notifies the inner one, so the list also shows whether a mark holds for the nested
    // change.
    model.onDataChanged = [&](kpm::IPrivateDataElement& changed, kpm::DTMContext& ctx) {
        seen.push_back(changed.get_Name() + (dataSet.ChangedByUser() ? " user" : "") +
                       (dataSet.ChangedByDevice() ? " device" : ""));
        if (&changed == outer.get()) {
            ctx.get_DataSet().NotifyParameterChanged(*inner, "");
        }
    };

    {
        kpm::ScopedUserEdit edit(dataSet);
        { kpm::ScopedUserEdit nested(dataSet); }
        // The nested scope has already closed, yet the entries are still marked as a user edit.
        // Leaving an inner scope must not end the outer one.
        dataSet.NotifyParameterChanged(*outer, "");
    }
    {
        kpm::ScopedDeviceResponse response(dataSet);
        dataSet.NotifyParameterChanged(*outer, "");
    }
    // With both scopes closed the last entry carries no mark, which shows that each scope takes
    // its mark back when it ends.
    dataSet.NotifyParameterChanged(*inner, "");

    EXPECT_EQ(seen, (std::vector<std::string>{
                        "CMD130/tube_diameter user", "UC014/sensor_upper_limit user",
                        "CMD130/tube_diameter device", "UC014/sensor_upper_limit device",
                        "UC014/sensor_upper_limit"}));
    dataSet.LeaveUserEdit(); // unbalanced: stays at "no user edit"
    EXPECT_FALSE(dataSet.ChangedByUser());
}

TEST_F(RuntimeDataSetTest, anUpdateBracketHoldsBackTheWindowsAndEndsWithOneDataSetChange) {
    auto element = add("message");

    // Brackets nest: two calls of BeginUpdate need two of EndUpdate, and the first EndUpdate has
    // no visible effect.
    dataSet.BeginUpdate();
    dataSet.BeginUpdate();
    dataSet.NotifyParameterChanged(*element, "");
    dataSet.EndUpdate();
    // Only the windows are held back inside the bracket. The data model still runs for each
    // change, so its rules are applied at once.
    EXPECT_EQ(log, (CallLog{"model DataChanged message"}));

    dataSet.EndUpdate();
    // The change held back is not delivered later. The windows get one ParameterSetChanged each in
    // its place, after the data model has handled DataSetChanged.
    EXPECT_EQ(log, (CallLog{"model DataChanged message", "model DataSetChanged",
                            "A ParameterSetChanged", "B ParameterSetChanged"}));

    log.clear();
    // An EndUpdate without an open bracket sends nothing and leaves nothing behind: the next
    // notification reaches the windows immediately.
    dataSet.EndUpdate(); // without a BeginUpdate
    dataSet.NotifyParameterChanged(*element, "");
    EXPECT_EQ(log, (CallLog{"model DataChanged message", "A ParameterChanged message",
                            "B ParameterChanged message"}));
}

TEST_F(RuntimeDataSetTest, anEndUpdateWhoseDataSetChangeFailsStillInformsTheWindowsAndCloses) {
    model.onDataSetChanged = [](kpm::DTMContext&) { vb::raise(13); };

    dataSet.BeginUpdate();
    // The error of the data model comes out of EndUpdate only after both windows were informed,
    // and the bracket must be closed by then, or the windows would hear of no further change.
    EXPECT_VB_ERROR(dataSet.EndUpdate(), 13);

    EXPECT_EQ(log,
              (CallLog{"model DataSetChanged", "A ParameterSetChanged", "B ParameterSetChanged"}));
    auto element = add("message");
    log.clear();
    dataSet.NotifyParameterChanged(*element, "");
    EXPECT_EQ(log.size(), 3U); // the bracket is closed: the windows hear of changes again
}

TEST_F(RuntimeDataSetTest, withNoWindowOpenANotificationStillRunsTheDataModel) {
    auto element = add("UC015/flow_urv");
    context.guiManager().UnregisterGUI("window-a");
    context.guiManager().UnregisterGUI("window-a.1$");

    dataSet.NotifyParameterChanged(*element, "");

    EXPECT_EQ(log, (CallLog{"model DataChanged UC015/flow_urv"}));
    EXPECT_TRUE(dataSet.get_ModifiedState());
}

TEST_F(RuntimeDataSetTest, withoutADataModelANotificationOnlyInformsTheWindows) {
    auto element = add("message");
    // The data set asks its context for the data model, so taking the model from the context is
    // enough to silence it; the windows are informed without it.
    context.setDataModel(nullptr);

    dataSet.NotifyParameterChanged(*element, "");

    EXPECT_EQ(log, (CallLog{"A ParameterChanged message", "B ParameterChanged message"}));
    EXPECT_EQ(dataSet.DataModel(), nullptr);
}

// A build from scratch (Reserve on an empty data set) that ends in dssCreated is kept for the
// process; a later build of the same keys in the same order follows it instead of filing each key
// by itself. Whatever happens to it then, it answers as a data set that never followed one:
// order, lookups, groups, walks and errors, also after a step that leaves the blueprint.
// An element that an upload reads when its key holds a "_".
class UploadedWhenNamed final : public FakeElement {
public:
    using FakeElement::FakeElement;
    // Goes by the current name and ignores the context: BP148/user_vol_text is read by an upload,
    // BP148/language is not.
    bool IsUploadParam(kpm::DTMContext&) override {
        return get_Name().find('_') != std::string::npos;
    }
};

// The keys that pickKeys gives for the elements an upload reads, each followed by a ",".
std::string pickedKeys(const kpm::RuntimeDataSet& set, kpm::DTMContext& context) {
    std::string picked;
    // The first function decides which elements are taken and the second receives their keys. Each
    // key is copied into the result at once, because the text behind the view need not last beyond
    // the call.
    set.pickKeys([&](kpm::IPrivateDataElement& element) { return element.IsUploadParam(context); },
                 [&](std::string_view key) { picked += std::string(key) + ","; });
    return picked;
}

// Fixture with three data sets in contexts of their own. The first makes the build that is kept,
// the follower repeats it with the same rows, and the reference builds without Reserve and so
// files by itself. The tests apply the same steps to the last two and expect the same answers.
class BlueprintDataSetTest : public ::testing::Test {
protected:
    struct Row {
        std::string key;
        std::string group; // an exception set just before the key is added; "" none
    };
    // The rows mix the cases that grouping has to handle: a key that an exception files in another
    // group, a field filed before its node, as BP160/speed is, and keys without a group between
    // them.
    const std::vector<Row> rows = {
        {"blueprint~/Tag", ""},
        {"BP148/", ""},
        {"BP148/language", ""},
        {"BP148/user_vol_text", ""},
        {"BP159/pulse_value_Q", "BP148/"},
        {"bp_flow_vars_units", ""},
        {"BP160/speed", ""},
        {"BP159/", ""},
        {"BP159/pulse_value_P", ""},
        {"bp_function_A1", ""},
        {"BP160/", ""},
    };
    // Keys looked up after each case: every key, groups, prefixes and strangers.
    const std::vector<std::string> probes = {"blueprint~/Tag",
                                             "BP148/",
                                             "BP148/language",
                                             "BP148/user_vol_text",
                                             "BP159/pulse_value_Q",
                                             "bp_flow_vars_units",
                                             "BP159/",
                                             "BP159/pulse_value_P",
                                             "bp_function_A1",
                                             "BP160/",
                                             "BP160/speed",
                                             "bp_new",
                                             "BP148",
                                             "",
                                             "BP148/new",
                                             "bp148/"};

    // Builds rows[0, count) as the catalogue does: Clear, Reserve, then each row's exception
    // and element; withReserve false builds by itself.
    static void build(kpm::RuntimeDataSet& set, const std::vector<Row>& rows, std::size_t count,
                      bool withReserve) {
        // Clear must come first, because Reserve begins a build that can follow an earlier one
        // only when the data set is empty.
        set.Clear();
        if (withReserve) {
            // Reserves for all the rows even when count asks for fewer, so a partial build starts
            // out exactly as a complete one does.
            set.Reserve(rows.size());
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!rows[i].group.empty()) {
                // The exception has to be known before the key is added, since following compares
                // the group of each key along with its order.
                set.SetGroupMembership(rows[i].key, rows[i].group);
            }
            set.Add(std::make_shared<UploadedWhenNamed>(rows[i].key));
        }
    }
    // What the data set answers, as text.
    std::vector<std::string> answers(kpm::RuntimeDataSet& set) {
        // Each way of asking adds lines of its own: count, order, walk, picked keys, lookups,
        // errors and groups. When two data sets disagree, the comparison of the lists points to
        // the question that was answered differently.
        std::vector<std::string> out;
        out.push_back("count " + std::to_string(set.Count()));
        for (const std::string& key : keysOf(set.Elements())) {
            out.push_back("element " + key);
        }
        std::string walked;
        set.walkElements([&](kpm::IPrivateDataElement& e) { walked += e.get_Name() + ","; });
        out.push_back("walk " + walked);
        // The same context is passed for either data set, so a difference in this line can come
        // only from the data set.
        out.push_back("picked " + pickedKeys(set, referenceContext));
        for (const std::string& key : probes) {
            const bool held = set.Contains(key);
            out.push_back(key + (held ? " held as " + set.Item(key)->get_Name() : " not held"));
            // A key that is not held is looked up all the same, to record the number of the error;
            // both data sets have to fail in the same way.
            if (!held) {
                try {
                    set.ItemOf(key);
                    out.push_back(key + " found");
                } catch (const vb::Error& error) {
                    out.push_back(key + " error " + std::to_string(error.number()));
                }
            }
            std::string group;
            for (const std::string& member : keysOf(set.GroupItems(key))) {
                group += member + ",";
            }
            out.push_back(key + " group items " + group);
            std::string visited;
            set.ForEachGroupItem(
                key, [&](kpm::IPrivateDataElement& member) { visited += member.get_Name() + ","; });
            out.push_back(key + " group walk " + visited);
            out.push_back(key + " group " + set.groupOf(key));
        }
        return out;
    }

    kpm::RuntimeContext firstContext;
    kpm::RuntimeContext followerContext;
    kpm::RuntimeContext referenceContext;
    kpm::RuntimeDataSet& first = firstContext.dataSet();
    kpm::RuntimeDataSet& follower = followerContext.dataSet();
    kpm::RuntimeDataSet& reference = referenceContext.dataSet();
};

TEST_F(BlueprintDataSetTest, aDataSetThatFollowsAnEarlierBuildAnswersAsOneBuiltByItself) {
    build(first, rows, rows.size(), true);
    // The first build becomes available to later ones here. Without this step the follower would
    // have nothing to follow.
    first.put_DataSetState(kpm::DataSetState::dssCreated);
    EXPECT_FALSE(first.followsBlueprint());

    struct Case {
        const char* what;
        std::size_t built; // rows built before the steps
        bool stillFollows;
        std::function<void(kpm::RuntimeDataSet&)> steps;
    };
    const std::vector<Case> cases = {
        {"the whole build", rows.size(), true, [](kpm::RuntimeDataSet&) {}},
        {"part of the build", 4, true, [](kpm::RuntimeDataSet&) {}},
        {"the build and dssCreated", rows.size(), true,
         [](kpm::RuntimeDataSet& set) { set.put_DataSetState(kpm::DataSetState::dssCreated); }},
        {"an element added after the build", rows.size(), false,
         [](kpm::RuntimeDataSet& set) { set.Add(std::make_shared<FakeElement>("BP148/new")); }},
        {"an element out of order", 3, false,
         [](kpm::RuntimeDataSet& set) {
             // Three rows are built, so the next key of the earlier build is BP148/user_vol_text.
             // Adding the other one first breaks the order and makes the data set leave the build,
             // although both keys occur in it.
             set.Add(std::make_shared<FakeElement>("bp_flow_vars_units"));
             set.Add(std::make_shared<FakeElement>("BP148/user_vol_text"));
         }},
        {"the exception left out", 4, false,
         [](kpm::RuntimeDataSet& set) {
             // The key is the expected next one, but without its exception it belongs to BP159/
             // and not to BP148/. The same key in another group is no match.
             set.Add(std::make_shared<FakeElement>("BP159/pulse_value_Q"));
         }},
        {"another exception", 4, false,
         [](kpm::RuntimeDataSet& set) {
             // Records the group that the key names anyway. It still differs from the BP148/ of
             // the earlier build, so the data set must leave it.
             set.SetGroupMembership("BP159/pulse_value_Q", "BP159/");
             set.Add(std::make_shared<FakeElement>("BP159/pulse_value_Q"));
         }},
        {"a filed element given another group", rows.size(), false,
         [](kpm::RuntimeDataSet& set) { set.SetGroupMembership("BP148/language", "BP159/"); }},
        {"an element removed and added again", rows.size(), false,
         [](kpm::RuntimeDataSet& set) {
             const auto moved = set.Item("BP148/language");
             set.Remove("BP148/language");
             set.Add(moved);
         }},
        {"a key not held removed", 5, true,
         [](kpm::RuntimeDataSet& set) {
             // Only five rows are built: the first key occurs in the earlier build but has not
             // been reached here, and the second occurs in neither. Removing them changes nothing,
             // so the data set goes on following.
             set.Remove("bp_function_A1");
             set.Remove("bp_new");
         }},
        {"a key in use added again", rows.size(), false,
         [](kpm::RuntimeDataSet& set) {
             // The refused element is not filed and the contents stay the same, yet the attempt
             // makes the data set leave the build.
             EXPECT_VB_ERROR(set.Add(std::make_shared<FakeElement>("BP148/")), 457);
         }},
        {"the next key added while the data set is walked", 7, false,
         [](kpm::RuntimeDataSet& set) {
             std::string visited;
             set.walkElements([&](kpm::IPrivateDataElement& e) {
                 visited += e.get_Name() + ",";
                 if (e.get_Name() == "BP148/language") {
                     // Seven rows are built and BP159/ is the eighth, so this addition still fits
                     // the build while the walk is under way. The removal after it does not, and
                     // the data set has to leave the build in the middle of the walk.
                     set.Add(std::make_shared<FakeElement>("BP159/"));
                     set.Remove("BP148/user_vol_text");
                     set.Add(std::make_shared<FakeElement>("bp_new"));
                 }
             });
             // Files the visited names as a key, which brings what the walk saw into the answers
             // compared at the end.
             set.Add(std::make_shared<FakeElement>(visited));
         }},
        {"cleared and built again by itself", rows.size(), false,
         [this](kpm::RuntimeDataSet& set) { build(set, rows, 5, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // build clears the follower first, so it follows the earlier build again even when the
        // previous case made it leave.
        build(follower, rows, c.built, true);
        ASSERT_TRUE(follower.followsBlueprint());
        build(reference, rows, c.built, false);
        ASSERT_FALSE(reference.followsBlueprint());
        const uint64_t followerVersion = follower.MembershipVersion();
        const uint64_t referenceVersion = reference.MembershipVersion();
        c.steps(follower);
        c.steps(reference);
        EXPECT_EQ(follower.followsBlueprint(), c.stillFollows);
        EXPECT_EQ(answers(follower), answers(reference));
        // Only the growth of the version during the steps is compared, so the numbers the two data
        // sets start from do not matter.
        EXPECT_EQ(follower.MembershipVersion() - followerVersion,
                  reference.MembershipVersion() - referenceVersion);
    }
    // The first build is untouched by all of it.
    EXPECT_EQ(keysOf(first.Elements()).size(), rows.size());
}

// A walk over a group's members without a snapshot refuses a change of members at once, whether
// the data set follows an earlier build or files by itself; a snapshot of the group stays as it
// was taken.
TEST_F(BlueprintDataSetTest, aGroupWalkWithoutSnapshotRefusesAChangeOfMembers) {
    build(first, rows, rows.size(), true);
    first.put_DataSetState(kpm::DataSetState::dssCreated);
    const std::vector<std::function<void(kpm::RuntimeDataSet&)>> changes = {
        [](kpm::RuntimeDataSet& set) { set.Remove("BP148/user_vol_text"); },
        [](kpm::RuntimeDataSet& set) { set.Add(std::make_shared<FakeElement>("BP148/new")); },
        [](kpm::RuntimeDataSet& set) { set.Clear(); }};
    for (const bool following : {true, false}) {
        kpm::RuntimeDataSet& set = following ? follower : reference;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            SCOPED_TRACE((following ? "following, change " : "by itself, change ") +
                         std::to_string(i));
            build(set, rows, rows.size(), following);
            ASSERT_EQ(set.followsBlueprint(), following);
            const std::vector<std::string> members = keysOf(set.GroupItems("BP148/"));
            // The four are the node, its two fields and BP159/pulse_value_Q, which its exception
            // files here.
            ASSERT_EQ(members.size(), 4U);
            std::vector<std::string> visited;
            EXPECT_VB_ERROR(set.ForEachGroupItem("BP148/",
                                                 [&](kpm::IPrivateDataElement& member) {
                                                     visited.push_back(member.get_Name());
                                                     changes[i](set);
                                                 }),
                            5);
            // The walk ends after the node, the first member. The names in members were copied
            // before the change, so they still serve as the reference.
            EXPECT_EQ(visited, std::vector<std::string>{members.front()});
        }
    }
}

// The keys picked from a data set that follows an earlier build are views of that build's
// texts: they stay valid, and what they were, while the data set leaves the build, is cleared
// and built anew by itself. A data set that files by itself gives no lasting texts.
TEST_F(BlueprintDataSetTest, pickedKeysOfAFollowedBuildOutlastEveryChangeOfTheDataSet) {
    build(first, rows, rows.size(), true);
    first.put_DataSetState(kpm::DataSetState::dssCreated);
    build(follower, rows, rows.size(), true);
    ASSERT_TRUE(follower.followsBlueprint());
    // The views collected below own no text. Holding this pointer to the end of the test keeps the
    // texts of the build in existence while the data set moves on.
    std::shared_ptr<const void> lasting = follower.lastingKeys();
    ASSERT_NE(lasting, nullptr);
    std::vector<std::string_view> views;
    follower.pickKeys(
        [&](kpm::IPrivateDataElement& element) { return element.IsUploadParam(followerContext); },
        [&](std::string_view key) { views.push_back(key); });
    // The five keys with an underscore, in the order of the rows. pulse_value_Q stands between the
    // BP148/ keys and bp_flow_vars_units, since picking follows the order of the data set and not
    // the groups.
    const std::vector<std::string> expected = {"BP148/user_vol_text", "BP159/pulse_value_Q",
                                               "bp_flow_vars_units", "BP159/pulse_value_P",
                                               "bp_function_A1"};

    follower.Remove("BP159/pulse_value_Q");
    EXPECT_FALSE(follower.followsBlueprint());
    // After leaving the build the data set has no lasting texts to offer, so keys picked from now
    // on must be copied. The pointer obtained earlier is not affected.
    EXPECT_EQ(follower.lastingKeys(), nullptr);
    EXPECT_EQ(pickedKeys(follower, followerContext),
              "BP148/user_vol_text,bp_flow_vars_units,BP159/pulse_value_P,bp_function_A1,");
    follower.Clear();
    // Only three rows are built this time, and none of the five picked keys is among them, so the
    // views cannot be living on texts the data set holds now.
    build(follower, rows, 3, false);
    // The views are turned into strings only here, after every change, so the comparison reads the
    // texts as they are at the end.
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected);
}

} // namespace
