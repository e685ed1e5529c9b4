// The scaling dialog of the result graphs ("Graph Scaling Panel") and the linear/logarithmic
// switches of their axes.
//
// The dialog shows, for the axes it offers, whether the range is manual or automatic, the range
// on display, and whether the axis is logarithmic. OK applies what it shows: a reversed range is
// exchanged, an empty range gets the width 1, and a y range within +-1e-15 becomes the fixed manual
// range -1e-15 .. 1e-15 (curves that are zero stay visible as a flat line). Cancel, or a dialog
// nobody can answer, changes nothing. The position buttons of the energy-band, ac and
// generation-recombination panels give one x scaling to all the position graphs of their panel.
#pragma once

// Opens the dialog for `graph` of `panel`; `control` is the button that asked (it selects the
// shared-position variants). Returns when the dialog is closed.
void Scale(int panel, int control, int graph);

// Callbacks of the scaling panel: Enter acts as OK; the two manual-range switches dim the range
// fields of their axis while the range is automatic.
int ScalePanelOK(int panel, int event, void* callbackData, int eventData1, int eventData2);
int xScalingMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int yScalingMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Sets the x (y) map mode of `graph` from the switch `control` of `panel`: logarithmic only for 1.
void ScaleGraphX(int panel, int control, int graph);
void ScaleGraphY(int panel, int control, int graph);

// C-f panel: shows G(f)/f (value 1) or G(f) in their shared place.
int OrdinaatGf(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The two occupation graphs share one linear/logarithmic state.
int Schaalft(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The I-V panel's warning button: shows why curves are missing in the J/Jsc and J+Jsc modes.
int I_ModeWarning(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

#define VORNA_SCALE_CALLBACK(name) \
    int name(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
VORNA_SCALE_CALLBACK(ScaleIV)
VORNA_SCALE_CALLBACK(ScaleRecombination)
VORNA_SCALE_CALLBACK(ScaleAC_J)
VORNA_SCALE_CALLBACK(ScaleAC_Psi)
VORNA_SCALE_CALLBACK(ScaleACdistance)
VORNA_SCALE_CALLBACK(ScaleCV)
VORNA_SCALE_CALLBACK(ScaleGV)
VORNA_SCALE_CALLBACK(ScaleMott)
VORNA_SCALE_CALLBACK(ScaleNW)
VORNA_SCALE_CALLBACK(ScaleCf)
VORNA_SCALE_CALLBACK(ScaleGf)
VORNA_SCALE_CALLBACK(ScaleGf_w)
VORNA_SCALE_CALLBACK(ScaleNyquist)
VORNA_SCALE_CALLBACK(ScaleEB)
VORNA_SCALE_CALLBACK(ScaleEBdistance)
VORNA_SCALE_CALLBACK(ScaleNx)
VORNA_SCALE_CALLBACK(ScaleJx)
VORNA_SCALE_CALLBACK(ScaleQE)
VORNA_SCALE_CALLBACK(ScaleGeneration)
VORNA_SCALE_CALLBACK(ScaleGendistance)
VORNA_SCALE_CALLBACK(ScaleRecord)
VORNA_SCALE_CALLBACK(ScaleAS)
VORNA_SCALE_CALLBACK(ScaleViewGrading)
VORNA_SCALE_CALLBACK(ScaleScript)
VORNA_SCALE_CALLBACK(ScaleCurveFit)
VORNA_SCALE_CALLBACK(SchaalN)
VORNA_SCALE_CALLBACK(SchaalI)
VORNA_SCALE_CALLBACK(SchaalJ_AC)
VORNA_SCALE_CALLBACK(SchaalPsi_AC)
VORNA_SCALE_CALLBACK(SchaalIV)
VORNA_SCALE_CALLBACK(SchaalIV_V)
VORNA_SCALE_CALLBACK(SchaalRecStroom)
VORNA_SCALE_CALLBACK(SchaalC_CV)
VORNA_SCALE_CALLBACK(SchaalV_CV)
VORNA_SCALE_CALLBACK(SchaalG_GV)
VORNA_SCALE_CALLBACK(SchaalV_GV)
VORNA_SCALE_CALLBACK(SchaalDop)
VORNA_SCALE_CALLBACK(SchaalCf)
VORNA_SCALE_CALLBACK(SchaalGf)
VORNA_SCALE_CALLBACK(SchaalQE)
VORNA_SCALE_CALLBACK(SchaalViewGrading)
VORNA_SCALE_CALLBACK(SchaalRecordX)
VORNA_SCALE_CALLBACK(SchaalRecordY)
VORNA_SCALE_CALLBACK(SchaalASX)
VORNA_SCALE_CALLBACK(SchaalASY)
VORNA_SCALE_CALLBACK(SchaalScriptX)
VORNA_SCALE_CALLBACK(SchaalScriptY)
VORNA_SCALE_CALLBACK(SchaalCurveFitX)
VORNA_SCALE_CALLBACK(SchaalCurveFitY)
#undef VORNA_SCALE_CALLBACK
