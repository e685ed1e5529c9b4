// The user's guide tells the truth about this build: every script in it and every recipe of
// docs/recipes runs headless in a copy of the program folder and ends with 0 (a script shown for what
// the program reports ends with 1, and reports), every number it quotes
// from a result file is in the file the run wrote, the columns of each result file are all explained in it, the example script it
// explains is the one shipped, and every device and action line of the reference is taken by the
// interpreter in the form the reference gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../common/working_folder.h"
#include "platform/fmtio.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}


// The per-level columns of the generation-recombination file carry their layer, defect and level
// ("net Gn1,2,1"); the guide writes them "net GnL,D,l".
std::string WithoutLevelIndices(const std::string& title)
{
    std::string out;
    for (std::size_t i = 0; i < title.size();) {
        std::size_t j = i, commas = 0;
        while (j < title.size() && (std::isdigit(static_cast<unsigned char>(title[j])) || title[j] == ',')) {
            if (title[j] == ',') ++commas;
            ++j;
        }
        if (commas == 2 && j > i + 4) {
            out += "L,D,l";
            i = j;
        } else {
            out += title[i++];
        }
    }
    return out;
}

bool StartsNumeric(const std::string& line)
{
    const std::size_t b = line.find_first_not_of(" \t");
    return b != std::string::npos && (std::isdigit(static_cast<unsigned char>(line[b])) || line[b] == '-' ||
                                      line[b] == '+' || line[b] == '.');
}

// The column titles of a result file: the fields of each tab-separated line that is not a number row
// and is followed (past blank lines) by a number row.
std::set<std::string> ColumnTitles(const std::string& file)
{
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::set<std::string> titles;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].find('\t') == std::string::npos || StartsNumeric(lines[k])) continue;
        std::size_t next = k + 1;
        while (next < lines.size() && lines[next].find_first_not_of(" \t\r") == std::string::npos) ++next;
        if (next >= lines.size() || !StartsNumeric(lines[next])) continue;
        std::istringstream fields(lines[k]);
        for (std::string f; std::getline(fields, f, '\t');) {
            const std::size_t b = f.find_first_not_of(' '), e = f.find_last_not_of(' ');
            if (b != std::string::npos) titles.insert(WithoutLevelIndices(f.substr(b, e - b + 1)));
        }
    }
    return titles;
}

// Whether one line of the log holds the pieces of `shown` in order, where the guide writes "..." for
// what differs from one program folder to the next (a path).
bool LogHoldsLine(const std::string& log, const std::string& shown)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t dots = shown.find("...", at);
        pieces.push_back(shown.substr(at, dots == std::string::npos ? std::string::npos : dots - at));
        if (dots == std::string::npos) break;
        at = dots + 3;
    }
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::size_t from = 0;
        bool all = true;
        for (const std::string& piece : pieces) {
            const std::size_t found = line.find(piece, from);
            if (found == std::string::npos) {
                all = false;
                break;
            }
            from = found + piece.size();
        }
        if (all) return true;
    }
    return false;
}

struct Block {
    std::string kind;   // script, reported, file, output, log, text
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
        for (const char* sub : {"def", "spectrum", "script", "bdf", "grading"})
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
    std::string lastReported;   // the script that ran last whose log the guide shows
    // The recipes of docs/recipes are laid out where the program looks for them first: the guide's
    // own scripts may load their cells too.
    const fs::path recipeFolder = fs::path(VORNA_SOURCE_DIR) / "docs" / "recipes";
    std::vector<std::string> recipeScripts;
    for (const auto& entry : fs::directory_iterator(recipeFolder)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        const char* folder = extension == ".def" ? "def" : extension == ".script" ? "script" : "bdf";
        fs::copy_file(entry.path(), program / folder / name, fs::copy_options::overwrite_existing);
        if (extension == ".script") recipeScripts.push_back(name);
        EXPECT_NE(guide.find("](recipes/" + name + ")"), std::string::npos) << "the guide does not link " << name;
    }
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Block& b = blocks[k];
        if (b.kind == "file") {
            // A file the program folder ships is shown as it ships.
            const fs::path shipped = fs::path(VORNA_SOURCE_DIR) / "data" / b.name;
            if (fs::exists(shipped)) EXPECT_EQ(b.body, ReadFile(shipped)) << b.name;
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
            // A script that runs to 0 logs nothing, unless the guide shows its notices (a full mesh) in
            // the log block that follows it.
            const bool logShown = k + 1 < blocks.size() && blocks[k + 1].kind == "log" && blocks[k + 1].name == b.name;
            if (logShown) lastReported = b.name;
            else EXPECT_EQ(Log(), "") << b.name;
        } else if (b.kind == "reported") {
            // A script that shows what the program reports: it runs to its end, reports, and ends with 1.
            std::ofstream(program / "script" / b.name, std::ios::binary) << b.body;
            EXPECT_EQ(Run(b.name), 1) << b.name << "\n" << Log() << ReadFile(program / "work" / "out.txt");
            EXPECT_NE(Log(), "") << b.name;
            lastReported = b.name;
        } else if (b.kind == "log") {
            // What the reported script just above logged: each line of the block is a line of its log.
            EXPECT_EQ(b.name, lastReported) << "a log block follows the script it shows";
            const std::string log = Log();
            std::istringstream lines(b.body);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(LogHoldsLine(log, line)) << b.name << " logged no line\n" << line << "\n" << log;
            // The log says it once: the block's first line (up to a "...") stands in it once.
            const std::string first = b.body.substr(0, std::min(b.body.find('\n'), b.body.find("...")));
            EXPECT_NE(log.find(first), std::string::npos) << b.name;
            EXPECT_EQ(log.find(first), log.rfind(first)) << b.name << " logged twice\n" << first << "\n" << log;
        }
    }
    // The recipes' scripts: each runs with its files laid out, ends with 0 and logs nothing, and the
    // guide links every file; the numbers the guide quotes from them are checked with the rest below.
    int recipes = 0;
    std::sort(recipeScripts.begin(), recipeScripts.end());
    for (const std::string& name : recipeScripts) {
        ++recipes;
        EXPECT_EQ(Run(name), 0) << name << "\n" << Log() << ReadFile(program / "work" / "out.txt");
        EXPECT_EQ(Log(), "") << name;
    }
    EXPECT_GE(recipes, 3);
    for (const Block& b : blocks) {
        // The job array's outputs are checked by its own test.
        if (b.kind != "output" || b.name.rfind("submit/", 0) == 0) continue;
        ++outputs;
        const std::string file = Latin1ToUtf8(ReadFile(program / b.name));
        std::istringstream lines(b.body);
        // A line "..." marks rows left out of the excerpt.
        for (std::string line; std::getline(lines, line);)
            if (line != "...") EXPECT_NE(file.find(line), std::string::npos) << b.name << " holds no line\n" << line;
    }
    EXPECT_GE(scripts, 6);
    EXPECT_GE(outputs, 5);

    // Every column of every result file is explained in the guide, and the guide's tables of result
    // columns name no column that the files do not have.
    std::set<std::string> all;
    for (const char* name : {"cdte_example.iv", "cdte_example.cv", "cdte_example.cf", "cdte_example.qe",
                             "cdte_example.eb", "guide_more.gen", "guide_more.ac"}) {
        const std::set<std::string> titles = ColumnTitles(Latin1ToUtf8(ReadFile(program / "results" / name)));
        EXPECT_GE(titles.size(), 3u) << name;
        for (const std::string& t : titles) {
            EXPECT_NE(guide.find("`" + t + "`"), std::string::npos) << name << ": column " << t;
            all.insert(t);
        }
    }
    const std::size_t from = guide.find("## The measurements and their result files");
    const std::size_t to = guide.find("## Batches, the recorder");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    std::istringstream section(guide.substr(from, to - from));
    int named = 0;
    for (std::string line; std::getline(section, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        const std::string cell = line.substr(1, line.find(" |", 1) - 1);
        for (std::size_t q = cell.find('`'); q != std::string::npos; q = cell.find('`', cell.find('`', q + 1) + 1)) {
            const std::size_t end = cell.find('`', q + 1);
            ++named;
            EXPECT_TRUE(all.count(cell.substr(q + 1, end - q - 1))) << "the guide names a column no file has: "
                                                                     << cell.substr(q + 1, end - q - 1);
        }
    }
    EXPECT_GE(named, 60);
}

// Two tasks of the guide's job array, run at once as a cluster would: both share the program
// folder, each ends with 0 and leaves its result in its own folder.
TEST_F(Guide, TheJobArrayScriptRunsTasksSideBySide)
{
    const std::vector<Block> blocks = Blocks(ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md"));
    const fs::path submit = program / "submit";
    fs::create_directories(submit);
    std::string job;
    for (const Block& b : blocks) {
        if (b.kind == "template") std::ofstream(submit / b.name, std::ios::binary) << b.body;
        if (b.kind == "slurm") {
            job = b.name;
            std::ofstream(submit / b.name, std::ios::binary) << b.body;
        }
    }
    ASSERT_FALSE(job.empty());
    std::string command = "cd '" + submit.string() + "' && { ";
    for (int task : {0, 1})
        command += "(SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " SLURM_SUBMIT_DIR='" + submit.string() +
                   "' VORNA='" + program.string() + "' timeout 600 bash " + job + " > task" + std::to_string(task) +
                   ".out 2>&1; echo $? > task" + std::to_string(task) + ".status) & ";
    command += "wait; }";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int task : {0, 1}) {
        const std::string n = std::to_string(task);
        EXPECT_EQ(ReadFile(submit / ("task" + n + ".status")), "0\n") << ReadFile(submit / ("task" + n + ".out"));
        const std::string iv = ReadFile(submit / ("task-" + n) / "scan.iv");
        EXPECT_NE(iv.find("solar cell parameters"), std::string::npos) << n;
        EXPECT_FALSE(fs::exists(submit / ("task-" + n) / "VORNAErrorLogFile.log")) << n;
    }
    // Task 1's absorber is 1.5 um thick.
    EXPECT_NE(ReadFile(submit / "task-1" / "scan.iv").find("1.5"), std::string::npos);
    const std::vector<Block> outputs = Blocks(ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md"));
    for (const Block& b : outputs) {
        if (b.kind != "output" || b.name.rfind("submit/", 0) != 0) continue;
        const std::string file = ReadFile(program / b.name);
        std::istringstream lines(b.body);
        // A line "..." marks rows left out of the excerpt.
        for (std::string line; std::getline(lines, line);)
            if (line != "...") EXPECT_NE(file.find(line), std::string::npos) << b.name << " holds no line\n" << line;
    }
}

// The measured curve the fit recipe types in point by point is the curve of the file it quotes as its
// source: every V and J typed is a row of that file, and every row is typed.
TEST(GuideText, TheFitRecipeTypesInTheCurveOfItsSourceFile)
{
    std::string source, typed;
    for (const Block& b : Blocks(ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md"))) {
        if (b.kind == "output" && b.name == "results/guide_fit_measured.xls") source = b.body;
        if (b.kind == "script" && b.name == "guide_fit_typed.script") typed = b.body;
    }
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(typed.empty());
    std::vector<std::pair<std::string, std::string>> rows, points;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; cells >> f;) fields.push_back(f);
        if (fields.size() == 7) rows.push_back({fields[4], fields[5]});
    }
    std::istringstream script(typed);
    std::string v;
    for (std::string line; std::getline(script, line);) {
        const std::string u = "set scriptvariable.uvector[-1] ", j = "set scriptvariable.vvector[-1] ";
        if (line.rfind(u, 0) == 0) v = line.substr(u.size());
        if (line.rfind(j, 0) == 0) points.push_back({v, line.substr(j.size())});
    }
    EXPECT_GE(rows.size(), 9u);
    EXPECT_EQ(points, rows);
}

// The guide's fit recipe passes over a candidate that got no curve of its own. Its third candidate made a
// density below the range, the set is refused and the calculation repeats the second candidate's: the check
// the guide ships puts 1e99 onto that score, the others keep their chi-square, and the best is still the
// density the curve was made with. The refused set is reported, so the run ends with 1.
TEST_F(Guide, TheFitRecipePassesOverACandidateWithoutACurveOfItsOwn)
{
    std::string recipe;
    for (const Block& b : Blocks(ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md"))) {
        if (b.kind == "file" && b.name == "script/guide_fit_check.script")
            std::ofstream(program / b.name, std::ios::binary) << b.body;
        if (b.kind == "script" && b.name == "guide_fit_typed.script") recipe = b.body;
    }
    const std::string fill = "math fillLogarithmic x 5e13 8e14 5\n";
    ASSERT_NE(recipe.find(fill), std::string::npos);
    recipe.insert(recipe.find(fill) + fill.size(), "set scriptvariable.xvector[2] -5\n");
    std::ofstream(program / "script" / "fit_refused.script", std::ios::binary) << recipe;
    EXPECT_EQ(Run("fit_refused.script"), 1) << Log() << ReadFile(program / "work" / "out.txt");
    EXPECT_NE(Log().find("-5 lies outside its range"), std::string::npos) << Log();

    const std::string saved = ReadFile(program / "results" / "guide_fit_typed.xls");
    EXPECT_NE(saved.find("yvalue\t  4.000000e+14\t"), std::string::npos) << saved;
    // The rows of the vectors: the index, x (the candidates) ... w (their scores) last.
    std::istringstream in(saved.substr(saved.find("\nindex\t") + 1));
    std::vector<double> scores;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && scores.size() < 5) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
        ASSERT_EQ(fields.size(), 7u) << line;
        scores.push_back(std::stod(fields[6]));
    }
    ASSERT_EQ(scores.size(), 5u) << saved;
    for (std::size_t k = 0; k < scores.size(); ++k) {
        if (k == 2) {
            EXPECT_GE(scores[k], 1e99) << "the candidate without a curve of its own is scored";
        } else {
            EXPECT_LT(scores[k], 1.0) << "candidate " << k << " is passed over";
        }
    }
}

// The C-f curves of a result file: (f, C) of each curve, in the order calculated.
std::vector<std::vector<std::pair<double, double>>> CfCurves(const std::string& file)
{
    std::vector<std::vector<std::pair<double, double>>> curves;
    std::istringstream in(file);
    bool inCurve = false;
    for (std::string line; std::getline(in, line);) {
        if (!StartsNumeric(line) || line.find('\t') == std::string::npos) {
            inCurve = false;
            continue;
        }
        std::istringstream fields(line);
        double f = 0, c = 0;
        if (!(fields >> f >> c)) continue;
        if (!inCurve || (!curves.back().empty() && f <= curves.back().back().first)) curves.emplace_back();
        inCurve = true;
        curves.back().push_back({f, c});
    }
    return curves;
}

// E_a (eV) of the least-squares line through ln(f/T^2) against 1/T.
double ArrheniusEnergy(const std::vector<double>& t, const std::vector<double>& f)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(t.size());
    for (std::size_t k = 0; k < t.size(); ++k) {
        const double x = 1.0 / t[k], y = std::log(f[k] / (t[k] * t[k]));
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return -(n * sxy - sx * sy) / (n * sxx - sx * sx) * 8.617333e-5;
}

// The admittance recipe reads the step of its one deep level, not the end of its sweep. By hand: at each
// temperature the largest maximum of -dC/d(ln f) inside the sweep, placed between the grid points by the
// parabola through it and its neighbours, and the Arrhenius line through them. The hand fit reads the hole
// trap 0.45 eV above EV to 0.01 eV, the recipe the hand fit to 0.01 eV; the sweep's largest slope, which
// lies at its last point at 260 K, would read nothing like it.
TEST_F(Guide, TheAdmittanceRecipeReadsTheStepOfItsLevelNotTheEndOfItsSweep)
{
    const fs::path recipe = fs::path(VORNA_SOURCE_DIR) / "docs" / "recipes" / "recipe_admittance.script";
    fs::copy_file(recipe, program / "script" / "recipe_admittance.script", fs::copy_options::overwrite_existing);
    ASSERT_EQ(Run("recipe_admittance.script"), 0) << Log() << ReadFile(program / "work" / "out.txt");
    const auto curves = CfCurves(ReadFile(program / "results" / "recipe_admittance.cf"));
    const std::vector<double> t = {260, 280, 300, 320, 340};
    ASSERT_EQ(curves.size(), t.size());
    std::vector<double> byHand, steepest;
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const auto& c = curves[k];
        ASSERT_GE(c.size(), 5u);
        const std::size_t n = c.size();
        std::vector<double> w(n), z(n);
        for (std::size_t i = 0; i < n; ++i) w[i] = std::log(c[i].first);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t a = i == 0 ? 0 : i - 1, b = i + 1 == n ? i : i + 1;
            z[i] = -(c[b].second - c[a].second) / (w[b] - w[a]);
        }
        std::size_t peak = 0;
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (z[i] > z[i - 1] && z[i] > z[i + 1] && (peak == 0 || z[i] > z[peak])) peak = i;
        ASSERT_GT(peak, 0u) << t[k] << " K: no step inside the sweep";
        const double shift = 0.5 * (z[peak - 1] - z[peak + 1]) / (z[peak - 1] - 2 * z[peak] + z[peak + 1]);
        byHand.push_back(std::exp(w[peak] + shift * (w[1] - w[0])));
        steepest.push_back(c[std::max_element(z.begin(), z.end()) - z.begin()].first);
    }
    EXPECT_EQ(steepest.front(), curves.front().back().first) << "at 260 K the sweep's end is steeper than the step";
    const double hand = ArrheniusEnergy(t, byHand);
    EXPECT_NEAR(hand, 0.45, 0.01);
    EXPECT_GT(std::abs(ArrheniusEnergy(t, steepest) - hand), 0.1);

    const std::string saved = ReadFile(program / "results" / "recipe_admittance_variables.xls");
    const std::size_t at = saved.find("\nwvalue\t");
    ASSERT_NE(at, std::string::npos) << saved;
    EXPECT_NEAR(std::stod(saved.substr(at + 8)), hand, 0.01) << saved;
}

// The figures of the guide are what the program draws: docs/figures.script, run in a copy of the
// program folder, draws every picture in docs/figures byte for byte, and the guide shows each. A
// change of the program that changes a picture fails here until the pictures are drawn anew (the
// message says how), so the figures cannot drift from the program.
TEST_F(Guide, TheFiguresAreWhatTheProgramDraws)
{
    const fs::path docs = fs::path(VORNA_SOURCE_DIR) / "docs";
    const fs::path work = program / "work";
    fs::copy_file(docs / "figures.script", work / "figures.script");
    fs::create_directories(work / "figures");
    ASSERT_EQ(Run("./figures.script"), 0) << Log() << ReadFile(work / "out.txt");
    EXPECT_EQ(Log(), "");

    const std::string guide = ReadFile(docs / "guide.md");
    const bool update = std::getenv("VORNA_UPDATE_FIGURES") != nullptr;
    std::set<std::string> drawn;
    for (const auto& entry : fs::directory_iterator(work / "figures")) {
        const std::string name = entry.path().filename().string();
        drawn.insert(name);
        const std::string fresh = ReadFile(entry.path());
        EXPECT_GT(fresh.size(), 1000u) << name;
        EXPECT_LT(fresh.size(), 100000u) << name << ": a figure of modest size";
        if (update) fs::copy_file(entry.path(), docs / "figures" / name, fs::copy_options::overwrite_existing);
        EXPECT_EQ(fresh, ReadFile(docs / "figures" / name))
            << "docs/figures/" << name << " is not what the program draws; draw the figures anew with\n"
            << "  VORNA_UPDATE_FIGURES=1 build/tests/test_e2e --gtest_filter=Guide.TheFiguresAreWhatTheProgramDraws";
        EXPECT_NE(guide.find("](figures/" + name + ")"), std::string::npos) << "the guide does not show " << name;
    }
    EXPECT_GE(drawn.size(), 7u);
    // No picture in docs/figures that the script no longer draws.
    for (const auto& entry : fs::directory_iterator(docs / "figures"))
        EXPECT_TRUE(drawn.count(entry.path().filename().string())) << entry.path().filename() << " is drawn by nothing";
}

// Every line of the shipped definition files is explained: its key is in the guide or the
// reference.
TEST(GuideText, EveryLineOfTheShippedDefinitionFilesIsExplained)
{
    const std::string text = ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md") +
                             ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "reference.md");
    int keys = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VORNA_SOURCE_DIR) / "data" / "def")) {
        std::istringstream in(ReadFile(entry.path()));
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '>') continue;
            std::string key = line.substr(0, line.find(':'));
            key = key.substr(0, key.find_last_not_of(" \t\r") + 1);
            if (key.empty()) continue;
            // A graded line names its grading in brackets: "Na(uniform)" is the key "Na".
            const std::size_t bracket = key.find('(');
            const std::string base = bracket == std::string::npos || bracket == 0 ? key : key.substr(0, bracket);
            ++keys;
            EXPECT_TRUE(text.find("`" + key) != std::string::npos || text.find("| " + base + " |") != std::string::npos ||
                        text.find("`" + base + "`") != std::string::npos)
                << entry.path().filename() << ": " << key;
        }
    }
    EXPECT_GE(keys, 100);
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

// The all-settings file has one name wherever the user reads of it: ".vorna", the extension the program's
// save dialog offers. ".vor", which the program also reads, is named only as that.
TEST(GuideText, NamesTheAllSettingsFileAsTheProgramSavesIt)
{
    for (const char* doc : {"README.md", "docs/guide.md", "docs/reference.md"}) {
        const std::string text = ReadFile(fs::path(VORNA_SOURCE_DIR) / doc);
        for (std::size_t at = text.find(".vor"); at != std::string::npos; at = text.find(".vor", at + 1)) {
            if (text.compare(at, 6, ".vorna") == 0) continue;
            const std::string aside = "(`.vor` is read too)";
            const std::size_t from = at >= 2 ? at - 2 : 0;
            EXPECT_EQ(text.compare(from, aside.size(), aside), 0)
                << doc << ": " << text.substr(from, 60);
        }
    }
}
