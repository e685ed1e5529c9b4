// List files (".bdf"): the definition files of a batch over definition files, the file names a batch
// row steps through, or the values it steps through.
//
// Layout of a list file: the comment header (when the user keeps it), one empty line, then one entry
// per line: "file: NAME" for names (the name without folder, sought in its kind's folder when used),
// or the value right-aligned in 16 characters in exponent notation with 8 decimals. The reader takes
// every "file:" line (any case) or every line that begins with a number and ignores the rest, so the
// file itself does not say which kind it is: the caller does.
#pragma once

#include <string>

#include "model/batchrecords.h"

// Writes the list box (control 3) of the file-name list panel (kind 7) or of the definition-file
// panel (kind 12) to `path`. Returns the number of entries written, or -1: the file cannot be
// opened (no message), the kind is neither, or the list holds fewer than two entries (reported; the
// file then keeps its header and the empty line).
int SaveFileNameListInFile(const std::string& path, int kind);
// Writes column 1 of the value table panel's table to `path`. Returns the row count or -1 (as above).
int SaveFileParameterListInFile(const std::string& path);

// Reads a list file into the batch: bpN < 0 the definition-file list (from `defListPath`), else the
// list of row bpN (from its `listpath`; names or values as `valuesAreFileNames` says). Returns the
// number of entries read, or -1 after one report with nothing in the batch changed.
int ReadBDF(Batch& batch, int bpN);

// The default list of a file kind (0 definition files; 1-5, 21, 22, 26, 30, 31 a row's files).
// Sets `name` to the kind's default list file and `fullpath` to it in the "bdf" folder. Returns 0
// when that file exists (the caller reads it), else -1 after filling the list panel (the
// definition-file panel for kind 0, else the file-name list panel and row bpN) with the first two
// files of the kind's folder.
int SetDefaultFileList(std::string& fullpath, std::string& name, int kind, int bpN);

// The folder kind whose folder holds files of a list kind (optical capture of electrons and of holes
// share the optical-capture folder).
int ListFolderKind(int kind);
