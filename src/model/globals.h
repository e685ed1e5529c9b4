// The shell's globals: the device, working points, parameter sets, stored solutions and result list
// that the program keeps between calculations. They are defined beside their records, filled and
// read by the shell (problem files, the application, result displays, scripts) and never seen by
// the numerical core: physics, solver and measurements get what they need as arguments, through the
// calculation parameters and the state they solve, and the build keeps this header out of their
// reach.
#pragma once

#include <array>

#include "model/actionsweeps.h"
#include "model/batchrecords.h"
#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/generation_record.h"
#include "model/limits.h"
#include "model/nwsettings.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"

// The committed device, its edit copy, the batch's device and the editors' buffers (user units).
extern CellParameters zonnecel;
extern CellParameters current_cell;
extern CellParameters cell_for_batch;
extern std::array<LayerParameters, MAX_LAYERS> current_layers;
extern std::array<InterfaceParameters, MAX_INTERFACES> current_interfaces;
extern LayerParameters current_layer;
extern InterfaceParameters current_interface;
// Defect-panel kind of every bulk defect of every layer, kept for the defect editors.
extern std::array<std::array<int, MAX_BULK_DEFECTS>, MAX_LAYERS> temppaneltype;

// The program's defaults and the committed input (parameter set 1).
extern DefaultParametersRecord DefaultParameters;
extern InputParameters parameterset1;
// 1 when a layer in use has a metastable transition in use; set by parameterset2_to_1.
extern int META_Mode;

// The working point of the action panel, the initial-state working point and the working point of
// the previous calculation.
extern WorkPoint wp;
extern WorkPoint secondwp;
extern WorkPoint wp_vorig;

// The sweeps asked for on the action panel, read at the start of each calculation.
extern ActionSweeps actie;
// Settings of the capacitance analyses.
extern NWSettings NW;
// The batch being run.
extern Batch theBatch;
// The list of results of the calculations of this session.
extern DataListElement* pointer_naar_eerste;
extern DataListElement* pointer_naar_huidige;
extern DataListElement* pointer_naar_curvefit_datalist;

// 1 when sub-gap optical transitions through defect levels are on.
extern int IPV_Mode;
// 1 when the working point takes its generation profile from a file.
extern int Generation_Mode;
// Internal reflectance at the front of the cell, seen from inside.
extern double Rfront;

// The calculation's generation record and the initial-state working point's record.
extern GenerationParameters generatieparameters;
extern GenerationParameters secondgeneratieparameters;

// The normalised calculation parameters (parameter set 3) with their scales, the state being solved
// and the stored solutions of the stages: equilibrium, short circuit and working point.
extern CalculationParameters parameterset3;
extern NormalisationScales& schaal;   // parameterset3.scales
extern CalculationVariables currentCalcVars;
extern CalculationVariables evenwichtcv;
extern CalculationVariables kortsluitcv;
extern CalculationVariables werkpuntcv;
