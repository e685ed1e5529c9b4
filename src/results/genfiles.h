// The generation-recombination and occupation files (".gen", ".occ"), the generation file G(x)
// and the absorption curve of a layer (".abs").
#pragma once

struct CalculationVariables;

// Panel callback of the save (SAVEPROFILES) and show controls of the generation-recombination panel,
// and the script's entry: event data 1 below 0 is a call with an open handle in event data 2
// (-1 the table, -2 the generation file, others an unknown kind).
int gen_naar_file(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The occupation table of the state to an open output (nothing for handle 0).
void ft_naar_file(const CalculationVariables* cv, int handle);
// Show (SHOWABSORPTION) or save (SAVEABSORPTION) the absorption curve of the layer named in the editor.
int BewaarAlfa(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
