// Handles of the loaded panels. Start-up loads the panels and fills them; the result displays and
// everything above them draw through them. The numerical core never sees them.
#pragma once

// Panel handles, valid for the whole run once InitialisePanels has loaded them.
extern int actiepanelhandle, layerdefpanelhandle, cellpanelhandle, gradingpanelhandle, ifpanelhandle,
    contactpanelhandle, defectdefpanelhandle, defectdef2panelhandle, multileveldefpanelhandle,
    numericalpanelhandle, infopanelhandle, editmenupanelhandle, editmenu2panelhandle, bluebuttonpanelhandle,
    batchdeffilepanelhandle, batchpanelhandle, recordbatchpanelhandle, ivpanelhandle, cvpanelhandle,
    cfpanelhandle, qepanelhandle, ebpanelhandle, acpanelhandle, savegenerationdatapanelhandle, savepanelhandle,
    generationpanelhandle, curveinfohandle, scalepanelhandle, NWanalysispanelhandle, recresultpanelhandle,
    AddCommentpanelhandle, batchfilelistpanelhandle, batchfiletablepanelhandle, ASpanelhandle,
    scripteditorpanelhandle, scriptplotpanelhandle, scriptvariablespanelhandle, secondwppanelhandle,
    metadefectpanelhandle, curvefittingpanelhandle, curvefittingselectmeasurementtypepanelhandle,
    curvefitplotpanelhandle, legendpanelhandle, measloadpanelhandle, materialsavepanelhandle,
    checkfilespanelhandle, morenumericalpanelhandle, splitpanelhandle, viewgradingpanelhandle, CDiagnosehandle;
