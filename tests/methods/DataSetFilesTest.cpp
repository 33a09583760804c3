// The data-set files: their format over the shipped catalogue, loading them back, and the
// names that may be typed for them.

#include "MethodsFixture.h"

#include "methods/DataSetFiles.h"

#include "base/DateTime.h"
#include "base/Text.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/IPrivateGUI.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Saves and loads data-set files in the DataSets folder of the test. Values are set on the
// elements, stored as text in the current locale and converted back by a load, which tells the
// registered windows of changes.
class DataSetFiles : public methodstest::MethodsFixture {
protected:
    void SetUp() override { startNew(); }

    // Values of every kind the catalogue holds, some beyond 16 bits, one negative, one empty.
    void setSampleValues() {
        at("~/Tag").TransientValue = vb::Variant("FT-101");
        at("final_assembly_number").TransientValue = vb::Variant(int32_t{1234567});
        at("CC066_unfix/a3").TransientValue = vb::Variant(int32_t{-70000});
        at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(5.5f);
        at("UC013/date").TransientValue = vb::Variant(vb::dateFromParts(2021, 6, 15));
        at("message").TransientValue = vb::Variant();
        // The superscript three lies outside ASCII and shows which character set the file is
        // written in.
        at("CMD148/user_vol_text").TransientValue = vb::Variant("m\u00B3");
        // Set so that the tests have a password value that must not turn up in a saved file.
        at(dtm::passwordKey).TransientValue = vb::Variant(int32_t{703710941});
    }

    // The name has to be one that dataSetFilePath accepts, because the result is used without a
    // check.
    fs::path file(const std::string& name) { return *dtm::dataSetFilePath(name); }
    dtm::DataSetLoad load(const std::string& name) {
        return dtm::loadDataSetFile(dataSet(), context().get_Locale(), file(name));
    }
    // Gives only the first line below the section head, which is its value line.
    std::string line(const std::string& text, const std::string& section) {
        const std::string head = "[" + section + "]\r\n";
        const auto at = text.find(head);
        if (at == std::string::npos) {
            return "(no section " + section + ")";
        }
        const auto start = at + head.size();
        return text.substr(start, text.find("\r\n", start) - start);
    }

    // The count grows only while the window is registered with the GUI manager.
    int notifications() { return window.parameterChanges; }

    coretest::TestWindow window;
};

TEST_F(DataSetFiles, aSavedDataSetIsTheGoldenFileInWindows1252WithCrLf) {
    setSampleValues();
    ASSERT_TRUE(dtm::storeDataSetFile(dataSet(), context().get_Locale(), file("plant A")));

    const std::string bytes = folder.readFile("DataSets/plant A");
    EXPECT_EQ(methodstest::withLfLineEnds(bytes), methodstest::goldenFile("DataSet.txt"));
    // The comparison above ignores the kind of line end, so CR LF and the order of the first
    // sections are checked on the raw bytes.
    EXPECT_EQ(bytes.rfind("[~/Tag]\r\nvalue=FT-101\r\n[~/Address]\r\nvalue=0\r\n", 0), 0u);
    // One byte, B3, for the superscript three; UTF-8 would take two.
    EXPECT_NE(bytes.find("[CMD148/user_vol_text]\r\nvalue=m\xB3\r\n"), std::string::npos);
    // The running flag, the password and the two elements whose keys end in a slash have no
    // section. The password's number is searched for too, in case it is written under another
    // head.
    for (const char* absent : {"[DeviceBusyRetries]", "[IsMethodRunning]", "[OY811/euryhrma]",
                               "[CMD148/]", "[UC015/]", "703710941"}) {
        EXPECT_EQ(bytes.find(absent), std::string::npos) << absent;
    }
}

TEST_F(DataSetFiles, underAGermanLocaleNumbersTakeTheDecimalCommaAndDatesTheGermanForm) {
    // 1031 is the Windows language identifier for German (Germany).
    ASSERT_TRUE(dtm->SetLanguage(1031));
    setSampleValues();
    ASSERT_TRUE(dtm::storeDataSetFile(dataSet(), context().get_Locale(), file("de")));
    const std::string text = folder.readFile("DataSets/de");
    EXPECT_EQ(line(text, "UC015/smoothed_flow_damping"), "value=5,5");
    EXPECT_EQ(line(text, "UC013/date"), "value=15.06.2021");
    // Whole numbers get no thousands separator in either sign: 1234567 and -70000 stay plain
    // digits.
    EXPECT_EQ(line(text, "final_assembly_number"), "value=1234567");
    EXPECT_EQ(line(text, "CC066_unfix/a3"), "value=-70000");

    // Changed before the load, so 5.5 can only come from the text "5,5", read under the locale
    // that wrote it.
    at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(1.0f);
    ASSERT_EQ(load("de"), dtm::DataSetLoad::loaded);
    EXPECT_EQ(at("UC015/smoothed_flow_damping").TransientValue, vb::Variant(5.5f));
}

TEST_F(DataSetFiles, savingAgainUnderTheSameNameReplacesTheWholeFile) {
    // 100000 bytes of filler stand in the file first; anything left of them would break the
    // comparison below.
    folder.writeFile("DataSets/again", std::string(100000, 'x'));
    ASSERT_TRUE(dtm::storeDataSetFile(dataSet(), context().get_Locale(), file("again")));
    at("~/Tag").TransientValue = vb::Variant("SECOND");
    ASSERT_TRUE(dtm::storeDataSetFile(dataSet(), context().get_Locale(), file("again")));

    // The expected bytes come from the current values, so they include the tag changed before the
    // second save.
    EXPECT_EQ(folder.readFile("DataSets/again"),
              vb::toAnsi(dtm::dataSetFileText(dataSet(), context().get_Locale())));
    EXPECT_EQ(line(folder.readFile("DataSets/again"), "~/Tag"), "value=SECOND");
    EXPECT_EQ(fs::directory_iterator(folder / "DataSets")->path().filename(), "again")
        << "no temporary file is left beside it";
}

TEST_F(DataSetFiles, everyValueTypeOfTheCatalogueComesBackFromItsFile) {
    struct Case {
        const char* key;
        vb::Variant saved;
        vb::Variant loaded; // whole numbers of every width come back as 32-bit integers
    };
    // A file holds text without a width, so the byte 80 returns as a 32-bit 80. The two singles
    // need enough digits to come back as the same value, and the empty message returns as an empty
    // string.
    const Case cases[] = {
        {"CMD130/tube_diameter", vb::Variant(uint8_t{80}), vb::Variant(int32_t{80})},
        {"final_assembly_number", vb::Variant(int32_t{9999999}), vb::Variant(int32_t{9999999})},
        {"CC066_unfix/a3", vb::Variant(int32_t{-2147483647}), vb::Variant(int32_t{-2147483647})},
        {"UC015/smoothed_flow_damping", vb::Variant(0.1234567f), vb::Variant(0.1234567f)},
        {"UC015/flow_urv", vb::Variant(1.5e-5f), vb::Variant(1.5e-5f)},
        {"UC013/date", vb::Variant(vb::dateFromParts(1999, 12, 31)),
         vb::Variant(vb::dateFromParts(1999, 12, 31))},
        {"UC013/descriptor", vb::Variant("LINE 4"), vb::Variant("LINE 4")},
        {"message", vb::Variant(""), vb::Variant("")},
    };
    // The round trip has to hold in both languages, though the decimal sign and the form of a date
    // differ between the files.
    for (int32_t language : {1033, 1031}) {
        SCOPED_TRACE("language " + std::to_string(language));
        ASSERT_TRUE(dtm->SetLanguage(language));
        for (const Case& c : cases) {
            at(c.key).TransientValue = c.saved;
        }
        ASSERT_TRUE(dtm::storeDataSetFile(dataSet(), context().get_Locale(), file("types")));
        for (const Case& c : cases) {
            // Every element holds a string now, so a load cannot take the type to convert to from
            // the value it replaces.
            at(c.key).TransientValue = vb::Variant("other");
        }
        ASSERT_EQ(load("types"), dtm::DataSetLoad::loaded);
        for (const Case& c : cases) {
            EXPECT_EQ(at(c.key).TransientValue, c.loaded) << c.key;
        }
    }
}

TEST_F(DataSetFiles, aTextThatDoesNotConvertKeepsTheValueAndIsStillNotified) {
    // Only a registered window is told of changes, and the count at the end depends on that.
    context().get_GuiManager().RegisterGUI("observer", &window, true);
    at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(4.0f);
    at("final_assembly_number").TransientValue = vb::Variant(int32_t{12});
    at("UC013/descriptor").TransientValue = vb::Variant("OLD");
    const vb::Variant function = at("function_C1").TransientValue;
    // 382 does not fit a byte and must not wrap round to 126, and 1e39 lies above the largest
    // single, about 3.4e38. An empty text is no whole number either.
    folder.writeFile("DataSets/bad", "[UC015/smoothed_flow_damping]\r\nvalue=fast\r\n"
                                     "[final_assembly_number]\r\nvalue=\r\n"
                                     "[function_C1]\r\nvalue=382\r\n"     // a byte
                                     "[UC015/flow_urv]\r\nvalue=1e39\r\n" // beyond a single
                                     "[UC013/date]\r\nvalue=not a date\r\n"
                                     "[UC013/descriptor]\r\nvalue=  TRIMMED  \r\n");
    const vb::Variant date = at("UC013/date").TransientValue;
    const vb::Variant flowUrv = at("UC015/flow_urv").TransientValue;

    // The result says that sections were found, not that their values were taken: five of the six
    // texts here do not convert.
    ASSERT_EQ(load("bad"), dtm::DataSetLoad::loaded);

    EXPECT_EQ(at("UC015/smoothed_flow_damping").TransientValue, vb::Variant(4.0f));
    EXPECT_EQ(at("final_assembly_number").TransientValue, vb::Variant(int32_t{12}));
    EXPECT_EQ(at("UC013/date").TransientValue, date);
    EXPECT_EQ(at("function_C1").TransientValue, function);
    EXPECT_EQ(at("UC015/flow_urv").TransientValue, flowUrv);
    // Blanks around a text are removed on loading.
    EXPECT_EQ(at("UC013/descriptor").TransientValue, vb::Variant("TRIMMED"));
    // At least one call for each of the six sections, including those whose value stayed as it
    // was.
    EXPECT_GE(notifications(), 6) << "every section that names an element is notified";
    context().get_GuiManager().UnregisterGUI("observer");
}

TEST_F(DataSetFiles, unknownSectionsAndTheMethodFlagAreSkippedThePasswordLoads) {
    // The opposite of what the file says, so a load that took over the flag would show.
    at(dtm::methodRunningKey).TransientValue = vb::Variant(true);
    folder.writeFile("DataSets/mixed", "[no/such_element]\r\nvalue=1\r\n"
                                       "[IsMethodRunning]\r\nvalue=False\r\n"
                                       "[OY811/euryhrma]\r\nvalue=4711\r\n"
                                       "[~/Tag]\r\nvalue=LOADED\r\n");

    ASSERT_EQ(load("mixed"), dtm::DataSetLoad::loaded);

    EXPECT_EQ(at(dtm::methodRunningKey).TransientValue, vb::Variant(true));
    // A save leaves the password out, but a section for it in a file is still read, and converted
    // to a number.
    EXPECT_EQ(at(dtm::passwordKey).TransientValue, vb::Variant(int32_t{4711}));
    EXPECT_EQ(at("~/Tag").TransientValue, vb::Variant("LOADED"));
    // A key the data set does not know must not create an element.
    EXPECT_FALSE(dataSet().Contains("no/such_element"));
}

TEST_F(DataSetFiles, aFileWithoutSectionsLoadsNothing) {
    folder.writeFile("DataSets/empty", "");
    // The value line has no section above it, so it belongs to no element.
    folder.writeFile("DataSets/prose", "A shopping list\r\nvalue=3\r\n");
    const std::string before = dtm::dataSetFileText(dataSet(), context().get_Locale());
    // A file that does not exist gives the same answer as one without sections.
    for (const char* name : {"empty", "prose", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(name), dtm::DataSetLoad::noSection);
    }
    // The text of the whole data set is compared, so a change to any saved element would be found.
    EXPECT_EQ(dtm::dataSetFileText(dataSet(), context().get_Locale()), before);
}

// A window that removes the file at the first change it is told of, as another program could
// while a file loads.
class RemovingWindow final : public kpm::IPrivateGUI {
public:
    explicit RemovingWindow(fs::path file) : m_file(std::move(file)) {}
    bool CloseGUI() override { return true; }
    void LockStateChanged(bool) override {}
    // Removing a file that is already gone just answers false, so the later notifications do no
    // harm.
    void ParameterChanged(kpm::IPrivateDataElement&) override { fs::remove(m_file); }
    void ParameterSetChanged() override {}
    void ValidateParameters() override {}
    void SetLanguage(int32_t) override {}

private:
    fs::path m_file;
};

TEST_F(DataSetFiles, theFileIsReadOnceAndEverySectionIsAnsweredFromThatReading) {
    folder.writeFile("DataSets/once", "[~/Tag]\r\nvalue=FIRST\r\n"
                                      "[UC013/descriptor]\r\nvalue=SECOND\r\n"
                                      "[message]\r\nvalue=THIRD\r\n");
    RemovingWindow remover(file("once"));
    context().get_GuiManager().RegisterGUI("remover", &remover, true);
    ASSERT_EQ(load("once"), dtm::DataSetLoad::loaded);
    // The window lives only in this test, so it has to be taken out of the manager before it is
    // destroyed.
    context().get_GuiManager().UnregisterGUI("remover");
    // Proves that the file did vanish, and so that the later sections did not come from a second
    // reading.
    EXPECT_FALSE(fs::exists(file("once")));
    EXPECT_EQ(at("~/Tag").TransientValue, vb::Variant("FIRST"));
    EXPECT_EQ(at("UC013/descriptor").TransientValue, vb::Variant("SECOND"));
    EXPECT_EQ(at("message").TransientValue, vb::Variant("THIRD"));
}

TEST_F(DataSetFiles, aFileLargerThanADataSetCanBeIsRefusedWithoutLoadingAnything) {
    at("UC013/descriptor").TransientValue = vb::Variant("LARGE");
    std::string text = vb::toAnsi(dtm::dataSetFileText(dataSet(), context().get_Locale()));
    // The text made above still says LARGE, so the element tells which of the two loads took
    // effect.
    at("UC013/descriptor").TransientValue = vb::Variant("BEFORE");
    const std::string before = dtm::dataSetFileText(dataSet(), context().get_Locale());
    // Comment lines fill the file up to the limit, then one byte beyond it.
    text += std::string(dtm::maxDataSetFileSize - text.size() - 2, ';') + "\r\n";
    folder.writeFile("DataSets/limit", text);
    folder.writeFile("DataSets/beyond", text + ";");

    // One byte over the limit is refused before a single value changes, while a file of exactly
    // the limit loads.
    EXPECT_EQ(load("beyond"), dtm::DataSetLoad::tooLarge);
    EXPECT_EQ(dtm::dataSetFileText(dataSet(), context().get_Locale()), before);
    ASSERT_EQ(load("limit"), dtm::DataSetLoad::loaded);
    EXPECT_EQ(at("UC013/descriptor").TransientValue, vb::Variant("LARGE"));
}

TEST_F(DataSetFiles, onlyABareNameInsideTheDataSetFolderIsAccepted) {
    // A plain name inside the folder that leads out of it through a link; the name alone does not
    // reveal that.
    fs::create_symlink(folder / "Resources" / "DTM.ini", folder / "DataSets" / "link");
    struct Case {
        // A std::string, since a plain C string would end at the zero byte in one of the names and
        // leave the acceptable name "a".
        std::string name;
        bool accepted;
    };
    // Leading dots are fine when more follows, as in "..notes". Backslashes and a drive prefix are
    // refused on every platform the test runs on, even where they are ordinary characters in a
    // name.
    const Case cases[] = {
        {"plant A.ini", true},
        {"..notes", true},
        {"Durchflu\u00DF", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../Resources/DTM.ini", false},
        {"..\\Resources\\DTM.ini", false},
        {"/etc/passwd", false},
        {"sub/file", false},
        {"C:config", false},
        {"a\0b"s, false},
        {"link", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        const std::optional<fs::path> path = dtm::dataSetFilePath(c.name);
        // Ends the test on a mismatch, because the path is dereferenced below.
        ASSERT_EQ(path.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*path, folder / "DataSets" / c.name);
        }
    }
}

TEST_F(DataSetFiles, aFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    // A directory of the same name cannot be replaced by the file and must still be there
    // afterwards.
    fs::create_directory(folder / "DataSets" / "folder");
    EXPECT_FALSE(dtm::storeDataSetFile(dataSet(), context().get_Locale(), file("folder")));
    EXPECT_TRUE(fs::is_directory(folder / "DataSets" / "folder"));

    // With the whole folder gone a save must fail and not create it again; comparing the files
    // before and after shows that none was left elsewhere in the test folder.
    fs::remove_all(folder / "DataSets");
    const auto before = files();
    EXPECT_FALSE(
        dtm::storeDataSetFile(dataSet(), context().get_Locale(), folder / "DataSets" / "x"));
    EXPECT_EQ(changedFiles(before), std::vector<std::string>{});
}

TEST_F(DataSetFiles, developerModeIsExactlyTrueAndReadAnewAtEveryCall) {
    // The comparison minds upper and lower case, and a configuration without the key counts as
    // off. The first value returns at the end, after several that answer false, so an answer
    // remembered from an earlier call would be noticed.
    const std::pair<const char*, bool> cases[] = {
        {"DTMFeatures=True\r\n", true},  {"DTMFeatures=true\r\n", false},
        {"DTMFeatures=TRUE\r\n", false}, {"DTMFeatures=1\r\n", false},
        {"DTMFeatures=\r\n", false},     {"ViewCtrlsOffline=True\r\n", false},
        {"DTMFeatures=True\r\n", true},
    };
    for (const auto& [advanced, expected] : cases) {
        SCOPED_TRACE(advanced);
        setConfiguration(advanced);
        EXPECT_EQ(dtm::developerMode(), expected);
    }
}

} // namespace
