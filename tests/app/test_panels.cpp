// Panel loading at start-up, the panel-size file and font scaling.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/working_folder.h"
#include "app/panels.h"
#include "model/version.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace fs = std::filesystem;

namespace {

class PanelsTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        ResetUserInterface();
        SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
        dir = OwnTestPath("vorna_panels_");
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetProjectDir(dir.string());
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
    }
    void TearDown() override {
        ResetUserInterface();
        SetProjectDir("");
        SetSystemClock(nullptr);
        SetComputerName("");
        fs::remove_all(dir);
    }
    void WritePanelSizes(const std::vector<std::string>& lines) {
        std::ofstream out(dir / PANELSIZE_FILE_NAME, std::ios::binary);
        for (const auto& l : lines) out << l << "\n";
    }
    std::vector<std::string> ReadPanelSizeLines() {
        std::ifstream in(dir / PANELSIZE_FILE_NAME, std::ios::binary);
        std::vector<std::string> lines;
        std::string l;
        while (std::getline(in, l)) lines.push_back(l);
        return lines;
    }
    // Applies a panel-size file to the loaded panels, as start-up does.
    void Apply(const std::vector<std::string>& lines) {
        WritePanelSizes(lines);
        int f = OpenFile((dir / PANELSIZE_FILE_NAME).string(), FileAccess::Read);
        ASSERT_GT(f, 0);
        scales = PanelScales{};
        scales.numberOfPanels = 50;
        scales.handle.assign(50, 0);
        scales.scale.assign(50, 1.0);
        SetPanelDimensions(f, &scales);
        CloseFile(f);
        SetTextAppearancesAllPanels(&scales);
    }
    struct Geometry {
        int width, height, left, top;
    };
    Geometry Of(int panel) {
        Geometry g{};
        GetPanelAttribute(panel, PanelAttr::Width, &g.width);
        GetPanelAttribute(panel, PanelAttr::Height, &g.height);
        GetPanelAttribute(panel, PanelAttr::Left, &g.left);
        GetPanelAttribute(panel, PanelAttr::Top, &g.top);
        return g;
    }
};

constexpr int C = VAL_AUTO_CENTER;

TEST_F(PanelsTest, InitialisePanelsLoadsAndTitlesAllFifty) {
    VERSION = "VORNA 3.3.03 BRENNIX: Version /opt/vorna, dated 05-06-2021, 09:07:02";
    InitialisePanels();
    std::set<int> handles;
    for (const auto& e : PanelTable()) {
        EXPECT_GT(e.handle, 0) << e.resource;
        handles.insert(e.handle);
        int resource = 0;
        GetPanelAttribute(e.handle, PanelAttr::ResourceNumber, &resource);
        EXPECT_EQ(e.resource, resource);
    }
    EXPECT_EQ(50u, handles.size());
    EXPECT_EQ(50, scales.numberOfPanels);

    std::string title;
    GetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Title, &title);
    EXPECT_EQ("VORNA 3.3.03 Action Panel", title);
    GetPanelAttribute(PanelHandle(PanelId::CDiagnose), PanelAttr::Title, &title);
    EXPECT_EQ("VORNA 3.3.03 Numerical Diagnostics Panel", title);
    GetPanelAttribute(PanelHandle(PanelId::savegenerationdata), PanelAttr::Title, &title);
    EXPECT_EQ(std::string::npos, title.find("VORNA")) << "this panel keeps the title of the panel file";

    // Load order: the energy-band panel first, the diagnostics panel last.
    EXPECT_EQ(PanelHandle(PanelId::eb), GetFirstPanel());
    int last = 0;
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) last = p;
    EXPECT_EQ(PanelHandle(PanelId::CDiagnose), last);

    std::string version;
    GetCtrlVal(PanelHandle(PanelId::info), PANEL_INFO_VERSION, &version);
    EXPECT_EQ(VERSION, version);
    for (int c : {PANEL_ACTIE_NPOINTS_IV, PANEL_ACTIE_NPOINTS_CV, PANEL_ACTIE_NPOINTS_CF, PANEL_ACTIE_NPOINTS_QE,
                  PANEL_ACTIE_NPOINTS_MIS}) {
        ASSERT_EQ(0, SetCtrlVal(PanelHandle(PanelId::actie), c, 5000));
        int v = 0;
        GetCtrlVal(PanelHandle(PanelId::actie), c, &v);
        EXPECT_EQ(2001, v) << c;
    }
    struct Visibility {
        int panel, control, visible;
    };
    for (const auto& v : std::vector<Visibility>{{PanelHandle(PanelId::editmenu), 2, 1},
                                                 {PanelHandle(PanelId::numerical), 21, 0},
                                                 // the references heading, shown with its rings while
                                                 // their change is allowed (the default)
                                                 {PanelHandle(PanelId::cell), 30, 1},
                                                 {PanelHandle(PanelId::morenumerical), 9, 0},
                                                 {PanelHandle(PanelId::layerdef), 131, 0},
                                                 {PanelHandle(PanelId::actie), 8, 0}}) {
        int visible = -1;
        EXPECT_EQ(0, GetCtrlAttribute(v.panel, v.control, CtrlAttr::Visible, &visible));
        EXPECT_EQ(v.visible, visible) << v.control;
    }
    // Without a panel-size file every font is at its unscaled size.
    int size = 0;
    GetCtrlAttribute(PanelHandle(PanelId::actie), 46, CtrlAttr::LabelPointSize, &size);
    EXPECT_EQ(14, size);
    GetCtrlAttribute(PanelHandle(PanelId::actie), 81, CtrlAttr::TextPointSize, &size);
    EXPECT_EQ(17, size);
    GetCtrlAttribute(PanelHandle(PanelId::info), PANEL_INFO_VERSION, CtrlAttr::TextPointSize, &size);
    EXPECT_EQ(15, size);
    int scaled = 0;
    GetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::ScaleContentsOnResize, &scaled);
    EXPECT_EQ(1, scaled);
}

TEST_F(PanelsTest, PanelSizeLinesOnALargeScreen) {
    SetScreenSize(1920, 1080);
    InitialisePanels();
    struct Case {
        std::string line;
        Geometry expected;
    };
    std::vector<Case> cases = {
        {"actie\t1000\t700\t100\t50\t820\t330", {1000, 700, 100, 50}},
        {"actie\t1000\t700\t460\t203\t460\t177", {1000, 700, C, C}},   // margins equal: centred
        {"actie\t1000\t700\t459\t203\t461\t177", {1000, 700, 459, C}}, // margins differ by 2: placed
        {"actie\t1000\t700\t-1\t-1\t-1\t-1", {1000, 700, C, C}},
    };
    for (const auto& c : cases) {
        Apply({"The panelsizes in pixels as on the compiling computer", "DO NOT EDIT THIS FILE", "", c.line});
        Geometry g = Of(PanelHandle(PanelId::actie));
        EXPECT_EQ(c.expected.width, g.width) << c.line;
        EXPECT_EQ(c.expected.height, g.height) << c.line;
        EXPECT_EQ(c.expected.left, g.left) << c.line;
        EXPECT_EQ(c.expected.top, g.top) << c.line;
        EXPECT_EQ(PanelHandle(PanelId::actie), scales.handle[0]);
        EXPECT_EQ(1.0, scales.scale[0]);
    }
}

TEST_F(PanelsTest, PanelTooLargeIsScaledAndItsFontsFollow) {
    SetScreenSize(1280, 720);
    InitialisePanels();
    Apply({"actie\t1000\t800\t100\t50\t180\t100"});
    Geometry g = Of(PanelHandle(PanelId::actie));
    EXPECT_EQ(900, g.width);
    EXPECT_EQ(720, g.height);
    EXPECT_EQ(101, g.left);   // trunc(272 * 100 / 280) + 4
    EXPECT_EQ(C, g.top);      // trunc(-110 * 50 / 150) + 26 is negative
    EXPECT_DOUBLE_EQ(0.9, scales.scale[0]);
    int label = 0, text = 0, generic = 0;
    GetCtrlAttribute(PanelHandle(PanelId::actie), 46, CtrlAttr::LabelPointSize, &label);
    GetCtrlAttribute(PanelHandle(PanelId::actie), 81, CtrlAttr::TextPointSize, &text);
    GetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, CtrlAttr::LabelPointSize, &generic);
    EXPECT_EQ(12, label);   // floor(0.9 * 14)
    EXPECT_EQ(15, text);    // floor(0.9 * 17)
    EXPECT_EQ(13, generic); // floor(0.9 * 15), plain numeric control
    // Another panel without a line keeps the unscaled fonts.
    GetCtrlAttribute(PanelHandle(PanelId::iv), 45, CtrlAttr::LabelPointSize, &label);
    EXPECT_EQ(13, label);
}

TEST_F(PanelsTest, CodesAreMatchedByTheirBeginningInTableOrder) {
    InitialisePanels();
    Geometry splitBefore = Of(PanelHandle(PanelId::split)), ivBefore = Of(PanelHandle(PanelId::iv));
    Apply({"ac\t600\t500\t10\t40\t1310\t540",           // the ac panel, not the action panel
           "actie\t700\t500\t20\t40\t1200\t540",
           "savgen\t300\t200\t30\t40\t1590\t840",
           "save\t310\t210\t40\t40\t1570\t830",
           "BatchFileList\t400\t300\t50\t60\t1470\t720",
           "nonsense\t1\t1\t1\t1\t1\t1",
           "iv\t500\t400",                                 // fewer than six integers
           "Screen resolution: 1920 x 1080"});
    EXPECT_EQ(600, Of(PanelHandle(PanelId::ac)).width);
    EXPECT_EQ(700, Of(PanelHandle(PanelId::actie)).width);
    EXPECT_EQ(300, Of(PanelHandle(PanelId::savegenerationdata)).width);
    EXPECT_EQ(310, Of(PanelHandle(PanelId::save)).width);
    EXPECT_EQ(400, Of(PanelHandle(PanelId::batchfilelist)).width);
    EXPECT_EQ(50, Of(PanelHandle(PanelId::batchfilelist)).left);
    EXPECT_EQ(ivBefore.width, Of(PanelHandle(PanelId::iv)).width) << "a short line is skipped";
    EXPECT_EQ(splitBefore.width, Of(PanelHandle(PanelId::split)).width);
    EXPECT_EQ(PanelHandle(PanelId::ac), scales.handle[0]);
    EXPECT_EQ(PanelHandle(PanelId::batchfilelist), scales.handle[4]);
    EXPECT_EQ(0, scales.handle[5]);
}

TEST_F(PanelsTest, DegenerateLinesNeverBreakTheStart) {
    SetScreenSize(800, 600);
    InitialisePanels();
    const Geometry ivBefore = Of(PanelHandle(PanelId::iv)), cvBefore = Of(PanelHandle(PanelId::cv));
    // Zero margins on a panel that must be scaled, zero sizes and an overlong line.
    Apply({"actie\t1000\t800\t0\t0\t0\t0", "iv\t0\t0\t1\t1\t1\t1", "cv\t300\t200\t10\t40\t" + std::string(200, '1')});
    Geometry g = Of(PanelHandle(PanelId::actie));
    EXPECT_EQ(C, g.left);
    EXPECT_EQ(C, g.top);
    EXPECT_EQ(750, g.width);   // factor min(0.8, 0.75)
    EXPECT_EQ(ivBefore.width, Of(PanelHandle(PanelId::iv)).width);
    EXPECT_EQ(cvBefore.width, Of(PanelHandle(PanelId::cv)).width);
}

TEST_F(PanelsTest, WrittenFileReadsBackToTheSamePanels) {
    SetScreenSize(1920, 1080);
    SetComputerName("LABPC");
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 8;
    when.tm_min = 5;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    SetSystemClock([t] { return t; });
    InitialisePanels();
    SetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Width, 1000);
    SetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Height, 700);
    SetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Left, 100);
    SetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Top, 50);
    SetPanelAttribute(PanelHandle(PanelId::batchfilelist), PanelAttr::Left, 2);   // beyond the left edge
    SetPanelAttribute(PanelHandle(PanelId::batchfilelist), PanelAttr::Top, 300);
    const int ivHeight = Of(PanelHandle(PanelId::iv)).height;
    SetPanelAttribute(PanelHandle(PanelId::iv), PanelAttr::Width, 1915);          // wider than the screen allows

    EXPECT_EQ(0, GetPanelDimension(PanelHandle(PanelId::actie), PANEL_ACTIE_PANELSIZES, EVENT_RIGHT_CLICK, nullptr, 0, 0));
    EXPECT_FALSE(fs::exists(dir / PANELSIZE_FILE_NAME)) << "only a commit writes the file";
    EXPECT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_PANELSIZES));

    std::vector<std::string> lines = ReadPanelSizeLines();
    ASSERT_EQ(8u + 47u, lines.size());
    EXPECT_EQ("The panelsizes in pixels as on the compiling computer", lines[0]);
    EXPECT_EQ("Format: [panelcode, width, height, leftmargin, topmargin, rightmargin, bottommargin]", lines[1]);
    EXPECT_EQ("Margin = -1 means AUTO_CENTER for leftmargin, topmargin, rightmargin and bottommargin", lines[2]);
    EXPECT_EQ("Size information written on 7-3-2024 at 8:5:9", lines[3]);
    EXPECT_EQ("On computer: LABPC", lines[4]);
    EXPECT_EQ("Screen resolution: 1920 x 1080", lines[5]);
    EXPECT_EQ("DO NOT EDIT THIS FILE", lines[6]);
    EXPECT_EQ("", lines[7]);
    EXPECT_EQ("actie\t1000\t700\t100\t50\t820\t330", lines[8]);
    EXPECT_EQ("laydef\t1310\t750\t-1\t-1\t-1\t-1", lines[9]);
    EXPECT_EQ(0u, lines[8 + 31].rfind("BatchFileList\t600\t440\t-1\t300\t-1\t340", 0)) << lines[8 + 31];
    EXPECT_EQ("iv\t1915\t" + std::to_string(ivHeight) + "\t-1\t-1\t-1\t-1", lines[8 + 17]);
    const Geometry more = Of(PanelHandle(PanelId::morenumerical));
    EXPECT_EQ("more numerical settings\t" + std::to_string(more.width) + "\t" + std::to_string(more.height) +
                  "\t-1\t-1\t-1\t-1",
              lines[8 + 46]);
    EXPECT_EQ(C, Of(PanelHandle(PanelId::batchfilelist)).left) << "writing re-centres a panel beyond the left edge";
    EXPECT_EQ(C, Of(PanelHandle(PanelId::iv)).left);

    // The next start reads the file back.
    ResetUserInterface();
    SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
    SetScreenSize(1920, 1080);
    InitialisePanels();
    Geometry a = Of(PanelHandle(PanelId::actie));
    EXPECT_EQ(1000, a.width);
    EXPECT_EQ(700, a.height);
    EXPECT_EQ(100, a.left);
    EXPECT_EQ(50, a.top);
    EXPECT_EQ(300, Of(PanelHandle(PanelId::batchfilelist)).top);
    EXPECT_EQ(C, Of(PanelHandle(PanelId::batchfilelist)).left);
}

// The panel file carries the table's resource numbers, codes, titles and load orders.
TEST_F(PanelsTest, PanelFileAgreesWithThePanelTable) {
    std::ifstream in(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& e : PanelTable()) {
        std::string code = e.code ? e.code : "-";
        std::string needle = "load=" + std::to_string(e.loadOrder) + " code=\"" + code + "\"";
        std::string panelLine = "panel " + std::to_string(e.resource) + " ";
        auto at = text.find("\n" + panelLine);
        ASSERT_NE(std::string::npos, at) << e.resource;
        std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        EXPECT_NE(std::string::npos, line.find(needle)) << line;
        if (e.title) {
            EXPECT_NE(std::string::npos, line.find(std::string("title=\"") + e.title + "\"")) << line;
        }
    }
}

}  // namespace
