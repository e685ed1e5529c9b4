// The file choices of the device editors and the rule that optical capture and generation from a
// G(x) file exclude each other.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/editorfiles.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "results/panelhandles.h"
#include "shell_fixture.h"

namespace {

class EditorFiles : public StartedShell {
protected:
    // A file control of an editor: the action panel's generation-file box stands in for every one of them
    // (the panel is loaded by the set-up, after the fixture is made).
    int panel = 0;
    const int control = PANEL_ACTIE_GENERATIONFILE;
    PopupAnswer answer;
    std::vector<PopupRequest> asked;

    void SetUp() override {
        StartedShell::SetUp();
        panel = actiepanelhandle;
        SetPopupResponder([this](const PopupRequest& r) {
            asked.push_back(r);
            return answer;
        });
        SetCtrlVal(panel, control, "before.abs");
    }
    std::string Shown() const {
        std::string s;
        GetCtrlVal(panel, control, &s);
        return s;
    }
};

struct PopupCase {
    const char* name;
    std::function<int(int, int)> choose;
    const char* folder;
    const char* pattern;
    const char* title;
};

TEST_F(EditorFiles, EachPopupOpensOnItsFolderWithItsPatternAndTitle) {
    const PopupCase cases[] = {
        {"absorption A", [](int p, int c) { return SelectAbsorptionFile(p, c, 0); }, "absorption", "*.abs",
         "Select absorption file for pure material A"},
        {"absorption B", [](int p, int c) { return SelectAbsorptionFile(p, c, 1); }, "absorption", "*.abs",
         "Select absorption file for pure material B"},
        {"grading", [](int p, int c) { return SelectGradingFile(p, c, "band gap Eg (eV)"); }, "grading", "*.grd",
         "Select a grading file for: band gap Eg (eV)"},
        {"filter", [](int p, int c) { return SelectFilterFile(p, c); }, "filter", "*.ftr", "Select a Filter File"},
        {"optical capture", [](int p, int c) { return SelectOpticalCaptureFile(p, c); }, "optcapt", "*.opt",
         "Select a File with Optical Capture Data"},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answer = PopupAnswer{VAL_EXISTING_FILE_SELECTED, {"/data/chosen" + std::string(c.pattern + 1)}, ""};
        EXPECT_EQ(c.choose(panel, control), 1);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, PopupKind::FileSelect);
        EXPECT_EQ(asked[0].title, c.title);
        EXPECT_EQ(asked[0].defaultFileSpec, c.pattern);
        EXPECT_EQ(asked[0].defaultDirectory, MakePathname(GetProjectDir(), c.folder));
        EXPECT_TRUE(asked[0].allowCancel);
        EXPECT_EQ(Shown(), "/data/chosen" + std::string(c.pattern + 1));
        SetCtrlVal(panel, control, "before.abs");
    }
}

TEST_F(EditorFiles, CancelAndANewNameLeaveTheControlAsItWas) {
    for (int result : {VAL_NO_FILE_SELECTED, VAL_NEW_FILE_SELECTED}) {
        answer = PopupAnswer{result, {"/data/typed.abs"}, ""};
        EXPECT_EQ(SelectAbsorptionFile(panel, control, 0), 0) << result;
        EXPECT_EQ(Shown(), "before.abs") << result;
    }
}

TEST_F(EditorFiles, OpticalCaptureAsksWhileGenerationComesFromAFile) {
    // Generation from file off: no question.
    Generation_Mode = 0;
    IPV_Mode = 0;
    EXPECT_TRUE(AllowOpticalCapture(true));
    EXPECT_EQ(IPV_Mode, 1);
    EXPECT_TRUE(asked.empty());

    // Declined: optical capture stays off and the generation file stays.
    Generation_Mode = 1;
    wp.generationFromFile = 1;
    SetCtrlVal(actiepanelhandle, PANEL_ACTIE_GENFROMFILE, 1);
    answer = PopupAnswer{0, {}, ""};
    EXPECT_FALSE(AllowOpticalCapture(true));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PopupKind::Confirm);
    EXPECT_EQ(asked[0].title, "Warning: IPV and generation-input file cannot be active together");
    EXPECT_EQ(IPV_Mode, 0);
    EXPECT_EQ(Generation_Mode, 1);
    EXPECT_EQ(I(actiepanelhandle, PANEL_ACTIE_GENFROMFILE), 1);

    // Confirmed: the action panel goes back to the spectrum.
    answer = PopupAnswer{1, {}, ""};
    EXPECT_TRUE(AllowOpticalCapture(true));
    EXPECT_EQ(IPV_Mode, 1);
    EXPECT_EQ(Generation_Mode, 0);
    EXPECT_EQ(wp.generationFromFile, 0);
    EXPECT_EQ(I(actiepanelhandle, PANEL_ACTIE_GENFROMFILE), 0);

    // Switching it off on one defect never clears it for the others.
    EXPECT_FALSE(AllowOpticalCapture(false));
    EXPECT_EQ(IPV_Mode, 1);
}

}  // namespace
