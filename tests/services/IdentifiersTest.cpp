/*
 * Checks the id helpers: making id strings, writing a Guid as text, comparing two ids and
 * resolving a ProgID to its class id. The first three need no set-up and are compared with fixed
 * shapes or literal text. The ProgID test works through the class registry of the process object,
 * which outlives a single test, so it registers its own class and removes it again at the end.
 */
#include "services/Identifiers.h"

#include "os/ClassRegistry.h"
#include "os/Process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

// The registry form's shape without braces: 8-4-4-4-12 upper-case hexadecimal digits.
void expectProcessIdShape(const std::string& id) {
    // A fatal assertion in a helper leaves only the helper: it keeps the loop from judging a text
    // of the wrong length, while the calling test goes on.
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Hyphens at the 1-based positions 9, 14, 19 and 24.
        if (i + 1 == 9 || i + 1 == 14 || i + 1 == 19 || i + 1 == 24) {
            EXPECT_EQ(id[i], '-') << id;
        } else {
            // The casts are needed because the character functions are undefined for negative char
            // values.
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) &&
                        !std::islower(static_cast<unsigned char>(id[i])))
                << id;
        }
    }
}

TEST(NewGuidStringTest, givesProcessIdsWithoutBracesAndTheRegistryFormWithThem) {
    std::string id = dtm::NewGuidString(false);
    expectProcessIdShape(id);

    std::string registryForm = dtm::NewGuidString(true);
    ASSERT_EQ(registryForm.size(), 38u);
    EXPECT_EQ(registryForm.front(), '{');
    EXPECT_EQ(registryForm.back(), '}');
    // Cutting from index 1 for 36 characters drops both braces, so one shape check serves both
    // forms.
    expectProcessIdShape(registryForm.substr(1, 36));
}

TEST(NewGuidStringTest, neverGivesTheSameIdTwice) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        ids.insert(dtm::NewGuidString(false));
    }
    EXPECT_EQ(ids.size(), 1000u);
}

TEST(GuidToStringTest, writesTheFieldsInRegistryForm) {
    os::Guid guid;
    guid.Data1 = 0x0123ABCD;
    guid.Data2 = 0x4567;
    guid.Data3 = 0x89EF;
    guid.Data4 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(dtm::GuidToString(guid), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");

    os::Guid made;
    ASSERT_TRUE(dtm::CreateGuid(made));
    EXPECT_NE(made, os::Guid{});
}

TEST(IsSameIdTest, comparesIgnoringCaseAndNeverMatchesAnEmptyFirstId) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    // Two empty ids are not the same id, and a trailing space makes a difference; only case is
    // ignored.
    const Case cases[] = {
        {"", "", false},
        {"", "A1B2", false},
        {"A1B2", "", false},
        {"A1B2-C3", "a1b2-c3", true},
        {"a1b2-c3", "A1B2-C3", true},
        {"A1B2-C3", "A1B2-C4", false},
        {"A1B2", "A1B2 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.first + "\" / \"" + c.second + "\"");
        EXPECT_EQ(dtm::IsSameId(c.first, c.second), c.same);
    }
}

TEST(ProgIdToClsidTest, answersTheClassIdOfARegisteredProgIdOnly) {
    os::ClassRegistry& classes = os::Process::instance().classes();
    os::Guid clsid;
    clsid.Data1 = 0x5EC7;
    ASSERT_TRUE(classes.registerClass("servicestest.Sample", clsid,
                                      [] { return std::make_shared<os::Object>(); }));

    os::Guid found;
    EXPECT_TRUE(dtm::ProgIdToClsid("SERVICESTEST.sample", found));
    EXPECT_EQ(found, clsid);

    // The marker value 7 shows that a failed lookup leaves the caller's Guid alone.
    os::Guid untouched;
    untouched.Data1 = 7;
    EXPECT_FALSE(dtm::ProgIdToClsid("servicestest.Missing", untouched));
    EXPECT_EQ(untouched.Data1, 7u);

    classes.unregisterClass("servicestest.Sample");
}

} // namespace
