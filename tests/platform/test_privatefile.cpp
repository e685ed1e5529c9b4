// Files private to a run: a new name that no other run holds, whatever the process numbers; the
// left-overs of a killed run are removed by the next run that makes such a file, and nothing else is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "../common/working_folder.h"
#include "platform/util.h"

namespace {

namespace fs = std::filesystem;

class PrivateFileTest : public WorkingFolderTest {
protected:
    std::string prefix() const { return (dir / "temporary definition file ~").string(); }

    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    // A child process makes a private file of the naming and is killed while it holds it, as a run
    // killed during a load leaves its copy. The file's name.
    std::string KilledRunsFile(const std::string& pre, const std::string& suffix) const
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            std::string path;
            const int fd = CreatePrivateFile(pre, suffix, path);
            const char ok = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            (void)!::write(ready[1], path.data(), path.size());
            ::close(ready[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char buffer[4096];
        std::string said;
        for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(said.substr(0, 1), "y");
        return said.substr(1);
    }
};

TEST_F(PrivateFileTest, EachFileIsNewAndGoesWithItsHolder)
{
    std::string first, second;
    {
        const PrivateFile a(prefix(), ".def");
        const PrivateFile b(prefix(), ".def");
        first = a.path();
        second = b.path();
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(first, second);
        // The holder of one does not take the other for a left-over.
        const PrivateFile c(prefix(), ".def");
        EXPECT_TRUE(fs::exists(first));
        EXPECT_TRUE(fs::exists(second));
        EXPECT_EQ(Entries().size(), 3u);
    }
    EXPECT_TRUE(Entries().empty());
}

TEST_F(PrivateFileTest, AKilledRunsFileIsRemovedByTheNextAndNothingElse)
{
    const std::string left = KilledRunsFile(prefix(), ".def");
    ASSERT_TRUE(fs::exists(left));
    // Files of other namings stay: a user's file, another kind, a name of the old form.
    const std::set<std::string> others = {"temporary definition file.def", "temporary definition file ~notrandom.def",
                                          "temporary definition file ~0123456789ab.act",
                                          "temporary definition file 1234-1.def", "cell.def"};
    for (const std::string& n : others) std::ofstream(dir / n) << "a file\n";
    {
        const PrivateFile next(prefix(), ".def");
        EXPECT_FALSE(fs::exists(left));
        std::set<std::string> expected = others;
        expected.insert(fs::path(next.path()).filename().string());
        EXPECT_EQ(Entries(), expected);
    }
    EXPECT_EQ(Entries(), others);
}

}  // namespace
