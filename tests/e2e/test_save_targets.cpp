// What a save does to a name that is not a regular file: every kind of save (settings, result
// files, script variables, pictures) writes through a pipe that is read, refuses a pipe that nobody
// reads with exit status 1 and never puts a file in the place of the pipe or of a link to it.
// Pipes stand in for devices here: they show the same fault without touching a device of the machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// A save command and what must be there before it: a device, and for results a calculation.
struct SaveKind {
    const char* what;
    const char* command;   // followed by the target's path
    bool calculated;       // the save needs a calculated working point
    const char* begins;    // the first bytes of what the save writes (empty: not checked)
    std::size_t least;     // bytes it writes at least (an empty batch or recorder writes none)
};

const SaveKind kKinds[] = {
    {"definition file", "save setting.definition", false, "", 20},
    {"action list", "save setting.action", false, "", 20},
    {"batch settings", "save setting.batch", false, "", 0},
    {"recorder settings", "save setting.record", false, "", 0},
    {"all settings", "save setting.allvorna", false, "", 20},
    {"script variables", "save scriptvars", false, "", 20},
    {"energy-band result", "save result.eb", true, "", 20},
    {"generation result", "save result.genrec", true, "", 20},
    {"graph picture", "save graph.eb.energybands", true, "\x89PNG", 20},
    {"panel picture", "save graph.eb.whole", true, "\x89PNG", 20},
};

class SaveTargets : public WorkingFolderTest {
protected:
    std::string log;

    int run(const SaveKind& kind, const std::string& target)
    {
        fs::remove(dir / "VORNAErrorLogFile.log");
        std::string lines = "load definition CdTe_SnO2_CdS_CdTe.def\n";
        if (kind.calculated)
            lines += "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n";
        lines += std::string(kind.command) + " " + target + "\nset quitscript.quitvorna\n";
        const std::string script = write("run.script", lines);
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    OwnProgram(dir / "program") + "' '" + script + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string pipe() const
    {
        const fs::path p = dir / "pipe";
        fs::remove(p);
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
        return p.string();
    }
};

// Reads a pipe for as long as it lives, so that a writer never waits on a full pipe.
class PipeReader {
public:
    explicit PipeReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK))
    {
        thread_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const bool last = stop_;
                for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) text_.append(buffer, std::size_t(n));
                if (last) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PipeReader() { Stop(); }
    const std::string& Stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            ::close(fd_);
        }
        return text_;
    }
    bool Open() const { return fd_ >= 0; }

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::string text_;
    std::thread thread_;
};

}  // namespace

TEST_F(SaveTargets, APipeNobodyReadsIsRefusedAndStaysAPipe)
{
    for (const SaveKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const std::string target = pipe();
        EXPECT_EQ(run(kind, target), 1) << log;
        EXPECT_TRUE(fs::is_fifo(target));
        EXPECT_NE(log.find(target), std::string::npos) << log;
        // Nothing was left beside it.
        int entries = 0;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("pipe", 0) == 0) ++entries;
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(SaveTargets, APipeThatIsReadIsWrittenThroughAndStaysAPipe)
{
    for (const SaveKind& kind : kKinds) {
        for (const bool viaLink : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (viaLink ? " through a link" : ""));
            const std::string target = pipe();
            const fs::path link = dir / "link";
            fs::remove(link);
            if (viaLink) fs::create_symlink(target, link);
            PipeReader reader(target);
            ASSERT_TRUE(reader.Open());
            EXPECT_EQ(run(kind, viaLink ? link.string() : target), 0) << log;
            const std::string text = reader.Stop();
            EXPECT_GE(text.size(), kind.least);
            EXPECT_EQ(text.rfind(kind.begins, 0), 0u);
            EXPECT_TRUE(fs::is_fifo(target));
            EXPECT_TRUE(!viaLink || fs::is_symlink(link));
        }
    }
}
