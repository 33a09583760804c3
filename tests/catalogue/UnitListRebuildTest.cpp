// The rules' rebuild of the unit lists leaves lists alone that would come out the same: an
// instance whose rules remember the unit lists they set last and one whose rules build every
// list each time go through the same load, device answers, edits, unit table changes, language
// switches and elements filed anew, and the windows, the rules, the values and the value lists
// see no difference.
#include "ListeningInstance.h"
#include "datamodel/ElementFactory.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/HARTUnits.h"
#include "kpm/MemoryPropertyBag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kGermanGermany = 1031;

using Instance = cataloguetest::ListeningInstance;

using UnitListRebuild = cataloguetest::InstancesInAFolder;

// The device answers the user units with what the instance holds.
void answerUserUnits(Instance& i) {
    // The values go back as they stand, with false where a user's edit passes true. Nothing
    // changes here, so a list that differs after this call has another cause, such as a unit text
    // or the language.
    for (const char* key : {"CMD148/user_vol_factor", "CMD148/user_vol_text",
                            "CMD148/user_time_factor", "CMD148/user_time_text"}) {
        i.notify(key, i.at(key).TransientValue, false);
    }
}

// "flow_vars_units" filed anew with the old one's list, selecting selection.
void fileFlowUnitsAnew(Instance& i, const vb::Variant& selection) {
    kpm::DataSet& dataSet = i.context.get_DataSet();
    const auto old = dtm::element(dataSet, "flow_vars_units");
    dataSet.Remove("flow_vars_units");
    const auto anew =
        dtm::NewDataElement(dataSet, "flow_vars_units", selection, old->ValueType, -1);
    anew->TransientValue = selection;
    // The list is carried over, so the new element shows the same text as the removed one although
    // it is a different object; remembering the list's text alone does not tell the two apart.
    anew->ValueList = old->ValueList;
}

// Both instances go through the steps and are compared after each. The steps build on one another:
// the pulse types, texts and lists one leaves are the start of the next, so moving or dropping one
// changes what the later ones exercise.
TEST_F(UnitListRebuild, rememberedListsGiveTheSameNotificationsValuesAndListsAsBuildingEveryTime) {
    const kpm::MemoryPropertyBag bag = cataloguetest::storedInstance(kEnglishUs, [](Instance& i) {
        i.notify("CMD148/user_vol_text", std::string("LITER"), true);
        i.notify("CMD148/user_time_text", std::string("HR_"), true);
        i.notify("CMD142/pulse_type_P", uint8_t{0}, true);
    });
    Instance remembering(true);
    Instance building(false);

    cataloguetest::expectTheSameAfterEachStep(
        remembering, building,
        {
            cataloguetest::loadOf(bag, kEnglishUs),
            {"the device answers the user units it was given", answerUserUnits},
            {"the same answers again", answerUserUnits},
            {"a new user volume text",
             [](Instance& i) { i.notify("CMD148/user_vol_text", std::string("BARRL"), true); }},
            {"a new time factor, the texts as they were",
             [](Instance& i) { i.notify("CMD148/user_time_factor", 60.0f, true); }},
            {"a unit's text changed in the unit table, then the same answers",
             [](Instance& i) {
                 // The unit table is written directly and no value of the data set changes. The
                 // rebuild that the answers set off has to notice the new texts in the table,
                 // because the four user values equal those of the step before.
                 i.model.HARTUnits()->SetUnitText(17, "litres/min");
                 i.model.HARTUnits()->SetUnitText(41, "litres");
                 answerUserUnits(i);
                 EXPECT_NE(i.at("flow_vars_units").ValueList.find("|17:litres/min|"),
                           std::string::npos);
                 EXPECT_NE(i.at("total_vars_units").ValueList.find("|41:litres|"),
                           std::string::npos);
             }},
            {"pulse output P switched to pulses per volume by the device, then the same answers",
             [](Instance& i) {
                 i.notify("CMD142/pulse_type_P", uint8_t{1}, false);
                 answerUserUnits(i);
             }},
            {"pulse output P2 switched by the user",
             [](Instance& i) {
                 // With P at type 1 and P2 at type 0 the two pulse lists differ from here on, so a
                 // list remembered for one output cannot stand in for the other.
                 i.notify("CMD142_P2/pulse_type_P2", uint8_t{0}, true);
                 answerUserUnits(i);
             }},
            {"another language, then the same answers",
             [](Instance& i) {
                 i.context.get_GuiManager().put_LanguageId(kGermanGermany);
                 answerUserUnits(i);
             }},
            {"back to the first language, then a new time text",
             [](Instance& i) {
                 i.context.get_GuiManager().put_LanguageId(kEnglishUs);
                 i.notify("CMD148/user_time_text", std::string("DAY"), true);
             }},
            {"a user time text held as a number, then the same text held as a text",
             [](Instance& i) {
                 // The number 5 and the text 5 are different variants that read alike in a list.
                 // The edit to DAY at the end puts a plain text back for the steps that follow.
                 i.notify("CMD148/user_time_text", 5.0f, true);
                 answerUserUnits(i);
                 i.notify("CMD148/user_time_text", std::string("5"), true);
                 answerUserUnits(i);
                 i.notify("CMD148/user_time_text", std::string("DAY"), true);
             }},
            {"lists changed outside the rebuild, then the same answers",
             [](Instance& i) {
                 // Written straight into the elements, so what the rebuild remembers setting no
                 // longer matches what they hold, while its inputs are the same. Comparing inputs
                 // alone would leave the changed lists in place.
                 i.at("flow_vars_units").ValueList = "17:changed";
                 i.at("CMD142_P2/pulse_unit_P2").ValueList = "12:changed";
                 answerUserUnits(i);
             }},
            {"the flow unit selector filed anew, then a user's edit",
             [](Instance& i) {
                 fileFlowUnitsAnew(i, uint8_t{19});
                 // The edit changes the volume text, so the rebuild has to write to the element
                 // now filed under the key; writing to the removed one would leave the list here
                 // ending with BARRL/DAY.
                 i.notify("CMD148/user_vol_text", std::string("GALL"), true);
             }},
            {"the whole data set changed, then the same answers",
             [](Instance& i) {
                 i.context.get_DataSet().BeginUpdate();
                 i.context.get_DataSet().EndUpdate();
                 answerUserUnits(i);
             }},
        });
    // The comparison would also hold if both instances had left the changed list alone; this check
    // rules that out.
    EXPECT_NE(remembering.at("CMD142_P2/pulse_unit_P2").ValueList, "12:changed")
        << "a list changed outside the rebuild is built again";
}

// Every "code:text" entry of the list of key has the text that the instance's unit table gives
// the code.
void expectTheTextsOfItsUnitTable(Instance& i, const char* key) {
    SCOPED_TRACE(key);
    const std::string list = i.at(key).ValueList;
    ASSERT_FALSE(list.empty());
    std::size_t start = 0;
    // The last entry has no separator after it, so end becomes the size and start then passes it:
    // for 15:a|16:b, of size 9, start goes 0, 5, 10 and the loop ends. A list ending with a
    // separator would give one more, empty entry and fail at the colon check.
    while (start <= list.size()) {
        std::size_t end = list.find('|', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        const std::size_t colon = entry.find(':');
        ASSERT_NE(colon, std::string::npos) << entry;
        const int32_t code = std::stoi(entry.substr(0, colon));
        EXPECT_EQ(entry.substr(colon + 1), i.model.HARTUnits()->GetUnitText(code)) << entry;
        start = end + 1;
    }
}

// Flow and volume unit lists built before, by this instance or another, serve only an instance
// whose unit table gives the same texts: instances that change texts in turn each see their own.
TEST_F(UnitListRebuild, unitListsBuiltBeforeServeOnlyAnInstanceWithTheSameUnitTexts) {
    const kpm::MemoryPropertyBag bag = cataloguetest::storedInstance(kEnglishUs, [](Instance& i) {
        i.notify("CMD148/user_vol_text", std::string("LITER"), true);
    });
    Instance first(true);
    Instance second(true);
    for (Instance* i : {&first, &second}) {
        kpm::MemoryPropertyBag copy = bag;
        i->load(copy, kEnglishUs);
    }
    // Each instance is held against its own unit table and not against the other, because the
    // tables part from the next step on.
    const auto expectBoth = [&](const char* step) {
        SCOPED_TRACE(step);
        for (Instance* i : {&first, &second}) {
            expectTheTextsOfItsUnitTable(*i, "flow_vars_units");
            expectTheTextsOfItsUnitTable(*i, "total_vars_units");
        }
    };
    expectBoth("both loaded alike");

    // Just the first's table changes, and the first rebuilds before the second. When the second
    // rebuilds, the newest lists are those with litres/min and litres, while its user values equal
    // the first's; the unit texts alone tell them apart.
    first.model.HARTUnits()->SetUnitText(17, "litres/min");
    first.model.HARTUnits()->SetUnitText(41, "litres");
    answerUserUnits(first);
    answerUserUnits(second);
    expectBoth("the first's texts changed");
    EXPECT_EQ(second.at("flow_vars_units").ValueList.find("litres"), std::string::npos);

    answerUserUnits(first);
    expectBoth("the first again");
    first.notify("CMD148/user_vol_text", std::string("GALL"), true);
    answerUserUnits(second);
    expectBoth("a new user text in the first");
    EXPECT_NE(first.at("total_vars_units").ValueList.find("247:GALL"), std::string::npos);
    EXPECT_NE(second.at("total_vars_units").ValueList.find("247:LITER"), std::string::npos);

    second.context.get_GuiManager().put_LanguageId(kGermanGermany);
    answerUserUnits(first);
    answerUserUnits(second);
    expectBoth("the second in another language");
}

// Pulse unit lists kept for the process from one instance's rebuild reach another instance only
// where that one would build the same: instances with another user text, the other pulse type,
// another language and a changed dictionary file all see what building every time gives.
TEST_F(UnitListRebuild, pulseListsKeptForTheProcessServeOnlyWhereTheyWouldBeBuiltTheSame) {
    const auto stored = [](const char* timeText, uint8_t pulseType) {
        return cataloguetest::storedInstance(kEnglishUs, [=](Instance& i) {
            i.notify("CMD148/user_vol_text", std::string("LITER"), true);
            i.notify("CMD148/user_time_text", std::string(timeText), true);
            i.notify("CMD142/pulse_type_P", pulseType, true);
        });
    };
    // The bags vary one input at a time: hourly and minutely differ in the time text, hourly and
    // perVolume in the pulse type.
    const kpm::MemoryPropertyBag hourly = stored("HR_", 0);
    const kpm::MemoryPropertyBag minutely = stored("MIN_", 0);
    const kpm::MemoryPropertyBag perVolume = stored("HR_", 1);
    const auto sameAsBuilding = [](const kpm::MemoryPropertyBag& bag,
                                   std::vector<cataloguetest::RebuildStep> later) {
        return cataloguetest::listAfterTheSameSteps(bag, kEnglishUs, std::move(later),
                                                    "CMD142/pulse_unit_P");
    };

    {
        // This block has to come first: the lists it leaves in the process are what the later
        // blocks could wrongly be given.
        SCOPED_TRACE("the first instance, which keeps its lists");
        EXPECT_NE(sameAsBuilding(hourly, {}).find("|16:Pulses/HR_"), std::string::npos);
    }
    {
        SCOPED_TRACE("an instance with another user text");
        EXPECT_NE(sameAsBuilding(minutely, {}).find("MIN_"), std::string::npos);
    }
    {
        SCOPED_TRACE("an instance with the other pulse type");
        // Code 11 is in the per-volume list, which runs from 0 to 11; the per-time list has 12 to
        // 16.
        EXPECT_NE(sameAsBuilding(perVolume, {}).find("|11:"), std::string::npos);
    }
    {
        SCOPED_TRACE("an instance with the first one's inputs, then another language");
        sameAsBuilding(hourly, {{"another language",
                                 [](Instance& i) {
                                     i.context.get_GuiManager().put_LanguageId(kGermanGermany);
                                     answerUserUnits(i);
                                 }},
                                {"back to the first language", [](Instance& i) {
                                     i.context.get_GuiManager().put_LanguageId(kEnglishUs);
                                     answerUserUnits(i);
                                 }}});
    }
    {
        SCOPED_TRACE("an instance of a changed dictionary file");
        // User texts, pulse type and language equal the first block's, so just the content of the
        // dictionary file can show that the kept list does not apply.
        const std::string file = "XMLData/DTMDictionary.xml";
        std::string text = m_folder.readFile(file);
        const std::string was = "key=\"hertz\" text=\"Pulses/s (Hz)\"";
        // replace throws when given npos as the position, so a dictionary without this text is
        // reported here first.
        ASSERT_NE(text.find(was), std::string::npos);
        text.replace(text.find(was), was.size(), "key=\"hertz\" text=\"Hertz\"");
        m_folder.writeFile(file, text);
        EXPECT_NE(sameAsBuilding(hourly, {}).find("12:Hertz|"), std::string::npos);
    }
}

} // namespace
