// Files of the batch: the batch settings file (".sbf").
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
// file does not exist or cannot be opened; kSettingsFileRefused (reported, nothing set) when it cannot
// be read to its end.
int SetBatchFromFile(std::string path);

// The definition files of a batch over definition files (full paths), into the definition-file list.
void SetBatchDefinitionFiles(const std::vector<std::string>& paths);

int LoadBatchSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveBatchSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
