// The refresh of the energy-band panel after every solved state: completion of the state, the
// band diagram with trap levels, densities, occupations and currents, and the time stamp.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/limits.h"
#include "model/calcrecords.h"
#include "results/plotrecords.h"

// What the band diagram and density graphs of the energy-band panel last drew (positions in um,
// energies in eV, densities in cm^-3), and what each trap-level line stands for, so that a clicked
// curve can be named after the drawing. Trap-level lines [L][D][k] and metastable lines [L][m] run
// over the points of their layer. Filled by the drawing of the band diagram and densities.
struct BandDiagram {
    std::array<double, MAX_MESH_POINTS> x{}, Ec{}, Ev{}, Fn{}, Fp{}, n{}, p{}, rho{};
    Grid3<std::vector<double>, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_DEFECT_LEVELS> level_x, level_E;
    Grid2<std::vector<double>, MAX_LAYERS, MAX_METASTABLE> meta_x, meta_E;
    Grid3<int, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_DEFECT_LEVELS> level_aard{}, level_optical{};
    Grid2<int, MAX_LAYERS, MAX_BULK_DEFECTS> defect_type{}, defect_distribution{}, defect_reference{};
};
// The band diagram of the energy-band panel.
extern BandDiagram ebBands;

void update_eb_panel(CalculationVariables* cv, int redrawAll);
// update_eb_panel(cv, 1) in two halves, for a sweep that nobody watches: the half that changes the
// state (completions, current extraction, time stamp) at every point, and the drawing of the graphs
// once, from the state the sweep ends in. The drawing takes the current profiles of the last
// extraction.
void CompleteSolvedState(CalculationVariables& cv);
void DrawSolvedState(CalculationVariables& cv);
// Names the state the energy-band panel draws (its band graph's title): "working point, V = 0.600 V".
void NameDrawnState(const std::string& what);
// Draw the band diagram and the densities of the state and keep what they drew in `bands`.
void extraheer_bandenschema(CalculationVariables* cv, BandDiagram& bands);
void extraheer_concentraties(CalculationVariables* cv, BandDiagram& bands);

int Redraw_EB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Redraw_ft(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The absolute-current switch (PANEL_EB_ABSOLUTEJ) of the energy-band panel: redraws the current graph.
int AbsoluteJx(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
