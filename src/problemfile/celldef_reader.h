// The batch readers of problem definition files: the device of a file as a cell record of its
// own, and the short cell definition of a file, both without loading the file as the working
// problem. Neither touches a panel, the working point or a program-wide mode.
#pragma once

#include <string>

#include "model/batchrecords.h"
#include "model/records.h"

// Reads the cell part of the definition file at `path` into `cell`, which is reset first:
// contacts, layers, bulk defects, metastable transitions, interfaces and the voltage and cell
// references with the signs derived from them, in the SI units of the file. Numerical settings,
// the rest of the working point, tunnelling to the contacts and within a layer, and the
// relative masses of contacts and layers are passed over. Returns 1 when the file was read to
// its working point (or its end there), -1 when it could not be opened, a line could not be
// read, it holds no layer, it asks for more than a cell holds, or it holds a number that cannot
// be read, is not finite or lies outside what the device can have (each reported, in the words
// of the problem loader); after a failure `cell` keeps what was read before it. A file of two
// contacts only (a new device) holds no layer either: a batch has nothing to calculate in it.
int ReadCeldefVariableFromDefFile(const std::string& path, CellParameters& cell);

// Reads the short cell definition of the definition file at `path` into `summary`, emptied
// first. Returns 1 when the layer part and the front contact were read to their end, -1 on the
// failures of ReadCeldefVariableFromDefFile; after a failure `summary` keeps what was read.
int ReadShortCeldefVariableFromDefFile(const std::string& path, ShortCellDefinition& summary);
