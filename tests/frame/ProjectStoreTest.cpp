/*
 * Tests the project store, which keeps named property bags in one text file, and the bags
 * themselves. The fixture gives a test a folder, sample bags and a store filled from them; a test
 * then saves, loads with a second store or puts a prepared file in place, and compares what comes
 * back. Further tests read and write bags copied from one another, because copies share their
 * values until one of them is written. Others make a load or a save fail on purpose and check that
 * the store in memory or the file on disk is left as it was.
 */
#include "frame/ProjectStore.h"

#include "base/DateTime.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// A project folder of its own per test.
// What a read of a name that is not stored answers in the tests below.
vb::Variant missingValue() {
    // None of the bags below stores this text, so an answer equal to it means that the default
    // came back and not a stored value.
    return vb::Variant("missing");
}

// Each name read from the bag, in turn, gives its stored value, or the default when none is stored.
void expectReads(frame::ProjectPropertyBag& read, const std::vector<std::string>& names) {
    const vb::Variant missing = missingValue();
    const frame::ProjectPropertyBag::Values& values = read.values();
    for (const std::string& name : names) {
        // The expected value comes from a plain lookup in the map, which knows nothing of the
        // entry read last. A shortcut in ReadProperty that lands on a wrong neighbour therefore
        // shows up as a difference. The name is printed because one call checks many of them.
        const auto it = values.find(name);
        EXPECT_EQ(read.ReadProperty(name, missing), it != values.end() ? it->second : missing)
            << name;
    }
}

// The path from projectFile() is only a name: a test that needs a file there has to save or write
// it first.
class ProjectStoreTest : public ::testing::Test {
protected:
    std::filesystem::path projectFile() const { return m_folder / "project.dtmproj"; }

    // A project of two instances holding every kind of value.
    static frame::ProjectStore::Instances sampleInstances() {
        frame::ProjectPropertyBag first;
        // The numbers sit at the edges of their kinds: 255 is the largest Byte, -32768 the
        // smallest Integer, 2147483647 the largest Long and denorm_min the smallest float above
        // zero. 0.1F and -1.0 / 3.0 are rounded binary values, so their text needs enough digits
        // (up to 9 for a float, 17 for a double) to give the same number back. The string and the
        // last name carry quotes, line breaks and a control character, which would end a quoted
        // text or its line too early if they were written without escapes.
        const std::vector<std::pair<std::string, vb::Variant>> values = {
            {"empty", vb::Variant()},
            {"null", vb::Variant::null()},
            {"byte", vb::Variant(uint8_t{255})},
            {"integer", vb::Variant(int16_t{-32768})},
            {"long", vb::Variant(int32_t{2147483647})},
            {"single", vb::Variant(0.1F)},
            {"single.tiny", vb::Variant(std::numeric_limits<float>::denorm_min())},
            {"double", vb::Variant(-1.0 / 3.0)},
            {"boolean", vb::Variant(true)},
            {"date", vb::Variant(vb::dateFromParts(2024, 2, 29, 13, 45, 10))},
            {"string", vb::Variant("quote \" backslash \\ tab\t line\r\n bell\x07 \xC3\xBC end")},
            {"string.empty", vb::Variant("")},
            {"decimal", vb::Variant(vb::Decimal::parse("-12.50"))},
            {"bytes", vb::Variant(std::vector<uint8_t>{0x0A, 0xFF, 0x00})},
            {"bytes.empty", vb::Variant(std::vector<uint8_t>{})},
            {"name with \"quotes\" and\nbreak", vb::Variant(int32_t{1})},
        };
        for (const auto& [name, value] : values) {
            first.WriteProperty(name, value, vb::Variant());
        }
        frame::ProjectPropertyBag second;
        // A single entry, which the tests on copies count on: one more name makes two.
        second.WriteProperty("CMD148/user_vol_text.Unit", vb::Variant(uint8_t{41}), vb::Variant());
        return {{"MVC340 \"one\"", first}, {"second", second}};
    }

    static frame::ProjectStore storeWith(const std::filesystem::path& file,
                                         const frame::ProjectStore::Instances& instances) {
        frame::ProjectStore store(file);
        // The instances go in one by one in the order of the list, which is the order that
        // instanceTags() gives back. No load() is called here, so the store holds these instances
        // alone, whatever the file contains.
        for (const auto& [tag, bag] : instances) {
            store.setInstance(tag, bag);
        }
        return store;
    }

    testsupport::ProgramFolder m_folder;
};

TEST_F(ProjectStoreTest, aSavedProjectLoadsBackWithEveryValueOfItsKind) {
    const auto instances = sampleInstances();
    // The store that saves is a temporary and gone after this line, so the second store can know
    // the values only from the file.
    storeWith(projectFile(), instances).save();

    frame::ProjectStore loaded(projectFile());
    ASSERT_TRUE(loaded.load());

    // The tags are compared as a list, so their order counts too. The first one contains quotes
    // that have to survive in its instance line.
    EXPECT_EQ(loaded.instanceTags(), (std::vector<std::string>{"MVC340 \"one\"", "second"}));
    for (const auto& [tag, bag] : instances) {
        SCOPED_TRACE(tag);
        const frame::ProjectPropertyBag* read = loaded.findInstance(tag);
        ASSERT_NE(read, nullptr);
        // With equal sizes, finding each written name by at() means that no entry was lost,
        // renamed or added. at() throws for a name that is not there, which fails the test.
        ASSERT_EQ(read->values().size(), bag.values().size());
        for (const auto& [name, value] : bag.values()) {
            SCOPED_TRACE(name);
            const vb::Variant readValue = read->values().at(name);
            // The type is checked beside the value: a Byte 255 that came back as a Long 255 must
            // fail even if the two compare equal as numbers.
            EXPECT_EQ(readValue.type(), value.type());
            EXPECT_EQ(readValue, value);
        }
    }
}

TEST_F(ProjectStoreTest, aMissingFileIsAnEmptyProjectAndAnAbsentEntryAnswersTheDefault) {
    frame::ProjectStore store(projectFile());
    // A file that is not there is no error: load() answers false instead of throwing and leaves
    // the store without instances. A damaged file, by contrast, throws.
    EXPECT_FALSE(store.load());
    EXPECT_TRUE(store.instanceTags().empty());
    EXPECT_EQ(store.findInstance("MVC340"), nullptr);

    frame::ProjectPropertyBag bag;
    EXPECT_EQ(bag.ReadProperty("absent.Flags", vb::Variant(int32_t{0x01000000})),
              vb::Variant(int32_t{0x01000000}));
}

TEST_F(ProjectStoreTest, anInstanceSetAgainKeepsItsPlaceAndIsReplacedWhole) {
    auto store = storeWith(projectFile(), sampleInstances());
    frame::ProjectPropertyBag replacement;
    replacement.WriteProperty("only", vb::Variant("one"), vb::Variant());
    // Setting a tag that exists swaps the whole bag: the sample entries go and "only" remains. The
    // tag keeps the first place instead of moving behind "second".
    store.setInstance("MVC340 \"one\"", replacement);

    EXPECT_EQ(store.instanceTags(), (std::vector<std::string>{"MVC340 \"one\"", "second"}));
    EXPECT_EQ(*store.findInstance("MVC340 \"one\""), replacement);
    // The answer tells whether there was something to remove, so the second removal of the same
    // tag gives false.
    EXPECT_TRUE(store.removeInstance("second"));
    EXPECT_FALSE(store.removeInstance("second"));
}

// A read looks near the entry read last before it looks the name up: whatever the order of the
// reads, and after writes that add entries next to it or copy the values, every read gives what
// the stored values hold, or the default for a name the bag does not hold.
TEST_F(ProjectStoreTest, readsInAnyOrderGiveTheStoredValueOrTheDefault) {
    frame::ProjectPropertyBag bag;
    // The names are listed in sorted order, where "." comes before the letters and "A.Unit2"
    // therefore before "AB". Names that begin alike are the hard case for a search near the entry
    // read last.
    const std::vector<std::string> stored = {"A",        "A.Flags", "A.Unit", "A.Unit2", "AB",
                                             "AB.Flags", "AB.Unit", "B",      "B.Unit"};
    int32_t number = 0;
    for (const std::string& name : stored) {
        // The values count up from 1, so each name has a number of its own: "AB.Unit" is the
        // seventh and holds 7, which is checked again further down.
        bag.WriteProperty(name, vb::Variant(++number), vb::Variant());
    }
    const vb::Variant missing = missingValue();
    // This order asks for Unit before Flags, so a read has to skip an entry and the next one has
    // to go back to it. "B.Flags" is not stored and gives the default.
    const std::vector<std::string> asAnInstanceReads = {
        "A", "A.Unit", "A.Flags", "AB", "AB.Unit", "AB.Flags", "B", "B.Unit", "B.Flags"};
    expectReads(bag, asAnInstanceReads);
    expectReads(bag, stored);
    // Starts at the end, jumps in both directions and reads one name three times in a row.
    expectReads(bag, {"B.Unit", "A", "AB.Unit", "A.Unit", "A.Unit", "A.Unit", "A.Flags", "B"});
    // Missing names next to stored ones: prefixes, longer names, one before the first entry and
    // one after the last.
    expectReads(bag, {"A", "A.", "A.Uni", "A.Unit", "A.Unit23", "A.Flags", "0", "B.Unit", "C", "",
                      "B.Unit", "B.Units", "AB.Unit", "AB.Flag"});

    // A new name after the last, then one between the entry read last and its neighbours, and
    // an overwritten value.
    bag.ReadProperty("B.Unit", missing);
    // "C" sorts behind "B.Unit", which was the last entry and has just been read, so the step
    // forward from there now leads to an entry where there was none.
    bag.WriteProperty("C", vb::Variant("last"), vb::Variant());
    expectReads(bag, {"B", "B.Unit", "C", "C.Unit", "C", "B.Unit", "B"});
    bag.ReadProperty("A.Flags", missing);
    // "A.Pressure" sorts between "A.Flags", just read, and "A.Unit", which followed it until now.
    // A bag that kept its old idea of the next entry would pass over the new one.
    bag.WriteProperty("A.Pressure", vb::Variant("new"), vb::Variant());
    bag.WriteProperty("A.Unit", vb::Variant("changed"), vb::Variant());
    EXPECT_EQ(bag.ReadProperty("A.Pressure", missing), vb::Variant("new"));
    EXPECT_EQ(bag.ReadProperty("A.Unit", missing), vb::Variant("changed"));
    expectReads(bag, asAnInstanceReads);

    // A copy reads from the shared values; a write to either bag gives it values of its own.
    frame::ProjectPropertyBag copy = bag;
    expectReads(copy, {"AB", "AB.Unit"});
    // From here on the two bags differ in two names: "AB.Unit" has another value in the copy, and
    // "AB.Tag" exists only there. The original must still give 7 for the one and the default for
    // the other.
    copy.WriteProperty("AB.Unit", vb::Variant("copy"), vb::Variant());
    copy.WriteProperty("AB.Tag", vb::Variant("copy"), vb::Variant());
    EXPECT_EQ(copy.ReadProperty("AB.Unit", missing), vb::Variant("copy"));
    EXPECT_EQ(bag.ReadProperty("AB.Unit", missing), vb::Variant(int32_t{7}));
    EXPECT_EQ(bag.ReadProperty("AB.Tag", missing), missing);
    expectReads(copy, asAnInstanceReads);
    expectReads(bag, asAnInstanceReads);
    // The assignment gives bag other values after it has been read, so its place of the last read
    // must not refer to the old ones. "AB.Tag" shows that the new values are in use, as bag did
    // not hold it before.
    bag = std::move(copy);
    expectReads(bag, {"AB.Tag", "AB.Unit", "AB.Flags", "A"});
    EXPECT_EQ(bag.ReadProperty("AB.Tag", missing), vb::Variant("copy"));
}

// Bags that share their values learn from each other which entry is read after which: a bag that
// reads in another order, skips entries or asks for names that are not stored still gets each
// entry's own value, before and after one of them is written.
TEST_F(ProjectStoreTest, bagsSharingValuesReadEachEntryRightWhateverOrderTheOthersReadIn) {
    frame::ProjectPropertyBag stored;
    const std::vector<std::string> names = {"A",        "A.Flags", "A.Unit", "AB",
                                            "AB.Flags", "AB.Unit", "B",      "B.Unit"};
    int32_t number = 0;
    for (const std::string& name : names) {
        stored.WriteProperty(name, vb::Variant(++number), vb::Variant());
    }
    const vb::Variant missing = missingValue();
    const std::vector<std::vector<std::string>> orders = {
        {"A", "A.Unit", "A.Flags", "AB", "AB.Unit", "AB.Flags", "B", "B.Unit", "B.Flags"},
        {"A", "AB", "B", "A.Unit", "AB.Unit", "B.Unit"},
        {"B.Unit", "B", "AB.Flags", "AB", "A.Flags", "A"},
        {"A", "A.Unit", "C", "A.Flags", "AB", "A", "A.Unit", "AB.Unit"},
    };
    // Three copies share the values of stored, which itself is not read before the end of the
    // test.
    std::vector<frame::ProjectPropertyBag> bags(3, stored);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t b = 0; b < bags.size(); ++b) {
            for (std::size_t o = 0; o < orders.size(); ++o) {
                SCOPED_TRACE("bag " + std::to_string(b) + ", order " +
                             std::to_string((o + b) % orders.size()));
                // Bag b begins with order b and goes on in turn, so bag 1 reads the orders 1, 2, 3
                // and 0. The bags thus follow different orders one after the other, and what one
                // has learned about the sequence can be wrong for the next.
                expectReads(bags[b], orders[(o + b) % orders.size()]);
            }
        }
        // The bag written has values of its own, with an entry out of the names' order.
        bags[1].WriteProperty("A.Extra", vb::Variant("own"), vb::Variant());
        // Written after the first round, these two entries make bag 1 read from changed values in
        // the second round, while the bags 0 and 2 still share the first ones. expectReads takes
        // its expected values from the bag it is given, so it fits both.
        bags[1].WriteProperty("A.Unit", vb::Variant("changed"), vb::Variant());
    }
    EXPECT_EQ(bags[1].ReadProperty("A.Unit", missing), vb::Variant("changed"));
    // The bags that were not written keep the third number for "A.Unit", and the name added to bag
    // 1 is unknown to stored.
    EXPECT_EQ(bags[0].ReadProperty("A.Unit", missing), vb::Variant(int32_t{3}));
    EXPECT_EQ(stored.ReadProperty("A.Extra", missing), missing);
}

// A copy shares the stored values until it is written: a write to the copy (a device instance
// writing into the bag it was handed) or to the stored bag never shows in the other one.
TEST_F(ProjectStoreTest, aCopiedBagAndItsOriginalNeverSeeEachOthersWrites) {
    auto store = storeWith(projectFile(), sampleInstances());
    const frame::ProjectPropertyBag& stored = *store.findInstance("second");
    // stored refers to the bag inside the store and follows later writes there; before is a copy
    // and keeps the present state for the comparisons below.
    const frame::ProjectPropertyBag before = stored;

    frame::ProjectPropertyBag copy = stored;
    frame::ProjectPropertyBag other = stored;
    EXPECT_EQ(copy, stored);
    copy.WriteProperty("CMD148/user_vol_text.Unit", vb::Variant(uint8_t{42}), vb::Variant());
    copy.WriteProperty("added", vb::Variant("copy"), vb::Variant());
    EXPECT_EQ(copy.ReadProperty("CMD148/user_vol_text.Unit", vb::Variant()),
              vb::Variant(uint8_t{42}));
    EXPECT_EQ(stored.values(), before.values());
    EXPECT_EQ(other.ReadProperty("added", vb::Variant("none")), vb::Variant("none"));

    // Now the write goes the other way, into the bag inside the store, whose values other has
    // shared up to this point.
    store.findInstance("second")->WriteProperty("stored", vb::Variant(int32_t{7}), vb::Variant());
    EXPECT_EQ(other.values(), before.values());
    EXPECT_EQ(copy.ReadProperty("stored", vb::Variant("none")), vb::Variant("none"));
    // One sample entry and one added name in each: "added" in copy and "stored" in the store's
    // bag. A write that showed in the other bag would make three.
    EXPECT_EQ(copy.values().size(), 2U);
    EXPECT_EQ(store.findInstance("second")->values().size(), 2U);
    // Each bag finds its own entries, those it shares no more included.
    EXPECT_EQ(store.findInstance("second")->ReadProperty("CMD148/user_vol_text.Unit", {}),
              vb::Variant(uint8_t{41}));
    EXPECT_EQ(store.findInstance("second")->ReadProperty("stored", {}), vb::Variant(int32_t{7}));
    EXPECT_EQ(copy.ReadProperty("added", {}), vb::Variant("copy"));
    EXPECT_EQ(other.ReadProperty("CMD148/user_vol_text.Unit", {}), vb::Variant(uint8_t{41}));

    frame::ProjectPropertyBag empty;
    // Copies of a bag without entries must be independent as well: the write to the copy leaves
    // the original empty.
    frame::ProjectPropertyBag emptyCopy = empty;
    emptyCopy.WriteProperty("one", vb::Variant(int32_t{1}), vb::Variant());
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(emptyCopy.empty());
}

TEST_F(ProjectStoreTest, aDamagedFileIsRefusedWithItsLineAndNothingIsLoaded) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::string header = "MVC340 DTM project 1\n";
    // Lacks nothing but its "end project" line, which is why it serves as the cut-off file by
    // itself.
    const std::string good = header + "instance \"A\"\n\"x\" Long 5\nend instance\n";
    // The numbers go just past their ranges: 2147483648 is one more than the largest Long and 256
    // one more than the largest Byte. "ABC" is an odd count of digits, while "0G" has the right
    // count and a wrong digit, so the two byte array cases reach different messages.
    const Case cases[] = {
        {"empty file", "", "the file is empty"},
        {"another file", "[Section]\nkey=value\n", "line 1: it does not start with"},
        {"cut off", good, "the file ends before \"end project\""},
        {"cut off inside an instance", header + "instance \"A\"\n\"x\" Long 5\n",
         "the file ends before"},
        {"unknown kind", header + "instance \"A\"\n\"x\" Currency 5\n", "line 3: unknown kind"},
        {"Long out of range", header + "instance \"A\"\n\"x\" Long 2147483648\n",
         "line 3: \"2147483648\" is no Long value"},
        {"Byte out of range", header + "instance \"A\"\n\"x\" Byte 256\n", "is no Byte value"},
        {"number with rest", header + "instance \"A\"\n\"x\" Single 1.5x\n", "is no Single value"},
        {"bad Boolean", header + "instance \"A\"\n\"x\" Boolean -1\n", "is no Boolean value"},
        {"bad Decimal", header + "instance \"A\"\n\"x\" Decimal 1,5\n", "is no Decimal value"},
        {"odd hexadecimal", header + "instance \"A\"\n\"x\" ByteArray \"ABC\"\n",
         "two hexadecimal digits per byte"},
        {"bad hexadecimal", header + "instance \"A\"\n\"x\" ByteArray \"0G\"\n", "no byte array"},
        {"unclosed quote", header + "instance \"A\"\n\"x\" String \"abc\n", "no closing quote"},
        {"bad escape", header + "instance \"A\"\n\"x\" String \"a\\qb\"\n", "unknown escape"},
        {"short \\x escape", header + "instance \"A\"\n\"x\" String \"a\\x4\"\n",
         "needs two hexadecimal digits"},
        {"value missing", header + "instance \"A\"\n\"x\" Long\n", "expected \"<name>\" Long"},
        {"value on Empty", header + "instance \"A\"\n\"x\" Empty 0\n", "carries no value"},
        {"entry twice", header + "instance \"A\"\n\"x\" Long 5\n\"x\" Long 6\n",
         "line 4: the entry \"x\" appears twice"},
        {"instance twice", good + "instance \"A\"\n", "the instance \"A\" appears twice"},
        {"entry outside an instance", header + "\"x\" Long 5\n", "expected instance"},
        {"text after the end", good + "end project\nmore\n", "text follows \"end project\""},
        {"instance not ended", header + "instance \"A\"\nend project\n", "has no \"end instance\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_folder.writeFile("project.dtmproj", c.text);
        // The store is filled before the load, so that a load which stops halfway shows: the two
        // sample tags must still be there afterwards, and "A" must not have joined them.
        auto store = storeWith(projectFile(), sampleInstances());
        try {
            // A load that returns at all reaches ADD_FAILURE. Only ProjectFileError is caught, so
            // an exception of another kind fails the test too.
            store.load();
            ADD_FAILURE() << "a damaged file was loaded";
        } catch (const frame::ProjectFileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find(projectFile().string()), std::string::npos) << message;
        }
        EXPECT_EQ(store.instanceTags(), (std::vector<std::string>{"MVC340 \"one\"", "second"}));
    }
}

TEST_F(ProjectStoreTest, aFolderInPlaceOfTheFileIsRefusedByName) {
    // A folder exists at the path and yet cannot be read as a file, so it must not pass for a
    // missing file, which would give an empty project.
    std::filesystem::create_directory(projectFile());
    frame::ProjectStore store(projectFile());
    try {
        store.load();
        ADD_FAILURE() << "loaded";
    } catch (const frame::ProjectFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read the project file " + projectFile().string() + ": it is a folder.");
    }
}

TEST_F(ProjectStoreTest, aFileWithWindowsLineEndsIsRead) {
    m_folder.writeFile("project.dtmproj",
                       "MVC340 DTM project 1\r\ninstance \"A\"\r\n"
                       "\"x\" String \"a b\"\r\nend instance\r\nend project\r\n");
    frame::ProjectStore store(projectFile());
    ASSERT_TRUE(store.load());
    // The carriage return has to count as part of the line end. Otherwise it would follow the
    // closing quote as rest text, and "end instance" would not match either.
    EXPECT_EQ(store.findInstance("A")->values().at("x"), vb::Variant("a b"));
}

TEST_F(ProjectStoreTest, aSaveThatCannotBeWrittenLeavesTheFileAsItWasAndNoTemporaryFile) {
    storeWith(projectFile(), sampleInstances()).save();
    const std::string before = m_folder.readFile("project.dtmproj");

    // A big project that exceeds the file size limit fails while it is written, as on a full disk.
    frame::ProjectPropertyBag big;
    // 64 KiB of text against a limit of 4096 bytes, so the write is sure to break off.
    big.WriteProperty("text", vb::Variant(std::string(64 * 1024, 'x')), vb::Variant());
    frame::ProjectStore store(projectFile());
    store.setInstance("big", big);

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process when a file grows past its limit. Ignored, it lets the
    // write call fail with an error instead, and save() can report it by its exception.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays as it was read, so the process may
    // raise the soft one again without special rights.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(store.save(), frame::ProjectFileError);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler hold for the whole process, so both are put back before the checks and
    // before other tests write their files.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(m_folder.readFile("project.dtmproj"), before);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::count(files.begin(), files.end(), "project.dtmproj"), 1);
    // A name that contains ".project.dtmproj." would be a temporary file left behind by the failed
    // save. Other files in the folder are let through.
    for (const std::string& file : files) {
        EXPECT_EQ(file.find(".project.dtmproj."), std::string::npos) << file;
    }
}

} // namespace

namespace {

TEST_F(ProjectStoreTest, aSaveWritesThroughASymbolicLinkAndKeepsTheFilesPermissions) {
    struct Case {
        const char* what;
        bool link;
        std::filesystem::perms mode;
    };
    using std::filesystem::perms;
    // A save that puts a new file in place of the old one would give it fresh permissions, and a
    // save that opens the old one for writing would be stopped by the read-only mode for an
    // ordinary user. The cases catch both.
    const Case cases[] = {
        {"read-only file", false, perms::owner_read | perms::group_read | perms::others_read},
        {"group-writable file", false,
         perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
             perms::others_read},
        {"link to a private file", true, perms::owner_read | perms::owner_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path target = m_folder / "target.dtmproj";
        // Removes a link itself and not its target, and does nothing when there is none.
        std::filesystem::remove(projectFile());
        // An empty project is saved first, so that the save under test meets an existing file with
        // the mode set below.
        storeWith(target, {}).save();
        std::filesystem::permissions(target, c.mode);
        const std::filesystem::path file = c.link ? projectFile() : target;
        if (c.link) {
            // The link's target is relative and resolves in the folder of the link, where the
            // target lies.
            std::filesystem::create_symlink("target.dtmproj", file);
        }
        storeWith(file, sampleInstances()).save();
        // Without a link nothing exists at projectFile() and is_symlink() gives false. In the link
        // case, true shows that the save did not replace the link by a plain file.
        EXPECT_EQ(std::filesystem::is_symlink(projectFile()), c.link);
        EXPECT_EQ(std::filesystem::status(target).permissions(), c.mode);
        // Loads by the target's own path: in the link case the two instances must have arrived
        // there through the link.
        frame::ProjectStore loaded(target);
        ASSERT_TRUE(loaded.load());
        EXPECT_EQ(loaded.instanceTags().size(), 2U);
        std::filesystem::permissions(target, perms::owner_read | perms::owner_write);
        std::filesystem::remove(target);
    }
}

TEST_F(ProjectStoreTest, aFileFarLargerThanAnyProjectIsRefusedBeforeItIsRead) {
    {
        // The block closes the stream, so the buffered first line is in the file before the size
        // is changed.
        std::ofstream file(projectFile(), std::ios::binary);
        file << "MVC340 DTM project 1\n";
    }
    // Extends the file with zero bytes to one byte above the limit. The first line is a correct
    // header, so it gives no reason of its own to refuse the file.
    std::filesystem::resize_file(projectFile(), frame::ProjectStore::maxFileSize + 1);
    frame::ProjectStore store(projectFile());
    try {
        store.load();
        ADD_FAILURE() << "a file of more than 128 MiB was loaded";
    } catch (const frame::ProjectFileError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("more than the 128 MiB that a project file may "
                            "hold; it was not loaded"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(ProjectStoreTest, aProjectTooLargeToBeLoadedAgainIsNotSavedAndTheFileStays) {
    const frame::ProjectStore small = storeWith(projectFile(), sampleInstances());
    small.save();
    const std::string before = [&] {
        std::ifstream in(projectFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    frame::ProjectPropertyBag huge;
    // The text alone is as long as the limit, so together with the header, the names and the
    // quotes the file would exceed it.
    huge.WriteProperty("text", vb::Variant(std::string(frame::ProjectStore::maxFileSize, 'x')),
                       vb::Variant());
    const frame::ProjectStore store = storeWith(projectFile(), {{"huge", huge}});
    try {
        store.save();
        ADD_FAILURE() << "a project of more than 128 MiB was saved";
    } catch (const frame::ProjectFileError& error) {
        EXPECT_NE(std::string(error.what()).find("the file was left as it was"), std::string::npos)
            << error.what();
    }
    // The file is read again and compared byte for byte, so one that was shortened or emptied by
    // the failed save would be noticed.
    std::ifstream in(projectFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              before);
}

} // namespace
