// The working point on its two panels (the action panel for `wp`, the initial-state working-point panel
// for `secondwp`): reading and showing it, the cut-off pair, the light-source blocks, the neutral-density
// filter, the generation file and the series and shunt resistances.
#pragma once

#include "model/workpoint.h"

// Panel selector 1: the action panel; any other value: the initial-state working-point panel.
WorkPoint ReadWorkPoint(int panelSelector);
void WriteWorkPoint(WorkPoint workPoint, int panelSelector);
// Mode 2 keeps a reversed pair as it is; any other mode puts it in increasing order.
void CheckCutoffWavelengths(int panel, int mode);

// Mode 0: spectrum; any other value: generation file.
void DimLightSourceBlocks(int generationMode, int panel);
double CalculateIdealCurrentFromGenerationFile(int panel, WorkPoint* workPoint);

int DimCutoffWavelength(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateIllumination(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateTransmission(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateAttenuation(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DimSeriesresistance(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Rsh_Gsh(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetSpectrumPath(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetGenerationPath(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DimGenerationFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GoToWP2Panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GenerationOK(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The check that every file the problem and both working points name exists (mode 1 interactive,
// 2 replace by fall-backs, 3 count only); 1 when all were found. The problem's own check
// (CanAllFilesBeFound) by default; while null, the working points' own spectrum and generation
// files are checked.
extern int (*canAllFilesBeFoundHook)(int mode);
