// Every value is judged as it enters: a file whose switch, number, key or end the program cannot take
// is refused whole by its reader, with words that name the file and the line, the run ends with 1, and
// the settings are those from before (an all-settings file saved before and after the load is the
// same). Each table holds one row per way a value used to be taken without a word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// The text with its first occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The number of the line of `text` on which `what` first stands.
int LineOf(const std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? 0
                                   : 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The settings an all-settings file holds, without the comment lines that carry the time of the save.
std::string Settings(const std::string& saved)
{
    std::string body;
    std::size_t at = 0;
    while (at < saved.size()) {
        std::size_t end = saved.find('\n', at);
        if (end == std::string::npos) end = saved.size();
        if (saved[at] != '>') body += saved.substr(at, end + 1 - at);
        at = end + 1;
    }
    return body;
}

// One file a reader must refuse: what it holds, the line the report names (0: no line) and the
// reader's words the report must hold.
struct Refused {
    const char* what;
    std::string content;
    int line;
    const char* words;
};

const std::string kShippedCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";

}  // namespace

class JudgedOnEntry : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        cell = ReadFile(kShippedCell);
        ASSERT_FALSE(cell.empty());
        const std::string good = write("good.def", cell);
        const std::string batch = write("good.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\n"
                                                    "Label 4 : nihil\nstartvalue : 290\nstopvalue : 310\n"
                                                    "number of steps : 3\n");
        const std::string recorder =
            write("good.srf", "Recorder parameter 0 :\nrecorder type :general\nrecorder property :general current\n");
        prelude = "set errorhandling.overwritefile\nload definition " + good + "\nload batch " + batch +
                  "\nload record " + recorder + "\n";
        ASSERT_EQ(run(prelude + Save("before.vor")), 0) << log;
        before = Settings(ReadFile(dir / "before.vor"));
        ASSERT_NE(before.find("startvalue :   2.90000000e+02"), std::string::npos) << before;
    }

    std::string Save(const std::string& name) const { return "save setting.allvorna " + (dir / name).string() + "\n"; }

    // Loads each file with "load <word> FILE" over the set-up of SetUp: refused, named with its line,
    // in the reader's words, and nothing changed.
    void CheckRefused(const std::string& word, const std::string& extension, const std::vector<Refused>& cases,
                      const std::string& command = "")
    {
        for (const Refused& c : cases) {
            SCOPED_TRACE(word + ": " + c.what);
            const std::string file = write("input." + extension, c.content);
            const std::string load = command.empty() ? "load " + word + " " + file + "\n" : command + "\n";
            EXPECT_EQ(run(prelude + load + Save("after.vor")), 1) << log;
            EXPECT_NE(log.find(file), std::string::npos) << log;
            if (c.line > 0) {
                std::string lower = log;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
                EXPECT_NE(lower.find("line " + std::to_string(c.line)), std::string::npos) << log;
            }
            EXPECT_NE(log.find(c.words), std::string::npos) << log;
            EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
        }
    }

    std::string cell;
    std::string prelude;
    std::string before;
};

// 1. A switch of a definition file takes its values and no other number or word.
TEST_F(JudgedOnEntry, SwitchLinesOfADefinitionFile)
{
    const std::string flatband = Replaced(cell, "flatband : 0 (", "flatband : 5 (");
    const std::string recalculate = Replaced(cell, "recalculate : 1 (", "recalculate : 2 (");
    const std::string tunnelling = Replaced(cell, "Tunneling to contact: 0 (", "Tunneling to contact: 9 (");
    const std::string layer = Replaced(cell, "Tunneling in layer: 0 (", "Tunneling in layer: -1 (");
    const std::string side = Replaced(cell, "illuminated from : right", "illuminated from : middle");
    const std::string applied = cell + "\nvoltage V applied to :  0 (+1: right contact; -1: left contact)";
    const std::string reference =
        cell + "\nvoltage V applied to : -1 (+1: right contact; -1: left contact)\ncell reference system :  7";
    const std::string series = cell + "\nSeries resistance :  4 (1: Rs enabled; 0: Rs disabled)\nRs [Ohm.m2] : 1e-5";
    const std::string word = Replaced(cell, "flatband : 0 (", "flatband : yes (");
    CheckRefused("definition", "def",
                 {{"flatband 5", flatband, LineOf(flatband, "flatband : 5"), "must be 0 or 1 (read 5)"},
                  {"recalculate 2", recalculate, LineOf(recalculate, "recalculate : 2"), "must be 0 or 1 (read 2)"},
                  {"tunnelling to a contact 9", tunnelling, LineOf(tunnelling, "contact: 9"), "must be 0 or 1 (read 9)"},
                  {"tunnelling in a layer -1", layer, LineOf(layer, "layer: -1"), "must be 0 or 1 (read -1)"},
                  {"illuminated from the middle", side, LineOf(side, "middle"), "must be left or right (read \"middle\")"},
                  {"voltage applied to 0", applied, LineOf(applied, "applied to :  0"), "must be -1 or 1 (read 0)"},
                  {"cell reference system 7", reference, LineOf(reference, "system :  7"), "must be 0 or 1 (read 7)"},
                  {"series resistance switch 4", series, LineOf(series, "resistance :  4"), "must be 0 or 1 (read 4)"},
                  {"a word for a switch", word, LineOf(word, "flatband : yes"), "cannot be read as a number"}});
}

// 2. A number of a data file is read whole, or the file is refused; never cut at a character that
// ends no number.
TEST_F(JudgedOnEntry, NumbersOfDataFiles)
{
    const std::string head = "AM1.5G, short\nwavelength power\n";
    CheckRefused("spectrum", "spe",
                 {{"a comma for an exponent", head + "280 1e-3\n600 1.0,06\n4000 1e-3\n", 4,
                   "cannot be read whole (\"1.0,06\")"},
                  {"a comma between the columns", head + "280 1e-3\n600,1.0\n4000 1e-3\n", 4,
                   "cannot be read whole (\"600,1.0\")"},
                  {"an exponent without digits", head + "280 1e-3\n600 1.0e\n4000 1e-3\n", 4,
                   "cannot be read whole (\"1.0e\")"},
                  {"a letter after the number", head + "280 1e-3\n600 1.0x06\n4000 1e-3\n", 4,
                   "cannot be read whole (\"1.0x06\")"}});
    CheckRefused("generation", "gen",
                 {{"a point too many", "0 1e20\n1e-6 1.0.5e22\n2e-6 1e20\n", 2, "cannot be read whole (\"1.0.5e22\")"}});
}

// 5. A series resistance or shunt conductance has one range in one unit, whichever way it enters: what
// `set` takes, the definition file saved from it gives back; what `set` refuses, a file is refused.
TEST_F(JudgedOnEntry, ResistancesHaveOneRangeInOneUnit)
{
    for (const char* value : {"external.Rs 1e-100", "external.Rs 1e100", "external.Gsh 1e100", "external.Gsh 1e-100"}) {
        SCOPED_TRACE(value);
        const std::string saved = (dir / "saved.def").string();
        EXPECT_EQ(run(prelude + "set " + value + "\nsave setting.definition " + saved + "\n" + Save("set.vor") +
                      "load definition " + saved + "\n" + Save("loaded.vor")),
                  0)
            << log;
        EXPECT_EQ(Settings(ReadFile(dir / "loaded.vor")), Settings(ReadFile(dir / "set.vor")));
    }
    for (const char* value : {"external.Rs 1e103", "external.Gsh 1e-103", "external.Rs -1"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(run(prelude + "set " + value + "\n" + Save("after.vor")), 1) << log;
        EXPECT_NE(log.find("outside its range"), std::string::npos) << log;
        EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
    }
    const auto series = [&](const std::string& rs) {
        return cell + "\nSeries resistance :  1 (1: Rs enabled; 0: Rs disabled)\nRs [Ohm.m2] : " + rs;
    };
    const auto shunt = [&](const std::string& gsh) {
        return cell + "\nShunt conductance :  1 (1: Gsh enabled; 0: Gsh disabled)\nGsh [S/m2] : " + gsh;
    };
    const std::string large = series("1e99"), tiny = shunt("1e-105"), negative = shunt("-1e-3");
    CheckRefused("definition", "def",
                 {{"Rs of 1e103 Ohm cm2", large, LineOf(large, "Rs [Ohm.m2]"),
                   "lies outside its range (0, or 1e-100 to 1e100 Ohm.cm2): read 1e+103 Ohm.cm2"},
                  {"Gsh of 1e-109 S/cm2", tiny, LineOf(tiny, "Gsh [S/m2]"),
                   "lies outside its range (0, or 1e-100 to 1e100 S/cm2): read 1e-109 S/cm2"},
                  {"a negative Gsh", negative, LineOf(negative, "Gsh [S/m2]"), "must not be negative"}});
}
