#pragma once

// Evaluation of a graded Profile at a set of points, for every grading law,
// including grading files and the runs of layers that share one file.

#include <map>
#include <string>
#include <vector>

#include "model/calcrecords.h"
#include "model/datafile_fault.h"
#include "model/records.h"
#include "physics/gradinglaws.h"

struct GradingFileReads;

// The device whose layer thicknesses place a grading file's positions and whose
// neighbouring profiles form a shared range. The editors work on the edit copy
// (current_cell, in um); a calculation passes the device it computes (parameter
// set 1, in m), which it only reads.
struct GradingDevice {
    const CellParameters* cell = nullptr;
    double micrometresPerUnit = 1.0; // 1 for a device in user units, 1e6 for SI
    // The same device when its neighbouring profiles are to note the run of a shared grading
    // file they belong to (the editors and the shell keep them for display); null for a
    // calculation, which keeps the run in the profile it evaluates.
    CellParameters* notes = nullptr;
    // The grading files as read when the calculation was set up; null: a file is read when it is
    // evaluated (the editors).
    const std::map<std::string, GradingFileTable>* files = nullptr;
    // The grading files of the load that runs, each read at its first use and taken from there
    // after; null outside a load.
    GradingFileReads* reads = nullptr;
};

// Writes the value of the profile at every point x[i] into y[i]. Points are
// compositions for profiles graded on composition or uniform, positions in um for
// profiles graded on position (from the left side of the device, or from the
// left side of the layer when the first point is 0 or negative), in rising order.
// With setEnds = 1 the law also updates left and right (see GradingLawSetsEnds).
void interpolation(Profile& par, const double* x, double* y, int setEnds, int n,
                   const GradingDevice& device);

// The profile of a quantity of a layer of the device, or nullptr for an id that
// names no layer quantity (0, 10..20, 22..26 are known).
Profile* SelectGradingProfile(CellParameters& cell, int layerIndex, int quantity);
const Profile* SelectGradingProfile(const CellParameters& cell, int layerIndex, int quantity);
// The graded profile of a material quantity (10..26 except 21), or nullptr.
Profile* SelectMaterialProfile(MaterialParameters& material, int quantity);
const Profile* SelectMaterialProfile(const MaterialParameters& material, int quantity);

// Shared grading files: a run of adjacent layers whose profiles read one file.
int IsSharingGradingFilePossibleInThisProfile(const Profile& p);
int IsSharingGradingFilePossibleBetweenProfiles(const Profile& p, const Profile& q);
void SetSharedGradingFileParameters(Profile& p, const GradingDevice& device);

// Law 12: the grading file (grading_file.cpp). Leaves y untouched when the file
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
