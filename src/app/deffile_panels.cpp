// What a loaded definition file shows on the shell's panels: the re-meshing settings on the numerical panel
// (where the solver reads them during a calculation), the front reflection, the illumination side, the
// light-source blocks, the series and shunt resistances and the references.
#include "app/deffile_panels.h"

#include "app/numpanels.h"
#include "app/panels.h"
#include "app/solvestage.h"
#include "app/runstate.h"
#include "app/workpoint_panels.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "problemfile/shell.h"
#include "solver/steady_state.h"

namespace {

void ShowMeshSettings(int recalculateMesh, int maxMeshChanges, double maxRatio, double minRatio,
                      double generationLimit, double recombinationLimit)
{
    const int p = numericalpanelhandle;
    SetCtrlVal(p, PANEL_NUMERICAL_RECALCULATEMESH, recalculateMesh);
    SetCtrlVal(p, PANEL_NUMERICAL_MAXMESHCHANGES, maxMeshChanges);
    SetCtrlVal(p, PANEL_NUMERICAL_MAXRATIO, maxRatio);
    SetCtrlVal(p, PANEL_NUMERICAL_MINRATIO, minRatio);
    SetCtrlVal(p, PANEL_NUMERICAL_GENERATIONLIMIT, generationLimit);
    SetCtrlVal(p, PANEL_NUMERICAL_RECOMBINATIONLIMIT, recombinationLimit);
    ToggleRecalculateMesh(p, PANEL_NUMERICAL_RECALCULATEMESH, EVENT_COMMIT, nullptr, 0, 0);
}

void ShowFrontReflection(double rfront, double tfront)
{
    SetCtrlVal(cellpanelhandle, PANEL_CELL_RFRONT, rfront);
    SetCtrlVal(cellpanelhandle, PANEL_CELL_TFRONT, tfront);
}

void ShowIlluminationSide(int side)
{
    SetCtrlVal(actiepanelhandle, PANEL_ACTIE_ILLUMINATIONSIDE, side);
    SetCtrlVal(cellpanelhandle, PANEL_CELL_ILLUMINATIONSIDE, side);
}

void DimActionLightSources(int generationMode) { DimLightSourceBlocks(generationMode, actiepanelhandle); }

void ShowSeriesAndShunt(int seriesOn, int shuntOn, double rsPanel, double gshPanel)
{
    const int a = actiepanelhandle;
    SetCtrlVal(a, PANEL_ACTIE_SERIESON, seriesOn);
    SetCtrlVal(a, PANEL_ACTIE_SHUNTON, shuntOn);
    SetCtrlVal(a, PANEL_ACTIE_RS, rsPanel);
    SetCtrlVal(a, PANEL_ACTIE_GSH, gshPanel);
    Rsh_Gsh(a, PANEL_ACTIE_GSH, EVENT_COMMIT, nullptr, 0, 0);
    DimSeriesresistance(a, PANEL_ACTIE_SERIESON, EVENT_COMMIT, nullptr, 0, 0);
}

void ShowReferences(int voltageAppliedTo, int cellReference)
{
    SetCtrlVal(cellpanelhandle, PANEL_CELL_VOLTAGEAPPLIEDTO, voltageAppliedTo);
    SetCtrlVal(cellpanelhandle, PANEL_CELL_REFERENCESYSTEM, cellReference);
    SetCtrlVal(morenumericalpanelhandle, PANEL_MORENUMERICAL_ALLOWREFERENCES, 1);
    // A file that gives its references allows their change: the cell panel offers the choices it set.
    SetVisibilityChangeOfReferences(1);
}

void SolutionsInvalidated()
{
    EquilibriumConvergenceFailure = ShortCircuitConvergenceFailure = WorkPointConvergenceFailure = 1;
    workpointFromPreviousBatch = 0;
}

}  // namespace

void InstallDefFilePanelHooks()
{
    DefFilePanelHooks& h = defFilePanelHooks;
    h.showMeshSettings = ShowMeshSettings;
    h.showFrontReflection = ShowFrontReflection;
    h.showIlluminationSide = ShowIlluminationSide;
    h.dimLightSourceBlocks = DimActionLightSources;
    h.showSeriesAndShunt = ShowSeriesAndShunt;
    h.showReferences = ShowReferences;
    h.solutionsInvalidated = SolutionsInvalidated;
}
