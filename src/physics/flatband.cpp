#include "physics/flatband.h"

#include <algorithm>
#include <cmath>

#include "model/defects.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/workpoint.h"
#include "physics/edgevalues.h"
#include "physics/energygrid.h"


double NChargedInOneDefectOneSubLevel(double EF, double n, double p, double kT, double E, double density, double Ei,
                                      double ni, const FlatbandLevel& level)
{
    // Shockley-Read-Hall occupation of a level at E in a steady state with n and p.
    const double n1 = ni * std::exp((E - Ei) / kT);
    const double p1 = ni * std::exp((Ei - E) / kT);
    const double w = level.sigma_n * (n + n1) + level.sigma_p * (p + p1);
    if (!(w > 0.0)) return 0.0;
    if (level.type == DEFECTTYPE_DONOR) return density * (level.sigma_n * n1 + level.sigma_p * p) / w;
    if (level.type == DEFECTTYPE_ACCEPTOR) return -density * (level.sigma_n * n + level.sigma_p * p1) / w;
    return 0.0;
}

double NChargedInOneDefect(double EF, double n, double p, double kT, double Ei, double ni, const FlatbandLevel& level)
{
    if (level.type == DEFECTTYPE_NEUTRAL) return 0.0;
    const EnergyType& et = level.energy;
    if (et.distribution == ENERGYDISTR_SINGLE)
        return NChargedInOneDefectOneSubLevel(EF, n, p, kT, et.Et, level.density, Ei, ni, level);
    const int N = std::clamp(level.N, 1, MAX_ENERGY_POINTS);
    const auto& E = level.grid.E;
    auto shape = [&](double e) {
        switch (et.distribution) {
        case ENERGYDISTR_UNIFORM: return 1.0 / et.Ekar;
        case ENERGYDISTR_GAUSS: return std::exp(-(e - et.Et) * (e - et.Et) / (et.Ekar * et.Ekar)) / (std::sqrt(kPi) * et.Ekar);
        case ENERGYDISTR_CBTAIL: return std::exp((e - et.Et) / et.Ekar) / et.Ekar;
        case ENERGYDISTR_VBTAIL: return std::exp((et.Et - e) / et.Ekar) / et.Ekar;
        default: return 1.0;
        }
    };
    // A distribution of one point has no spacing: its whole density sits at that point.
    if (N == 1) return NChargedInOneDefectOneSubLevel(EF, n, p, kT, E[0], level.density, Ei, ni, level);
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
        double w;
        if (i == 0) w = 0.5 * (E[1] - E[0]);
        else if (i == N - 1) w = 0.5 * (E[N - 1] - E[N - 2]);
        else w = 0.5 * (E[i + 1] - E[i - 1]);
        // Tails run downwards from Et: weights are widths whatever the direction.
        sum += std::fabs(w) * NChargedInOneDefectOneSubLevel(EF, n, p, kT, E[i], level.density * shape(E[i]), Ei, ni, level);
    }
    return sum;
}

double NChargedInDefects(double EF, double n, double p, double Ei, double ni, const FlatbandLayer& layer)
{
    double q = 0.0;
    for (int d = 0; d < std::clamp(layer.numberOfDefects, 0, MAX_BULK_DEFECTS); ++d)
        q += NChargedInOneDefect(EF, n, p, layer.kT, Ei, ni, layer.defect[d]);
    return q;
}

void CalculateNeutralBulkEquilibriumFermiLevel(const FlatbandLayer& L, int& type, double& netCharge, double& EcMinusEF,
                                               double& EFMinusEv)
{
    const double kT = L.kT, Eg = L.Eg;
    const double ni = std::sqrt(L.Nc * L.Nv) * std::exp(-Eg / (2.0 * kT));
    const double Ei = 0.5 * Eg + 0.5 * kT * std::log(L.Nv / L.Nc);
    double EF = Ei;
    if (L.Nd > L.Na + 10.0 * ni) EF = Eg - kT * std::log(L.Nc / (L.Nd - L.Na));
    else if (L.Na > L.Nd + 10.0 * ni) EF = kT * std::log(L.Nv / (L.Na - L.Nd));

    double n = L.Nc * std::exp(-(Eg - EF) / kT), p = L.Nv * std::exp(-EF / kT);
    double Q = 0.0;
    if (p != n) {
        // Bisection-like search: step towards neutrality, reverse and shrink the
        // step whenever the net charge changes sign.
        int sign = (p > n) ? 1 : -1;
        double step = 0.1 * sign * Eg;
        const double tolerance = 1e-7 * kT;
        EF += step;
        for (int iteration = 0; std::fabs(step) > tolerance && iteration < 100; ++iteration) {
            n = L.Nc * std::exp(-(Eg - EF) / kT);
            p = L.Nv * std::exp(-EF / kT);
            Q = NChargedInDefects(EF, n, p, Ei, ni, L);
            const double G = p - n + L.Nd - L.Na + Q;
            int newSign = sign;
            if (G > 0.0) newSign = 1;
            else if (G < 0.0) newSign = -1;
            else step = 0.0;
            if (newSign * sign < 0) step = -0.3 * step;
            sign = newSign;
            EF += step;
        }
    }
    netCharge = std::fabs(L.Nd - L.Na + Q);
    EcMinusEF = Eg - EF;
    EFMinusEv = EF;
    type = (EF > Ei) ? -1 : (EF < Ei) ? 1 : 0;
}

void CheckContactsWithActualLayerParameters(int side, ContactParameters& contact, LayerParameters& layer, int given,
                                            double T, const ConvergenceParameters& settings)
{
    if (side != -1 && side != 1) return;
    const MaterialParameters& m = layer.material;
    auto at = [side](const Profile& p) { return side == -1 ? p.left : p.right; };
    const double Eg = at(m.Eg), chi = at(m.chi), Nd = at(m.Nd), Na = at(m.Na);
    const double kT = kThermalEnergy300 * T / 300.0;
    const double r = T / 300.0;
    const double Nc = at(m.Nc) * r * std::sqrt(r), Nv = at(m.Nv) * r * std::sqrt(r);

    int type = 0;
    double delta = 0.0;
    if (settings.chargeInFlatband != 1) {
        const double net = std::fabs(Na - Nd);
        type = (Na < Nd) ? -1 : (Na > Nd) ? 1 : 0;
        if (type == -1) delta = kT * std::log(Nc / net);
        else if (type == 1) delta = kT * std::log(Nv / net);
    } else {
        FlatbandLayer fl;
        fl.Nc = Nc;
        fl.Nv = Nv;
        fl.Nd = Nd;
        fl.Na = Na;
        fl.Eg = Eg;
        fl.kT = kT;
        fl.numberOfDefects = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
        const double Ei = 0.5 * Eg + 0.5 * kT * std::log(Nv / Nc);
        for (int d = 0; d < fl.numberOfDefects; ++d) {
            const BulkRecombinationParameters& level = layer.srh[d][0];
            FlatbandLevel& f = fl.defect[d];
            f.type = level.type;
            f.sigma_n = level.sigma_n;
            f.sigma_p = level.sigma_p;
            f.density = at(level.Nt);
            f.energy = level.energy;
            if (f.energy.energyReference == 1) f.energy.Et = level.energy.Et + Ei;
            else if (f.energy.energyReference == 2) f.energy.Et = Eg - level.energy.Et;
            f.energy.energyReference = 0;
            f.N = (f.energy.distribution == ENERGYDISTR_SINGLE) ? 1 : settings.defectdiscretisations;
            f.grid = bereken_energie_as(f.energy, f.N, settings.widthtail, settings.widthgauss);
        }
        double net, EcEF, EFEv;
        CalculateNeutralBulkEquilibriumFermiLevel(fl, type, net, EcEF, EFEv);
        delta = (type == -1) ? EcEF : EFEv;
    }
    if (type == 0) {
        // No majority carrier: the bulk Fermi level of the layer is its intrinsic level. A flat-band contact
        // puts the metal's there, as it does for a doped layer; the value must follow from the device alone,
        // since a definition file does not store a flat-band contact's work function (keeping the one of an
        // earlier neighbour would calculate another device than the one saved). A contact with a given work
        // function keeps its energies.
        if (contact.flatband == 1) {
            const double Ei = 0.5 * Eg + 0.5 * kT * std::log(Nv / Nc);
            contact.Fi_m = chi + Eg - Ei;
            contact.barrier = Eg - Ei;
            contact.bandbending = 0.0;
        }
        contact.majoritySign = 0;
        return;
    }

    if (contact.flatband == 1) {
        contact.Fi_m = (type == -1) ? chi + delta : chi + Eg - delta;
        contact.barrier = delta;
        contact.bandbending = 0.0;
    } else if (type == -1) {
        if (given == 25) {
            contact.bandbending = contact.barrier - delta;
            contact.Fi_m = contact.barrier + chi;
        } else if (given == 22) {
            contact.barrier = contact.bandbending + delta;
            contact.Fi_m = contact.bandbending + delta + chi;
        } else {
            contact.barrier = contact.Fi_m - chi;
            contact.bandbending = contact.Fi_m - chi - delta;
        }
    } else {
        if (given == 25) {
            contact.bandbending = contact.barrier - delta;
            contact.Fi_m = Eg + chi - contact.barrier;
        } else if (given == 22) {
            contact.barrier = contact.bandbending + delta;
            contact.Fi_m = Eg + chi - contact.bandbending - delta;
        } else {
            contact.barrier = Eg + chi - contact.Fi_m;
            contact.bandbending = Eg + chi - contact.Fi_m - delta;
        }
    }
    contact.majoritySign = type;
}

namespace {

// The end values of every graded quantity of the device, from their gradings; called at one
// point only, DeriveFromDevice.
void RecalculateEndValues(CellParameters& cell, GradingFileReads* reads)
{
    const GradingDevice device{&cell, 1.0, &cell, nullptr, reads};
    for (int i = 0; i < std::clamp(cell.numberOfLayers, 0, MAX_LAYERS); ++i) DeriveLayerEndValues(cell.layer[i], device);
}

} // namespace

void DeriveFromDevice(CellParameters& cell, double T, const ConvergenceParameters& settings, ContactsToRefresh which,
                      GradingFileReads* reads)
{
    // The contacts, the solver, the interfaces between the layers and the writers all read the
    // stored end values: a file, an editor or a changed law leaves them stale, so they are derived
    // here, before anything reads them, for every layer and on every route the same.
    RecalculateEndValues(cell, reads);
    if (which == ContactsToRefresh::None || cell.numberOfLayers < 1) return;
    LayerParameters& first = cell.layer[0];
    LayerParameters& last = cell.layer[std::clamp(cell.numberOfLayers, 1, MAX_LAYERS) - 1];
    const auto refresh = [&](ContactParameters& c, int side, LayerParameters& layer) {
        const bool recalculated = c.flatband == 1 && c.recalculate == 1;
        if (which != ContactsToRefresh::Both && !recalculated) return;
        CheckContactsWithActualLayerParameters(side, c, layer, 16, T, settings);
    };
    refresh(cell.leftContact, -1, first);
    refresh(cell.rightContact, 1, last);
}

void Recalculate_Workfunctions(CellParameters& cell, double T, const ConvergenceParameters& settings)
{
    DeriveFromDevice(cell, T, settings, ContactsToRefresh::Recalculated);
}
