// The headless user-interface model: values, attributes, lists, text boxes, trees, tables, graphs, panel
// states, events, modal loops, popups and the panel file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/working_folder.h"
#include "platform/ui.h"
#include "platform/ui_panelfile.h"

namespace fs = std::filesystem;

namespace {

// What the test callbacks saw.
struct CallLog {
    std::vector<std::string> calls;   // "<control>:<event>:<eventData2>"
    int returnValue = 0;
    std::function<void(int panel, int control)> inside;   // runs inside TestCallback
};
// The callbacks are plain function pointers and can capture nothing, so what they see goes through
// this global. SetUp replaces it, which keeps the calls of one test out of the next.
CallLog g_log;

// The call is logged before the inside hook runs, so callbacks that the hook sets off stand after
// it in the log. The return value is read last; a test sets it to 1 to swallow the event.
int TestCallback(int panel, int control, int event, void*, int, int eventData2) {
    g_log.calls.push_back(std::to_string(control) + ":" + std::to_string(event) + ":" + std::to_string(eventData2));
    if (g_log.inside) {
        // The hook is moved out of the log before it is called. It may set off further commits
        // that come back into TestCallback, which would otherwise start it again, and the copy
        // keeps the function alive after the member is cleared.
        auto f = g_log.inside;
        g_log.inside = nullptr;   // run once
        f(panel, control);
    }
    return g_log.returnValue;
}

// A panel callback gets no control number, so its entries begin with "panel:" and cannot be mixed
// up with those of a control.
int TestPanelCallback(int panel, int event, void*, int, int) {
    g_log.calls.push_back("panel:" + std::to_string(event));
    return 0;
}

// The tests name the controls by the numbers written here: 2 is a whole number from 0 to 100 that
// starts at 5, 7 is the graph, 11 the empty list. Changing a number, a range or a default changes
// what many tests expect. An item line belongs to the control line before it.
const char* kPanelFile = R"PANELS(# test panels
panel 1 mainhandle PANEL_MAIN load=1 code="main" title="Main Panel" width=500 height=300
ctrl 2 COUNT numeric int label="Count" min=0 max=100 default=5 callback=TestCallback
ctrl 3 RATIO numeric double label="Ratio" default=0.5 unit="cm^-3"
ctrl 4 NAME string string label="Name" maxlen=8 default="abc"
ctrl 5 CHOICE ring int label="Choice" callback=TestCallback
item "one" 1
item "two" 2
item "three" 3
ctrl 6 NOTES textbox string label="Notes"
ctrl 7 PLOT graph double label="Plot" xtitle="voltage (V)" ytitle="current density (mA/cm2)" ylog=1
ctrl 8 NAV tree int label="Navigation"
ctrl 9 VALUES table double label="Values"
ctrl 10 OK button int label="OK" callback=TestCallback
ctrl 11 FILES list string label="Files"
ctrl 12 INFO textmsg string label="Info" default="hello"
ctrl 13 ONOFF switch int label="On" callback=TestCallback

panel 3 dialoghandle PANEL_DIALOG load=2 code="dialog" title="Dialog" callback=TestPanelCallback
ctrl 2 OK button int label="OK"
ctrl 3 CANCEL button int label="Cancel"
ctrl 4 LEVEL numeric int label="Level" callback=TestCallback
ctrl 5 QUIET button int label="Quiet" mode=normal callback=TestCallback
)PANELS";

// Gives a test a freshly reset model with both panels loaded, a folder of its own for files, and
// popups that are answered with an empty answer.
class UiTest : public ::testing::Test {
protected:
    fs::path dir;
    // These are handles as LoadPanel returns them, not the resource numbers 1 and 3 of the panel
    // file. Zero means that the panel is not loaded.
    int main = 0, dialog = 0;

    void SetUp() override {
        // The reset comes first, since the names, the path and the panels below are all part of
        // the model it clears. The callback names have to be registered before a panel is loaded,
        // because a panel file that names an unknown callback is refused.
        ResetUserInterface();
        g_log = CallLog{};
        RegisterCallbackName("TestCallback", &TestCallback);
        RegisterPanelCallbackName("TestPanelCallback", &TestPanelCallback);
        dir = OwnTestPath("vorna_ui_");
        // Left-overs of a run that broke off before its TearDown go first, so that the tests start
        // in an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Write("test.panels", kPanelFile);
        SetPanelFilePath((dir / "test.panels").string());
        // The empty path stands for the file set with SetPanelFilePath just above.
        main = LoadPanel(0, "", 1);
        dialog = LoadPanel(0, "", 3);
        ASSERT_GT(main, 0) << GetPanelFileError();
        ASSERT_GT(dialog, 0);
        // A popup that nobody answers must never block a test.
        SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    }
    void TearDown() override {
        ResetUserInterface();
        fs::remove_all(dir);
    }
    // Binary mode writes the line ends exactly as given. The stream closes when the function
    // returns, so the file is complete for the call that reads it next.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream out(dir / name, std::ios::binary);
        out << text;
    }
    // A file that cannot be opened gives an empty string, not a failure of its own; the caller's
    // comparison has to catch it.
    std::string Read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// ---------------------------------------------------------------------------------------------------------
// Values

TEST_F(UiTest, DefaultsFromThePanelFile) {
    // The variables start with values that differ from the defaults, so a getter that returned 0
    // without writing anything would be noticed.
    int count = 0;
    double ratio = 0;
    std::string name, info;
    EXPECT_EQ(0, GetCtrlVal(main, 2, &count));
    EXPECT_EQ(5, count);
    EXPECT_EQ(0, GetCtrlVal(main, 3, &ratio));
    EXPECT_DOUBLE_EQ(0.5, ratio);
    EXPECT_EQ(0, GetCtrlVal(main, 4, &name));
    EXPECT_EQ("abc", name);
    EXPECT_EQ(0, GetCtrlVal(main, 12, &info));
    EXPECT_EQ("hello", info);
    int choice = 0;
    EXPECT_EQ(0, GetCtrlVal(main, 5, &choice));
    EXPECT_EQ(1, choice);   // first item selected
    std::string title;
    EXPECT_EQ(0, GetPanelAttribute(main, PanelAttr::Title, &title));
    EXPECT_EQ("Main Panel", title);
}

TEST_F(UiTest, TypedValuesTable) {
    // The set and get columns are closures because they must run after the loop below has loaded a
    // new panel; building the table changes no control. A refused set is followed by the file's
    // default in the expected column, such as 0.5 or "abc".
    struct Case {
        const char* what;
        std::function<int()> set;
        std::function<std::string()> get;
        int setResult;
        std::string expected;
    };
    // The closures hold this, not the handle, so they read whatever panel main stands for when
    // they run. The -999 would show in the comparison if the read wrote nothing.
    auto getInt = [this](int c) { return [this, c] { int v = -999; GetCtrlVal(main, c, &v); return std::to_string(v); }; };
    auto getDbl = [this](int c) {
        return [this, c] { double v = -999; GetCtrlVal(main, c, &v); std::ostringstream s; s << v; return s.str(); };
    };
    auto getStr = [this](int c) { return [this, c] { std::string v = "?"; GetCtrlVal(main, c, &v); return v; }; };
    // Out of range is not an error for code: 1000 becomes 100 and -3 becomes 0, both with result
    // 0. Text longer than maxlen=8 is cut in the same quiet way, whereas a wrong type or a ring
    // value that no item has is refused.
    std::vector<Case> cases = {
        {"int in range", [&] { return SetCtrlVal(main, 2, 42); }, getInt(2), 0, "42"},
        {"int above range kept at max", [&] { return SetCtrlVal(main, 2, 1000); }, getInt(2), 0, "100"},
        {"int below range kept at min", [&] { return SetCtrlVal(main, 2, -3); }, getInt(2), 0, "0"},
        {"double into int control rounds", [&] { return SetCtrlVal(main, 2, 7.6); }, getInt(2), 0, "8"},
        {"int into double control", [&] { return SetCtrlVal(main, 3, 3); }, getDbl(3), 0, "3"},
        {"double", [&] { return SetCtrlVal(main, 3, 1.25e-7); }, getDbl(3), 0, "1.25e-07"},
        {"text into numeric refused", [&] { return SetCtrlVal(main, 3, "x"); }, getDbl(3), UIE_WrongDataType, "0.5"},
        {"number into text refused", [&] { return SetCtrlVal(main, 4, 3); }, getStr(4), UIE_WrongDataType, "abc"},
        {"text cut to its capacity", [&] { return SetCtrlVal(main, 4, "0123456789"); }, getStr(4), 0, "01234567"},
        {"ring selects by value", [&] { return SetCtrlVal(main, 5, 3); }, getInt(5), 0, "3"},
        {"ring value not present", [&] { return SetCtrlVal(main, 5, 9); }, getInt(5), UIE_ValueNotFound, "1"},
        {"switch", [&] { return SetCtrlVal(main, 13, 1); }, getInt(13), 0, "1"},
        {"graph holds no value", [&] { return SetCtrlVal(main, 7, 1.0); }, [] { return std::string("-"); },
         UIE_WrongDataType, "-"},
    };
    for (const auto& c : cases) {
        // A reset before each row stops one row's value from leaking into the next. It also drops
        // the names and the path, so they are given again before the panel is loaded.
        ResetUserInterface();
        RegisterCallbackName("TestCallback", &TestCallback);
        RegisterPanelCallbackName("TestPanelCallback", &TestPanelCallback);
        SetPanelFilePath((dir / "test.panels").string());
        main = LoadPanel(0, "", 1);
        EXPECT_EQ(c.setResult, c.set()) << c.what;
        EXPECT_EQ(c.expected, c.get()) << c.what;
    }
    // The log is not cleared between the rows, so this one check covers all of them.
    EXPECT_TRUE(g_log.calls.empty()) << "setting a value from code fires no callback";
}

TEST_F(UiTest, TextIntoABoundedBufferIsCut) {
    ASSERT_EQ(0, SetCtrlVal(main, 4, "abcdefgh"));
    // Five bytes hold four characters and the closing NUL, so "abcdefgh" comes back as "abcd" and
    // the call still returns 0. The title is cut the same way: six bytes keep "Main " with its
    // blank.
    char buf[5];
    EXPECT_EQ(0, GetCtrlVal(main, 4, buf, sizeof buf));
    EXPECT_STREQ("abcd", buf);
    char title[6];
    EXPECT_EQ(0, GetPanelAttribute(main, PanelAttr::Title, title, sizeof title));
    EXPECT_STREQ("Main ", title);
}

TEST_F(UiTest, UnknownPanelOrControlGivesTheNegativeCode) {
    int i = 0;
    double d = 0;
    std::string s;
    const int badPanel = 999;
    // The calls take panel and control as arguments, so that the loop below can give each of them
    // first a bad panel and then a bad control. The captured variables merely serve as places to
    // write to.
    std::vector<std::pair<const char*, std::function<int(int panel, int control)>>> calls = {
        {"SetCtrlVal", [](int p, int c) { return SetCtrlVal(p, c, 1); }},
        {"GetCtrlVal", [&](int p, int c) { return GetCtrlVal(p, c, &i); }},
        {"SetCtrlAttribute", [](int p, int c) { return SetCtrlAttribute(p, c, CtrlAttr::Dimmed, 1); }},
        {"GetCtrlAttribute", [&](int p, int c) { return GetCtrlAttribute(p, c, CtrlAttr::LabelText, &s); }},
        {"InsertListItem", [](int p, int c) { return InsertListItem(p, c, -1, "x", 1); }},
        {"GetNumListItems", [&](int p, int c) { return GetNumListItems(p, c, &i); }},
        {"ResetTextBox", [](int p, int c) { return ResetTextBox(p, c, ""); }},
        {"InsertTreeItem", [](int p, int c) { return InsertTreeItem(p, c, VAL_CHILD, -1, VAL_LAST, "x", 1); }},
        {"PlotXY", [&](int p, int c) { return PlotXY(p, c, &d, &d, 1); }},
        {"DeleteGraphPlot", [](int p, int c) { return DeleteGraphPlot(p, c, -1); }},
        {"GetAxisRange", [](int p, int c) { return GetAxisRange(p, c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"InstallCtrlCallback", [](int p, int c) { return InstallCtrlCallback(p, c, nullptr, nullptr); }},
        {"SimulateCommit", [](int p, int c) { return SimulateCommit(p, c); }},
        {"SetTableCellVal", [](int p, int c) { return SetTableCellVal(p, c, 1, 1, 1.0); }},
    };
    for (const auto& [name, call] : calls) {
        // Control 2 is a numeric control, which suits neither the list nor the graph calls, and
        // yet the panel is what is reported. In the same way the unknown control 99 is reported
        // before any question of its kind.
        EXPECT_EQ(UIE_InvalidPanel, call(badPanel, 2)) << name;
        EXPECT_EQ(UIE_InvalidControl, call(main, 99)) << name;
    }
    EXPECT_EQ(UIE_InvalidPanel, DisplayPanel(badPanel));
    EXPECT_EQ(UIE_InvalidPanel, SetPanelAttribute(badPanel, PanelAttr::Width, 10));
    EXPECT_EQ(UIE_InvalidPanel, SavePanelState(badPanel, (dir / "x").string(), 0));
    EXPECT_EQ(UIE_InvalidPanel, DiscardPanel(badPanel));
    EXPECT_EQ(UIE_InvalidPanel, GetNextCtrl(badPanel, 2));
    // A resource number that the file does not contain has its own code, apart from the one for a
    // faulty panel file.
    EXPECT_EQ(UIE_ResourceNotFound, LoadPanel(0, "", 77));
}

// ---------------------------------------------------------------------------------------------------------
// Attributes

TEST_F(UiTest, AttributesAreKeptAndRangesApply) {
    EXPECT_EQ(0, SetCtrlAttribute(main, 2, CtrlAttr::Dimmed, 1));
    EXPECT_EQ(0, SetCtrlAttribute(main, 2, CtrlAttr::LabelText, "Points"));
    EXPECT_EQ(0, SetCtrlAttribute(main, 2, CtrlAttr::TextColor, VAL_RED));
    // The value set is 0, so the variable that reads it back starts at -1; otherwise an attribute
    // that was dropped would look the same as one that was kept.
    EXPECT_EQ(0, SetCtrlAttribute(main, 2, CtrlAttr(1147), 0));   // an attribute known only by number
    int dimmed = 0, color = 0, style = 0, type = 0, other = -1;
    std::string label;
    GetCtrlAttribute(main, 2, CtrlAttr::Dimmed, &dimmed);
    GetCtrlAttribute(main, 2, CtrlAttr::LabelText, &label);
    GetCtrlAttribute(main, 2, CtrlAttr::TextColor, &color);
    GetCtrlAttribute(main, 2, CtrlAttr::CtrlStyle, &style);
    GetCtrlAttribute(main, 2, CtrlAttr::DataTypeAttr, &type);
    GetCtrlAttribute(main, 2, CtrlAttr(1147), &other);
    EXPECT_EQ(1, dimmed);
    EXPECT_EQ("Points", label);
    EXPECT_EQ(0xFF0000, color);
    EXPECT_EQ(100, style);
    EXPECT_EQ(static_cast<int>(DataType::Int), type);
    EXPECT_EQ(0, other);
    int background = 0;
    GetCtrlAttribute(main, 2, CtrlAttr::TextBgColor, &background);
    EXPECT_EQ(VAL_WHITE, background) << "a field the program never coloured is written on white";
    // Three refusals: the control's style cannot be set, a text attribute takes no number, and a
    // text attribute cannot be read into an int.
    EXPECT_EQ(UIE_InvalidAttribute, SetCtrlAttribute(main, 2, CtrlAttr::CtrlStyle, 300));
    EXPECT_EQ(UIE_InvalidAttribute, SetCtrlAttribute(main, 2, CtrlAttr::LabelText, 3));
    EXPECT_EQ(UIE_InvalidAttribute, GetCtrlAttribute(main, 2, CtrlAttr::LabelText, &color));

    // Lowering the maximum below the value brings the value down with it.
    ASSERT_EQ(0, SetCtrlVal(main, 2, 90));
    ASSERT_EQ(0, SetCtrlAttribute(main, 2, CtrlAttr::MaxValue, 50));
    int v = 0;
    GetCtrlVal(main, 2, &v);
    EXPECT_EQ(50, v);
    // The limit is read as a double although the control itself holds whole numbers.
    double max = 0;
    GetCtrlAttribute(main, 2, CtrlAttr::MaxValue, &max);
    EXPECT_EQ(50.0, max);

    // The centring value is kept and read back as it is, not turned into a position, so code that
    // reads Left must be ready for it.
    EXPECT_EQ(0, SetPanelAttribute(main, PanelAttr::Left, VAL_AUTO_CENTER));
    int left = 0;
    GetPanelAttribute(main, PanelAttr::Left, &left);
    EXPECT_EQ(VAL_AUTO_CENTER, left);
    EXPECT_EQ(UIE_InvalidAttribute, SetPanelAttribute(main, PanelAttr::Width, 0));
    // Red goes into the highest of the three bytes, then green, then blue.
    EXPECT_EQ(0x102030, MakeColor(0x10, 0x20, 0x30));
}

// ---------------------------------------------------------------------------------------------------------
// Rings, lists, text boxes, trees and tables

TEST_F(UiTest, ListItemsIndexAndChecks) {
    const int files = 11;
    ASSERT_EQ(0, InsertListItem(main, files, -1, "b.def", "b"));
    ASSERT_EQ(0, InsertListItem(main, files, -1, "c.def", "c"));
    // Index 1 is c.def here. The insertion at 0 below moves it to 2, and the selection has to move
    // along: it belongs to the item, not to the position.
    ASSERT_EQ(0, SetCtrlIndex(main, files, 1));
    ASSERT_EQ(0, InsertListItem(main, files, 0, "a.def", "a"));
    int n = 0, index = -1;
    GetNumListItems(main, files, &n);
    GetCtrlIndex(main, files, &index);
    EXPECT_EQ(3, n);
    EXPECT_EQ(2, index) << "the selection stays on c.def when an item is inserted before it";
    std::string label, value;
    EXPECT_EQ(0, GetLabelFromIndex(main, files, 0, &label));
    EXPECT_EQ("a.def", label);
    EXPECT_EQ(0, GetValueFromIndex(main, files, 2, &value));
    EXPECT_EQ("c", value);
    EXPECT_EQ(0, GetIndexFromValue(main, files, &index, std::string("b")));
    EXPECT_EQ(1, index);
    EXPECT_EQ(UIE_ValueNotFound, GetIndexFromValue(main, files, &index, std::string("z")));
    // With three items the valid indices are 0 to 2. Inserting at 5 is refused as well, and a
    // number is refused as the value of an item in a list that holds strings.
    EXPECT_EQ(UIE_IndexOutOfRange, SetCtrlIndex(main, files, 3));
    EXPECT_EQ(UIE_IndexOutOfRange, InsertListItem(main, files, 5, "x", "x"));
    EXPECT_EQ(UIE_WrongDataType, InsertListItem(main, files, -1, "x", 3));
    EXPECT_EQ(0, CheckListItem(main, files, 1, 1));
    int checked = 0;
    IsListItemChecked(main, files, 1, &checked);
    EXPECT_EQ(1, checked);
    // Removing a.def moves the selected c.def from index 2 back to 1, and the control's value is
    // still "c".
    EXPECT_EQ(0, DeleteListItem(main, files, 0, 1));
    GetCtrlIndex(main, files, &index);
    GetCtrlVal(main, files, &value);
    EXPECT_EQ(1, index);
    EXPECT_EQ("c", value);
    // A count of -1 deletes everything from the given index on. Nothing is selected afterwards:
    // the index is -1 and reading the value is an error, so callers must check for an empty list.
    EXPECT_EQ(0, DeleteListItem(main, files, 0, -1));
    GetCtrlIndex(main, files, &index);
    EXPECT_EQ(-1, index);
    EXPECT_EQ(UIE_IndexOutOfRange, GetCtrlVal(main, files, &value));
    // The two kinds of refusal differ: control 3 is numeric and has no items at all. The ring,
    // control 5, can be emptied like a list.
    EXPECT_EQ(UIE_NotAList, InsertListItem(main, 3, -1, "x", 1.0));
    EXPECT_EQ(0, ClearListCtrl(main, 5));
    GetNumListItems(main, 5, &n);
    EXPECT_EQ(0, n);
}

TEST_F(UiTest, TextBoxLines) {
    const int notes = 6;
    int n = -1;
    ASSERT_EQ(0, SetCtrlVal(main, notes, "first"));
    // The second text joins the unfinished first line, "first" and " line", and its line end
    // starts a second one. So two calls give two lines, not three.
    ASSERT_EQ(0, SetCtrlVal(main, notes, " line\nsecond"));   // SetCtrlVal appends
    GetNumTextBoxLines(main, notes, &n);
    EXPECT_EQ(2, n);
    std::string text;
    GetCtrlVal(main, notes, &text);
    EXPECT_EQ("first line\nsecond", text);
    EXPECT_EQ(0, InsertTextBoxLine(main, notes, 0, "zeroth"));
    EXPECT_EQ(0, ReplaceTextBoxLine(main, notes, 2, "last"));
    EXPECT_EQ(0, InsertTextBoxLine(main, notes, -1, "appended"));
    EXPECT_EQ(UIE_IndexOutOfRange, ReplaceTextBoxLine(main, notes, 9, "x"));
    GetCtrlVal(main, notes, &text);
    EXPECT_EQ("zeroth\nfirst line\nlast\nappended", text);
    // An empty text leaves no lines at all, not one empty line.
    EXPECT_EQ(0, ResetTextBox(main, notes, ""));
    GetNumTextBoxLines(main, notes, &n);
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, ResetTextBox(main, notes, "a\nb"));
    GetNumTextBoxLines(main, notes, &n);
    EXPECT_EQ(2, n);
    EXPECT_EQ(UIE_WrongDataType, ResetTextBox(main, 4, "x")) << "not a text box";
}

TEST_F(UiTest, TreeKeepsParentsBeforeChildren) {
    const int nav = 8;
    // InsertTreeItem returns the place of the new item in the flat order of the tree. Such a place
    // holds only until the next insertion or deletion, so the third argument pair must use a
    // current one.
    int layer1 = InsertTreeItem(main, nav, VAL_SIBLING, -1, VAL_LAST, "Layer 1", 10);
    int layer2 = InsertTreeItem(main, nav, VAL_SIBLING, -1, VAL_LAST, "Layer 2", 20);
    int defect = InsertTreeItem(main, nav, VAL_CHILD, layer1, VAL_LAST, "Defect 1", 11);
    ASSERT_EQ(0, layer1);
    ASSERT_EQ(1, layer2);
    ASSERT_EQ(1, defect) << "a child goes right after its parent's subtree";
    int layer2Now = -1;
    // Layer 2 was at 1 until the defect took that place, so layer2 is out of date here. The value
    // 20 given at the insertion finds the item again, at 2.
    ASSERT_EQ(0, GetIndexFromValue(main, nav, &layer2Now, 20));
    EXPECT_EQ(2, layer2Now);
    // The level goes under the defect at 1 and so takes place 2, which moves Layer 2 on to 3. That
    // is the 3 used in the calls below.
    int level = InsertTreeItem(main, nav, VAL_CHILD, defect, VAL_FIRST, "Level", 12);
    EXPECT_EQ(2, level);
    // The start value -5 is neither a place nor the -1 that stands for an item at the top, so a
    // call that wrote nothing would show.
    int parent = -5;
    GetTreeItemParent(main, nav, level, &parent);
    EXPECT_EQ(defect, parent);
    GetTreeItemParent(main, nav, 3, &parent);   // Layer 2 after the insertions
    EXPECT_EQ(-1, parent);

    EXPECT_EQ(0, SetTreeItemAttribute(main, nav, 3, TreeItemAttr::LabelColor, VAL_BLUE));
    int color = 0;
    GetTreeItemAttribute(main, nav, 3, TreeItemAttr::LabelColor, &color);
    EXPECT_EQ(VAL_BLUE, color);
    EXPECT_EQ(0, SetActiveTreeItem(main, nav, 3));
    int v = 0;
    GetCtrlVal(main, nav, &v);
    EXPECT_EQ(20, v);

    // Deleting Layer 1 takes its defect and level with it; the active item follows Layer 2.
    ASSERT_EQ(0, DeleteListItem(main, nav, 0, 1));
    int n = 0, active = -1;
    GetNumListItems(main, nav, &n);
    GetActiveTreeItem(main, nav, &active);
    EXPECT_EQ(1, n);
    EXPECT_EQ(0, active);
    std::string label;
    GetLabelFromIndex(main, nav, 0, &label);
    EXPECT_EQ("Layer 2", label);
    EXPECT_EQ(UIE_IndexOutOfRange, InsertTreeItem(main, nav, VAL_CHILD, 5, VAL_LAST, "x", 1));
}

TEST_F(UiTest, TableCells) {
    const int t = 9;
    ASSERT_EQ(0, InsertTableColumns(main, t, -1, 2));
    ASSERT_EQ(0, InsertTableRows(main, t, -1, 3));
    // The column comes before the row, and both count from 1. With two columns and three rows, (2,
    // 3) is the last cell, (3, 1) has a column too many and (1, 0) is before the first row.
    EXPECT_EQ(0, SetTableCellVal(main, t, 2, 3, 4.5));
    EXPECT_EQ(UIE_IndexOutOfRange, SetTableCellVal(main, t, 3, 1, 1.0));
    EXPECT_EQ(UIE_IndexOutOfRange, SetTableCellVal(main, t, 1, 0, 1.0));
    // Deleting the first row moves the others up by one, so the 4.5 written to row 3 is found in
    // row 2.
    ASSERT_EQ(0, DeleteTableRows(main, t, 1, 1));
    double v = 0;
    EXPECT_EQ(0, GetTableCellVal(main, t, 2, 2, &v));
    EXPECT_EQ(4.5, v);
    int rows = 0;
    GetNumTableRows(main, t, &rows);
    EXPECT_EQ(2, rows);
}

// ---------------------------------------------------------------------------------------------------------
// Graphs

TEST_F(UiTest, PlotsKeepTheirOwnCopyAndHandles) {
    const int g = 7;
    std::vector<double> x = {1, 2, 3}, y = {10, 20, 30};
    int p1 = PlotXY(main, g, x.data(), y.data(), 3, 0, 0, 0, VAL_RED);
    int p2 = PlotText(main, g, 1.5, 15, "label", VAL_BLACK);
    int p3 = PlotLine(main, g, 0, 0, 1, 1, VAL_BLUE);
    ASSERT_GT(p1, 0);
    ASSERT_GT(p2, 0);
    ASSERT_GT(p3, 0);
    EXPECT_NE(p1, p2);
    EXPECT_NE(p2, p3);
    // If the plot kept a pointer to the caller's data, this change would show in the points read
    // back below.
    x[0] = -99;   // the caller's array changes afterwards
    y.clear();
    std::vector<double> px, py;
    ASSERT_EQ(0, GetPlotData(main, g, p1, &px, &py));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), px);
    EXPECT_EQ((std::vector<double>{10, 20, 30}), py);
    int n = 0, first = 0, next = 0, color = 0;
    GetCtrlAttribute(main, g, CtrlAttr::NumPlots, &n);
    GetCtrlAttribute(main, g, CtrlAttr::FirstPlot, &first);
    // FirstPlot and NextPlot form a chain in the order of plotting, and a text counts as a plot in
    // it just as a curve does.
    GetPlotAttribute(main, g, p1, PlotAttr::NextPlot, &next);
    GetPlotAttribute(main, g, p1, PlotAttr::Color, &color);
    EXPECT_EQ(3, n);
    EXPECT_EQ(p1, first);
    EXPECT_EQ(p2, next);
    EXPECT_EQ(VAL_RED, color);
    EXPECT_EQ(0, SetPlotAttribute(main, g, p1, PlotAttr::Visible, 0));

    // The cursor is tied to a point of a plot, not to a place on the graph: point 2 of the first
    // plot gives its coordinates 3 and 30. Three points allow the indices 0 to 2, so 3 is refused
    // below.
    ASSERT_EQ(0, SetGraphCursorIndex(main, g, 1, p1, 2));
    int cp = 0, ci = 0;
    double cx = 0, cy = 0;
    GetGraphCursorIndex(main, g, 1, &cp, &ci);
    GetGraphCursor(main, g, 1, &cx, &cy);
    EXPECT_EQ(p1, cp);
    EXPECT_EQ(2, ci);
    EXPECT_EQ(3.0, cx);
    EXPECT_EQ(30.0, cy);
    EXPECT_EQ(UIE_IndexOutOfRange, SetGraphCursorIndex(main, g, 1, p1, 3));

    // The handle is dead from here on: a second deletion and a read of the points both fail with
    // the same code instead of reaching another plot.
    ASSERT_EQ(0, DeleteGraphPlot(main, g, p1));
    EXPECT_EQ(UIE_InvalidPlot, DeleteGraphPlot(main, g, p1));
    EXPECT_EQ(UIE_InvalidPlot, GetPlotData(main, g, p1, &px, &py));
    GetGraphCursorIndex(main, g, 1, &cp, &ci);
    EXPECT_EQ(-1, cp) << "a cursor on a deleted plot stands on no plot";
    int p4 = PlotPoint(main, g, 1, 1, 0, VAL_GREEN);
    EXPECT_NE(p1, p4) << "handles are not reused while the graph lives";
    // As a plot handle, -1 means all plots of the graph.
    ASSERT_EQ(0, DeleteGraphPlot(main, g, -1));
    GetCtrlAttribute(main, g, CtrlAttr::NumPlots, &n);
    EXPECT_EQ(0, n);
    // The array y was emptied above, so x serves for both coordinates. The control is numeric, and
    // the call is refused for that.
    EXPECT_EQ(UIE_NotAGraph, PlotXY(main, 3, x.data(), x.data(), 1));
}

TEST_F(UiTest, AxesRangesModesAndNames) {
    const int g = 7;
    // The two axes are set in one call but keep their modes apart: x is fixed to 0 and 2 while y
    // scales itself.
    ASSERT_EQ(0, SetAxisRange(main, g, VAL_MANUAL, 0, 2, VAL_AUTOSCALE, 0, 0));
    int xs = -1, ys = -1;
    double x0, x1, y0, y1;
    GetAxisRange(main, g, &xs, &x0, &x1, &ys, &y0, &y1);
    EXPECT_EQ(VAL_MANUAL, xs);
    EXPECT_EQ(0.0, x0);
    EXPECT_EQ(2.0, x1);
    EXPECT_EQ(VAL_AUTOSCALE, ys);
    EXPECT_EQ(UIE_InvalidAttribute, SetAxisRange(main, g, VAL_MANUAL, 3, 1, -1, 0, 0)) << "empty range";
    // This form sets one axis alone. The limits and the mapping are separate settings: the upper
    // limit 1e3 is still there after the mapping has been set.
    ASSERT_EQ(0, SetAxisScalingMode(main, g, Axis::Y, VAL_MANUAL, 1e-3, 1e3));
    ASSERT_EQ(0, SetAxisMapMode(main, g, Axis::Y, VAL_LOG));
    int mode = -1, map = -1;
    double lo, hi;
    GetAxisScalingMode(main, g, Axis::Y, &mode, &lo, &hi);
    GetAxisMapMode(main, g, Axis::Y, &map);
    EXPECT_EQ(VAL_MANUAL, mode);
    EXPECT_EQ(1e3, hi);
    EXPECT_EQ(VAL_LOG, map);
    ASSERT_EQ(0, SetAxisName(main, g, Axis::X, "V (V)"));
    std::string name;
    GetCtrlAttribute(main, g, CtrlAttr::XName, &name);
    EXPECT_EQ("V (V)", name);
}

// Axis titles, log axes and units written in the panel file reach the model; code may change them later.
TEST_F(UiTest, AxisTitlesLogAxesAndUnitsFromThePanelFile) {
    std::string x, y, unit;
    // Starting at -1 tells a mapping that was really read from a call that left the variable
    // alone. The x axis has no key in the file, so it is linear.
    int xmap = -1, ymap = -1;
    GetAxisName(main, 7, Axis::X, &x);
    GetAxisName(main, 7, Axis::Y, &y);
    GetAxisMapMode(main, 7, Axis::X, &xmap);
    GetAxisMapMode(main, 7, Axis::Y, &ymap);
    EXPECT_EQ("voltage (V)", x);
    EXPECT_EQ("current density (mA/cm2)", y);
    EXPECT_EQ(VAL_LINEAR, xmap);
    EXPECT_EQ(VAL_LOG, ymap);
    EXPECT_EQ(0, GetCtrlAttribute(main, 3, CtrlAttr::Unit, &unit));
    EXPECT_EQ("cm^-3", unit);
    // The variable still holds "cm^-3" from the read above, so an empty string here proves that
    // the call wrote it.
    EXPECT_EQ(0, GetCtrlAttribute(main, 2, CtrlAttr::Unit, &unit));
    EXPECT_EQ("", unit) << "a control without a unit reads an empty one";
    EXPECT_EQ(0, SetCtrlAttribute(main, 2, CtrlAttr::Unit, "K"));
    GetCtrlAttribute(main, 2, CtrlAttr::Unit, &unit);
    EXPECT_EQ("K", unit);
    EXPECT_EQ(UIE_InvalidAttribute, SetCtrlAttribute(main, 2, CtrlAttr::Unit, 3));
}

// ---------------------------------------------------------------------------------------------------------
// Panel states

TEST_F(UiTest, PanelStateRoundTripFiresNoCallback) {
    const std::string file = (dir / "Main.panel").string();
    SetCtrlVal(main, 2, 17);
    // The state file separates its fields with tabs, as the damaged file of the next test shows,
    // so a tab inside a value must be written in another form to survive. The line end and the
    // backslash in the notes below test the same. The eight characters just fit maxlen=8.
    SetCtrlVal(main, 4, "tab\there");
    SetCtrlVal(main, 5, 2);
    ResetTextBox(main, 6, "line 1\nline\\2");
    InsertListItem(main, 11, -1, "x.def", "x");
    InsertTreeItem(main, 8, VAL_SIBLING, -1, VAL_LAST, "Layer", 4);
    ASSERT_EQ(0, SavePanelState(main, file, 3));
    SetCtrlVal(main, 2, 60);
    // A second state goes into the same file. It must leave state 3 as it was, which the recall of
    // 17 further down confirms.
    ASSERT_EQ(0, SavePanelState(main, file, 5));
    // Change everything, then recall state 3.
    SetCtrlVal(main, 2, 1);
    SetCtrlVal(main, 4, "other");
    SetCtrlVal(main, 5, 1);
    ResetTextBox(main, 6, "");
    ClearListCtrl(main, 11);
    ClearListCtrl(main, 8);
    // The calls made by the changes above do not matter; from here on the log shows what the
    // recall itself sets off, which has to be nothing, although it changes many values.
    g_log.calls.clear();
    ASSERT_EQ(0, RecallPanelState(main, file, 3));
    EXPECT_TRUE(g_log.calls.empty());
    int count = 0, choice = 0, n = 0;
    std::string name, notes, file0;
    GetCtrlVal(main, 2, &count);
    GetCtrlVal(main, 4, &name);
    GetCtrlVal(main, 5, &choice);
    GetCtrlVal(main, 6, &notes);
    GetLabelFromIndex(main, 11, 0, &file0);
    GetNumListItems(main, 8, &n);
    EXPECT_EQ(17, count);
    EXPECT_EQ("tab\there", name);
    EXPECT_EQ(2, choice);
    EXPECT_EQ("line 1\nline\\2", notes);
    EXPECT_EQ("x.def", file0);
    EXPECT_EQ(1, n);
    ASSERT_EQ(0, RecallPanelState(main, file, 5));
    GetCtrlVal(main, 2, &count);
    EXPECT_EQ(60, count);
    // The file exists and holds states 3 and 5. An index it does not have gives the same code as a
    // file that is not there.
    EXPECT_EQ(UIE_FileError, RecallPanelState(main, file, 4)) << "no state under that index";
    EXPECT_EQ(UIE_FileError, RecallPanelState(main, (dir / "missing").string(), 3));
}

TEST_F(UiTest, DamagedOrForeignStateFilesChangeNothing) {
    // The line for control 2 is sound and the one for control 3 has a type that does not exist. If
    // lines were applied while reading, control 2 would become 33 before the fault was met; so the
    // state has to be read to its end first.
    Write("bad.panel", "VORNA panel states\nstate 1\nV\t2\ti\t33\nV\t3\tq\tzz\nend\n");
    SetCtrlVal(main, 2, 9);
    EXPECT_EQ(UIE_FileError, RecallPanelState(main, (dir / "bad.panel").string(), 1));
    int v = 0;
    GetCtrlVal(main, 2, &v);
    EXPECT_EQ(9, v) << "a damaged state is not half applied";
    Write("foreign.txt", "my notes\n");
    // Saving into an existing file that holds no panel states is refused, and the read below
    // checks that not a byte of it was changed.
    EXPECT_EQ(UIE_FileError, SavePanelState(main, (dir / "foreign.txt").string(), 1));
    EXPECT_EQ("my notes\n", Read("foreign.txt"));
}

// ---------------------------------------------------------------------------------------------------------
// Events

TEST_F(UiTest, CallbackByNameFiresOnUserCommitOnly) {
    SetCtrlVal(main, 2, 3);
    EXPECT_TRUE(g_log.calls.empty());
    // This stands for the user entering 7: unlike SetCtrlVal above, it sets the value and then
    // runs the callback. The entry "2:1:0" is control 2, the commit event and its data.
    EXPECT_EQ(0, SimulateCommit(main, 2, 7));
    ASSERT_EQ(1u, g_log.calls.size());
    EXPECT_EQ("2:1:0", g_log.calls[0]) << "user input passes event data 2 = 0";
    int v = 0;
    GetCtrlVal(main, 2, &v);
    EXPECT_EQ(7, v);
    EXPECT_EQ(0, SimulateEvent(main, 5, EVENT_RIGHT_CLICK));
    EXPECT_EQ("5:5:0", g_log.calls.back());
    // A control installed at run time with its callback data.
    static int seen = 0;
    InstallCtrlCallback(main, 3, [](int, int, int, void* data, int, int) { seen = *static_cast<int*>(data); return 0; },
                        new int(42));
    SimulateCommit(main, 3, 1.0);
    EXPECT_EQ(42, seen);
    // The number was allocated when the callback was installed, and the test frees it itself: it
    // asks the control for the pointer and deletes it. No event may go to this control afterwards.
    CtrlCallback cb = nullptr;
    void* data = nullptr;
    GetCtrlCallback(main, 3, &cb, &data);
    delete static_cast<int*>(data);
}

TEST_F(UiTest, PanelCallbackByNameGetsThePanelEvents) {
    EXPECT_EQ(0, SimulatePanelEvent(dialog, EVENT_CLOSE));
    // The close event has the number 11. Without a callback, as on the main panel, the event still
    // gives 0; a missing callback is no error, but an unknown panel is.
    ASSERT_EQ(1u, g_log.calls.size());
    EXPECT_EQ("panel:11", g_log.calls[0]);
    std::string name;
    GetPanelAttribute(dialog, PanelAttr::CallbackName, &name);
    EXPECT_EQ("TestPanelCallback", name);
    EXPECT_EQ(0, SimulatePanelEvent(main, EVENT_CLOSE)) << "a panel without a callback ignores the event";
    EXPECT_EQ(UIE_InvalidPanel, SimulatePanelEvent(999, EVENT_CLOSE));
}

TEST_F(UiTest, UserCannotReachDimmedHiddenOrCoveredControls) {
    // Each obstacle is taken away before the next is set up, so that a refusal has one cause. The
    // last commit, with nothing in the way, proves that the control was not left blocked.
    SetCtrlAttribute(main, 2, CtrlAttr::Dimmed, 1);
    EXPECT_EQ(UIE_NotOperable, SimulateCommit(main, 2, 4));
    SetCtrlAttribute(main, 2, CtrlAttr::Dimmed, 0);
    SetCtrlAttribute(main, 2, CtrlAttr::Visible, 0);
    EXPECT_EQ(UIE_NotOperable, SimulateCommit(main, 2, 4));
    EXPECT_EQ(UIE_NotOperable, SimulateCommit(main, 12, "x")) << "text messages are indicators";
    SetCtrlAttribute(main, 2, CtrlAttr::Visible, 1);
    // The panels outside the popup are blocked while it is shown; the popup's own control still
    // takes the 4 in the commit after next.
    InstallPopup(dialog);
    EXPECT_EQ(UIE_NotOperable, SimulateCommit(main, 2, 4)) << "a modal popup covers the other panels";
    EXPECT_EQ(0, SimulateCommit(dialog, 4, 4));
    RemovePopup(dialog);
    EXPECT_EQ(0, SimulateCommit(main, 2, 4));
    int v = 0;
    GetCtrlVal(main, 2, &v);
    EXPECT_EQ(4, v);
}

// While a calculation runs only the controls marked for it and those of popups take the user's input; what
// reaches the others is dropped, not kept for later, and a hot control's commit is queued for the run to find.
TEST_F(UiTest, WhileBusyOnlyMarkedControlsAndPopupsTakeInput) {
    SetCtrlAttribute(main, 10, CtrlAttr::OperableWhileBusy, 1);   // OK stands for stop here
    SetUserInputBusy(true);
    EXPECT_EQ(UIE_NotOperable, SimulateCommit(main, 2, 7));
    EXPECT_EQ(UIE_NotOperable, SimulateCommit(main, 13, 1));
    // UserCanOperate asks the same question without giving any input, with the same codes.
    EXPECT_EQ(UIE_NotOperable, UserCanOperate(main, 2));
    EXPECT_EQ(0, UserCanOperate(main, 10));
    EXPECT_EQ(0, SimulateCommit(main, 10));
    InstallPopup(dialog);
    EXPECT_EQ(0, SimulateCommit(dialog, 4, 9)) << "a popup shown during a run is answered";
    RemovePopup(dialog);
    // The count is still the default 5, so the 7 offered during the run was neither taken at once
    // nor kept.
    int count = 0;
    GetCtrlVal(main, 2, &count);
    EXPECT_EQ(5, count);
    EXPECT_EQ((std::vector<std::string>{"10:3:0", "10:1:0", "4:1:0"}), g_log.calls)
        << "no callback of a dropped input; the button's click is its left click and then its commit";
    int p = 0, c = 0;
    // The queue holds the button's commit first, since the level in the dialog was changed after
    // it. The argument 0 asks without waiting.
    ASSERT_EQ(EVENT_COMMIT, GetUserEvent(0, &p, &c));
    EXPECT_EQ(main, p);
    EXPECT_EQ(10, c);
    SetUserInputBusy(false);
    EXPECT_EQ(0, SimulateCommit(main, 2, 7));
    GetCtrlVal(main, 2, &count);
    EXPECT_EQ(7, count);
}

// A value the user gives a numeric control is taken as it stands or refused with a message that names the
// control and its range; it is never clamped. Code (and scripts) keep the range by clamping.
TEST_F(UiTest, ANumberOutsideTheRangeIsRefusedNotClamped) {
    std::vector<PopupRequest> shown;
    // Takes the place of the fixture's responder, so that the refusal's message can be examined;
    // the answer itself stays empty.
    SetPopupResponder([&](const PopupRequest& r) {
        shown.push_back(r);
        return PopupAnswer{};
    });
    struct Case {
        double value;
        bool accepted;
    };
    // The value 2.5 lies within the range but the control holds whole numbers, so it is refused
    // and not rounded as SetCtrlVal would do. The limits 0 and 100 themselves are accepted.
    const Case cases[] = {{150, false}, {-1, false}, {2.5, false}, {100, true}, {0, true}};
    for (const Case& k : cases) {
        shown.clear();
        // Code puts the value back to 5, so that a refused input can be told from one that was
        // taken and an accepted one from the row before.
        SetCtrlVal(main, 2, 5);
        int r = SimulateCommit(main, 2, k.value);
        int count = 0;
        GetCtrlVal(main, 2, &count);
        if (k.accepted) {
            EXPECT_EQ(0, r) << k.value;
            EXPECT_EQ(static_cast<int>(k.value), count);
            EXPECT_TRUE(shown.empty());
            continue;
        }
        EXPECT_EQ(UIE_ValueNotAccepted, r) << k.value;
        EXPECT_EQ(5, count) << "the value stays as it was";
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ("Value not accepted", shown[0].title);
        EXPECT_NE(std::string::npos, shown[0].message.find("Count")) << shown[0].message;
        EXPECT_NE(std::string::npos, shown[0].message.find("from 0 to 100")) << shown[0].message;
    }
    // The accepted rows must have run the callback. The log is searched and not counted, because
    // all the rows share it.
    EXPECT_TRUE(std::find(g_log.calls.begin(), g_log.calls.end(), "2:1:0") != g_log.calls.end());
    // Text that is no number, as the front end hands it over, with the unit beside the range.
    shown.clear();
    EXPECT_EQ(UIE_ValueNotAccepted, RefuseUserValue(main, 3, "abc"));
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].message.find("Ratio: \"abc\"")) << shown[0].message;
    // Code still clamps into the range.
    SetCtrlVal(main, 2, 500);
    int count = 0;
    GetCtrlVal(main, 2, &count);
    EXPECT_EQ(100, count);
}

// The title-bar close: the panel callback decides; a popup stays; another panel is hidden, and when none is
// left on the screen the program's handler brings its main panel back. Nothing ends the program here.
TEST_F(UiTest, ClosingAWindowNeverEndsTheProgram) {
    int shownAgain = 0;
    // The handler counts its calls and shows the main panel again, so both its being called and
    // its effect can be checked.
    SetNothingShownHandler([&] {
        ++shownAgain;
        DisplayPanel(main);
    });
    const int other = DuplicatePanel(0, main, "Other", 0, 0);
    DisplayPanel(main);
    DisplayPanel(other);
    // The copy of the main panel has no callback to decide for it, so closing it hides it. The
    // main panel is still shown, and the handler stays out of it.
    EXPECT_EQ(0, UserClosesPanel(other));
    int visible = -1;
    GetPanelAttribute(other, PanelAttr::Visible, &visible);
    EXPECT_EQ(0, visible);
    EXPECT_EQ(0, shownAgain) << "the main panel is still on the screen";
    // Hiding by code may leave the screen empty without calling the handler: both panels are
    // hidden for a moment here, and the count below is still 1, from the user's close alone.
    HidePanel(main);
    DisplayPanel(other);
    EXPECT_EQ(0, UserClosesPanel(other));
    EXPECT_EQ(1, shownAgain);
    GetPanelAttribute(main, PanelAttr::Visible, &visible);
    EXPECT_EQ(1, visible);
    InstallPopup(dialog);
    UserClosesPanel(dialog);
    EXPECT_EQ((std::vector<std::string>{"panel:11"}), g_log.calls) << "the dialog's callback decides";
    RemovePopup(dialog);
    EXPECT_EQ(UIE_InvalidPanel, UserClosesPanel(999));
}

TEST_F(UiTest, ModalLoopGetsItsEventsWhileOtherCallbacksRun) {
    // The OK button of the main panel opens the dialog as a popup and waits for OK or Cancel; the user first
    // changes the level (its callback runs during the wait), then presses OK.
    int result = 0;
    // The events as the waiting loop receives them, panel and control, to compare with the
    // callbacks in the log.
    std::vector<std::pair<int, int>> events;
    g_log.inside = [&](int, int) {
        InstallPopup(dialog);
        // The actions are queued and not run here; they are carried out when GetUserEvent below
        // waits and finds no event. Without them the wait would end with an error.
        PushUserAction([&] { SimulateCommit(dialog, 4, 3); });
        PushUserAction([&] { SimulateCommit(dialog, 2); });
        int p = 0, c = 0;
        for (;;) {
            int e = GetUserEvent(1, &p, &c);
            // A negative result means that nothing can answer any more. Without this way out the
            // loop would spin for good, as no further event could come.
            if (e < 0) { result = e; break; }
            events.emplace_back(p, c);
            if (p == dialog && (c == 2 || c == 3)) { result = c; break; }
        }
        RemovePopup(dialog);
    };
    EXPECT_EQ(0, SimulateCommit(main, 10));
    EXPECT_EQ(2, result);
    // The level's commit reaches the loop too, although its callback has already run: a callback
    // that returns 0 leaves the event in the queue. The loop ignores it and waits for OK or
    // Cancel.
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(std::make_pair(dialog, 4), events[0]);
    EXPECT_EQ(std::make_pair(dialog, 2), events[1]);
    // OK in the dialog has no callback, so it adds nothing to the log: the three entries are two
    // of the main button and one of the level.
    ASSERT_EQ(3u, g_log.calls.size());
    // The click's left click opens the dialog here; its commit follows once the dialog is done.
    EXPECT_EQ("10:3:0", g_log.calls[0]) << "a button's click: its left click first";
    EXPECT_EQ("4:1:0", g_log.calls[1]) << "the level's callback ran while the loop waited";
    EXPECT_EQ("10:1:0", g_log.calls[2]);
}

TEST_F(UiTest, SwallowedAndNormalModeCommitsAreNotQueued) {
    // Two ways in which a commit fails to reach GetUserEvent: its callback returns 1, or the
    // control is set to mode=normal in the panel file.
    InstallPopup(dialog);
    g_log.returnValue = 1;
    SimulateCommit(dialog, 4, 2);   // callback swallows the event
    g_log.returnValue = 0;
    SimulateCommit(dialog, 5);      // normal mode: callback only (its left click, then its commit)
    int p = 0, c = 0;
    EXPECT_EQ(0, GetUserEvent(0, &p, &c));
    // One call from the level and two from the button: the callbacks ran although the queue stayed
    // empty.
    EXPECT_EQ(3u, g_log.calls.size());
    // The counter-example: Cancel has no callback and no mode of its own, and its commit does
    // arrive in the queue.
    SimulateCommit(dialog, 3);
    EXPECT_EQ(EVENT_COMMIT, GetUserEvent(0, &p, &c));
    EXPECT_EQ(3, c);
}

// Without a front end and without queued actions a wait could not end, so it fails instead of
// blocking. Panel and control are set to 0 in that case, not left at the caller's -1.
TEST_F(UiTest, UnansweredModalWaitErrorsOutAtOnce) {
    int p = -1, c = -1;
    EXPECT_EQ(UIE_NoEventSource, GetUserEvent(1, &p, &c));
    EXPECT_EQ(0, p);
    EXPECT_EQ(0, c);
    EXPECT_EQ(0, GetUserEvent(0, &p, &c)) << "not waiting: nothing there";
}

TEST_F(UiTest, OnlyAFrontEndAUserCanReachGetsTheWaitAndTheLoop) {
    // A front end that draws only into memory, with a popup shown: its wait for input would never end, so
    // this stand-in queues an event instead, which tells a wait handed to it from one that was not.
    int waits = 0, loops = 0;
    FrontEndHooks hooks;
    hooks.waitForEvents = [&] {
        ++waits;
        QueueUserEvent(1000, dialog, 2);
        return true;
    };
    hooks.runUserInterface = [&] {
        ++loops;
        return 5;
    };
    // The hooks are in place but interactive is left at its default, which means that no user can
    // reach this front end. Both counters must therefore stay at 0.
    SetFrontEndHooks(hooks);
    InstallPopup(dialog);
    EXPECT_FALSE(UserCanAnswer());
    int p = -1, c = -1;
    EXPECT_EQ(UIE_NoEventSource, GetUserEvent(1, &p, &c));
    EXPECT_EQ(0, RunUserInterface());
    EXPECT_EQ(0, waits);
    EXPECT_EQ(0, loops);
    // Scripted input still answers a wait without a user.
    PushUserAction([&] { SimulateCommit(dialog, 3); });
    // The queued action is used up by the wait and its commit returned, without the front end's
    // wait being called.
    EXPECT_EQ(EVENT_COMMIT, GetUserEvent(1, &p, &c));
    EXPECT_EQ(3, c);

    hooks.interactive = true;
    // The same hooks are handed over once more, now marked as reachable by a user. The wait goes
    // to the front end, which queues event 1000, and the loop returns the front end's own result,
    // 5.
    SetFrontEndHooks(hooks);
    EXPECT_TRUE(UserCanAnswer());
    EXPECT_EQ(1000, GetUserEvent(1, &p, &c));
    EXPECT_EQ(1, waits);
    EXPECT_EQ(5, RunUserInterface());
    EXPECT_EQ(1, loops);
    RemovePopup(dialog);
}

TEST_F(UiTest, QueuedUserEventsComeBackInOrder) {
    EXPECT_EQ(UIE_Failure, QueueUserEvent(EVENT_COMMIT, main, 2)) << "only user events can be posted";
    // The events come back in the order of posting, not by number or panel: 2000 was posted first
    // and is returned first.
    QueueUserEvent(2000, main, 2);
    QueueUserEvent(1000, dialog, 3);
    int p = 0, c = 0;
    EXPECT_EQ(2000, GetUserEvent(1, &p, &c));
    EXPECT_EQ(main, p);
    EXPECT_EQ(2, c);
    EXPECT_EQ(1000, GetUserEvent(1, &p, &c));
    EXPECT_EQ(dialog, p);
}

TEST_F(UiTest, RunAndQuitNestedLoops) {
    std::vector<std::string> trace;
    PushUserAction([&] {
        // When this runs, "outer 2" is already waiting, so "inner" is queued behind it. The inner
        // loop started on the next line takes both, "outer 2" first, and then ends with 7.
        trace.push_back("outer 1");
        PushUserAction([&] { trace.push_back("inner"); QuitUserInterface(7); });
        trace.push_back("inner returned " + std::to_string(RunUserInterface()));
        PushUserAction([&] { trace.push_back("outer 3"); });
    });
    PushUserAction([&] { trace.push_back("outer 2"); });
    // The user's actions come in their order; the quit ends the inner loop only, the outer one goes on.
    EXPECT_EQ(0, RunUserInterface());
    EXPECT_EQ((std::vector<std::string>{"outer 1", "outer 2", "inner", "inner returned 7", "outer 3"}), trace);
    EXPECT_EQ(0u, PendingUserActions());
    // The quit stands before another action, so the loop has to stop with work still waiting. That
    // action is not lost: the next loop runs it.
    PushUserAction([&] { QuitUserInterface(3); });
    PushUserAction([&] { trace.push_back("after quit"); });
    EXPECT_EQ(3, RunUserInterface());
    EXPECT_EQ(1u, PendingUserActions()) << "the quit ended the loop before the next action";
    EXPECT_EQ(0, RunUserInterface()) << "a new loop runs after a quit";
    EXPECT_EQ("after quit", trace.back());
}

TEST_F(UiTest, ProcessDrawEventsRunsNoCallback) {
    // The commit is queued as a user's action. Drawing must leave it there, because program code
    // that just refreshes the screen does not expect callbacks to run in the middle of it.
    PushUserAction([] { SimulateCommit(1, 2, 9); });
    ProcessDrawEvents();
    EXPECT_TRUE(g_log.calls.empty());
    EXPECT_EQ(1u, PendingUserActions());
    // The first of the two flags is the Shift key.
    SetKeyModifiers(true, false);
    EXPECT_EQ(1, IsShiftHeld());
}

// ---------------------------------------------------------------------------------------------------------
// Panels

TEST_F(UiTest, PanelsDisplayDuplicateDiscardAndEnumerate) {
    // Panels are listed in the order of loading and controls by the order in the file; 0 ends both
    // lists, so it cannot be a handle or a control number.
    EXPECT_EQ(main, GetFirstPanel());
    EXPECT_EQ(dialog, GetNextPanel(main));
    EXPECT_EQ(0, GetNextPanel(dialog));
    EXPECT_EQ(2, GetFirstCtrl(main));
    EXPECT_EQ(3, GetNextCtrl(main, 2));
    EXPECT_EQ(0, GetNextCtrl(main, 13));
    SetCtrlVal(main, 2, 33);
    // The copy takes the values of this moment: it keeps 33 while the original goes on to 44. The
    // last two arguments are top and left, so Top reads 10.
    int copy = DuplicatePanel(0, main, "Copy", 10, 20);
    ASSERT_GT(copy, 0);
    SetCtrlVal(main, 2, 44);
    int v = 0, top = 0;
    GetCtrlVal(copy, 2, &v);
    GetPanelAttribute(copy, PanelAttr::Top, &top);
    EXPECT_EQ(33, v);
    EXPECT_EQ(10, top);
    int visible = -1;
    DisplayPanel(copy);
    GetPanelAttribute(copy, PanelAttr::Visible, &visible);
    EXPECT_EQ(1, visible);
    HidePanel(copy);
    GetPanelAttribute(copy, PanelAttr::Visible, &visible);
    EXPECT_EQ(0, visible);
    EXPECT_EQ(0, DiscardPanel(copy));
    // The handle of a discarded panel is refused like one that was never given.
    EXPECT_EQ(UIE_InvalidPanel, GetCtrlVal(copy, 2, &v));
    EXPECT_EQ(UIE_NotAPopup, RemovePopup(main));
}

// ---------------------------------------------------------------------------------------------------------
// Popups and the standard output window

TEST_F(UiTest, PopupsGoThroughTheResponder) {
    std::vector<PopupRequest> shown;
    // Records the requests and answers by kind. For message popups the empty answer is enough.
    SetPopupResponder([&](const PopupRequest& r) {
        shown.push_back(r);
        PopupAnswer a;
        if (r.kind == PopupKind::Confirm) a.result = 1;
        if (r.kind == PopupKind::FileSelect) { a.result = 2; a.paths = {"/tmp/out.iv"}; }
        if (r.kind == PopupKind::MultiFileSelect) { a.result = 1; a.paths = {"/a.def", "/b.def"}; }
        return a;
    });
    EXPECT_EQ(0, MessagePopup("Warning", "Careful"));
    EXPECT_EQ(1, ConfirmPopup("Stop?", "Really?"));
    std::string path;
    EXPECT_EQ(2, FileSelectPopup("/tmp", "*.iv", "", "Save I-V", VAL_SAVE_BUTTON, 0, 1, 1, 0, &path));
    EXPECT_EQ("/tmp/out.iv", path);
    // Eight bytes cannot hold the eleven characters of "/tmp/out.iv" and the NUL. The call then
    // returns 0 as if nothing had been chosen, though the responder answered 2, and leaves the
    // buffer empty.
    char small[8];
    EXPECT_EQ(0, FileSelectPopup("/tmp", "*.iv", "", "Save I-V", VAL_SAVE_BUTTON, 0, 1, 1, 0, small, sizeof small))
        << "a path longer than the buffer is refused, not cut";
    EXPECT_STREQ("", small);
    std::vector<std::string> paths;
    // The result is the number of paths, 2, and not the 1 that the responder put into its answer.
    EXPECT_EQ(2, MultiFileSelectPopup("/", "*.def", "", "Files", 0, 0, 1, 0, &paths));
    // Both file selections count, the refused one too, since the user was asked either way. So
    // shown[2] is the first of them.
    ASSERT_EQ(5u, shown.size());
    EXPECT_EQ(PopupKind::Message, shown[0].kind);
    EXPECT_EQ("Careful", shown[0].message);
    EXPECT_EQ("Stop?", shown[1].title);
    EXPECT_EQ("*.iv", shown[2].defaultFileSpec);
    EXPECT_TRUE(shown[2].restrictExtension);
    EXPECT_EQ(1, shown[2].selectionType);
}

TEST_F(UiTest, DefaultResponderTakesTheNonDestructiveAnswer) {
    // A null responder brings back the default one, in place of the fixture's.
    SetPopupResponder(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(0, ConfirmPopup("Delete", "Delete everything?"));
    // A cancelled selection clears the path. A caller that ignores the result therefore gets an
    // empty name and not the old one.
    std::string path = "unchanged";
    EXPECT_EQ(0, FileSelectPopup("", "*.def", "", "Open", VAL_LOAD_BUTTON, 0, 0, 1, 0, &path));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("", path);
    // The question is written to the error output, so that a run without a screen shows what was
    // asked and answered by itself.
    EXPECT_NE(std::string::npos, err.find("Delete everything?"));
}

TEST_F(UiTest, StandardOutputWindow) {
    std::string seen;
    int clears = 0;
    // The flag is added as 0 or 1. Clearing is reported to the listener with no text, which is why
    // seen stays "a\nb" after Cls while the window's own text is empty.
    SetStdOutListener([&](const std::string& t, bool cleared) { seen += t; clears += cleared; });
    StdOutWrite("a\n");
    StdOutWrite("b");
    EXPECT_EQ("a\nb", StdOutText());
    Cls();
    EXPECT_EQ("", StdOutText());
    EXPECT_EQ("a\nb", seen);
    EXPECT_EQ(1, clears);
}

TEST_F(UiTest, OnlyAFrontEndAUserCanSeeIsAskedToDraw) {
    // Windows that reach nobody are drawn when a picture is taken, never while the program runs.
    for (bool interactive : {false, true}) {
        int draws = 0;
        FrontEndHooks hooks;
        hooks.processDrawEvents = [&] { ++draws; };
        hooks.interactive = interactive;
        SetFrontEndHooks(hooks);
        ProcessDrawEvents();
        ProcessSystemEvents();
        // Two calls, one draw each, when a user can see the windows; none otherwise.
        EXPECT_EQ(interactive ? 2 : 0, draws) << "interactive " << interactive;
    }
}

TEST_F(UiTest, PicturesAndPrintingNeedTheFrontEnd) {
    EXPECT_EQ(UIE_NoFrontEnd, PrintPanel(main));
    // As the control, -1 means the whole panel, so the refusal is for the missing front end and
    // not for the control.
    EXPECT_EQ(UIE_NoFrontEnd, SavePanelPicture(main, -1, "x.png", PictureFormat::Png, 0));
    FrontEndHooks hooks;
    int asked = 0;
    hooks.savePicture = [&](int, int control, const std::string&, PictureFormat, int) { asked = control; return 0; };
    SetFrontEndHooks(hooks);
    EXPECT_EQ(0, SavePanelPicture(main, 7, "x.png", PictureFormat::Png, 0));
    EXPECT_EQ(7, asked);
    // The control is checked before the front end is asked; the hook would have returned 0 for any
    // number.
    EXPECT_EQ(UIE_InvalidControl, SavePanelPicture(main, 70, "x.png", PictureFormat::Png, 0));
}

// ---------------------------------------------------------------------------------------------------------
// The panel file

TEST_F(UiTest, MalformedPanelFileNamesItsLine) {
    struct Case {
        std::string text;
        std::string expected;   // part of the message
    };
    const std::string head = "# comment\npanel 1 h PANEL_H load=1 code=\"h\" title=\"H\"\n";
    // Each row holds one fault, so that the message cannot come from another. The expected text
    // begins with the line number, since a file is corrected by hand and the line is what its
    // author needs.
    std::vector<Case> cases = {
        {head + "ctrl 2 A numeric int\nctrl 2 B numeric int\n", "line 4: control identifier 2 used twice"},
        {head + "ctrl 2 A knob int\n", "line 3: unknown control kind \"knob\""},
        {head + "ctrl 2 A numeric float\n", "line 3: unknown data type"},
        {head + "ctrl x A numeric int\n", "line 3: control identifier \"x\""},
        {head + "ctrl 2 A string string label=\"open\n", "line 3: unterminated quoted text"},
        {head + "ctrl 2 A numeric int colour=red\n", "line 3: unknown control key \"colour\""},
        {head + "ctrl 2 A numeric int default=abc\n", "line 3: default \"abc\" is not a number"},
        {head + "item \"x\" 1\n", "line 3: item before the first control line"},
        {"ctrl 2 A numeric int\n", "line 1: control before the first panel line"},
        {head + "panel 1 g PANEL_G load=2\n", "line 3: panel resource number 1 used twice"},
        {head + "ctrl 2 A button int callback=NoSuchFunction\n", "line 3: callback \"NoSuchFunction\""},
        {head + "widget\n", "line 3: unknown line kind \"widget\""},
        {head + "ctrl 2 A textbox int default=3\n", "line 3: a textbox control holds text"},
        {"panel 1 h PANEL_H load=1 callback=NoSuchPanelFunction\n", "line 1: panel callback \"NoSuchPanelFunction\""},
        // Axis keys belong to graphs, units to the controls that show a value in a field.
        {head + "ctrl 2 A numeric double xtitle=\"x (um)\"\n", "line 3: xtitle on a numeric control"},
        {head + "ctrl 2 A button int ytitle=\"y\"\n", "line 3: ytitle on a button control"},
        {head + "ctrl 2 A ring int xlog=1\n", "line 3: xlog on a ring control"},
        {head + "ctrl 2 G graph double ylog=yes\n", "line 3: ylog must be 0 or 1"},
        {head + "ctrl 2 G graph double unit=\"V\"\n", "line 3: unit on a graph control"},
        {head + "ctrl 2 B button int unit=\"V\"\n", "line 3: unit on a button control"},
        {head + "ctrl 2 F deco int\nctrl 3 T textmsg string unit=\"K\"\n", "line 4: unit on a textmsg control"},
    };
    for (const auto& c : cases) {
        Write("bad.panels", c.text);
        const std::string path = (dir / "bad.panels").string();
        std::string message;
        EXPECT_EQ(UIE_PanelFileError, ValidatePanelFile(path, &message)) << c.text;
        EXPECT_NE(std::string::npos, message.find(c.expected)) << message;
        EXPECT_NE(std::string::npos, message.find("bad.panels")) << message;
        ::testing::internal::CaptureStderr();
        // The load must refuse the same file with the same message, which it keeps for
        // GetPanelFileError. The error output is captured to keep the expected complaints out of
        // the test's own output.
        EXPECT_EQ(UIE_PanelFileError, LoadPanel(0, path, 1)) << c.text;
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, GetPanelFileError().find(c.expected)) << GetPanelFileError();
    }
}

TEST_F(UiTest, TheShippedPanelFileIsValid) {
    std::string message;
    EXPECT_EQ(0, ValidatePanelFile(std::string(VORNA_BINARY_DIR) + "/vorna.panels", &message)) << message;
}

// The program's own panel file is read a panel at a time as the panels are built: every panel gets
// the controls, labels and defaults that reading the whole file gives it.
TEST_F(UiTest, TheShippedPanelsBuiltOnePanelAtATimeMatchTheWholeFile) {
    const std::string path = std::string(VORNA_BINARY_DIR) + "/vorna.panels";
    std::ifstream in(path, std::ios::binary);
    panelfile::File whole;
    std::string error;
    ASSERT_TRUE(panelfile::Parse(in, path, &whole, &error)) << error;
    // Guards against a test that passes because the file was read as empty or cut short: the loop
    // below would then have little or nothing to compare.
    ASSERT_GT(whole.panels.size(), 40u);
    // Built in reverse order, so that no panel's lines are found by reading past the one before.
    for (auto p = whole.panels.rbegin(); p != whole.panels.rend(); ++p) {
        const int handle = LoadPanel(0, path, p->resource);
        ASSERT_GT(handle, 0) << p->constant << ": " << GetPanelFileError();
        std::string title;
        GetPanelAttribute(handle, PanelAttr::Title, &title);
        EXPECT_EQ(p->title, title);
        std::vector<int> ids;
        for (const auto& c : p->controls) ids.push_back(c.id);
        // The order of the controls counts as well as their numbers. The test stops here on a
        // difference, since comparing the controls one by one would then tell nothing more.
        ASSERT_EQ(ids, GetPanelControls(handle)) << p->constant;
        for (const auto& c : p->controls) {
            std::string label;
            GetCtrlAttribute(handle, c.id, CtrlAttr::LabelText, &label);
            EXPECT_EQ(c.label, label) << p->constant << " " << c.name;
            int items = 0;
            // Controls without items return an error and are passed over by the same condition
            // that reads the count. Trees are left out of the comparison.
            if (GetNumListItems(handle, c.id, &items) == 0 && c.kind != "tree") {
                EXPECT_EQ(static_cast<int>(c.items.size()), items) << p->constant << " " << c.name;
            }
            if (c.hasDefault && c.kind == "numeric" && c.dataType == "double") {
                double v = 0;
                GetCtrlVal(handle, c.id, &v);
                // A default outside the control's limits is brought into them when the panel is
                // built, so the expected value is clamped too. A limit that is not given is
                // replaced by one so wide that it changes no ordinary default.
                double lo = -1e308, hi = 1e308;
                if (c.hasMin) lo = std::stod(c.minValue);
                if (c.hasMax) hi = std::stod(c.maxValue);
                EXPECT_EQ(std::clamp(std::stod(c.defaultValue), lo, hi), v) << p->constant << " " << c.name;
            }
        }
    }
}

// A panel file other than the program's own is checked whole when it is first read: a fault in any
// panel is reported at the first load, also where the panel loaded is sound.
TEST_F(UiTest, AnEditedCopyOfTheShippedPanelFileIsCheckedWhole) {
    std::ifstream in(std::string(VORNA_BINARY_DIR) + "/vorna.panels", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string edited = text.str();
    // Finds the line end before the last control line, so the faulty line goes in just before that
    // control, as far down the file as possible and far from the panel that is loaded.
    const std::size_t last = edited.rfind("\nctrl ");
    ASSERT_NE(std::string::npos, last);
    edited.insert(last + 1, "ctrl 1 BROKEN knob int\n");
    const int brokenLine = static_cast<int>(std::count(edited.begin(), edited.begin() + last + 1, '\n')) + 1;
    Write("edited.panels", edited);
    const std::string path = (dir / "edited.panels").string();
    ::testing::internal::CaptureStderr();
    // Resource 2 is asked for although the fault stands near the end of the file: a reader that
    // stopped after the wanted panel would succeed here.
    const int first = LoadPanel(0, path, 2);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(UIE_PanelFileError, first);
    EXPECT_NE(std::string::npos,
              GetPanelFileError().find("line " + std::to_string(brokenLine) + ": unknown control kind \"knob\""))
        << GetPanelFileError();
}

// Building a panel's controls waits until something reaches them; what was asked of them before is
// done first, in order, so that no caller can tell.
TEST_F(UiTest, ControlsAreBuiltWhenFirstReachedAndWaitingActionsRunFirst) {
    // Enumerators are constants and can be used in the lambdas below without being captured.
    enum { COUNT = 2, NOTES = 6 };
    // SetUp has loaded the panel but touched none of its controls.
    EXPECT_FALSE(ControlsBuilt(main));
    // The panel itself is there at once: its attributes are not its controls.
    EXPECT_EQ(0, SetPanelAttribute(main, PanelAttr::Width, 640));
    int width = 0;
    GetPanelAttribute(main, PanelAttr::Width, &width);
    EXPECT_EQ(640, width);
    std::vector<std::string> order;
    EXPECT_EQ(0, WhenControlsBuilt(main, [&] { order.push_back("count 7"); SetCtrlVal(main, COUNT, 7); }));
    EXPECT_EQ(0, WhenControlsBuilt(main, [&] { order.push_back("count 9"); SetCtrlVal(main, COUNT, 9); }));
    // A keyed action that sets all an earlier one with its key set replaces it.
    WhenControlsBuilt(main, [&] { order.push_back("notes a"); ResetTextBox(main, NOTES, "a"); }, "notes");
    // Has the same key as the action before it, which is dropped and never runs: "notes a" is
    // missing from the order checked below.
    WhenControlsBuilt(main, [&] { order.push_back("notes b"); ResetTextBox(main, NOTES, "b"); }, "notes");
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(ControlsBuilt(main));
    EXPECT_EQ(UIE_InvalidPanel, WhenControlsBuilt(999, [] {}));

    int count = 0;
    // This read is what builds the controls. The two waiting actions run before the value is
    // fetched, so it gives 9, the later one, and not the default 5.
    EXPECT_EQ(0, GetCtrlVal(main, COUNT, &count));
    EXPECT_TRUE(ControlsBuilt(main));
    EXPECT_EQ(9, count);
    EXPECT_EQ((std::vector<std::string>{"count 7", "count 9", "notes b"}), order);
    std::string notes;
    GetCtrlVal(main, NOTES, &notes);
    EXPECT_EQ("b", notes);
    // Once built, an action runs at once, keyed or not.
    WhenControlsBuilt(main, [&] { SetCtrlVal(main, COUNT, 3); }, "notes");
    GetCtrlVal(main, COUNT, &count);
    EXPECT_EQ(3, count);
    // A panel never reached keeps its controls unbuilt: loading many panels builds none of them.
    EXPECT_FALSE(ControlsBuilt(dialog));
}

// A use of a control of a panel not built yet builds the panel first, and with it does what waited
// for the build: the use sees what the waiting action set.
TEST_F(UiTest, AWaitingActionIsDoneBeforeAControlIsReached) {
    enum { COUNT = 2 };
    // A second panel from the same resource as main, with a handle and a state of its own, so
    // nothing in the fixture can have built it.
    const int panel = LoadPanel(0, "", 1);
    ASSERT_GT(panel, 0);
    WhenControlsBuilt(panel, [panel] { SetCtrlAttribute(panel, COUNT, CtrlAttr::MaxValue, 3); });
    EXPECT_FALSE(ControlsBuilt(panel));
    // The file allows up to 100, so 50 would be kept if the waiting action had been left out. The
    // 3 read below shows that the new maximum is in force.
    EXPECT_EQ(0, SetCtrlVal(panel, COUNT, 50));
    EXPECT_TRUE(ControlsBuilt(panel));
    int count = 0;
    GetCtrlVal(panel, COUNT, &count);
    EXPECT_EQ(3, count);
}

// The generator stops the build on the same faults, naming the line.
TEST_F(UiTest, GeneratorRejectsAMalformedFileNamingTheLine) {
    const std::string panelgen = std::string(VORNA_BINARY_DIR) + "/panelgen";
    // The generator is a program of its own, and a build without it skips this test instead of
    // failing it.
    if (!fs::exists(panelgen)) GTEST_SKIP() << "panelgen not built";
    Write("bad.panels", "panel 1 h PANEL_H load=1\nctrl 2 A numeric int\nctrl 3 A numeric int\n");
    // The generator takes the panel file, the header for the numbers and the source for the
    // callbacks, in this order. The quotes keep paths with blanks together in the shell, and the
    // messages go to a file so that they can be read back.
    const std::string cmd = "'" + panelgen + "' '" + (dir / "bad.panels").string() + "' '" + (dir / "ids.h").string() +
                            "' '" + (dir / "cb.cpp").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    EXPECT_NE(0, std::system(cmd.c_str()));
    EXPECT_NE(std::string::npos, Read("err.txt").find("bad.panels line 3: control name A used twice"));
    // A refused file must leave no header behind, or a build could go on with numbers from a
    // faulty description.
    EXPECT_FALSE(fs::exists(dir / "ids.h"));

    // The same name serves a panel and a button. A panel callback has no control argument, so one
    // function cannot be both.
    Write("both.panels", "panel 4 h PANEL_H load=1 callback=Done\nctrl 2 OK button int callback=Done\n");
    const std::string both = "'" + panelgen + "' '" + (dir / "both.panels").string() + "' '" +
                             (dir / "ids.h").string() + "' '" + (dir / "cb.cpp").string() + "' 2> '" +
                             (dir / "err.txt").string() + "'";
    EXPECT_NE(0, std::system(both.c_str())) << "one name cannot have two signatures";
    EXPECT_NE(std::string::npos, Read("err.txt").find("line 1: Done is named as a panel callback"));

    Write("good.panels", "panel 4 h PANEL_H load=1 callback=Closed\nctrl 2 OK button int callback=Done\n");
    const std::string ok = "'" + panelgen + "' '" + (dir / "good.panels").string() + "' '" + (dir / "ids.h").string() +
                           "' '" + (dir / "cb.cpp").string() + "'";
    ASSERT_EQ(0, std::system(ok.c_str()));
    // The panel's constant gets its resource number, and a control's constant is made of the
    // panel's constant and the control's name, here PANEL_H and OK.
    EXPECT_NE(std::string::npos, Read("ids.h").find("constexpr int PANEL_H = 4;"));
    EXPECT_NE(std::string::npos, Read("ids.h").find("constexpr int PANEL_H_OK = 2;"));
    // The callbacks come out as a table of names and functions, the pairing that the fixture sets
    // up by hand with RegisterCallbackName. The last check makes sure that Closed is declared with
    // the arguments of a panel callback.
    EXPECT_NE(std::string::npos, Read("cb.cpp").find("{\"Done\", &Done}"));
    EXPECT_NE(std::string::npos, Read("cb.cpp").find("{\"Closed\", &Closed}"));
    EXPECT_NE(std::string::npos, Read("cb.cpp").find("int Closed(int panel, int event,"));
}

}  // namespace
