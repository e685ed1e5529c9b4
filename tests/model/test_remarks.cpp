// Problem remarks boxes, file dates of a problem and text-box lines.
#include "app/remarks_panels.h"
#include "model/remarks.h"

#include <sys/time.h>

#include <ctime>

#include "app/panels.h"
#include "model_test_util.h"
#include "panel_ids.h"

namespace {

// Checks the text that InitializeRemarksIn puts in ten text boxes for a given problem name, and
// the date and time helpers behind it. The fixture loads the panels and fixes the system clock for
// each test, so the expected lines can be written out in full. A test then fills the boxes and
// reads them back through lines. One test goes through the program's own panel handles instead,
// and the last one changes single lines of a box.
std::time_t local_time(int day, int month, int year, int hours, int minutes, int seconds)
{
    std::tm tm{};
    tm.tm_mday = day;
    // tm counts months from 0 and years from 1900: 7-4-2011 is stored as month 3 and year 111.
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = hours;
    tm.tm_min = minutes;
    tm.tm_sec = seconds;
    // A negative value lets mktime work out whether summer time applies. The 0 left by tm{} would
    // mean standard time and could shift an April time by an hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class Remarks : public modeltest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        const std::string file = VORNA_BINARY_DIR "/vorna.panels";
        // EXPECT rather than ASSERT, as an ASSERT cannot be used in a function that returns a
        // value. A failed load is reported with its resource number and the set-up goes on.
        auto load = [&](int resource, int control) {
            const int panel = LoadPanel(0, file, resource);
            EXPECT_GT(panel, 0) << resource;
            return RemarksBox{panel, control};
        };
        boxes.cell = load(PANEL_CELL, PANEL_CELL_REMARKS);
        // The order of results matters to ProgramPanelsReceiveTheirLines, which pairs these
        // indices with panel handles.
        boxes.results[0] = load(PANEL_IV, PANEL_IV_REMARKS);
        boxes.results[1] = load(PANEL_RECRESULT, PANEL_RECRESULT_REMARKS);
        boxes.results[2] = load(PANEL_AS, PANEL_AS_REMARKS);
        boxes.results[3] = load(PANEL_CV, PANEL_CV_REMARKS);
        boxes.results[4] = load(PANEL_CF, PANEL_CF_REMARKS);
        boxes.results[5] = load(PANEL_QE, PANEL_QE_REMARKS);
        boxes.results[6] = load(PANEL_AC, PANEL_AC_REMARKS);
        boxes.results[7] = load(PANEL_EB, PANEL_EB_REMARKS);
        boxes.action = load(PANEL_ACTIE, PANEL_ACTIE_PROBLEM);
        const std::time_t now = local_time(7, 4, 2011, 9, 5, 41);
        // The lambda holds its own copy of now, because it is called after SetUp has returned.
        SetSystemClock([now] { return now; });
    }

    void TearDown() override
    {
        ResetUserInterface();
        ProgramFolderTest::TearDown();
    }

    static std::vector<std::string> lines(const RemarksBox& box)
    {
        int n = 0;
        GetNumTextBoxLines(box.panel, box.control, &n);
        // The strings must exist before the loop, since each call writes into its own element.
        std::vector<std::string> out(n);
        for (int i = 0; i < n; ++i) GetTextBoxLine(box.panel, box.control, i, &out[i]);
        return out;
    }

    void expect_results(const std::vector<std::string>& expected)
    {
        for (const RemarksBox& box : boxes.results) EXPECT_EQ(lines(box), expected) << box.panel;
    }

    RemarksBoxes boxes;
};

TEST_F(Remarks, NewProblemShowsTheSetUpTime)
{
    // The name is recognised in either case, yet shown as it was typed.
    for (const char* name : {"new problem", "NEW Problem"}) {
        SCOPED_TRACE(name);
        InitializeRemarksIn(boxes, name);
        // The first line is the folder, empty here because the name has none. Day, month, minutes
        // and seconds are not padded with zeros.
        EXPECT_EQ(lines(boxes.cell), (std::vector<std::string>{"", name, "set up on: 7-4-2011 at 9:5:41"}));
        expect_results({std::string("Problem file: ") + name, "set up on: 7-4-2011 at 9:5:41"});
        EXPECT_EQ(lines(boxes.action), (std::vector<std::string>{std::string("Problem file: ") + name}));
    }
}

TEST_F(Remarks, LoadedFileShowsFolderNameAndSaveTime)
{
    const std::string path = write("work/dir/cell.def", "x");
    const std::time_t saved = local_time(5, 3, 2011, 9, 5, 7);
    // utimes takes the access time first and the modification time second; both are set to the
    // same moment.
    const struct timeval times[2] = {{saved, 0}, {saved, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);

    InitializeRemarksIn(boxes, "stale");   // boxes are emptied first
    InitializeRemarksIn(boxes, path);
    // The folder keeps its closing slash, so folder and name together give the path again.
    const std::string folder = path.substr(0, path.size() - std::string("cell.def").size());
    EXPECT_EQ(lines(boxes.cell), (std::vector<std::string>{folder, "cell.def", "last saved: 5-3-2011 at 9:5:7"}));
    expect_results({"Problem file: " + path, "last saved: 5-3-2011 at 9:5:7"});
    EXPECT_EQ(lines(boxes.action), (std::vector<std::string>{"Problem file: " + path}));

    int month = 0, day = 0, year = 0, h = 0, m = 0, s = 0;
    GetVORNAFileDate(path, month, day, year);
    GetVORNAFileTime(path, h, m, s);
    // The helpers fill month before day; the comparison puts day first, as the boxes do.
    EXPECT_EQ((std::vector<int>{day, month, year, h, m, s}), (std::vector<int>{5, 3, 2011, 9, 5, 7}));
}

TEST_F(Remarks, WindowsStyleNameSplitsIntoDriveFolderAndName)
{
    InitializeRemarksIn(boxes, "C:\\dir\\cell.def");
    const auto cell = lines(boxes.cell);
    // Stops the test here if lines are lacking, before they are indexed. The text of the third
    // line is left unchecked.
    ASSERT_EQ(cell.size(), 3u);
    EXPECT_EQ(cell[0], "C:\\dir\\");
    EXPECT_EQ(cell[1], "cell.def");
}

TEST_F(Remarks, EmptyNameHasNoDateLine)
{
    InitializeRemarksIn(boxes, "");
    // Folder and name still take a line each, both empty.
    EXPECT_EQ(lines(boxes.cell), (std::vector<std::string>{"", ""}));
    expect_results({"Problem file: "});
    EXPECT_EQ(lines(boxes.action), (std::vector<std::string>{"Problem file: "}));
}

TEST_F(Remarks, LinesAreCutAt155Characters)
{
    // 11 + 300 = 311 characters, about twice the limit even before "Problem file: " is put in
    // front.
    const std::string name = "new problem" + std::string(300, 'x');
    InitializeRemarksIn(boxes, name);
    for (const std::string& line : lines(boxes.results[0])) EXPECT_LE(line.size(), 155u);
    EXPECT_EQ(lines(boxes.cell)[1].size(), 155u);
}

TEST_F(Remarks, FileDateOfAMissingFileKeepsTheValues)
{
    // Six different values, so that an overwritten or swapped one shows up.
    int month = 1, day = 2, year = 3, h = 4, m = 5, s = 6;
    GetVORNAFileDate("missing.def", month, day, year);
    GetVORNAFileTime("missing.def", h, m, s);
    EXPECT_EQ((std::vector<int>{month, day, year, h, m, s}), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    GetVORNAFileDate("New Problem", month, day, year);
    // A new problem has no file, so its date is that of the fixed clock: month 4, day 7.
    EXPECT_EQ((std::vector<int>{month, day, year}), (std::vector<int>{4, 7, 2011}));
}

TEST_F(Remarks, ProgramPanelsReceiveTheirLines)
{
    // Entry i here belongs to entry i of loaded; both lists must keep the same order and length.
    const PanelId handles[] = {PanelId::cell, PanelId::iv, PanelId::recresult, PanelId::AS,
                            PanelId::cv,   PanelId::cf, PanelId::qe,        PanelId::ac,
                            PanelId::eb,   PanelId::actie};
    const RemarksBox loaded[] = {boxes.cell,       boxes.results[0], boxes.results[1], boxes.results[2],
                                 boxes.results[3], boxes.results[4], boxes.results[5], boxes.results[6],
                                 boxes.results[7], boxes.action};
    // InitializeRemarks is given no boxes, so the handles must be set before the call.
    for (int i = 0; i < 10; ++i) SetPanelHandle(handles[i], loaded[i].panel);
    InitializeRemarks("new problem");
    EXPECT_EQ(lines(boxes.cell).size(), 3u);
    expect_results({"Problem file: new problem", "set up on: 7-4-2011 at 9:5:41"});
    EXPECT_EQ(lines(boxes.action), (std::vector<std::string>{"Problem file: new problem"}));
    // Handles outlive the test, so they are put back to 0 and no longer name this test's panels.
    for (PanelId h : handles) SetPanelHandle(h, 0);
}

TEST_F(Remarks, ChangeTextBoxLineGrowsTheBoxFirst)
{
    const RemarksBox box = boxes.results[0];
    ResetTextBox(box.panel, box.control, "zero\none");
    EXPECT_EQ(ChangeTextBoxLine(box.panel, box.control, 4, "four"), 0);
    EXPECT_EQ(lines(box), (std::vector<std::string>{"zero", "one", "", "", "four"}));
    EXPECT_EQ(ChangeTextBoxLine(box.panel, box.control, 1, "ONE"), 0);
    EXPECT_EQ(lines(box)[1], "ONE");
    // A negative line number and an unknown control both give a negative result.
    EXPECT_LT(ChangeTextBoxLine(box.panel, box.control, -1, "x"), 0);
    EXPECT_LT(ChangeTextBoxLine(box.panel, 9999, 0, "x"), 0);
}

} // namespace
