// Batch-parameter keys: the four codes that name one number or one file of the device, the working
// point or the illumination; their keywords in settings files; putting a value in place by key and
// reading the present value back. The batch loop and the curve fitter change every quantity through
// ChangeValue, and the fitter starts from BP_To_Value, so the two read and write the same places.
#pragma once

#include <string>

#include "model/batchrecords.h"
#include "model/records.h"

// One key: level 1 where, level 2 which property, level 3 which property of a defect, cut-off,
// monochromator or metastable transition, level 4 which part (pure material, side, law parameter,
// grading file, defect level, working point). -1 is nothing chosen; 1000 is any (availability only).
struct BatchParameterKey {
    int label1 = -1;
    int label2 = -1;
    int label3 = -1;
    int label4 = -1;
    bool operator==(const BatchParameterKey&) const = default;
};

inline constexpr int BP_NONE = -1;
inline constexpr int BP_ANY = 1000;

// Level-1 codes (layers are 0..6, interfaces 11..16).
enum BP1_constant : int {
    BP1_LAYER1 = 0, BP1_LAYER7 = 6, BP1_LEFT_CONTACT = 7, BP1_RIGHT_CONTACT = 8, BP1_RFRONT = 9,
    BP1_TEMPERATURE = 10, BP1_INTERFACE1 = 11, BP1_INTERFACE6 = 16, BP1_VOLTAGE = 17, BP1_FREQUENCY = 18,
    BP1_RS = 19, BP1_ILLUMINATION = 20, BP1_TFRONT = 21, BP1_RSH = 22, BP1_GSH = 23, BP1_INITIAL_WP = 24,
    BP1_TUNNELPROCESSES = 25,
};

// Level-2 codes (bulk defects are 0..6, interface defects 200..202).
enum BP2_constant : int {
    BP2_DEFECT1 = 0, BP2_DEFECT7 = 6, BP2_VTH_N = 9, BP2_VTH_P = 10, BP2_MU_N = 11, BP2_MU_P = 12, BP2_ND = 13,
    BP2_NA = 14, BP2_ABS_A_PUREA = 15, BP2_ABS_B_PUREA = 16, BP2_ABS_A_PUREB = 17, BP2_ABS_B_PUREB = 18,
    BP2_ABS_INTERPOLATION = 19, BP2_COMPOSITION = 20, BP2_KRAD = 21, BP2_AUGER_N = 22, BP2_AUGER_P = 23,
    BP2_MASS_E_LAYER = 24, BP2_MASS_H_LAYER = 25, BP2_TUNNEL_LAYER = 26, BP2_ABSFILE_A = 27, BP2_ABSFILE_B = 28,
    BP2_COMPOSITION_FILE = 29, BP2_META1 = 30, BP2_META2 = 31, BP2_MATERIAL_FILE = 40, BP2_THICKNESS = 53,
    BP2_EG = 54, BP2_CHI = 55, BP2_EPS = 56, BP2_NC = 57, BP2_NV = 58,
    BP2_SN = 100, BP2_SP = 101, BP2_WORKFUNCTION = 102, BP2_FILTER = 103, BP2_FILTER_COMPLEMENT = 104,
    BP2_MASS_E_CONTACT = 105, BP2_MASS_H_CONTACT = 106, BP2_TUNNEL_CONTACT = 107, BP2_FILTER_FILE = 108,
    BP2_IFDEFECT1 = 200, BP2_IFDEFECT3 = 202, BP2_MASS_E_IF = 203, BP2_MASS_H_IF = 204, BP2_TUNNEL_IF = 205,
    BP2_DARK = 300, BP2_SIDE = 301, BP2_ND_FILTER = 302, BP2_ND_TRANSMISSION = 303, BP2_CUTOFF = 304,
    BP2_MONOCHROMATOR = 305, BP2_ATTENUATION = 306, BP2_SPECTRUM_FILE = 307, BP2_GENERATION_FILE = 308,
    BP2_TUNNEL_BTOB = 400, BP2_TUNNEL_INTRABAND = 401, BP2_TUNNEL_IFACE = 402, BP2_TUNNEL_CONTACT_ALL = 403,
};

// Level-3 codes.
enum BP3_constant : int {
    BP3_SIGMA_N = 0, BP3_SIGMA_P = 1, BP3_ET = 2, BP3_NT_TOTAL = 3, BP3_NT_PEAK = 4, BP3_EKAR = 5,
    BP3_OPT_N_E = 7, BP3_OPT_M_E = 8, BP3_OPT_FIELD_E = 9, BP3_OPT_CUTOFF_E = 10, BP3_OPT_N_H = 11,
    BP3_OPT_M_H = 12, BP3_OPT_FIELD_H = 13, BP3_OPT_CUTOFF_H = 14, BP3_IF_SIGMA_N = 15, BP3_IF_SIGMA_P = 16,
    BP3_IF_ET = 17, BP3_IF_NT_TOTAL = 18, BP3_IF_EKAR = 19, BP3_IF_M_E = 20, BP3_IF_M_H = 21,
    BP3_IF_TUNNEL = 22, BP3_CUTOFF_ON = 23, BP3_SHORT_LAMBDA = 24, BP3_LONG_LAMBDA = 25, BP3_PHOTON_FLUX = 26,
    BP3_PHOTON_POWER = 27, BP3_IF_NT_PEAK = 28, BP3_OPTFILE_N = 29, BP3_OPTFILE_P = 30, BP3_META_ALLOW = 31,
    BP3_META_E_EE = 32, BP3_META_E_HC = 33, BP3_META_E_EC = 34, BP3_META_E_HE = 35, BP3_META_E_TR = 36,
    BP3_META_NT = 37,
};

// Level-4 codes (defect levels are 101..104).
enum BP4_constant : int {
    BP4_PURE_A = 1, BP4_PURE_B = 2, BP4_PAR3 = 3, BP4_PAR4 = 4, BP4_LEFT = 5, BP4_RIGHT = 6, BP4_PAR5 = 7,
    BP4_GRADING_FILE = 8, BP4_MEASUREMENT_WP = 10, BP4_INITIAL_WP = 11, BP4_BOTH_MATERIALS = 12,
    BP4_LEVEL1 = 101, BP4_LEVEL4 = 104,
};

// The code of `level` (1..4) whose keyword the text begins with (case ignored, first match in the
// fixed reading order), or -1. A level outside 1..4 gives -1.
int BatchKeyWordToBP_constant(const std::string& text, int level);
// Writes the keyword of a code into `out`: "nihil" for -1, the level's "invalid ..." text for a code
// outside its table; a level outside 1..4 leaves `out` as it was.
void BP_constantToBatchKeyWord(int code, int level, std::string& out);
std::string BP_constantToBatchKeyWord(int code, int level);

// Every code of a level's keyword table, in reading order, once each (for round trips and rings).
const int* BatchKeyCodes(int level, int* count);

BatchParameterKey KeyOf(const BatchParameter& row);
void SetKey(BatchParameter& row, const BatchParameterKey& key);

// Puts `value` in place for the row's key: into the committed device `zonnecel`, the numerical
// settings, the working points and generation records, or the working-point controls of the action
// and initial-state panels. Returns 1 when only the bias, the frequency or a resistance changed (the
// next step may start from the previous working point), else 0. A value that cannot stand where the
// key points (a thickness or temperature not above 0, a negative doping, a transmission outside
// (0, 1], a file index outside the row's list) is reported and nothing is written.
int ChangeValue(BatchParameter& row, double value);
// Writes the value into the part of the profile that the row's level-4 code names; for a profile
// from a grading file (or part "grading file") the value is an index into the row's file names.
void SetBatchParaInProfile(Profile& profile, double value, const BatchParameter& row);

// The present value of the key, read where ChangeValue writes it (0 for a key without a number,
// e.g. a file name). Switches read as 0 or 1.
double BP_To_Value(const BatchParameterKey& key);
double BP_To_Value(const BatchParameter& row);
double GetParaFromProfile(const Profile& profile, int part);

// The value of step i of a row: its start value outside 0..nsteps-1 (or with fewer than two steps,
// or a logarithmic range that is not positive), the step index for a file-name row, the list entry
// for a value list, else the linear or logarithmic interpolation between start and stop.
double GetParaValue(const BatchParameter& row, int i);

// Services of the script language that the keys use: reading an initial working-point file into the
// initial-state panel (the key "initial workingpoint"). Unset, such a key is refused with a report.
struct BatchKeyHooks {
    int (*readInitialWorkPointFile)(std::string& path) = nullptr;
};
extern BatchKeyHooks batchKeyHooks;

// 1 when the key names a file (its values are indices into a file-name list).
int KeyTakesFile(const BatchParameterKey& key);
// 1 when the key names an on/off switch.
int KeyIsSwitch(const BatchParameterKey& key);
