// The measured curves as the result graphs find them: a clicked or listed measured curve is looked up
// by its plot handle among the shown measurements, and the I-V display forms redraw them.
#pragma once

// Registers the measurement list with the curve lookups of the result graphs.
void InstallMeasuredCurveSources();
