/*
 * Runs the dump-catalogue program on a program folder and checks its exit code and the lines it
 * prints. One helper starts the program and splits its output; the tests give it a complete folder
 * and one without its identity document.
 */
#include "catalogue/CatalogueCsv.h"
#include "support/ProgramFolder.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cataloguetest {
namespace {

// The listing's lines, printed by dump-catalogue for programFolder; the exit code beside them.
struct Listing {
    int exitCode = -1;
    std::vector<std::string> lines;
};

Listing runDumpCatalogue(const std::filesystem::path& programFolder) {
    const testsupport::ProgramFolder work;
    const testsupport::ProgramRun run =
        testsupport::runProgram(DUMP_CATALOGUE_PROGRAM, {programFolder.string()}, {}, work.path());
    Listing listing{run.exitCode, {}};
    std::istringstream text(run.out);
    // getline drops the line ends and yields no extra line after a final one, so empty output
    // gives an empty vector.
    for (std::string line; std::getline(text, line);) {
        listing.lines.push_back(line);
    }
    return listing;
}

TEST(DumpCatalogue, printsTheHeaderAndOneLinePerElementInDataSetOrder) {
    testsupport::ProgramFolder folder;
    const Listing run = runDumpCatalogue(folder.path());

    ASSERT_EQ(run.exitCode, 0);
    // The header takes index 0, so the 203 elements have indices 1 to 203; the ASSERT protects the
    // indexing below.
    ASSERT_EQ(run.lines.size(), 1u + 203u);
    EXPECT_EQ(run.lines.front(), dtm::kCatalogueCsvHeader);
    EXPECT_EQ(run.lines[1], "~/Tag,14,8,-1,-1,-1,-1,-1,-1,0,10,0,1,FF,1,0,0,1,0,MVC340,32..95");
    EXPECT_EQ(run.lines[203], "CC066_unfix/a3,7,4,-1,66,2,2,-1,-1,0,4,0,2,FF,1,0,0,1,0,"
                              "2141192192,");
}

TEST(DumpCatalogue, failsWithoutAnIdentityDocument) {
    testsupport::ProgramFolder folder;
    std::filesystem::remove(folder / "XMLData" / "DTMInformation.xml");
    const Listing run = runDumpCatalogue(folder.path());

    EXPECT_EQ(run.exitCode, 1);
    // A failed run must not print even the header.
    EXPECT_TRUE(run.lines.empty());
}

} // namespace
} // namespace cataloguetest
