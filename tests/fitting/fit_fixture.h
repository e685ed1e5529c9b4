// A started shell with the curve fitter installed, in a folder of its own, and a writer of small
// measured-data files.
#pragma once

#include <fstream>
#include <string>

#include "../app/shell_fixture.h"
#include "fitting/curvefitter.h"
#include "fitting/fitting.h"
#include "fitting/measlist.h"

class FitShell : public StartedShell {
protected:
    void SetUp() override
    {
        InstallFittingHooks();
        StartedShell::SetUp();
        // Reports come as popups, which the fixture records.
        ErrorMessageMode = ERROR_MODE_SCREEN;
    }
    void TearDown() override
    {
        ClearMeasurementList();
        InitialiseCurveFitterDefaults(theCurveFitter);
        StartedShell::TearDown();
    }
    // Writes the text (bytes as given) into a file of the test folder and returns its path.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reports shown during the test whose text holds all of the given words.
    int PopupsWith(const std::string& a, const std::string& b = "") const
    {
        int n = 0;
        for (const PopupRequest& p : popups) {
            const std::string all = p.title + "\n" + p.message;
            if (all.find(a) != std::string::npos && all.find(b) != std::string::npos) ++n;
        }
        return n;
    }
};
