// The script graph's curves as the result graphs find them: a clicked or listed curve of the script
// graph is looked up by its plot handle in the script's plot list.
#pragma once

// Registers the script's plot list with the curve lookups of the result graphs.
void InstallScriptCurveSources();
