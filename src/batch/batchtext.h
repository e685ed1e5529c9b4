// Readable descriptions of batch-parameter keys against a device, the one-line description of a batch
// row (with the value of its present step), and the batch or curve-fitting block of result-file heads.
#pragma once

#include <array>
#include <string>

#include "model/batchrecords.h"
#include "model/records.h"

struct DataListElement;

// The texts of the four levels of the row's key and its short label (axis title), looked up against
// the device: layers and interfaces by name, defect levels by distribution and energy reference,
// graded parts by the law of that very profile. Levels without a text stay empty.
void MakeSeperateBatchParasStrings(std::string& level1, std::string& level2, std::string& level3,
                                   std::string& level4, const BatchParameter& row, const CellParameters& cell,
                                   std::string& shortLabel);
// The level-4 text of a layer, temperature, voltage or illumination key; others leave it unchanged.
void MakeBatchParaString4(std::string& level4, const BatchParameter& row, const CellParameters& cell);
// The short label alone.
std::string BatchShortLabel(const BatchParameter& row, const CellParameters& cell);

// "level1>>level2>>level3>>level4", then with a value ":\t" and the value (or the file name of the
// present step of a file row); at most 255 characters.
void MakeBatchParasString(std::string& description, const BatchParameter& row, double value,
                          const CellParameters& cell, short withValue);

// A text of the system's single-byte code page as the panels show it (the front end reads UTF-8):
// every byte above 127 becomes the character of that code.
std::string DisplayText(const std::string& text);

