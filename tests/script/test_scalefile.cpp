// The scale settings file: both axes written and read back, a file that holds only some keys, and
// the ranges dimmed by the modes read.
#include <string>

#include "panel_ids.h"
#include "results/panelhandles.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

TEST_F(ScriptTest, ScaleSettingsAreWrittenAndReadBack)
{
    const int p = PanelHandle(PanelId::scale);
    SetCtrlVal(p, PANEL_SCALE_XMANUAL, 1);
    SetCtrlVal(p, PANEL_SCALE_XMIN, -0.25);
    SetCtrlVal(p, PANEL_SCALE_XMAX, 1.5e3);
    SetCtrlVal(p, PANEL_SCALE_YMANUAL, 0);
    SetCtrlVal(p, PANEL_SCALE_YMIN, 1e-9);
    SetCtrlVal(p, PANEL_SCALE_YMAX, 42.0);
    const std::string file = path("scaling/a.scl");
    std::filesystem::create_directories(path("scaling"));
    const int f = OpenFile(file, FileAccess::Write);
    ASSERT_GT(f, 0);
    SaveScaleSettingsInFile(f);
    ASSERT_EQ(CloseFile(f), 0);
    const std::string text = read(file);
    EXPECT_NE(text.find("xaxis mode : 1 \nxaxis minimum :   -2.5000e-01 \nxaxis maximum :    1.5000e+03 \n"),
              std::string::npos)
        << text;

    for (int c : {PANEL_SCALE_XMIN, PANEL_SCALE_XMAX, PANEL_SCALE_YMIN, PANEL_SCALE_YMAX}) SetCtrlVal(p, c, 7.0);
    SetCtrlVal(p, PANEL_SCALE_XMANUAL, 0);
    std::string name = file;
    SetScaleSettingsFromFile(name);
    int mode = -1;
    double v = 0;
    GetCtrlVal(p, PANEL_SCALE_XMANUAL, &mode);
    EXPECT_EQ(mode, 1);
    GetCtrlVal(p, PANEL_SCALE_XMIN, &v);
    EXPECT_DOUBLE_EQ(v, -0.25);
    GetCtrlVal(p, PANEL_SCALE_YMIN, &v);
    EXPECT_DOUBLE_EQ(v, 1e-9);
    GetCtrlVal(p, PANEL_SCALE_YMAX, &v);
    EXPECT_DOUBLE_EQ(v, 42.0);

    // Only y keys, in any case; a key after blanks is not one.
    write("scaling/y.scl", "YAXIS MAX : -3e2\n  xaxis min : 99\n");
    name = "y.scl";
    SetScaleSettingsFromFile(name);
    GetCtrlVal(p, PANEL_SCALE_YMAX, &v);
    EXPECT_DOUBLE_EQ(v, -300.0);
    GetCtrlVal(p, PANEL_SCALE_XMIN, &v);
    EXPECT_DOUBLE_EQ(v, -0.25);

    // The modes read decide which ranges can be edited: a manual axis has its range, an automatic
    // one has it dimmed.
    write("scaling/modes.scl", "xaxis mode : 0\nyaxis mode : 1\n");
    name = "modes.scl";
    SetScaleSettingsFromFile(name);
    const auto dimmed = [&](int control) {
        int d = -1;
        GetCtrlAttribute(p, control, CtrlAttr::Dimmed, &d);
        return d;
    };
    EXPECT_EQ(dimmed(PANEL_SCALE_XMIN), 1);
    EXPECT_EQ(dimmed(PANEL_SCALE_XMAX), 1);
    EXPECT_EQ(dimmed(PANEL_SCALE_YMIN), 0);
    EXPECT_EQ(dimmed(PANEL_SCALE_YMAX), 0);
}

// A file holding a NUL inside a number cannot be read to its end: it is reported, naming the file
// and the line, and sets no scale, not even from the lines before the NUL.
TEST_F(ScriptTest, AScaleFileHoldingANulSetsNothing)
{
    const int p = PanelHandle(PanelId::scale);
    SetCtrlVal(p, PANEL_SCALE_XMIN, 7.0);
    SetCtrlVal(p, PANEL_SCALE_YMAX, 8.0);
    const std::string file = write("scaling/nul.scl", std::string("xaxis minimum : -1\nyaxis maximum : 2.5") + '\0' +
                                                          "e+01\n");
    std::string name = file;
    reports.clear();
    SetScaleSettingsFromFile(name);
    double v = 0;
    GetCtrlVal(p, PANEL_SCALE_XMIN, &v);
    EXPECT_DOUBLE_EQ(v, 7.0);
    GetCtrlVal(p, PANEL_SCALE_YMAX, &v);
    EXPECT_DOUBLE_EQ(v, 8.0);
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_NE(reports[0].message.find("line 2 of " + file + " holds a NUL byte"), std::string::npos)
        << reports[0].message;
}
