#include "model/parameters.h"

DefaultParametersRecord DefaultParameters;
InputParameters parameterset1;
SettingsPanelHooks settingsPanelHooks;

void SetDefaultValues() {}
void InitialiseConvergenceParameters(ConvergenceParameters& settings) {}
void InitialiseInputParameters(InputParameters& set) {}
