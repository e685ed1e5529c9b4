// A started program, headless, in a folder of its own, with the structure editors installed:
// panels loaded, defaults set, popups answered by the test. User actions are scripted: each runs
// when a modal loop of the program waits for the user.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/read_file.h"
#include "../common/working_folder.h"
#include "app/panels.h"
#include "app/problem_commands.h"
#include "app/startup.h"
#include "editors/editors.h"
#include "editors/navigation.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ctrlvalues.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"

// Brings the program up in a fresh folder before each test and drives its panels through simulated
// events and direct callback calls. The helpers act on process-wide state (panels, data list,
// current directory), which SetUp prepares and TearDown clears. Actions for a modal dialog must be
// queued with Then before the call that opens it, since that call returns only when the dialog
// ends.
class EditorShell : public ::testing::Test {
public:
    std::filesystem::path dir;
    // Requests in the order they came, those raised during start-up included, so a test clears the
    // list before it counts.
    std::vector<PopupRequest> popups;
    // Stays in force for later file selections until cleared; while empty, a file popup gets the
    // default answer.
    std::string fileToChoose;   // answer of the next file selection

    void SetUp() override
    {
        ResetUserInterface();
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if ((r.kind == PopupKind::FileSelect) && !fileToChoose.empty()) {
                a.result = VAL_NEW_FILE_SELECTED;
                a.paths = {fileToChoose};
            }
            return a;
        });
        dir = OwnTestPath("e");
        // Leftovers of an earlier run that never reached TearDown must not be read as this test's
        // output.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        SetProjectDir(VORNA_BINARY_DIR);
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        SetDefaultValues();
        InstallEditorHooks();
        Initialise();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
    }
    void TearDown() override
    {
        ClearDataList();
        ResetUserInterface();
        SetProjectDir("");
        // Step out of the folder before deleting it, or the process would be left with a current
        // directory that no longer exists.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }

    // Actions the user takes, each while the program waits for the user.
    static void Then(std::function<void()> action) { PushUserAction(std::move(action)); }
    static void Click(int panel, int control) { SimulateEvent(panel, control, EVENT_LEFT_CLICK); }
    static void RightClick(int panel, int control) { SimulateEvent(panel, control, EVENT_RIGHT_CLICK); }
    static void Press(int panel, int control) { SimulateCommit(panel, control); }
    template <class T>
    static void Type(int panel, int control, T value)
    {
        SimulateCommit(panel, control, value);
    }

    // The set-problem dialog, run to its end by the actions pushed before.
    static void RunCellDialog() { SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, 0); }

    // Hands the file name to the save callback through the popup answer, then empties it so that a
    // later popup does not pick the same file. The path is returned without a check that the file
    // was written: Save("a.def") gives dir/a.def.
    std::string Save(const std::string& name)
    {
        fileToChoose = (dir / name).string();
        data_naar_file(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
        fileToChoose.clear();
        return (dir / name).string();
    }
    static void Load(const std::string& path)
    {
        // The path travels as callback data, not through fileToChoose; the cast is there because
        // that argument is not const.
        Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, EVENT_COMMIT, const_cast<char*>(path.c_str()), 0, 0);
    }
    static std::string Text(const std::string& path) { return ReadFile(path); }
    static int I(int panel, int control) { return CtrlInt(panel, control); }
    static double D(int panel, int control) { return CtrlReal(panel, control); }
    static std::string Label(int panel, int control)
    {
        std::string s;
        GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &s);
        return s;
    }
    // Gives 1 for a dimmed control and 0 for a usable one.
    static int Dimmed(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, CtrlAttr::Dimmed, &v);
        return v;
    }
};
