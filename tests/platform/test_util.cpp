/*
 * Pins down the platform helpers for paths, file facts, the clock and the computer name by
 * comparing their results with fixed values or with what the system itself reports. The file tests
 * work on a small file that their fixture creates and deletes around each test. Project folder,
 * clock and computer name are overrides that outlive the call setting them, so each test that sets
 * one passes an empty value afterwards to bring the real source back.
 */
#include "platform/util.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/time.h>
#include <unistd.h>

namespace {

TEST(SplitPathTest, DriveFolderAndName) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
    };
    // The folder runs up to and including the last separator of either kind, and a drive keeps its
    // colon. So "rel/dir\mixed.txt" splits after the backslash, and a path ending in a separator
    // has an empty name.
    const Case cases[] = {
        {"/opt/vorna/def/cell.def", "", "/opt/vorna/def/", "cell.def"},
        {"cell.def", "", "", "cell.def"},
        {"/opt/vorna/", "", "/opt/vorna/", ""},
        {"", "", "", ""},
        {"/cell.def", "", "/", "cell.def"},
        // Names stored with Windows paths still give their file name.
        {"C:\\vorna\\spectrum\\am15.spe", "C:", "\\vorna\\spectrum\\", "am15.spe"},
        {"d:am15.spe", "d:", "", "am15.spe"},
        {"rel/dir\\mixed.txt", "", "rel/dir\\", "mixed.txt"},
    };
    for (const auto& c : cases) {
        const PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        // Splitting must lose nothing: the three parts joined in order give back the input,
        // separators included.
        EXPECT_EQ(p.drive + p.dir + p.name, c.path);
    }
}

TEST(MakePathnameTest, JoinsWithOneSeparator) {
    EXPECT_EQ(MakePathname("/opt/vorna/filter", "f.ftr"), "/opt/vorna/filter/f.ftr");
    EXPECT_EQ(MakePathname("/opt/vorna/filter/", "f.ftr"), "/opt/vorna/filter/f.ftr");
    EXPECT_EQ(MakePathname("/opt/vorna", "/f.ftr"), "/opt/vorna/f.ftr");
    EXPECT_EQ(MakePathname("", "f.ftr"), "f.ftr");
    EXPECT_EQ(ToPlatformPath("\\bdf\\actual definition file list.bdf"), "/bdf/actual definition file list.bdf");
}

TEST(ProjectDirTest, FolderOfTheExecutableUnlessOverridden) {
    // On Linux this link points to the running binary, so the expected folder does not depend on
    // the working directory.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(GetProjectDir(), std::filesystem::path(exe).parent_path().string());
    // The trailing slash is given on purpose; the getter must return the folder without it.
    SetProjectDir("/tmp/vorna-test-folder/");
    EXPECT_EQ(GetProjectDir(), "/tmp/vorna-test-folder");
    SetProjectDir("");
    EXPECT_EQ(GetProjectDir(), std::filesystem::path(exe).parent_path().string());
}

class FileFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("vorna_util_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "five.txt").string();
        // The temporary stream closes at the end of this statement, so all five bytes are on disk
        // before a test asks for the size.
        std::ofstream(path_, std::ios::binary) << "12345";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(FileFactsTest, ExistenceAndSize) {
    long long size = -7;
    EXPECT_TRUE(GetFileInfo(path_, &size));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(GetFileSize(path_, size), kFileOk);
    EXPECT_EQ(size, 5);

    // A size no file can have, so the check after the failed calls shows that they left the output
    // untouched.
    size = -7;
    EXPECT_FALSE(GetFileInfo((dir_ / "missing").string(), &size));
    EXPECT_EQ(GetFileSize((dir_ / "missing").string(), size), kFileNotFound);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(GetFileSize((dir_ / "missing" / "deeper").string(), size), kFileNotFound);
    EXPECT_FALSE(GetFileInfo(dir_.string()));  // a folder is not a file
    EXPECT_TRUE(FolderExists(dir_.string()));
    EXPECT_FALSE(FolderExists(path_));
    EXPECT_EQ(GetFileSize("", size), kFileInvalidPath);
}

TEST_F(FileFactsTest, ModificationDateAndTimeInLocalTime) {
    std::tm when{};
    when.tm_year = 2021 - 1900;
    when.tm_mon = 5;  // June
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    when.tm_sec = 2;
    // Lets mktime decide whether summer time applies. With 0, a zone on summer time in June would
    // read back 10:07:02 instead of 09:07:02.
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    const struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(path_.c_str(), times), 0);

    int month = 0, day = 0, year = 0, h = 0, m = 0, s = 0;
    EXPECT_EQ(GetFileDate(path_, month, day, year), kFileOk);
    EXPECT_EQ(GetFileTime(path_, h, m, s), kFileOk);
    EXPECT_EQ(month, 6);
    EXPECT_EQ(day, 5);
    EXPECT_EQ(year, 2021);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(m, 7);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(GetFileDate((dir_ / "missing").string(), month, day, year), kFileNotFound);
    EXPECT_EQ(GetFileTime((dir_ / "missing").string(), h, m, s), kFileNotFound);
}

TEST(SystemClockTest, InjectedClockGivesDateAndTime) {
    // The last day of a year exposes offset slips: tm_mon 11 must come back as month 12, with day
    // 31 and year 2026 unchanged.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 23;
    when.tm_min = 59;
    when.tm_sec = 58;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    SetSystemClock([t] { return t; });
    int month = 0, day = 0, year = 0, h = 0, m = 0, s = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(h, m, s);
    SetSystemClock({});
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    EXPECT_EQ(year, 2026);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 58);

    GetSystemDate(month, day, year);  // the real clock again
    EXPECT_GE(year, 2024);
}

TEST(ComputerNameTest, RealOrOverridden) {
    EXPECT_FALSE(GetComputerName().empty());
    SetComputerName("bench-7");
    EXPECT_EQ(GetComputerName(), "bench-7");
    SetComputerName("");
    EXPECT_NE(GetComputerName(), "bench-7");
}

}  // namespace
