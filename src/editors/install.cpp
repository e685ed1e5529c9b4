/*
 * Connects the cell, layer and material editors to the rest of the program by filling function
 * slots in the shared globals problemLifecycleHooks, startupServices and structurePictureHook.
 * Calls through those slots reach the editors only once InstallEditorHooks has run.
 */
#include "app/startup.h"
#include "editors/editors.h"
#include "editors/navigation.h"
#include "model/globals.h"
#include "problemfile/lifecycle.h"
#include "results/genrec.h"
#include "results/panelhandles.h"

void InstallSplitDialog();

void InstallEditorHooks()
{
    ProblemLifecycleHooks& h = problemLifecycleHooks;
    h.prepareCelldefPanel = [](CellParameters& cell, GradingFileReads* reads) { prepare_celldef_panel(cell, reads); };
    h.initialiseBlueButton = [] { InitialiseBlueButton(); };
    h.sideIllumination = SideIllumination;
    h.prepareLayerdefPanel = [](LayerParameters& layer, int index) { prepare_layerdef_panel(layer, index); };
    h.acknowledgeMaterial = [](LayerParameters& layer, int flag) { AcknowledgeMaterial(layer, flag); };
    startupServices.prepare_celldef_panel = [](CellParameters& cell, GradingFileReads* reads) {
        prepare_celldef_panel(cell, reads);
    };
    // zonnecel is looked up when the hook is called, not when it is installed, so the graph uses
    // the cell of that moment.
    structurePictureHook = [](int panel, int control) { Calc_Graph(zonnecel, panel, control); };
    InstallSplitDialog();
}
