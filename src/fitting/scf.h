// The curve-fitting settings file (".scf"), also the curve-fitting section of the all-settings file.
#pragma once

#include <string>

#include "fitting/curvefitter.h"

// The body of the file for the fitter (without the comment header).
std::string CurveFittingSettingsText(const CurveFitter& fitter);
// Writes the body to an open file, with the comment header when header is 1; nothing for a
// negative handle.
void SaveCurveFittingSettingsInFile(int handle, int header);
// Reads a settings file (a bare name is sought in the settings folder; the completed path is
// written back): numerical settings and measurement rows are restored, the measured files loaded;
// the parameter rows follow the present batch set-up. Unavailable keys and missing measured files
// are reported and dropped. A file that cannot be read whole, or whose search settings lie outside
// their ranges, is refused and leaves the curve fitter as it was: the result is -1, else 0.
int SetCurveFittingFromFile(std::string& path);
int SaveCurveFittingSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LoadCurveFittingSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
