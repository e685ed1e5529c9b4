#include "results/panelhandles.h"

int actiepanelhandle, layerdefpanelhandle, cellpanelhandle, gradingpanelhandle, ifpanelhandle,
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
