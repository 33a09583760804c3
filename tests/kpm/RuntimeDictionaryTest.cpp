/*
 * Checks how a dictionary of texts is loaded from an XML file in the program folder and answers by
 * language, section and key. The fixture points the process-wide program folder at its own folder,
 * and the tests then go the same way: load by file name, select a language, then ask for a text, a
 * section node or an entry node. Until a language is selected, lookups answer Empty and sections
 * are null nodes. Further tests compare the answers with a plain walk over the parsed document,
 * and cover failed loads, reloads, instances that share one cache and first use by several
 * threads.
 */
#include "kpm/RuntimeDictionary.h"

#include "os/Process.h"
#include "support/FakeContext.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class RuntimeDictionaryTest : public ::testing::Test {
protected:
    // The program folder belongs to the process singleton, not to the fixture. It has to be set
    // before a test loads anything and reset afterwards, or a later test would look for its files
    // in this fixture's folder.
    void SetUp() override { os::Process::instance().programFolder().set(m_folder.path()); }
    void TearDown() override { os::Process::instance().programFolder().reset(); }

    // A dictionary file of the given language blocks under XMLData/<name>.xml.
    void writeDictionary(const std::string& name, const std::string& languages) const {
        // The name given here without path or extension is the one passed to Load. The blocks are
        // inserted as raw XML, so special characters must already be escaped by the caller.
        m_folder.writeFile("XMLData/" + name + ".xml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DTMDictionary>" +
                               languages + "</DTMDictionary>\n");
    }
    // Turns an Empty result into the text "<Empty>", so that a missing entry can be told from an
    // attribute that is there with no characters, which comes back as "".
    std::string lookup(const std::string& section, const std::string& key,
                       const std::string& attribute = "text") const {
        vb::Variant text = m_dictionary.Lookup(vb::Variant(section), key, attribute);
        return text.isEmpty() ? "<Empty>" : text.asString();
    }

    testsupport::ProgramFolder m_folder;
    testsupport::FakeContext m_context;
    kpm::RuntimeDictionary m_dictionary;
};

TEST_F(RuntimeDictionaryTest, loadsTheProgramFoldersDictionaryAndLooksUpTheSelectedLanguage) {
    // Before the first load there is neither a document nor an identity, and asking for them gives
    // null instead of an error.
    EXPECT_EQ(m_dictionary.Document(), nullptr);
    EXPECT_FALSE(m_dictionary.HasDocument());
    EXPECT_EQ(m_dictionary.DocumentIdentity(), nullptr);
    ASSERT_TRUE(m_dictionary.Load(m_context, "DTMDictionary"));
    EXPECT_TRUE(m_dictionary.HasDocument());
    // The identity is the address held by the document's owner, so two instances can be compared
    // by it.
    EXPECT_EQ(m_dictionary.DocumentIdentity(), m_dictionary.DocumentOwner().get());
    ASSERT_NE(m_dictionary.Document(), nullptr);
    EXPECT_EQ(m_dictionary.CurrentLanguage(), 0);
    // The key exists in the file, but loading selects no language: the current one is 0 and the
    // lookup finds nothing.
    EXPECT_EQ(lookup("common_use", "error_help_file_not_found"), "<Empty>");

    ASSERT_TRUE(m_dictionary.SelectLanguage(7, false));
    EXPECT_EQ(m_dictionary.CurrentLanguage(), 7);
    // The escapes are the two UTF-8 bytes of ö. The second one ends by itself before the r, which
    // is no hexadecimal digit.
    EXPECT_EQ(lookup("DTMruntime", "key_not_found_in_dict"),
              "Der Text '%1' fehlt im W\xC3\xB6rterbuch.");

    // 1031 is 0x407, whose low byte is 7, yet it is not reduced to the language 7: the file holds
    // no such id, the call fails and the earlier selection stays.
    EXPECT_FALSE(m_dictionary.SelectLanguage(1031, true));
    EXPECT_EQ(m_dictionary.CurrentLanguage(), 7);
    ASSERT_TRUE(m_dictionary.SelectLanguage(9, true));
    EXPECT_EQ(lookup("DTMruntime", "key_not_found_in_dict"),
              "The text '%1' is missing in the dictionary.");
}

TEST_F(RuntimeDictionaryTest, answersEmptyForWhatIsMissingAndTextForWhatIsThere) {
    // The entry has an escaped ampersand, which must come back as a plain one, and an empty label,
    // which must count as present.
    writeDictionary("Test", R"(<language id="9"><section name="s">
        <entry key="k" text="Text" label="" help="Help &amp; more"/></section></language>)");
    ASSERT_TRUE(m_dictionary.Load(m_context, "Test"));
    ASSERT_TRUE(m_dictionary.SelectLanguage(9, false));
    struct Case {
        const char* section;
        const char* key;
        const char* attribute;
        const char* text;
    };
    const Case cases[] = {
        {"s", "k", "text", "Text"},
        {"s", "k", "help", "Help & more"},
        {"s", "k", "label", ""}, // present but empty: a text, not Empty
        {"s", "k", "description", "<Empty>"},
        {"s", "other", "text", "<Empty>"},
        {"other", "k", "text", "<Empty>"},
        {"S", "k", "text", "<Empty>"}, // names compare exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "." + c.attribute);
        EXPECT_EQ(lookup(c.section, c.key, c.attribute), c.text);
    }
    // A section given as a number is answered with Empty, like a name that is not there, and
    // raises no error.
    EXPECT_TRUE(m_dictionary.Lookup(vb::Variant(int32_t{5}), "k", "text").isEmpty());
}

TEST_F(RuntimeDictionaryTest, givesTheSectionAndEntryNodesOfTheSelectedLanguage) {
    writeDictionary(
        "Test",
        R"(<language id="9"><section name="s"><entry key="k" text="en"/></section></language>
        <language id="7"><section name="s"><entry key="k" text="de"/></section></language>)");
    ASSERT_TRUE(m_dictionary.Load(m_context, "Test"));
    // The section is in the file, but with no language selected there is no block to search, so
    // the node is null.
    EXPECT_FALSE(m_dictionary.GetSection("s"));
    ASSERT_TRUE(m_dictionary.SelectLanguage(7, false));

    pugi::xml_node section = m_dictionary.GetSection("s");
    ASSERT_TRUE(section);
    // A null pugixml node can be asked for attributes and gives "", so a failed search shows here
    // as a wrong text and not as a crash.
    EXPECT_STREQ(m_dictionary.FindEntry(section, "k").attribute("text").value(), "de");
    EXPECT_FALSE(m_dictionary.FindEntry(section, "missing"));
    // A null section is accepted and gives a null entry, so the result of GetSection can be passed
    // on unchecked.
    EXPECT_FALSE(m_dictionary.FindEntry(pugi::xml_node(), "k"));
    EXPECT_FALSE(m_dictionary.GetSection("missing"));

    // A section node of another language still finds its own entries.
    ASSERT_TRUE(m_dictionary.SelectLanguage(9, false));
    // The node was taken while 7 was selected. FindEntry goes by the section it is given and not
    // by the current language, so it still answers "de" although 9 is selected now.
    EXPECT_STREQ(m_dictionary.FindEntry(section, "k").attribute("text").value(), "de");
}

TEST_F(RuntimeDictionaryTest, theFirstOfEqualLanguagesSectionsAndKeysCounts) {
    // Repeats the key, the section and the language in turn, each with its own text, so that a
    // wrong choice can be recognised by the text it returns.
    writeDictionary("Test", R"(
        <language id="9">
          <section name="s"><entry key="k" text="first"/><entry key="k" text="second key"/></section>
          <section name="s"><entry key="k" text="second section"/><entry key="only" text="x"/></section>
        </language>
        <language id="9"><section name="s"><entry key="k" text="second language"/></section></language>
        <language id="nine"><section name="s"><entry key="k" text="no id"/></section></language>)");
    ASSERT_TRUE(m_dictionary.Load(m_context, "Test"));
    ASSERT_TRUE(m_dictionary.SelectLanguage(9, false));
    EXPECT_EQ(lookup("s", "k"), "first");
    // Sections of the same name are not merged: "only" stands in the second "s", which the first
    // one hides.
    EXPECT_EQ(lookup("s", "only"), "<Empty>");
    EXPECT_STREQ(
        m_dictionary.FindEntry(m_dictionary.GetSection("s"), "k").attribute("text").value(),
        "first");
    // An id that is no number reads as 0 in pugixml. 0 is also what CurrentLanguage reports with
    // nothing selected, so such a block must not become selectable through it.
    EXPECT_FALSE(m_dictionary.SelectLanguage(0, false));
}

// The index gives, for every key of every section of every language of the shipped file, the
// entry a walk over the document finds first, with each of its texts. (The file is read a
// language block at a time: the selected language's nodes are of the block's own parse, equal
// to those of the whole document.)
TEST_F(RuntimeDictionaryTest, everyEntryOfTheShippedFileIsFoundAsAWalkOfTheDocumentFindsIt) {
    ASSERT_TRUE(m_dictionary.Load(m_context, "DTMDictionary"));
    // Makes sure the block-wise reading is what gets tested. If the file were parsed whole at
    // load, the comparison would no longer cover nodes of a separate parse.
    ASSERT_FALSE(m_dictionary.parsedFile()->parsedWholeAtLoad());
    // Nodes of two parses are never equal as handles, so they are compared by their printed text.
    // The raw format adds no indentation or line breaks.
    const auto printed = [](pugi::xml_node node) {
        std::ostringstream text;
        node.print(text, "", pugi::format_raw);
        return text.str();
    };
    const pugi::xml_node root = m_dictionary.Document()->document_element();
    int languages = 0;
    std::size_t entries = 0;
    for (pugi::xml_node language : root.children("language")) {
        const int32_t id = language.attribute("id").as_int();
        ASSERT_TRUE(m_dictionary.SelectLanguage(id, false));
        ++languages;
        for (pugi::xml_node section : language.children("section")) {
            const std::string name = section.attribute("name").value();
            // GetSection gives the first section of a name, so the comparison below also fails if
            // the shipped file repeats a section name within a language with other contents.
            const pugi::xml_node indexed = m_dictionary.GetSection(name);
            ASSERT_EQ(printed(indexed), printed(section)) << name;
            for (pugi::xml_node entry : section.children("entry")) {
                const std::string key = entry.attribute("key").value();
                SCOPED_TRACE(std::to_string(id) + " " + name + "/" + key);
                // For a repeated key the expected entry is the first one, not the one the loop is
                // at.
                const pugi::xml_node first =
                    section.find_child_by_attribute("entry", "key", key.c_str());
                // The section comes from the whole document, so the very same node must be found.
                // For the indexed section only the printed text can agree.
                EXPECT_EQ(m_dictionary.FindEntry(section, key), first);
                EXPECT_EQ(printed(m_dictionary.FindEntry(indexed, key)), printed(first));
                for (pugi::xml_attribute text : first.attributes()) {
                    EXPECT_EQ(lookup(name, key, text.name()), text.value());
                }
                // Near misses must not match. For a key "abc" the probes are "abc_", which must be
                // absent, and "ab", which may be a real key: that one fails only if FindEntry
                // finds it and the walk does not.
                EXPECT_EQ(lookup(name, key + "_", "text"), "<Empty>");
                EXPECT_FALSE(m_dictionary.FindEntry(section, key.substr(0, key.size() - 1)) &&
                             !section.find_child_by_attribute(
                                 "entry", "key", key.substr(0, key.size() - 1).c_str()));
                ++entries;
            }
        }
    }
    // Guards against loops that pass because they had nothing to visit. The entries are counted
    // over both languages together.
    EXPECT_EQ(languages, 2);
    EXPECT_GT(entries, 1000U);
}

TEST_F(RuntimeDictionaryTest, aFailedLoadKeepsTheDocumentAndSelectionLoadedBefore) {
    ASSERT_TRUE(m_dictionary.Load(m_context, "DTMDictionary"));
    ASSERT_TRUE(m_dictionary.SelectLanguage(9, false));
    const pugi::xml_document* before = m_dictionary.Document();

    // Four ways to fail: XML cut off in the middle, well-formed XML with another root element, an
    // empty file, and a name with no file at all.
    m_folder.writeFile("XMLData/Broken.xml", "<DTMDictionary><language id=\"9\"><section");
    m_folder.writeFile("XMLData/Other.xml", "<Texts><language id=\"9\"/></Texts>");
    m_folder.writeFile("XMLData/Empty.xml", "");
    for (const char* name : {"Broken", "Other", "Empty", "Missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_dictionary.Load(m_context, name));
        // The same address shows that the old document itself was kept, not an equal one loaded
        // again.
        EXPECT_EQ(m_dictionary.Document(), before);
        EXPECT_EQ(m_dictionary.CurrentLanguage(), 9);
        EXPECT_EQ(lookup("common_use", "error_help_file_not_found"),
                  "The help file could not be opened.");
    }
}

TEST_F(RuntimeDictionaryTest, aFailedFirstLoadLeavesNoDocument) {
    EXPECT_FALSE(m_dictionary.Load(m_context, "Missing"));
    EXPECT_EQ(m_dictionary.Document(), nullptr);
    EXPECT_FALSE(m_dictionary.HasDocument());
    // Selecting without a document fails quietly, and the lookups after it answer as for a missing
    // text.
    EXPECT_FALSE(m_dictionary.SelectLanguage(9, false));
    EXPECT_EQ(lookup("common_use", "error_help_file_not_found"), "<Empty>");
    EXPECT_FALSE(m_dictionary.GetSection("common_use"));
}

TEST_F(RuntimeDictionaryTest, aNewLoadKeepsTheSelectedLanguageOnlyWhenItHoldsIt) {
    writeDictionary(
        "Both",
        R"(<language id="9"><section name="s"><entry key="k" text="en"/></section></language>
        <language id="7"><section name="s"><entry key="k" text="de"/></section></language>)");
    writeDictionary(
        "English",
        R"(<language id="9"><section name="s"><entry key="k" text="en2"/></section></language>)");
    ASSERT_TRUE(m_dictionary.Load(m_context, "Both"));
    ASSERT_TRUE(m_dictionary.SelectLanguage(9, false));

    ASSERT_TRUE(m_dictionary.Load(m_context, "English"));
    EXPECT_EQ(m_dictionary.CurrentLanguage(), 9);
    // The new text shows that the kept selection now refers to the block of the new file and not
    // to the one selected before.
    EXPECT_EQ(lookup("s", "k"), "en2");

    ASSERT_TRUE(m_dictionary.Load(m_context, "Both"));
    ASSERT_TRUE(m_dictionary.SelectLanguage(7, false));
    ASSERT_TRUE(m_dictionary.Load(m_context, "English"));
    // "English" has no block 7, so the selection falls back to 0 and does not move to the language
    // that is there.
    EXPECT_EQ(m_dictionary.CurrentLanguage(), 0);
    EXPECT_EQ(lookup("s", "k"), "<Empty>");
}

TEST_F(RuntimeDictionaryTest, instancesShareTheParsedFileEachWithItsOwnLanguage) {
    writeDictionary(
        "Shared",
        R"(<language id="9"><section name="s"><entry key="k" text="en"/></section></language>
        <language id="7"><section name="s"><entry key="k" text="de"/></section></language>)");
    // Declared before the dictionaries that are given its address, so it is destroyed after them.
    kpm::DictionaryCache files;
    kpm::RuntimeDictionary english(&files);
    kpm::RuntimeDictionary german(&files);
    ASSERT_TRUE(english.Load(m_context, "Shared"));
    ASSERT_TRUE(german.Load(m_context, "Shared"));
    ASSERT_TRUE(english.SelectLanguage(9, false));
    ASSERT_TRUE(german.SelectLanguage(7, false));

    EXPECT_EQ(english.Document(), german.Document()) << "one parsed copy";
    EXPECT_EQ(english.Lookup(vb::Variant("s"), "k", "text"), vb::Variant("en"));
    EXPECT_EQ(german.Lookup(vb::Variant("s"), "k", "text"), vb::Variant("de"));
    EXPECT_EQ(german.FindEntry(german.GetSection("s"), "k").attribute("text").as_string(),
              std::string("de"));
    EXPECT_EQ(english.CurrentLanguage(), 9);

    // A file changed since it was parsed is parsed again for the next load; an instance that
    // loaded it before keeps its copy and its language.
    writeDictionary(
        "Shared",
        R"(<language id="9"><section name="s"><entry key="k" text="new text"/></section></language>)");
    const auto file = m_folder.path() / "XMLData" / "Shared.xml";
    // Where file times are coarse, both writes could bear the same time. Moving it on by two
    // seconds makes the change visible.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                               std::chrono::seconds(2));
    kpm::RuntimeDictionary later(&files);
    ASSERT_TRUE(later.Load(m_context, "Shared"));
    ASSERT_TRUE(later.SelectLanguage(9, false));
    // The older instances still hold the first copy, so its address cannot have been reused and a
    // different pointer means a different parse.
    EXPECT_NE(later.Document(), english.Document());
    EXPECT_EQ(later.Lookup(vb::Variant("s"), "k", "text"), vb::Variant("new text"));
    EXPECT_EQ(german.Lookup(vb::Variant("s"), "k", "text"), vb::Variant("de"));

    // An instance that loads again takes the new copy; its language stays where the new copy
    // holds it.
    ASSERT_TRUE(english.Load(m_context, "Shared"));
    EXPECT_EQ(english.Document(), later.Document());
    EXPECT_EQ(english.CurrentLanguage(), 9);
    ASSERT_TRUE(german.Load(m_context, "Shared"));
    // The rewritten file has only language 9, so this instance loses its 7, while the other one
    // above kept its 9.
    EXPECT_EQ(german.CurrentLanguage(), 0);

    // A file that cannot be read any more fails the load and keeps what was loaded.
    std::filesystem::remove(file);
    // The cache has a parsed copy of this file, but it does not stand in for a file that is gone.
    EXPECT_FALSE(english.Load(m_context, "Shared"));
    EXPECT_EQ(english.Lookup(vb::Variant("s"), "k", "text"), vb::Variant("new text"));
}

// A language's block is indexed at its first use: instances of several threads that first ask
// for it at the same time all find its entries, and a section node of a block nobody selected
// yet finds its own entries too.
TEST_F(RuntimeDictionaryTest, aLanguageFirstAskedForByManyThreadsAtOnceIsFoundByAll) {
    writeDictionary(
        "Shared",
        R"(<language id="9"><section name="s"><entry key="k" text="en"/></section></language>
        <language id="7"><section name="s"><entry key="k" text="de"/>
        <entry key="late" text="spät"/></section></language>)");
    kpm::DictionaryCache files;
    std::vector<std::unique_ptr<kpm::RuntimeDictionary>> instances;
    // Loading is done here, one instance after another, so that the threads compete only in
    // selecting a language and looking up.
    for (int i = 0; i < 8; ++i) {
        instances.push_back(std::make_unique<kpm::RuntimeDictionary>(&files));
        ASSERT_TRUE(instances.back()->Load(m_context, "Shared"));
    }
    // The last block is language 7, which no instance has selected at this point.
    pugi::xml_node german = instances[0]->Document()->document_element().last_child();
    EXPECT_STREQ(instances[0]->FindEntry(german.first_child(), "late").attribute("text").value(),
                 "spät");

    // Sized before the threads start, so each thread writes only its own element and the vector
    // never reallocates under them.
    std::vector<std::string> found(instances.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is shared by reference.
        threads.emplace_back([&, i] {
            kpm::RuntimeDictionary& instance = *instances[i];
            // A failed selection leaves the slot empty, which the check after the join reports on
            // the main thread.
            if (instance.SelectLanguage(i % 2 == 0 ? 9 : 7, false)) {
                found[i] = instance.Lookup(vb::Variant("s"), "k", "text").asString();
            }
        });
    }
    // The joins must come before the results are read, since they order the threads' writes before
    // that.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i], i % 2 == 0 ? "en" : "de") << "instance " << i;
    }
}

} // namespace
