// Nothing that calculates reads a control: the solver, the physics, the measurements, the run
// sequence and the batch, recorder and fit loops take their settings from records the shell owns.
// A read of a control there would make a script's or a file's setting lose to whatever the panel
// shows. The compile-time layering keeps the core folders from seeing the user interface at all;
// this scan covers the shell's calculating files too, and every way the program has of reading a
// control: the user-interface library's readers and the shell's short forms of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The calculating code: whole folders, and the shell's files of the run sequence and of the batch,
// recorder and fit loops (each with its header, where it has one).
const char* const kCalculatingFolders[] = {"solver", "physics", "measure"};
const char* const kCalculatingFiles[] = {
    "app/sequence.cpp",  "app/solvestage.cpp",   "app/runcontrol.cpp", "app/runstate.cpp",
    "batch/batchrun.cpp", "batch/recorder.cpp",  "batch/recordstore.cpp", "fitting/fitrun.cpp",
    "fitting/fitcalc.cpp", "fitting/search.cpp",
};

std::string Slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with comments and the contents of string and character literals blanked, line ends
// kept, so that a comment or a message naming a reader does not count and line numbers hold.
std::string CodeOnly(const std::string& text)
{
    std::string out = text;
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') state = Line;
            else if (c == '/' && next == '*') state = Block;
            else if (c == '"') state = Str;
            else if (c == '\'') state = Chr;
            else continue;
            if (state == Line || state == Block) out[i] = ' ';
            break;
        case Line:
            if (c == '\n') state = Code;
            else out[i] = ' ';
            break;
        case Block:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = Code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case Str:
        case Chr:
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && next != '\n') out[++i] = ' ';
            } else if (c == (state == Str ? '"' : '\'')) {
                state = Code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

// Every way of reading a control: the user-interface library's functions that take a panel and a
// control and give back what it holds (Get..., Is...), read from its header so that a reader added
// there is covered at once, and the shell's short forms of them.
std::set<std::string> ControlReaders(const fs::path& src)
{
    std::set<std::string> names;
    static const std::regex reader(R"(\b((?:Get|Is)[A-Z]\w*)\s*\(\s*int\s+panel\s*,\s*int\s+control\b)");
    for (const char* header : {"platform/ui.h", "platform/ctrlvalues.h"}) {
        const std::string text = CodeOnly(Slurp(src / header));
        for (std::sregex_iterator m(text.begin(), text.end(), reader), end; m != end; ++m) names.insert((*m)[1]);
    }
    static const std::regex shortForm(R"(\binline\s+\w+\s+(\w+)\s*\(\s*int\s+panel\s*,\s*int\s+control\s*\))");
    const std::string text = CodeOnly(Slurp(src / "platform/ctrlvalues.h"));
    for (std::sregex_iterator m(text.begin(), text.end(), shortForm), end; m != end; ++m) names.insert((*m)[1]);
    // Which callback a control carries and which control follows it are the panel's make-up, not a
    // value anyone sets.
    for (const char* makeUp : {"GetCtrlCallback", "GetNextCtrl"}) names.erase(makeUp);
    return names;
}

struct ControlRead {
    std::string file;
    int line = 0;
    std::string name;
};

// The control reads in one file's text: a reader's name called (followed by an opening parenthesis)
// or taken as a function (preceded by &).
std::vector<ControlRead> ControlReadsIn(const std::string& file, const std::string& text,
                                        const std::set<std::string>& readers)
{
    std::vector<ControlRead> found;
    static const std::regex name(R"(&?\s*\b([A-Za-z_]\w*)\b(\s*\()?)");
    std::istringstream lines(CodeOnly(text));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
        for (std::sregex_iterator m(line.begin(), line.end(), name), end; m != end; ++m) {
            const bool called = (*m)[2].matched || m->str().front() == '&';
            if (called && readers.count((*m)[1])) found.push_back({file, number, (*m)[1]});
        }
    return found;
}

// The calculating files under `src`; a named file that is not there is reported as missing, so that a
// renamed file is not passed over in silence.
std::vector<fs::path> CalculatingFiles(const fs::path& src, std::vector<std::string>& missing)
{
    std::vector<fs::path> files;
    for (const char* folder : kCalculatingFolders) {
        if (!fs::is_directory(src / folder)) {
            missing.push_back(folder);
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
        }
    }
    for (const char* file : kCalculatingFiles) {
        if (!fs::is_regular_file(src / file)) {
            missing.push_back(file);
            continue;
        }
        files.push_back(src / file);
        const fs::path header = (src / file).replace_extension(".h");
        if (fs::is_regular_file(header)) files.push_back(header);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<ControlRead> ScanTree(const fs::path& src, std::vector<std::string>& missing)
{
    const std::set<std::string> readers = ControlReaders(src);
    std::vector<ControlRead> found;
    for (const fs::path& file : CalculatingFiles(src, missing)) {
        const auto reads = ControlReadsIn(fs::relative(file, src).generic_string(), Slurp(file), readers);
        found.insert(found.end(), reads.begin(), reads.end());
    }
    return found;
}

std::string Listed(const std::vector<ControlRead>& reads)
{
    std::string s;
    for (const ControlRead& r : reads) s += "\n  " + r.file + ":" + std::to_string(r.line) + ": " + r.name;
    return s;
}

const fs::path kSource = fs::path(VORNA_SOURCE_DIR) / "src";

TEST(CalculationReads, TheReadersAreKnown)
{
    const std::set<std::string> readers = ControlReaders(kSource);
    for (const char* name : {"GetCtrlVal", "GetCtrlAttribute", "GetCtrlIndex", "GetTableCellVal", "IsListItemChecked",
                             "CtrlInt", "CtrlReal", "AnyCtrlInt", "AnyCtrlReal"})
        EXPECT_TRUE(readers.count(name)) << name;
    // Setting a control is the shell showing a record, not a read; nor is asking for a control's
    // callback.
    EXPECT_FALSE(readers.count("SetCtrlVal"));
    EXPECT_FALSE(readers.count("GetCtrlCallback"));
}

TEST(CalculationReads, NoCalculatingCodeReadsAControl)
{
    std::vector<std::string> missing;
    const std::vector<ControlRead> reads = ScanTree(kSource, missing);
    EXPECT_TRUE(missing.empty()) << "calculating code not found (moved? name its new place here): " << missing.front();
    EXPECT_TRUE(reads.empty()) << "calculating code reads a control; take the value from its record:" << Listed(reads);
}

// The scan finds what is planted: a call of a reader, one of the shell's short forms, a reader taken
// by its address; and passes over a reader named in a comment or a message, a longer name that holds
// a reader's name, a setter and a read of a record.
TEST(CalculationReads, TheScanFindsAPlantedRead)
{
    const std::set<std::string> readers = ControlReaders(kSource);
    const struct {
        const char* code;
        int reads;
    } cases[] = {
        {"void f() { int v; GetCtrlVal(panel, 22, &v); }", 1},
        {"int m = GetCtrlVal (p, c, &x) + CtrlInt(p, 71);", 2},
        {"auto read = &AnyCtrlReal;", 1},
        {"GetCtrlAttribute(p, c, CtrlAttr::Dimmed, &d);", 1},
        {"// the panel's GetCtrlVal(p, c, &v) is never read here", 0},
        {"/* GetCtrlVal(p, c, &v) */ int x = 0;", 0},
        {"Report(\"GetCtrlVal(p, c) failed\");", 0},
        {"char q = '\\''; int y = MyGetCtrlValue(1);", 0},
        {"SetCtrlVal(p, c, v); const double r = NumericalValue(settings, field);", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ControlReadsIn("planted.cpp", c.code, readers).size(), static_cast<std::size_t>(c.reads));
    }
}

// A whole tree: a read planted in a solver file is found with its file and line; the same tree
// without it passes; a calculating file that is gone is reported.
TEST(CalculationReads, AReadPlantedInATreeFailsTheScan)
{
    const fs::path root = fs::temp_directory_path() / ("vorna_calcreads_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "platform");
    for (const char* header : {"platform/ui.h", "platform/ctrlvalues.h"}) fs::copy_file(kSource / header, root / header);
    for (const char* folder : kCalculatingFolders) fs::create_directories(root / folder);
    for (const char* file : kCalculatingFiles) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "// calculates\nvoid Run() {}\n";
    }
    std::ofstream(root / "solver/dc_driver.cpp") << "#include \"solver/dc_driver.h\"\n\n"
                                                  << "int Solve(Record& r)\n{\n"
                                                  << "    int remesh = 0;\n"
                                                  << "    GetCtrlVal(numericalPanel, 22, &remesh);\n"
                                                  << "    return remesh;\n}\n";
    std::vector<std::string> missing;
    std::vector<ControlRead> reads = ScanTree(root, missing);
    EXPECT_TRUE(missing.empty());
    ASSERT_EQ(reads.size(), 1u) << Listed(reads);
    EXPECT_EQ(reads[0].file, "solver/dc_driver.cpp");
    EXPECT_EQ(reads[0].line, 6);
    EXPECT_EQ(reads[0].name, "GetCtrlVal");

    std::ofstream(root / "solver/dc_driver.cpp") << "int Solve(const Settings& s) { return s.recalculateMesh; }\n";
    fs::remove(root / "fitting/search.cpp");
    missing.clear();
    reads = ScanTree(root, missing);
    EXPECT_TRUE(reads.empty()) << Listed(reads);
    EXPECT_EQ(missing, std::vector<std::string>{"fitting/search.cpp"});
    fs::remove_all(root);
}

}  // namespace
