// The remarks boxes of the program's own panels (kept apart from the rest of the remarks code,
// which works on any boxes it is given).
#include "app/panels.h"
#include "model/remarks.h"
#include "panel_ids.h"

RemarksBoxes ProgramRemarksBoxes()
{
    RemarksBoxes boxes;
    boxes.cell = {cellpanelhandle, PANEL_CELL_REMARKS};
    boxes.results[0] = {ivpanelhandle, PANEL_IV_REMARKS};
    boxes.results[1] = {recresultpanelhandle, PANEL_RECRESULT_REMARKS};
    boxes.results[2] = {ASpanelhandle, PANEL_AS_REMARKS};
    boxes.results[3] = {cvpanelhandle, PANEL_CV_REMARKS};
    boxes.results[4] = {cfpanelhandle, PANEL_CF_REMARKS};
    boxes.results[5] = {qepanelhandle, PANEL_QE_REMARKS};
    boxes.results[6] = {acpanelhandle, PANEL_AC_REMARKS};
    boxes.results[7] = {ebpanelhandle, PANEL_EB_REMARKS};
    boxes.action = {actiepanelhandle, PANEL_ACTIE_PROBLEM};
    return boxes;
}

void InitializeRemarks(const std::string& problemName) { InitializeRemarksIn(ProgramRemarksBoxes(), problemName); }
