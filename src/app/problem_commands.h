// The problem commands of the action panel and the layer editor: loading, saving and starting a
// problem, the set-problem dialog, the information popup, and loading and saving a material.
// They sit in the application above the problem files, which they read and write.
#pragma once

// The load-problem command. The callback data is null (a file is chosen in a popup) or a
// zero-terminated text (const char*, e.g. path.c_str()) naming the definition file (a bare name is sought in the "def" folder); a
// named file's contacts are brought up to date with the layers that touch them. Commit only;
// returns 0.
int Laad_data_uit_file(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// True once after a file chosen in the cell panel's load dialog became the problem (and clears the mark).
bool TakeDialogLoadMark();

// The new-problem command: the committed device becomes the default device without layers.
int CreateNewProblem(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The set-problem dialog. Event data 2 < 0: no dialog (command line, scripts).
int SetProblem(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The information popup, until its close control (2) is pressed.
int Informatie(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The fourteen controls on the result and action panels that need a solved problem, dimmed.
void DimControlsOfSolvedProblem();

// The save-problem command: asks for a file in the definition folder, converts the edit copy of
// the cell, writes the file and makes it the current problem. Returns 0.
int data_naar_file(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The layer editor's commands and the callback of the options popup's material list.
int LoadMaterial(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveMaterial(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateMatchoice(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
