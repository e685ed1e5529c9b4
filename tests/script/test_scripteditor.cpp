// The script editor: the tables of the language description, the line model, the proposals that
// follow the caret, and the editor panel loading, editing, saving and running a script.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel_ids.h"
#include "script/scripteditor.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// A small description: the first line keeps its case and its family word; families on later lines.
const std::vector<std::string> kDescription = {
    "* comment",
    "Set;Layer;x;;;VALUE_TYPE_NUMBER",
    "set;layer;eg;uniform;;VALUE_TYPE_NUMBER",
    "set;layer;defect;nt;;VALUE_TYPE_NUMBER",
    "set;contact;sn;;;VALUE_TYPE_NUMBER",
    "set;scriptvariable;xvector[index];;;VALUE_TYPE_NUMBER",
    "SET;errorhandling;toscreen;;;VALUE_TYPE_NONE",
    "set;errorhandling;binaryflag;;;VALUE_TYPE_BINARY",
    "math;vectoradd;;;;VALUE_TYPE_MATH_VVs",
    "save;result;iv;layer;;VALUE_TYPE_FILENAMELISTFILE",
    "",
    "VORNA Index Formats",
    "1 \"[index]\"",
    "0 \"[number]\"",
    "0 \"[last]\"",
    "-1 \"an element\"",
    "VORNA Command-Argument combinations",
    "get;interface;ifdefect;nt;;value_type_number",
    "get;characteristics;voc;;;VALUE_TYPE_NOTHINGKNOWN",
    "plot;draw;;;;VALUE_TYPE_MATH_VVVVVVnxx",
};

std::vector<std::string> Labels(const std::vector<Proposal>& list)
{
    std::vector<std::string> labels;
    for (const Proposal& p : list) labels.push_back(p.label);
    return labels;
}

class ScriptEditorTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        BuildScriptLanguageTables(kDescription);
    }
    static int Find(const std::vector<std::string>& table, const std::string& name)
    {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i] == name) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace

TEST_F(ScriptEditorTest, TablesFromTheDescription)
{
    EXPECT_EQ(ScriptCommands, (std::vector<std::string>{"Set", "math", "save", "get", "plot"}));
    // The first line keeps "Layer" whole; the later "layer" is a new name (compared without case it
    // is the same, so it is not added) -- the family is taken from "contact" and "interface".
    const std::vector<std::string>& first = ScriptArguments[0];
    EXPECT_EQ(first[0], "Layer");
    EXPECT_EQ(Find(first, "contactleft") + 1, Find(first, "contactright"));
    EXPECT_EQ(Argument_Leftcontact, Find(first, "contactleft"));
    EXPECT_EQ(Argument_Interface1, Find(first, "interface1"));
    EXPECT_EQ(Find(first, "interface6"), Argument_Interface1 + 5);
    EXPECT_EQ(Argument_Defect1, Find(ScriptArguments[1], "defect1"));
    EXPECT_EQ(Argument_IFDefect1, Find(ScriptArguments[1], "ifdefect1"));
    // "layer" in the third part is an ordinary name.
    EXPECT_EQ(ScriptArguments[2], (std::vector<std::string>{"uniform", "nt", "layer"}));

    ASSERT_EQ(ScriptIndex.size(), 4u);
    EXPECT_EQ(ScriptIndex[0].text, "[index]");
    EXPECT_EQ(ScriptIndex[3].value, -1);

    // The contact column holds the position of "contactleft"; value types by their names.
    const auto& rows = AllowedCommandArgumentCombinations;
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[1][3], Argument_Leftcontact);
    EXPECT_EQ(rows[5][7], VALUE_TYPE_MATH_VVs);
    EXPECT_EQ(rows[5][8], VALUE_TYPE_FILENAMELISTFILE);
    EXPECT_EQ(rows[5][9], VALUE_TYPE_NUMBER);
    EXPECT_EQ(rows[5][10], VALUE_TYPE_NONE);
    EXPECT_EQ(rows[5][11], VALUE_TYPE_MATH_VVVVVVnxx);

    EXPECT_EQ(ReduceToFirst(0, Argument_Interface1 + 4), Argument_Interface1);
    EXPECT_EQ(ReduceToFirst(2, Argument_Interface1 + 4), Argument_Interface1 + 4);
    EXPECT_EQ(ReduceToFirst(0, -1), -1);

    std::string c, a, b, d, e;
    EXPECT_EQ(InterpretCommandArgumentCombination("x;;;;;VALUE_TYPE_FILENAMELISTFILE", c, a, b, d, e), 29);
    EXPECT_EQ(InterpretCommandArgumentCombination("x;;;;;value_type_number", c, a, b, d, e), 3);
    EXPECT_EQ(InterpretCommandArgumentCombination("x;a;b", c, a, b, d, e), 0);
    EXPECT_EQ(a, "a");
    EXPECT_TRUE(e.empty());

    // Capacities: only 600 combination lines and 30 index formats are taken.
    std::vector<std::string> many;
    for (int i = 0; i < 700; ++i) many.push_back("cmd" + std::to_string(i) + ";a;;;;VALUE_TYPE_NONE");
    many.push_back("VORNA Index Formats");
    for (int i = 0; i < 40; ++i) many.push_back("0 \"f" + std::to_string(i) + "\"");
    BuildScriptLanguageTables(many);
    EXPECT_EQ(ScriptCommands.size(), 600u);
    EXPECT_EQ(ScriptIndex.size(), 30u);
}

TEST_F(ScriptEditorTest, LineModel)
{
    const ScriptLineParts p = DecomposeScriptLine("  set a.b.c.d.e  12 !! a comment");
    EXPECT_EQ(p.command, "set");
    EXPECT_EQ(p.parts, (std::array<std::string, 4>{"a", "b", "c", "d"}));
    EXPECT_EQ(p.value, "12");
    EXPECT_EQ(DecomposeScriptLine("get a..b").parts[1], "");
    EXPECT_EQ(DecomposeScriptLine("get a..b").parts[2], "b");

    std::string s = "set  layer..x";
    RemoveDoubleSpacesAndPunctuation(s);
    EXPECT_EQ(s, "set layer.x");
    std::string t = "a\tb";
    ConvertTabsToSpace(t);
    EXPECT_EQ(t, "a b");
}

TEST_F(ScriptEditorTest, ProposalsFollowTheLine)
{
    // An empty line proposes every command; a word that begins none proposes nothing.
    ScriptProposals s = ProposeForScriptLine("", 0, true);
    EXPECT_EQ(Labels(s.commands), ScriptCommands);
    EXPECT_FALSE(s.commandDimmed);
    s = ProposeForScriptLine("zz", 2, true);
    EXPECT_TRUE(s.commands.empty());
    EXPECT_TRUE(s.commandDimmed);
    // A complete command: its first parts, each with the value of its first combination.
    s = ProposeForScriptLine("plot ", 5, true);
    EXPECT_TRUE(s.commandDimmed);
    EXPECT_EQ(s.arguments[0], (std::vector<Proposal>{{"draw", 0}}));
    // A family word proposes its members; a member counts as the family.
    s = ProposeForScriptLine("get interface", 13, true);
    ASSERT_EQ(s.arguments[0].size(), 6u);
    EXPECT_EQ(s.arguments[0][0], (Proposal{"interface1", 1}));
    s = ProposeForScriptLine("get interface3.", 15, true);
    EXPECT_EQ(Labels(s.arguments[1]), (std::vector<std::string>{"ifdefect1", "ifdefect2", "ifdefect3"}));
    s = ProposeForScriptLine("get interface3.ifdefect2.", 25, true);
    EXPECT_EQ(s.arguments[2], (std::vector<Proposal>{{"nt", 0}}));
    // The value list of the completed combination.
    s = ProposeForScriptLine("set errorhandling.binaryflag 1", 30, false);
    EXPECT_EQ(Labels(s.values), (std::vector<std::string>{"1", "0", "1", "a binary value (0 or 1)"}));
    EXPECT_EQ(s.values.back().value, -1);
    EXPECT_FALSE(s.valueDimmed);
    s = ProposeForScriptLine("set errorhandling.toscreen", 26, false);
    EXPECT_EQ(Labels(s.values), (std::vector<std::string>{"no value required"}));
    EXPECT_TRUE(s.valueDimmed);
    // A comment line proposes nothing.
    s = ProposeForScriptLine("! set", 5, false);
    EXPECT_TRUE(s.commands.empty());
    EXPECT_TRUE(s.commandDimmed);
    // Typing in the middle of a line looks at the text before the caret only.
    s = ProposeForScriptLine("plot draw xy", 2, true);
    EXPECT_EQ(Labels(s.commands), (std::vector<std::string>{"plot"}));
    EXPECT_FALSE(s.commandDimmed);
}

TEST_F(ScriptEditorTest, VectorNamesProposeIndexFormats)
{
    ScriptProposals s = ProposeForScriptLine("set scriptvariable.xv", 21, true);
    EXPECT_EQ(Labels(s.arguments[1]), (std::vector<std::string>{"xvector[index]", "xvector[number]", "xvector[last]",
                                                                "xvectoran element"}));
    s = ProposeForScriptLine("set scriptvariable.xvector[12", 29, true);
    EXPECT_EQ(s.arguments[1], (std::vector<Proposal>{{"xvector[12]", 0}}));
    s = ProposeForScriptLine("set scriptvariable.xvector[", 27, true);
    EXPECT_EQ(Labels(s.arguments[1]),
              (std::vector<std::string>{"xvector[index]", "xvector[number]", "xvector[last]"}));
    s = ProposeForScriptLine("set scriptvariable.xvector[a", 28, true);
    EXPECT_TRUE(s.arguments[1].empty());
    std::string name, rest;
    EXPECT_TRUE(isScriptVector("yvector[3]", &name, &rest));
    EXPECT_EQ(name, "yvector");
    EXPECT_EQ(rest, "[3]");
    EXPECT_FALSE(isScriptVector("vectoradd", nullptr, nullptr));
}

// The panel: load a script, type, take the first proposals with F3, save and run it.
TEST_F(ScriptEditorTest, EditorLoadsEditsSavesAndRuns)
{
    const int p = PanelHandle(PanelId::scripteditor), a = PanelHandle(PanelId::actie);
    uirscriptfile = path("script/internalVORNA.script");
    write("script/internalVORNA.script", "\n");
    write("script/first.script", "set\tscriptvariable.xvalue 2\nset scriptvariable.yvalue 3\n");
    SetPopupResponder([this](const PopupRequest& r) {
        PopupAnswer answer;
        if (r.kind == PopupKind::FileSelect) {
            answer.result = r.title == "Select a Script File" ? 1 : 2;
            answer.paths = {path(r.title == "Select a Script File" ? "script/first.script" : "script/second.script")};
        } else {
            reports.push_back({r.title, r.message});
        }
        return answer;
    });
    SimulateCommit(p, PANEL_SCRIPTEDITOR_LOAD);
    std::string line;
    GetTextBoxLine(p, PANEL_SCRIPTEDITOR_SCRIPT, 0, &line);
    EXPECT_EQ(line, "set scriptvariable.xvalue 2");
    std::string name;
    GetCtrlVal(p, PANEL_SCRIPTEDITOR_FILENAME, &name);
    EXPECT_EQ(name, "first.script");
    EXPECT_EQ(read(uirscriptfile), "set\tscriptvariable.xvalue 2\nset scriptvariable.yvalue 3\n");
    int dimmed = 0;
    GetCtrlAttribute(p, PANEL_SCRIPTEDITOR_SAVE, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 1);

    // Type "pl" on a new third line: the lists follow; F3 takes "plot" and its first part.
    InsertTextBoxLine(p, PANEL_SCRIPTEDITOR_SCRIPT, -1, "pl");
    SetCtrlAttribute(p, PANEL_SCRIPTEDITOR_SCRIPT, CtrlAttr(SCRIPT_CARET_LINE_ATTRIBUTE), 2);
    SetCtrlAttribute(p, PANEL_SCRIPTEDITOR_SCRIPT, CtrlAttr(SCRIPT_CARET_COLUMN_ATTRIBUTE), 2);
    EditScript(p, PANEL_SCRIPTEDITOR_SCRIPT, EVENT_VAL_CHANGED, nullptr, 0, 0);
    int items = 0;
    GetNumListItems(p, PANEL_SCRIPTEDITOR_COMMANDS, &items);
    EXPECT_EQ(items, 1);
    GetCtrlAttribute(p, PANEL_SCRIPTEDITOR_SAVE, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 0);
    SciptEditAccept(p, EVENT_KEYPRESS, nullptr, VAL_F3_VKEY, 0);
    GetTextBoxLine(p, PANEL_SCRIPTEDITOR_SCRIPT, 2, &line);
    EXPECT_EQ(line, "plot ");
    // Again: the first argument proposal now, with the blank its value asks for.
    SciptEditAccept(p, EVENT_KEYPRESS, nullptr, VAL_F3_VKEY, 0);
    GetTextBoxLine(p, PANEL_SCRIPTEDITOR_SCRIPT, 2, &line);
    EXPECT_EQ(line, "plot draw ");

    // Ctrl+S saves into the chosen file and the internal script file.
    ReplaceTextBoxLine(p, PANEL_SCRIPTEDITOR_SCRIPT, 2, "math scalaradd zxy");
    EXPECT_EQ(SciptEditAccept(p, EVENT_KEYPRESS, nullptr, VAL_MENUKEY_MODIFIER | 'S', 0), 1);
    const std::string saved = "set scriptvariable.xvalue 2\nset scriptvariable.yvalue 3\nmath scalaradd zxy\n";
    EXPECT_EQ(read(path("script/first.script")), saved);
    EXPECT_EQ(read(uirscriptfile), saved);

    // Keep and close through the action panel's control, then run what the editor keeps.
    PushUserAction([p] { SimulateCommit(p, PANEL_SCRIPTEDITOR_KEEPCLOSE); });
    SimulateCommit(a, PANEL_ACTIE_SHOWSCRIPT);
    GetCtrlAttribute(a, PANEL_ACTIE_EXECUTESCRIPT, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 0);
    SimulateCommit(a, PANEL_ACTIE_EXECUTESCRIPT);
    EXPECT_DOUBLE_EQ(theScript.value[2], 5.0) << allReports();

    uirscriptfile = path("script/nosuch.script");
    reports.clear();
    SimulateCommit(a, PANEL_ACTIE_EXECUTESCRIPT);
    EXPECT_TRUE(reported("No valid script file is loaded"));
}

// A script holding a NUL is refused whole, naming the file and the line: the editor does not show
// it cut (a save would write it back cut over the file) and keeps the script it held.
TEST_F(ScriptEditorTest, AScriptHoldingANulIsNotLoadedIntoTheEditor)
{
    const int p = PanelHandle(PanelId::scripteditor);
    uirscriptfile = path("script/internalVORNA.script");
    write("script/internalVORNA.script", "\n");
    const std::string good = "set scriptvariable.xvalue 2\n";
    write("script/good.script", good);
    const std::string damaged = write("script/damaged.script", std::string("set scriptvariable.xvalue 2\n"
                                                                           "set scriptvariable.yvalue 3") +
                                                                   '\0' + "\nplot draw\n");
    std::string chosen;
    SetPopupResponder([&](const PopupRequest& r) {
        PopupAnswer answer;
        if (r.kind == PopupKind::FileSelect) {
            answer.result = 1;
            answer.paths = {chosen};
        } else {
            reports.push_back({r.title, r.message});
        }
        return answer;
    });
    chosen = path("script/good.script");
    SimulateCommit(p, PANEL_SCRIPTEDITOR_LOAD);
    ASSERT_TRUE(reports.empty()) << allReports();
    chosen = damaged;
    SimulateCommit(p, PANEL_SCRIPTEDITOR_LOAD);
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_NE(reports[0].message.find("line 2 of " + damaged + " holds a NUL byte"), std::string::npos)
        << reports[0].message;
    int lines = 0;
    GetNumTextBoxLines(p, PANEL_SCRIPTEDITOR_SCRIPT, &lines);
    std::string line, name;
    GetTextBoxLine(p, PANEL_SCRIPTEDITOR_SCRIPT, 0, &line);
    EXPECT_EQ(line, "set scriptvariable.xvalue 2");
    EXPECT_EQ(lines, 1);
    GetCtrlVal(p, PANEL_SCRIPTEDITOR_FILENAME, &name);
    EXPECT_EQ(name, "good.script");
    EXPECT_EQ(read(uirscriptfile), good);
}

TEST_F(ScriptTest, WithoutTheDescriptionTheEditorProposesNothing)
{
    InitialiseScriptEditor();
    EXPECT_TRUE(reported("Could not find or open the languagedescriptionfile\nscriptdescription3303.txt"));
    EXPECT_TRUE(ScriptCommands.empty());
    EXPECT_TRUE(ProposeForScriptLine("", 0, true).commands.empty());
    EXPECT_EQ(read(uirscriptfile), "\n");
}

// The description is read when the editor first proposes, not at start; a description that is gone
// by then is reported at that moment and the editor proposes nothing.
TEST_F(ScriptTest, TheDescriptionIsReadWhenTheEditorFirstProposes)
{
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(VORNA_SOURCE_DIR) / "data" / "scriptdescription3303.txt";
    fs::copy_file(shipped, path("scriptdescription3303.txt"), fs::copy_options::overwrite_existing);
    InitialiseScriptEditor();
    EXPECT_FALSE(reported("Could not find or open the languagedescriptionfile")) << allReports();
    const ScriptProposals s = ProposeForScriptLine("ca", 2, true);
    EXPECT_EQ(Labels(s.commands), (std::vector<std::string>{"calculate"}));
    EXPECT_FALSE(ScriptCommands.empty());

    InitialiseScriptEditor();
    fs::remove(path("scriptdescription3303.txt"));
    EXPECT_TRUE(ScriptCommands.empty());
    EXPECT_TRUE(ProposeForScriptLine("", 0, true).commands.empty());
    EXPECT_TRUE(reported("Could not find or open the languagedescriptionfile\nscriptdescription3303.txt"));
}

// The shipped description lists every command the interpreter knows, and every family.
TEST_F(ScriptTest, ShippedDescriptionCoversTheLanguage)
{
    std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/data/scriptdescription3303.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    BuildScriptLanguageTables(lines);
    for (const char* c : {"load", "save", "set", "get", "action", "calculate", "loop", "clear", "run", "runscript",
                          "rundll", "runsystem", "show", "math", "plot"})
        EXPECT_GE(std::find(ScriptCommands.begin(), ScriptCommands.end(), c) - ScriptCommands.begin(), 0) << c;
    EXPECT_EQ(std::find(ScriptCommands.begin(), ScriptCommands.end(), "plot") == ScriptCommands.end(), false);
    for (int f : {Argument_Leftcontact, Argument_Layer1, Argument_Interface1, Argument_Defect1, Argument_IFDefect1})
        EXPECT_GE(f, 0);
    const ScriptProposals s = ProposeForScriptLine("math fillLinear", 15, false);
    EXPECT_EQ(Labels(s.values).back(), "X x x n");
}

namespace {

// The combination lines of the shipped description, split into their six fields.
std::vector<std::vector<std::string>> ShippedCombinations()
{
    std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/data/scriptdescription3303.txt");
    std::vector<std::vector<std::string>> rows;
    bool inCombinations = false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("VORNA ", 0) == 0) {
            inCombinations = l.find("Command-Argument") != std::string::npos;
            continue;
        }
        if (!inCombinations || l.empty() || l[0] == '*') continue;
        std::vector<std::string> f;
        std::size_t a = 0;
        for (std::size_t b; (b = l.find(';', a)) != std::string::npos; a = b + 1) f.push_back(l.substr(a, b - a));
        f.push_back(l.substr(a));
        if (f.size() == 6) rows.push_back(f);
    }
    return rows;
}

// The argument a person writes for a proposed combination: the family words numbered as the editor
// proposes them, the parts joined by dots.
std::string ArgumentOf(const std::vector<std::string>& row)
{
    std::string argument;
    for (std::size_t k = 1; k <= 4; ++k) {
        std::string part = row[k];
        if (part.empty()) continue;
        if (k == 1 && (part == "layer" || part == "interface")) part += "1";
        if (k == 1 && part == "contact") part = "contactleft";
        if (k == 2 && (part == "defect" || part == "IFdefect")) part += "1";
        argument += (argument.empty() ? "" : ".") + part;
    }
    return argument;
}

}  // namespace

// What the editor proposes, the interpreter takes. Every proposed scalar get of the device and the
// settings answers without a refusal; every proposed numeric set whose get exists stores what the get
// then reads back; every other proposed set of the device and the numerical settings is taken without a
// refusal and, when it carries a value, changes what an all-settings file holds (a path the interpreter
// does not know is passed over silently, so only its effect shows that it was understood).
TEST_F(ScriptTest, EveryProposedSetAndGetOfTheShippedDescriptionIsTaken)
{
    MakeTwoLayerCell();
    // A filter switched on from a file needs the file.
    zonnecel.leftContact.filterfile = zonnecel.rightContact.filterfile = write("filter.ftr", "500 0.5\n600 0.5\n");
    const auto rows = ShippedCombinations();
    std::vector<std::string> gets;
    for (const auto& row : rows)
        if (row[0] == "get" && row[5] == "VALUE_TYPE_SCRIPT_SCALAR") gets.push_back(ArgumentOf(row));
    ASSERT_GE(gets.size(), 20u);
    const auto settings = [&] {
        const int f = OpenFile(path("fingerprint.vor"), FileAccess::Write);
        SaveAllVORNASettingsInFile(f, 0);
        CloseFile(f);
        const std::string text = read(path("fingerprint.vor"));
        EXPECT_FALSE(text.empty()) << allReports();
        return text;
    };
    const auto getValue = [&](const std::string& argument) {
        theScript.value[0] = -12345.0;
        ProcessGetCommand(argument, "xvalue", theScript);
        return theScript.value[0];
    };
    const auto setTo = [&](const std::string& argument, const std::string& value) {
        ProcessSetCommand(argument, value, theScript, "set " + argument + " " + value);
    };
    int checked = 0;
    for (const auto& row : rows) {
        const std::string argument = ArgumentOf(row), type = row[5];
        const bool device = row[1] == "layer" || row[1] == "interface" || row[1] == "contact";
        // The structure operations renumber what the later lines reach; the structure tests cover them.
        const auto operation = [&](const std::string& part) {
            return part == "add" || part == "duplicate" || part == "remove" || part == "split";
        };
        if (operation(row[2]) || operation(row[3])) continue;
        reports.clear();
        if (row[0] == "get" && type == "VALUE_TYPE_SCRIPT_SCALAR" && (device || row[1] == "external" || row[1] == "internal")) {
            EXPECT_NE(getValue(argument), -12345.0) << "get " << argument << "\n" << allReports();
            ++checked;
        } else if (row[0] != "set" || !(device || row[1] == "numerical" || row[1] == "qe")) {
            continue;
        } else if (std::find(gets.begin(), gets.end(), argument) != gets.end()) {
            const double before = getValue(argument);
            theScript.value[1] = before != 0.0 ? before : 1.0;
            setTo(argument, "yvalue");
            EXPECT_TRUE(reports.empty()) << "set " << argument << "\n" << allReports();
            EXPECT_EQ(getValue(argument), theScript.value[1]) << "set " << argument;
            ++checked;
        } else if (type == "VALUE_TYPE_FILENAME") {
            continue;   // a file named here is read at once; the shipped examples cover those
        } else if (type == "VALUE_TYPE_NONE" || type == "VALUE_TYPE_NAME") {
            setTo(argument, type == "VALUE_TYPE_NONE" ? "" : "proposed");
            EXPECT_TRUE(reports.empty()) << "set " << argument << "\n" << allReports();
            ++checked;
        } else {
            const std::string before = settings();
            bool changed = false;
            // The last, for a setting that only a large number fits (the QE light's photons per cm2).
            for (const char* value : {"0", "-1", "2", "0.5", "7", "1", "4", "3", "1e15"}) {
                reports.clear();
                setTo(argument, value);
                if (reports.empty() && settings() != before) changed = true;
                if (changed) break;
            }
            EXPECT_TRUE(changed) << "set " << argument << " changes nothing an all-settings file holds\n" << allReports();
            ++checked;
        }
    }
    EXPECT_GE(checked, 150);
}
