// The texts that the data model gives the catalogue's elements when its language is set, from
// the shipped dictionary.
#include "catalogue/CreateDataElements.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "kpm/RuntimeDictionary.h"
#include "os/Process.h"
#include "support/FakeContext.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>
#include <string>

namespace dtm {
namespace {

// Builds a data model whose only rule creates the catalogue, switches its language and checks the
// texts that the elements then return. A test first calls CreateModel, which fills the data set of
// the fake context, then SetLanguage, and after that looks the elements up by key. Expected texts
// are partly written out here and partly read from the dictionary itself. The dictionary file lies
// in the program folder that SetUp registers, so a test can alter it before it builds the model.
constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kGermanGermany = 1031;
constexpr const char* kDictionaryFile = "XMLData/DTMDictionary.xml";

class ModelLanguageTexts : public ::testing::Test {
protected:
    // The program folder is state of the whole process. TearDown has to reset it, or tests that
    // run later would still be pointed at the folder of this fixture.
    void SetUp() override {
        os::Process::instance().programFolder().set(m_folder.path());
        m_context.useDictionary(m_dictionary);
    }
    void TearDown() override { os::Process::instance().programFolder().reset(); }

    // A data model whose only rule is the building of the catalogue.
    static std::unique_ptr<clsDataModel> newModel() {
        // Only this one hook is assigned, so what the elements hold after SetLanguage does not
        // depend on the catalogue's other rules.
        RuleHooks hooks;
        hooks.CreateDataElements = [](kpm::DataSet& parameters, kpm::DTMContext&) {
            CreateDataElements(parameters, CatalogueInputs{.dtmName = "MVC340",
                                                           .manufacturerId = 0,
                                                           .deviceTypeId = 0,
                                                           .versionText = "1.0.0",
                                                           .deviceBusyRetries = "3",
                                                           .checkTraceFileSize = {}});
        };
        return std::make_unique<clsDataModel>(std::move(hooks));
    }

    clsDataElement& element(const std::string& key) {
        auto* found = dynamic_cast<clsDataElement*>(m_context.dataSet().Item(key).get());
        EXPECT_NE(found, nullptr) << key;
        return *found;
    }

    // Removes one attribute of key's entry in the German block of the program folder's
    // dictionary.
    void removeGermanAttribute(const std::string& key, const char* attribute) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file((m_folder / kDictionaryFile).c_str()));
        // The German block has the id 7, the low ten bits of the language id: 1031 is 0x407, which
        // leaves 7. In pugixml a search on an empty node gives an empty node again, so a step that
        // finds nothing ends in the failing assertion below and not in a crash.
        pugi::xml_node entry = document.document_element()
                                   .find_child_by_attribute("language", "id", "7")
                                   .find_child_by_attribute("section", "name", "parameters")
                                   .find_child_by_attribute("entry", "key", key.c_str());
        ASSERT_TRUE(entry.remove_attribute(attribute));
        ASSERT_TRUE(document.save_file((m_folder / kDictionaryFile).c_str(), "  ",
                                       pugi::format_default, pugi::encoding_utf8));
    }

    testsupport::ProgramFolder m_folder;
    testsupport::FakeContext m_context;
    kpm::RuntimeDictionary m_dictionary;
};

// Both languages run on one model without building it again, so the German pass also shows that
// the English texts are replaced.
TEST_F(ModelLanguageTexts, settingTheLanguageGivesTheElementsTheTextsOfThatLanguage) {
    struct Texts {
        std::string prompt;
        std::string pulseTypeText;  // "CMD142/pulse_type_P", code 1
        std::string deviceStatus;   // "DevState" holding bit 7 and bit 0, its first two bits
        std::string toleratedText;  // "CMD130/tube_diameter", response code 114
        std::string writeProtected; // "~/Tag", response code 7
    };
    struct Case {
        int32_t languageId;
        Texts expected;
    };
    const Texts english{"Upper range value", "Pulses per volume unit",
                        "[x] Device malfunction, [ ] Configuration changed",
                        "Warning 114: accepted, the device adapted dependent settings",
                        "Device is write-protected"};
    const Texts german{"Messbereichsende", "Impulse pro Volumeneinheit",
                       "[x] Gerätestörung, [ ] Konfiguration geändert",
                       "Warnung 114: übernommen, das Gerät hat abhängige Einstellungen angepasst",
                       "Gerät ist schreibgeschützt"};

    auto model = newModel();
    model->CreateModel(m_context);
    // Filled in the English pass and read in the German one, so English has to stay first in the
    // cases.
    std::string englishDescription;
    std::string englishHelp;
    const Case cases[] = {{kEnglishUs, english}, {kGermanGermany, german}};
    for (const auto& [languageId, expected] : cases) {
        SCOPED_TRACE("language " + std::to_string(languageId));
        model->SetLanguage(m_context, languageId);
        EXPECT_TRUE(m_context.reports().empty());

        const clsDataElement& range = element("UC015/flow_urv");
        EXPECT_EQ(range.Prompt, expected.prompt);
        EXPECT_EQ(element("CMD142/pulse_type_P").GetStrValueFromIdxList(1), expected.pulseTypeText);
        // 0x81 is binary 1000 0001. The text begins with bit 7, which is set and marked "[x]", and
        // goes on with a clear bit; the rest is cut off before comparing. The length counts bytes
        // on both sides, so umlauts do no harm.
        EXPECT_EQ(element("DevState")
                      .GetStrValueFromIdxList(0x81)
                      .substr(0, expected.deviceStatus.size()),
                  expected.deviceStatus);
        EXPECT_EQ(element("CMD130/tube_diameter").GetStrCommandErrorFromIndex(114),
                  expected.toleratedText);
        EXPECT_EQ(element("~/Tag").GetStrCommandErrorFromIndex(7), expected.writeProtected);

        // The test selects no language on m_dictionary itself. The lookup relies on SetLanguage
        // having done so through the context.
        const pugi::xml_node entry =
            m_dictionary.FindEntry(m_dictionary.GetSection("parameters"), "UC015/flow_urv");
        EXPECT_EQ(range.Description, entry.attribute("description").value());
        EXPECT_EQ(range.HelpText, entry.attribute("help").value());
        if (languageId == kEnglishUs) {
            englishDescription = range.Description;
            englishHelp = range.HelpText;
        } else {
            // Comparing with the dictionary alone would also pass if both language blocks held the
            // same text.
            EXPECT_NE(range.Description, englishDescription);
            EXPECT_NE(range.HelpText, englishHelp);
        }
    }
}

TEST_F(ModelLanguageTexts, anElementWithoutHelpInTheSecondLanguageKeepsTheHelpOfTheFirst) {
    // Only the help goes; the German label stays in the entry. The new prompt below therefore
    // proves that the language did change, although the help did not follow.
    removeGermanAttribute("CMD146/primary_head_value", "help");
    auto model = newModel();
    model->CreateModel(m_context);

    model->SetLanguage(m_context, kEnglishUs);
    const std::string englishHelp = element("CMD146/primary_head_value").HelpText;
    // With an empty English help the comparison at the end would prove nothing.
    ASSERT_NE(englishHelp, "");
    model->SetLanguage(m_context, kGermanGermany);

    const clsDataElement& constant = element("CMD146/primary_head_value");
    EXPECT_EQ(constant.Prompt, "Aufnehmerkonstante");
    EXPECT_EQ(constant.HelpText, englishHelp);
    EXPECT_TRUE(m_context.reports().empty());
}

} // namespace
} // namespace dtm
