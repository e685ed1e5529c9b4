// Globals of other subsystems that the definition files read and write: the version line of
// the application, the internal front reflection and transmission of the cell, and the two
// switches of optical capture of defect levels and of generation from a file.
#pragma once

#include "model/version.h"
#include "physics/generation.h"

// Internal transmission at the front of the cell, the complement of Rfront; shown on the cell
// panel beside it.
extern double Tfront;
