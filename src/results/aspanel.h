// The admittance-spectroscopy panel: the defect spectra of every simulated C-f curve of the results
// list on one graph, the parameters of the analysis with their links (xi = 2 nu0 / 300^2;
// V_bi = E_g + kT ln r with beta = -1000 (0.0259 / 300) ln r, at 300 K) and the dimming of what the
// chosen modes do not use, the values taken from the device, and the ".as" file.
#pragma once

struct ASParameters;

// The analysis parameters as the panel holds them.
ASParameters ReadASParameters(int panel);

// Analyses every simulated C-f curve of the results list that holds its arrays (0).
int Calculate_AS();

// Keeps the linked parameters of the panel consistent after control `control` changed, and dims
// what the chosen modes do not use.
void UpdateAspanel(int panel, int control);

int ASanalyse(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ASaxisHasChanged(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CalculateAS(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// -1 when the values had to be filled and no calculation has provided a parameter set.
int ASDataFromCellDefinition(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The admittance file: one table per simulated C-f curve (mode 0 the standard output window,
// 1 a file chosen by the user, 3 the caller's handle). The curves are analysed first, with the
// panel's parameters as they stand.
void AS_naar_file(int mode, int handle);
