// The short cell definition of a device in memory: the counts, flags and grading laws that decide
// which parameters a batch may vary.
#pragma once

#include "model/batchrecords.h"
#include "model/records.h"

// Writes the summary fields of `cell` into `summary` within the cell's counts of layers,
// defects, levels and interfaces; every other field keeps what it held.
void LongToShortCellDefinition(const CellParameters& cell, ShortCellDefinition& summary);
