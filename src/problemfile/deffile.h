// Problem definition files (".def"): the reader `lees_structuurfile` and the two writers, the
// one of the save-problem command (`data_naar_file`, in the application) and `SaveDefinitionFile`
// (script save command and the all-settings file). Both writers share one engine and differ only in a few lines.
#pragma once

#include <string>

#include "model/parameters.h"

// The two writers of the format.
enum class DefWriterKind {
    SaveProblem = 1,   // data_naar_file: leaves out numerical settings at their defaults
    Settings = 2,      // SaveDefinitionFile: always writes every numerical key it knows
};

// Results of the reader.
inline constexpr int DEFFILE_READ_OK = 1;
inline constexpr int DEFFILE_READ_FAILED = -1;

// Writes a whole definition file (header, remarks, every section) from `set` into an open file.
// Writing refreshes the older density fields of each bulk defect's first level from its
// density profile, as the file carries both forms.
void WriteDefinitionFile(int file, InputParameters& set, DefWriterKind kind);

// The second writer: converts the committed cell into parameter set 1 and writes it into a
// file its caller opened (and closes). The file ends with the last working-point line and no
// line end.
void SaveDefinitionFile(int file);

// Reads a definition file into `target`. Returns 1 on success and -1 on failure: a file that
// cannot be opened, or whose content is refused (every number is checked where it is read; the
// report names the file, the line and the key). The file is read into a fresh record and the
// result is installed only on success: after a failure `target` and the globals the file
// carries are exactly as they were before the call.
int lees_structuurfile(const std::string& path, InputParameters& target);
