// Control identifiers in the sources come from the header generated from the panel file: a control
// passed as a bare number keeps pointing at the old control when the panel file renumbers it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The text with comments, string literals and character literals blanked out (line breaks kept), so
// that what they say is not taken for code.
std::string CodeOnly(const std::string& text) {
    std::string out = text;
    enum { Code, Line, Block, String, Char } state = Code;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') state = Line;
            else if (c == '/' && next == '*') state = Block;
            else if (c == '"') state = String;
            else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))
                state = Char;   // not a digit separator such as 1'000
            else continue;
            out[i] = ' ';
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
        case String:
        case Char:
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && next != '\n') out[++i] = ' ';
                break;
            }
            if (c == (state == String ? '"' : '\'')) state = Code;
            if (c != '\n') out[i] = ' ';
            break;
        }
    }
    return out;
}

// Names of the functions whose first two parameters are a panel and a control, as declared in the text.
void CollectControlFunctions(const std::string& code, std::set<std::string>* names) {
    static const std::regex declaration(R"(\b([A-Za-z_]\w*)\s*\(\s*int\s+panel\s*,\s*int\s+control\b)");
    for (std::sregex_iterator m(code.begin(), code.end(), declaration), end; m != end; ++m)
        names->insert((*m)[1].str());
}

// The lines of the text that name a control by a bare number: a call of one of the functions with a
// number for its control (the panel may itself be a call, such as a handle look-up), or a comparison of a
// control with a number (0, no control, is left alone). Each as "line: text".
std::vector<std::string> LiteralControlUses(const std::string& text, const std::set<std::string>& functions) {
    std::vector<std::string> found;
    if (functions.empty()) return found;
    std::string alternatives;
    for (const std::string& f : functions) alternatives += (alternatives.empty() ? "" : "|") + f;
    const std::regex call("\\b(" + alternatives + R"()\s*\(\s*(?:[^,()]|\([^()]*\))+,\s*\d+\s*[,)])");
    const std::regex comparison(R"(\b\w*[cC]ontrol\s*[!=]=\s*[1-9]\d*\b)");
    std::istringstream code(CodeOnly(text)), original(text);
    std::string line, shown;
    for (int number = 1; std::getline(code, line) && std::getline(original, shown); ++number)
        if (std::regex_search(line, call) || std::regex_search(line, comparison))
            found.push_back(std::to_string(number) + ": " + shown);
    return found;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ControlIdentifiers, ScanFindsBareNumbersInCallsAndComparisonsOnly) {
    const std::string source = R"(
int SetCtrlVal(int panel, int control, double value);
int Redraw(int panel, int control, int event);
void f(int control) {
    SetCtrlVal(PanelHandle(PanelId::eb), 22, 1.0);
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, 22.0);
    Redraw(p.panel, 20, EVENT_COMMIT);
    if (control == 106) return;
    if (control != 0 && eventControl != PANEL_ACTIE_RECORD) return;
    // SetCtrlVal(PanelHandle(PanelId::eb), 22, 1.0) in a comment
    Message("SetCtrlVal(PanelHandle(PanelId::eb), 22, 1.0) in a string");
    /* if (control == 106) in a block comment */ Plot(a, 3, 4);
}
)";
    std::set<std::string> functions;
    CollectControlFunctions(CodeOnly(source), &functions);
    EXPECT_EQ(functions, (std::set<std::string>{"Redraw", "SetCtrlVal"}));
    const std::vector<std::string> found = LiteralControlUses(source, functions);
    EXPECT_EQ(found, (std::vector<std::string>{"5:     SetCtrlVal(PanelHandle(PanelId::eb), 22, 1.0);",
                                               "7:     Redraw(p.panel, 20, EVENT_COMMIT);",
                                               "8:     if (control == 106) return;"}));
}

TEST(ControlIdentifiers, SourcesNameEveryControlByItsGeneratedConstant) {
    const fs::path src = fs::path(VORNA_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry.path());
    }
    std::set<std::string> functions;
    for (const fs::path& file : files) CollectControlFunctions(CodeOnly(Read(file)), &functions);
    ASSERT_TRUE(functions.count("GetCtrlVal") && functions.count("SetCtrlAttribute") && functions.count("CtrlInt"))
        << "the declarations of the control functions were not recognised";

    std::string report;
    for (const fs::path& file : files)
        for (const std::string& use : LiteralControlUses(Read(file), functions))
            report += fs::relative(file, src.parent_path()).string() + ":" + use + "\n";
    EXPECT_TRUE(report.empty()) << "controls named by a bare number instead of their PANEL_ constant:\n" << report;
}

}  // namespace
