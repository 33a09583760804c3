/*
 * Checks how a program finds its folders. os::moduleFolder maps an address to the folder of the
 * binary that holds it. os::ProgramFolder answers a folder set by hand first, then a non-empty
 * environment variable, then the executable's folder.
 */
#include "os/ProgramFolder.h"
#include "os/Guid.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

void functionInTheTestProgram() {}

TEST(ProgramFolder, moduleFolderIsTheFolderOfTheExecutableOrLibraryHoldingTheAddress) {
    // On Linux this link leads to the running executable.
    auto executable = fs::canonical("/proc/self/exe");
    EXPECT_EQ(os::moduleFolder(reinterpret_cast<const void*>(&functionInTheTestProgram)),
              executable.parent_path());
    EXPECT_EQ(os::executableFolder(), executable.parent_path());

    // coCreateGuid belongs to libos.so, so its address must lead to that library's folder; the
    // check needs it built into another folder than the test program.
    auto library = os::moduleFolder(reinterpret_cast<const void*>(&os::coCreateGuid));
    EXPECT_NE(library, executable.parent_path());
    EXPECT_TRUE(fs::exists(library / "libos.so")) << library;
}

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        // A null value removes the variable, while "" sets it to empty; the tests need both.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* m_name;
    // No value means the variable did not exist before, and the destructor then removes it instead
    // of setting it to empty.
    std::optional<std::string> m_old;
};

TEST(ProgramFolder, answersTheFolderSetElseTheEnvironmentsElseTheExecutables) {
    os::ProgramFolder folder;
    {
        ScopedEnvironment unset(os::ProgramFolder::environmentVariable, nullptr);
        EXPECT_EQ(folder.get(), os::executableFolder());
    }
    {
        ScopedEnvironment empty(os::ProgramFolder::environmentVariable, "");
        EXPECT_EQ(folder.get(), os::executableFolder());
    }
    ScopedEnvironment set(os::ProgramFolder::environmentVariable, "/opt/dtm");
    EXPECT_EQ(folder.get(), "/opt/dtm");
    folder.set("/tmp/program");
    EXPECT_EQ(folder.get(), "/tmp/program");
    // Drops the folder set by hand, so the environment variable, still set, counts again.
    folder.reset();
    EXPECT_EQ(folder.get(), "/opt/dtm");
}

} // namespace
