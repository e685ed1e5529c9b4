// A definition file read into a record becomes the current problem, and the shell's panels show it: the
// re-meshing settings on the numerical panel, the front reflection, the illumination side, the light-source
// blocks, the series and shunt resistances and the references.
#include "app/deffile_panels.h"

#include <memory>

#include "app/numpanels.h"
#include "app/panels.h"
#include "app/workpoint_panels.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "app/remarks_panels.h"
#include "model/remarks.h"
#include "problemfile/problem_globals.h"
#include "problemfile/shell.h"

namespace {

void ShowMeshSettings(int recalculateMesh, int maxMeshChanges, double maxRatio, double minRatio,
                      double generationLimit, double recombinationLimit)
{
    const int p = PanelHandle(PanelId::numerical);
    SetCtrlVal(p, PANEL_NUMERICAL_RECALCULATEMESH, recalculateMesh);
    SetCtrlVal(p, PANEL_NUMERICAL_MAXMESHCHANGES, maxMeshChanges);
    SetCtrlVal(p, PANEL_NUMERICAL_MAXRATIO, maxRatio);
    SetCtrlVal(p, PANEL_NUMERICAL_MINRATIO, minRatio);
    SetCtrlVal(p, PANEL_NUMERICAL_GENERATIONLIMIT, generationLimit);
    SetCtrlVal(p, PANEL_NUMERICAL_RECOMBINATIONLIMIT, recombinationLimit);
    ShowRecalculateMesh(p, PANEL_NUMERICAL_RECALCULATEMESH);
}

void ShowFrontReflection(double rfront, double tfront)
{
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, rfront);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT, tfront);
}

void ShowIlluminationSide(int side)
{
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ILLUMINATIONSIDE, side);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE, side);
}

void DimActionLightSources(int generationMode) { DimLightSourceBlocks(generationMode, PanelHandle(PanelId::actie)); }

void ShowSeriesAndShunt(int seriesOn, int shuntOn, double rsPanel, double gshPanel)
{
    const int a = PanelHandle(PanelId::actie);
    SetCtrlVal(a, PANEL_ACTIE_SERIESON, seriesOn);
    SetCtrlVal(a, PANEL_ACTIE_SHUNTON, shuntOn);
    SetCtrlVal(a, PANEL_ACTIE_RS, rsPanel);
    SetCtrlVal(a, PANEL_ACTIE_GSH, gshPanel);
    // The reader has put the resistances into the working point; the panel only shows them.
    Rsh_Gsh(a, PANEL_ACTIE_GSH, EVENT_COMMIT, nullptr, 0, -1);
    DimSeriesresistance(a, PANEL_ACTIE_SERIESON, EVENT_COMMIT, nullptr, 0, -1);
}

void ShowReferences(int voltageAppliedTo, int cellReference)
{
    // A file that gives its references allows their change: the cell panel offers the choices it set.
    CellReferences& r = CellReferenceRecord();
    r.voltageAppliedTo = voltageAppliedTo;
    r.cellReference = cellReference;
    SetCtrlVal(PanelHandle(PanelId::morenumerical), PANEL_MORENUMERICAL_ALLOWREFERENCES, 1);
    SetVisibilityChangeOfReferences(1);
}

}  // namespace

void ApplyProblemDefinition(const ProblemDefinition& read, const std::string& path, InputParameters& target)
{
    NW = read.nw;
    generatieparameters.qeMode = read.qeMode;
    generatieparameters.qePower = read.qePower;
    generatieparameters.qePhotons = read.qePhotons;
    TakeWorkPointItemsOfTheFile(read, wp);
    Rfront = read.rfront;
    Tfront = read.tfront;
    // Optical capture excludes generation from a file.
    IPV_Mode = read.opticalCapture ? 1 : 0;
    if (read.opticalCapture) Generation_Mode = 0;
    DefaultParameters.numericalSettingsUnchanged = 0;
    DefaultParameters.mottSchottkySettingsUnchanged = 1;
    DefaultParameters.convergenceSettingsUnchanged = 0;
    InitializeRemarks(path);
    ClearRemarksBox();
    for (const std::string& line : read.remarks) AppendRemarksBoxLine(line);
    target = read.set;
}

int LoadProblemDefinition(const std::string& path, InputParameters& target)
{
    auto read = std::make_unique<ProblemDefinition>();
    const int status = lees_structuurfile(path, *read);
    if (status == DEFFILE_READ_OK) ApplyProblemDefinition(*read, path, target);
    return status;
}

void ShowProblemDefinition(const ProblemDefinition& read)
{
    const ConvergenceParameters& c = read.set.conv;
    ShowMeshSettings(c.recalculateMesh, c.maxMeshChanges, c.maxNeighbourRatio, c.minNeighbourRatio,
                     c.generationLimit, c.recombinationLimit);
    ShowFrontReflection(read.rfront, read.tfront);
    // The side the working point has now: the file's, or the one it kept.
    ShowIlluminationSide(wp.illuminatedFrom);
    DimActionLightSources(Generation_Mode);
    // The action panel takes Rs in Ohm cm2 and Gsh in S/cm2.
    const double rsPanel =
        read.seriesSwitch == 1 ? read.seriesResistance * kSquareMetreToSquareCentimetre : read.seriesResistance;
    const double gshPanel =
        read.shuntSwitch == 1 ? read.shuntConductance * kPerSquareMetreToPerSquareCentimetre : read.shuntConductance;
    ShowSeriesAndShunt(read.seriesSwitch, read.shuntSwitch, rsPanel, gshPanel);
    if (wp.referencesShown == 1)
        ShowReferences(read.set.cellParas.voltageAppliedTo, read.set.cellParas.cellReference);
}
