#include "physics/gradinglaws.h"

#include <algorithm>
#include <cmath>

#include "physics/betafunctions.h"

bool GradingLawSetsEnds(int law)
{
    switch (law) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 11:
        return true;
    default:
        return false;
    }
}

namespace {

double Sinh(double z) { return 0.5 * (std::exp(z) - std::exp(-z)); }

// Two half-parabolas meeting at the extremum (xm, ym) when xm lies in the range;
// otherwise an even quartic about xm through both end values.
double Parabolic2(double x, double x0, double x1, double yA, double yB, double xm, double ym)
{
    if (xm >= x0 && xm <= x1) {
        const double cL = (xm == x0) ? 0.0 : (yA - ym) / ((x0 - xm) * (x0 - xm));
        const double cR = (xm == x1) ? 0.0 : (yB - ym) / ((x1 - xm) * (x1 - xm));
        const double dx = x - xm;
        return ym + (x < xm ? cL : cR) * dx * dx;
    }
    const double dL = x0 - xm, dR = x1 - xm;
    const double dL2 = dL * dL, dR2 = dR * dR;
    const double J = dL2 * dR2 * (x0 + x1 - 2.0 * xm) * (x1 - x0);
    const double c2 = ((yA - ym) * dR2 * dR2 - (yB - ym) * dL2 * dL2) / J;
    const double c4 = ((yB - ym) * dL2 - (yA - ym) * dR2) / J;
    const double dx2 = (x - xm) * (x - xm);
    return ym + c2 * dx2 + c4 * dx2 * dx2;
}

} // namespace

bool EvaluateGradingLaw(int law, double x0, double x1, double yA, double yB, double par1,
                        double par2, double par3, const double* x, double* y, int n)
{
    if (law < 0 || law > 11) return false;
    const double d = x1 - x0;
    if (d == 0.0) law = GRADING_UNIFORM;

    switch (law) {
    case GRADING_UNIFORM:
    case GRADING_UNIFORM_B:
    case GRADING_UNIFORM_Y:
        std::fill(y, y + n, yA);
        return true;
    case GRADING_LOGARITHMIC: {
        // A geometric mean needs positive ends; keep them within ten decades.
        if (yA <= 0.0) yA = 1e-10;
        if (yB <= 0.0) yB = 1e-10;
        if (yA < 1e-10 * yB) yA = 1e-10 * yB;
        if (yB < 1e-10 * yA) yB = 1e-10 * yA;
        break;
    }
    default:
        break;
    }

    const double LL = std::max(par2, 0.001), LR = std::max(par3, 0.001);
    const double betaA = std::clamp(par1, 0.001, 1000.0), betaB = std::clamp(par2, 0.001, 1000.0);
    const double m = std::clamp(par1, 0.001, 1000.0);

    for (int i = 0; i < n; ++i) {
        const double t = (x[i] - x0) / d; // fraction of the way to x1 (of B material)
        const double s = (x1 - x[i]) / d;
        double v = 0.0;
        switch (law) {
        case GRADING_LINEAR:
        case GRADING_ALPHA:
            v = yA * s + yB * t;
            break;
        case GRADING_PARABOLIC:
            v = std::max(yA * s + yB * t - par1 * t * s, par2);
            break;
        case GRADING_LOGARITHMIC:
            v = (s == 0.0) ? yB : (t == 0.0) ? yA : std::pow(yA, s) * std::pow(yB, t);
            break;
        case GRADING_EXPONENTIAL: {
            double fL, fR;
            if (d / LL < 80.0) fL = Sinh((x1 - x[i]) / LL) / Sinh(d / LL);
            else fL = ((x[i] - x0) / LL <= 80.0) ? std::exp(-(x[i] - x0) / LL) : 0.0;
            if (d / LR < 80.0) fR = Sinh((x[i] - x0) / LR) / Sinh(d / LR);
            else fR = ((x1 - x[i]) / LR <= 80.0) ? std::exp(-(x1 - x[i]) / LR) : 0.0;
            v = par1 + (yA - par1) * fL + (yB - par1) * fR;
            break;
        }
        case GRADING_BETA:
            v = yA + (yB - yA) * IncompleteBeta(betaA, betaB, t);
            break;
        case GRADING_EFFECTIVE_MEDIUM: {
            // Bruggeman's rule in three dimensions with t the volume fraction of B;
            // over positions the normalised distances serve as the fractions.
            constexpr double k = 2.0;
            const double B = t * (2.0 * yB - yA) + s * (2.0 * yA - yB);
            v = (B + std::sqrt(B * B + 4.0 * k * yA * yB)) / (2.0 * k);
            break;
        }
        case GRADING_POWER:
            if (t == 0.0) {
                v = yA;
            } else if (s == 0.0) {
                v = yB;
            } else {
                v = std::pow(std::pow(yA, 1.0 / m) * s + std::pow(yB, 1.0 / m) * t, m);
                // With a small exponent the powers of densities overflow (or underflow to
                // zero); the same mean taken through logarithms stays within range.
                if ((!std::isfinite(v) || v == 0.0) && yA > 0.0 && yB > 0.0) {
                    const double wa = std::log(s) + std::log(yA) / m, wb = std::log(t) + std::log(yB) / m;
                    const double top = std::max(wa, wb);
                    v = std::exp(m * (top + std::log(std::exp(wa - top) + std::exp(wb - top))));
                }
            }
            break;
        case GRADING_PARABOLIC2:
            v = Parabolic2(x[i], x0, x1, yA, yB, par1, par2);
            break;
        default:
            break;
        }
        y[i] = v;
    }
    return true;
}
