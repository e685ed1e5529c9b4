/*
 * Fills the shell's service tables (startupServices, calculationServices and resultPanelWriters)
 * with the curve fitter's functions, so the shell reaches the fitter through callables.
 * InstallFittingHooks has to run first, since a start-up or a run finds the fitter through these
 * entries. Start-up then goes to InitialiseCurveFitter, and each fit goes through ResetForRun
 * before its calculations. The hooks share the global theCurveFitter and read it when called, so
 * they report its state of that moment.
 */
#include "fitting/fitting.h"

#include "app/runcontrol.h"
#include "app/startup.h"
#include "fitting/curvefitter.h"
#include "fitting/fitcalc.h"
#include "fitting/meascurves.h"
#include "fitting/measlist.h"
#include "fitting/setuppanel.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"
#include "results/resultpanels.h"

namespace {

// The head of the results file of a fit: the working point and sweeps it started from.
DataListElement curveFitResultsElement;

void ResetForRun()
{
    // This reference is the global fitter itself, so the start values and run-time state written
    // here are those the fit and the other hooks see.
    CurveFitter& f = theCurveFitter;
    ReadCurveFitStartValues(f);
    ResetCurveFitRunTime(f);
    InitialiseDataListElement(curveFitResultsElement, 1, actie, wp);
    curveFitResultsElement.deffilename = parameterset1.problemname;
    curveFitResultsElement.nfitpara = f.numberOfParameters;
    curveFitResultsElement.fitstep = 0;
    curveFitResultsElement.fitsteps = f.maxSteps;
    // The pointer stays valid after this function returns because the element lives at file level.
    // The next run overwrites the same element.
    pointer_naar_curvefit_datalist = &curveFitResultsElement;
    SetCtrlAttribute(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_SAVEBEST, CtrlAttr::Dimmed, 0);
}

}  // namespace

void InitialiseCurveFitter()
{
    InitialiseCurveFitterDefaults(theCurveFitter);
    ClearMeasurementList();
    curveFitStopRequested = 0;
    // Shown as the panels' controls are built (see LoadPanel), with the values of now.
    if (PanelHandle(PanelId::curvefitting) > 0)
        WhenControlsBuilt(PanelHandle(PanelId::curvefitting),
                          [panel = PanelHandle(PanelId::curvefitting), steps = theCurveFitter.maxSteps,
                           size = theCurveFitter.maxStepSize, step = theCurveFitter.stepCriterion,
                           chi = theCurveFitter.chiSquareCriterion, keep = theCurveFitter.keepFittedState] {
                              SetCtrlVal(panel, PANEL_CURVEFITTING_MAXSTEPS, steps);
                              SetCtrlVal(panel, PANEL_CURVEFITTING_MAXSTEPSIZE, size);
                              SetCtrlVal(panel, PANEL_CURVEFITTING_STEPCRITERION, step);
                              SetCtrlVal(panel, PANEL_CURVEFITTING_CHISQCRITERION, chi);
                              SetCtrlVal(panel, PANEL_CURVEFITTING_KEEP, keep);
                          }, "curve fitter");
    if (PanelHandle(PanelId::actie) > 0)
        WhenControlsBuilt(PanelHandle(PanelId::actie), [panel = PanelHandle(PanelId::actie)] {
            SetCtrlAttribute(panel, PANEL_ACTIE_CURVEFITRESULTS, CtrlAttr::Dimmed, 1);
        }, "curve fitter");
}

void InstallFittingHooks()
{
    startupServices.InitialiseCurveFitter = InitialiseCurveFitter;
    InstallMeasuredCurveSources();
    // Hiding the curves does not refresh the I-V parameter display, so its list callback is called
    // by hand. It ignores everything but EVENT_COMMIT.
    startupServices.HideAllMeasurements = [] {
        HideAllMeasurements();
        SelectMeasuredIVParameters(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST, EVENT_COMMIT, nullptr, 0, 0);
    };
    CalculationServices& s = calculationServices;
    s.ResetCurveFitRunTime = ResetForRun;
    s.DoCurveFittingCalculations = DoCurveFittingCalculations;
    s.curveFitStepCounter = [] { return theCurveFitter.running.completedSteps; };
    s.keepFittedProblem = [] { return theCurveFitter.keepFittedState; };
    // The fitter arrives as a void pointer and is cast back unchecked, so the caller must pass a
    // CurveFitter. RunCurveFit sets currentMeasurement before each evaluation, so the label names
    // the row being simulated.
    s.labelCurveFitElement = [](DataListElement& e, void* fitter) {
        const CurveFitter& f = *static_cast<const CurveFitter*>(fitter);
        LabelCurveFitElement(e, f, f.running.currentMeasurement);
    };
    // Without measurements the run would score each set 0 / 1 = 0, a perfect fit of nothing, hence
    // the demand for at least one of both.
    s.curveFitReady = [] {
        return theCurveFitter.numberOfParameters >= 1 && theCurveFitter.numberOfMeasurements >= 1 ? 1 : 0;
    };
    resultPanelWriters.curveFitting = [](int mode, int handle) { curvefittingresults_naar_file(mode, handle); };
}
