// The last stage of the I-V sweep: the curve into the current results element (user's signs,
// display units, totals), its solar-cell parameters and list entry, and its drawing on the I-V
// panel in the chosen display mode with the current-mode warning and the component curves.
#pragma once

#include <string>

struct SweepCurrents;

// The warning of the I-V panel's current mode (why a J/Jsc or J+Jsc curve is not drawn, or
// that Jsc was extrapolated), shown by the panel's warning button.
extern std::string J_ModeWarningText;
// The RGB colour of the curves of the present calculation; the calculation sequence sets it.
extern int kl;

// Stores the first nc points of the sweep (n requested or kept) in the current results element
// and draws them. The temporary arrays are in the internal convention on entry; `idealLightCurrent`
// (mA/cm2), that of the generation on the mesh of the solved state, becomes the generation current
// of every point and, with a generation file, the element's ideal light current (before the
// file's attenuation), the one its collection efficiency and its heads use. The arrays are
// released at the end.
// Without a current results element nothing is stored, the curve is still drawn.
void StoreIVCurve(SweepCurrents& s, int n, int nc, double idealLightCurrent);

struct CalculationParameters;
// Names the minority carrier of each contact of the device in the labels of the I-V panel's
// contact-current check boxes.
void ShowContactMinorityCarriers(const CalculationParameters& cp);
