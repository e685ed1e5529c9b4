// A working folder of its own for each test that runs the program: named for the test and this
// process (so that tests running side by side never share one), made empty before the test and
// removed after it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// A short name of a folder or file of the running test in this process: `tag`, the process and a
// digest of the test's full name (suite, test and parameter). Runs of the same test from other build
// trees on this machine never meet in it, and tests running side by side never share one. It is short
// whatever the test is called, so that a path under a long temporary folder still fits a script line
// (which the program takes up to 119 characters).
inline std::string OwnFolderName(const std::string& tag)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string full = std::string(test->test_suite_name()) + "." + test->name();
    if (test->value_param() != nullptr) full += std::string("/") + test->value_param();
    std::uint32_t digest = 2166136261u;  // FNV-1a
    for (const unsigned char c : full) digest = (digest ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(digest));
    return tag + std::to_string(::getpid()) + "_" + hex;
}

// The path, under the temporary folder, of a folder or file of the running test and this process.
inline std::filesystem::path OwnTestPath(const std::string& prefix)
{
    return std::filesystem::temp_directory_path() / OwnFolderName(prefix);
}

class WorkingFolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        dir = OwnTestPath("v");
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
