// The front end started on Qt's offscreen platform for one test, in a working folder of its own. With a
// program folder of its own, the shipped definitions, spectra and script description are laid there as the
// build lays them (batches, recordings and saves write there, never into the build); without one, the build
// folder serves as the program folder.
#pragma once

#include <filesystem>
#include <initializer_list>

#include "../common/working_folder.h"
#include "app/runstate.h"
#include "app/solvestage.h"
#include "batch/recorder.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "platform/ui.h"
#include "model/actionsweeps.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "model/nwsettings.h"
#include "model/workpoint.h"
#include "platform/util.h"
#include "problemfile/problem_globals.h"
#include "script/scripteditor.h"

class FrontEndTest : public WorkingFolderTest {
protected:
    // Starts the front end with `dir` as the current folder. `emptyFolders` are made in an own program folder.
    void StartFrontEndIn(bool ownProgramFolder, std::initializer_list<const char*> emptyFolders,
                         bool playTheUser = true)
    {
        UseOffscreenUnlessAsked();
        StopFrontEnd();
        ResetUserInterface();
        StartAsANewProcess();
        namespace fs = std::filesystem;
        fs::current_path(dir);
        const fs::path build = VORNA_BINARY_DIR;
        if (ownProgramFolder) {
            for (const char* sub : {"def", "spectrum"}) fs::copy(build / sub, dir / sub, fs::copy_options::recursive);
            fs::copy_file(build / SCRIPT_DESCRIPTION_FILE, dir / SCRIPT_DESCRIPTION_FILE);
            for (const char* sub : emptyFolders) fs::create_directories(dir / sub);
        }
        SetProjectDir(ownProgramFolder ? dir.string() : build.string());
        SetPanelFilePath((build / "vorna.panels").string());
        SetTestsPlayTheUser(playTheUser);
        ASSERT_EQ(StartTestFrontEnd(), 0);
    }

    // The records a program's start-up takes as a new process holds them (its results, the recorder and
    // recording, the batch, the working points and sweeps, the modes of the light): each test starts the
    // program as a person does, whatever a test before it in this process left there.
    static void StartAsANewProcess()
    {
        ClearDataList();
        theRecorder = Recorder{};
        resultsofrecording = RecordResults{};
        InitialiseBatch(theBatch);
        wp = WorkPoint{};
        secondwp = WorkPoint{};
        wp_vorig = WorkPoint{};
        actie = ActionSweeps{};
        NW = NWSettings{};
        zonnecel = CellParameters{};
        current_cell = CellParameters{};
        cell_for_batch = CellParameters{};
        IPV_Mode = Generation_Mode = secondGeneration_Mode = MIS_mode = META_Mode = 0;
        Calculationmode = workpointFromPreviousBatch = pausestatus = cvbezig = ipmode = CalculationInProgress = 0;
        versieschatting = 0;
        runOutcome = RunOutcome{};
        Rfront = 0.0;
        Tfront = 1.0;
    }

    void TearDown() override
    {
        SetPopupResponder({});
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        ResetUserInterface();
        SetProjectDir("");
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        WorkingFolderTest::TearDown();
    }
};
