// Runs that share one program folder, each in a process-ID namespace of its own (as in containers,
// where process numbers coincide): each loads its own all-settings file and gets its own device,
// never the other's.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// A written file without its comment lines (they carry the time it was written).
std::string Body(const std::string& text)
{
    std::string body;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text[at] != '>') body += text.substr(at, end + 1 - at);
        at = end + 1;
    }
    return body;
}

class SharedFolder : public WorkingFolderTest {
protected:
    std::string Command(const std::string& lines, const std::string& name, bool ownNamespace) const
    {
        const std::string script = write(name + ".script", lines + "set quitscript.quitvorna\n");
        return std::string("cd '") + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 " +
               (ownNamespace ? "unshare --pid --fork " : "") + "'" + OwnProgram(dir / "program") + "' '" + script +
               "' >/dev/null 2>&1";
    }
};

}  // namespace

TEST_F(SharedFolder, RunsWithTheSameProcessNumberKeepTheirOwnDevices)
{
    // Both runs are process 1 of their namespaces; without one to make, the test has nothing to show.
    if (std::system("unshare --pid --fork true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no process-ID namespace can be made here";
    const char* cells[] = {"CIGS_ZnO_CdS_CIGS.def", "Si_pn_homojunction.def"};
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k);
        ASSERT_EQ(std::system(Command("load definition " + std::string(cells[k]) + "\nsave setting.definition " +
                                          (dir / ("own" + n + ".def")).string() + "\nsave setting.allvorna " +
                                          (dir / ("all" + n + ".vorna")).string() + "\n",
                                      "make" + n, false)
                                  .c_str()),
                  0);
    }
    const std::string own[] = {Body(ReadFile(dir / "own0.def")), Body(ReadFile(dir / "own1.def"))};
    ASSERT_NE(own[0], own[1]);
    // Pairs started together, each loading its file several times so that their loads overlap.
    for (int pair = 0; pair < 6; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        std::string both;
        for (int k = 0; k < 2; ++k) {
            const std::string n = std::to_string(k);
            std::string lines;
            for (int i = 0; i < 5; ++i)
                lines += "load allvorna " + (dir / ("all" + n + ".vorna")).string() + "\nsave setting.definition " +
                         (dir / ("back" + n + "_" + std::to_string(i) + ".def")).string() + "\n";
            both += "(" + Command(lines, "run" + n, true) + "; echo $? > '" + (dir / ("status" + n)).string() + "') & ";
        }
        both += "wait";
        ASSERT_EQ(std::system(both.c_str()), 0);
        for (int k = 0; k < 2; ++k) {
            const std::string n = std::to_string(k);
            EXPECT_EQ(ReadFile(dir / ("status" + n)), "0\n") << "run " << k;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Body(ReadFile(dir / ("back" + n + "_" + std::to_string(i) + ".def"))), own[k])
                    << "run " << k << " load " << i;
        }
    }
}
