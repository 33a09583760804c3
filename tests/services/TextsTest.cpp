/*
 * Checks the lookup of user texts and the opening of the help file. Text tests ask for a section,
 * key and attribute, once against a dictionary filled by hand and once against the loaded
 * DTMDictionary, and watch what the context was told to report. Help tests give a recording shell
 * opener prepared answers and then compare the files requested, in order, and the message boxes
 * shown. The context stands between the two sides: it hands out dictionary, opener and language,
 * and collects the reports.
 */
#include "services/Texts.h"

#include "ProgramFolderFixture.h"
#include "kpm/RuntimeDictionary.h"
#include "support/FakeContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using servicestest::ProgramFolderTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(GetTextTest, answersTheDictionaryTextWithoutAReport) {
    testsupport::FakeContext context;
    context.dictionary().setText("surface", "hint_x", "label", "Hint");
    EXPECT_EQ(dtm::GetText(context, "surface", "hint_x", "label"), "Hint");
    EXPECT_THAT(context.reports(), IsEmpty());
}

TEST(GetTextTest, answersTheAddressOfAMissingTextAndReportsItOnce) {
    struct Case {
        const char* what;
        const char* reportText; // "DTMruntime"/"key_not_found_in_dict"; nullptr: missing too
        std::string report;
    };
    // Every %1 in the report text is replaced by the address of the missing text,
    // section/key.attribute. Without a report text in the dictionary a built-in English sentence
    // is used, so the missing report text does not cause a second report.
    const Case cases[] = {
        {"dictionary's report text, %1 in two places", "No text %1 (%1)!",
         "No text s/x.text (s/x.text)!"},
        {"no report text either", nullptr, "Text key 's/x.text' not found in dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FakeContext context;
        if (c.reportText != nullptr) {
            context.dictionary().setText("DTMruntime", "key_not_found_in_dict", "text",
                                         c.reportText);
        }
        // The same section and key exist with another attribute; the lookup must not fall back on
        // it.
        context.dictionary().setText("s", "x", "label", "not the text attribute");
        // The caller still gets something to show: the address itself, here "s" + "/" + "x" + "."
        // + "text".
        EXPECT_EQ(dtm::GetText(context, "s", "x", "text"), "s/x.text");
        EXPECT_THAT(context.reports(), ElementsAre(c.report));
    }
}

// Runs against the real dictionary rather than hand-made texts. m_context is given m_dictionary by
// reference to work with, so both live in the fixture and share its lifetime.
class DictionaryTextsTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        // The base class sets the process's program folder, so it has to run before anything that
        // works with that folder.
        ProgramFolderTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // dictionary that did not load.
        ASSERT_TRUE(m_dictionary.Load(m_context, "DTMDictionary"));
        m_context.useDictionary(m_dictionary);
    }

    testsupport::FakeContext m_context;
    kpm::RuntimeDictionary m_dictionary;
};

TEST_F(DictionaryTextsTest, theServicesTextsExistInEveryLanguage) {
    struct Key {
        const char* section;
        const char* key;
    };
    const Key keys[] = {
        {"common_use", "error_help_file_not_found"},
        {"DTMruntime", "key_not_found_in_dict"},
    };
    // 9 and 7 are the primary language ids of English and German. A text added to one language
    // only fails in the other round.
    for (int32_t language : {9, 7}) {
        ASSERT_TRUE(m_dictionary.SelectLanguage(language, false));
        for (const Key& k : keys) {
            SCOPED_TRACE(std::to_string(language) + ": " + k.section + "/" + k.key);
            vb::Variant text = m_dictionary.Lookup(vb::Variant(k.section), k.key, "text");
            // Must be fatal: asString() in the next check is meant for a text, and a missing entry
            // may have another type.
            ASSERT_EQ(text.type(), vb::VarType::String);
            EXPECT_FALSE(text.asString().empty());
        }
        // Without the placeholder in the translated sentence, a report would not say which text is
        // missing.
        EXPECT_NE(dtm::GetText(m_context, "DTMruntime", "key_not_found_in_dict", "text").find("%1"),
                  std::string::npos);
    }
    EXPECT_THAT(m_context.reports(), IsEmpty());
}

TEST_F(DictionaryTextsTest, reportsAMissingTextInTheSelectedLanguage) {
    ASSERT_TRUE(m_dictionary.SelectLanguage(7, false));
    EXPECT_EQ(dtm::GetText(m_context, "surface", "no_such_key", "text"),
              "surface/no_such_key.text");
    // The German sentence shows that the report text follows the selected language, not only the
    // text that was asked for.
    EXPECT_THAT(m_context.reports(),
                ElementsAre("Der Text 'surface/no_such_key.text' fehlt im W\xC3\xB6rterbuch."));
}

class ShowHelpTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        usePlatform(m_context);
    }

    std::filesystem::path help(const std::string& languageId) const {
        return m_folder / ("DTMHelp" + languageId + ".chm");
    }
    // Gives the files in the order in which the opener was asked for them, and checks on the way
    // that each request used the program folder as working folder.
    std::vector<std::filesystem::path> requestedFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& request : m_opener->requests()) {
            EXPECT_EQ(request.workingFolder, m_folder.path());
            files.push_back(request.file);
        }
        return files;
    }

    testsupport::FakeContext m_context;
};

TEST_F(ShowHelpTest, opensTheHelpFileOfTheFullLanguageId) {
    // 2055 is a German sublanguage. The file is chosen by the full id, not by its primary language
    // 7 or by the usual German 1031.
    m_context.guiManager().put_LanguageId(2055);
    m_opener->setAnswer(help("2055"), os::SE_OPENED);
    // The English file would open too, so its absence from the requests shows that it was not
    // tried after the first success.
    m_opener->setAnswer(help("1033"), os::SE_OPENED);
    dtm::ShowHelp(m_context, 0);
    EXPECT_THAT(requestedFiles(), ElementsAre(help("2055")));
    EXPECT_THAT(m_context.messageBoxes(), IsEmpty());
}

TEST_F(ShowHelpTest, fallsBackToTheEnglishHelpFileWhenTheShellAnswers32OrLess) {
    // 32 is the last value that counts as a failure and 33, used below for the English file, the
    // first that counts as success.
    for (int failure : {os::SE_ERR_FNF, 32}) {
        SCOPED_TRACE(failure);
        // A new opener starts without requests or answers from the round before. The context still
        // refers to the earlier one, so it must be given the new one before ShowHelp runs.
        m_opener = std::make_shared<os::RecordingOpener>();
        m_context.useShellOpener(*m_opener);
        m_context.guiManager().put_LanguageId(1031);
        m_opener->setAnswer(help("1031"), failure);
        m_opener->setAnswer(help("1033"), 33);
        dtm::ShowHelp(m_context, 0);
        EXPECT_THAT(requestedFiles(), ElementsAre(help("1031"), help("1033")));
        EXPECT_THAT(m_context.messageBoxes(), IsEmpty());
    }
}

TEST_F(ShowHelpTest, tellsTheUserWhenNoHelpFileOpens) {
    m_context.guiManager().put_LanguageId(2055);
    m_context.dictionary().setText("common_use", "error_help_file_not_found", "text", "No help.");
    // Prepares the answer to the one box expected, with this text and an OK button only.
    m_context.scriptMsgBox("No help.", kpm::mbOkOnly, kpm::mbAnswerOk);
    dtm::ShowHelp(m_context, 0);
    // No answer was set for either file, and both attempts fail. The English file is tried once,
    // after the user's own language, before the box appears.
    EXPECT_THAT(requestedFiles(), ElementsAre(help("2055"), help("1033")));
    EXPECT_THAT(m_context.reports(), IsEmpty());
}

} // namespace
