/*
 * Turns a capacitance-frequency curve into defect energies and densities, and derives parameters
 * for that from a solved device. AnalyseASCurve takes the depletion width from the interpolated
 * capacitance at fW, gives each frequency an energy, then differentiates C over ln(omega) with
 * afgeleide and scales the slopes by the chosen formula. ASValuesFromDevice works separately on
 * the solver's normalised records and refers its attempt frequency to 300 K, because the analysis
 * multiplies by (T / 300 K)^2 again. Nothing is kept between calls: results go into the caller's
 * structures.
 */
#include "measure/admittance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "platform/analysis.h"

namespace {

constexpr double kBetaFactor = -0.08633333333333333;   // mV/K per ln r: -1000 x 0.0259 / 300

double KT(double T) { return kThermalEnergy300 * T / kReferenceTemperature; }

// The derivative at x of the polynomial c_0 + c_1 x + ... + c_p x^p.
double PolynomialSlope(const double* c, int p, double x)
{
    double d = 0.0;
    // Starting at k = 1 leaves out c_0, and pow(x, 0) = 1 there, so x = 0 gives c_1.
    for (int k = 1; k <= p; ++k) d += k * c[k] * std::pow(x, static_cast<double>(k - 1));
    return d;
}

}  // namespace

ASWindow BoundedWindow(const NWSettings& nw)
{
    // The settings come from definition files and scripts: a window or order outside what the
    // fit holds is brought into range here, where it is used.
    ASWindow w;
    w.points = std::clamp(nw.msPoints, 2, AS_MAX_WINDOW);
    // A polynomial of order p needs p + 1 points: a window of 2 allows a straight line at most,
    // windows of 3 to 5 allow order 2.
    const int top = std::min(AS_MAX_ORDER, w.points - 1);
    w.orderMiddle = std::clamp(nw.polyOrderMiddle, 1, top);
    w.orderEdges = std::clamp(nw.polyOrderEdges, 1, top);
    return w;
}

int afgeleide(const double* x, const double* y, int n, const NWSettings& nw, double* deriv)
{
    const ASWindow w = BoundedWindow(nw);
    if (n <= w.points) return -1;
    const int h = w.points / 2;
    std::array<double, AS_MAX_WINDOW> fitted{};
    std::array<double, AS_MAX_ORDER + 1> c{};
    for (int i = 0; i < n; ++i) {
        // Near either end the window is held against the end of the curve and the slope is taken
        // off centre, still at x[i]. With n = 10 and 5 points, i = 1 fits points 0 to 4 and i = 9
        // fits points 5 to 9.
        int first = i - h, order = w.orderMiddle;
        if (i < h) {
            first = 0;
            order = w.orderEdges;
        } else if (i >= n - h) {
            first = n - w.points;
            order = w.orderEdges;
        }
        c.fill(0.0);
        double mse = 0.0;
        const auto size = static_cast<std::size_t>(w.points);
        PolyFit(std::span<const double>(x + first, size), std::span<const double>(y + first, size), order,
                std::span<double>(fitted.data(), size), std::span<double>(c.data(), c.size()), mse);
        deriv[i] = PolynomialSlope(c.data(), order, x[i]);
    }
    return 0;
}

double CapacitanceAt(const ASCurve& curve, double fW)
{
    const int n = curve.n;
    const bool falling = n > 1 && curve.f[0] > curve.f[n - 1];
    auto f = [&](int i) { return curve.f[falling ? n - 1 - i : i]; };
    auto C = [&](int i) { return curve.C[falling ? n - 1 - i : i]; };
    // These two tests also settle a curve of one point, so the search below has a point on either
    // side of fW.
    if (f(n - 1) <= fW) return C(n - 1);
    if (f(0) >= fW) return C(0);
    int j = 1;
    while (j < n - 1 && !(f(j) > fW)) ++j;
    // Linear in ln f: between 1e3 and 1e5 Hz, fW = 1e4 gives ln 10 / ln 100 = 0.5, the mean of the
    // two capacitances.
    return C(j - 1) + (C(j) - C(j - 1)) * std::log(fW / f(j - 1)) / std::log(f(j) / f(j - 1));
}

int AnalyseASCurve(const ASCurve& curve, const ASParameters& p, const NWSettings& nw, ASResult& out)
{
    const int n = curve.n;
    if (n <= 0 || curve.f == nullptr || curve.C == nullptr) return -1;
    const double T = curve.T;
    const double kT = KT(T);
    const double scaleT = T * T / kReferenceTemperature / kReferenceTemperature;
    // Without two levels both frequencies are nu0. At 150 K scaleT is 0.25, so 1e12 becomes 2.5e11
    // 1/s.
    const double nuA = (p.twoLevel ? p.nuA : p.nu0) * scaleT;
    const double nuB = (p.twoLevel ? p.nuB : p.nu0) * scaleT;
    // ln r is negative for r below 1: at 300 K, Eg = 1.5 and r = 1e-6 give 1.5 - 0.358 = 1.142 V.
    const double Vbi = p.VbiOfT ? p.Eg + kT * std::log(p.r) : p.Vbi;
    const double CW = CapacitanceAt(curve, p.fW);
    const double W = nw.epsilon * kVacuumPermittivity / (kNanofaradPerSquareCentimetreToFaradPerSquareMetre * CW);   // m
    out.W = 100.0 * W;

    std::vector<double> lnw(n), d(n, 0.0);
    out.Et.assign(n, 0.0);
    out.Nt.assign(n, 0.0);
    out.deriv.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double omega = kTwoPi * curve.f[i];
        lnw[i] = std::log(omega);
        double nu = nuA;
        if (p.twoLevel) {
            // The geometric mean of the two frequencies puts Em midway between the energies that
            // nuA and nuB would give, so the choice of level doesn't depend on the energy it
            // decides.
            const double Em = kT * std::log(2.0 * std::sqrt(nuA * nuB) / omega);
            nu = p.Es <= Em ? nuB : nuA;
        }
        out.Et[i] = kT * std::log(2.0 * nu / omega);
    }
    // A curve with no more points than the window leaves d at its zeros: the slopes then count as
    // zero, while the energies are still filled in.
    afgeleide(lnw.data(), curve.C, n, nw, d.data());

    const double Vd = Vbi - curve.V;
    for (int i = 0; i < n; ++i) {
        // The minus sign makes D positive where the capacitance falls with rising frequency.
        const double D = -kNanofaradPerSquareCentimetreToFaradPerSquareMetre * d[i] / kT;   // F m^-2 eV^-1
        double Nt = 0.0;
        switch (p.formula) {
        case 0: Nt = kPerCubicMetreToPerCubicCentimetre * D * Vd / (W * kElementaryCharge); break;
        case 1: Nt = kPerCubicMetreToPerCubicCentimetre * D * std::pow(Vd, 2.0) / (W * kElementaryCharge * (out.Et[i] + Vbi - p.Ex)); break;
        case 2:
            Nt = kPerCubicMetreToPerCubicCentimetre * 2.0 * D * std::pow(Vd, 1.5) / (W * kElementaryCharge * std::sqrt(out.Et[i] + Vbi - p.Ex));
            break;
        default: Nt = -d[i]; break;
        }
        out.Nt[i] = Nt;
        out.deriv[i] = -d[i];
    }
    return 0;
}

int ASValuesFromDevice(const CalculationVariables& cv, const NWSettings& nw, ASDeviceValues& out)
{
    if (cv.cp == nullptr) return -1;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int layers = std::min(cp.number_of_layers, MAX_LAYERS);
    const int L = nw.sheet;
    // The settings may be older than the device: they must name a layer, defect and level it has.
    if (L < 0 || L >= layers || L >= m.n_layers) return -1;
    if (nw.defect < 0 || nw.defect >= std::min(cp.srhteller[L], MAX_BULK_DEFECTS)) return -1;
    if (nw.level < 0 || nw.level >= MAX_DEFECT_LEVELS) return -1;
    const bool left = nw.sheetSide == -1;
    const bool electrons = nw.dopingType == 1;
    const int p = left ? m.first_point[L] : m.last_point[L];
    const BulkRecombinationParameters& level = cp.srh[L][nw.defect][nw.level];
    const NormalisationScales& s = cp.scales;
    const double Ni = s.density[L];
    // The inverse of KT: the records hold the thermal energy, from which the temperature is
    // recovered.
    const double T = cp.kT / kThermalEnergy300 * kReferenceTemperature;
    // The cross-section is stored multiplied by the layer's density scale and the length scale, so
    // both are divided out; velocity and density of states are multiplied by their scales.
    const double sigma = (electrons ? level.sigma_n : level.sigma_p) / (Ni * s.length);
    const double v = (electrons ? cv.mat.vth_n_x[p] : cv.mat.vth_p_x[p]) * s.velocity;
    const double N = (electrons ? cv.mat.Nc_x[p] : cv.mat.Nv_x[p]) * Ni;
    auto ratio = [&](int point, bool n) {
        return n ? cv.mat.Nd_x[point] / cv.mat.Nc_x[point] : cv.mat.Na_x[point] / cv.mat.Nv_x[point];
    };
    // The second factor of r comes from the other side of the junction: the left side of layer 2
    // pairs its first point with the last point of layer 1, with the opposite carrier type.
    int q = p;
    bool qElectrons = electrons;
    if (L >= 1 && left) {
        q = m.last_point[L - 1];
        qElectrons = !electrons;
    } else if (L < layers - 1 && !left) {
        q = m.first_point[L + 1];
        qElectrons = !electrons;
    }
    // sigma v N is the rate at the calculation's temperature; the panel holds it at 300 K.
    out.nu0 = sigma * v * N * (kReferenceTemperature / T) * (kReferenceTemperature / T);
    out.xi = out.nu0 * 2.0 / kReferenceTemperature / kReferenceTemperature;
    out.Eg = cv.mat.Eg_x[p];
    out.r = ratio(p, electrons) * ratio(q, qElectrons);
    // r = 1e-6 has ln r = -13.8, which gives a beta of about 1.19 mV/K.
    out.beta = kBetaFactor * std::log(out.r);
    out.Vbi = out.Eg + cp.kT * std::log(out.r);
    return 0;
}
