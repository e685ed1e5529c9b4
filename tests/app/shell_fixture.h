// A started shell, headless, in a folder of its own: panels loaded, defaults set, popups recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../common/working_folder.h"
#include "app/panels.h"
#include "app/runcontrol.h"
#include "app/startup.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "platform/ctrlvalues.h"
#include "platform/ui.h"
#include "platform/util.h"

// Builds the program's global state before each test and takes it down afterwards, so a test body
// can read panels and controls straight away. Panels, data list, calculation services and working
// directory belong to the whole process, which is why TearDown resets them; a derived fixture that
// overrides either method must call this one's.
class StartedShell : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // In the order raised; empty at the start, since googletest constructs a new fixture for each
    // test.
    std::vector<PopupRequest> popups;

    void SetUp() override
    {
        ResetUserInterface();
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        dir = OwnTestPath("a");
        // Clears what an interrupted run left behind; a folder that does not exist is no error
        // here.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        SetProjectDir(VORNA_BINARY_DIR);
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        SetDefaultValues();
        Initialise();
        // Set after the defaults and Initialise, so this mode holds whatever they chose.
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
    }
    void TearDown() override
    {
        ClearDataList();
        calculationServices = CalculationServices{};
        ResetUserInterface();
        SetProjectDir("");
        // Step out first: deleting the current directory fails on some systems and leaves later
        // relative paths without a base on others.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }
    static double D(int panel, int control) { return CtrlReal(panel, control); }
    static int I(int panel, int control) { return CtrlInt(panel, control); }
    static int Dimmed(int panel, int control)
    {
        // The call's status is dropped, so 0 also stands for an attribute that was not written.
        int v = 0;
        GetCtrlAttribute(panel, control, CtrlAttr::Dimmed, &v);
        return v;
    }
    static int Visible(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, CtrlAttr::Visible, &v);
        return v;
    }
};
