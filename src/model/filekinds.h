// File kinds and their folders. Every file the system reads or writes has a kind (a small
// integer); a name given without a drive or folder is sought or saved in the sub-folder of
// the program folder that belongs to its kind. Also the existence test and the two routines
// that cut a file name and an extension from the front of a text (command line, scripts).
#pragma once

#include <string>

// Kinds.
inline constexpr int FILEKIND_OTHER = -1;        // results folder
inline constexpr int FILEKIND_DEF = 0;
inline constexpr int FILEKIND_SPECTRUM = 1;
inline constexpr int FILEKIND_ABSORPTION = 2;
inline constexpr int FILEKIND_FILTER = 3;
inline constexpr int FILEKIND_GENERATION = 4;
inline constexpr int FILEKIND_OPTCAPT = 5;
inline constexpr int FILEKIND_BATCH_VALUES = 6;   // one-column value list of a batch parameter
inline constexpr int FILEKIND_BATCH_NAMES = 7;    // file-name list ("file: name" lines)
inline constexpr int FILEKIND_ACTION = 8;
inline constexpr int FILEKIND_BATCH_SETTINGS = 9;
inline constexpr int FILEKIND_RECORD_SETTINGS = 10;
inline constexpr int FILEKIND_SCRIPT = 11;
inline constexpr int FILEKIND_LIST = 12;
inline constexpr int FILEKIND_ALL_SETTINGS = 13;
inline constexpr int FILEKIND_EB = 14;
inline constexpr int FILEKIND_GEN_OCC_RESULTS = 15;
inline constexpr int FILEKIND_AC = 16;
inline constexpr int FILEKIND_IV = 17;
inline constexpr int FILEKIND_CV = 18;
inline constexpr int FILEKIND_CF = 19;
inline constexpr int FILEKIND_QE = 20;
inline constexpr int FILEKIND_PICTURE = 23;
inline constexpr int FILEKIND_RECORDER_RESULTS = 24;
inline constexpr int FILEKIND_SCRIPT_VARIABLES = 25;
inline constexpr int FILEKIND_GRADING = 26;
inline constexpr int FILEKIND_MEASUREMENTS = 27;
inline constexpr int FILEKIND_FIT_SETTINGS = 28;
inline constexpr int FILEKIND_SCALING = 29;
inline constexpr int FILEKIND_WORKPOINT = 30;
inline constexpr int FILEKIND_MATERIAL = 31;

// Kind of a file judged by its extension (case ignored, whole words only); -1 when no
// extension matches. "grad" and "grd" both give the grading kind.
int DetermineVORNAFiletype(const std::string& name);

// Completes `name` with the folder of its kind when it has neither a drive nor a folder, and
// drops trailing blanks. Either output may be null; `fullPath` may be the very string that
// holds `name`. The file-name output receives the name without drive and folder. A completed
// path longer than MAX_PATH_LENGTH is refused: it is reported, `fullPath` keeps the name as
// given (without trailing blanks) and the result is -1; otherwise 0.
int CheckVORNAPaths(std::string* fullPath, std::string* fileName, const std::string& name, int kind);

// The smaller table of the numeric data-file readers: completes a bare name in place with the
// program folder and, for kinds 1-7, 26 and 31, their sub-folder. Returns 0, or -1 (name
// unchanged, reported) when the completed path would exceed MAX_PATH_LENGTH.
int MakeFullPath(std::string& name, int kind);

// 1 when the named file exists and is not empty, else 0. A name not found as given is
// completed in place for its kind and tried again; the caller keeps the completed form.
int IsFileFound(std::string& name, int kind);

// Cut the file name and its dot from the front of `text`: 1 when an extension follows (text
// then begins with it), 0 when the dot has nothing but blanks before it (only the first
// character of text is removed), -1 when there is no extension dot (name = whole text,
// text emptied).
int ExtractFilename(std::string& text, std::string& name);
// Cut the extension (letters and digits) and the blanks after it from the front of `text`:
// 1 when one was found, 0 when text begins with another character, -1 when text is empty.
int ExtractExtensionname(std::string& text, std::string& extension);

// The sub-folder of a kind below the program folder ("" when the kind has none).
std::string VORNAKindFolder(int kind);
