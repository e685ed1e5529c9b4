// The flat-band contact rules applied to the shell's devices: at the working point's temperature
// and with the committed numerical settings.
#pragma once

#include "model/records.h"

// As the physics form, at wp.temperature with parameterset1's settings.
void CheckContactsWithActualLayerParameters(int side, ContactParameters& contact, LayerParameters& layer, int given);
// Refreshes the flat-band contacts of the committed device (zonnecel) that ask for it.
void Recalculate_Workfunctions();
// Brings both contacts of a device in user units into line with its layers, after its end values.
void BringContactsInLine(CellParameters& cell);
