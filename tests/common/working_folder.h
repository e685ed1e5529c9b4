// A working folder of its own for each test that runs the program: named for the test and this
// process (so that tests running side by side never share one), made empty before the test and
// removed after it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

// A parametrised test's names hold slashes; a folder named for it is one folder, not a tree whose top
// a removal of the folder would leave behind.
inline std::string FlatFolderName(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The path, under the temporary folder, of a folder or file named for the running test and this
// process: runs of the same test from other build trees on this machine never meet in it.
inline std::filesystem::path OwnTestPath(const std::string& prefix)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           FlatFolderName(prefix + std::to_string(::getpid()) + "_" + test->name());
}

class WorkingFolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              FlatFolderName("vorna_" + std::string(test->test_suite_name()) + "_" + std::to_string(::getpid()) +
                             "_" + test->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes `content` as the file `name` of the working folder; its full path.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path p = dir / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
};
