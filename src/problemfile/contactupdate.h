// What follows from the shell's devices (end values of graded quantities, flat-band contacts),
// derived at the working point's temperature and with the committed numerical settings.
#pragma once

#include "model/records.h"

struct GradingFileReads;

// As the physics form, at wp.temperature with parameterset1's settings.
void CheckContactsWithActualLayerParameters(int side, ContactParameters& contact, LayerParameters& layer, int given);
// Refreshes the flat-band contacts of the committed device (zonnecel) that ask for it.
void Recalculate_Workfunctions();
// Brings both contacts of a device in user units into line with its layers, after its end values.
// A load hands in the grading files it reads (`reads`, else null), as to each step below.
void BringContactsInLine(CellParameters& cell, GradingFileReads* reads = nullptr);

// The one point through which a device in user units becomes parameter set 1, which is all that a
// calculation computes and a definition file holds: the end values of every graded quantity are
// derived in the device from their gradings (DeriveFromDevice), then the device is converted
// (parameterset2_to_1). Nothing else converts a device, so no calculation and no save can take a
// stored end value that its grading contradicts.
void DeriveAndConvert(CellParameters& device, GradingFileReads* reads = nullptr);
