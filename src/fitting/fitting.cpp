#include "fitting/fitting.h"

#include "app/startup.h"
#include "fitting/curvefitter.h"
#include "fitting/meascurves.h"
#include "fitting/measlist.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

void InitialiseCurveFitter()
{
    InitialiseCurveFitterDefaults(theCurveFitter);
    ClearMeasurementList();
}

void InstallFittingHooks()
{
    startupServices.InitialiseCurveFitter = InitialiseCurveFitter;
    InstallMeasuredCurveSources();
    startupServices.HideAllMeasurements = [] {
        HideAllMeasurements();
        SelectMeasuredIVParameters(ivpanelhandle, PANEL_IV_MEASLIST, EVENT_COMMIT, nullptr, 0, 0);
    };
}
