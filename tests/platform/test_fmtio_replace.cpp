// Files opened for writing replace their old content only when they are written completely: a
// failure at any point (a write, the last flush, a folder that is not there) leaves the old file
// byte for byte, leaves no temporary file and is told to the caller.
#include "platform/fmtio.h"
#include "platform/util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Old content with a line end of each kind, a NUL and no last line end: it must come back exactly.
const std::string kOld = std::string("old line 1\r\nold line 2\n") + std::string("\0tail", 5);

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vorna_replace_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        FailNthFileWriteForTesting(0);
        fs::remove_all(dir_);
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }
    // Three lines in five writes: a WriteLine is two (the text, the line end), an FmtFile one.
    static constexpr int kLastWriteOfLine[] = {2, 3, 5};
    static std::vector<int> WriteThreeLines(int h) {
        return {WriteLine(h, "new 1"), FmtFile(h, "%s<%i[w3]\n", 2), WriteLine(h, "new 3")};
    }
    fs::path dir_;
};

TEST_F(ReplaceFileTest, ACompleteWriteReplacesTheOldFileWhenItIsClosed) {
    const std::string path = Put("cell.def", kOld);
    const int h = OpenFile(path, FileAccess::Write);
    ASSERT_GT(h, 0);
    for (int r : WriteThreeLines(h)) EXPECT_GE(r, 0);
    // While it is written the old file is untouched; the text goes to a file beside it.
    EXPECT_EQ(Read(path), kOld);
    const std::set<std::string> during = Entries();
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during.count("cell.def"), 1u);
    for (const std::string& n : during)
        if (n != "cell.def") {
            EXPECT_EQ(n.rfind("cell.def.tmp-", 0), 0u) << n;
        }

    EXPECT_EQ(CloseFile(h), 0);
    EXPECT_EQ(GetFmtIOError(), kFmtIONoError);
    EXPECT_EQ(Read(path), "new 1\n  2\nnew 3\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"cell.def"});

    // A new file appears only at its close as well.
    const std::string fresh = (dir_ / "fresh.txt").string();
    const int g = OpenFile(fresh, FileAccess::Write);
    ASSERT_GT(g, 0);
    WriteLine(g, "x");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(CloseFile(g), 0);
    EXPECT_EQ(Read(fresh), "x\n");
}

TEST_F(ReplaceFileTest, AWriteThatFailsLeavesTheOldFileNoTemporaryAndAReason) {
    // The failing write: the first, a whole formatted line, the last line end.
    for (int failing : {1, 3, 5}) {
        SCOPED_TRACE(failing);
        const std::string path = Put("cell.def", kOld);
        const int h = OpenFile(path, FileAccess::Write);
        ASSERT_GT(h, 0);
        FailNthFileWriteForTesting(failing);
        const std::vector<int> results = WriteThreeLines(h);
        // Lines before the failing write succeed; from its line on every write fails.
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(results[line] < 0, kLastWriteOfLine[line] >= failing) << "line " << line;
        EXPECT_EQ(WriteText(h, "more"), -1);
        EXPECT_EQ(GetFmtIOError(), kFmtIODiskFull);
        EXPECT_EQ(FlushFile(h), -1);

        EXPECT_EQ(CloseFile(h), -1);
        EXPECT_EQ(GetFmtIOError(), kFmtIODiskFull);
        EXPECT_EQ(GetFmtIOErrorString(GetFmtIOError()), "Disk full");
        // The reason as the system gives it, that of the failed write, which the file kept.
        EXPECT_EQ(GetFmtIOErrorReason(), std::strerror(ENOSPC));
        EXPECT_EQ(Read(path), kOld);
        EXPECT_EQ(Entries(), std::set<std::string>{"cell.def"});
        EXPECT_EQ(CloseFile(h), -1);   // the handle is gone
    }

    // Without an old file nothing is left at all.
    const std::string fresh = (dir_ / "fresh.txt").string();
    const int h = OpenFile(fresh, FileAccess::Write);
    FailNthFileWriteForTesting(2);
    WriteThreeLines(h);
    EXPECT_EQ(CloseFile(h), -1);
    EXPECT_EQ(Entries(), std::set<std::string>{"cell.def"});
}

// In a child process whose files may not grow beyond 512 bytes: writes 1000 bytes, which only
// fill the buffer, and ends with 0 when every write succeeded and the close failed.
[[noreturn]] void WriteBeyondTheFileSizeLimit(const std::string& path) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 512;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    const int h = OpenFile(path, FileAccess::Write);
    bool writesOk = h > 0;
    for (int i = 0; i < 10; ++i) writesOk = writesOk && WriteLine(h, std::string(99, 'a' + i)) == 99;
    const bool closeFailed = CloseFile(h) == -1;
    std::_Exit(writesOk && closeFailed ? 0 : 1);
}

// A real full disk: the file-size limit of a child process stops the last flush, which is where
// a short file fails (every write before it only fills the buffer).
TEST_F(ReplaceFileTest, TheDiskFillingAtTheLastFlushIsCaughtAtClose) {
    const std::string path = Put("result.iv", kOld);
    EXPECT_EXIT(WriteBeyondTheFileSizeLimit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Read(path), kOld);
    EXPECT_EQ(Entries(), std::set<std::string>{"result.iv"});
}

// A kill leaves a temporary file beside its target; the next save of that name removes those that
// no program holds and keeps those of programs still writing (each holds its own locked).
TEST_F(ReplaceFileTest, StaleTemporariesOfEndedProgramsGoAtTheNextSave) {
    const std::string path = Put("cell.def", kOld);
    const std::string ended = "cell.def.tmp-0123456789ab";
    const std::string other = "other.def.tmp-0123456789ab";
    const std::string older = "cell.def.tmp-589-3";   // not of this naming: never taken for ours
    for (const std::string& name : {ended, other, older}) Put(name, "half a file");
    std::string running;
    const int held = CreatePrivateFile((dir_ / "cell.def.tmp-").string(), "", running);
    ASSERT_GE(held, 0);
    const int h = OpenFile(path, FileAccess::Write);
    ASSERT_GT(h, 0);
    WriteLine(h, "new");
    ASSERT_EQ(CloseFile(h), 0);
    EXPECT_EQ(Read(path), "new\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"cell.def", fs::path(running).filename().string(), other, older}));
    ::close(held);
}

TEST_F(ReplaceFileTest, AFolderThatIsNotThereFailsWithoutCrashing) {
    const std::string path = (dir_ / "no folder" / "cell.def").string();
    EXPECT_EQ(OpenFile(path, FileAccess::Write), -1);
    EXPECT_EQ(GetFmtIOError(), kFmtIOFileNotFound);
    EXPECT_EQ(WriteLine(-1, "x"), -1);
    EXPECT_EQ(CloseFile(-1), -1);
    EXPECT_TRUE(Entries().empty());
}

// The reason of a failed opening is the system's own, for the failure just met: a folder under a
// file, a folder in place of the file, a folder that is not there; a failure of the program's own
// (a handle it never gave) gives its own text, not the system's reason of an earlier failure.
TEST_F(ReplaceFileTest, AFailedOpeningGivesTheSystemsReason) {
    const std::string plain = Put("plain", "x");
    struct Case {
        std::string path;
        int code;
        int error;
    };
    const Case cases[] = {
        {plain + "/cell.def", kFmtIOFileNotFound, ENOTDIR},
        {dir_.string(), kFmtIOAccessDenied, EISDIR},
        {(dir_ / "no folder" / "cell.def").string(), kFmtIOFileNotFound, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OpenFile(c.path, FileAccess::Write), -1);
        EXPECT_EQ(GetFmtIOError(), c.code);
        EXPECT_EQ(GetFmtIOErrorReason(), std::strerror(c.error));
    }
    EXPECT_EQ(CloseFile(-1), -1);
    EXPECT_EQ(GetFmtIOErrorReason(), "Invalid file handle");
}

TEST_F(ReplaceFileTest, AFileLeftOpenIsGivenUpAtTheEndOfTheProgram) {
    const std::string path = Put("cell.def", kOld);
    EXPECT_EXIT(
        {
            const int h = OpenFile(path, FileAccess::Write);
            WriteLine(h, "never finished");
            std::exit(h > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Read(path), kOld);
    EXPECT_EQ(Entries(), std::set<std::string>{"cell.def"});
}

TEST_F(ReplaceFileTest, TheNewFileKeepsPermissionsLinksAndLongNames) {
    const std::string path = Put("cell.def", kOld);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    const std::string link = (dir_ / "link.def").string();
    fs::create_symlink(path, link);

    int h = OpenFile(link, FileAccess::Write);
    ASSERT_GT(h, 0);
    WriteLine(h, "through the link");
    ASSERT_EQ(CloseFile(h), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(path), "through the link\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A name that leaves no room for the temporary suffix is written all the same.
    const std::string longName = (dir_ / (std::string(250, 'n') + ".def")).string();
    h = OpenFile(longName, FileAccess::Write);
    ASSERT_GT(h, 0);
    WriteLine(h, "long");
    ASSERT_EQ(CloseFile(h), 0);
    EXPECT_EQ(Read(longName), "long\n");
    EXPECT_EQ(Entries().size(), 3u);
}

// A pipe (like a device) has no content to keep: it is written in place and stays a pipe.
TEST_F(ReplaceFileTest, APipeIsWrittenInPlaceNotReplaced) {
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int h = OpenFile(pipe, FileAccess::Write);
    ASSERT_GT(h, 0);
    EXPECT_EQ(WriteLine(h, "through"), 7);
    EXPECT_EQ(CloseFile(h), 0);
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 8);
    ::close(reader);
    EXPECT_EQ(std::string(buffer), "through\n");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(Entries(), std::set<std::string>{"pipe"});
}

// A pipe that nobody reads would hold the program for good: every way of writing refuses it at once.
TEST_F(ReplaceFileTest, APipeNobodyReadsIsRefusedAtOnce) {
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (FileAccess access : {FileAccess::Write, FileAccess::Truncate, FileAccess::Append}) {
        SCOPED_TRACE(static_cast<int>(access));
        EXPECT_EQ(OpenFile(pipe, access), -1);
        EXPECT_NE(GetFmtIOError(), kFmtIONoError);
        EXPECT_TRUE(fs::is_fifo(pipe));
        EXPECT_EQ(Entries(), std::set<std::string>{"pipe"});
    }
}

TEST_F(ReplaceFileTest, LogsAreWrittenInPlaceAndGoOnAfterAFailedWrite) {
    for (FileAccess access : {FileAccess::Append, FileAccess::Truncate}) {
        const bool append = access == FileAccess::Append;
        SCOPED_TRACE(append ? "append" : "truncate");
        const std::string path = Put("run.log", "earlier\n");
        const int h = OpenFile(path, access);
        ASSERT_GT(h, 0);
        EXPECT_EQ(WriteLine(h, "one"), 3);
        ASSERT_EQ(FlushFile(h), 0);
        // On the disk at once, without a close.
        EXPECT_EQ(Read(path), append ? "earlier\none\n" : "one\n");
        FailNthFileWriteForTesting(1);
        EXPECT_EQ(WriteLine(h, "lost"), -1);
        EXPECT_EQ(GetFmtIOError(), kFmtIODiskFull);
        EXPECT_EQ(WriteLine(h, "two"), 3);
        EXPECT_EQ(CloseFile(h), 0);
        EXPECT_EQ(Read(path), append ? "earlier\none\ntwo\n" : "one\ntwo\n");
        EXPECT_EQ(Entries(), std::set<std::string>{"run.log"});
    }
}

}  // namespace
