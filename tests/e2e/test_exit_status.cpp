// The executable's exit status: a headless run tells its caller whether the command line did its job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int RunVorna(const std::string& args)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorna_e2e_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen '" VORNA_BINARY_DIR
                                "/vorna' " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(dir);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ExitStatus, NothingToDoEndsCleanly)
{
    EXPECT_EQ(RunVorna(""), 0);
}

TEST(ExitStatus, MissingCommandLineScriptFails)
{
    EXPECT_NE(RunVorna("no_such_example.script"), 0);
}
