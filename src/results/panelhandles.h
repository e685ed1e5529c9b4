// The program's fifty panels, one entry each: its resource number in the panel file, its code in the
// panel-size file, its title and load order, and its handle once loaded. Start-up loads the panels
// through this table and fills the handles; the result displays and everything above them reach a
// panel by its typed id. The numerical core never sees them.
#pragma once

#include <array>
#include <cstddef>

// One id per panel, in the order of the panel-size file's lines, then the three without a line.
enum class PanelId : int {
    actie,
    layerdef,
    cell,
    grading,
    ifac,
    contact,
    defectdef,
    defectdef2,
    multileveldef,
    numerical,
    info,
    editmenu,
    editmenu2,
    bluebutton,
    batchdeffile,
    batch,
    recordbatch,
    iv,
    cv,
    cf,
    qe,
    eb,
    ac,
    savegenerationdata,
    save,
    generation,
    curveinfo,
    scale,
    NWanalysis,
    recresult,
    AddComment,
    batchfilelist,
    batchfiletable,
    AS,
    scripteditor,
    scriptplot,
    scriptvariables,
    secondwp,
    metadefect,
    curvefitting,
    curvefittingselectmeasurementtype,
    curvefitplot,
    legend,
    measload,
    materialsave,
    checkfiles,
    morenumerical,
    split,
    viewgrading,
    CDiagnose,
};
inline constexpr std::size_t kPanelCount = static_cast<std::size_t>(PanelId::CDiagnose) + 1;

// One row of the panel table. code is nullptr when the panel has no line in the panel-size file;
// title is the text after the product text (nullptr: no title is set).
struct PanelTableEntry {
    PanelId id;
    int resource;         // panel resource number in the panel file
    const char* code;     // panel-size file code
    const char* title;    // window title after the product text
    int loadOrder;        // 1..50, the order in which start-up loads the panels
    int handle = 0;       // 0 until loaded; negative when loading failed
};

// The table, indexed by PanelId.
const std::array<PanelTableEntry, kPanelCount>& PanelTable();

// The handle of a panel: valid for the whole run once InitialisePanels has loaded it, 0 before.
int PanelHandle(PanelId id);
// Records the handle a panel was loaded into (start-up, and fixtures that load a single panel).
void SetPanelHandle(PanelId id, int handle);
