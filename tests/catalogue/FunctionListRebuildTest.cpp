// The rules' rebuild of the output and input function lists leaves lists alone that would come
// out the same: an instance whose rules remember their last rebuild and one whose rules build
// every list each time go through the same load, edits, device answers and language switches,
// and the windows, the rules and the value lists see no difference.
#include "ListeningInstance.h"
#include "datamodel/ElementFactory.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/MemoryPropertyBag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kGermanGermany = 1031;

using Instance = cataloguetest::ListeningInstance;

using FunctionListRebuild = cataloguetest::InstancesInAFolder;

TEST_F(FunctionListRebuild, rememberedListsGiveTheSameNotificationsAndListsAsBuildingEveryTime) {
    const kpm::MemoryPropertyBag bag = cataloguetest::storedInstance(kEnglishUs, [](Instance& i) {
        i.notify("CMD132/type_of_terminal_A1", uint8_t{2}, true);
        i.notify("function_A2", uint8_t{1}, true);
        i.notify("function_C1", uint8_t{20}, true);
    });
    Instance remembering(true);
    Instance building(false);

    cataloguetest::expectTheSameAfterEachStep(
        remembering, building,
        {
            cataloguetest::loadOf(bag, kEnglishUs),
            {"a status output takes the trip point",
             [](Instance& i) { i.notify("function_D1", uint8_t{1}, true); }},
            {"the same selection entered again",
             [](Instance& i) { i.notify("function_D1", uint8_t{1}, true); }},
            {"a control input gives the range change back",
             [](Instance& i) { i.notify("function_C1", uint8_t{5}, true); }},
            {"terminal A1 becomes a status output",
             [](Instance& i) { i.notify("CMD132/type_of_terminal_A1", uint8_t{0}, true); }},
            {"the device answers with a pulse output on A1",
             [](Instance& i) { i.notify("CMD132/type_of_terminal_A1", uint8_t{2}, false); }},
            {"the empty-pipe detection is switched off",
             [](Instance& i) { i.notify("CMD130/empty_pipe_mode", uint8_t{0}, true); }},
            {"another language",
             [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kGermanGermany); }},
            {"a selection in that language",
             [](Instance& i) { i.notify("function_A1", uint8_t{20}, true); }},
            {"back to the first language",
             [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kEnglishUs); }},
            {"a list changed outside the rebuild, then the same selection again",
             [](Instance& i) {
                 i.at("function_A2").ValueList = " 1:changed";
                 i.notify("function_C2", i.at("function_C2").TransientValue, true);
             }},
            {"the whole data set changed",
             [](Instance& i) {
                 i.context.get_DataSet().BeginUpdate();
                 i.context.get_DataSet().EndUpdate();
             }},
            {"selections changed between two notifications of the whole data set's change",
             [](Instance& i) {
                 // Another byte, then the same number as a value of another type, then
                 // another input, each while the rules of one data set change run: the
                 // lists that follow show each of them.
                 int trips = 0;
                 i.meanwhile = [&i, &trips](const std::string& key) {
                     if (key != "CMD156/trip_point_1_fct") {
                         return;
                     }
                     ++trips;
                     if (trips == 3) {
                         i.at("function_D2").TransientValue = uint8_t{2};
                     } else if (trips == 9) {
                         i.at("function_D2").TransientValue = int16_t{2};
                     } else if (trips == 15) {
                         i.at("function_C2").TransientValue = int32_t{55};
                     }
                 };
                 i.context.get_DataSet().BeginUpdate();
                 i.context.get_DataSet().EndUpdate();
                 i.meanwhile = nullptr;
                 EXPECT_GE(trips, 15);
             }},
        });
    EXPECT_NE(remembering.at("function_A2").ValueList, " 1:changed")
        << "a list changed outside the rebuild is built again";
}

// Lists kept for the process from one instance's rebuild reach another instance only where
// that one would build the same: instances with other selections, another language, an input
// element filed anew and a changed dictionary file all see what building every time gives.
TEST_F(FunctionListRebuild, listsKeptForTheProcessServeOnlyWhereTheyWouldBeBuiltTheSame) {
    const kpm::MemoryPropertyBag pulseOnA1 =
        cataloguetest::storedInstance(kEnglishUs, [](Instance& i) {
            i.notify("CMD132/type_of_terminal_A1", uint8_t{2}, true);
            i.notify("function_A2", uint8_t{1}, true);
            i.notify("function_C1", uint8_t{20}, true);
        });
    const kpm::MemoryPropertyBag statusOnA1 =
        cataloguetest::storedInstance(kEnglishUs, [](Instance& i) {
            i.notify("CMD132/type_of_terminal_A1", uint8_t{3}, true);
            i.notify("function_A1", uint8_t{1}, true);
            i.notify("function_D1", uint8_t{20}, true);
            i.notify("function_C2", uint8_t{6}, true);
        });
    const auto sameAsBuilding = [](const kpm::MemoryPropertyBag& bag,
                                   std::vector<cataloguetest::RebuildStep> later) {
        return cataloguetest::listAfterTheSameSteps(bag, kEnglishUs, std::move(later),
                                                    "function_A2");
    };

    {
        SCOPED_TRACE("the first instance, which keeps its lists");
        sameAsBuilding(pulseOnA1, {});
    }
    {
        SCOPED_TRACE("an instance with other selections");
        sameAsBuilding(statusOnA1, {});
    }
    {
        SCOPED_TRACE("an instance with the first one's selections");
        sameAsBuilding(
            pulseOnA1,
            {{"another language",
              [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kGermanGermany); }},
             {"back to the first language",
              [](Instance& i) { i.context.get_GuiManager().put_LanguageId(kEnglishUs); }},
             {"a selection filed anew with another value, then a rebuild", [](Instance& i) {
                  kpm::DataSet& dataSet = i.context.get_DataSet();
                  const dtm::clsDataElement old = i.at("function_D2");
                  dataSet.Remove("function_D2");
                  dtm::CopyDataElement(dataSet, old)->TransientValue = uint8_t{2};
                  i.notify("function_C2", i.at("function_C2").TransientValue, true);
              }}});
    }
    {
        SCOPED_TRACE("an instance of a changed dictionary file");
        const std::string file = "XMLData/DTMDictionary.xml";
        std::string text = m_folder.readFile(file);
        const std::string was = "key=\"trip_point_lbl_1\" text=\"Trip point 1\"";
        ASSERT_NE(text.find(was), std::string::npos);
        text.replace(text.find(was), was.size(),
                     "key=\"trip_point_lbl_1\" text=\"First trip point\"");
        m_folder.writeFile(file, text);
        EXPECT_NE(sameAsBuilding(pulseOnA1, {}).find("First trip point"), std::string::npos);
    }
}

} // namespace
