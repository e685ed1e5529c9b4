// The working point on its two panels (the action panel for `wp`, the initial-state working-point panel
// for `secondwp`): showing the records (app/workpoint_record.h), the light-source blocks, the neutral-
// density filter, the generation file and the series and shunt resistances. A user's entry on a panel
// goes into its record through the control's callback; every other path sets the record and shows it.
// A callback called by code (event data 2 below 0) takes nothing from its panel: it refreshes what
// follows from the record.
#pragma once

#include "app/workpoint_record.h"
#include "model/workpoint.h"

// Shows the record on its panel: every working-point control, the light powers and, on the action
// panel, the illuminated side and the resistances. Changes no record.
void ShowWorkPoint(bool initial);
// Shows the cell's references (CellReferenceRecord) on the cell panel: the two rings with their
// heading, shown or hidden. Changes no record.
void ShowCellReferences();
// Takes the panel file's defaults into both records, once, as the program starts.
void TakeWorkPointDefaults();
// Judges a user's entry into a working-point number control by its field's range, with the same
// words as every other path, before the control takes it.
void InstallWorkPointChecks();
// After a change of a record's light source (dark, cut-off, spectrum): orders the cut-off pair (order
// mode as OrderCutoffWavelengths), dims the blocks, checks the files (check mode 1 interactive, 2
// replace by fall-backs, 3 count only) and works out the spectrum's powers into the record.
void RefreshWorkPointSpectrum(bool initial, bool darkChanged, int orderMode, int checkMode);
// After a change of a record's neutral density or transmission: the incident power and the other value.
void ShowNeutralDensity(bool initial, bool transmissionTyped);
// After a change of a record's generation-from-file switch: the IPV question, the dims and the file check.
void ApplyGenerationFromFile(bool initial, int checkMode);
// The dims of the action panel's resistances, from the action record.
void DimResistanceBlocks();

// The number controls of both panels (temperature, voltage, steps, frequency, Rs): a user's entry
// into the record.
int WorkPointChanged(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Mode 0: spectrum; any other value: generation file.
void DimLightSourceBlocks(int generationMode, int panel);
double CalculateIdealCurrentFromGenerationFile(int panel, WorkPoint* workPoint);
// The ideal light current of the generation file as a calculation of the action panel's working point
// used it (mA/cm2, after the attenuation filter, as the generation on its mesh gives it): what its
// result files give, taken into the record and shown, so that the panel and a script's get read it.
// Nothing changes where the working point is dark or takes no generation file.
void TakeUsedIdealCurrent(double attenuatedIdealCurrent);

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

