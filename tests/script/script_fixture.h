// Shared fixture of the script tests: a program folder of its own (also the working folder),
// the panels loaded from the panel file beside the build, reports captured instead of shown,
// fresh script variables and a two-layer device with bulk and interface defects.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "../common/working_folder.h"

#include "app/panels.h"
#include "app/workpoint_panels.h"
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "fitting/curvefitter.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "script/script.h"
#include "model/globals.h"

namespace scripttest {

struct Report {
    std::string title, message;
};

class ScriptTest : public ::testing::Test {
protected:
    std::vector<Report> reports;

    void SetUp() override
    {
        namespace fs = std::filesystem;
        savedCwd_ = fs::current_path();
        root_ = OwnTestPath("s");
        fs::remove_all(root_);
        for (const char* sub : {"def", "spectrum", "generation", "bdf", "script", "results"})
            fs::create_directories(root_ / sub);
        // The standard spectrum, as the program folder holds it.
        const fs::path standard = root_ / "spectrum" / "AM1_5G 1 sun.spe";
        fs::copy_file(fs::path(VORNA_SOURCE_DIR) / "data" / "spectrum" / "AM1_5G 1 sun.spe", standard);
        fs::current_path(root_);
        SetProjectDir(root_.string());
        ResetUserInterface();
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        InitialisePanels();
        // Both working points name the standard spectrum and no generation file, as at a start of the
        // program, so that a check of the files finds nothing to replace. (Loading the panels takes
        // the records' numbers from them but keeps the file names an earlier test chose.)
        wp.generationFile = secondwp.generationFile = "";
        wp.generationName = secondwp.generationName = "";
        wp.spectrumFile = secondwp.spectrumFile = standard.string();
        wp.spectrumName = secondwp.spectrumName = "AM1_5G 1 sun.spe";
        SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE, standard.string());
        SetCtrlVal(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SPECTRUMFILE, standard.string());
        SetPopupResponder([this](const PopupRequest& r) {
            reports.push_back({r.title, r.message});
            return PopupAnswer{};
        });
        if (VORNAErrorLogFileHandle > 0) CloseFile(VORNAErrorLogFileHandle);
        VORNAErrorLogFileHandle = 0;
        ErrorMessageMode = 0;
        ActionListMode = 0;
        QuitScriptMode = 0;
        ResetWorstOutcome();
        InitialiseScriptVariables(theScript);
        theScript.plotlist.clear();   // the script graph outlives a reset of the variables
        ClearDataList();
        // The settings a new process starts with: a batch, recording, fit or N(W) window that a test
        // before this one in the same process left would be read and saved with this test's.
        NW = NWSettings{};
        InitialiseBatch(theBatch);
        theRecorder = Recorder{};
        theCurveFitter = CurveFitter{};
        MakeTwoLayerCell();
        reports.clear();
    }

    void TearDown() override
    {
        if (VORNAErrorLogFileHandle > 0) CloseFile(VORNAErrorLogFileHandle);
        VORNAErrorLogFileHandle = 0;
        ErrorMessageMode = 0;
        ClearDataList();
        ResetUserInterface();
        SetProjectDir("");
        std::filesystem::current_path(savedCwd_);
        std::filesystem::remove_all(root_);
    }

    // Two layers; layer 1 holds two bulk defects (the first with two levels), layer 2 none; the
    // interface holds three defects.
    static void MakeTwoLayerCell()
    {
        InitialiseCellDefinition(zonnecel);
        zonnecel.numberOfLayers = 2;
        for (int i = 0; i < 2; ++i) InitialiseLayerParameters(zonnecel.layer[i], i, 0);
        LayerParameters& l = zonnecel.layer[0];
        l.srhteller = 2;
        for (int d = 0; d < 2; ++d)
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) InitialiseBulkRecombinationParameters(l.srh[d][k], 0, d);
        l.srh[0][0].numberOfLevels = 2;
        l.srh[0][0].energy.peakToTotal = 1.0;
        l.srh[0][1].energy.peakToTotal = 0.5;
        l.srh[0][2].energy.peakToTotal = 0.25;
        l.srh[1][0].numberOfLevels = 1;
        l.srh[1][0].energy.peakToTotal = 1.0;
        InitialiseInterfaceParameters(zonnecel.interface[0], 0);
        zonnecel.interface[0].numberOfDefects = 3;
        for (int d = 0; d < 3; ++d) {
            InitialiseInterfaceRecombinationParameters(zonnecel.interface[0].ifdefect[d], 0, d);
            zonnecel.interface[0].ifdefect[d].energy.peakToTotal = 1.0;
        }
    }

    // A spectrum or generation file chosen for a working point, as its file dialog leaves it: the
    // working point names it and its panel shows it.
    static void ChooseFile(bool initial, bool spectrum, const std::string& file)
    {
        WorkPoint& point = initial ? secondwp : wp;
        const std::string name = std::filesystem::path(file).filename().string();
        if (spectrum) {
            point.spectrumFile = file;
            point.spectrumName = name;
        } else {
            point.generationFile = file;
            point.generationName = name;
        }
        ShowWorkPoint(initial);
    }
    static void ChooseSpectrum(bool initial, const std::string& file) { ChooseFile(initial, true, file); }

    std::string root() const { return root_.string(); }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    std::string write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the lines as a script file in the "script" folder.
    void run(const std::string& text, const std::string& name = "test.script")
    {
        write("script/" + name, text);
        std::string p = name;
        int flag = 1;
        RunScriptFile(p, &flag);
    }

    bool reported(const std::string& part) const
    {
        for (const Report& r : reports)
            if (r.title.find(part) != std::string::npos || r.message.find(part) != std::string::npos) return true;
        return false;
    }

    std::string allReports() const
    {
        std::string s;
        for (const Report& r : reports) s += "[" + r.title + "] " + r.message + "\n";
        return s;
    }

private:
    std::filesystem::path root_, savedCwd_;
};

}  // namespace scripttest
