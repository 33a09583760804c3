/*
 * Compares kpm::ParsedDictionary, which can read a dictionary file one language block at a time,
 * with a plain pugixml parse of the same file. Each case writes its text to a file, parses it both
 * ways and passes the results to one comparing function, which walks the whole parse as the
 * reference and looks up each language, section and entry in the index. A case also states whether
 * the file is to be read in blocks, read whole or refused. The last test shares one parsed
 * dictionary among several threads, which ask for blocks and for the whole document at once.
 */
#include "kpm/DictionaryCache.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The two parses give nodes of different documents, which cannot be compared as handles, so their
// text is compared instead. The raw format adds no indentation. A null node prints nothing, so two
// lookups that both find nothing count as equal.
std::string printed(pugi::xml_node node) {
    std::ostringstream text;
    node.print(text, "", pugi::format_raw);
    return text.str();
}

// Takes an id only if the whole attribute is one 32-bit number. from_chars skips no white space,
// so " 7" is refused like "nine", and "9x" is refused because reading stops before the end. A
// missing attribute reads as an empty text and is refused too.
bool languageId(pugi::xml_node language, int32_t& id) {
    const char* text = language.attribute("id").value();
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, id);
    return error == std::errc() && rest == end && rest != text;
}

// The file parsed as the parser reads it whole, and the parsed dictionary of the same file
// give the same: the load's result, the whole document, and for each first language block of
// an id, its first section of each name and in it the first entry of each key.
void expectAsTheWholeParseGives(const std::filesystem::path& file,
                                const kpm::ParsedDictionary* parsed) {
    pugi::xml_document whole;
    // A file counts as loaded only if it parses and its root is DTMDictionary, so a well-formed
    // file with another root must give a null dictionary as well.
    const bool loads = whole.load_file(file.c_str()) &&
                       std::strcmp(whole.document_element().name(), "DTMDictionary") == 0;
    ASSERT_EQ(parsed != nullptr, loads);
    // Past the check above, a failed load means that parsed is null, so nothing below may run.
    if (!loads) {
        return;
    }
    std::set<int32_t> languages;
    for (pugi::xml_node language : whole.document_element().children("language")) {
        int32_t id = 0;
        // The first block of an id wins. The set's insert reports a repeated id, and the later
        // block is passed over, as are blocks whose id is no number.
        if (!languageId(language, id) || !languages.insert(id).second) {
            continue;
        }
        const kpm::ParsedDictionary::LanguageIndex* index = parsed->language(id);
        ASSERT_NE(index, nullptr) << id;
        std::set<std::string> sections;
        for (pugi::xml_node section : language.children("section")) {
            const std::string name = section.attribute("name").value();
            // The first section of a name wins as well. A section without a name reads as "", so
            // an unnamed section and a later one with name="" count as the same section, and the
            // first is kept.
            if (!sections.insert(name).second) {
                continue;
            }
            SCOPED_TRACE(std::to_string(id) + " " + name);
            const auto found = index->sections.find(name);
            ASSERT_NE(found, index->sections.end());
            EXPECT_EQ(printed(found->second.node()), printed(section));
            // The way back from a node must lead to the very same index object, not to an equal
            // copy.
            EXPECT_EQ(parsed->section(found->second.node()), &found->second);
            for (pugi::xml_node entry : section.children("entry")) {
                const char* key = entry.attribute("key").value();
                // find_child_by_attribute gives the first match, so with two entries of key k both
                // rounds expect the first one. An entry without a key asks for "", which the whole
                // parse does not find, so the index must find nothing there either.
                EXPECT_EQ(printed(found->second.entries().find(key)),
                          printed(section.find_child_by_attribute("entry", "key", key)))
                    << key;
            }
        }
        // The loop proves that no section is missing, and the count proves that there is none too
        // many. In the case with sections of every shape the index must hold four: a, b, the
        // unnamed one and f. The nested section and the one inside a comment must not be counted.
        EXPECT_EQ(index->sections.size(), sections.size()) << id;
    }
    // An id that the file does not have gives null, not an empty index.
    EXPECT_EQ(parsed->language(12345), nullptr);
    // Comes after the block lookups, so the whole document must be right even when blocks were
    // asked for first.
    EXPECT_EQ(printed(parsed->document()), printed(whole));
}

// What a case expects of the parse: a dictionary that was not parsed whole at load, one that was,
// or null.
enum class Read { blockwise, whole, fails };

struct Case {
    const char* name;
    std::string text;
    Read read;
};

// The text before the languages is 54 bytes long, and the case cut off in the first block depends
// on it: 90 bytes end just after the "<" of the first entry.
std::string dictionary(const std::string& languages) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DTMDictionary>" + languages +
           "</DTMDictionary>\n";
}

// Both blocks use the same section name and keys and differ in their texts, so an answer taken
// from the wrong block shows up as "de" instead of "en".
const std::string english = R"(<language id="9"><section name="s"><entry key="k" text="en"/>
    <entry key="j" text="more"/></section></language>)";
const std::string german = R"(<language id="7"><section name="s"><entry key="k" text="de"/>
    <entry key="j" text="mehr"/></section></language>)";

class DictionaryCacheTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& text) const {
        m_folder.writeFile("XMLData/Test.xml", text);
        return m_folder / "XMLData/Test.xml";
    }

    testsupport::ProgramFolder m_folder;
};

// A file is read a block at a time only where that gives what the whole parse gives; any other
// file is parsed whole, and a file that is no dictionary fails as it fails parsed whole, in
// the block a load asks for or in any other.
TEST_F(DictionaryCacheTest, aFileReadABlockAtATimeGivesWhatTheWholeParseGives) {
    // Where a case cuts a text, the place matters. Dropping the last 40 bytes removes the root's
    // end tag with its line feed (17), the ends of the language and section (21) and the "/>" of
    // the last entry, so the first block is complete and the error lies in the last one. In the
    // case with equal ids, the block with id="7" id="8" counts as 7, since the first attribute of
    // a name is the one read.
    std::vector<Case> cases = {
        {"plain", dictionary(english + german), Read::blockwise},
        {"no declaration",
         "<DTMDictionary><language id=\"9\"><section name=\"s\"><entry key=\"k\" text=\"x\"/>"
         "</section></language></DTMDictionary>",
         Read::blockwise},
        {"empty root", "<?xml version=\"1.0\"?><DTMDictionary/>", Read::blockwise},
        {"comments, quotes, references, white space",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- head -->\n"
         "<DTMDictionary a='1'>\n<!-- <language id=\"5\"> -->\t<language\r\n id='9'  "
         "name=\"x&amp;y\" >\r\n<section name=\"s\"><!-- c --><entry key=\"k\" text=\"a &amp; "
         "b &lt;c&gt; &#x41;&#66; &unknown; x<y > z\"\n label='it&apos;s'/>\r\n<entry\tkey=\"t\""
         "\ttext=\"tab\tand\r\nnewline\"/> text <b>bold</b><entry key=\"v\" valueList='1:\"a\"'"
         " help=\"h\" cmdErrList=\"2:b\"/></section></language>\n<other><language "
         "id=\"3\"/></other>"
         "<language id=\"7\"/><language id=\"8\"></language ><language/></DTMDictionary >\n"
         "<!-- tail -->\n",
         Read::blockwise},
        {"equal ids, names and keys",
         dictionary(R"(<language id="9"><section name="s"><entry key="k" text="first"/>
             <entry key="k" text="second"/></section><section name="s"><entry key="o"/>
             </section></language><language id="9"><section name="s"/></language>
             <language id="nine"/><language id=" 7"/><language id="7" id="8"/>)"),
         Read::blockwise},
        {"sections of every shape",
         dictionary(R"(<language id="9"><section name="a"/><section name='b' name="c">)"
                    R"(<entry key="k" text="b"/><section name="inner"><entry key="k"/>)"
                    R"(</section></section><!-- <section name="d"> --><other name="e"/>)"
                    R"( text <section><entry key="k" text="unnamed"/></section>)"
                    R"(<section name=""><entry key="k" text="empty"/></section >)"
                    R"(<section  name = "f" ><entry key="k" text="f"/></section></language>)" +
                    german),
         Read::blockwise},
        {"section names the parser changes",
         dictionary("<language id=\"9\"><section name=\"a&amp;b\"><entry key=\"k\"/>"
                    "</section><section name=\"tab\there\"/><section name=\"line\nfeed\">"
                    "<entry key=\"k\" text=\"x\"/></section><section name=\"a&amp;b\"/>"
                    "</language>" +
                    german),
         Read::blockwise},
        {"CDATA",
         dictionary(R"(<language id="9"><section name="s"><entry key="k">)"
                    "<![CDATA[<x>]]></entry></section></language>"),
         Read::whole},
        {"document type", "<!DOCTYPE DTMDictionary>" + dictionary(english), Read::whole},
        {"processing instruction", dictionary("<?pi x?>" + english), Read::whole},
        {"Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DTMDictionary>"
         "<language id=\"9\"><section name=\"s\"><entry key=\"k\" text=\"\xE4\"/>"
         "</section></language></DTMDictionary>",
         Read::whole},
        {"byte order mark", "\xEF\xBB\xBF" + dictionary(english), Read::whole},
        {"reference in an id", dictionary(R"(<language id="&#57;"/>)" + german), Read::whole},
        {"name beyond ASCII",
         dictionary("<language id=\"9\"><section name=\"s\"><entr\xC3\xA9 key=\"k\"/>"
                    "</section></language>"),
         Read::whole},
        {"text after the root", dictionary(english) + "text", Read::whole},
        {"two roots", dictionary(english) + "<DTMDictionary/>", Read::whole},
        {"other root", "<Texts>" + english + "</Texts>", Read::fails},
        {"empty", "", Read::fails},
        {"white space only", " \n", Read::fails},
        {"truncated in the first block", dictionary(english).substr(0, 90), Read::fails},
        {"truncated in the last block",
         dictionary(english + german).substr(0, dictionary(english + german).size() - 40),
         Read::fails},
        {"end tag of another element",
         dictionary(english + german.substr(0, german.size() - 11) + "</sections></language>"),
         Read::fails},
        {"open comment", dictionary(english + "<!-- " + german), Read::fails},
        {"value without quotes", dictionary(english + R"(<language id=7/>)"), Read::fails},
        {"attribute without value", dictionary(english + R"(<language id/>)"), Read::fails},
        {"attributes without space", dictionary(english + R"(<language id="7"a="b"/>)"),
         Read::fails},
        {"open quote", dictionary(english + R"(<language id="7/>)"), Read::fails},
        {"space after <", dictionary(english + "< language id=\"7\"/>"), Read::fails},
        {"unclosed root", "<DTMDictionary>" + english, Read::fails},
    };
    // Values of every length about the runs of bytes searched at once, with what ends a tag
    // inside them.
    std::string lengths;
    // Each value is exactly as long as its number says: 12 gives ten x and "/>". The end of a tag
    // thus lies inside the quotes, and label holds a double quote in single quotes, so a search
    // that ignores quoting would end the tag too early.
    for (std::size_t length = 12; length <= 36; ++length) {
        lengths += "<entry key=\"k" + std::to_string(length) + "\" text=\"" +
                   std::string(length - 2, 'x') + "/>\" label='\"'/>\n";
    }
    cases.push_back(
        {"values of every length",
         dictionary("<language id=\"9\"><section name=\"s\">" + lengths + "</section></language>"),
         Read::blockwise});
    // The last entry lacks the space between its two attributes, and that alone must make the
    // whole file fail. The case after it has the space and must be read in blocks, which shows
    // that entryX and the empty entry are not the cause.
    cases.push_back({"elements named like an entry, attributes without space",
                     dictionary(R"(<language id="9"><section name="s"><entryX key="a"/><entry/>)"
                                R"(<entry  key="b"/><entry key="c" /><entry key="d"></entry>)"
                                R"(<entry key="e"text="f"/></section></language>)"),
                     Read::fails});
    cases.push_back({"elements named like an entry, well formed",
                     dictionary(R"(<language id="9"><section name="s"><entryX key="a"/>)"
                                R"(<entry  key="b"/><entry key="c" /><entry key="d"></entry>)"
                                R"(<entry key="e" other="f"/></section></language>)"),
                     Read::blockwise});
    const std::string lastValue = dictionary(english);
    // Keeps the text up to the "e" of the value "en", so the file ends inside an open quote.
    cases.push_back(
        {"ending in a value", lastValue.substr(0, lastValue.rfind("en\"") + 1), Read::fails});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case goes to the same path, so the parse has to follow the file's present content
        // and not what it read there for the case before.
        const std::filesystem::path file = write(test.text);
        const std::shared_ptr<const kpm::ParsedDictionary> parsed =
            kpm::ParsedDictionary::parse(file);
        EXPECT_EQ(parsed == nullptr, test.read == Read::fails);
        if (parsed) {
            EXPECT_EQ(parsed->parsedWholeAtLoad(), test.read == Read::whole);
        }
        // Also called with null for the refused cases, where it checks that the whole parse fails
        // too.
        expectAsTheWholeParseGives(file, parsed.get());
    }
    EXPECT_EQ(kpm::ParsedDictionary::parse(m_folder / "XMLData/Missing.xml"), nullptr);
}

TEST_F(DictionaryCacheTest, theShippedFileIsReadABlockAtATimeAndGivesWhatTheWholeParseGives) {
    const std::filesystem::path file = m_folder / "XMLData/DTMDictionary.xml";
    const std::shared_ptr<const kpm::ParsedDictionary> parsed = kpm::ParsedDictionary::parse(file);
    ASSERT_TRUE(parsed);
    // Guards the shipped file itself: an edit that adds something only the whole parse handles,
    // such as a CDATA section, would fail here.
    EXPECT_FALSE(parsed->parsedWholeAtLoad());
    expectAsTheWholeParseGives(file, parsed.get());
}

// Threads that ask at once for the whole document and for blocks (and look up a section node
// of a block another thread is parsing) all get the same.
TEST_F(DictionaryCacheTest, threadsAskingForTheDocumentAndItsBlocksAtOnceAllGetTheSame) {
    const std::filesystem::path file = write(dictionary(english + german));
    pugi::xml_document whole;
    ASSERT_TRUE(whole.load_file(file.c_str()));
    // The expected text comes from a separate parse, so it does not depend on the class under
    // test. The last block is the German one.
    const std::string lastBlock = printed(whole.document_element().last_child());
    // Each round parses anew, so the first request for each block and for the document again
    // happens while other threads are asking.
    for (int round = 0; round < 20; ++round) {
        const std::shared_ptr<const kpm::ParsedDictionary> parsed =
            kpm::ParsedDictionary::parse(file);
        ASSERT_TRUE(parsed);
        // The slots exist before the first thread starts, and each thread writes its own slot
        // alone, so no lock is needed.
        std::vector<std::string> found(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < found.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs.
            threads.emplace_back([&, i] {
                // With eight threads, 0, 3 and 6 ask for the document, 1, 4 and 7 for language 9,
                // and 2 and 5 for language 7.
                if (i % 3 == 0) {
                    found[i] = printed(parsed->document().document_element().last_child());
                    return;
                }
                const auto* language = parsed->language(i % 3 == 1 ? 9 : 7);
                const kpm::ParsedDictionary::SectionIndex& section = language->sections.at("s");
                // The section must be a reference to the indexed object, because its address is
                // compared here. If the lookup gives another object, the slot stays empty and the
                // comparison after the joins fails.
                if (parsed->section(section.node()) == &section) {
                    found[i] = section.entries().find("k").attribute("text").value();
                }
            });
        }
        for (std::thread& thread : threads) {
            // The results may be read only after every thread has ended.
            thread.join();
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i], i % 3 == 0 ? lastBlock : i % 3 == 1 ? "en" : "de") << i;
        }
    }
}

} // namespace
