#include "catalogue/CatalogueCsv.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace cataloguetest {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

ProgramRun runDumpCatalogue(const std::filesystem::path& programFolder) {
    const std::string command =
        std::string("'") + DUMP_CATALOGUE_PROGRAM + "' '" + programFolder.string() + "'";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);) {
        run.lines.push_back(line);
    }
    return run;
}

TEST(DumpCatalogue, PrintsTheHeaderAndOneLinePerElementInDataSetOrder) {
    testsupport::ProgramFolder folder;
    const ProgramRun run = runDumpCatalogue(folder.path());

    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1u + 203u);
    EXPECT_EQ(run.lines.front(), dtm::kCatalogueCsvHeader);
    EXPECT_EQ(run.lines[1], "~/Tag,14,8,-1,-1,-1,-1,-1,-1,0,10,0,1,FF,1,0,0,1,0,MVC340,32..95");
    EXPECT_EQ(run.lines[203], "CC066_unfix/a3,7,4,-1,66,2,2,-1,-1,0,4,0,2,FF,1,0,0,1,0,"
                              "2141192192,");
}

TEST(DumpCatalogue, FailsWithoutAnIdentityDocument) {
    testsupport::ProgramFolder folder;
    std::filesystem::remove(folder / "XMLData" / "DTMInformation.xml");
    const ProgramRun run = runDumpCatalogue(folder.path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.empty());
}

} // namespace
} // namespace cataloguetest
