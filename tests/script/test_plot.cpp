// The plot command, the script graph and its curve list, the script results file and the dump of
// the script variables.
#include <string>
#include <vector>

#include "app/runstate.h"
#include "panel_ids.h"
#include "results/panelhandles.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// Sets dimension and elements together; an empty list gives a vector of zero length, which the
// plot command has to refuse.
void Set(int l, const std::vector<double>& v)
{
    ResizeScriptVector(theScript, l, static_cast<int>(v.size()));
    theScript.svector[static_cast<std::size_t>(l)] = v;
}

// Counts the entries in the list on the panel, not those in theScript.plotlist, so that a test can
// see the two run apart.
int Items()
{
    int n = 0;
    GetNumListItems(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, &n);
    return n;
}

// Reads the check mark of the curve at position k, counted from 0. The mark decides whether a
// curve is drawn and saved.
bool Checked(int k)
{
    int on = 0;
    IsListItemChecked(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, k, &on);
    return on != 0;
}

// Reads the dimmed state of a control on the actie panel, where 1 means that the user cannot
// operate it.
int Dimmed(int control)
{
    int d = 0;
    GetCtrlAttribute(PanelHandle(PanelId::actie), control, CtrlAttr::Dimmed, &d);
    return d;
}

std::string AxisName(Axis a)
{
    std::string s;
    GetAxisName(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_RESULTSGRAPH, a, &s);
    return s;
}

// Calls the graph's callback directly with a commit event, as if the user had acted on the curve
// list. The tests do this after changing check marks and before reading the graph.
void Refresh() { RefreshScriptGraph(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, EVENT_COMMIT, nullptr, 0, 0); }

}  // namespace

TEST_F(ScriptTest, PlotAppendsCopiesAndChecksOnlyTheFirstCurve)
{
    // Clearing an empty graph does nothing at all, not even dimming.
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_SCRIPTGRAPH, CtrlAttr::Dimmed, 0);
    run("plot clear\n");
    EXPECT_EQ(Dimmed(PANEL_ACTIE_SCRIPTGRAPH), 0);
    InitialiseScriptVariables(theScript);
    EXPECT_EQ(Dimmed(PANEL_ACTIE_SCRIPTGRAPH), 1);

    Set(0, {1, 2, 3});
    Set(1, {10, 20, 30});
    Set(5, {7, 8});
    // The word draw may be left out, upper and lower case are the same, and a third letter is
    // ignored, so xyz plots y against x like the others.
    run("plot xy\nplot draw xy\nplot DrawVersusIndex W\nplot draw xyz\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    ASSERT_EQ(theScript.plotlist.size(), 4u);
    ASSERT_EQ(Items(), 4);
    std::string label;
    GetLabelFromIndex(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, 0, &label);
    // The first letter is the abscissa: xy draws y against x.
    EXPECT_EQ(label, "yvector vs. xvector");
    GetLabelFromIndex(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, 2, &label);
    EXPECT_EQ(label, "wvector vs. index");
    // A curve against the index gets abscissa values of its own, counted from 0, one for each of
    // the two elements of w.
    EXPECT_EQ(theScript.plotlist[2].x, (std::vector<double>{0, 1}));
    // Each curve drawn is checked: the graph shows every one.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Checked(k)) << k;
    // The first curve drawn makes the buttons for the graph and for the variables available;
    // clearing the graph dims both again.
    EXPECT_EQ(Dimmed(PANEL_ACTIE_SCRIPTGRAPH), 0);
    EXPECT_EQ(Dimmed(PANEL_ACTIE_SCRIPTVARIABLES), 0);

    // The curves are copies: a later change of the vector leaves them as they were.
    theScript.svector[1][0] = -5;
    EXPECT_EQ(theScript.plotlist[0].y, (std::vector<double>{10, 20, 30}));

    run("plot clear\n");
    EXPECT_TRUE(theScript.plotlist.empty());
    EXPECT_EQ(Items(), 0);
    EXPECT_EQ(Dimmed(PANEL_ACTIE_SCRIPTGRAPH), 1);
    EXPECT_EQ(Dimmed(PANEL_ACTIE_SCRIPTVARIABLES), 1);
    // After a clear the positions start again at 0, in the panel's list as in plotlist.
    run("plot yx\n");
    EXPECT_TRUE(Checked(0));
}

TEST_F(ScriptTest, PlotFailuresAppendNothing)
{
    // The three lengths are 0, 5 and 3, so a plot can fail on an empty vector or on unequal ones.
    Set(2, {});
    Set(0, {1, 2, 3, 4, 5});
    Set(1, {1, 2, 3});
    struct Case {
        const char* line;
        const char* reason;
    };
    // A lone word is taken as the letters to draw, which is why the report for plot draw shows the
    // word twice. An empty vector is found before lengths are compared: zx has lengths 0 and 5 but
    // is reported as zero length.
    for (const Case& c : std::vector<Case>{{"plot draw", "plot draw draw\nCommand not recognised"},
                                           {"plot draw x", "Command not recognised"},
                                           {"plot draw x y", "Command not recognised"},
                                           {"plot drawversusindex q", "Command not recognised"},
                                           {"plot draw zx", "Vector Z not defined or of zero length"},
                                           {"plot drawversusindex z", "Vector Z not defined or of zero length"},
                                           {"plot draw yx", "Vectors Y and X don't have equal length"}}) {
        reports.clear();
        run(std::string(c.line) + "\n");
        EXPECT_TRUE(reported(c.reason)) << c.line << "\n" << allReports();
        EXPECT_TRUE(reported("Error whilst processing plot command in script: ")) << c.line;
        // A refused plot must leave both the stored curves and the list on the panel empty; an
        // entry in just one of them would shift their positions against each other.
        EXPECT_TRUE(theScript.plotlist.empty()) << c.line;
        EXPECT_EQ(Items(), 0) << c.line;
    }
}

TEST_F(ScriptTest, ScriptGraphDrawsCheckedCurvesInTheirColours)
{
    Set(0, {0, 1, 2});
    Set(1, {5, 6, 7});
    theScript.name[0] = "a very long name of the abscissa vector";
    // Each pass is a script of its own, and the curves of earlier scripts stay, so sixteen add up.
    for (int k = 0; k < 16; ++k) run("plot xy\n");
    const int p = PanelHandle(PanelId::scriptplot), g = PANEL_SCRIPTPLOT_RESULTSGRAPH;
    Refresh();
    std::vector<int> plots;
    GetGraphPlots(p, g, &plots);
    EXPECT_EQ(plots.size(), 16u);   // every curve the script drew
    for (int k = 1; k < 16; ++k) CheckListItem(p, PANEL_SCRIPTPLOT_CURVES, k, 0);
    Refresh();
    GetGraphPlots(p, g, &plots);
    ASSERT_EQ(plots.size(), 1u);
    // With a single curve checked the axes take the names of its vectors, cut to 30 characters.
    EXPECT_EQ(AxisName(Axis::X), std::string("a very long name of the abscissa vector").substr(0, 30));
    EXPECT_EQ(AxisName(Axis::Y), "yvector");

    // The curve at position 15 has the colour of the curve at position 0.
    CheckListItem(p, PANEL_SCRIPTPLOT_CURVES, 0, 0);
    CheckListItem(p, PANEL_SCRIPTPLOT_CURVES, 15, 1);
    Refresh();
    GetGraphPlots(p, g, &plots);
    ASSERT_EQ(plots.size(), 1u);
    int colour = 0;
    GetPlotAttribute(p, g, plots[0], PlotAttr::Color, &colour);
    // Colours repeat after fifteen curves and the cycle begins at kleur[1], not kleur[0]: position
    // 0 and position 15 both get kleur[1].
    EXPECT_EQ(colour, kleur[1]);

    CheckListItem(p, PANEL_SCRIPTPLOT_CURVES, 3, 1);
    Refresh();
    GetGraphPlots(p, g, &plots);
    EXPECT_EQ(plots.size(), 2u);
    // Two checked curves bring up the general axis titles, even though both were plotted from the
    // same x and y: the number of curves decides, not a difference in names.
    EXPECT_EQ(AxisName(Axis::X), "x-axis (see x-axis choice)");
    EXPECT_EQ(AxisName(Axis::Y), "y-axis (see y-axis choice)");

    // None checked: an empty graph, the names stay.
    CheckListItem(p, PANEL_SCRIPTPLOT_CURVES, 3, 0);
    CheckListItem(p, PANEL_SCRIPTPLOT_CURVES, 15, 0);
    Refresh();
    GetGraphPlots(p, g, &plots);
    EXPECT_TRUE(plots.empty());
    EXPECT_EQ(AxisName(Axis::X), "x-axis (see x-axis choice)");
}

// No operation but the three that name their results changes a vector's name: a fill keeps it, for each
// kind of fill, and so does arithmetic.
TEST_F(ScriptTest, AFilledVectorKeepsItsName)
{
    // The four fills all give eight points, as the y fill does below; the increment form takes 140
    // / 20 = 7 steps, so 8 points. With another length the plot would be refused.
    for (const char* fill : {"fillLinear x 200 340 8", "fillLinear.increment x 200 340 20", "fillLogarithmic x 1 100 8",
                             "fillConstant x 5 8"}) {
        SCOPED_TRACE(fill);
        // Leaves one curve on the graph in each round; with two, the axis would show its general
        // title instead of the vector's name.
        run("plot clear\n");
        Set(0, {1, 2, 3});
        theScript.name[0] = "batch simulation no.";
        run(std::string("math ") + fill + "\nmath fillLinear y 0 1 8\nplot xy\n");
        EXPECT_TRUE(reports.empty()) << allReports();
        EXPECT_EQ(theScript.name[0], "batch simulation no.");
        Refresh();
        EXPECT_EQ(AxisName(Axis::X), "batch simulation no.");
    }
    theScript.name[0] = "V (V)";
    run("math vectorabs xx\n");
    EXPECT_EQ(theScript.name[0], "V (V)");
}

TEST_F(ScriptTest, ScriptResultsFileHoldsTheCheckedCurvesInListOrder)
{
    scriptresults_naar_file(0, -1);
    // Nothing plotted and nothing checked are separate failures with their own reports; unchecking
    // the three curves below leads to the second one.
    EXPECT_TRUE(reported("No script variable plotted: nothing to save or to show !"));
    Set(0, {1, 2, 3});
    Set(1, {4, 5, 6});
    Set(2, {1, 2, 3, 4, 5});
    Set(3, {9, 8, 7, 6, 5});
    run("plot xy\nplot zu\nplot xy\n");
    for (int k = 0; k < 3; ++k) CheckListItem(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, k, 0);
    reports.clear();
    scriptresults_naar_file(0, -1);
    EXPECT_TRUE(reported("No script plots checked: nothing to save or to show !"));

    // The curves are checked in the order 1, 0, but the file must follow the list, so the columns
    // of curve 0 come first.
    CheckListItem(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, 1, 1);
    CheckListItem(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, 0, 1);
    run("save result.script curves.xls\n");
    const std::string text = read(path("results/curves.xls"));
    ASSERT_FALSE(text.empty()) << allReports();
    EXPECT_NE(text.find("Visualised script variables\nData saved: \t"), std::string::npos);
    EXPECT_NE(text.find("\nxvector\tyvector\tzvector\tuvector\t\n\n"), std::string::npos) << text;
    // Skips the ten characters of the searched text, which leaves the rows of numbers.
    const std::string rows = text.substr(text.find("uvector\t\n\n") + 10);
    std::vector<std::string> lines;
    // Splits the rows at their newlines; text after the last newline would not be counted as a
    // line.
    for (std::size_t a = 0, b; (b = rows.find('\n', a)) != std::string::npos; a = b + 1) lines.push_back(rows.substr(a, b - a));
    // There are as many rows as the longest checked curve has points: five from z and u against
    // three from x and y.
    ASSERT_EQ(lines.size(), 5u) << rows;
    for (const std::string& l : lines) EXPECT_EQ(l.back(), '\t');
    EXPECT_EQ(lines[0].find("  1.00000000e+00\t  4.00000000e+00\t  1.00000000e+00\t  9.00000000e+00\t"), 0u) << lines[0];
    // Once the shorter curve has run out, its two columns stay empty but keep their tabs, so the
    // later columns remain in place.
    EXPECT_EQ(lines[3].rfind("\t\t", 0), 0u) << lines[3];   // the shorter curve comes first
    EXPECT_EQ(lines[4].rfind("\t\t  5.00000000e+00\t  5.00000000e+00\t", 0), 0u) << lines[4];
}

TEST_F(ScriptTest, ScriptVariablesDumpFormsAndPanel)
{
    run("save scriptvar dump.xls\n");
    const std::string text = read(path("results/dump.xls"));
    const std::string tail = "index\txvector\tyvector\tzvector\tuvector\tvvector\twvector\t\n";
    ASSERT_NE(text.find(tail), std::string::npos) << text;
    const std::string rows = text.substr(text.find(tail) + tail.size());
    // The first element row as it must be written: index 0 and six default zeros, each followed by
    // a tab.
    std::string zeros = "0\t";
    for (int i = 0; i < 6; ++i) zeros += "  0.000000e+00\t";
    EXPECT_EQ(rows.rfind(zeros + "\n", 0), 0u) << rows;
    EXPECT_NE(text.find("dimension\t3\t3\t3\t3\t3\t3\t\n"), std::string::npos);

    // The short log form keeps the first six and the last five element lines.
    Set(0, std::vector<double>(20, 1.0));
    // In this mode the dump goes to the log file instead of the panel.
    ErrorMessageMode = 1;
    reports.clear();
    ShowScriptVariables(theScript, -1, 0);
    ErrorMessageMode = 0;
    const std::string log = read(path("VORNAErrorLogFile.log"));
    EXPECT_NE(log.find("\n5\t"), std::string::npos);
    // Of the 20 elements, rows 0 to 5 are written, then three dots, then rows 15 to 19. A dash
    // stands in the columns of vectors that have no element in that row, here those with three
    // elements.
    EXPECT_NE(log.find("\n...\n15\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n6\t"), std::string::npos);
    EXPECT_NE(log.find("\t-\t"), std::string::npos);

    // The panel form shows each vector and waits for continue or stop.
    Set(1, {2.5});
    theScript.index[1] = 4;
    // Queued beforehand, as the call below does not return until a button has been pressed. Stop
    // makes it return -1 and continue 0, which is how a script learns whether to go on.
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::scriptvariables), PANEL_SCRIPTVARIABLES_STOP); });
    EXPECT_EQ(ShowScriptVariables(theScript, -1, 0), -1);
    int index = 0;
    GetCtrlVal(PanelHandle(PanelId::scriptvariables), PANEL_SCRIPTVARIABLES_YINDEX, &index);
    EXPECT_EQ(index, 4);
    std::string elements;
    GetCtrlVal(PanelHandle(PanelId::scriptvariables), PANEL_SCRIPTVARIABLES_YELEMENTS, &elements);
    // One line per element: its index, a tab and the value with five decimals.
    EXPECT_EQ(elements, "   0\t  2.50000e+00\n");
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::scriptvariables), PANEL_SCRIPTVARIABLES_CONTINUE); });
    EXPECT_EQ(ShowScriptVariables(theScript, -1, 1), 0);
}

// A script that plotted ends on the script graph, also when its last plot failed.
TEST_F(ScriptTest, AScriptThatPlottedEndsOnItsGraph)
{
    Set(0, {1, 2});
    Set(1, {3, 4});
    // Another panel is brought up first, so the switch to the graph must come from the script
    // itself.
    DisplayPanel(PanelHandle(PanelId::eb));
    run("plot xy\nplot draw q\n");
    int visible = 0;
    GetPanelAttribute(PanelHandle(PanelId::scriptplot), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    GetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    std::vector<int> plots;
    GetGraphPlots(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_RESULTSGRAPH, &plots);
    // No refresh is called here: the end of the script must have drawn the one curve that
    // succeeded.
    EXPECT_EQ(plots.size(), 1u);
}

// The script variables file is proposed under the name of the script in the editor.
TEST_F(ScriptTest, ScriptVariablesFileTakesTheEditorsScriptName)
{
    SetCtrlVal(PanelHandle(PanelId::scripteditor), PANEL_SCRIPTEDITOR_FILENAME, "test.script");
    std::string proposed;
    // Stands in for the user at the file dialog. It notes the name the program proposes and
    // answers with a different path, so the proposal and the file actually written are checked
    // separately. Other popups get the default answer.
    SetPopupResponder([&](const PopupRequest& r) {
        PopupAnswer a;
        if (r.kind == PopupKind::FileSelect) {
            proposed = r.defaultFileSpec;
            a.result = 2;
            a.paths = {path("results/vars.xls")};
        }
        return a;
    });
    SimulateCommit(PanelHandle(PanelId::scriptvariables), PANEL_SCRIPTVARIABLES_SAVE);
    // The extension of the script name is replaced, not added to: test.script becomes test.xls.
    EXPECT_EQ(proposed, "test.xls");
    EXPECT_EQ(read(path("results/vars.xls")).rfind("Dump of the script variables\nstatus\t  0\n", 0), 0u);
}
