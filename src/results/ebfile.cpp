/*
 * Turns the state of the device at one bias into band-diagram data and delivers it to a text file,
 * a script or a recording. eb_naar_file checks the request first, then has ComputeBandProfiles
 * derive all profiles, and branches on the mode to deliver them. The pointwise currents stay in
 * the shared ebCurrents, so BandProfileByCode is only meaningful after ComputeBandProfiles has run
 * on the same state. Densities, recombination and field are kept in SI units and converted on
 * delivery, while generation and the cumulative currents already are in output units. Interface
 * quantities are computed on request by BandInterfaceValue, straight from the state.
 */
#include "results/ebfile.h"

#include <algorithm>
#include <cmath>

#include "model/actionsweeps.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "results/currents.h"
#include "results/header.h"
#include "results/resultout.h"
#include "model/calcrecords.h"
#include "model/globals.h"


namespace {


// dpsi/dx (normalised position) at every point of one layer, never across an interface.
void LayerField(const CalculationVariables& cv, int f, int k, std::array<double, MAX_MESH_POINTS>& d) {
    const auto& psi = cv.psi;
    const auto& h = cv.mesh.h;
    // A layer of one point has no slope and gets 0; an empty range (k < f) leaves d untouched.
    if (k <= f) {
        if (k == f) d[f] = 0.0;
        return;
    }
    if (k == f + 1) {   // two points: the plain difference quotient
        const double q = h[f] != 0.0 ? (psi[k] - psi[f]) / h[f] : 0.0;
        d[f] = d[k] = q;
        return;
    }
    // Differentiates the parabola through three neighbouring points, which stays exact for a
    // parabola on unequal spacings. The first and last point use one-sided forms, so no value from
    // the next layer enters. With spacings of 1 and psi = 0, 1, 4 the three results are 0, 2 and
    // 4, the slopes of x squared.
    d[f] = -psi[f] * (2 * h[f] + h[f + 1]) / (h[f] * (h[f] + h[f + 1])) +
           psi[f + 1] * (h[f] + h[f + 1]) / (h[f] * h[f + 1]) - psi[f + 2] * h[f] / (h[f + 1] * (h[f] + h[f + 1]));
    for (int i = f + 1; i < k; ++i)
        d[i] = -psi[i - 1] * h[i] / (h[i - 1] * (h[i - 1] + h[i])) + psi[i] * (h[i] - h[i - 1]) / (h[i - 1] * h[i]) +
               psi[i + 1] * h[i - 1] / (h[i] * (h[i - 1] + h[i]));
    d[k] = psi[k - 2] * h[k - 1] / (h[k - 2] * (h[k - 2] + h[k - 1])) -
           psi[k - 1] * (h[k - 2] + h[k - 1]) / (h[k - 2] * h[k - 1]) +
           psi[k] * (h[k - 2] + 2 * h[k - 1]) / (h[k - 1] * (h[k - 2] + h[k - 1]));
}

// Indexed by code - 10, so the order must follow the cases of BandProfileByCode. The empty entry
// holds the place of code 29, which has no profile; removing it would shift the tunnel current
// names.
const char* const kCodeNames[] = {
    "EV (eV)", "EC (eV)", "EFn (eV)", "EFp (eV)", "n (1/cm3)", "p (1/cm3)", "charge in defects/q (1/cm3)",
    "net doping ND-NA (1/cm3)", "charge density/q (1/cm3)", "Electric field (V/cm)", "Jn (mA/cm2)",
    "Jp (mA/cm2)", "Jtot (mA/cm2)", "G (#/cm3/s)", "R (#/cm3/s)", "Gcumul (mA/cm2)", "Rcumul L to R (mA/cm2)",
    "Rcumul L to R (mA/cm2)", "Rcumul R to L (mA/cm2)", "", "Jn tunnel (mA/cm2)", "Jp tunnel (mA/cm2)",
};

// Fixed width of 16 with 8 decimals and a two-digit exponent, which keeps the columns aligned over
// many decades.
std::string Exp16(double v) { return ResultNumber("%f[w16p8e2]", v); }

}  // namespace

// Works in dependent steps: bands and levels per point, densities and slopes per layer, then the
// currents, and last the cumulative integrals, which need the generation, the contact currents and
// the interface terms found before. Everything in b is reset first, so points outside the layers
// keep the defaults.
void ComputeBandProfiles(CalculationVariables& cv, BandProfiles& b) {
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(m.n_layers, 0, MAX_LAYERS);
    b = BandProfiles{};
    b.N = N;
    const double kT = cp.kT;
    const double Ls = cv.cp->scales.length, D = cv.cp->scales.diffusion;

    std::array<double, MAX_MESH_POINTS> dpsi{};
    for (int i = 0; i < N; ++i) {
        // Energies are in eV; potential and quasi-Fermi levels are stored in units of kT. With
        // Fi_m_left = 4.5, chi = 4.0 and a potential worth 0.2 eV, Ec is 0.3, and a gap of 1.1
        // puts Ev at -0.8.
        b.Ec[i] = cp.Fi_m_left - cv.mat.chi_x[i] - kT * LeftReferencedPotential(cv, i);
        b.Ev[i] = b.Ec[i] - cv.mat.Eg_x[i];
        b.EFn[i] = kT * LeftReferencedElectronLevel(cv, i);
        b.EFp[i] = kT * LeftReferencedHoleLevel(cv, i);
    }
    for (int L = 0; L < layers; ++L) {
        // The bounds are clamped to the mesh arrays; a layer left without points is passed over by
        // the loop and by LayerField.
        const int f = std::max(m.first_point[L], 0), k = std::min(m.last_point[L], N - 1);
        const double NL = cv.cp->scales.density[L];
        for (int i = f; i <= k; ++i) {
            // The state stores normalised quantities, so each layer's own density scale NL brings
            // them to 1/m3. The carrier variables u and v are completed with u0 and v0 before use.
            b.n[i] = NL * cv.mat.n_coef_x[i] * cv.exp_psi[i] * (cv.u[i] + cv.u0);
            b.p[i] = NL * cv.mat.p_coef_x[i] * cv.exp_min_psi[i] * (cv.v[i] + cv.v0);
            b.rhoDefect[i] = NL * cv.rec_total.Q[i];
            b.netDoping[i] = NL * cv.mat.doping_x[i];
            // Net charge in units of q, with holes and donors counted positive. It uses the four
            // densities set just above, so it has to come after them.
            b.rho[i] = b.p[i] - b.n[i] + b.rhoDefect[i] + b.netDoping[i];
            b.R[i] = Ls > 0.0 ? cv.rec_total.R[i] * D * NL / (Ls * Ls) : 0.0;
        }
        LayerField(cv, f, k, dpsi);
    }
    // The slope is per normalised position and in units of Vt; Vt / Ls makes it V/m, and the minus
    // sign turns the potential gradient into a field.
    for (int i = 0; i < N; ++i) b.E[i] = Ls > 0.0 ? -(cp.Vt / Ls) * dpsi[i] : 0.0;

    // Must precede the contact currents JL and JR below, which are read from ebCurrents. The other
    // pointwise currents are not copied into b, so a later call for another state changes what
    // BandProfileByCode returns for the current codes.
    extraheer_stroom(&cv, 0);

    std::vector<double> G;
    // The generation is requested per cm3 here, unlike the other densities in b, so later readers
    // must not convert it again.
    ExtractGeneration(&cv, cv.gp, &G, kPerCubicMetreToPerCubicCentimetre);
    for (int i = 0; i < N; ++i) b.G[i] = G[static_cast<std::size_t>(i)];
    const auto& x = m.x;
    if (N > 0) {
        // The integral starts at zero at the first point when there is no generation record or its
        // side is -1, otherwise at the last point. The factor 50000 is the trapezoid's 1/2, times
        // 1e6 from 1/cm3 to 1/m3, times 0.1 from A/m2 to mA/cm2. A uniform 1e21 per cm3 and second
        // over 1 um gives about 16 mA/cm2.
        if (!cv.gp || cv.gp->illuminationSide == -1) {
            b.Gcumul[0] = 0.0;
            for (int i = 1; i < N; ++i)
                b.Gcumul[i] = b.Gcumul[i - 1] + kElementaryCharge * 50000.0 * (b.G[i - 1] + b.G[i]) * (x[i] - x[i - 1]) * Ls;
        } else {
            b.Gcumul[N - 1] = 0.0;
            for (int i = N - 2; i >= 0; --i)
                b.Gcumul[i] = b.Gcumul[i + 1] + kElementaryCharge * 50000.0 * (b.G[i] + b.G[i + 1]) * (x[i + 1] - x[i]) * Ls;
        }
        // Each contact contributes one carrier's current, chosen by its conduction type: electrons
        // for type 1, holes otherwise. These values serve as the contact terms of the cumulative
        // recombination.
        b.JL = cp.conduction_type_left_contact == 1 ? ebCurrents.j_n[0] : ebCurrents.j_p[0];
        b.JR = cp.conduction_type_right_contact == 1 ? ebCurrents.j_n[N - 1] : ebCurrents.j_p[N - 1];
    }
    // Interface l lies between layers l and l + 1. The rates of its two sides are normalised with
    // different layer densities, so each is scaled by its own before they are added; 0.1 converts
    // A/m2 to mA/cm2.
    for (int l = 0; l + 1 < layers; ++l)
        b.IFR[l] = Ls > 0.0 ? 0.1 * kElementaryCharge * (D / Ls) *
                                  (cv.cp->scales.density[l] * cv.ifrec.Rn_left_tot[l] +
                                   cv.cp->scales.density[l + 1] * cv.ifrec.Rn_right_tot[l])
                            : 0.0;
    // Scale of a recombination rate integrated over normalised position. The rate carries 1/Ls
    // squared and the integration one Ls, which leaves a single Ls in the denominator. The 0.05 in
    // the sums below is the trapezoid's 1/2 times 0.1 for mA/cm2.
    auto F = [&](int l) { return Ls > 0.0 ? kElementaryCharge * D * cv.cp->scales.density[l] / Ls : 0.0; };
    for (int l = 0; l < layers && N > 0; ++l) {
        const int f = std::max(m.first_point[l], 0), k = std::min(m.last_point[l], N - 1);
        // The first layer starts from the left contact term. Later layers continue from the end of
        // the previous one plus the interface between them, so the layers must be handled in
        // ascending order.
        b.RLR[f] = l == 0 ? b.JL : b.RLR[std::min(m.last_point[l - 1], N - 1)] + b.IFR[l - 1];
        for (int i = f + 1; i <= k; ++i)
            b.RLR[i] = b.RLR[i - 1] + 0.05 * (cv.rec_total.R[i - 1] + cv.rec_total.R[i]) * (x[i] - x[i - 1]) * F(l);
    }
    // The opposite contact is added at the end point only, which makes that value the full total.
    // With JL = 1, 5 in the bulk of a single layer and JR = 2, RLR runs from 1 to 6 and its last
    // point becomes 8; RRL runs from 2 to 7 and its first point also becomes 8.
    if (N > 0) b.RLR[N - 1] += b.JR;
    // Mirror image of the sum above, so the layers go in descending order: each one needs the
    // finished value at the first point of its right neighbour.
    for (int l = layers - 1; l >= 0 && N > 0; --l) {
        const int f = std::max(m.first_point[l], 0), k = std::min(m.last_point[l], N - 1);
        b.RRL[k] = l == layers - 1 ? b.JR : b.RRL[std::max(m.first_point[l + 1], 0)] + b.IFR[l];
        for (int i = k - 1; i >= f; --i)
            b.RRL[i] = b.RRL[i + 1] + 0.05 * (cv.rec_total.R[i + 1] + cv.rec_total.R[i]) * (x[i + 1] - x[i]) * F(l);
    }
    if (N > 0) b.RRL[0] += b.JL;
}

// Picks the source array and the factor to the unit named in kCodeNames, then copies the first N
// points. An unknown code, 29 included, returns false and leaves values as it was.
bool BandProfileByCode(const BandProfiles& b, int code, std::vector<double>& values) {
    const int N = b.N;
    const double* src = nullptr;
    double factor = 1.0;
    switch (code) {
    case 10: src = b.Ev.data(); break;
    case 11: src = b.Ec.data(); break;
    case 12: src = b.EFn.data(); break;
    case 13: src = b.EFp.data(); break;
    case 14: src = b.n.data(); factor = kPerCubicMetreToPerCubicCentimetre; break;
    case 15: src = b.p.data(); factor = kPerCubicMetreToPerCubicCentimetre; break;
    case 16: src = b.rhoDefect.data(); factor = kPerCubicMetreToPerCubicCentimetre; break;
    case 17: src = b.netDoping.data(); factor = kPerCubicMetreToPerCubicCentimetre; break;
    case 18: src = b.rho.data(); factor = kPerCubicMetreToPerCubicCentimetre; break;
    // The field is held in V/m; 0.01 makes it V/cm.
    case 19: src = b.E.data(); factor = 0.01; break;
    case 20: src = ebCurrents.j_n.data(); break;
    case 21: src = ebCurrents.j_p.data(); break;
    case 22: src = ebCurrents.j_tot.data(); break;
    case 23: src = b.G.data(); break;
    case 24: src = b.R.data(); factor = kPerCubicMetreToPerCubicCentimetre; break;
    case 25: src = b.Gcumul.data(); break;
    case 26:
    case 27: src = b.RLR.data(); break;
    case 28: src = b.RRL.data(); break;
    case 30: src = ebCurrents.jn_tunnel.data(); break;
    case 31: src = ebCurrents.jp_tunnel.data(); break;
    default: return false;
    }
    values.resize(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) values[static_cast<std::size_t>(i)] = factor * src[i];
    return true;
}

std::string BandProfileName(int code) {
    if (code < 10 || code > 31) return {};
    return kCodeNames[code - 10];
}

// Interface j joins layers j and j + 1, so left-side rates are scaled with the density of layer j
// and right-side rates with that of j + 1. Index d matters only for codes 120 and 121.
// Out-of-range indices, unknown codes and a non-positive length scale give 0.
double BandInterfaceValue(const CalculationVariables& cv, int code, int j, int d) {
    if (j < 0 || j >= MAX_INTERFACES || j + 1 >= MAX_LAYERS) return 0.0;
    const double Ls = cv.cp->scales.length;
    if (Ls <= 0.0) return 0.0;
    const double a = kElementaryCharge * (cv.cp->scales.diffusion / Ls) * cv.cp->scales.density[j];
    const double b = kElementaryCharge * (cv.cp->scales.diffusion / Ls) * cv.cp->scales.density[j + 1];
    const IFRDCTerms& t = cv.ifrec;
    switch (code) {
    case 110: return 0.1 * a * t.Rn_left[j];
    case 111: return 0.1 * b * t.Rn_right[j];
    case 112: return 0.1 * a * t.Rp_left[j];
    case 113: return 0.1 * b * t.Rp_right[j];
    case 114: return 0.1 * a * t.Rn_left_tot[j];
    case 115: return 0.1 * b * t.Rn_right_tot[j];
    case 116: return 0.1 * a * t.Rp_left_tot[j];
    case 117: return 0.1 * b * t.Rp_right_tot[j];
    case 118: return 0.1 * a * t.Rn_left_tot[j] + 0.1 * b * t.Rn_right_tot[j];
    case 119: return kPerSquareMetreToPerSquareCentimetre * t.Q_if[j];
    case 120:
    case 121: {
        if (d < 0 || d >= MAX_INTERFACE_DEFECTS) return 0.0;
        const auto& points = cv.ifrdata[j][d];
        const int mcount = static_cast<int>(points.size());
        if (mcount == 0) return 0.0;
        auto occ = [&](int i) { return code == 120 ? points[i].f_t : points[i].een_min_f_t; };
        // Takes the occupation in the middle of the defect's point list. Five points give entry 2;
        // four give the geometric mean of entries 1 and 2, so 0.01 and 0.0001 yield 0.001.
        if (mcount % 2 == 1) return occ(mcount / 2);
        return std::sqrt(occ(mcount / 2 - 1) * occ(mcount / 2));
    }
    default: return 0.0;
    }
}

// Returns 0 when the data were delivered and -1 when the request was refused. Arguments are
// checked and the output is opened before anything is computed, so a refusal on these grounds
// leaves ebCurrents unchanged.
int eb_naar_file(int mode, int handle, CalculationVariables* cv, RecordResults* record,
                 const ScriptVectorFunction& scriptVectors, EBRecordFunction store) {
    if (!cv || !cv->cp || cv->mesh.n_points <= 0) {
        VORNAErrorMessage("Function Save or Show Energy Bands", "No calculation is made yet: nothing to save or to show !");
        return -1;
    }
    int abscissa = 0, ordinate = 0, quantity = 0;
    ResultOutput out;
    if (mode >= WRITER_MODE_SCRIPT) {
        // Above the offset of 100 the mode packs three numbers: units for the ordinate vector,
        // tens for the abscissa vector, and the rest for the quantity code. Mode 1201 leaves 1101:
        // position goes to vector 0 and code 11, Ec, to vector 1.
        const int mm = mode - 100;
        ordinate = mm % 10;
        abscissa = (mm % 100) / 10;
        quantity = mm / 100;
        if (abscissa < 0 || abscissa > 5) {
            VORNAErrorMessage("Error in eb_naar_file(SCRIPTGET)",
                              Fmt("scriptvector %i is asked as abscissa (should be in [0,5]", abscissa));
            return -1;
        }
        if (ordinate < 0 || ordinate > 5) {
            VORNAErrorMessage("Error in eb_naar_file(SCRIPTGET)",
                              Fmt("scriptvector %i is asked as ordinate (should be in [0,5]", ordinate));
            return -1;
        }
    } else if (mode == WRITER_MODE_RECORD) {
        if (!record) {
            VORNAErrorMessage("Function Save or Show Energy Bands", "No recording to store the band diagram in.");
            return -1;
        }
    } else {
        out = OpenResultOutput(mode, handle, "results", "*.eb", "Select a file to save EB-data",
                               "Function Save or Show Energy Bands");
        if (!out.open) return -1;
    }

    BandProfiles b;
    ComputeBandProfiles(*cv, b);
    const int N = b.N;
    const Mesh& m = cv->mesh;

    if (mode == WRITER_MODE_RECORD) {
        // b is local to this call, so whatever the recording keeps must be copied inside store.
        // Without a store function the profiles are still computed and 0 is returned.
        if (store) store(b, *cv, record);
        return 0;
    }
    if (mode >= WRITER_MODE_SCRIPT) {
        if (scriptVectors) {
            std::vector<double> x(m.x_um.begin(), m.x_um.begin() + N);
            // The micro sign is the single byte B5, as in Latin-1; the escape ends there because m
            // is not a hexadecimal digit.
            scriptVectors(abscissa, x, "position (\xB5m)");
            std::vector<double> y;
            // An unknown quantity delivers N zeros without a name, so the ordinate still has the
            // length of the abscissa.
            if (BandProfileByCode(b, quantity, y))
                scriptVectors(ordinate, y, BandProfileName(quantity));
            else
                scriptVectors(ordinate, std::vector<double>(static_cast<std::size_t>(N), 0.0), "");
        }
        return 0;
    }

    const int h = out.handle;
    const bool anySweep = actie.sweep[SWEEP_QE].on || actie.sweep[SWEEP_IV].on || actie.sweep[SWEEP_CV].on ||
                          actie.sweep[SWEEP_CF].on;
    WriteOutputHeader(h, pointer_naar_huidige, 0, 1, anySweep ? 0 : 1);
    ResultWriteLine(h, "Band diagramme at actual bias voltage\t" + ResultNumber("%f[w10p4]", cv->V) + "\tVolt");
    // A state whose solve failed holds the last iterate, not a solution: the file says so.
    if (cv->iter_total == -1) ResultWriteLine(h, RESULT_NOT_CONVERGED_LINE);
    ResultWriteLine(h, "");
    ResultWriteLine(h, "bulk");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "   i\t       x(um)\t        y\t      Ec(eV)\t      Fn(eV)\t      Fp(eV)\t      Ev(eV)\t"
                       "     n(/cm3)\t     p(/cm3)\trho(defect) (/cm3)\tnet doping (/cm3)\t   rho(/cm3)\t"
                       "     E(V/cm)\t  jn(mA/cm2)\t  jp(mA/cm2)\t  jn_tunnel(mA/cm2)\t  jp_tunnel(mA/cm2)\t"
                       "jtot(mA/cm2)\t generation(#/cm3.s)\t  recombination(#/cm3.s)\t"
                       "cumulative generation (mA/cm2)\tcumulative recombination L to R (mA/cm2)\t"
                       "cumulative recombination R to L (mA/cm2)");
    ResultWriteLine(h, "");
    // Brings the pointwise current columns to the user's sign convention; the cumulative columns
    // are written without it.
    const double s = zonnecel.currentSign;
    const double Ls = cv->cp->scales.length;
    for (int L = 0; L < std::clamp(m.n_layers, 0, MAX_LAYERS); ++L) {
        for (int i = std::max(m.first_point[L], 0); i <= std::min(m.last_point[L], N - 1); ++i) {
            std::string row = Fmt(" %i[w3]", i);
            row += "\t " + ResultNumber("%f[w14p6]", kMetreToMicrometre * Ls * m.x[i]);
            row += "\t " + ResultNumber("%f[w14p8]", m.y[i]);
            row += "\t " + ResultNumber("%f[w14p8]", b.Ec[i]);
            row += "\t " + ResultNumber("%f[w14p8]", b.EFn[i]);
            row += "\t " + ResultNumber("%f[w14p8]", b.EFp[i]);
            row += "\t " + ResultNumber("%f[w14p8]", b.Ev[i]);
            row += "\t " + Exp16(kPerCubicMetreToPerCubicCentimetre * b.n[i]);
            row += "\t " + Exp16(kPerCubicMetreToPerCubicCentimetre * b.p[i]);
            row += "\t " + Exp16(kPerCubicMetreToPerCubicCentimetre * b.rhoDefect[i]);
            row += "\t " + Exp16(kPerCubicMetreToPerCubicCentimetre * b.netDoping[i]);
            row += "\t " + Exp16(kPerCubicMetreToPerCubicCentimetre * b.rho[i]);
            row += "\t " + Exp16(0.01 * b.E[i]);
            row += "\t " + Exp16(s * ebCurrents.j_n[i]);
            row += "\t " + Exp16(s * ebCurrents.j_p[i]);
            row += "\t " + Exp16(s * ebCurrents.jn_tunnel[i]);
            row += "\t " + Exp16(s * ebCurrents.jp_tunnel[i]);
            row += "\t " + Exp16(s * ebCurrents.j_tot[i]);
            row += "\t " + Exp16(b.G[i]);
            row += "\t  " + Exp16(kPerCubicMetreToPerCubicCentimetre * b.R[i]);
            row += "\t " + Exp16(b.Gcumul[i]);
            row += "\t  " + Exp16(b.RLR[i]);
            row += "\t  " + Exp16(b.RRL[i]);
            ResultWriteLine(h, row);
        }
    }
    ResultWriteLine(h, "");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "\ninterface");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "  IF\t       x(um)\t jn1(mA/cm2)\t jn2(mA/cm2)\t jp1(mA/cm2)\t jp2(mA/cm2)\t"
                       " jn1[with tunnel](mA/cm2)\t jn2[with tunnel](mA/cm2)\t jp1[with tunnel](mA/cm2)\t"
                       " jp2[with tunnel](mA/cm2)\t  js(mA/cm2)\t   pi(C/cm2)\t  pi/q(/cm2)");
    ResultWriteLine(h, "");
    for (int l = 0; l + 1 < std::clamp(m.n_layers, 0, MAX_LAYERS); ++l) {
        // The interface position is that of the last point of the layer on its left.
        const int last = std::clamp(m.last_point[l], 0, std::max(N - 1, 0));
        std::string row = Fmt("   %i[w1]", l);
        row += "\t  " + ResultNumber("%f[w14p6]", kMetreToMicrometre * Ls * m.x[last]);
        // Codes 110 to 119 run in the order of the heading's columns from jn1 to pi, so heading
        // and codes must change together. The last column repeats the charge of code 119 divided
        // by q, as a number per cm2.
        for (int code = 110; code <= 119; ++code) row += "\t  " + Exp16(BandInterfaceValue(*cv, code, l, 0));
        row += "\t  " + Exp16(BandInterfaceValue(*cv, 119, l, 0) / kElementaryCharge);
        ResultWriteLine(h, row);
    }
    CloseResultOutput(out);
    return 0;
}
