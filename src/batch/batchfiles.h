// Files of the batch: the batch settings file (".sbf"), list files (".bdf") of file names or values,
// and the value table of a row.
#pragma once

#include <string>
#include <vector>

#include "batch/batchkeys.h"
#include "model/batchrecords.h"

// The file kind of the files a key names (-1 when it names no file).
int BatchListFileKind(const BatchParameterKey& key);

// Writes the batch settings of `theBatch` (and the definition files of the set-up panel) to an open
// file; with header 1 the comment header of settings files comes first.
void SaveBatchSettingsInFile(int file, int header);
// Reads a batch settings file into `theBatch` and the set-up panels, dropping (with a report naming
// the file and line) definition files and list files that are missing, keys the definition files do
// not offer, blocks beyond the nine rows, and counts or list lines that do not fit. Negative when the
// file does not exist or cannot be opened.
int SetBatchFromFile(std::string path);

// The definition files of a batch over definition files (full paths), into the definition-file list.
void SetBatchDefinitionFiles(const std::vector<std::string>& paths);

// List files: "file:" lines (names) and value lines. Each returns the number read (at most the
// capacity) or -1 with a report; lines longer than a name slot are reported, not cut into the list.
int lees_char_file(const std::string& name, std::vector<std::string>& names, int capacity = 2500);
int lees_file(const std::string& name, std::vector<double>& values, int capacity = 2500);
// Writes a row's list as a list file (file names or values).
int SaveBatchListInFile(const std::string& path, const BatchParameter& row);

// The value table panel of row r: edits a copy of the row's values; closing it hands them back.
void ShowValueTable(int r);

int LoadBatchSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveBatchSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseValueTable(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LoadValueTable(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveValueTable(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ValueTableCount(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The file-name list panel of row r: edits a copy of the row's file names (full paths kept, shown by
// name); closing it hands them back.
void ShowFileList(int r);
int FileListAdd(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FileListRemove(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FileListMove(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FileListLoad(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FileListSave(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FileListClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
