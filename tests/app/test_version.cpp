/*
 * Checks the line of text BuildVersionLine makes from a program path: the folder is dropped, the
 * file's modification time follows as day-month-year with zero-padded fields, and a very long name
 * still gives a line of 119 characters. The date check first writes a small file and sets its time
 * with Touch.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>
#include <ctime>

#include "model/version.h"

namespace {

// Sets a file's modification time to a local calendar date and time.
void Touch(const std::string& path, int year, int month, int day, int h, int m, int s)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // Minus one lets mktime decide whether summer time holds on that date, so the hour set is the
    // local hour meant.
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

}  // namespace

TEST(VersionLine, NamesTheProgramWithoutItsFolderAndPadsTheFileDate)
{
    // The process id keeps test runs side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("vorna_version_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string program = (dir / "vorna").string();
    std::ofstream(program) << "x";
    Touch(program, 2021, 6, 5, 9, 7, 2);

    EXPECT_EQ(BuildVersionLine(program),
              "VORNA 3.3.03 BRENNIX: Version vorna, dated 05-06-2021, 09:07:02");
    std::filesystem::remove_all(dir);
}

TEST(VersionLine, LongNameIsBoundedToTheLineCapacity)
{
    const std::string program = "/tmp/" + std::string(200, 'p');
    const std::string line = BuildVersionLine(program);
    EXPECT_EQ(line.size(), 119u);
    EXPECT_EQ(line.rfind("VORNA 3.3.03 BRENNIX: Version ppp", 0), 0u);
}
