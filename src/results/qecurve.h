// The quantum-efficiency curves on the QE panel: the last stage of the QE sweep (the curve into
// the current results element, drawn in the quantity the panel shows) and the redraw of every
// simulated curve when the panel's quantity, abscissa or absolute-value setting changes.
#pragma once

#include <vector>

struct DataListElement;
struct QESweepResult;

// The quantities of the QE panel's list (control values). Any other value shows QE in %.
inline constexpr int QE_SHOW_PERCENT = 0;
inline constexpr int QE_SHOW_SQUARE = 1;            // (QE/100)^2
inline constexpr int QE_SHOW_ENERGY_TIMES = 2;      // E QE/100
inline constexpr int QE_SHOW_ENERGY_TIMES_SQUARE = 3;   // (E QE/100)^2
inline constexpr int QE_SHOW_FRACTION = 5;          // QE/100
inline constexpr int QE_SHOW_NORMALISED = 6;        // QE/QEmax
inline constexpr int QE_SHOW_DERIVATIVE = 7;        // d(QE/100)/dx, x the abscissa shown
inline constexpr int QE_SHOW_DERIVATIVE_ALT = 8;    // the same

// The ordinate of d points for a quantity: Q in %, E in eV, x the abscissa shown (for the
// derivative); absolute values when `absolute`.
std::vector<double> QEOrdinate(int quantity, bool absolute, const double* Q, const double* E, const double* x, int d);

// Stores the sweep's curve in the current results element (none: nothing is stored or drawn),
// with the curve colour of the calculation, and draws it when it has points.
void StoreQECurve(const QESweepResult& result);
// Draws the element's QE curve in the panel's present quantity and abscissa; keeps its handle.
void DrawQECurve(DataListElement& e);
// The callback of the QE panel's quantity list, abscissa and absolute-value switches: the axis
// titles follow the choice and every simulated QE curve is drawn again.
int ChangeQEDisplay(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
