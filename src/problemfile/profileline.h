// The one-line form of a graded quantity (a Profile) shared by the definition file and the
// material file, its parser with the older shorter forms, and the writers of number lists and
// of the optical-capture lines of a defect's levels.
//
// A graded-profile line is: the name, " :", a tab, seven numbers each followed by a tab (value
// A, value B, law parameters 1 to 3, left value, right value), the grading law and the kind of
// grading as integers each followed by a tab, for law 12 the grading file's name and a tab,
// then the unit. Older files carry one number (a uniform value), seven or eight numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/batchrecords.h"
#include "model/quantitylines.h"
#include "model/records.h"

// Marker of a number slot that the line did not fill.
inline constexpr double kProfileSlotUnread = -2.0;

// Writes one graded-profile line of `profile` into an open file. exponentForm 0 writes the seven
// numbers in fixed point, any other value in exponent form; width and precision apply to each, and
// each number takes more digits where it needs them to read back as the value (judged in the unit the
// program keeps it in, `toFile` times which is the file's). A composition line with law 12 is followed
// by a "Grading file: " line.
void ProfileToOutputLine(int file, const Profile& profile, const std::string& name, const std::string& unit,
                         int exponentForm, int width, int precision, double toFile = 1.0);

// The line of a device quantity as the writer writes it, everything but the numbers from the
// quantity's row: its key, " : ", the value and, where the row's file has a unit, a blank and the
// unit ("Sn : 1.000e+03 [m/s]"); no line end. `rightContact` takes a contact's format at the
// right contact, `perEnergy` the unit of a defect density distributed in energy.
std::string QuantityLineText(const DeviceQuantity& q, double value, QuantityWriter writer, bool rightContact = false,
                             bool perEnergy = false);
// The same line written into an open file, with its line end.
void QuantityToOutputLine(int file, const DeviceQuantity& q, double value, QuantityWriter writer,
                          bool rightContact = false, bool perEnergy = false);
// The graded-profile line of a graded quantity, its key naming the kind of grading where the row
// says so ("Na(x)").
void QuantityProfileToOutputLine(int file, const DeviceQuantity& q, const Profile& profile, QuantityWriter writer);
// The line of a quantity of each level of a defect: the key, " : ", each value followed by a tab,
// then the unit ("sigma_n : 1.000e-19\t2.000e-19\t[m^2]").
void QuantityLevelsToOutputLine(int file, const DeviceQuantity& q, const double* values, int count,
                                QuantityWriter writer);

// Parses a graded-profile line (any of its four forms) into `profile`, in place. Fields the line
// does not carry (quantity id, layer, thickness, point table, grading-file options) keep their
// values. The numbers are read by the checked scans (scan.h): a line whose numbers cannot be
// read, are not finite or are missing throws BadNumber and leaves `profile` as it was.
// `unit` is the one the file gives the values in, named when a number that runs on is taken.
void InputLineToProfile(const std::string& line, Profile& profile, std::string_view unit = {});

// Parses the line as InputLineToProfile does and keeps only the law and the kind of grading.
void InputLineToShortProfile(const std::string& line, ShortProfile& shortProfile);

// Writes the first `count` values, each in `numberFormat` (at most 63 characters, such as
// "%f[w9p3e2]") followed by a tab; no line end.
void PrintNumbers(int file, const double* values, int count, const std::string& numberFormat);

// Writes the optical-capture lines of one carrier ("electrons" or "holes") for `count` levels
// (1 to 4). Writes nothing and returns 0 when no level has optical capture of that carrier on.
int PrintOptCapt(int file, std::span<const OpticalCaptureProperties> levels, int count,
                 const std::string& carrier);

// The file-name part of a stored path (drive and folder removed; either separator).
std::string FileNamePart(const std::string& path);
