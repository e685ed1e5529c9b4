// The front end started on Qt's offscreen platform for one test, in a working folder of its own. With a
// program folder of its own, the shipped definitions, spectra and script description are laid there as the
// build lays them (batches, recordings and saves write there, never into the build); without one, the build
// folder serves as the program folder.
#pragma once

#include <filesystem>
#include <initializer_list>

#include "../common/working_folder.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "platform/ui.h"
#include "platform/util.h"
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
