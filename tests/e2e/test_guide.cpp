// The user's guide tells the truth about this build: every script in it runs headless in a copy of
// the program folder and ends with 0, every number it quotes from a result file is in the file the
// run wrote, the columns of each result file are all explained in it, the example script it
// explains is the one shipped, and every device and action line of the reference is taken by the
// interpreter in the form the reference gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Result files are Latin-1; the guide is UTF-8.
std::string Latin1ToUtf8(const std::string& in)
{
    std::string out;
    for (unsigned char c : in) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Block {
    std::string kind;   // script, file, output, text
    std::string name;
    std::string body;
};

// The fenced blocks of the guide, with the word and the name after the opening fence.
std::vector<Block> Blocks(const std::string& guide)
{
    std::vector<Block> blocks;
    std::istringstream in(guide);
    bool inside = false;
    Block b;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            if (inside) {
                blocks.push_back(b);
                inside = false;
            } else {
                inside = true;
                b = {};
                std::istringstream head(line.substr(3));
                head >> b.kind;
                std::getline(head >> std::ws, b.name);
            }
            continue;
        }
        if (inside) b.body += line + "\n";
    }
    return blocks;
}

class Guide : public WorkingFolderTest {
protected:
    fs::path program;

    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        program = dir / "vorna";
        const fs::path build = VORNA_BINARY_DIR;
        fs::create_directories(program / "work");
        for (const char* f : {"vorna", "vorna.panels", "scriptdescription3303.txt", "vorna_frontend.so"})
            if (fs::exists(build / f)) fs::copy_file(build / f, program / f);
        for (const char* sub : {"def", "spectrum", "script", "bdf"})
            fs::copy(fs::path(VORNA_SOURCE_DIR) / "data" / sub, program / sub, fs::copy_options::recursive);
    }

    // Runs the script from the program's script folder in the working folder; its exit status.
    int Run(const std::string& script) const
    {
        const std::string command = "cd '" + (program / "work").string() +
                                    "' && rm -f VORNAErrorLogFile.log && QT_QPA_PLATFORM=offscreen timeout 600 ../vorna '" +
                                    script + "' > out.txt 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadFile(program / "work" / "VORNAErrorLogFile.log"); }
};

TEST_F(Guide, EveryScriptRunsAndEveryQuotedNumberComesFromTheRun)
{
    const std::string guide = ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md");
    ASSERT_FALSE(guide.empty());
    const std::vector<Block> blocks = Blocks(guide);
    int scripts = 0, outputs = 0;
    for (const Block& b : blocks) {
        if (b.kind == "file") {
            fs::create_directories((program / b.name).parent_path());
            std::ofstream(program / b.name, std::ios::binary) << b.body;
        } else if (b.kind == "script") {
            ++scripts;
            if (b.name == "cdte_example.script") {
                // The guide explains the script that ships, line by line.
                EXPECT_EQ(b.body, ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "script" / b.name));
            }
            std::ofstream(program / "script" / b.name, std::ios::binary) << b.body;
            EXPECT_EQ(Run(b.name), 0) << b.name << "\n" << Log() << ReadFile(program / "work" / "out.txt");
            EXPECT_EQ(Log(), "") << b.name;
        }
    }
    for (const Block& b : blocks) {
        if (b.kind != "output") continue;
        ++outputs;
        const std::string file = Latin1ToUtf8(ReadFile(program / b.name));
        std::istringstream lines(b.body);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(file.find(line), std::string::npos) << b.name << " holds no line\n" << line;
    }
    EXPECT_GE(scripts, 6);
    EXPECT_GE(outputs, 5);

    // Every column of every result file of the example is explained in the guide.
    for (const char* name : {"cdte_example.iv", "cdte_example.cv", "cdte_example.cf", "cdte_example.qe",
                             "cdte_example.eb"}) {
        const std::string file = Latin1ToUtf8(ReadFile(program / "results" / name));
        ASSERT_FALSE(file.empty()) << name;
        std::istringstream lines(file);
        int headings = 0;
        std::string previous;
        for (std::string line; std::getline(lines, line);) {
            // A heading line: tab-separated titles, each with a unit in brackets or a single word.
            const bool heading = line.find('\t') != std::string::npos && line.find("(") != std::string::npos &&
                                 line.find(" : ") == std::string::npos &&
                                 (line.find("(V)") != std::string::npos || line.find("(Hz)") != std::string::npos ||
                                  line.find("(nm)") != std::string::npos || line.find("x(um)") != std::string::npos);
            if (!heading) continue;
            ++headings;
            std::istringstream fields(line);
            for (std::string f; std::getline(fields, f, '\t');) {
                const std::size_t b = f.find_first_not_of(' '), e = f.find_last_not_of(' ');
                if (b == std::string::npos) continue;
                const std::string title = f.substr(b, e - b + 1);
                EXPECT_NE(guide.find("`" + title + "`"), std::string::npos) << name << ": column " << title;
            }
        }
        EXPECT_GE(headings, 1) << name;
    }
}

TEST_F(Guide, EveryDeviceAndActionLineOfTheReferenceIsTaken)
{
    const fs::path script = program / "script" / "reference_paths.script";
    const std::string command = "'" + std::string(VORNA_BINARY_DIR) + "/guideref' '" VORNA_SOURCE_DIR "' --paths-script > '" +
                                script.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string lines = ReadFile(script);
    ASSERT_NE(lines.find("set layer1.defect1.Ntotal xvalue"), std::string::npos) << lines;
    EXPECT_EQ(Run("reference_paths.script"), 0) << Log();
    EXPECT_EQ(Log(), "");
}

}  // namespace
