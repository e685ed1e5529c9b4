/*
 * Holds one row of fixed data per panel together with the handle that panel was loaded into, and
 * lets the rest of the program reach that handle by typed id. A constant table supplies the rows
 * and is checked while compiling, so that an id can be used directly as an index. The working
 * table starts as a copy of it and changes in its handles alone. SetPanelHandle writes into this
 * working table and both readers look at the same one, so a lookup made before the handle is
 * recorded yields 0.
 */
#include "results/panelhandles.h"

#include "panel_ids.h"

namespace {

// A row stands at the position of its id, while its last number is the load order, which is
// independent of that position: actie is row 0 but loads seventh, and eb is row 21 but loads
// first. The rows leave out the handle, which therefore starts at its default of 0. A new panel
// needs its row at the place its id has in the enum.
constexpr std::array<PanelTableEntry, kPanelCount> kPanels = {{
    {PanelId::actie, PANEL_ACTIE, "actie", "Action Panel", 7},
    {PanelId::layerdef, PANEL_LAYERDEF, "laydef", "Layer Properties Panel", 9},
    {PanelId::cell, PANEL_CELL, "cell", "Solar Cell Definition Panel", 10},
    {PanelId::grading, PANEL_GRADING, "grading", "Grading Panel", 22},
    {PanelId::ifac, PANEL_IF, "ifac", "Interface Panel", 15},
    {PanelId::contact, PANEL_CONTACT, "contact", "Contact Properties Panel", 8},
    {PanelId::defectdef, PANEL_DEFECTDEF, "defect1", "Defect Properties Panel", 13},
    {PanelId::defectdef2, PANEL_DEFECTDEF2, "defect2", "Interface Defect Properties Panel", 14},
    {PanelId::multileveldef, PANEL_MULTILEVELDEF, "multilev", "Multiple Level Defects Properties Panel", 26},
    {PanelId::numerical, PANEL_NUMERICAL, "numerical", "Numerical Settings Panel", 16},
    {PanelId::info, PANEL_INFO, "info", "Information Panel", 17},
    {PanelId::editmenu, PANEL_EDITMENU, "edit1", "Duplicate/Split/Remove Layer Panel", 11},
    {PanelId::editmenu2, PANEL_EDITMENU2, "edit2", "Remove Defect Panel", 12},
    {PanelId::bluebutton, PANEL_BLUEBUTTON, "bluebut", "Open Editors", 31},
    {PanelId::batchdeffile, PANEL_BATCHDEFFILE, "batchfile", "Batch definition file Panel", 27},
    {PanelId::batch, PANEL_BATCH, "batchpan", "Batch Set-up Panel", 20},
    {PanelId::recordbatch, PANEL_RECORDBATCH, "record", "Record Properties Panel", 28},
    {PanelId::iv, PANEL_IV, "iv", "I-V Panel", 3},
    {PanelId::cv, PANEL_CV, "cv", "C-V Panel", 2},
    {PanelId::cf, PANEL_CF, "cf", "C-f Panel", 5},
    {PanelId::qe, PANEL_QE, "qe", "QE Panel", 6},
    {PanelId::eb, PANEL_EB, "eb", "Energy Bands Panel", 1},
    {PanelId::ac, PANEL_AC, "ac", "ac Energy Bands Panel", 4},
    {PanelId::savegenerationdata, PANEL_SAVEGENERATIONDATA, "savgen", nullptr, 25},
    {PanelId::save, PANEL_SAVE, "save", "Save a Panel or Control", 24},
    {PanelId::generation, PANEL_GENERATION, "generat", "Generation-Recombination Profiles Panel", 19},
    {PanelId::curveinfo, PANEL_CURVEINFO, "curveinfo", "Graph, curve and point info", 18},
    {PanelId::scale, PANEL_SCALE, "scale", "Graph Scaling Panel", 21},
    {PanelId::NWanalysis, PANEL_NWANALYSIS, "nwanalyse", "Admittance (Capacitance) Analysis Panel", 23},
    {PanelId::recresult, PANEL_RECRESULT, "recres", "Result of batch recording Panel", 29},
    {PanelId::AddComment, PANEL_ADDCOMMENT, "AddComment", "Add Comment to Output Panel", 32},
    {PanelId::batchfilelist, PANEL_BATCHFILELIST, "BatchFileList", "Batch Parameter Filename List Panel", 33},
    {PanelId::batchfiletable, PANEL_BATCHFILETABLE, "BatchParameterTable",
         "Batch Parameter Values Table Panel", 34},
    {PanelId::AS, PANEL_AS, "ASpanel", "Admittance Spectroscopy Panel", 35},
    {PanelId::scripteditor, PANEL_SCRIPTEDITOR, "ScriptEditor", "Script Editor Panel", 36},
    {PanelId::scriptplot, PANEL_SCRIPTPLOT, "ScriptPlots", "Script Plot Panel", 30},
    {PanelId::scriptvariables, PANEL_SCRIPTVARIABLES, "ScriptVariables", "Script Variables Panel", 39},
    {PanelId::secondwp, PANEL_SECONDWP, "SecondWP", "Initial State Workpoint Panel", 37},
    {PanelId::metadefect, PANEL_METADEFECT, "metadefect", "Metastable Defect Definition Panel", 38},
    {PanelId::curvefitting, PANEL_CURVEFITTING, "Curve fitting set-up", "Curve Fitting Set-up Panel", 41},
    {PanelId::curvefittingselectmeasurementtype, PANEL_CURVEFITTINGSELECTMEASUREMENTTYPE,
         "Curve fitting select measurement type", "Curve Fitting Select Measurement Type Panel", 42},
    {PanelId::curvefitplot, PANEL_CURVEFITPLOT, "Curve fitting results", "Curve Fitting Results Panel", 43},
    {PanelId::legend, PANEL_LEGEND, "Graph legend", "Graph Legend Panel", 40},
    {PanelId::measload, PANEL_MEASLOAD, "measurelist", "Add measurements", 44},
    {PanelId::materialsave, PANEL_MATERIALSAVE, "materialsave", "Save/load material", 45},
    {PanelId::checkfiles, PANEL_CHECKFILES, "check of files", "Files in problem definition not found", 46},
    {PanelId::morenumerical, PANEL_MORENUMERICAL, "more numerical settings", "more numerical settings", 47},
    {PanelId::split, PANEL_SPLIT, nullptr, "Split Layer Panel", 48},
    {PanelId::viewgrading, PANEL_VIEWGRADING, nullptr, "View Grading Panel", 49},
    {PanelId::CDiagnose, PANEL_CDIAGNOSE, nullptr, "Numerical Diagnostics Panel", 50},
}};

// Compares each row's id with its position. If cv and cf changed places, row 18 would hold the id
// 19 and the result would be false. A forgotten row is caught too: the array is then filled up at
// its end with a zeroed row, whose id 0 does not match its position.
constexpr bool IndexedById() {
    for (std::size_t k = 0; k < kPanels.size(); ++k)
        if (static_cast<std::size_t>(kPanels[k].id) != k) return false;
    return true;
}
// Lookups index without searching, so a misplaced row would quietly give the handle of another
// panel. This stops the build instead.
static_assert(IndexedById(), "the panel table lists the panels in the order of their ids");

// The loaded panels' handles live in the table's entries; the run owns them from start-up to exit.
std::array<PanelTableEntry, kPanelCount> table = kPanels;

}  // namespace

// Gives the live table and not a copy: a handle recorded later shows up through a reference
// obtained earlier.
const std::array<PanelTableEntry, kPanelCount>& PanelTable() { return table; }

// The id is used as an index without a range check, so it must be one of the enumerators. The
// result can be 0 or negative when the panel is not loaded.
int PanelHandle(PanelId id) { return table[static_cast<std::size_t>(id)].handle; }

// Replaces the stored number and does nothing to the panel that the old handle referred to.
void SetPanelHandle(PanelId id, int handle) { table[static_cast<std::size_t>(id)].handle = handle; }
