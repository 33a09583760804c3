/*
 * Checks that replacing a file swaps its whole contents, sets the permissions asked for and leaves
 * no temporary file beside it. An empty result means success; a failure carries the step that
 * failed and, for a missing folder, the system's error number.
 */
#include "os/FileReplace.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names of the folder's entries.
std::vector<std::string> entries(const fs::path& folder) {
    // The order of a directory iteration is unspecified, which does not matter while the tests
    // expect a single name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(FileReplace, replacesTheContentsWithTheGivenPermissionsAndLeavesNoTemporaryFile) {
    testsupport::ProgramFolder folder;
    fs::create_directory(folder / "store");
    folder.writeFile("store/data.txt", "old contents");
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

    EXPECT_EQ(os::replaceFile(folder / "store/data.txt", "new", ownerOnly), std::nullopt);

    EXPECT_EQ(folder.readFile("store/data.txt"), "new");
    EXPECT_EQ(fs::status(folder / "store/data.txt").permissions(), ownerOnly);
    // A temporary file left behind would appear here as a second entry.
    EXPECT_EQ(entries(folder / "store"), std::vector<std::string>{"data.txt"});
}

TEST(FileReplace, namesTheStepThatFailedAndChangesNothing) {
    testsupport::ProgramFolder folder;
    const auto failure =
        os::replaceFile(folder / "missing/data.txt", "bytes", fs::perms::owner_all);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what, "cannot create a temporary file in " + (folder / "missing").string());
    EXPECT_EQ(failure->error, ENOENT);

    fs::create_directory(folder / "store");
    // A folder in the place of the target lets the temporary file be created and makes only the
    // final replacement fail, so the entries show that the temporary file is removed on that path
    // too.
    fs::create_directory(folder / "store/data.txt");
    const auto overFolder =
        os::replaceFile(folder / "store/data.txt", "bytes", fs::perms::owner_all);
    ASSERT_TRUE(overFolder);
    EXPECT_EQ(overFolder->what, "cannot replace the file");
    EXPECT_EQ(entries(folder / "store"), std::vector<std::string>{"data.txt"});
}

} // namespace
