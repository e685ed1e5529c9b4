// Definition, all-settings and batch files whose values are typed with 15 to 17 significant digits
// read back to the bit: every value the program saves is the number the file gave it, and a second
// save of the saved file is the first byte for byte. Values the program derives on reading (the front
// reflection from the transmission, a sweep's step from its points, the end values of a quantity not
// graded along the position, ...) are set aside: they are the program's, not the file's. A quantity the
// program keeps in another unit than the file's SI (cm2, um) is kept as the number whose conversion is
// the file's where one is; where that unit's numbers are too coarse to hold the file's, the saved
// value is the one the program keeps, and reads back as the same value of the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"
#include "model/conversion.h"
#include "model/quantities.h"

namespace {

namespace fs = std::filesystem;

const std::string kShippedCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";

// A batch of a temperature from a start to a stop value and a thickness from a list of values.
const std::string kBatch = "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                           "startvalue : 290.123456789\nstopvalue : 310.5\nnumber of steps : 3\n\n"
                           "Batch parameter 1 :\nLabel 1 : layer 1\nLabel 2 : thickness\nLabel 3 : nihil\n"
                           "Label 4 : nihil\nsimultaneous : 0\nvalues from a list : 1\nlogarithmic variation : 0\n"
                           "values are file names : 0\nnumber of parameters : 3\nparameter   0: 1.5\n"
                           "parameter   1: 2.5\nparameter   2: 3.25\n";

// Keys of lines whose values the program derives on reading, or which stand for another line's value
// (a setting an all-settings file gives twice is the last line's; a fitted parameter's range follows
// the batch).
const char* const kDerived[] = {"rfront",     "nleft",       "nright",          "absorption grading", "increment",
                                "transmission", "neutral density", "number of points", "points per decade",
                                "total points", "lkar",        "widthtail",       "widthgauss",         "minimum value",
                                "maximum value"};

bool Derived(std::string key)
{
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* d : kDerived)
        if (key.find(d) != std::string::npos) return true;
    return false;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A line that holds settings: it has a key before a colon and is no head line.
bool KeyLine(const std::string& line) { return line.find(':') != std::string::npos && line.rfind(">", 0) != 0; }

std::string KeyOf(const std::string& line) { return line.substr(0, line.find(':')); }

// The tokens after the key's colon that are numbers whole, with where each stands.
std::vector<std::pair<std::size_t, std::string>> NumberTokens(const std::string& line)
{
    std::vector<std::pair<std::size_t, std::string>> tokens;
    std::size_t at = line.find(':') + 1;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        const std::string token = line.substr(at, end - at);
        char* stop = nullptr;
        if (!token.empty()) {
            std::strtod(token.c_str(), &stop);
            if (*stop == '\0' && (token[0] == '-' || token[0] == '+' || token[0] == '.' || std::isdigit(token[0])))
                tokens.push_back({at, token});
        }
        at = end;
    }
    return tokens;
}

// The text with every real of its key lines (a number with a point or an exponent, not 0) moved by up
// to a millionth towards 0 and written with 15, 16 or 17 significant digits.
std::string Retyped(const std::string& text, std::mt19937& random)
{
    std::uniform_real_distribution<double> shift(0.0, 1e-6);
    std::uniform_int_distribution<int> digits(15, 17);
    std::string out;
    for (std::string line : Lines(text)) {
        if (KeyLine(line) && !Derived(KeyOf(line))) {
            const auto tokens = NumberTokens(line);
            for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) {
                const std::string& token = t->second;
                if (token.find_first_of(".eE") == std::string::npos) continue;
                const double v = std::strtod(token.c_str(), nullptr);
                if (v == 0.0) continue;
                char typed[40];
                std::snprintf(typed, sizeof typed, "%.*e", digits(random) - 1, v * (1.0 - shift(random)));
                line.replace(t->first, token.size(), typed);
            }
        }
        out += line + "\n";
    }
    return out;
}

// The factor from the unit the program keeps the quantity of a definition-file key in to the file's SI
// unit (1 for a key of no such quantity).
double FileUnitFactor(std::string key)
{
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.fileKey != nullptr && key == q.fileKey) return q.userToSI;
    return 1.0;
}

// Every number of the typed text's key lines against the same line of the saved text (the n-th line
// of its key), bit for bit; derived lines aside. Returns what differs.
std::string ValuesNotBack(const std::string& typed, const std::string& saved)
{
    std::map<std::string, std::vector<std::string>> savedLines;
    for (const std::string& line : Lines(saved))
        if (KeyLine(line)) savedLines[KeyOf(line)].push_back(line);
    std::map<std::string, std::size_t> seen;
    std::string differs;
    for (const std::string& line : Lines(typed)) {
        if (!KeyLine(line) || Derived(KeyOf(line))) continue;
        const std::string key = KeyOf(line);
        const std::size_t n = seen[key]++;
        const auto found = savedLines.find(key);
        if (found == savedLines.end() || n >= found->second.size()) {
            differs += "not saved: " + line + "\n";
            continue;
        }
        const auto a = NumberTokens(line), b = NumberTokens(found->second[n]);
        bool same = a.size() == b.size();
        // A graded line (seven values, a law and a kind of grading): its end values are derived unless
        // the quantity is graded along the position (1), its pure-B value too when it is not graded (0).
        const bool graded = a.size() >= 9;
        const std::string kind = graded ? a.back().second : "";
        const double factor = FileUnitFactor(key);
        for (std::size_t k = 0; same && k < a.size(); ++k) {
            if (graded && ((k >= 5 && k < 7 && kind != "1") || (k == 1 && kind == "0"))) continue;
            const double typedValue = std::strtod(a[k].second.c_str(), nullptr);
            const double savedValue = std::strtod(b[k].second.c_str(), nullptr);
            same = typedValue == savedValue || (factor != 1.0 && FromSI(typedValue, factor) == FromSI(savedValue, factor));
        }
        if (!same) differs += line + "\n  saved as\n" + found->second[n] + "\n";
    }
    return differs;
}

std::string WithoutHead(const std::string& text)
{
    std::string kept;
    for (const std::string& line : Lines(text))
        if (line.rfind(">", 0) != 0) kept += line + "\n";
    return kept;
}

struct Outcome {
    int status = -1;
    std::string log, first, second;
};

class ValuesToTheBit : public WorkingFolderTest {
protected:
    // Loads `file` of the kind ("definition", "allvorna", "batch") in its own folder, saves it, loads the save and
    // saves again; the two saves.
    static Outcome LoadSaveTwice(const std::string& program, const fs::path& folder, const std::string& kind,
                                 const std::string& extension, const std::string& prelude)
    {
        const std::string save = "save setting." + kind + " ";
        // The run works in the folder: the script names its files relative to it.
        const std::string first = "./first." + extension;
        const std::string second = "./second." + extension;
        std::ofstream(folder / "run.script")
            << "set errorhandling.overwritefile\n" << prelude << "load " << kind << " ./typed." << extension
            << "\n" << save << first << "\nload " << kind << " " << first << "\n" << save << second
            << "\nset quitscript.quitvorna\n";
        const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" + program +
                                    "' '" + (folder / "run.script").string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.log = ReadFile(folder / "VORNAErrorLogFile.log");
        o.first = ReadFile(folder / first);
        o.second = ReadFile(folder / second);
        return o;
    }

    // The shipped cell with the batch of kBatch, as the program saves it in a file of the kind
    // ("batch", "allvorna"): every line the writer writes, for the retypings to change.
    std::string BatchSavedAs(const std::string& kind, const std::string& extension)
    {
        std::ofstream(dir / "base.sbf") << kBatch;
        const fs::path saved = dir / ("base." + extension);
        std::ofstream(dir / "base.script") << "set errorhandling.overwritefile\nload definition " << kShippedCell
                                           << "\nload batch " << (dir / "base.sbf").string() << "\nsave setting."
                                           << kind << " " << saved.string() << "\nset quitscript.quitvorna\n";
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    OwnProgram(dir / "program") + "' '" + (dir / "base.script").string() +
                                    "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "VORNAErrorLogFile.log");
        return ReadFile(saved);
    }

    // Random retypings of `base`, loaded and saved side by side: each value back to the bit, each
    // second save the first. `prelude`: script lines run before the first load.
    void CheckRetypings(const std::string& base, const std::string& kind, const std::string& extension, int count,
                        const std::string& prelude = "")
    {
        const std::string program = OwnProgram(dir / "program");
        std::vector<std::string> typed;
        std::vector<std::future<Outcome>> runs;
        for (int k = 0; k < count; ++k) {
            std::mt19937 random(static_cast<unsigned>(97 + k));
            typed.push_back(Retyped(base, random));
            const fs::path folder = dir / (kind + std::to_string(k));
            fs::create_directories(folder);
            std::ofstream(folder / ("typed." + extension)) << typed.back();
            runs.push_back(std::async(std::launch::async, [=] { return LoadSaveTwice(program, folder, kind, extension, prelude); }));
        }
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(kind + " " + std::to_string(k));
            const Outcome o = runs[static_cast<std::size_t>(k)].get();
            ASSERT_EQ(o.status, 0) << o.log;
            EXPECT_EQ(ValuesNotBack(typed[static_cast<std::size_t>(k)], o.first), "");
            EXPECT_EQ(WithoutHead(o.second), WithoutHead(o.first));
        }
    }
};

}  // namespace

TEST_F(ValuesToTheBit, DefinitionFiles) { CheckRetypings(ReadFile(kShippedCell), "definition", "def", 12); }

// A batch settings file on its own (over the cell whose layer it varies): start and stop values and a
// list of values.
TEST_F(ValuesToTheBit, BatchFiles)
{
    const std::string base = BatchSavedAs("batch", "sbf");
    ASSERT_NE(base.find("startvalue : "), std::string::npos) << base;
    ASSERT_NE(base.find("parameter   2: "), std::string::npos) << base;
    CheckRetypings(base, "batch", "sbf", 12, "load definition " + kShippedCell + "\n");
}

// An all-settings file holds the definition, the action list, the batch set-up, the recorder, the
// curve fitting and the general settings: every number of each.
TEST_F(ValuesToTheBit, AllSettingsFilesWithABatch)
{
    const std::string base = BatchSavedAs("allvorna", "all");
    ASSERT_NE(base.find("startvalue : "), std::string::npos) << base;
    ASSERT_NE(base.find("parameter   2: "), std::string::npos) << base;
    CheckRetypings(base, "allvorna", "all", 12);
}
