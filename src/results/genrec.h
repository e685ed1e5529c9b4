// Generation and recombination profiles of a solved state: the optical generation, the total,
// SRH, radiative and Auger recombination, and per defect level its thermal and optical exchange
// rates with the bands. Drawn on the generation-recombination panel, written as a table or as a
// generation file, or stored for a recording step; the recombination currents of the I-V panel.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"

struct CalculationVariables;
struct RecordResults;

// Kinds of the written table.
inline constexpr int GEN_KIND_TABLE = 15;
inline constexpr int GEN_KIND_GFILE = 4;
inline constexpr int GEN_KIND_UNKNOWN = -1;

// The recording of generation-recombination profiles belongs to the recorder: after the profiles
// of a recording call are computed (into Genplots, per level for every level of the device), the
// function the recorder passes in receives them. Without one, a recording call stores nothing.
using GenRecordFunction = void (*)(const CalculationVariables& cv, const std::vector<double>& G, RecordResults* record);

// mode 0: the panel; mode > 0: the handle of an open text output (STDIO_WINDOW_HANDLE for the
// window), kind 4 the generation file, any other kind the full table; mode < 0: the recording
// step of `record`, which must be given, stored by `store`.
void Calc_Generation(CalculationVariables* cv, int mode, RecordResults* record, int kind,
                     GenRecordFunction store = nullptr);
// The layer-stack picture of the device (drawn by the structure editors), when set.
using StructurePictureFunction = void (*)(int panel, int control);
extern StructurePictureFunction structurePictureHook;

int RedrawGeneration(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SwitchStructureTextbox(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_gen_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The recombination and generation components of the latest I-V curve on the I-V panel.
int RedrawRecombination(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
