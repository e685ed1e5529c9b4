#include "measure/ivparameters.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>


namespace {

constexpr double kZeroVoltageBand = 1e-10;          // V: a voltage this close to 0 counts as 0
constexpr double kLargestVoc = 10.0;                // V
constexpr double kLargestFillFactor = 150.0;        // %
constexpr double kLargestEfficiency = 1000.0;       // %
constexpr int kBisectionSteps = 10;
// Any positive power does in collection mode: the efficiency then depends on Jsc alone.
constexpr double kCollectionReferencePower = 1000.0;  // W/m2

// False for a value that is not a number.
bool InRange(double value, double lowest, double highest) { return value >= lowest && value <= highest; }
bool InOpenClosed(double value, double lowest, double highest) { return value > lowest && value <= highest; }

// The straight line through (Va, Ja) and (Vb, Jb), the magnitude of J at V = 0.
double LineAtZeroVoltage(double Va, double Ja, double Vb, double Jb) {
    return std::fabs((Va * Jb - Vb * Ja) / (Vb - Va));
}
// The straight line through (Va, Ja) and (Vb, Jb), V at J = 0 (signed).
double LineAtZeroCurrent(double Va, double Ja, double Vb, double Jb) {
    return (Vb * Ja - Va * Jb) / (Ja - Jb);
}

// Sign-corrected copies in ascending voltage order. A curve handed over in descending order
// (a sweep from a higher to a lower voltage) or out of order is put in order by a stable sort;
// the choices of the end points below assume ascending voltages.
void PrepareCurve(const double* Vin, const double* Jin, int n, double voltageSign, double currentSign,
                  std::vector<double>& V, std::vector<double>& J) {
    V.resize(static_cast<std::size_t>(n));
    J.resize(static_cast<std::size_t>(n));
    bool ascending = true;
    for (int i = 0; i < n; ++i) {
        V[i] = voltageSign * Vin[i];
        J[i] = currentSign * Jin[i];
        if (i > 0 && V[i] < V[i - 1]) ascending = false;
    }
    if (ascending) return;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&V](int a, int b) { return V[a] < V[b]; });
    std::vector<double> sortedV(V.size()), sortedJ(J.size());
    for (int i = 0; i < n; ++i) {
        sortedV[i] = V[order[i]];
        sortedJ[i] = J[order[i]];
    }
    V.swap(sortedV);
    J.swap(sortedJ);
}

// Short-circuit current density into rec (Jsc, its flags).
void ShortCircuitCurrent(const std::vector<double>& V, const std::vector<double>& J, SolarCellParameters& rec) {
    const int n = static_cast<int>(V.size());
    rec.Jsc_determined = 1;
    rec.Jsc_extrapolated = V[0] * V[n - 1] > 0 ? 1 : 0;
    double Jsc = 0.0;
    if (n == 2) {
        Jsc = LineAtZeroVoltage(V[0], J[0], V[1], J[1]);
    } else if (rec.Jsc_extrapolated == 1) {
        int a = 0, b = 1;
        if (!(V[0] > 0)) {
            a = n - 1;
            b = V[n - 2] == V[n - 1] ? n - 3 : n - 2;
        }
        if (V[b] == V[a]) {
            rec.Jsc_determined = 0;
        } else {
            Jsc = LineAtZeroVoltage(V[a], J[a], V[b], J[b]);
        }
    } else {
        int i = n - 2;
        for (int k = 0; k <= n - 3; ++k) {
            const bool onZero = std::fabs(V[k]) <= kZeroVoltageBand;
            const bool upward = V[k] <= -kZeroVoltageBand && V[k + 1] >= kZeroVoltageBand;
            const bool downward = V[k] >= kZeroVoltageBand && V[k + 1] <= -kZeroVoltageBand;
            if (onZero || upward || downward) {
                i = k;
                break;
            }
        }
        if (i == 0) i = 1;
        const double Va = V[i - 1], Vb = V[i], Vc = V[i + 1];
        const double Ja = J[i - 1], Jb = J[i], Jc = J[i + 1];
        if (Va != Vb && Vb != Vc && Va != Vc) {
            const double L0 = Ja * Vb * Vc / ((Va - Vb) * (Va - Vc)) + Jb * Va * Vc / ((Vb - Va) * (Vb - Vc)) +
                              Jc * Va * Vb / ((Vc - Va) * (Vc - Vb));
            Jsc = std::fabs(L0);
        } else if (Va != Vc) {
            // Two of the three points share a voltage (possible in a measured file): the quadratic
            // does not exist, the chord through the outer points does.
            Jsc = LineAtZeroVoltage(Va, Ja, Vc, Jc);
        } else {
            rec.Jsc_determined = 0;
        }
    }
    rec.Jsc = rec.Jsc_determined == 1 ? Jsc : 0.0;
}

// V at J = 0 of the quadratic S V^2 - T V + U through the three points a, b, c (a and c the
// outer ones), by the rules of the crossing: the chord when the quadratic has no real root,
// else the root strictly between Va and Vc (the first root, else the second).
double QuadraticZeroCurrent(double Va, double Ja, double Vb, double Jb, double Vc, double Jc) {
    const double Aa = Ja / ((Va - Vb) * (Va - Vc));
    const double Ab = Jb / ((Vb - Va) * (Vb - Vc));
    const double Ac = Jc / ((Vc - Va) * (Vc - Vb));
    const double S = Aa + Ab + Ac;
    const double T = Aa * (Vb + Vc) + Ab * (Va + Vc) + Ac * (Va + Vb);
    const double U = Aa * Vb * Vc + Ab * Va * Vc + Ac * Va * Vb;
    // Three collinear points: no quadratic term, the curve is the straight line T V = U.
    if (S == 0.0) return U / T;
    const double D = T * T - 4.0 * S * U;
    if (!(D > 0)) return LineAtZeroCurrent(Va, Ja, Vc, Jc);
    // r1 = (T - sqrt D) / 2S and r2 = (T + sqrt D) / 2S, each computed without the cancellation
    // of T against sqrt D that loses every digit of the small root when S is tiny (nearly
    // collinear points); r1 r2 = U / S gives the other one.
    const double sq = std::sqrt(D);
    double r1 = 0.0, r2 = 0.0;
    if (T >= 0) {
        const double q = 0.5 * (T + sq);
        r2 = q / S;
        r1 = U / q;
    } else {
        const double q = 0.5 * (T - sq);
        r1 = q / S;
        r2 = U / q;
    }
    return (r1 - Va) * (r1 - Vc) < 0 ? r1 : r2;
}

// Open-circuit voltage into rec (Voc, its flags).
void OpenCircuitVoltage(const std::vector<double>& V, const std::vector<double>& J, SolarCellParameters& rec) {
    const int n = static_cast<int>(V.size());
    rec.Voc_determined = 1;
    rec.Voc_extrapolated = J[0] * J[n - 1] > 0 ? 1 : 0;
    double Voc = 0.0;
    if (n == 2) {
        if (J[0] != J[1]) {
            Voc = std::fabs((J[0] * V[1] - J[1] * V[0]) / (J[0] - J[1]));
        } else {
            rec.Voc_determined = 0;
        }
    } else if (rec.Voc_extrapolated == 1) {
        int a = 0, b = 0;
        if (J[0] > 0) {
            a = 0;
            b = J[1] == J[0] ? 2 : 1;
        } else {
            a = n - 1;
            b = J[n - 2] == J[n - 1] ? n - 3 : n - 2;
        }
        if (J[b] == J[a]) {
            rec.Voc_determined = 0;
        } else {
            Voc = std::fabs(LineAtZeroCurrent(V[a], J[a], V[b], J[b]));
        }
    } else {
        int i = n - 2;
        for (int k = 0; k <= n - 2; ++k) {
            if (J[k] * J[k + 1] <= 0) {
                i = k;
                break;
            }
        }
        if (i == 0) i = 1;
        const double Va = V[i - 1], Vb = V[i], Vc = V[i + 1];
        const double Ja = J[i - 1], Jb = J[i], Jc = J[i + 1];
        if (Ja == Jb || Jb == Jc || Ja == Jc) {
            rec.Voc_determined = 0;
        } else if (Va != Vb && Vb != Vc) {
            Voc = std::fabs(QuadraticZeroCurrent(Va, Ja, Vb, Jb, Vc, Jc));
        } else if (Va != Vc) {
            Voc = std::fabs(LineAtZeroCurrent(Va, Ja, Vc, Jc));
        } else {
            rec.Voc_determined = 0;
        }
    }
    if (rec.Voc_determined == 1 && !InRange(Voc, 0.0, kLargestVoc)) rec.Voc_determined = 0;
    rec.Voc = rec.Voc_determined == 1 ? Voc : 0.0;
}

struct PowerPoint {
    double Pmax = 0.0;   // mW/cm2
    double Vmpp = 0.0;
    double Jmpp = 0.0;
};

// The exponential model J = Joff + C exp(b (V - V[k-1])) through points k-1, k, k+1 and the
// maximum of -V J(V) on it, located by bisection on g(V) = d(V J)/dV. The model is written about
// V[k-1] rather than about 0 V so that exp() stays in range for any voltage offset.
PowerPoint ExponentialMaximum(const std::vector<double>& V, const std::vector<double>& J, int k) {
    const double h = V[k] - V[k - 1];
    const double R = (J[k + 1] - J[k]) / (J[k] - J[k - 1]);
    const double Joff = (J[k + 1] * J[k - 1] - J[k] * J[k]) / (J[k + 1] + J[k - 1] - 2.0 * J[k]);
    const double C = (J[k] - J[k - 1]) / (R - 1.0);
    const double b = std::log(R) / h;
    const double V0 = V[k - 1];
    auto exponential = [&](double v) { return C * std::exp(b * (v - V0)); };
    auto g = [&](double v) { return exponential(v) * (1.0 + b * v) + Joff; };
    double lo = V[k - 1], hi = V[k];
    if (g(V[k]) <= 0) {
        lo = V[k];
        hi = V[k + 1];
    }
    double m = 0.5 * (lo + hi);
    for (int step = 0; step < kBisectionSteps; ++step) {
        m = 0.5 * (lo + hi);
        if (g(m) <= 0) {
            lo = m;
        } else {
            hi = m;
        }
    }
    PowerPoint p;
    p.Vmpp = m;
    p.Jmpp = -(Joff + exponential(m));
    p.Pmax = p.Vmpp * p.Jmpp;
    return p;
}

// The vertex of the parabola of the power through points k-1, k, k+1.
PowerPoint ParabolaMaximum(const std::vector<double>& V, const std::vector<double>& J, int k) {
    const double x1 = V[k - 1], x2 = V[k], x3 = V[k + 1];
    const double p1 = -x1 * J[k - 1], p2 = -x2 * J[k], p3 = -x3 * J[k + 1];
    const double alpha = p1 * (x3 - x2) + p2 * (x1 - x3) + p3 * (x2 - x1);
    const double beta = p1 * (x2 * x2 - x3 * x3) + p2 * (x3 * x3 - x1 * x1) + p3 * (x1 * x1 - x2 * x2);
    const double gamma = p1 * x2 * x3 * (x3 - x2) + p2 * x1 * x3 * (x1 - x3) + p3 * x1 * x2 * (x2 - x1);
    const double delta = (x1 - x2) * (x2 - x3) * (x3 - x1);
    PowerPoint p;
    p.Vmpp = -beta / (2.0 * alpha);
    p.Pmax = (alpha * p.Vmpp * p.Vmpp + beta * p.Vmpp + gamma) / delta;
    p.Jmpp = p.Pmax / p.Vmpp;
    return p;
}

// The largest power and its point; the two end-point flags of FF and eta.
PowerPoint MaximumPower(const std::vector<double>& V, const std::vector<double>& J, SolarCellParameters& rec) {
    const int n = static_cast<int>(V.size());
    auto power = [&](int i) { return -V[i] * J[i]; };
    rec.FF_extrapolated = 1;
    rec.eta_extrapolated = 1;
    PowerPoint p;
    if (n == 2) {
        const int k = power(0) > power(1) ? 0 : 1;
        p.Pmax = power(k);
        p.Vmpp = std::fabs(V[k]);
        p.Jmpp = std::fabs(J[k]);
        return p;
    }
    int k = 0;
    p.Pmax = power(0);
    p.Vmpp = std::fabs(V[0]);
    p.Jmpp = std::fabs(J[0]);
    auto take = [&](int i) {
        k = i;
        p.Pmax = power(i);
        p.Vmpp = std::fabs(V[i]);
        p.Jmpp = std::fabs(J[i]);
    };
    int reference = -1;
    if (power(1) > p.Pmax) {
        take(1);
        reference = 1;
    }
    for (int i = 2; i < n; ++i) {
        int direction = -1;
        if (power(i) > p.Pmax) {
            take(i);
            direction = 1;
        }
        if (direction != reference) {
            rec.FF_extrapolated = 0;
            rec.eta_extrapolated = 0;
        }
    }
    if (k <= 0 || k >= n - 1) return p;
    if (V[k] * J[k] == V[k + 1] * J[k + 1]) {
        p.Pmax = power(k);
        p.Vmpp = 0.5 * (V[k] + V[k + 1]);
        p.Jmpp = std::fabs(0.5 * (J[k] + J[k + 1]));
    } else if (J[k - 1] < J[k] && J[k] < J[k + 1]) {
        if (2.0 * J[k] != J[k - 1] + J[k + 1]) {
            p = ExponentialMaximum(V, J, k);
        } else {
            p = ParabolaMaximum(V, J, k);
        }
    }
    return p;
}

}  // namespace

int EvaluateSolarCellParameters(const double* Vin, const double* Jin, int n, const IVEvaluationConditions& c,
                                SolarCellParameters& record) {
    if (c.dark != 0 || n < 2 || Vin == nullptr || Jin == nullptr) return 0;
    std::vector<double> V, J;
    PrepareCurve(Vin, Jin, n, c.voltageSign, c.currentSign, V, J);
    if (V[0] == V[1]) return 0;

    SolarCellParameters rec = record;
    ShortCircuitCurrent(V, J, rec);
    OpenCircuitVoltage(V, J, rec);
    const PowerPoint p = MaximumPower(V, J, rec);

    const double Pin = c.collection == 1 ? kCollectionReferencePower : c.incidentPower;
    double eta = 0.0;
    rec.eta_determined = 0;
    if (Pin > 0) {
        if (c.collection == 1) {
            eta = 100.0 * rec.Jsc / (0.01 * c.attenuation * c.idealLightCurrent);
            rec.generationmode = 1;
        } else {
            eta = 1000.0 * p.Pmax / Pin;
            rec.generationmode = 0;
        }
        rec.eta_determined = 1;
    }
    double FF = 0.0;
    rec.FF_determined = 0;
    if (rec.Voc_determined == 1 && rec.Jsc_determined == 1) {
        FF = 100.0 * p.Pmax / (rec.Voc * rec.Jsc);
        rec.FF_determined = 1;
    }
    if (rec.FF_determined == 1 && !InOpenClosed(FF, 0.0, kLargestFillFactor)) rec.FF_determined = 0;
    if (rec.eta_determined == 1 && !InOpenClosed(eta, 0.0, kLargestEfficiency)) rec.eta_determined = 0;
    rec.FF = rec.FF_determined == 1 ? FF : 0.0;
    rec.eta = rec.eta_determined == 1 ? eta : 0.0;
    if (rec.Voc_extrapolated == 1 || rec.Jsc_extrapolated == 1) rec.FF_extrapolated = 1;
    rec.Vmpp = p.Vmpp;
    rec.Jmpp = p.Jmpp;
    record = rec;
    return 1;
}
