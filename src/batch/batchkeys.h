// Batch-parameter keys: the four codes that name one number or one file of the device, the working
// point or the illumination; their keywords in settings files; putting a value in place by key and
// reading the present value back. The batch loop and the curve fitter change every quantity through
// ChangeValue, and the fitter starts from BP_To_Value, so the two read and write the same places.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/batchcodes.h"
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

// The code of `level` (1..4) whose keyword the text begins with (case ignored; of keywords that
// begin one another, the longest that fits), or -1. A level outside 1..4 gives -1. The keywords of
// the quantities are their rows' in the table of device quantities; the others are fixed here.
// `matched`, when given, receives the length of the keyword read (0 for none).
int BatchKeyWordToBP_constant(const std::string& text, int level, std::size_t* matched = nullptr);
// Writes the keyword of a code into `out`: "nihil" for -1, the level's "invalid ..." text for a code
// outside its table; a level outside 1..4 leaves `out` as it was.
void BP_constantToBatchKeyWord(int code, int level, std::string& out);
std::string BP_constantToBatchKeyWord(int code, int level);

// Every code of a level that has a written keyword, once each: the fixed keywords first, then the
// quantities' in the table's order (level 1 begins with -1 and ends with the initial working
// point). Empty for a level outside 1..4.
std::vector<int> BatchKeyCodes(int level);

BatchParameterKey KeyOf(const BatchParameter& row);
void SetKey(BatchParameter& row, const BatchParameterKey& key);

// Puts `value` in place for the row's key: into the committed device `zonnecel`, the numerical
// settings, the working points and generation records, or the working-point controls of the action
// and initial-state panels. Returns 1 when only the bias, the frequency or a resistance changed (the
// next step may start from the previous working point), else 0. A value that cannot stand where the
// key points is refused: it is reported as refused input and nothing is written, and the result is
// -1. A device or working-point quantity is judged by its row of the quantity table, as every other
// place where such a value enters judges it (a thickness or temperature not above 0, a negative
// doping, a band gap of 0); besides, a transmission outside (0, 1] or a file index outside the
// row's list.
int ChangeValue(BatchParameter& row, double value);
// Why the key's quantity cannot take the value (its row's range, in the units of the batch), or
// nothing. Every key of a device quantity is judged here, by its row, as the readers and editors
// judge it: ChangeValue before it puts a value in place, the batch set-up as a value is typed.
std::optional<std::string> BatchValueRefusal(const BatchParameterKey& key, double value);
// Why the batch set-up does not take the value for the key: BatchValueRefusal, and the band the
// quantity's editor field gives it (a thickness from 1e-5 um), since the set-up is worked by hand as
// an editor is. A batch file's values are judged by BatchValueRefusal alone, as files are.
std::optional<std::string> BatchSetUpRefusal(const BatchParameterKey& key, double value);
// The unit in which the key's values are given ("" none: a switch, a file, a count, a law parameter).
std::string BatchKeyUnit(const BatchParameterKey& key);
// Writes the value into the part of the profile that the row's level-4 code names; for a profile
// from a grading file (or part "grading file") the value is an index into the row's file names.
void SetBatchParaInProfile(Profile& profile, double value, const BatchParameter& row);

// The graded Profile a layer key's level-2 code names (a material quantity, the composition or the
// absorption interpolation), or null.
Profile* LayerProfile(LayerParameters& layer, int l2);
const Profile* LayerProfile(const LayerParameters& layer, int l2);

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
