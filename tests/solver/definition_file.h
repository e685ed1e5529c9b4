// VORNA - one-dimensional thin-film device simulator
// The shipped definition files, read as the program reads them into a test's own parameter set 1.
#pragma once

#include <string>

#include "app/deffile_panels.h"
#include "model/parameters.h"
#include "physics/flatband.h"
#include "problemfile/deffile.h"
#include "../common/dark_device.h"

namespace testdevice {

// The program folder of the sources, which holds data/def and data/spectrum.
inline std::string program_root() { return std::string(VORNA_TEST_DATA) + "/../.."; }

// Reads data/def/<name> (or the file at <name>, a full path) into set1, all of which it replaces.
// False when the file cannot be read.
// The reader is the shell's: besides the set it is given, it puts the shell's working point,
// N(W) settings, quantum-efficiency settings and optical switches to what the file says (or to
// their defaults). This is the one place where a solver test lets the shell's globals be
// written; a solve never sees them, as it runs on the test's own records.
inline bool read_definition_file(const std::string& name, InputParameters& set1)
{
    const std::string path = name.starts_with('/') ? name : program_root() + "/data/def/" + name;
    return LoadProblemDefinition(path, set1) == DEFFILE_READ_OK;
}

// Brings both contacts up to date with the layers they touch at 300 K, as loading a file does
// (a flat-band contact takes the work function of its layer).
inline void update_contacts(InputParameters& set1)
{ UpdateContactsAt300K(set1); }

}  // namespace testdevice
