// The I-V, C-V, C-f and QE tables of the results list (".iv", ".cv", ".cf", ".qe"): one head and
// one table per calculation that holds the curve, in list order.
#pragma once

// mode 0 the standard input/output window, 1 a file chosen by the user, 3 the caller's handle.
void iv_naar_file(int mode, int handle);
void cv_naar_file(int mode, int handle);
void cf_naar_file(int mode, int handle);
void qe_naar_file(int mode, int handle);

// True when the results list holds a calculation with the sweep's curve (for SWEEP_IV: an I-V or
// a C-V sweep, whose currents the I-V table shows). A save of that kind with nothing to write
// checks this first, so that no file is begun.
bool SweepInResults(int sweep);
