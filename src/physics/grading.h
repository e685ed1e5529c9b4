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
