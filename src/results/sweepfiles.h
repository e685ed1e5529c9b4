// The I-V, C-V, C-f and QE tables of the results list (".iv", ".cv", ".cf", ".qe"): one head and
// one table per calculation that holds the curve, in list order.
#pragma once

// mode 0 the standard input/output window, 1 a file chosen by the user, 3 the caller's handle.
void iv_naar_file(int mode, int handle);
void cv_naar_file(int mode, int handle);
void cf_naar_file(int mode, int handle);
void qe_naar_file(int mode, int handle);
