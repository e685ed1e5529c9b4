// VORNA - one-dimensional thin-film device simulator
#include "solver/offsets.h"

#include <cmath>

#include "model/calcrecords.h"
#include "model/parameters.h"

void Set_an_And_ap(const CalculationVariables& cv, double* an, double* ap)
{
    OffsetsOfForm(cv, cv.cp->convergence.uvDefinition, an, ap);
}

// At zero voltage in gauge 0 the exponential form gives gamma for both offsets, the logistic form
// gamma/2 each; the logistic pair adds up to gamma at any voltage.
void OffsetsOfForm(const CalculationVariables& cv, int form, double* an, double* ap)
{
    const ConvergenceParameters& c = cv.cp->convergence;
    const double va = cv.V_norm;
    if (form != 0) {
        *an = c.gamma * std::exp(va * c.alpha * c.beta);
        *ap = c.gamma * std::exp(va * (-c.alpha) * (1.0 - c.beta));
    } else {
        // Dividing by 1/X + 1 keeps the limit gamma when X has overflowed to infinity, where X /
        // (X + 1) would be NaN.
        const double X = cv.exp_V;
        *an = c.gamma / (1.0 / X + 1.0);
        *ap = c.gamma / (X + 1.0);
    }
    // In a gauge other than 0, u + u0 is e^gauge and v + v0 e^-gauge times what it is in gauge 0.
    if (cv.gauge != 0.0) {
        *an *= std::exp(cv.gauge);
        *ap *= std::exp(-cv.gauge);
    }
}

// Rebuilds u and v from the levels alone, so phi_n and phi_p must be current on entry.
void ExpressCarriersInOffsets(CalculationVariables& cv, double an, double ap)
{
    cv.u0 = an;
    cv.v0 = ap;
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        cv.u[i] = std::exp(cv.phi_n[i]) - an;
        cv.v[i] = std::exp(-cv.phi_p[i]) - ap;
    }
}

void ExpressCarriersInSettingsOffsets(CalculationVariables& cv)
{
    double an = 0.0, ap = 0.0;
    Set_an_And_ap(cv, &an, &ap);
    ExpressCarriersInOffsets(cv, an, ap);
}
