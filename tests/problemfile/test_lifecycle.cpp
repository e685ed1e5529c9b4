// The life cycle of a problem through the headless panel model: loading a definition file, a new
// problem, the set-problem dialog, the information popup and the check of referenced files.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/panels.h"
#include "app/problem_commands.h"
#include "deffixtures.h"
#include "model/conversion.h"
#include "panel_ids.h"
#include "problemfile/lifecycle.h"
#include "problemfile/linereader.h"
#include "model/globals.h"

namespace {

using namespace deftest;
namespace fs = std::filesystem;

std::string TextOf(int panel, int control) {
    int lines = 0;
    GetNumTextBoxLines(panel, control, &lines);
    std::string all;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        GetTextBoxLine(panel, control, i, &line);
        all += (i ? "\n" : "") + line;
    }
    return all;
}

int IntAttr(int panel, int control, CtrlAttr attr) {
    int v = -1;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

class LifecycleTest : public DefFileTest {
protected:
    void SetUp() override {
        ResetUserInterface();
        DefFileTest::SetUp();
        for (const char* sub : {"def", "spectrum", "generation", "optcapt"}) fs::create_directories(dir_ / sub);
        std::ofstream(dir_ / "spectrum" / STANDARD_SPECTRUM_FILE) << "300\t1.0\n400\t1.0\n";
        SetPopupResponder([this](const PopupRequest& r) {
            popups_.push_back(r);
            if (r.kind == PopupKind::FileSelect && !fileAnswers_.empty()) {
                PopupAnswer a = fileAnswers_.front();
                fileAnswers_.pop_front();
                return a;
            }
            return PopupAnswer{};
        });
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        InitialisePanels();
        problemLifecycleHooks = ProblemLifecycleHooks{};
        problemLifecycleHooks.solutionsInvalidated = [this] { ++invalidated_; };
        problemLifecycleHooks.initialiseBlueButton = [this] { ++blueButton_; };
        problemLifecycleHooks.prepareCelldefPanel = [this](CellParameters&, GradingFileReads*) { ++prepared_; };
        InitialiseCellDefinition(zonnecel);
        current_cell = zonnecel;
        InitialiseWorkPoint(wp);
        InitialiseWorkPoint(secondwp);
        wp.spectrumFile = secondwp.spectrumFile = STANDARD_SPECTRUM_FILE;
        wp.generationFromFile = secondwp.generationFromFile = 0;
        // The batch's definition files are seeded from the problem set only while it holds fewer
        // than two: a batch another test left would keep its own list.
        InitialiseBatch(theBatch);
        SetCellUnderFileCheck(nullptr);
        AllFilesFound = 1;
        NumberOfFilesNotFound = 0;
    }
    void TearDown() override {
        problemLifecycleHooks = ProblemLifecycleHooks{};
        ResetUserInterface();
        DefFileTest::TearDown();
    }
    // Writes the graded fixture as a definition file in the "def" folder.
    std::string WriteFixture(const std::string& name) {
        InputParameters set = GradedFixture();
        SetGradedFixtureGlobals();
        // The last layer doped n-type, so that its flat-band contact has a definite work function.
        set.cellParas.layer[2].material.Nd = Uniform(1e23, QUANTITY_ND);
        set.cellParas.layer[2].material.Na = Uniform(1e21, QUANTITY_NA);
        const std::string path = Write(set, DefWriterKind::SaveProblem, "def/" + name);
        popups_.clear();   // the writer's warnings about the files the fixture names
        return path;
    }
    int LoadByName(const std::string& name) {
        return Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, EVENT_COMMIT,
                                  const_cast<char*>(name.c_str()), 0, 0);
    }
    void AnswerFile(const std::string& path) { fileAnswers_.push_back(PopupAnswer{1, {path}, ""}); }
    int CountPopups(const std::string& title) const {
        int n = 0;
        for (const auto& p : popups_) n += p.title == title;
        return n;
    }

    std::deque<PopupAnswer> fileAnswers_;
    int invalidated_ = 0;
    int blueButton_ = 0;
    int prepared_ = 0;
};

// The work function that a flat-band contact takes against the end of a layer (no defect
// charge in the flat-band condition): the Fermi level of the neutral, fully ionised layer.
double FlatbandWorkFunction(const LayerParameters& layer, bool rightEnd, double T) {
    const MaterialParameters& m = layer.material;
    auto at = [&](const Profile& p) { return rightEnd ? p.right : p.left; };
    const double kT = 0.0259 * T / 300.0;
    const double net = at(m.Nd) - at(m.Na);
    if (net > 0) return at(m.chi) + kT * std::log(at(m.Nc) / net);
    return at(m.chi) + at(m.Eg) - kT * std::log(at(m.Nv) / -net);
}

// ---- loading ---------------------------------------------------------------------------------

TEST_F(LifecycleTest, LoadByBareNameInstallsTheProblemEverywhere) {
    const std::string path = WriteFixture("cigs.def");
    current_layers[5].name = "kept";
    current_interfaces[3].interfacename = "kept too";
    AllFilesFound = 0;
    NumberOfFilesNotFound = 3;

    EXPECT_EQ(LoadByName("cigs.def   "), 0);   // trailing blanks are dropped

    EXPECT_EQ(parameterset1.problemname, "cigs.def");
    EXPECT_EQ(ToPlatformPath(parameterset1.problempath), ToPlatformPath(path));
    EXPECT_EQ(wp.problemname, parameterset1.problempath);
    ASSERT_EQ(zonnecel.numberOfLayers, 3);
    EXPECT_EQ(current_cell.numberOfLayers, 3);
    EXPECT_NEAR(zonnecel.layer[0].material.thickness, 0.05, 1e-12);   // user units: um
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(current_cell.layer[i].name, zonnecel.layer[i].name);
        EXPECT_EQ(current_layers[i].name, zonnecel.layer[i].name);
    }
    EXPECT_EQ(current_interfaces[0].interfacename, "window/absorber");
    EXPECT_EQ(current_layers[5].name, "kept");
    EXPECT_EQ(current_interfaces[3].interfacename, "kept too");
    EXPECT_EQ(TextOf(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM), "cigs.def");
    EXPECT_EQ(AllFilesFound, 1);
    EXPECT_EQ(NumberOfFilesNotFound, 0);
    EXPECT_EQ(invalidated_, 1);
    EXPECT_EQ(blueButton_, 1);
    EXPECT_EQ(prepared_, 1);
    // Controls that need a solution are dimmed (those the panels have).
    EXPECT_EQ(IntAttr(PanelHandle(PanelId::actie), 58, CtrlAttr::Dimmed), 1);
    EXPECT_EQ(IntAttr(PanelHandle(PanelId::actie), 63, CtrlAttr::Dimmed), 1);
    // Missing referenced files do not stop a load. A grading file and a filter file are the ones it
    // reports, once each: a device loaded by name is calculated with no check of files in between, so
    // the absorber's composition takes its line's end values and the left contact its filter value.
    ASSERT_EQ(popups_.size(), 2u);
    EXPECT_NE(popups_[0].message.find("ga profile.grd not found; grading set to Linear"), std::string::npos)
        << popups_[0].message;
    EXPECT_NE(popups_[1].message.find("Filter file (left contact) "), std::string::npos) << popups_[1].message;
    EXPECT_NE(popups_[1].message.find("glass.flt not found; switched to Filter from value"), std::string::npos)
        << popups_[1].message;
    EXPECT_EQ(zonnecel.leftContact.wavelengthIndependent, 1);
    EXPECT_EQ(zonnecel.layer[1].composition.law, 1);
    EXPECT_EQ(zonnecel.layer[1].composition.left, 0.25);
    EXPECT_EQ(zonnecel.layer[1].composition.right, 0.5);
}

TEST_F(LifecycleTest, NamedLoadBringsFlatbandContactsUpToDateWhilePopupLoadKeepsThem) {
    const std::string path = WriteFixture("cigs.def");
    AnswerFile(path);
    Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(zonnecel.numberOfLayers, 3);
    const ContactParameters asRead = parameterset1.cellParas.rightContact;
    ASSERT_FALSE(popups_.empty());
    EXPECT_EQ(popups_.back().title, "Select a def-file with a VORNA problem");
    EXPECT_EQ(popups_.back().defaultFileSpec, "*.def");

    LoadByName(path);
    const CellParameters& si = parameterset1.cellParas;
    ASSERT_EQ(si.rightContact.flatband, 1);
    const double expected = FlatbandWorkFunction(si.layer[2], true, wp.temperature);
    EXPECT_NEAR(si.rightContact.Fi_m, expected, 1e-9);
    EXPECT_NE(asRead.Fi_m, si.rightContact.Fi_m);
    // The left contact has a fixed work function: it keeps it.
    EXPECT_DOUBLE_EQ(si.leftContact.Fi_m, 4.8125);
}

TEST_F(LifecycleTest, FailedLoadsLeaveTheProblemAlone) {
    WriteFixture("cigs.def");
    LoadByName("cigs.def");
    ASSERT_EQ(zonnecel.numberOfLayers, 3);
    invalidated_ = prepared_ = 0;
    Create("def/empty.def", "");

    struct Case {
        const char* name;
        int event;
        const char* reportTitle;
    };
    const Case cases[] = {
        {"missing.def", EVENT_COMMIT, "Def file could not be loaded"},
        {"empty.def", EVENT_COMMIT, kLineReaderErrorTitle},
        {"cigs.def", EVENT_VAL_CHANGED, nullptr},
    };
    for (const Case& c : cases) {
        popups_.clear();
        Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, c.event, const_cast<char*>(c.name), 0, 0);
        EXPECT_EQ(zonnecel.numberOfLayers, 3) << c.name;
        EXPECT_EQ(parameterset1.problemname, "cigs.def") << c.name;
        EXPECT_EQ(prepared_, 0) << c.name;
        EXPECT_EQ(invalidated_, 0) << c.name;
        if (c.reportTitle) {
            ASSERT_EQ(popups_.size(), 1u) << c.name;
            EXPECT_EQ(popups_[0].title, c.reportTitle);
        } else {
            EXPECT_TRUE(popups_.empty());
        }
    }
    // The report of a missing file names the full path that was tried and why it could not be loaded.
    popups_.clear();
    LoadByName("missing.def");
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(ToPlatformPath(popups_[0].message),
              ToPlatformPath(Path("def/missing.def")) + "\nThere is no such file or folder.");
    // A cancelled popup changes nothing either.
    Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(zonnecel.numberOfLayers, 3);
}

// ---- new problem -----------------------------------------------------------------------------

TEST_F(LifecycleTest, NewProblemStartsFromTheEmptyDeviceAndKeepsTheRest) {
    WriteFixture("cigs.def");
    LoadByName("cigs.def");
    // An open editor's buffer with a point table of its own.
    current_layers[0].srh[0][0].Nt.xlist = {0.0, 1.0};
    current_layers[0].srh[0][0].Nt.ylist = {1.0, 2.0};
    current_layers[0].srh[0][0].Nt.nlist = 2;
    zonnecel.layer[0].srh[0][0].Nt = current_layers[0].srh[0][0].Nt;
    Generation_Mode = 1;
    IPV_Mode = 1;
    AllFilesFound = 0;
    InsertTextBoxLine(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS, -1, "my own remark");
    invalidated_ = 0;

    EXPECT_EQ(CreateNewProblem(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);

    EXPECT_EQ(zonnecel.numberOfLayers, 0);
    EXPECT_EQ(current_cell.numberOfLayers, 0);
    EXPECT_EQ(Generation_Mode, 0);
    EXPECT_EQ(IPV_Mode, 0);
    EXPECT_EQ(invalidated_, 1);
    EXPECT_EQ(AllFilesFound, 0);
    EXPECT_EQ(parameterset1.problemname, "cigs.def");
    EXPECT_EQ(ToPlatformPath(wp.problemname), ToPlatformPath(Path("def/cigs.def")));
    EXPECT_NE(TextOf(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM).find("Problem file: new problem"), std::string::npos);
    // The remarks box is the user's: a new problem leaves what is written in it.
    EXPECT_NE(TextOf(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS).find("my own remark"), std::string::npos);
    EXPECT_EQ(current_layers[0].srh[0][0].Nt.xlist.size(), 2u);
    EXPECT_EQ(current_layers[0].name, "window");
}

// ---- set-problem dialog ----------------------------------------------------------------------

TEST_F(LifecycleTest, SetProblemWithoutDialogRefreshesOnly) {
    WriteFixture("cigs.def");
    LoadByName("cigs.def");
    current_cell.layer[0].name = "abandoned edit";
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, 0.25);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT, 0.75);
    const double fiLeft = zonnecel.leftContact.Fi_m;
    invalidated_ = 0;
    int displayed = 0;

    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);

    EXPECT_EQ(current_cell.layer[0].name, "window");
    EXPECT_DOUBLE_EQ(zonnecel.leftContact.Fi_m, fiLeft);
    EXPECT_EQ(invalidated_, 0);
    EXPECT_DOUBLE_EQ(Rfront, 0.25);
    EXPECT_DOUBLE_EQ(Tfront, 0.75);
    GetPanelAttribute(PanelHandle(PanelId::cell), PanelAttr::Visible, &displayed);
    EXPECT_EQ(displayed, 0);
    GetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Visible, &displayed);
    EXPECT_EQ(displayed, 1);
    EXPECT_EQ(IntAttr(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(IntAttr(PanelHandle(PanelId::actie), 48, CtrlAttr::Dimmed), 1);
    int items = 0;
    GetNumListItems(PanelHandle(PanelId::batchdeffile), PANEL_BATCHDEFFILE_DEFFILES, &items);
    ASSERT_EQ(items, 2);
    for (int i = 0; i < 2; ++i) {
        std::string label, value;
        GetLabelFromIndex(PanelHandle(PanelId::batchdeffile), PANEL_BATCHDEFFILE_DEFFILES, i, &label);
        GetValueFromIndex(PanelHandle(PanelId::batchdeffile), PANEL_BATCHDEFFILE_DEFFILES, i, &value);
        EXPECT_EQ(label, "cigs.def");
        EXPECT_EQ(value, parameterset1.problempath);
    }
    int shown = 0;
    GetCtrlVal(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, &shown);
    EXPECT_EQ(shown, 2);

    // A list of two or more is left as it is.
    theBatch.deffilepaths.push_back("/x/other.def");
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    GetCtrlVal(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, &shown);
    EXPECT_EQ(shown, 3);
}

TEST_F(LifecycleTest, AcceptCommitsTheEditCopyWithThePanelReferences) {
    WriteFixture("cigs.def");
    LoadByName("cigs.def");
    // The fixture's referenced files are made available, each a file that can serve its kind (a
    // transmission and a composition lie between 0 and 1).
    for (const char* f : {"filter/glass.flt", "grading/ga profile.grd", "absorption/cigs.abs"}) Create(f, "1 0.5\n");
    invalidated_ = 0;
    PushUserAction([] {
        current_cell.layer[1].name = "edited absorber";
        SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO, -1);
        SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_REFERENCESYSTEM, 1);
        SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT);
    });

    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, 0);

    EXPECT_EQ(AllFilesFound, 1);
    EXPECT_EQ(zonnecel.layer[1].name, "edited absorber");
    EXPECT_EQ(parameterset1.cellParas.layer[1].name, "edited absorber");
    EXPECT_EQ(zonnecel.voltageAppliedTo, -1);   // the file said +1, the panel -1
    EXPECT_EQ(zonnecel.cellReference, 1);
    EXPECT_EQ(invalidated_, 1);
    // Thickness converted back to SI.
    EXPECT_NEAR(parameterset1.cellParas.layer[1].material.thickness, 2.5e-6, 1e-15);
}

TEST_F(LifecycleTest, CancelAndMissingFilesCommitNothing) {
    WriteFixture("cigs.def");
    LoadByName("cigs.def");
    invalidated_ = 0;
    PushUserAction([] {
        current_cell.layer[1].name = "edited absorber";
        SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL);
    });
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(zonnecel.layer[1].name, "absorber");
    EXPECT_EQ(invalidated_, 0);

    // Accept while the fixture's files are missing: the check-of-files popup is closed.
    PushUserAction([] {
        current_cell.layer[1].name = "edited absorber";
        SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT);
    });
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_CLOSE); });
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(AllFilesFound, 0);
    EXPECT_EQ(zonnecel.layer[1].name, "absorber");
    EXPECT_EQ(parameterset1.cellParas.layer[1].name, "absorber");
    EXPECT_EQ(invalidated_, 0);
}

TEST_F(LifecycleTest, TheDialogChecksAndCommitsTheDeviceBeingEdited) {
    // The committed device refers to no file; the edited one names a missing absorption file,
    // and the fall-back chosen on the check-of-files panel is what gets committed.
    InitialiseCellDefinition(zonnecel);
    zonnecel.numberOfLayers = 1;
    zonnecel.layer[0].name = "absorber";
    zonnecel.layer[0].compositionMode = 0;
    PushUserAction([] {
        current_cell.layer[0].material.absorption.sourcePureA = 1;
        current_cell.layer[0].material.absorption.filePureA = "nowhere.abs";
        SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT);
    });
    PushUserAction([] {
        ASSERT_EQ(NumberOfFilesNotFoundLines, 1);
        SimulateCommit(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][0]);
    });
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(AllFilesFound, 1);
    EXPECT_EQ(zonnecel.layer[0].material.absorption.sourcePureA, 0);
    EXPECT_EQ(&CellUnderFileCheck(), &zonnecel);
}

// ---- information popup -----------------------------------------------------------------------

TEST_F(LifecycleTest, InformationPopupWaitsForItsCloseControl) {
    bool sawPopup = false;
    PushUserAction([&] {
        int isPopup = 0;
        GetPanelAttribute(PanelHandle(PanelId::info), PanelAttr::IsPopup, &isPopup);
        sawPopup = isPopup == 1;
        SimulateCommit(PanelHandle(PanelId::info), PANEL_INFO_CLOSE);
    });
    EXPECT_EQ(Informatie(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_TRUE(sawPopup);
    int isPopup = 1;
    GetPanelAttribute(PanelHandle(PanelId::info), PanelAttr::IsPopup, &isPopup);
    EXPECT_EQ(isPopup, 0);
    // Nothing to answer the wait: it ends instead of hanging.
    EXPECT_EQ(Informatie(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(Informatie(0, 0, EVENT_VAL_CHANGED, nullptr, 0, 0), 0);
}

}  // namespace
