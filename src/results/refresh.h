// The refresh of the energy-band panel after every solved state: completion of the state, the
// band diagram with trap levels, densities, occupations and currents, and the time stamp.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/limits.h"
#include "model/calcrecords.h"

// Tables of what the band diagram and density graphs last drew (positions in um, energies in eV,
// densities in cm^-3).
extern std::array<double, MAX_MESH_POINTS> eb_x, eb_Ec, eb_Ev, eb_Fn, eb_Fp, eb_n, eb_p, eb_rho;
// Trap-level lines [L][D][k] and metastable lines [L][m], each over the points of its layer.
extern std::array<std::array<std::array<std::vector<double>, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS>
    eblevel_x, eblevel_E;
extern std::array<std::array<std::vector<double>, MAX_METASTABLE>, MAX_LAYERS> ebmeta_x, ebmeta_E;
extern std::array<std::array<std::array<int, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>, MAX_LAYERS> eblevel_aard,
    eblevel_optical;
extern std::array<std::array<int, MAX_BULK_DEFECTS>, MAX_LAYERS> ebdefect_type, ebdefect_distribution,
    ebdefect_reference;

// The solver's completions of a solved state that the refresh runs before it draws: sub-gap
// occupation iteration, intraband, contact and band-to-band tunnelling. Set by the solver; an
// unset entry is skipped.
struct RefreshSolverHooks {
    int (*IterateFt)(CalculationVariables& cv) = nullptr;
    void (*IntrabandTunneling)(CalculationVariables& cv, int carrier) = nullptr;
    void (*tunnelingToContacts)(CalculationVariables& cv, int side, int carrier, SparseList* list) = nullptr;
    void (*BandToBandTunneling)(CalculationVariables& cv) = nullptr;
};
extern RefreshSolverHooks refreshSolverHooks;

void update_eb_panel(CalculationVariables* cv, int redrawAll);
// update_eb_panel(cv, 1) in two halves, for a sweep that nobody watches: the half that changes the
// state (completions, current extraction, time stamp) at every point, and the drawing of the graphs
// once, from the state the sweep ends in. The drawing takes the current profiles of the last
// extraction.
void CompleteSolvedState(CalculationVariables& cv);
void DrawSolvedState(CalculationVariables& cv);
void extraheer_bandenschema(CalculationVariables* cv);
void extraheer_concentraties(CalculationVariables* cv);

int Redraw_EB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Redraw_ft(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The absolute-current switch (PANEL_EB_ABSOLUTEJ) of the energy-band panel: redraws the current graph.
int AbsoluteJx(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
