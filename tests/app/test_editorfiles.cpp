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
        panel = PanelHandle(PanelId::actie);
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
    PanelId panel;       // the editor panel of the field (the action panel stands in for the helpers)
    int field;          // where the chosen path shows
    std::function<int(int, int)> choose;   // (panel, field): what the user's click runs
    const char* folder;
    const char* pattern;
    const char* title;
};

TEST_F(EditorFiles, EachPopupOpensOnItsFolderWithItsPatternAndTitle) {
    const auto click = [](CtrlCallback cb, int button) {
        return [cb, button](int p, int) { return cb(p, button, EVENT_LEFT_CLICK, nullptr, 0, 0); };
    };
    const PopupCase cases[] = {
        {"absorption A", PanelId::actie, control, [](int p, int c) { return SelectAbsorptionFile(p, c, 0); },
         "absorption", "*.abs", "Select absorption file for pure material A"},
        {"absorption B", PanelId::actie, control, [](int p, int c) { return SelectAbsorptionFile(p, c, 1); },
         "absorption", "*.abs", "Select absorption file for pure material B"},
        {"grading", PanelId::actie, control,
         [](int p, int c) { return SelectGradingFile(p, c, "band gap Eg (eV)"); }, "grading", "*.grd",
         "Select a grading file for: band gap Eg (eV)"},
        {"filter", PanelId::contact, PANEL_CONTACT_FILTERFILE, click(SelectFilterFile, PANEL_CONTACT_FILTERBROWSE),
         "filter", "*.ftr", "Select a Filter File"},
        {"optical capture, electrons", PanelId::defectdef, PANEL_DEFECTDEF_FILEN,
         click(SelectOpticalCaptureFile, PANEL_DEFECTDEF_BROWSEN), "optcapt", "*.opt",
         "Select a File with Optical Capture Data"},
        {"optical capture, holes", PanelId::defectdef, PANEL_DEFECTDEF_FILEP,
         click(SelectOpticalCaptureFile, PANEL_DEFECTDEF_BROWSEP), "optcapt", "*.opt",
         "Select a File with Optical Capture Data"},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const int p = PanelHandle(c.panel);
        SetCtrlVal(p, c.field, "before");
        const std::string chosen = "/data/chosen" + std::string(c.pattern + 1);
        answer = PopupAnswer{VAL_EXISTING_FILE_SELECTED, {chosen}, ""};
        c.choose(p, c.field);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, PopupKind::FileSelect);
        EXPECT_EQ(asked[0].title, c.title);
        EXPECT_EQ(asked[0].defaultFileSpec, c.pattern);
        EXPECT_EQ(asked[0].defaultDirectory, MakePathname(GetProjectDir(), c.folder));
        EXPECT_TRUE(asked[0].allowCancel);
        std::string shown;
        GetCtrlVal(p, c.field, &shown);
        EXPECT_EQ(shown, chosen);
        // Cancelled, or a name typed for a file that does not exist: the field keeps what it showed.
        for (int result : {VAL_NO_FILE_SELECTED, VAL_NEW_FILE_SELECTED}) {
            answer = PopupAnswer{result, {"/data/typed" + std::string(c.pattern + 1)}, ""};
            c.choose(p, c.field);
            GetCtrlVal(p, c.field, &shown);
            EXPECT_EQ(shown, chosen) << result;
        }
    }
}

// The filter popup opens on a left click only and swallows every event, so that the click that opened
// it goes no further; the optical-capture popup opens on a left click only too.
TEST_F(EditorFiles, TheBrowseButtonsActOnALeftClickOnly) {
    answer = PopupAnswer{VAL_EXISTING_FILE_SELECTED, {"/data/chosen.ftr"}, ""};
    for (int event : {EVENT_COMMIT, EVENT_RIGHT_CLICK, EVENT_LEFT_DOUBLE_CLICK})
        EXPECT_EQ(SelectFilterFile(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE, event, nullptr, 0, 0), 1) << event;
    EXPECT_EQ(SelectOpticalCaptureFile(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_BROWSEN, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(SelectFilterFile(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE, EVENT_LEFT_CLICK, nullptr, 0, 0), 1);
    EXPECT_EQ(asked.size(), 1u);
    // A path longer than a file name may be is not put into the field.
    SetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFILE, "before.ftr");
    answer = PopupAnswer{VAL_EXISTING_FILE_SELECTED, {"/" + std::string(300, 'a') + ".ftr"}, ""};
    SelectFilterFile(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE, EVENT_LEFT_CLICK, nullptr, 0, 0);
    std::string shown;
    GetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFILE, &shown);
    EXPECT_EQ(shown, "before.ftr");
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
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, 1);
    answer = PopupAnswer{0, {}, ""};
    EXPECT_FALSE(AllowOpticalCapture(true));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PopupKind::Confirm);
    EXPECT_EQ(asked[0].title, "Warning: IPV and generation-input file cannot be active together");
    EXPECT_EQ(IPV_Mode, 0);
    EXPECT_EQ(Generation_Mode, 1);
    EXPECT_EQ(I(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE), 1);

    // Confirmed: the action panel goes back to the spectrum.
    answer = PopupAnswer{1, {}, ""};
    EXPECT_TRUE(AllowOpticalCapture(true));
    EXPECT_EQ(IPV_Mode, 1);
    EXPECT_EQ(Generation_Mode, 0);
    EXPECT_EQ(wp.generationFromFile, 0);
    EXPECT_EQ(I(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE), 0);

    // Switching it off on one defect never clears it for the others.
    EXPECT_FALSE(AllowOpticalCapture(false));
    EXPECT_EQ(IPV_Mode, 1);
}

}  // namespace
