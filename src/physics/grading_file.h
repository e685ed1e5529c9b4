// VORNA - one-dimensional thin-film device simulator
#pragma once

// Law 12, the grading file: its evaluation, the reading of a device's files for a calculation, and the
// files a load reads once.

#include <map>
#include <string>
#include <vector>

#include "model/calcrecords.h"
#include "model/datafile_fault.h"
#include "model/records.h"
#include "physics/grading.h"

// Evaluates a grading file's profile at n points (see interpolation). Leaves y untouched when the file
// gives no data; sets y to 0 when its abscissae do not rise.
void EvaluateGradingFile(Profile& par, const double* x, double* y, int n,
                         const GradingDevice& device);

// Reads every grading file that a profile of the device names (each file once) into `files`,
// under the name the profile gives and the name completed to the file. A file that gives no data
// or whose abscissae do not rise is reported; false when there was such a file.
bool ReadGradingFiles(const CellParameters& cell, std::map<std::string, GradingFileTable>& files);

// A grading file read in one opening: its header keys, its points and the line of each, and what keeps
// it from giving points at all (its points are judged against the quantity that reads them).
struct GradingFileRead {
    GradingFileTable table;
    std::vector<int> lines;
    DataFileFaultKind unread = DataFileFaultKind::None;   // Missing, Unreadable or NoPoint; None: it has points
};

// The grading files read while one device is loaded, by the name completed to the file. The load owns
// them and hands them to every evaluation and judgement of a file on its way, so that each file is
// opened and read once: every use takes its first reading, which reports nothing of what the file
// lacks (the load says that once, where it judges the file).
struct GradingFileReads {
    std::map<std::string, GradingFileRead> byPath;
};

// Whether a grading file can serve the quantity (as JudgeDataFile judges it); its name is completed in
// place. Within a load (`reads`, else null) the file's one reading is judged.
DataFileFault JudgeGradingFile(std::string& path, const DeviceQuantity* quantity, GradingFileReads* reads);
