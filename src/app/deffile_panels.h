// The shell's part of loading a definition file: the file is read into a record
// (lees_structuurfile), which becomes the current problem here, in one place, and is then shown
// on the panels.
#pragma once

#include <string>

#include "model/parameters.h"
#include "problemfile/deffile.h"

// Makes a definition file read from `path` the current problem: its parameter set into `target`,
// and what else it carries into the shell's settings (the Mott-Schottky analysis, the quantum
// efficiency, the working point's illumination side, resistances and references, the front
// reflection, the optical-capture mode, the remarks). A load counts as a change of the numerical
// settings: the next save writes them.
void ApplyProblemDefinition(const ProblemDefinition& read, const std::string& path, InputParameters& target);

// Reads the definition file at `path` and, when it reads, applies it. Returns what
// lees_structuurfile returns; after a failure every setting is as it was.
int LoadProblemDefinition(const std::string& path, InputParameters& target);

// Shows an applied definition file on the loaded panels: the re-meshing settings on the numerical
// panel, the front reflection, the illumination side, the light-source blocks, the series and
// shunt resistances and the references.
void ShowProblemDefinition(const ProblemDefinition& read);
