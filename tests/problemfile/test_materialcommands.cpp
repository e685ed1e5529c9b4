// The layer editor's load and save material commands through the headless panel model: the rows
// and options the popup offers, what reaches the reader and the writer, and every way out.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/panels.h"
#include "app/problem_commands.h"
#include "deffixtures.h"
#include "panel_ids.h"
#include "problemfile/lifecycle.h"
#include "problemfile/material.h"
#include "model/globals.h"

namespace {

using namespace deftest;
namespace fs = std::filesystem;

constexpr int kList = PANEL_MATERIALSAVE_MATCHOICE;

struct Row {
    std::string label;
    int value;
    bool operator==(const Row&) const = default;
};

// A layer in user units, with a composition law, thickness, doping and one bulk defect whose
// values the material file writes exactly.
LayerParameters EditedLayer(int compositionLaw) {
    LayerParameters l;
    InitialiseLayerParameters(l, 2, 0);
    l.layernumber = 2;
    l.composition.law = compositionLaw;
    l.composition.gradedOn = compositionLaw == 0 || compositionLaw == 10 ? 2 : 1;
    MaterialParameters& m = l.material;
    m.name = "absorber";
    m.thickness = 1.5;
    m.Eg = Uniform(1.5, QUANTITY_EG);
    m.Na = Uniform(2.5e16, QUANTITY_NA);
    m.Nd = Uniform(1e15, QUANTITY_ND);
    l.srhteller = 1;
    for (auto& r : l.srh[0]) {
        r.type = DEFECTTYPE_ACCEPTOR;
        r.numberOfLevels = 1;
        r.energy.Et = 0.625;
        r.sigma_n = 2e-14;
        r.Nt = Uniform(3e13, QUANTITY_NT);
    }
    l.srh[0][0].aard = DEFLEVTYPE_0_MIN;
    return l;
}

class MaterialCommandsTest : public DefFileTest {
protected:
    void SetUp() override {
        ResetUserInterface();
        DefFileTest::SetUp();
        fs::create_directories(dir_ / "materials");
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
        popup_ = PanelHandle(PanelId::materialsave);
        ASSERT_GT(popup_, 0);
        problemLifecycleHooks = ProblemLifecycleHooks{};
        problemLifecycleHooks.acknowledgeMaterial = [this](LayerParameters& layer, int flag) {
            acknowledged_.push_back(flag);
            EXPECT_EQ(&layer, &current_layer);
        };
        problemLifecycleHooks.prepareLayerdefPanel = [this](LayerParameters& layer, int index) {
            shownLayers_.push_back(index);
            EXPECT_EQ(&layer, &current_layer);
        };
        current_layer = EditedLayer(0);
    }
    void TearDown() override {
        problemLifecycleHooks = ProblemLifecycleHooks{};
        ResetUserInterface();
        DefFileTest::TearDown();
    }

    void AnswerFile(const std::string& path, int result = VAL_EXISTING_FILE_SELECTED) {
        fileAnswers_.push_back(PopupAnswer{result, {path}, ""});
    }
    int FileDialogs() const {
        int n = 0;
        for (const auto& p : popups_) n += p.kind == PopupKind::FileSelect;
        return n;
    }
    std::vector<Row> Rows() const {
        int count = 0;
        GetNumListItems(popup_, kList, &count);
        std::vector<Row> rows;
        for (int i = 0; i < count; ++i) {
            Row r;
            GetLabelFromIndex(popup_, kList, i, &r.label);
            GetValueFromIndex(popup_, kList, i, &r.value);
            rows.push_back(r);
        }
        return rows;
    }
    int Visible(int control) const {
        int v = -1;
        GetCtrlAttribute(popup_, control, CtrlAttr::Visible, &v);
        return v;
    }
    int IntVal(int control) const {
        int v = -1;
        GetCtrlVal(popup_, control, &v);
        return v;
    }
    // The user picks a row of the material list as the front end reports it.
    void Choose(int index) const {
        SetCtrlIndex(popup_, kList, index);
        SimulateEvent(popup_, kList, EVENT_VAL_CHANGED);
    }
    // While the popup waits: look at it, act, then commit OK (or Cancel).
    void WhileWaiting(std::function<void()> act, bool ok = true) {
        PushUserAction([this, act, ok] {
            int isPopup = 0;
            GetPanelAttribute(popup_, PanelAttr::IsPopup, &isPopup);
            EXPECT_EQ(isPopup, 1);
            if (act) act();
            SimulateCommit(popup_, ok ? PANEL_MATERIALSAVE_OK : PANEL_MATERIALSAVE_CANCEL);
        });
    }
    int Save() { return SaveMaterial(layerPanel(), PANEL_LAYERDEF_SAVEMATERIAL, EVENT_COMMIT, nullptr, 0, 0); }
    int Load() { return LoadMaterial(layerPanel(), PANEL_LAYERDEF_LOADMATERIAL, EVENT_COMMIT, nullptr, 0, 0); }
    static int layerPanel() { return PanelHandle(PanelId::layerdef); }

    // Saves the edited layer with the given options into materials/<name> and returns its path.
    std::string SaveWith(const std::string& name, int index, std::vector<int> boxes) {
        WhileWaiting([this, index, boxes] {
            Choose(index);
            for (int box : boxes) SetCtrlVal(popup_, box, 1);
        });
        const std::string path = Path("materials/" + name);
        AnswerFile(path, VAL_NEW_FILE_SELECTED);
        EXPECT_EQ(Save(), 0);
        return path;
    }

    int popup_ = 0;
    std::deque<PopupAnswer> fileAnswers_;
    std::vector<int> acknowledged_;
    std::vector<int> shownLayers_;
};

// ---- the rows of the material list ----------------------------------------------------------

TEST_F(MaterialCommandsTest, RowsFollowTheCompositionOfTheEditedLayer) {
    const std::vector<Row> loadAll = {{"pure A material", 0}, {"pure B material", 20}, {"both materials (A and B)", 1}};
    const std::vector<Row> saveAll = {{"both materials", 1}, {"pure A", 0}, {"pure B", 20}, {"pure Y", 21}};
    const struct {
        int law;
        std::vector<Row> load;
        std::vector<Row> save;
    } cases[] = {
        {0, {{"pure A material", 0}}, {{"pure A", 0}}},
        {10, {{"pure B material", 20}}, {{"pure B", 20}}},
        {11, loadAll, saveAll},   // uniform at one y
        {12, loadAll, saveAll},   // from a grading file
        {1, loadAll, saveAll},
    };
    const std::string file = Create("materials/plain.material", "material name : x\n");
    for (const auto& c : cases) {
        SCOPED_TRACE("composition law " + std::to_string(c.law));
        current_layer = EditedLayer(c.law);
        std::vector<Row> seen;
        int index = -1;
        WhileWaiting([&] {
            seen = Rows();
            GetCtrlIndex(popup_, kList, &index);
            EXPECT_EQ(Visible(PANEL_MATERIALSAVE_YVALUE), 0);
        }, false);
        Save();
        EXPECT_EQ(seen, c.save);
        EXPECT_EQ(index, 0);

        AnswerFile(file);
        WhileWaiting([&] {
            seen = Rows();
            GetCtrlIndex(popup_, kList, &index);
            EXPECT_EQ(Visible(PANEL_MATERIALSAVE_YVALUE), 0);
        }, false);
        Load();
        EXPECT_EQ(seen, c.load);
        EXPECT_EQ(index, 0);
    }
}

TEST_F(MaterialCommandsTest, CompositionFieldShownExactlyWhilePureYIsChosen) {
    current_layer = EditedLayer(1);
    std::vector<int> visibility;
    WhileWaiting([&] {
        visibility.push_back(Visible(PANEL_MATERIALSAVE_YVALUE));
        Choose(3);   // "pure Y"
        visibility.push_back(Visible(PANEL_MATERIALSAVE_YVALUE));
        Choose(1);   // "pure A"
        visibility.push_back(Visible(PANEL_MATERIALSAVE_YVALUE));
        Choose(3);
        visibility.push_back(Visible(PANEL_MATERIALSAVE_YVALUE));
    }, false);
    Save();
    EXPECT_EQ(visibility, (std::vector<int>{0, 1, 0, 1}));

    // Only the value-changed event counts.
    SetCtrlAttribute(popup_, PANEL_MATERIALSAVE_YVALUE, CtrlAttr::Visible, 0);
    SetCtrlIndex(popup_, kList, 3);
    UpdateMatchoice(popup_, kList, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Visible(PANEL_MATERIALSAVE_YVALUE), 0);
}

// ---- saving -----------------------------------------------------------------------------------

TEST_F(MaterialCommandsTest, SavePopupAndFileDialog) {
    current_layer = EditedLayer(1);
    SetCtrlVal(popup_, PANEL_MATERIALSAVE_YVALUE, 0.25);   // entered at an earlier use
    SetCtrlVal(popup_, PANEL_MATERIALSAVE_DOPING, 1);      // ticked at an earlier use
    std::string title;
    std::string caption;
    std::string listLabel;
    std::vector<int> boxes;
    double y = 0.0;
    WhileWaiting([&] {
        GetPanelAttribute(popup_, PanelAttr::Title, &title);
        GetCtrlVal(popup_, PANEL_MATERIALSAVE_OPTIONS, &caption);
        GetCtrlAttribute(popup_, kList, CtrlAttr::LabelText, &listLabel);
        GetCtrlVal(popup_, PANEL_MATERIALSAVE_YVALUE, &y);
        for (int box : {PANEL_MATERIALSAVE_THICKNESS, PANEL_MATERIALSAVE_DOPING, PANEL_MATERIALSAVE_DEFECTS}) {
            boxes.push_back(IntVal(box));
            boxes.push_back(Visible(box));
        }
        EXPECT_EQ(Visible(PANEL_MATERIALSAVE_OPTIONS), 1);
        EXPECT_EQ(Visible(PANEL_MATERIALSAVE_FILENAME), 0);
        EXPECT_EQ(Visible(PANEL_MATERIALSAVE_FILENAMELABEL), 0);
        Choose(1);   // pure A
    });
    const std::string path = Path("materials/a.material");
    AnswerFile(path, VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(Save(), 0);

    EXPECT_NE(title.find("Options for saving a material"), std::string::npos);
    EXPECT_EQ(caption, "Save also information on:");
    EXPECT_EQ(listLabel, "Which material do you want to save?");
    EXPECT_EQ(boxes, (std::vector<int>{0, 1, 0, 1, 0, 1}));   // every box cleared and shown
    EXPECT_DOUBLE_EQ(y, 0.25);                                 // never set by the command
    ASSERT_EQ(FileDialogs(), 1);
    const PopupRequest& dialog = popups_.back();
    EXPECT_EQ(dialog.title, "Select a file to save the VORNA material");
    EXPECT_EQ(dialog.defaultDirectory, Path("materials"));
    EXPECT_EQ(dialog.defaultFileSpec, "*.material");
    EXPECT_TRUE(dialog.restrictExtension);
    EXPECT_FALSE(dialog.restrictDirectory);
    EXPECT_TRUE(dialog.allowMakeDirectory);

    // The writer took the panel's material into the layer, without the defects.
    EXPECT_EQ(acknowledged_, (std::vector<int>{0}));
    const std::string text = Slurp(path);
    EXPECT_NE(text.find("material name : "), std::string::npos);
    EXPECT_EQ(text.find("\nd : "), std::string::npos);          // thickness not asked for
    EXPECT_EQ(text.find("srhrecombination"), std::string::npos);
    EXPECT_TRUE(shownLayers_.empty());                           // saving does not refill the layer panel
}

TEST_F(MaterialCommandsTest, CancelInTheSavePopupOrItsFileDialogTouchesNoFile) {
    WhileWaiting(nullptr, false);
    AnswerFile(Path("materials/never.material"), VAL_NEW_FILE_SELECTED);
    Save();
    EXPECT_EQ(FileDialogs(), 0);   // no file dialog after Cancel
    fileAnswers_.clear();

    // Cancel in the file dialog: an existing file is neither emptied nor replaced.
    const std::string existing = Create("materials/kept.material", "material name : kept\n");
    WhileWaiting(nullptr);
    AnswerFile(existing, VAL_NO_FILE_SELECTED);
    Save();
    EXPECT_EQ(FileDialogs(), 1);
    EXPECT_EQ(Slurp(existing), "material name : kept\n");
    EXPECT_TRUE(acknowledged_.empty());
}

// Saving over an existing material file: a save whose writing fails (the disk fills up) keeps
// the file byte for byte, leaves nothing beside it and is reported naming the file.
TEST_F(MaterialCommandsTest, ASaveThatFailsKeepsTheExistingFileAndIsReported) {
    const std::string old = "material name : kept\r\nan older file";
    for (int failing : {1, 12}) {
        SCOPED_TRACE(failing);
        const std::string existing = Create("materials/kept.material", old);
        popups_.clear();
        WhileWaiting([this] { Choose(0); });
        AnswerFile(existing);
        FailNthFileWriteForTesting(failing);
        EXPECT_EQ(Save(), 0);
        FailNthFileWriteForTesting(0);
        EXPECT_EQ(Slurp(existing), old);
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "materials")) names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"kept.material"});
        EXPECT_TRUE(Shown(existing + " could not be written: No space left on device")) << ::testing::PrintToString(Messages());
    }
    // Without the failure the same save replaces the file.
    WhileWaiting([this] { Choose(0); });
    AnswerFile(Path("materials/kept.material"));
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(Slurp(Path("materials/kept.material")).find("an older file"), std::string::npos);
}

// ---- loading ----------------------------------------------------------------------------------

TEST_F(MaterialCommandsTest, ASavedLayerLoadsBackThroughTheCommands) {
    const LayerParameters saved = current_layer;
    const std::string path = SaveWith("whole.material", 0,
                                      {PANEL_MATERIALSAVE_THICKNESS, PANEL_MATERIALSAVE_DOPING, PANEL_MATERIALSAVE_DEFECTS});
    ASSERT_TRUE(fs::exists(path));

    // The user edits the layer, then loads the material back with everything the file holds.
    current_layer.material.thickness = 9.0;
    current_layer.material.Na = Uniform(7e17, QUANTITY_NA);
    current_layer.srhteller = 0;
    acknowledged_.clear();
    std::string fileName;
    std::vector<int> boxes;
    WhileWaiting([&] {
        GetCtrlVal(popup_, PANEL_MATERIALSAVE_FILENAME, &fileName);
        EXPECT_EQ(Visible(PANEL_MATERIALSAVE_FILENAME), 1);
        EXPECT_EQ(Visible(PANEL_MATERIALSAVE_FILENAMELABEL), 1);
        for (int box : {PANEL_MATERIALSAVE_THICKNESS, PANEL_MATERIALSAVE_DOPING, PANEL_MATERIALSAVE_DEFECTS}) {
            boxes.push_back(IntVal(box));
            boxes.push_back(Visible(box));
        }
    });
    AnswerFile(path);
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(fileName, "whole.material");
    EXPECT_EQ(boxes, (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(acknowledged_, (std::vector<int>{1}));
    EXPECT_EQ(shownLayers_, (std::vector<int>{2}));
    const PopupRequest* dialog = nullptr;
    for (const auto& p : popups_)
        if (p.kind == PopupKind::FileSelect) dialog = &p;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title, "Select a VORNA material-file");
    EXPECT_FALSE(dialog->restrictExtension);

    EXPECT_DOUBLE_EQ(current_layer.material.thickness, saved.material.thickness);
    EXPECT_DOUBLE_EQ(current_layer.material.Na.valueA, saved.material.Na.valueA);
    EXPECT_DOUBLE_EQ(current_layer.material.Nd.valueA, saved.material.Nd.valueA);
    ASSERT_EQ(current_layer.srhteller, 1);
    EXPECT_EQ(current_layer.srh[0][0].type, DEFECTTYPE_ACCEPTOR);
    EXPECT_DOUBLE_EQ(current_layer.srh[0][0].energy.Et, 0.625);
    EXPECT_DOUBLE_EQ(current_layer.srh[0][0].sigma_n, 2e-14);
}

TEST_F(MaterialCommandsTest, OnlyThePartsAFileHoldsAreOfferedAndAClearedBoxKeepsTheLayer) {
    const std::string full = SaveWith("full.material", 0,
                                      {PANEL_MATERIALSAVE_THICKNESS, PANEL_MATERIALSAVE_DOPING, PANEL_MATERIALSAVE_DEFECTS});
    const std::string text = Slurp(full);
    // Variants of the saved file: without optional parts, with the doping lines only, and with
    // the keys written in another case or after a blank, which the scan does not recognise.
    std::string plain, dopingOnly, disguised;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const bool thickness = line.rfind("d :", 0) == 0;
        const bool doping = line.rfind("Na(", 0) == 0 || line.rfind("Nd(", 0) == 0;
        if (line.rfind("srhrecombination", 0) == 0) break;   // the defects come last
        if (!thickness && !doping) plain += line + "\n";
        if (!thickness) dopingOnly += line + "\n";
        if (thickness) disguised += " " + line + "\n";
        else if (doping) disguised += "NA(" + line.substr(3) + "\n";
        else disguised += line + "\n";
    }
    const struct {
        const char* name;
        std::string content;
        std::vector<int> visible;   // thickness, doping, defects boxes
        int caption;
    } cases[] = {
        {"no optional part", plain, {0, 0, 0}, 0},
        {"doping only", dopingOnly, {0, 1, 0}, 1},
        {"keys in another form", disguised, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Create(std::string("materials/") + c.name + ".material", c.content);
        current_layer = EditedLayer(0);
        current_layer.material.thickness = 4.0;
        current_layer.material.Na = Uniform(6e14, QUANTITY_NA);
        std::vector<int> visible;
        int caption = -1;
        WhileWaiting([&] {
            for (int box : {PANEL_MATERIALSAVE_THICKNESS, PANEL_MATERIALSAVE_DOPING, PANEL_MATERIALSAVE_DEFECTS})
                visible.push_back(Visible(box));
            caption = Visible(PANEL_MATERIALSAVE_OPTIONS);
        });
        AnswerFile(path);
        Load();
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(caption, c.caption);
        EXPECT_DOUBLE_EQ(current_layer.material.thickness, 4.0);   // thickness never passed on
        EXPECT_DOUBLE_EQ(current_layer.material.Na.valueA, c.visible[1] ? 2.5e16 : 6e14);
    }

    // The whole file, with the thickness and doping boxes cleared by the user.
    current_layer = EditedLayer(0);
    current_layer.material.thickness = 4.0;
    current_layer.material.Na = Uniform(6e14, QUANTITY_NA);
    current_layer.srhteller = 0;
    WhileWaiting([&] {
        SetCtrlVal(popup_, PANEL_MATERIALSAVE_THICKNESS, 0);
        SetCtrlVal(popup_, PANEL_MATERIALSAVE_DOPING, 0);
    });
    AnswerFile(full);
    Load();
    EXPECT_DOUBLE_EQ(current_layer.material.thickness, 4.0);
    EXPECT_DOUBLE_EQ(current_layer.material.Na.valueA, 6e14);
    EXPECT_EQ(current_layer.srhteller, 1);
}

TEST_F(MaterialCommandsTest, EveryWayOutOfLoadingLeavesTheLayer) {
    const std::string path = SaveWith("m.material", 0, {PANEL_MATERIALSAVE_THICKNESS});
    current_layer.material.thickness = 7.0;
    acknowledged_.clear();

    // One user action that cancels the popup; it stays pending while no popup is shown.
    int shown = 0;
    WhileWaiting([&] { ++shown; }, false);
    // Cancel in the file dialog: no popup.
    AnswerFile(path, VAL_NO_FILE_SELECTED);
    Load();
    EXPECT_EQ(shown, 0);
    // A chosen file that cannot be opened: no popup either, and no message.
    popups_.clear();
    AnswerFile(Path("materials/missing.material"));
    Load();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(popups_.size(), 1u);   // the file dialog only
    // Cancel in the popup.
    AnswerFile(path);
    Load();
    EXPECT_EQ(shown, 1);
    // Events other than a commit do nothing.
    EXPECT_EQ(LoadMaterial(layerPanel(), PANEL_LAYERDEF_LOADMATERIAL, EVENT_LEFT_CLICK, nullptr, 0, 0), 0);
    EXPECT_EQ(SaveMaterial(layerPanel(), PANEL_LAYERDEF_SAVEMATERIAL, EVENT_VAL_CHANGED, nullptr, 0, 0), 0);

    EXPECT_DOUBLE_EQ(current_layer.material.thickness, 7.0);
    EXPECT_TRUE(acknowledged_.empty());
    EXPECT_TRUE(shownLayers_.empty());
}

}  // namespace
