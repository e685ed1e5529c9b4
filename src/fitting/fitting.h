// What the shell calls of the measured data and the curve fitter: their start-up and the services
// the run dispatcher hands a curve fit to.
#pragma once

// Connects the curve fitter to the shell (start-up, clear all, the curve-fit road of the run
// dispatcher). Called once before the shell starts.
void InstallFittingHooks();
// Start-up: the fitter's defaults and an empty measurement list.
void InitialiseCurveFitter();
