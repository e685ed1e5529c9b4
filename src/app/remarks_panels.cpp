// The remarks boxes of the program's own panels (kept apart from the rest of the remarks code,
// which works on any boxes it is given).
#include "app/panels.h"
#include "model/remarks.h"
#include "panel_ids.h"

RemarksBoxes ProgramRemarksBoxes()
{
    RemarksBoxes boxes;
    boxes.cell = {PanelHandle(PanelId::cell), PANEL_CELL_REMARKS};
    boxes.results[0] = {PanelHandle(PanelId::iv), PANEL_IV_REMARKS};
    boxes.results[1] = {PanelHandle(PanelId::recresult), PANEL_RECRESULT_REMARKS};
    boxes.results[2] = {PanelHandle(PanelId::AS), PANEL_AS_REMARKS};
    boxes.results[3] = {PanelHandle(PanelId::cv), PANEL_CV_REMARKS};
    boxes.results[4] = {PanelHandle(PanelId::cf), PANEL_CF_REMARKS};
    boxes.results[5] = {PanelHandle(PanelId::qe), PANEL_QE_REMARKS};
    boxes.results[6] = {PanelHandle(PanelId::ac), PANEL_AC_REMARKS};
    boxes.results[7] = {PanelHandle(PanelId::eb), PANEL_EB_REMARKS};
    boxes.action = {PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM};
    return boxes;
}

void InitializeRemarks(const std::string& problemName) { InitializeRemarksIn(ProgramRemarksBoxes(), problemName); }
