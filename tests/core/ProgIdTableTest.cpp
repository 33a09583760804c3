// The system's creatable classes: their ProgIDs, fixed class ids and factories, and their
// registration beside classes of others.

#include "DtmFixture.h"

#include "core/ProgIdTable.h"
#include "os/ClassRegistry.h"
#include "os/Guid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using coretest::DtmFixture;

class ProgIdTableTest : public DtmFixture {};

TEST_F(ProgIdTableTest, fifteenClassesEachUnderThePrefixWithItsOwnClassId) {
    const std::vector<dtm::DtmClass> classes = dtm::dtmClasses();
    ASSERT_EQ(classes.size(), 15U);
    // A set drops duplicates, so a size of 15 after the loop proves that no two classes share an
    // id.
    std::set<std::string> ids;
    for (const dtm::DtmClass& entry : classes) {
        SCOPED_TRACE(entry.className);
        EXPECT_EQ(entry.progId, "wb63k519_1_00." + entry.className);
        std::string id;
        os::stringFromClsid(entry.clsid, id);
        // An all-zero class id is entered as an empty text, so the last check can tell a class
        // without an id from a duplicate.
        ids.insert(entry.clsid == os::Guid{} ? "" : id);
        std::shared_ptr<os::Object> made = entry.factory();
        if (entry.className == "DTMMain") {
            EXPECT_NE(std::dynamic_pointer_cast<dtm::DTMMain>(made), nullptr);
        } else {
            EXPECT_EQ(made, nullptr); // the windows' library brings their factories
        }
    }
    EXPECT_EQ(ids.size(), 15U);
    EXPECT_FALSE(ids.contains(""));
}

TEST_F(ProgIdTableTest, aProgIdHeldByAnotherClassIsLeftToItAndTheRestIsRegistered) {
    const std::vector<dtm::DtmClass> classes = dtm::dtmClasses();
    os::ClassRegistry registry;
    os::Guid foreign;
    ASSERT_EQ(os::clsidFromString("{00000000-1111-2222-3333-444444444444}", foreign), os::S_OK);
    // The foreign class takes the name first, which makes the later registration of ctlOP collide
    // with it.
    ASSERT_TRUE(registry.registerClass("wb63k519_1_00.ctlOP", foreign,
                                       [] { return std::shared_ptr<os::Object>(); }));

    // One collision makes the result false but does not stop the loop over the others: 14 own
    // classes plus the foreign one make the 15 ProgIDs.
    EXPECT_FALSE(dtm::registerDtmClasses(registry, classes));
    EXPECT_EQ(registry.progIds().size(), 15U);
    EXPECT_EQ(registry.clsidOf("wb63k519_1_00.ctlOP"), foreign);
    // The upper-case spelling shows that the registry ignores case in ProgIDs. The comparison also
    // needs DTMMain to be the first table entry.
    EXPECT_EQ(registry.clsidOf("WB63K519_1_00.DTMMAIN"), classes.front().clsid);
    EXPECT_NE(std::dynamic_pointer_cast<dtm::DTMMain>(registry.create("wb63k519_1_00.DTMMain")),
              nullptr);

    // Unregistering must go by class id as well as by name, or it would remove the foreign ctlOP
    // too.
    dtm::unregisterDtmClasses(registry, classes);
    EXPECT_EQ(registry.progIds(), (std::vector<std::string>{"wb63k519_1_00.ctlOP"}));

    // Registering twice keeps the first registration.
    os::ClassRegistry own;
    EXPECT_TRUE(dtm::registerDtmClasses(own, classes));
    // A name already held by the same class id is no collision, so the answer is true again.
    EXPECT_TRUE(dtm::registerDtmClasses(own, classes));
    EXPECT_EQ(own.progIds().size(), 15U);
}

} // namespace
