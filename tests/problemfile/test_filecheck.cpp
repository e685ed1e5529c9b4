// The check of referenced files in its three modes, and the lines of its panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/panels.h"
#include "deffixtures.h"
#include "panel_ids.h"
#include "physics/spectrum.h"
#include "problemfile/lifecycle.h"
#include "model/globals.h"

namespace {

using namespace deftest;
namespace fs = std::filesystem;

// The result starts at -1, which no expectation here accepts, so an attribute that was not read
// fails a test instead of passing for 0 or 1.
int Attr(int control, CtrlAttr attr) {
    int v = -1;
    GetCtrlAttribute(PanelHandle(PanelId::checkfiles), control, attr, &v);
    return v;
}
int Value(int control) {
    int v = -1;
    GetCtrlVal(PanelHandle(PanelId::checkfiles), control, &v);
    return v;
}
std::string BoxText(int control) {
    std::string s;
    GetTextBoxLine(PanelHandle(PanelId::checkfiles), control, 0, &s);
    return s;
}

// The fixture for the check of files. The check works on global records (wp, secondwp, zonnecel)
// and on the panels, so SetUp puts all of these in a state with no missing file, and each test
// then adds the references it needs. Popups are collected in popups_ and refreshes of a working
// point in calls_, and the tests compare both with what the check should have done.
class FileCheckTest : public DefFileTest {
protected:
    // The silent fall-back's report of the missing grading file "gone.grd" of a layer.
    std::string SilentFallBack(const std::string& layer, const std::string& description) const {
        // The path is the bare name completed with the grading folder and put in platform form, so
        // the whole message can be compared as one string.
        return "Layer " + layer + ": " + description + " " + ToPlatformPath(Path("grading/gone.grd")) +
               " not found; grading set to Linear between the end values of its line";
    }
    void SetUp() override {
        ResetUserInterface();
        DefFileTest::SetUp();
        for (const char* sub : {"spectrum", "generation", "optcapt"}) fs::create_directories(dir_ / sub);
        // Both working points start on this spectrum, so it has to exist. Without it they would
        // add missing files of their own and the exact counts below would no longer hold.
        Create("spectrum/" + std::string(STANDARD_SPECTRUM_FILE), "300 1\n");
        // Each popup is recorded. A file selection returns whatever answer_ holds at that moment,
        // so a test changes answer_ just before it presses a browse button. Other kinds of popup
        // get a default answer.
        SetPopupResponder([this](const PopupRequest& r) {
            popups_.push_back(r);
            if (r.kind == PopupKind::FileSelect) return answer_;
            return PopupAnswer{};
        });
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        InitialisePanels();
        problemLifecycleHooks = ProblemLifecycleHooks{};
        // The hook only records its arguments, so a test sees that a refresh was asked for without
        // the refresh itself running. It captures this, which is why TearDown has to clear the
        // hooks before the fixture goes away.
        problemLifecycleHooks.dimCutoffWavelength = [this](int panel, int control, int event, void*, int, int ed2) {
            calls_.push_back({panel, control, event, ed2});
            return 0;
        };
        // Both hooks share one recorder, so calls_ does not say which of them ran. The tests tell
        // the entries apart by panel and control.
        problemLifecycleHooks.dimGenerationFile = problemLifecycleHooks.dimCutoffWavelength;
        InitialiseWorkPoint(wp);
        InitialiseWorkPoint(secondwp);
        // Set after InitialiseWorkPoint, so that these values are the ones that stand when a test
        // begins: a spectrum that exists and no generation file.
        wp.spectrumFile = secondwp.spectrumFile = STANDARD_SPECTRUM_FILE;
        wp.generationFromFile = secondwp.generationFromFile = 0;
        InitialiseCellDefinition(zonnecel);
        // With no cell set here, the check works on the global zonnecel, which is the cell the
        // tests fill and inspect.
        SetCellUnderFileCheck(nullptr);
        IPV_Mode = 0;
    }
    // The hooks hold a pointer to this fixture, and ErrorMessageMode is a global that some tests
    // switch to append mode. Both are put back here so that nothing carries over into the next
    // test, even if this one ended early.
    void TearDown() override {
        problemLifecycleHooks = ProblemLifecycleHooks{};
        ErrorMessageMode = ERROR_MODE_SCREEN;
        ResetUserInterface();
        DefFileTest::TearDown();
    }
    // A one-layer device whose band gap and a defect density come from grading files, with a
    // filter file on the left contact.
    void MissingFilesDevice() {
        // Three references by bare name: the Eg grading, the grading of the defect density and the
        // filter. Law 12 is what makes a profile take its values from gradingFile, and a filter
        // file counts when the filter is on and wavelengthIndependent is 0. They are missing only
        // as long as the test does not create them.
        zonnecel.numberOfLayers = 1;
        LayerParameters& l = zonnecel.layer[0];
        l.name = "absorber";
        l.compositionMode = 1;
        l.material.Eg.law = 12;
        l.material.Eg.gradingFile = "eg.grd";
        l.srhteller = 1;
        l.srh[0][0].Nt.law = 12;
        l.srh[0][0].Nt.gradingFile = "nt.grd";
        zonnecel.leftContact.filterOn = 1;
        zonnecel.leftContact.wavelengthIndependent = 0;
        zonnecel.leftContact.filterfile = "glass.ftr";
    }
    // The arguments of one hook call that the tests look at. eventData2 is the last argument, in
    // which the check passes its mode.
    struct Call {
        int panel, control, event, eventData2;
    };
    // Returned for each file selection. The default value stands for a cancelled dialog.
    PopupAnswer answer_;
    std::vector<Call> calls_;
};

TEST_F(FileCheckTest, EveryFileFoundNeedsNoPanel) {
    MissingFilesDevice();
    Create("grading/eg.grd", "0 1\n");
    Create("grading/nt.grd", "0 1\n");
    Create("filter/glass.ftr", "300 0.9\n");
    // No user action is queued, so the interactive mode has to finish without waiting on the
    // panel.
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 1);
    EXPECT_EQ(AllFilesFound, 1);
    EXPECT_TRUE(popups_.empty());
    // The lookup completes a bare name with its folder, in the record itself.
    EXPECT_EQ(ToPlatformPath(zonnecel.layer[0].material.Eg.gradingFile), ToPlatformPath(Path("grading/eg.grd")));
}

TEST_F(FileCheckTest, CountOnlyCountsAndChangesNothing) {
    MissingFilesDevice();
    wp.generationFromFile = 1;
    wp.generationFile = "gone.gen";
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_COUNT_ONLY), 0);
    // One generation file plus the three references of the device: 1 + 3 = 4. The spectra of both
    // working points exist and add nothing.
    EXPECT_EQ(NumberOfFilesNotFound, 4);
    EXPECT_EQ(AllFilesFound, 0);
    EXPECT_EQ(wp.generationFromFile, 1);
    EXPECT_EQ(zonnecel.layer[0].material.Eg.law, 12);
    EXPECT_EQ(zonnecel.layer[0].srh[0][0].Nt.law, 12);
    EXPECT_EQ(zonnecel.leftContact.wavelengthIndependent, 0);
    // Counting does not ask for a refresh of the working point's panel either.
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(popups_.empty());
}

TEST_F(FileCheckTest, ModesOutsideTheThreeFail) {
    for (int mode : {0, 4, -1}) {
        // Set to 1 before each call, so the 0 expected below must come from the call itself and
        // not from an earlier pass.
        AllFilesFound = 1;
        EXPECT_EQ(CanAllFilesBeFound(mode), 0);
        EXPECT_EQ(AllFilesFound, 0);
    }
}

// Seven files are missing, spread over both working points, a contact, a layer and a defect. The
// silent mode has to replace each reference by its fall-back and report it once, in a fixed order.
TEST_F(FileCheckTest, SilentFallbacksAreAppliedAndReported) {
    MissingFilesDevice();
    wp.spectrumFile = "lamp.spe";
    secondwp.generationFromFile = 1;
    secondwp.generationFile = "gone.gen";
    secondwp.spectrumFile = "also gone.spe";
    // The optical capture file below takes part in this check with IPV_Mode at 1; SetUp leaves it
    // at 0.
    IPV_Mode = 1;
    OpticalCaptureProperties& e = zonnecel.layer[0].srh[0][0].optCaptElectrons;
    e.enabled = 1;
    e.fromModel = 0;
    e.filename = "deep.opt";

    // The result is 1 and the count 0 although seven files were missing, because a reference that
    // has fallen back no longer needs its file.
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_SILENT_FALLBACK), 1);
    EXPECT_EQ(NumberOfFilesNotFound, 0);
    EXPECT_EQ(wp.spectrumFile, STANDARD_SPECTRUM_FILE);
    // The initial working point loses both its generation file and its spectrum. Once it is back
    // on the internal model it needs a spectrum, so that one is replaced as well.
    EXPECT_EQ(secondwp.generationFromFile, 0);
    EXPECT_EQ(secondwp.spectrumFile, STANDARD_SPECTRUM_FILE);
    EXPECT_EQ(zonnecel.layer[0].material.Eg.law, 1);
    EXPECT_EQ(zonnecel.layer[0].srh[0][0].Nt.law, 1);
    EXPECT_EQ(zonnecel.leftContact.wavelengthIndependent, 1);
    EXPECT_EQ(e.fromModel, 1);

    // The order matters, since the messages are compared by index: working point, initial working
    // point, contact, then the layer with its defects.
    std::vector<std::string> expected = {
        "Spectrum file " + ToPlatformPath(Path("spectrum/lamp.spe")) +
            " not found; standard VORNA AM1.5G 1 sun spectrum set",
        "Generation file (initial wp) " + ToPlatformPath(Path("generation/gone.gen")) +
            " not found; illumination mode set to internal VORNA model",
        "Spectrum file (initial wp) " + ToPlatformPath(Path("spectrum/also gone.spe")) +
            " not found; standard VORNA AM1.5G 1 sun spectrum set",
        "Filter file (left contact) " + ToPlatformPath(Path("filter/glass.ftr")) +
            " not found; switched to Filter from value",
        // A layer's grading file is reported whole, in the words of a load's fall-back.
        "Layer absorber: Eg grading file " + ToPlatformPath(Path("grading/eg.grd")) +
            " not found; grading set to Linear between the end values of its line",
        "Layer absorber defect 1: Defect density grading file " + ToPlatformPath(Path("grading/nt.grd")) +
            " not found; Nt grading set to Linear",
        "Layer absorber defect 1: Optical capture cross section file for electrons " +
            ToPlatformPath(Path("optcapt/deep.opt")) + " not found; IPV optcapt set to internal VORNA model",
    };
    // An assertion, not an expectation, because the loop below indexes both lists with the same i.
    ASSERT_EQ(popups_.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(popups_[i].title, "Error whilst checking files for existence");
        EXPECT_EQ(ToPlatformPath(popups_[i].message), expected[i]) << i;
    }
    // Each working point is refreshed once, by a count-only check of its own.
    ASSERT_EQ(calls_.size(), 2u);
    // Two files of the initial working point were replaced, yet it is refreshed once, like the
    // other: two calls in all, not three.
    EXPECT_EQ(calls_[0].panel, PanelHandle(PanelId::actie));
    EXPECT_EQ(calls_[0].control, 35);
    EXPECT_EQ(calls_[1].panel, PanelHandle(PanelId::secondwp));
    EXPECT_EQ(calls_[1].control, 23);
    // The mode travels negated in the last argument of the hook.
    for (const Call& c : calls_) EXPECT_EQ(c.eventData2, -CHECKFILES_COUNT_ONLY);
}

TEST_F(FileCheckTest, InteractiveRequestWhileLoggingFallsBackSilently) {
    MissingFilesDevice();
    // The error log is written in the working folder: keep it inside the test's folder.
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is set back right after the call,
    // before the expectations.
    fs::current_path(dir_);
    ErrorMessageMode = ERROR_MODE_APPEND;
    // No user action is queued. While messages go to the log, the interactive request must take
    // the silent route: it returns 1 with the fall-backs applied.
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 1);
    ErrorMessageMode = ERROR_MODE_SCREEN;
    fs::current_path(before);
    EXPECT_EQ(zonnecel.leftContact.wavelengthIndependent, 1);
    int isPopup = 0;
    GetPanelAttribute(PanelHandle(PanelId::checkfiles), PanelAttr::IsPopup, &isPopup);
    EXPECT_EQ(isPopup, 0);
}

TEST_F(FileCheckTest, InteractiveCheckWithNobodyToAnswerReportsEveryMissingFileAndChangesNothing) {
    MissingFilesDevice();
    // More missing files than the panel has lines for: those not listed are reported too.
    for (Profile* p : {&zonnecel.layer[0].material.chi, &zonnecel.layer[0].material.eps,
                       &zonnecel.layer[0].material.Nc, &zonnecel.layer[0].material.Nv,
                       &zonnecel.layer[0].material.mu_n, &zonnecel.layer[0].material.mu_p,
                       &zonnecel.layer[0].material.m_e, &zonnecel.layer[0].material.m_h,
                       &zonnecel.layer[0].material.v_th_n, &zonnecel.layer[0].material.v_th_p,
                       &zonnecel.layer[0].material.K_rad, &zonnecel.layer[0].material.c_n_auger}) {
        p->law = 12;
        p->gradingFile = "missing.grd";
    }
    // An empty name counts as a missing file too. It takes the first line of the panel, ahead of
    // the contact and the layer, and that is the line the queued action deals with.
    secondwp.spectrumFile = "";
    // The user deals with one line, then leaves: the wait that follows has nobody to answer it.
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][0]); });

    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 0);
    EXPECT_EQ(AllFilesFound, 0);
    int notListed = 0;
    GetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, &notListed);
    // Shows that the device really overflows the panel; otherwise the reports of unlisted files
    // would not be tested.
    EXPECT_GT(notListed, 0);
    int isPopup = 1;
    GetPanelAttribute(PanelHandle(PanelId::checkfiles), PanelAttr::IsPopup, &isPopup);
    EXPECT_EQ(isPopup, 0);

    // The line dealt with (the empty spectrum name of the initial working point) is not reported;
    // every other missing file is, once, and keeps its reference.
    EXPECT_EQ(ToPlatformPath(secondwp.spectrumFile), ToPlatformPath(Path(std::string("spectrum/") + STANDARD_SPECTRUM_FILE)));
    // There were 16 missing files: the spectrum, the filter, Eg, the twelve profiles above and the
    // defect density. One was dealt with on the panel, which leaves 15.
    EXPECT_EQ(NumberOfFilesNotFound, 15);
    ASSERT_EQ(popups_.size(), 15u);
    for (const PopupRequest& r : popups_) {
        EXPECT_EQ(r.title, "Error whilst checking files for existence");
        EXPECT_NE(r.message.find("\" not found; left as it is (nobody can answer the check of files)"),
                  std::string::npos)
            << r.message;
    }
    // Calling rfind with position 0 and comparing with 0 tests whether the message begins with the
    // given text.
    EXPECT_EQ(ToPlatformPath(popups_[0].message).rfind("Left contact: Filter file \"" +
                                                           ToPlatformPath(Path("filter/glass.ftr")) + "\"", 0),
              0u);
    EXPECT_EQ(popups_[1].message.rfind("Layer absorber: Eg grading file \"", 0), 0u);
    EXPECT_EQ(popups_.back().message.rfind("Layer absorber: defect density \"", 0), 0u);
    EXPECT_EQ(zonnecel.layer[0].material.Eg.law, 12);
    EXPECT_EQ(zonnecel.layer[0].material.c_n_auger.law, 12);
    EXPECT_EQ(zonnecel.layer[0].srh[0][0].Nt.law, 12);
    EXPECT_EQ(zonnecel.leftContact.wavelengthIndependent, 0);
}

// Every profile of a layer that may come from a grading file, in the order the check lists them,
// with the text that names its missing file. The doping was once left out of the check: a layer
// whose doping came from a missing file passed it and then ran with a doping read from nowhere.
struct GradedCase {
    // One gradable profile: the words that name it in a report, and a function that finds it in a
    // given layer. The function is a plain pointer, so the lambdas in the table cannot capture
    // anything.
    const char* description;
    Profile* (*profile)(LayerParameters&);
};
// The listing test compares reports and panel lines with this table by index, so a new entry must
// go in the place where the check lists it, not simply at the end.
const GradedCase kGradedCases[] = {
    {"Composition grading file", [](LayerParameters& l) { return &l.composition; }},
    {"Eg grading file", [](LayerParameters& l) { return &l.material.Eg; }},
    {"Chi grading file", [](LayerParameters& l) { return &l.material.chi; }},
    {"Epsilon grading file", [](LayerParameters& l) { return &l.material.eps; }},
    {"NC grading file", [](LayerParameters& l) { return &l.material.Nc; }},
    {"NV grading file", [](LayerParameters& l) { return &l.material.Nv; }},
    {"mu_n grading file", [](LayerParameters& l) { return &l.material.mu_n; }},
    {"mu_p grading file", [](LayerParameters& l) { return &l.material.mu_p; }},
    {"m_e grading file", [](LayerParameters& l) { return &l.material.m_e; }},
    {"m_h grading file", [](LayerParameters& l) { return &l.material.m_h; }},
    {"v_thn grading file", [](LayerParameters& l) { return &l.material.v_th_n; }},
    {"v_thp grading file", [](LayerParameters& l) { return &l.material.v_th_p; }},
    {"R_b_to_b grading file", [](LayerParameters& l) { return &l.material.K_rad; }},
    {"Auger C_n grading file", [](LayerParameters& l) { return &l.material.c_n_auger; }},
    {"Auger C_p grading file", [](LayerParameters& l) { return &l.material.c_p_auger; }},
    {"NA grading file", [](LayerParameters& l) { return &l.material.Na; }},
    {"ND grading file", [](LayerParameters& l) { return &l.material.Nd; }},
};

TEST_F(FileCheckTest, EveryMissingGradingFileOfALayerIsCountedAndFallsBackToLinear) {
    zonnecel.numberOfLayers = 1;
    zonnecel.layer[0].name = "absorber";
    for (const GradedCase& c : kGradedCases) {
        SCOPED_TRACE(c.description);
        // The device is initialised anew for each case, so that one file is missing at a time and
        // the count must be 1. This also resets the number of layers, which is therefore set
        // again.
        InitialiseCellDefinition(zonnecel);
        zonnecel.numberOfLayers = 1;
        Profile& p = *c.profile(zonnecel.layer[0]);
        p.law = 12;
        p.gradingFile = "gone.grd";
        EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_COUNT_ONLY), 0);
        EXPECT_EQ(NumberOfFilesNotFound, 1);
        EXPECT_EQ(p.law, 12);

        popups_.clear();
        EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_SILENT_FALLBACK), 1);
        EXPECT_EQ(p.law, 1);
        ASSERT_EQ(popups_.size(), 1u);
        // The name is taken from the layer as it is now, since the initialisation above may have
        // changed the one set at the start of the test.
        EXPECT_EQ(popups_[0].message, SilentFallBack(zonnecel.layer[0].name, c.description));

        // A file that is there passes.
        Create("grading/there.grd", "0 1\n");
        // The fall-back has set the law to 1, so it has to be 12 again before the file is looked
        // for.
        p.law = 12;
        p.gradingFile = "there.grd";
        EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_COUNT_ONLY), 1);
    }
}

TEST_F(FileCheckTest, MissingGradingFilesOfALayerAreListedInTheirOwnOrderUnderOneHeading) {
    zonnecel.numberOfLayers = 1;
    zonnecel.layer[0].name = "absorber";
    for (const GradedCase& c : kGradedCases) {
        Profile& p = *c.profile(zonnecel.layer[0]);
        p.law = 12;
        // All profiles share one file name, yet each of them must be reported: the check counts
        // references, not different files.
        p.gradingFile = "gone.grd";
    }
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_SILENT_FALLBACK), 1);
    ASSERT_EQ(popups_.size(), std::size(kGradedCases));
    for (std::size_t i = 0; i < popups_.size(); ++i)
        EXPECT_EQ(popups_[i].message, SilentFallBack("absorber", kGradedCases[i].description));

    // Listed on the panel under the layer's heading, the doping's lines among them.
    for (const GradedCase& c : kGradedCases) c.profile(zonnecel.layer[0])->law = 12;
    std::vector<std::string> lines;
    // The action runs while the interactive check waits on its panel, that is, inside the call
    // further down. The local variables it captures by reference are still alive then.
    PushUserAction([&] {
        EXPECT_EQ(Attr(PANEL_CHECKFILES_LAYER1HEADING, CtrlAttr::Visible), 1);
        // Only the lines that fit are read. They are compared below with the first entries of the
        // table, so the test does not depend on how many fit.
        for (int i = 0; i < NumberOfFilesNotFoundLines; ++i) {
            std::string text;
            GetCtrlVal(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_DESCRIPTION][i], &text);
            lines.push_back(text);
        }
        SimulateCommit(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_CLOSE);
    });
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 0);
    // Closing the panel resolves nothing, and the count covers all 17 references, listed or not.
    EXPECT_EQ(NumberOfFilesNotFound, static_cast<int>(std::size(kGradedCases)));
    // If the action had never run, the loop after this would compare nothing and pass.
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kGradedCases[i].description);
}

TEST_F(FileCheckTest, InteractiveLinesAreGroupedUnderHeadingsAndActOnTheirOwnRecords) {
    MissingFilesDevice();
    zonnecel.rightContact.filterOn = 1;
    zonnecel.rightContact.wavelengthIndependent = 0;
    // The same file name as on the left contact, so a line that found its record by name could act
    // on the wrong one.
    zonnecel.rightContact.filterfile = "glass.ftr";
    std::vector<int> tops;
    PushUserAction([&] {
        // An ASSERT inside a lambda leaves only the lambda. The test itself goes on with the next
        // queued action.
        ASSERT_EQ(NumberOfFilesNotFoundLines, 4);
        EXPECT_EQ(Value(PANEL_CHECKFILES_UNRESOLVED), 4);
        // Left contact heading at 45, its line at 70; the layer heading at 115 (25 above its
        // first line at 140) and the next line 45 lower; the right contact's line last.
        EXPECT_EQ(Attr(PANEL_CHECKFILES_LEFTHEADING, CtrlAttr::Top), 45);
        EXPECT_EQ(Attr(PANEL_CHECKFILES_LEFTHEADING, CtrlAttr::Visible), 1);
        EXPECT_EQ(Attr(PANEL_CHECKFILES_LAYER1HEADING, CtrlAttr::Top), 115);
        std::string heading;
        GetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_LAYER1HEADING, &heading);
        EXPECT_EQ(heading, "Layer 1: absorber");
        EXPECT_EQ(Attr(PANEL_CHECKFILES_RIGHTHEADING, CtrlAttr::Top), 230);
        EXPECT_EQ(Attr(PANEL_CHECKFILES_WPHEADING, CtrlAttr::Visible), 0);
        for (int i = 0; i < 4; ++i) tops.push_back(Attr(FileNotFoundControls[FILELINE_BROWSE][i], CtrlAttr::Top));
        // The two filter lines act each on their own contact.
        SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][3]);
        EXPECT_EQ(zonnecel.rightContact.wavelengthIndependent, 1);
        EXPECT_EQ(zonnecel.leftContact.wavelengthIndependent, 0);
        EXPECT_EQ(BoxText(FileNotFoundControls[FILELINE_TEXTBOX][3]),
                  "File not found. Action taken:  Switch to Filter from value");
        for (const auto& role : FileNotFoundControls) EXPECT_EQ(Attr(role[3], CtrlAttr::Dimmed), 1);
        EXPECT_EQ(Value(PANEL_CHECKFILES_UNRESOLVED), 3);
    });
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][0]); });
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][1]); });
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][2]); });

    // The popup closes by itself after the last line's action.
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 1);
    // All three remaining actions were used and none of them pressed the close button, so the
    // popup stayed up until the last line was dealt with.
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(tops, (std::vector<int>{70, 140, 185, 255}));
    EXPECT_EQ(zonnecel.layer[0].material.Eg.law, 1);
    EXPECT_EQ(zonnecel.layer[0].srh[0][0].Nt.law, 1);
    // Starts at 1, so the 0 expected below has to come from the panel.
    int isPopup = 1;
    GetPanelAttribute(PanelHandle(PanelId::checkfiles), PanelAttr::IsPopup, &isPopup);
    EXPECT_EQ(isPopup, 0);
}

TEST_F(FileCheckTest, FilesBeyondThePanelAreCountedAndTheRecheckRebuildsIt) {
    // Every quantity of three layers graded from missing files: more lines than fit.
    zonnecel.numberOfLayers = 3;
    // Three layers with five profiles each give the 15 missing files that the sums below rest on.
    for (int l = 0; l < 3; ++l) {
        MaterialParameters& m = zonnecel.layer[l].material;
        for (Profile* p : {&m.Eg, &m.chi, &m.eps, &m.Nc, &m.Nv}) {
            p->law = 12;
            p->gradingFile = "missing.grd";
        }
    }
    int height = 0;
    GetPanelAttribute(PanelHandle(PanelId::checkfiles), PanelAttr::Height, &height);
    int listed = 0;
    int notListed = 0;
    PushUserAction([&] {
        listed = NumberOfFilesNotFoundLines;
        notListed = Value(PANEL_CHECKFILES_NOTLISTED);
        EXPECT_EQ(Attr(PANEL_CHECKFILES_NOTLISTED, CtrlAttr::Visible), 1);
        EXPECT_EQ(Attr(PANEL_CHECKFILES_RECHECK, CtrlAttr::Visible), 1);
        EXPECT_EQ(Value(PANEL_CHECKFILES_UNRESOLVED), listed);
        // Dealing with a listed line while others were not listed keeps the popup up.
        SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][0]);
        // The number shown as not listed falls by one although the file dealt with was a listed
        // one.
        EXPECT_EQ(Value(PANEL_CHECKFILES_NOTLISTED), notListed - 1);
        SimulateCommit(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_RECHECK);
    });
    int relisted = -1;
    PushUserAction([&] {
        // After the recheck the split between listed and unlisted files may differ, so only their
        // sum is tested: 15 less the one dealt with is 14.
        relisted = Value(PANEL_CHECKFILES_UNRESOLVED) + Value(PANEL_CHECKFILES_NOTLISTED);
        SimulateCommit(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_CLOSE);
    });
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 0);
    EXPECT_GT(listed, 0);
    EXPECT_EQ(listed + notListed, 15);
    // Lines stay inside the panel: the lowest line is no lower than the height less 80.
    EXPECT_LE(45 * listed + 25 * 2, height - 80 + 45);
    EXPECT_EQ(relisted, 14);
    EXPECT_EQ(NumberOfFilesNotFound, 14);
    EXPECT_EQ(AllFilesFound, 0);
}

TEST_F(FileCheckTest, BrowseReplacesTheFileAndCancelKeepsTheLineOpen) {
    MissingFilesDevice();
    // Without the filter and the defect only the Eg file is missing, so the panel has a single
    // line.
    zonnecel.leftContact.filterOn = 0;
    zonnecel.layer[0].srhteller = 0;
    fs::create_directories(dir_ / "elsewhere");
    Create("elsewhere/eg new.grd", "0 1\n");
    PushUserAction([&] {
        ASSERT_EQ(NumberOfFilesNotFoundLines, 1);
        answer_ = PopupAnswer{};   // cancelled
        SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_BROWSE][0]);
        // The line's action button is still enabled after a cancelled dialog, so the user can
        // browse again or take the fall-back.
        EXPECT_EQ(Attr(FileNotFoundControls[FILELINE_ACTION][0], CtrlAttr::Dimmed), 0);
        ASSERT_FALSE(popups_.empty());
        // This reference points into popups_, and the next browse adds an entry that may move the
        // vector's storage. It must not be used after the second commit below.
        const PopupRequest& r = popups_.back();
        EXPECT_EQ(r.title, "Select a valid composition grading file");
        EXPECT_EQ(r.defaultFileSpec, "*.grd");
        EXPECT_EQ(ToPlatformPath(r.defaultDirectory), ToPlatformPath(Path("grading")));
        answer_ = PopupAnswer{1, {Path("elsewhere/eg new.grd")}, ""};
        SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_BROWSE][0]);
    });
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 1);
    // The chosen file lies outside the grading folder, so its full path is stored. The law stays
    // 12, because the profile still reads a file, only another one.
    EXPECT_EQ(zonnecel.layer[0].material.Eg.gradingFile, Path("elsewhere/eg new.grd"));
    EXPECT_EQ(zonnecel.layer[0].material.Eg.law, 12);
    // The outcome text is bounded to 120 characters.
    EXPECT_EQ(BoxText(FileNotFoundControls[FILELINE_TEXTBOX][0]),
              ("Unfound file replaced with:  " + Path("elsewhere/eg new.grd")).substr(0, 120));
}

TEST_F(FileCheckTest, GenerationFallbackOfTheWorkPointAlsoReplacesAMissingSpectrum) {
    wp.generationFromFile = 1;
    wp.generationFile = "gone.gen";
    // The panel shows the lost name too, so the test can see that the fall-back updates the
    // control as well as the record.
    SetCtrlVal(PanelHandle(PanelId::actie), 36, "lost.spe");
    wp.spectrumFile = "lost.spe";
    PushUserAction([] {
        // Two files are missing but one line is listed: the spectrum is not looked for while the
        // generation comes from a file. It matters only once the action switches to the internal
        // model.
        ASSERT_EQ(NumberOfFilesNotFoundLines, 1);
        SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][0]);
    });
    EXPECT_EQ(CanAllFilesBeFound(CHECKFILES_INTERACTIVE), 1);
    EXPECT_EQ(wp.generationFromFile, 0);
    EXPECT_EQ(wp.spectrumFile, STANDARD_SPECTRUM_FILE);
    std::string shown;
    GetCtrlVal(PanelHandle(PanelId::actie), 36, &shown);
    EXPECT_EQ(shown, STANDARD_SPECTRUM_FILE);
    int sw = -1;
    // The switch is compared only if the control can be read as an integer, which a result of 0
    // tells.
    if (GetCtrlVal(PanelHandle(PanelId::actie), 34, &sw) == 0) {
        EXPECT_EQ(sw, 0);
    }
}

// An empty spectrum file is there: it is not replaced by the standard spectrum, in either mode,
// and the spectrum reader then refuses it naming it, so no calculation runs on other light.
TEST_F(FileCheckTest, AnEmptySpectrumFileIsNotReplacedByTheStandardOne) {
    const std::string empty = Create("spectrum/empty.spe", "");
    for (int mode : {CHECKFILES_SILENT_FALLBACK, CHECKFILES_INTERACTIVE}) {
        SCOPED_TRACE(mode);
        popups_.clear();
        // Set again for each mode, because the lookup replaces the bare name in the record with
        // its full path.
        wp.spectrumFile = "empty.spe";
        wp.generationFromFile = 0;
        EXPECT_EQ(CanAllFilesBeFound(mode), 1);
        EXPECT_EQ(ToPlatformPath(wp.spectrumFile), ToPlatformPath(empty));
        // The streamed message is evaluated only when the expectation fails, so popups_[0] is not
        // touched while the list is empty.
        EXPECT_TRUE(popups_.empty()) << popups_[0].message;
    }
    // Nor when the working point falls back from a missing generation file to its spectrum.
    wp.generationFromFile = 1;
    wp.generationFile = "gone.gen";
    wp.spectrumFile = "empty.spe";
    ErrorMessageMode = ERROR_MODE_APPEND;
    CanAllFilesBeFound(CHECKFILES_SILENT_FALLBACK);
    ErrorMessageMode = ERROR_MODE_SCREEN;
    EXPECT_EQ(wp.generationFromFile, 0);
    EXPECT_EQ(ToPlatformPath(wp.spectrumFile), ToPlatformPath(empty));

    popups_.clear();
    wp.dark = 0;
    std::vector<double> w, power;
    // A result of zero or less is the reader's refusal. The popup may name the file in either form
    // of its path, so both are accepted.
    EXPECT_LE(bepaal_spectrum(wp, w, power), 0);
    EXPECT_TRUE(Shown(ToPlatformPath(empty)) || Shown(empty));
}

TEST_F(FileCheckTest, ButtonsOfNoLineDoNothing) {
    // With no lines on the panel no control belongs to a line, so the lookup gives -1. Both
    // callbacks must then return 0 without acting on a record or opening a dialog.
    NumberOfFilesNotFoundLines = 0;
    EXPECT_EQ(DetermineNumberOfUnknownFile(12345), -1);
    EXPECT_EQ(SetToModel(PanelHandle(PanelId::checkfiles), 12345, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(BrowseForFile(PanelHandle(PanelId::checkfiles), 12345, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_TRUE(popups_.empty());
}

}  // namespace
