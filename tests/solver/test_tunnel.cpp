// VORNA - one-dimensional thin-film device simulator
// Tunnelling against physics: detailed balance in thermal equilibrium with every path switched
// on (for every choice of the carrier-variable offsets), the energy slicing of the contact and
// band-to-band paths on hand-made band profiles, and a heterojunction with a conduction-band
// spike that carries more current with intraband tunnelling than without, keeps its current
// continuous, reaches the same state with and without the sparse update, and carries the same
// current with tunnelling on and off once the spike is removed.
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coupled_check.h"
#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/continuity_loops.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/sparse_list.h"
#include "solver/smallsignal.h"
#include "solver/smallsignal_tunnelling.h"
#include "solver/steady_state.h"
#include "solver/tunnelling.h"
#include "solver/voltage_stepping.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

double fb(const Layer& l) { return testdevice::flat_band_work_function(l, 300.0); }

double max_abs(const double* a, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
    return m;
}

// Every tunnelling switch of the device and of the settings.
void switch_everything(InputParameters& set1, int on, double mass)
{
    ConvergenceParameters& c = set1.conv;
    c.TunnelBtoB_allowed = c.Tunneliface_allowed = c.Tunnelintraband_allowed = c.Tunnelcontact_allowed = on;
    CellParameters& cell = set1.cellParas;
    for (int l = 0; l < MAX_LAYERS; ++l) {
        cell.layer[l].material.tunnelingInLayer = on;
        testdevice::set_uniform(cell.layer[l].material.m_e, mass);
        testdevice::set_uniform(cell.layer[l].material.m_h, mass);
    }
    for (int b = 0; b < MAX_INTERFACES; ++b) {
        cell.interface[b].intrabandTunneling = on;
        cell.interface[b].relativeElectronMass = cell.interface[b].relativeHoleMass = mass;
    }
    for (ContactParameters* k : {&cell.leftContact, &cell.rightContact}) {
        k->tunnelingToContact = on;
        k->relativeElectronMass = k->relativeHoleMass = mass;
    }
}

// A device of the fixture with tunnelling set up, rebuilt into parameter set 3 and solved in
// thermal equilibrium.
struct TunnelCell {
    Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    SolveReport equilibrium_report;
    CalculationVariables& cv() { return *device.cv; }
    InputParameters& set1() { return *device.set1; }
    CalculationParameters& set3() { return *device.set3; }

    TunnelCell(const std::vector<Layer>& layers, double Fi_left, double Fi_right, int tunnelling, double mass,
               int uv_definition = 1, double gamma = 1.0)
        : device(layers, 300.0, Fi_left, Fi_right)
    {
        switch_everything(set1(), tunnelling, mass);
        set1().conv.uvDefinition = uv_definition;
        set1().conv.gamma = gamma;
        CellParameters& cell = set1().cellParas;
        cell.leftContact.Sn = cell.leftContact.Sp = cell.rightContact.Sn = cell.rightContact.Sp = 1e5;
        parameterset1_to_3(set1(), set3(), 300.0, nullptr, 0);
        cv().mesh.n_layers = set3().number_of_layers;
        bepaal_intervallen(cv());
        cv().gp = gp.get();
        equilibrium_report = equilibrium(cv());
    }

    // Tunnelling and recombination of the present state, as one iteration of a loop sees them.
    void refresh()
    {
        InitialiseTunnelCurrent(cv(), 0);
        RecombinationTotals(cv());
        CarrierLoopTunnelling(cv(), -1);
    }

    // The largest of every tunnelling result.
    double largest_result()
    {
        CalculationVariables& c = cv();
        const int N = c.mesh.n_points;
        double m = 0.0;
        for (const double* a : {c.Jn_tunnel.data(), c.Jp_tunnel.data(), c.Jn_btb.data(), c.Jp_btb.data()})
            m = std::max(m, max_abs(a, N - 1));
        for (const double* a : {c.Gbtb_n_from_n.data(), c.Gbtb_p_from_n.data(), c.Gbtb_n_from_p.data(),
                                c.Gbtb_p_from_p.data()})
            m = std::max(m, max_abs(a, N));
        for (const double* a : {c.Jn_tunnel_last.data(), c.Jn_tunnel_first.data(), c.Jp_tunnel_last.data(),
                                c.Jp_tunnel_first.data()})
            m = std::max(m, max_abs(a, MAX_LAYERS));
        for (double v : {c.Jn_tunnel_left, c.Jn_tunnel_right, c.Jp_tunnel_left, c.Jp_tunnel_right})
            m = std::max(m, std::fabs(v));
        return m;
    }
};

// An n-type layer, a barrier layer of smaller electron affinity (a conduction-band spike of
// 0.3 eV at the first interface) and a degenerate p-type layer of small gap whose valence band
// lies above the conduction band of the barrier (a tunnel junction). Contacts with barriers for
// the carriers they face, so that the bands fall away from both contacts.
const std::vector<Layer> kJunction = {
    {40e-9, 0.0, 1e24, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005},
    {15e-9, 0.0, 1e25, 1.2, 4.2, 10.0, 1e25, 1e25, 0.01, 0.005},
    {40e-9, 1e26, 0.0, 0.6, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005},
};

}  // namespace

TEST(TunnellingEquilibrium, DetailedBalanceWithEveryPathOn)
{
    struct Offsets {
        int uv_definition;
        double gamma;
    };
    // The default offsets (u0 = v0 = 1 at zero bias), the logistic form (u0 = v0 = 1/2) and a
    // scaled exponential form (u0 = v0 = 3): the contacts' own carrier values follow them.
    for (Offsets o : {Offsets{1, 1.0}, Offsets{0, 1.0}, Offsets{1, 3.0}}) {
        TunnelCell cell(kJunction, fb(kJunction[0]) + 0.15, fb(kJunction[2]) - 0.15, 1, 0.1, o.uv_definition, o.gamma);
        ASSERT_TRUE(cell.equilibrium_report.converged());
        CalculationVariables& cv = cell.cv();
        const int N = cv.mesh.n_points;
        cell.refresh();
        // Every path ran: the flag is set and both lists hold Jacobian elements.
        EXPECT_EQ(cv.tunnelling, 1);
        EXPECT_FALSE(cv.sparse_n.empty());
        EXPECT_FALSE(cv.sparse_p.empty());
        EXPECT_EQ(cell.largest_result(), 0.0) << o.uv_definition << " " << o.gamma;
        std::vector<double> F(N);
        for (int carrier : {-1, 1}) {
            if (carrier == -1) bereken_stelsel_u_Gummel(cv, F.data());
            else bereken_stelsel_v_Gummel(cv, F.data());
            EXPECT_LT(max_abs(F.data(), N), 1e-12) << carrier;
        }

        // Out of equilibrium the same paths do carry something: every kind of result moves.
        for (int i = 0; i < N; ++i) {
            cv.u[i] = (1.0 + 0.2 * i / N) - cv.u0;
            cv.v[i] = (1.0 + 0.1 * (N - i) / N) - cv.v0;
        }
        update_psivar(cv);
        cell.refresh();
        EXPECT_GT(max_abs(cv.Jn_tunnel.data(), N - 1), 0.0);
        EXPECT_GT(max_abs(cv.Jp_tunnel.data(), N - 1), 0.0);
        EXPECT_NE(cv.Jn_tunnel_last[0], 0.0);
        EXPECT_NE(cv.Jn_tunnel_left, 0.0);
        EXPECT_NE(cv.Jp_tunnel_right, 0.0);
        EXPECT_GT(max_abs(cv.Gbtb_n_from_n.data(), N) + max_abs(cv.Gbtb_p_from_p.data(), N), 0.0);
    }
}

TEST(TunnellingEquilibrium, DcSolveAtZeroBiasStaysInEquilibrium)
{
    for (int method : {11, 12}) {
        TunnelCell cell(kJunction, fb(kJunction[0]) + 0.15, fb(kJunction[2]) - 0.15, 1, 0.1);
        cell.set3().convergence.iterationMethod = method;
        // Compared point by point: the mesh stays the one the state was solved on.
        cell.set3().convergence.recalculateMesh = 0;
        const PointValues psi = cell.cv().psi;
        ASSERT_TRUE(onder_belichting(cell.cv()).converged()) << method;
        EXPECT_EQ(cell.cv().tunnelling, 1);
        EXPECT_EQ(testdevice::currents_of(cell.cv())->current, 0.0) << method;
        for (int i = 0; i < cell.cv().mesh.n_points; ++i) EXPECT_NEAR(cell.cv().psi[i], psi[i], 1e-9) << i;
    }
}

TEST(TunnellingEquilibrium, SwitchesAndGates)
{
    TunnelCell cell(kJunction, fb(kJunction[0]) + 0.15, fb(kJunction[2]) - 0.15, 1, 0.1);
    CalculationVariables& cv = cell.cv();
    const int N = cv.mesh.n_points;
    for (int i = 0; i < N; ++i) cv.u[i] = (1.0 + 0.2 * i / N) - cv.u0;
    // With the settings' permissions off nothing is computed, whatever the device's switches.
    ConvergenceParameters& c = cell.set3().convergence;
    c.TunnelBtoB_allowed = c.Tunnelintraband_allowed = c.Tunnelcontact_allowed = 0;
    cv.tunnelling = 0;
    cell.refresh();
    EXPECT_EQ(cv.tunnelling, 0);
    EXPECT_EQ(cell.largest_result(), 0.0);
    EXPECT_TRUE(cv.sparse_n.empty());
    // Intraband allowed but no interface or contact switched on: not even the bulk-to-bulk
    // paths of layers that allow tunnelling.
    c.Tunnelintraband_allowed = 1;
    CellParameters& device = cell.set1().cellParas;
    for (int b = 0; b < MAX_INTERFACES; ++b) device.interface[b].intrabandTunneling = 0;
    device.leftContact.tunnelingToContact = 0;
    device.rightContact.tunnelingToContact = 0;
    cell.refresh();
    EXPECT_EQ(cv.tunnelling, 0);
    EXPECT_EQ(cell.largest_result(), 0.0);
}

TEST(TunnellingEquilibrium, LayerWalkStopsAtTheDevice)
{
    // A two-layer device after a device of three: the switches and masses left in the third
    // layer and second interface of parameter set 1 are never read, nor the third layer's
    // entries of parameter set 3, made for three layers first and then over again for two.
    const std::vector<Layer> two = {kJunction[0], kJunction[1]};
    TunnelCell cell(two, fb(two[0]) + 0.15, fb(two[1]), 1, 0.1);
    {
        TunnelCell three(kJunction, fb(kJunction[0]), fb(kJunction[2]), 1, 0.1);
        cell.set3() = three.set3();
    }
    parameterset1_to_3(cell.set1(), cell.set3(), 300.0, nullptr, 0);
    cell.set1().cellParas.interface[1].relativeElectronMass = std::nan("");
    cell.set1().cellParas.layer[2].material.tunnelingInLayer = 1;
    CalculationVariables& cv = cell.cv();
    const int N = cv.mesh.n_points;
    // Stale entries of a third layer: a first point inside the spike of layer 1 and no density.
    cv.mesh.first_point[2] = cv.mesh.first_point[1] + 2;
    cv.mesh.last_point[2] = N - 1;
    cell.set3().scales.density[2] = std::nan("");
    for (int i = 0; i < N; ++i) cv.u[i] = (1.0 + 0.2 * i / N) - cv.u0;
    cell.refresh();
    EXPECT_TRUE(std::isfinite(max_abs(cv.Jn_tunnel.data(), N - 1)));
    EXPECT_TRUE(std::isfinite(cv.Jn_tunnel_last[0]));
    for (const SparseElement& e : cv.sparse_n) EXPECT_TRUE(std::isfinite(e.value));
    EXPECT_GT(max_abs(cv.Jn_tunnel.data(), N - 1), 0.0);
}

// ---- hand-made band profiles -------------------------------------------------------------------

namespace {

// A record of two layers with the band edges given per point (kT), unit density scales,
// coefficients and velocities, flat potential, and masses so small that every barrier is
// transparent (e^-X = 1 within 1e-4): the results then show the energy slices alone.
struct Bands {
    std::unique_ptr<InputParameters> set1 = testdevice::new_parameter_set1();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> owner = std::make_unique<CalculationVariables>();
    CalculationVariables& cv = *owner;
    int N = 0;
    static constexpr double kTiny = 1e-14;

    Bands(const std::vector<int>& layer_points, const std::vector<double>& Ec, double Eg)
    {
        const int L = int(layer_points.size());
        set1->cellParas.numberOfLayers = L;
        CalculationParameters& cp = *set3;
        cp.number_of_layers = L;
        cp.kT = 0.0259;
        cp.Fi_m_left = 5.0;
        cp.Sn_left = cp.Sp_left = cp.Sn_right = cp.Sp_right = 1.0;
        cp.scales.length = 1e-7;
        cp.scales.density.fill(1.0);
        // The device whose tunnelling switches and masses the tests set.
        cp.settings.device = &set1->cellParas;
        Mesh& m = cv.mesh;
        m.n_layers = L;
        N = 0;
        for (int l = 0; l < L; ++l) {
            m.first_point[l] = N;
            N += layer_points[l];
            m.last_point[l] = N - 1;
            m.layer_points[l] = layer_points[l];
        }
        SizeMesh(m, N);
        SizeToMesh(cv);
        for (int i = 0; i + 1 < N; ++i) m.h[i] = 1.0 / (N - L);
        for (int l = 0; l + 1 < L; ++l) m.h[m.last_point[l]] = 0.0;
        for (int i = 0; i < N; ++i) {
            cv.mat.chi_x[i] = cp.Fi_m_left - cp.kT * Ec[i];
            cv.mat.Eg_x[i] = cp.kT * Eg;
            cv.mat.n_coef_x[i] = cv.mat.p_coef_x[i] = 1.0;
            cv.mat.vth_n_x[i] = cv.mat.vth_p_x[i] = 1.0;
            cv.mat.m_e_x[i] = cv.mat.m_h_x[i] = kTiny;
            cv.psi[i] = 0.0;
            cv.exp_psi[i] = cv.exp_min_psi[i] = 1.0;
        }
        cv.cp = &cp;
        cv.u0 = cv.v0 = 1.0;
        cv.V_norm = 0.0;
        cv.exp_V = 1.0;
        ContactParameters& left = set1->cellParas.leftContact;
        left.relativeElectronMass = left.relativeHoleMass = kTiny;
        InitialiseTunnelCurrent(cv, 0);
    }
};

}  // namespace

TEST(ContactTunnelling, AnInterfaceStepIsCrossedInSlicesOfAboutOneKT)
{
    struct Case {
        double step;                 // kT, down from layer 0 to layer 1
        std::vector<double> slices;  // (Lo, Hi) pairs, kT below the contact's band edge
    };
    const double E0 = 10.0;
    const double D = 3.7 / 3.0;
    const std::vector<Case> cases = {
        {3.7, {D, 0.0, 2 * D, D, 3 * D, 2 * D}},  // three slices of 1.2333 kT
        {0.4, {0.4, -0.6}},                       // one slice from the band to 1 kT above it
    };
    for (const Case& c : cases) {
        std::vector<double> Ec(7, E0);
        for (int i = 3; i < 7; ++i) Ec[i] = E0 - c.step;
        Bands bands({3, 4}, Ec, 40.0);
        CalculationVariables& cv = bands.cv;
        bands.set3->convergence.Tunnelcontact_allowed = 1;
        bands.set1->cellParas.leftContact.tunnelingToContact = 1;
        // The carriers of every point beyond the contact stand 1 above the contact's value.
        for (int i = 1; i < 7; ++i) cv.u[i] = 1.0;
        double expected = 0.0;
        for (std::size_t s = 0; s < c.slices.size(); s += 2) {
            const double Lo = E0 - c.slices[s], Hi = E0 - c.slices[s + 1];
            expected += std::exp(-(Lo + Hi) / 2) * (Hi - Lo);
        }
        tunnelingToContacts(cv, -1, 1, &cv.sparse_n);
        EXPECT_EQ(cv.tunnelling, 1);
        EXPECT_NEAR(cv.Jn_tunnel_left, expected, 1e-4 * expected) << c.step;
        // The flux runs through every interval between the contact and the point.
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(cv.Jn_tunnel[i], -cv.Jn_tunnel_left) << c.step;
        EXPECT_EQ(cv.Jn_tunnel[3], 0.0);
        EXPECT_FALSE(cv.sparse_n.empty());

        // Without a list: the same currents and sum, no element.
        const double sum = cv.Jn_tunnel_left;
        const PointValues J = cv.Jn_tunnel;
        InitialiseTunnelCurrent(cv, 0);
        tunnelingToContacts(cv, -1, 1, nullptr);
        EXPECT_EQ(cv.Jn_tunnel_left, sum);
        EXPECT_EQ(cv.Jn_tunnel, J);
        EXPECT_TRUE(cv.sparse_n.empty());
        // A band that rises from the contact gives nothing but the flag.
        InitialiseTunnelCurrent(cv, 0);
        tunnelingToContacts(cv, -1, 0, &cv.sparse_p);
        EXPECT_EQ(cv.Jp_tunnel_left, 0.0);
        EXPECT_TRUE(cv.sparse_p.empty());
    }
}

namespace {

// Keeps every path of a contact walk with its gradient and intervals.
struct KeptPaths final : ContactTunnelVisitor {
    struct Kept {
        ContactTunnelPath path;
        std::vector<TunnelGradientEntry> gradient;
        std::vector<std::pair<int, double>> intervals;
    };
    std::vector<Kept> paths;
    void takePath(const ContactTunnelPath& p) override { paths.push_back({p, *p.gradient, *p.intervals}); }
};

// The walk's results of one carrier: its currents per interval, then its contact sum.
std::vector<double> walk_results(CalculationVariables& cv, int side, int carrier)
{
    InitialiseTunnelCurrent(cv, 0);
    tunnelingToContacts(cv, side, carrier, nullptr);
    const int N = cv.mesh.n_points;
    const PointValues& J = carrier == 1 ? cv.Jn_tunnel : cv.Jp_tunnel;
    std::vector<double> out(J.begin(), J.begin() + (N - 1));
    out.push_back(carrier == 1 ? (side == 1 ? cv.Jn_tunnel_right : cv.Jn_tunnel_left)
                               : (side == 1 ? cv.Jp_tunnel_right : cv.Jp_tunnel_left));
    return out;
}

// The derivatives of those results by unknown (point j, kind c; c 3: the voltage) from the paths:
// a path's share goes to the contact sum and, times its weight, to every interval it crosses,
// whose weight goes with the contact point's e^psi (electrons) or e^-psi (holes).
std::vector<double> path_derivatives(const std::vector<KeptPaths::Kept>& paths, int N, int j, int c)
{
    std::vector<double> out(N, 0.0);
    for (const KeptPaths::Kept& k : paths) {
        double by = 0.0;
        if (c == 3) {
            by = k.path.share_by_voltage;
        } else {
            for (const TunnelGradientEntry& e : k.gradient)
                if (e.point == j && e.unknown == c) by += e.value;
        }
        double weight_by = 0.0;
        if (c == 0 && j == k.path.contact) weight_by = (k.path.electrons ? 1.0 : -1.0) * k.path.share;
        for (const auto& [m, weight] : k.intervals) out[m] += weight * (by + weight_by);
        out[N - 1] += by;
    }
    return out;
}

// The largest difference between the paths' derivatives and the central difference quotients of
// the walk's results over every unknown of every point and the voltage, relative to the largest
// derivative of the same result.
double worst_derivative_error(CalculationVariables& cv, int side, int carrier,
                              const std::function<void(std::vector<KeptPaths::Kept>&)>& spoil = nullptr)
{
    const int N = cv.mesh.n_points;
    KeptPaths kept;
    InitialiseTunnelCurrent(cv, 0);
    tunnelingToContacts(cv, side, carrier, nullptr, &kept);
    if (spoil) spoil(kept.paths);
    std::vector<std::vector<double>> exact, quotient;
    for (int j = 0; j < N; ++j)
        for (int c = 0; c < 4; ++c) {
            if (c == 3 && j > 0) continue;
            double* x = c == 0 ? &cv.psi[j] : c == 1 ? &cv.u[j] : c == 2 ? &cv.v[j] : &cv.V_norm;
            const double x0 = *x, step = 1e-6 * std::max(1.0, std::fabs(x0));
            auto set = [&](double value) {
                *x = value;
                cv.exp_psi[j] = std::exp(cv.psi[j]);
                cv.exp_min_psi[j] = std::exp(-cv.psi[j]);
                cv.exp_V = std::exp(cv.V_norm);
            };
            set(x0 + step);
            const std::vector<double> plus = walk_results(cv, side, carrier);
            set(x0 - step);
            const std::vector<double> minus = walk_results(cv, side, carrier);
            set(x0);
            std::vector<double> q(N);
            for (int r = 0; r < N; ++r) q[r] = (plus[r] - minus[r]) / (2.0 * step);
            quotient.push_back(q);
            exact.push_back(path_derivatives(kept.paths, N, j, c));
        }
    double worst = 0.0;
    for (int r = 0; r < N; ++r) {
        double scale = 0.0;
        for (const std::vector<double>& e : exact) scale = std::max(scale, std::fabs(e[r]));
        if (scale == 0.0) continue;
        for (std::size_t k = 0; k < exact.size(); ++k)
            worst = std::max(worst, std::fabs(exact[k][r] - quotient[k][r]) / scale);
    }
    return worst;
}

}  // namespace

// Each path of a contact walk gives the exact derivatives of its share by the potential and the
// carriers of the points it touches, and by the voltage: they are the difference quotients of
// the walk's currents and contact sum. A band that falls from the contact, an interface step of
// 3.6 kT crossed in slices and barriers thick enough to matter; electrons from the left contact,
// holes from the right one under a voltage (whose level and carriers then follow it). The check
// refuses a path whose derivatives have the wrong sign and a path left out.
TEST(ContactTunnelling, PathDerivativesAreTheWalksDifferenceQuotients)
{
    const std::vector<double> Ec = {12.0, 11.0, 10.3, 9.9, 6.3, 5.8, 5.0, 4.6, 3.9, 3.5};
    Bands bands({4, 6}, Ec, 16.0);
    CalculationVariables& cv = bands.cv;
    const int N = bands.N;
    bands.set3->convergence.Tunnelcontact_allowed = 1;
    for (ContactParameters* k : {&bands.set1->cellParas.leftContact, &bands.set1->cellParas.rightContact}) {
        k->tunnelingToContact = 1;
        k->relativeElectronMass = k->relativeHoleMass = 0.002;
    }
    for (int i = 0; i < N; ++i) {
        cv.mat.m_e_x[i] = cv.mat.m_h_x[i] = 0.002;
        cv.psi[i] = 0.03 * i * (i % 3 == 0 ? 1.0 : -0.5);
        cv.exp_psi[i] = std::exp(cv.psi[i]);
        cv.exp_min_psi[i] = std::exp(-cv.psi[i]);
        cv.u[i] = 0.3 + 0.1 * i;
        cv.v[i] = 2.0 - 0.15 * i;
    }
    cv.V_norm = 0.7;
    cv.exp_V = std::exp(cv.V_norm);
    struct Case {
        const char* name;
        int side, carrier;
    };
    constexpr double kTolerance = 1e-6;
    for (const Case& c : {Case{"electrons, left", -1, 1}, Case{"holes, right", 1, 0}}) {
        KeptPaths kept;
        InitialiseTunnelCurrent(cv, 0);
        tunnelingToContacts(cv, c.side, c.carrier, nullptr, &kept);
        ASSERT_GE(kept.paths.size(), 4u) << c.name;
        EXPECT_LT(worst_derivative_error(cv, c.side, c.carrier), kTolerance) << c.name;
        // The path of the largest share: its derivatives negated, or the path left out.
        auto largest = [](std::vector<KeptPaths::Kept>& paths) {
            return std::max_element(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
                return std::fabs(a.path.share) < std::fabs(b.path.share);
            });
        };
        EXPECT_GT(worst_derivative_error(cv, c.side, c.carrier,
                                         [&](std::vector<KeptPaths::Kept>& paths) {
                                             auto p = largest(paths);
                                             for (TunnelGradientEntry& e : p->gradient) e.value = -e.value;
                                         }),
                  100 * kTolerance)
            << c.name;
        EXPECT_GT(worst_derivative_error(cv, c.side, c.carrier,
                                         [&](std::vector<KeptPaths::Kept>& paths) { paths.erase(largest(paths)); }),
                  100 * kTolerance)
            << c.name;
    }
}

TEST(BandToBandTunnelling, AnUpwardInterfaceStepIsSlicedAndEachSliceFindsItsPartner)
{
    // Layer 0 (3 points) flat conduction band at 0; layer 1 (16 points) starts with a step and
    // rises by 1 kT per point; the gap is 10 kT. Only layer 0 allows tunnelling.
    for (double step : {2.5, 0.8}) {
        std::vector<double> Ec(19, 0.0);
        for (int j = 0; j < 16; ++j) Ec[3 + j] = step + j;
        Bands bands({3, 16}, Ec, 10.0);
        CalculationVariables& cv = bands.cv;
        bands.set3->convergence.TunnelBtoB_allowed = 1;
        bands.set1->cellParas.layer[0].material.tunnelingInLayer = 1;
        for (int i = 0; i < 19; ++i) {
            cv.u[i] = 1.0;  // u0 + u = 2: twice the equilibrium electrons
            cv.v[i] = 0.0;
        }
        BandToBandTunneling(cv);
        EXPECT_EQ(cv.tunnelling, 1);
        if (step == 0.8) {
            // A step below 1 kT gives an empty slice.
            EXPECT_EQ(max_abs(cv.Gbtb_n_from_n.data(), 19), 0.0);
            EXPECT_EQ(max_abs(cv.Jn_btb.data(), 18), 0.0);
            continue;
        }
        // Two slices of 1.25 kT from the last point of layer 0: the lower one meets the valence
        // band 8 points into layer 1, the upper one 9 points in.
        EXPECT_NEAR(cv.Gbtb_n_from_n[2], 2.5, 1e-4);
        EXPECT_NEAR(cv.Gbtb_p_from_n[11], -1.25, 1e-4);
        EXPECT_NEAR(cv.Gbtb_p_from_n[12], -1.25, 1e-4);
        for (int i = 0; i < 19; ++i)
            if (i != 11 && i != 12) {
                EXPECT_EQ(cv.Gbtb_p_from_n[i], 0.0) << i;
            }
        for (int i = 2; i <= 10; ++i) EXPECT_NEAR(cv.Jn_btb[i], 2.5, 1e-4) << i;
        EXPECT_NEAR(cv.Jn_btb[11], 1.25, 1e-4);
        EXPECT_EQ(cv.Jn_btb[12], 0.0);
        // The pairs made equal the pairs received.
        double made = 0.0, received = 0.0;
        for (int i = 0; i < 19; ++i) {
            made += cv.Gbtb_n_from_n[i];
            received += cv.Gbtb_p_from_n[i];
        }
        EXPECT_NEAR(made + received, 0.0, 1e-12);
        // Nothing of the valence-band pass: its points lie in a layer without tunnelling.
        EXPECT_EQ(max_abs(cv.Gbtb_p_from_p.data(), 19), 0.0);
    }
}

namespace {

// The walk as the pair's definition reads: find the partner first, then sum every interval's
// share in the walk's order, the last one cut.
TunnelWalk walk_by_intervals(const std::vector<double>& h, const std::vector<double>& S, const std::vector<double>& Q,
                             int d, int p, double E)
{
    const int N = static_cast<int>(S.size()), A = d == 1 ? 1 : 0;
    TunnelWalk walk;
    for (int r = p + d; r >= 0 && r < N; r += d) {
        if (S[r] < E) break;
        if (-Q[r] > E) {
            walk.q = r;
            break;
        }
    }
    if (walk.q < 0) return walk;
    walk.cut = (-Q[walk.q] - E) / (-Q[walk.q] + Q[walk.q - d]);
    for (int r = p + d;; r += d) {
        if (!(S[r - d] < E)) {
            double t = TunnelIntervalIntegral(h[r - A], S[r - d], S[r], E);
            if (r == walk.q) t *= 1.0 - walk.cut;
            walk.S += t;
        }
        if (r == walk.q) break;
    }
    return walk;
}

void expect_same_walk(const std::vector<double>& h, const std::vector<double>& S, const std::vector<double>& Q, int d,
                      int p, double E, const std::string& name)
{
    const TunnelWalk want = walk_by_intervals(h, S, Q, d, p, E);
    const TunnelWalk got = WalkBandToBand(h.data(), S.data(), Q.data(), static_cast<int>(S.size()), d == 1 ? 1 : 0, d,
                                          p, E);
    EXPECT_EQ(got.q, want.q) << name;
    if (want.q < 0) return;
    // The same bits: the pair's rate goes as e^-S, and a kept state is compared bit for bit.
    EXPECT_EQ(std::memcmp(&got.S, &want.S, sizeof(double)), 0) << name << ": " << got.S << " vs " << want.S;
    EXPECT_EQ(std::memcmp(&got.cut, &want.cut, sizeof(double)), 0) << name;
}

}  // namespace

TEST(BandToBandTunnelling, AWalksIntegralIsItsIntervalsSharesInTheirOrder)
{
    // S the starting band, V = -Q the other band's edge; the second-last interval is flat, one
    // interval has no width (an interface), and the band touches E at point 2 of the touching case.
    struct Case {
        const char* name;
        std::vector<double> S, V;
        int p;
        double E;
        int partner;   // -1: the walk finds none
    };
    const std::vector<double> V = {-3.0, -2.5, -1.9, -1.9, -1.2, -0.4, 0.4, 1.0};
    const std::vector<Case> cases = {
        {"from the band's own energy", {0.0, 0.5, 1.1, 1.1, 1.8, 2.6, 3.0, 3.2}, V, 0, 0.0, 6},
        {"a slice above the start point", {0.0, 0.5, 1.1, 1.1, 1.8, 2.6, 3.0, 3.2}, V, 0, 0.3, 6},
        {"touching E on the way", {0.0, 0.4, 0.0, 0.6, 1.8, 2.6, 3.0, 3.2}, V, 0, 0.0, 6},
        {"falling below E first", {0.0, 0.5, 0.2, -0.1, 1.8, 2.6, 3.0, 3.2}, V, 0, 0.3, -1},
        {"no partner before the end", {0.0, 0.5, 1.1, 1.1, 1.8, 2.6, 3.0, 3.2},
         {-3.0, -2.5, -1.9, -1.9, -1.2, -0.4, -0.2, -0.1}, 0, 0.0, -1},
        {"a later start", {0.0, 0.5, 1.1, 1.1, 1.8, 2.6, 3.0, 3.2}, {-3.0, -2.5, -1.9, -1.9, -1.2, -0.4, 0.4, 1.2}, 2,
         1.1, 7},
    };
    const std::vector<double> h = {0.3, 0.25, 0.0, 0.4, 0.35, 0.2, 0.3, 0.3};
    for (const Case& c : cases) {
        std::vector<double> Q(c.V.size());
        for (std::size_t i = 0; i < Q.size(); ++i) Q[i] = -c.V[i];
        EXPECT_EQ(walk_by_intervals(h, c.S, Q, 1, c.p, c.E).q, c.partner) << c.name;
        expect_same_walk(h, c.S, Q, 1, c.p, c.E, c.name);
        // The same profile walked leftwards from its mirror image.
        std::vector<double> S(c.S.rbegin(), c.S.rend()), Qm(Q.rbegin(), Q.rend()), hm(h.size());
        for (std::size_t i = 0; i + 1 < h.size(); ++i) hm[i] = h[h.size() - 2 - i];
        const int pm = static_cast<int>(S.size()) - 1 - c.p;
        EXPECT_EQ(walk_by_intervals(hm, S, Qm, -1, pm, c.E).q, c.partner < 0 ? -1 : pm - (c.partner - c.p))
            << c.name;
        expect_same_walk(hm, S, Qm, -1, pm, c.E, std::string(c.name) + ", leftwards");
    }
    // Rising profiles with random steps (some flat, some falling) from every start point, both ways.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-0.2, 1.0), width(0.0, 0.5);
    for (int trial = 0; trial < 40; ++trial) {
        const int N = 40;
        std::vector<double> S(N), Q(N), hr(N);
        S[0] = 0.0;
        for (int i = 1; i < N; ++i) S[i] = S[i - 1] + (trial % 4 == 0 && i % 5 == 0 ? 0.0 : step(random));
        for (int i = 0; i < N; ++i) {
            Q[i] = -(S[i] - 6.0 - 2.0 * (trial % 3));
            hr[i] = i % 9 == 0 ? 0.0 : width(random);
        }
        for (int p = 0; p < N; ++p)
            for (int d : {1, -1})
                for (double above : {0.0, 0.37})
                    expect_same_walk(hr, S, Q, d, p, S[p] + above, "trial " + std::to_string(trial));
    }
}

TEST(BandToBandTunnelling, AWalkUpALinearBandIntegratesTheRootOfItsHeight)
{
    // S = E + s x: every whole interval's share is 1.5 times the integral of (s x)^0.5 over it, so
    // the walk to x sums to s^0.5 x^1.5; the partner's interval is cut where the other band,
    // S - gap, meets E: at x = gap / s.
    const int N = 41;
    const double s = 0.8, gap = 2.5, dx = 0.1;
    std::vector<double> S(N), Q(N), h(N, dx);
    for (int i = 0; i < N; ++i) {
        S[i] = s * i * dx;
        Q[i] = -(S[i] - gap);
    }
    const TunnelWalk walk = WalkBandToBand(h.data(), S.data(), Q.data(), N, 1, 1, 0, 0.0);
    ASSERT_EQ(walk.q, 32);
    EXPECT_NEAR((walk.q - walk.cut) * dx, gap / s, 1e-12);
    const auto whole = [&](double x) { return std::sqrt(s) * std::pow(x, 1.5); };
    const double before = whole((walk.q - 1) * dx), last = whole(walk.q * dx) - before;
    EXPECT_NEAR(walk.S, before + (1.0 - walk.cut) * last, 1e-12 * before);
}

TEST(IntrabandTunnelling, SpikePathLeavesBandAndMeshAsTheyWere)
{
    // Layer 0: the well at 0; layer 1: a spike of 6 kT falling by 1 kT per point to 2.5 kT
    // below the well, so the path ends inside an interval.
    std::vector<double> Ec(14, 0.0);
    for (int j = 0; j < 10; ++j) Ec[4 + j] = 6.0 - j;
    Bands bands({4, 10}, Ec, 40.0);
    CalculationVariables& cv = bands.cv;
    bands.set3->convergence.Tunnelintraband_allowed = 1;
    bands.set1->cellParas.interface[0].intrabandTunneling = 1;
    bands.set1->cellParas.interface[0].relativeElectronMass = Bands::kTiny;
    bands.set3->thermionic_velocity_n[0] = 1.0;
    for (int i = 0; i < 14; ++i) cv.u[i] = i <= 3 ? 1.0 : 0.0;
    std::vector<double> band(14);
    FillTunnelBandProfile(cv, 1, band.data());
    const std::vector<double> before = band;
    const PointValues h = cv.mesh.h;
    // The step falls from the well to the spike's side: only direction +1 works.
    CalculateTunnelCurrentsNew(cv, 1, 0, -1, band.data(), cv.Jn_tunnel.data(), cv.sparse_n, cv.Jn_tunnel_first[1]);
    EXPECT_EQ(cv.tunnelling, 1);
    EXPECT_TRUE(cv.sparse_n.empty());
    CalculateTunnelCurrentsNew(cv, 1, 0, 1, band.data(), cv.Jn_tunnel.data(), cv.sparse_n, cv.Jn_tunnel_last[0]);
    EXPECT_EQ(band, before);
    EXPECT_EQ(cv.mesh.h, h);
    // Transparent spike, well carriers 1 above the far side: the slices down to the well
    // energy add up to the integral of the Boltzmann factor below the spike top, and the
    // slices within the energy limit (2 kT) of the top are left to the thermionic current.
    // Slice edges: 6, 5, 4, 3, 2, 1, 0 (the last one ends at the crossing).
    double expected = 0.0;
    for (int s = 0; s < 6; ++s) {
        const double Hi = 6.0 - s, Lo = Hi - 1.0;
        if (s >= 2) expected += std::exp(6.0 - (Hi + Lo) / 2) * 1.0 * (1.0 - 0.0);
    }
    EXPECT_NEAR(cv.Jn_tunnel_last[0], expected, 1e-4 * expected);
    EXPECT_FALSE(cv.sparse_n.empty());
}

// The energy limit is the calculation record's: a larger one leaves more of the slices below the
// spike's top to thermionic emission, and one beyond the spike's height leaves all of them.
TEST(IntrabandTunnelling, TheRecordsEnergyLimitDecidesWhatIsLeftToThermionicEmission)
{
    auto tunnelled = [](double limit) {
        std::vector<double> Ec(14, 0.0);
        for (int j = 0; j < 10; ++j) Ec[4 + j] = 6.0 - j;  // the spike of the test above
        Bands bands({4, 10}, Ec, 40.0);
        CalculationVariables& cv = bands.cv;
        bands.set3->convergence.Tunnelintraband_allowed = 1;
        bands.set3->convergence.tunnelEnergyLimit = limit;
        bands.set1->cellParas.interface[0].intrabandTunneling = 1;
        bands.set1->cellParas.interface[0].relativeElectronMass = Bands::kTiny;
        bands.set3->thermionic_velocity_n[0] = 1.0;
        for (int i = 0; i < 14; ++i) cv.u[i] = i <= 3 ? 1.0 : 0.0;
        std::vector<double> band(14);
        FillTunnelBandProfile(cv, 1, band.data());
        CalculateTunnelCurrentsNew(cv, 1, 0, 1, band.data(), cv.Jn_tunnel.data(), cv.sparse_n, cv.Jn_tunnel_last[0]);
        return cv.Jn_tunnel_last[0];
    };
    const double low = tunnelled(0.5), middle = tunnelled(2.5), high = tunnelled(3.5);
    EXPECT_GT(low, middle);
    EXPECT_GT(middle, high);
    EXPECT_GT(high, 0.0);
    EXPECT_EQ(tunnelled(10.0), 0.0);
}

TEST(IntrabandTunnelling, InterfaceToInterfaceAcrossABarrierLayer)
{
    // Wells of 4 points at 0 on both sides of a barrier layer of 6 points; the barrier's
    // lowest point lies `height` above the wells.
    for (double height : {5.5, 0.5, 0.0}) {
        std::vector<double> Ec(14, 0.0);
        for (int j = 0; j < 6; ++j) Ec[4 + j] = height + (j == 0 || j == 5 ? 1.0 : 0.0);
        Bands bands({4, 6, 4}, Ec, 40.0);
        CalculationVariables& cv = bands.cv;
        for (int b = 0; b < 2; ++b) {
            bands.set1->cellParas.interface[b].relativeElectronMass = Bands::kTiny;
            bands.set3->thermionic_velocity_n[b] = 1.0;
        }
        for (int i = 0; i < 14; ++i) cv.u[i] = i <= 3 ? 1.0 : 0.0;
        std::vector<double> band(14);
        FillTunnelBandProfile(cv, 1, band.data());
        CalculateTunnelIfaceToIface(cv, 1, 0, 1, band.data());
        // Four elements (K1, K1), (K1, W2), (W2, K1), (W2, W2), also when they carry nothing.
        ASSERT_EQ(cv.sparse_n.size(), 4u) << height;
        for (const SparseElement& e : cv.sparse_n) EXPECT_TRUE(std::isfinite(e.value)) << height;
        if (height < 1.0) {
            // Less than 1 kT between the wells and the barrier: no energy grid, no flux.
            EXPECT_EQ(cv.Jn_tunnel_last[0], 0.0) << height;
            EXPECT_EQ(max_abs(cv.Jn_tunnel.data(), 13), 0.0) << height;
            continue;
        }
        // A transparent barrier: the grid of 5 energies of 1.1 kT from the wells up, each
        // weighted by its Boltzmann factor below the barrier's first point (height + 1).
        double expected = 0.0;
        for (int i = 0; i < 5; ++i) expected += std::exp(height + 1.0 - 1.1 * i);
        expected *= 1.1;
        EXPECT_NEAR(cv.Jn_tunnel_last[0], expected, 1e-4 * expected);
        EXPECT_NEAR(cv.Jn_tunnel_first[2], expected, 1e-4 * expected);
        // The flux crosses every interval of the barrier and nothing else.
        for (int i = 4; i <= 8; ++i) EXPECT_NEAR(cv.Jn_tunnel[i], expected, 1e-4 * expected) << i;
        EXPECT_EQ(cv.Jn_tunnel[3], 0.0);
        EXPECT_EQ(cv.Jn_tunnel[9], 0.0);
    }
}

// ---- a device with a conduction-band spike -------------------------------------------------

namespace {

// n-type well, thin heavily doped n-type barrier of smaller affinity, n-type collector; the
// electrons cross the spike by thermionic emission and, with tunnelling on, through it.
std::vector<Layer> spike_device(double barrier_chi)
{
    return {{60e-9, 0.0, 1e23, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005},
            {10e-9, 0.0, 1e25, 1.2, barrier_chi, 10.0, 1e25, 1e25, 0.01, 0.005},
            {60e-9, 0.0, 1e23, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005}};
}

// One step of the cell from 0 V to V: the terminal current and how far the current profile strays
// from it.
struct SolvedPoint {
    double J;       // mA/cm2
    double spread;  // largest deviation of the total current profile
    int failed;
    int solves;     // DC solves taken: 3 when each of the three steps was solved at its first try
};

SolvedPoint solve_point(TunnelCell& cell, double V)
{
    SolvedPoint r{};
    const SolveReport report = volgende_iv_punt(cell.cv(), 0.0, V, 4);
    r.failed = report.converged() ? 0 : 1;
    r.solves = report.solves;
    const auto currents = testdevice::currents_of(cell.cv());
    r.J = cell.cv().current;
    for (int i = 0; i < cell.cv().mesh.n_points; ++i)
        r.spread = std::max(r.spread, std::fabs(currents->j_tot[i] - r.J));
    return r;
}

struct SpikeResult : SolvedPoint {
    PointValues u;
};

SpikeResult solve_spike(double barrier_chi, int tunnelling, int sparse_mode, double V)
{
    const std::vector<Layer> layers = spike_device(barrier_chi);
    TunnelCell cell(layers, fb(layers[0]), fb(layers[2]), 0, 0.1);
    // Intraband tunnelling at the interfaces alone.
    cell.set3().convergence.Tunnelintraband_allowed = tunnelling;
    cell.set3().convergence.sparseUV = sparse_mode;
    cell.set3().convergence.iterationMethod = 11;
    for (int b = 0; b < 2; ++b) cell.set1().cellParas.interface[b].intrabandTunneling = tunnelling;
    SpikeResult r{solve_point(cell, V), {}};
    r.u = cell.cv().u;
    return r;
}

}  // namespace

TEST(SpikeDevice, TunnellingThroughTheSpikeRaisesTheCurrent)
{
    const double V = 0.05;
    const SpikeResult off = solve_spike(4.2, 0, 1, V);
    const SpikeResult on = solve_spike(4.2, 1, 1, V);
    ASSERT_EQ(off.failed, 0);
    ASSERT_EQ(on.failed, 0);
    EXPECT_GT(std::fabs(on.J), 1.05 * std::fabs(off.J));
    EXPECT_EQ(std::signbit(on.J), std::signbit(off.J));
    // The tunnel current joins the drift-diffusion current into one continuous current (the
    // solve leaves a spread below 1e-10 of it).
    EXPECT_LT(on.spread, 3e-10 * std::fabs(on.J));
}

// The band update leaves out the far elements that tie the two ends of the spike together: its
// steps shrink by only some 2 % each, and fall below the tolerance on a state whose rows at the
// ends of the spike are not solved. Its loops stop on a solution all the same, each step at its
// first try (a state refused and taken further, at tighter terminations or in smaller steps,
// takes more solves than the three steps), and reach the state of the sparse update.
TEST(SpikeDevice, SparseUpdateAndBandUpdateReachTheSameState)
{
    for (double V : {-0.2, 0.05}) {
        const SpikeResult with_far = solve_spike(4.2, 1, 1, V);
        const SpikeResult band_only = solve_spike(4.2, 1, 2, V);
        ASSERT_EQ(with_far.failed, 0) << V;
        ASSERT_EQ(band_only.failed, 0) << V;
        EXPECT_EQ(band_only.solves, 3) << V;
        EXPECT_NEAR(band_only.J, with_far.J, 1e-3 * std::fabs(with_far.J)) << V;
        EXPECT_LT(band_only.spread, 1e-3 * std::fabs(band_only.J)) << V;
    }
}

TEST(SpikeDevice, WithoutTheSpikeTunnellingChangesNothing)
{
    const SpikeResult off = solve_spike(4.5, 0, 1, 0.05);
    const SpikeResult on = solve_spike(4.5, 1, 1, 0.05);
    ASSERT_EQ(off.failed, 0);
    ASSERT_EQ(on.failed, 0);
    EXPECT_NEAR(on.J, off.J, 1e-6 * std::fabs(off.J));
}

// ---- a Schottky contact on a heavily doped layer ----------------------------------------------

namespace {

// Electrons of a degenerate n-type layer face a 0.3 eV barrier at the left contact, thin enough
// to tunnel through; the right contact is ohmic.
SolvedPoint solve_schottky(int tunnelling, double V, int method = 11)
{
    const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
    TunnelCell cell({n}, fb(n) + 0.3, fb(n), 0, 0.1);
    cell.set3().convergence.Tunnelcontact_allowed = tunnelling;
    cell.set3().convergence.iterationMethod = method;
    cell.set1().cellParas.leftContact.tunnelingToContact = tunnelling;
    return solve_point(cell, V);
}

}  // namespace

TEST(SchottkyContact, TunnellingThroughTheContactBarrierRaisesTheCurrent)
{
    for (double V : {0.1, -0.1}) {
        const SolvedPoint off = solve_schottky(0, V);
        const SolvedPoint on = solve_schottky(1, V);
        ASSERT_EQ(off.failed, 0) << V;
        ASSERT_EQ(on.failed, 0) << V;
        // Most of all under reverse bias, where the barrier stays high and thin.
        EXPECT_GT(std::fabs(on.J), (V < 0.0 ? 1.2 : 1.0) * std::fabs(off.J)) << V;
        EXPECT_EQ(std::signbit(on.J), std::signbit(off.J)) << V;
        EXPECT_LT(on.spread, 1e-11 * std::fabs(on.J)) << V;   // about 2e-12
    }
}

// ---- the tunnel junction under bias ------------------------------------------------------------

namespace {

// The tunnel junction with band-to-band tunnelling alone, or with every path, solved with the
// given iteration method at bias V.
SolvedPoint solve_junction(int method, bool every_path, double V)
{
    TunnelCell cell(kJunction, fb(kJunction[0]) + 0.15, fb(kJunction[2]) - 0.15, 1, 0.1);
    ConvergenceParameters& c = cell.set3().convergence;
    if (!every_path) c.Tunnelintraband_allowed = c.Tunnelcontact_allowed = c.Tunneliface_allowed = 0;
    c.iterationMethod = method;
    return solve_point(cell, V);
}

}  // namespace

TEST(TunnelJunction, CurrentIsContinuousWhereBandToBandPairsMeetInterfacesAndContacts)
{
    // Many pairs of the junction start or end on the points of its interfaces: their generation
    // belongs to those points' rows as much as to inner rows, or the current profile breaks there.
    struct Case {
        int method;
        bool every_path;
        double V;
    };
    const std::vector<Case> cases = {{11, false, 0.2}, {11, false, -0.2}, {11, true, 0.2},
                                      {11, true, -0.2}, {12, false, 0.2}};
    for (const Case& c : cases) {
        const SolvedPoint r = solve_junction(c.method, c.every_path, c.V);
        ASSERT_EQ(r.failed, 0) << c.method << " " << c.every_path << " " << c.V;
        EXPECT_NE(r.J, 0.0);
        // Relative to the current, with a floor (mA/cm2) for the small reverse current.
        EXPECT_LT(r.spread, 1e-3 * std::fabs(r.J) + 1e-3) << c.method << " " << c.every_path << " " << c.V;
    }
}

TEST(TunnelJunction, BandToBandPairsEndOnInterfacePoints)
{
    // The case the continuity above guards: some pairs do have an end on an interface point.
    TunnelCell cell(kJunction, fb(kJunction[0]) + 0.15, fb(kJunction[2]) - 0.15, 1, 0.1);
    CalculationVariables& cv = cell.cv();
    const int N = cv.mesh.n_points;
    for (int i = 0; i < N; ++i) cv.u[i] = 1.5 - cv.u0;
    update_psivar(cv);
    cell.refresh();
    double at_ends = 0.0;
    for (int l = 0; l < cv.cp->number_of_layers; ++l)
        for (int j : {cv.mesh.first_point[l], cv.mesh.last_point[l]})
            for (const PointValues* a : {&cv.Gbtb_n_from_n, &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p, &cv.Gbtb_p_from_p})
                at_ends += std::fabs((*a)[j]);
    EXPECT_GT(at_ends, 0.0);
}

// A p+/n+ junction of 40 nm a side, band-to-band tunnelling on in both layers, at 0.4 V reverse.
std::unique_ptr<TunnelCell> ReverseBiasedZenerJunction()
{
    const Layer p{40e-9, 3e25, 0.0, 0.8};
    const Layer n{40e-9, 0.0, 3e25, 0.8};
    auto cell = std::make_unique<TunnelCell>(std::vector<Layer>{p, n}, fb(p), fb(n), 0, 0.1);
    if (!cell->equilibrium_report.converged()) return nullptr;
    for (int l = 0; l < 2; ++l) cell->set1().cellParas.layer[l].material.tunnelingInLayer = 1;
    parameterset1_to_3(cell->set1(), cell->set3(), 300.0, nullptr, 0);
    cell->set3().convergence.TunnelBtoB_allowed = 1;
    if (!volgende_iv_punt(cell->cv(), 0.0, -0.4, 8).converged()) return nullptr;
    return cell;
}

// A band-to-band pair's rate, (x + x0) at its start less 1 / (x' + x0') at its end, stands in the
// rows of both ends: each carrier loop's Jacobian must hold its derivative by the loop's own
// variable there. A loop that lacks it solves the generation as a fixed point, whose steps shrink
// ever more slowly as the tunnel current outgrows the drift-diffusion terms of the rows (a Zener
// diode's dark I-V stopped near 1.2 V reverse). In a p+/n+ junction far in reverse bias, each
// loop's Jacobian, with its sparse elements moved in as the loop moves them, is minus the
// derivative of the loop's residuals by its variable, against central differences, in every row
// that holds a pair's end; and the pairs' own share of those rows is far above the tolerance.
TEST(BandToBandTunnelling, CarrierLoopJacobianHoldsThePairsRatesAtBothEnds)
{
    const std::unique_ptr<TunnelCell> zener = ReverseBiasedZenerJunction();
    ASSERT_TRUE(zener);
    TunnelCell& cell = *zener;
    CalculationVariables& cv = cell.cv();
    const int N = cv.mesh.n_points;
    constexpr double kTolerance = 1e-6;   // of the row's largest entry
    for (int carrier : {-1, 1}) {
        SCOPED_TRACE(carrier == -1 ? "electrons" : "holes");
        const bool electrons = carrier == -1;
        const int a = electrons ? 1 : 2;   // the unknown's index in (psi, u, v)
        auto residuals = [&] {
            cell.refresh();
            std::vector<double> F(N);
            if (electrons)
                bereken_stelsel_u_Gummel(cv, F.data());
            else
                bereken_stelsel_v_Gummel(cv, F.data());
            return F;
        };
        cell.refresh();
        TriMatrix J = trimatrix(N), band = trimatrix(N);
        if (electrons) {
            bereken_jac_u_Gummel(cv, J);
            bereken_jac_u_Gummel(cv, band);
        } else {
            bereken_jac_v_Gummel(cv, J);
            bereken_jac_v_Gummel(cv, band);
        }
        SparseList& list = electrons ? cv.sparse_n : cv.sparse_p;
        AdjustScalingSparseDiagonalElements(cv, carrier, list);
        Transfer_SparseDiagonalElements_to_jac(cv, J, list);
        const PointValues& started = electrons ? cv.Gbtb_n_from_n : cv.Gbtb_p_from_p;
        const PointValues& received = electrons ? cv.Gbtb_n_from_p : cv.Gbtb_p_from_n;
        int rows = 0;
        double share = 0.0;   // the pairs' largest share of a diagonal entry, of the row's largest entry
        for (int j = 1; j + 1 < N; ++j) {
            if (started[j] == 0.0 && received[j] == 0.0) continue;
            ++rows;
            const double x0 = coupledcheck::unknown(cv, j, a);
            const double h = 1e-6 * std::fabs(x0 + (electrons ? cv.u0 : cv.v0));
            coupledcheck::set_unknown(cv, j, a, x0 + h);
            const std::vector<double> Fp = residuals();
            coupledcheck::set_unknown(cv, j, a, x0 - h);
            const std::vector<double> Fm = residuals();
            coupledcheck::set_unknown(cv, j, a, x0);
            // Column j: row j's diagonal, row j - 1's upper and row j + 1's lower entry.
            for (int row = j - 1; row <= j + 1; ++row) {
                const double difference = -(Fp[row] - Fm[row]) / (2.0 * h);
                const double entry = J[row][1 + j - row];
                const double scale = std::max({std::fabs(J[row][0]), std::fabs(J[row][1]), std::fabs(J[row][2])});
                EXPECT_NEAR(entry, difference, kTolerance * scale) << "row " << row << " column " << j;
                if (row == j) share = std::max(share, std::fabs(entry - band[row][1]) / scale);
            }
        }
        residuals();
        EXPECT_GT(rows, 10);
        EXPECT_GT(share, 1e3 * kTolerance);
    }
}

// The carrier loops eliminate their rows in the excess form: each pivot a sum of terms of one sign
// (a row's excess of its main entry over its neighbours' plus what the rows before pass on), never a
// difference of main and neighbour entries. A chain of rows whose neighbour entries nearly cancel
// the main one over orders of magnitude of the carrier density (a tandem's two junctions and the
// tunnel junction between them, each sub-cell's minority carriers tied to a contact only across
// the other's depleted layers) keeps its pivots only so: a difference leaves them rounding, and the
// loop's steps, thousands of kT, cycle until its limit (the tandem's dark I-V stopped at its first
// step). The band-to-band pairs' own derivatives, moved into the main entries, are part of each
// row's excess: with them every row of a junction far in reverse bias stays in that form.
TEST(BandToBandTunnelling, PairsDerivativesKeepTheCarrierRowsInTheExcessForm)
{
    const std::unique_ptr<TunnelCell> zener = ReverseBiasedZenerJunction();
    ASSERT_TRUE(zener);
    TunnelCell& cell = *zener;
    CalculationVariables& cv = cell.cv();
    const int N = cv.mesh.n_points;
    for (int carrier : {-1, 1}) {
        SCOPED_TRACE(carrier == -1 ? "electrons" : "holes");
        cell.refresh();
        std::vector<ContinuityRowDerivatives> d(N);
        std::vector<double> F(N), excess(N), s(N);
        continuity_rows(cv, carrier, F.data(), d.data());
        TriMatrix J = trimatrix(N);
        for (int j = 0; j < N; ++j) {
            J[j][0] = j > 0 ? -d[j].own[0] : 0.0;
            J[j][1] = -d[j].own[1];
            J[j][2] = j < N - 1 ? -d[j].own[2] : 0.0;
            excess[j] = d[j].excess;
        }
        SparseList& list = carrier == -1 ? cv.sparse_n : cv.sparse_p;
        ASSERT_FALSE(list.empty());
        AdjustScalingSparseDiagonalElements(cv, carrier, list);
        Transfer_SparseDiagonalElements_to_jac(cv, J, list, excess.data());
        // Each pair's own derivative adds to its row's main entry (a rate that the row loses as
        // its carrier grows), and the row's excess holds it.
        EXPECT_TRUE(continuity_loops::ScaleRows(J[0], F.data(), excess.data(), s.data(), N));
    }
}

// The lumped loop cannot take the far elements of contact and interface tunnelling into its
// block-tridiagonal system, the coupled loop only those of the contact rows. A solve with them must
// end in the state the carrier loops (with the sparse update) reach, or report a failure: never
// report a solution whose current is not continuous.
TEST(FarTunnellingElements, LumpedAndCoupledMethodsReachTheGummelStateOrFail)
{
    struct Case {
        const char* name;
        std::function<SolvedPoint(int)> solve;
    };
    const std::vector<Case> cases = {
        {"junction forward", [](int m) { return solve_junction(m, true, 0.2); }},
        {"junction reverse", [](int m) { return solve_junction(m, true, -0.2); }},
        {"schottky reverse", [](int m) { return solve_schottky(1, -0.1, m); }},
    };
    for (const Case& c : cases) {
        const SolvedPoint gummel = c.solve(11);
        ASSERT_EQ(gummel.failed, 0) << c.name;
        // The Gummel states carry one current within 1e-5.
        ASSERT_LT(gummel.spread, 3e-5 * std::fabs(gummel.J)) << c.name;
        for (int method : {12, 13, 14}) {
            const SolvedPoint r = c.solve(method);
            if (r.failed != 0) continue;  // a reported failure is honest
            EXPECT_NEAR(r.J, gummel.J, 3e-5 * std::fabs(gummel.J)) << c.name << " " << method;
            EXPECT_LT(r.spread, 3e-5 * std::fabs(r.J)) << c.name << " " << method;
        }
    }
}

// Tunnelling to a contact couples the contact row to every point a path ends on, beyond the blocks
// of the coupled system. The system keeps those couplings as far elements for the coupled loop: each
// is the derivative of the contact row's residual by the carrier at its point (the difference
// quotient, the tunnelling evaluated anew), and no point beyond the block is coupled without one.
TEST(FarTunnellingElements, TheCoupledSystemKeepsTheContactRowsCouplingsToThePathsEnds)
{
    for (double V : {-0.1, 0.1}) {
        const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
        TunnelCell cell({n}, fb(n) + 0.3, fb(n), 0, 0.1);
        cell.set3().convergence.Tunnelcontact_allowed = 1;
        cell.set3().convergence.iterationMethod = 11;
        cell.set1().cellParas.leftContact.tunnelingToContact = 1;
        ASSERT_EQ(solve_point(cell, V).failed, 0) << V;
        CalculationVariables& cv = cell.cv();
        const int N = cv.mesh.n_points;
        ASSERT_GE(FarTunnellingRows(cv), 1) << V;
        ASSERT_LE(FarTunnellingRows(cv), kMostFarRows) << V;

        PhiuvTriMatrix T = Phiuv_trimatrix(N);
        RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
        PhiuvRow r = Phiuv_row(N);
        CoupledSystemScratch scratch;
        scratch.keep_far = true;
        cell.refresh();
        BuildCoupledSystem(cv, T, P, r, scratch);
        ASSERT_FALSE(scratch.far.empty()) << V;
        // The electrons' contact row (the left contact's point).
        std::vector<double> kept(N, 0.0);
        for (const FarElement& e : scratch.far) {
            ASSERT_EQ(e.row, 1) << V;
            ASSERT_EQ(e.col % 3, 1) << V;
            kept[e.col / 3] = e.value;
        }
        const auto contact_residual = [&] {
            cell.refresh();
            std::vector<double> F(N);
            bereken_stelsel_u_Gummel(cv, F.data());
            return F[0];
        };
        std::vector<double> quotient(N, 0.0);
        double largest = std::fabs(T.diagonal[0][1][1]);
        for (int j = 2; j < N; ++j) {
            const double x0 = coupledcheck::unknown(cv, j, 1);
            const double h = 1e-6 * std::fabs(x0 + cv.u0);
            coupledcheck::set_unknown(cv, j, 1, x0 + h);
            const double Fp = contact_residual();
            coupledcheck::set_unknown(cv, j, 1, x0 - h);
            const double Fm = contact_residual();
            coupledcheck::set_unknown(cv, j, 1, x0);
            quotient[j] = -(Fp - Fm) / (2.0 * h);
            largest = std::max(largest, std::fabs(quotient[j]));
        }
        int coupled = 0;
        for (int j = 2; j < N; ++j) {
            if (quotient[j] != 0.0) ++coupled;
            EXPECT_NEAR(kept[j], quotient[j], 1e-5 * largest) << V << " at point " << j;
        }
        EXPECT_GE(coupled, 2) << V;
    }
}

TEST(FarTunnellingElements, CountedOnlyWhenANonLocalPathIsOn)
{
    const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
    for (int on : {0, 1}) {
        TunnelCell cell({n}, fb(n) + 0.3, fb(n), 0, 0.1);
        cell.set3().convergence.Tunnelcontact_allowed = on;
        cell.set1().cellParas.leftContact.tunnelingToContact = on;
        if (on) {
            EXPECT_GT(FarTunnellingElements(cell.cv()), 0);
        }
        else EXPECT_EQ(FarTunnellingElements(cell.cv()), 0);
    }
}

// ---- small signal with tunnelling ---------------------------------------------------------------

namespace {

// The small-signal conductance at 1 mHz against dJ/dV of DC solves at V +- 2e-4 V (both the
// tunnelled and the drift-diffusion current in them), and the largest deviation of the real part
// of the total small-signal current from the terminal current, relative to it.
struct SmallSignalCheck {
    double ratio = 0.0;
    double spread = 0.0;
    double dc_spread = 0.0;   // of the DC state's total current profile, relative to its current
    bool solved = false;
};

SmallSignalCheck small_signal_against_dc(TunnelCell& cell, double V)
{
    SmallSignalCheck out;
    ConvergenceParameters& conv = cell.set3().convergence;
    conv.termination_psi = conv.termination_Fn = conv.termination_Fp = 1e-10;
    const double dV = 2e-4;
    CalculationVariables& cv = cell.cv();
    if (!volgende_iv_punt(cv, 0.0, V, 6).converged() || !volgende_iv_punt(cv, V, V + dV, 2).converged()) return out;
    const double Jp = testdevice::currents_of(cv)->current;
    if (!volgende_iv_punt(cv, V + dV, V - dV, 2).converged()) return out;
    const double Jm = testdevice::currents_of(cv)->current;
    if (!volgende_iv_punt(cv, V - dV, V, 2).converged()) return out;
    {
        const auto dc = testdevice::currents_of(cv);
        for (int i = 0; i < cv.mesh.n_points; ++i)
            out.dc_spread = std::max(out.dc_spread, std::fabs(dc->j_tot[i] - dc->current));
        out.dc_spread /= std::fabs(dc->current);
    }
    const double G = 10.0 * (Jp - Jm) / (2.0 * dV);   // mA/cm2 to A/m2
    SmallSignalSettings settings;
    settings.frequency = 1e-3;
    settings.report = false;
    auto r = std::make_unique<SmallSignalResult>();
    if (bereken_klein_signaal(cv, settings, *r) != 0) return out;
    const double J = (r->admittance * (r->amplitude * r->Vt)).real();
    for (int i = 0; i < r->n_points; ++i) out.spread = std::max(out.spread, std::fabs(r->del_j_tot_re[i] - J));
    out.spread /= std::fabs(J);
    out.ratio = r->conductance / G;
    out.solved = true;
    return out;
}

}  // namespace

// Tunnel currents couple points far apart: through the spike of a barrier layer, between a
// contact and the band behind its barrier, between the valence band of a p+ layer and the
// conduction band of an n+ layer. The small-signal system holds them exactly, so at low frequency
// G is dJ/dV of the DC solutions and the total current (tunnel currents included) is one current
// through the device. Without them the spike device's G came out with the wrong sign.
TEST(SmallSignalWithTunnelling, ConductanceIsTheDcSlopeAndCurrentIsContinuous)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TunnelCell>()> make;
        double V;
        double tolerance;   // of G / (dJ/dV): the central difference of a steep J(V) keeps less
    };
    // Electrons of a degenerate layer tunnel through the 0.3 eV barrier of the left contact.
    auto schottky = [] {
        const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
        auto cell = std::make_unique<TunnelCell>(std::vector<Layer>{n}, fb(n) + 0.3, fb(n), 0, 0.1);
        cell->set3().convergence.Tunnelcontact_allowed = 1;
        cell->set3().convergence.iterationMethod = 11;
        cell->set1().cellParas.leftContact.tunnelingToContact = 1;
        return cell;
    };
    // The same barrier at the right contact, where the applied voltage enters: the tunnel current
    // depends on it directly (the contact's level and its carriers' value), not only through the
    // potential and the levels of the points.
    auto schottkyRight = [] {
        const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
        auto cell = std::make_unique<TunnelCell>(std::vector<Layer>{n}, fb(n), fb(n) + 0.3, 0, 0.1);
        cell->set3().convergence.Tunnelcontact_allowed = 1;
        cell->set3().convergence.iterationMethod = 11;
        cell->set1().cellParas.rightContact.tunnelingToContact = 1;
        return cell;
    };
    // Electrons tunnel from the right contact through a thin window of smaller electron affinity
    // into the layer behind it: the paths cross the interface, slices of its 0.2 eV step end on
    // its points, others reach into the layer beyond.
    auto acrossInterface = [] {
        const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
        const Layer window{6e-9, 0.0, 1e25, 1.2, 4.3, 10.0, 1e25, 1e25, 0.01, 0.005};
        auto cell = std::make_unique<TunnelCell>(std::vector<Layer>{n, window}, fb(n), fb(window) + 0.3, 0, 0.1);
        cell->set3().convergence.Tunnelcontact_allowed = 1;
        cell->set3().convergence.iterationMethod = 11;
        cell->set1().cellParas.rightContact.tunnelingToContact = 1;
        return cell;
    };
    // The same seen from the left contact, with the layers the other way round.
    auto acrossInterfaceLeft = [] {
        const Layer n{50e-9, 0.0, 1e25, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
        const Layer window{6e-9, 0.0, 1e25, 1.2, 4.3, 10.0, 1e25, 1e25, 0.01, 0.005};
        auto cell = std::make_unique<TunnelCell>(std::vector<Layer>{window, n}, fb(window) + 0.3, fb(n), 0, 0.1);
        cell->set3().convergence.Tunnelcontact_allowed = 1;
        cell->set3().convergence.iterationMethod = 11;
        cell->set1().cellParas.leftContact.tunnelingToContact = 1;
        return cell;
    };
    const Case cases[] = {
        {"left contact across an interface, forward", acrossInterfaceLeft, 0.1, 1e-4},
        {"left contact across an interface, reverse", acrossInterfaceLeft, -0.2, 1e-4},
        {"right contact across an interface, forward", acrossInterface, -0.1, 1e-4},
        {"right contact across an interface, reverse", acrossInterface, 0.2, 1e-4},
        {"spike",
         [] {
             const std::vector<Layer> layers = spike_device(4.2);
             auto cell = std::make_unique<TunnelCell>(layers, fb(layers[0]), fb(layers[2]), 0, 0.1);
             cell->set3().convergence.Tunnelintraband_allowed = 1;
             cell->set3().convergence.iterationMethod = 11;
             for (int b = 0; b < 2; ++b) cell->set1().cellParas.interface[b].intrabandTunneling = 1;
             return cell;
         },
         0.05, 1e-5},
        {"contact, forward", schottky,
         0.1, 1e-4},
        {"contact, reverse", schottky,
         -0.2, 1e-4},
        {"right contact, forward", schottkyRight,
         -0.1, 1e-4},
        {"right contact, reverse", schottkyRight,
         0.2, 1e-4},
        {"band to band",
         [] {
             const Layer p{40e-9, 3e25, 0.0, 0.8};
             const Layer n{40e-9, 0.0, 3e25, 0.8};
             auto cell = std::make_unique<TunnelCell>(std::vector<Layer>{p, n}, fb(p), fb(n), 0, 0.1);
             for (int l = 0; l < 2; ++l) cell->set1().cellParas.layer[l].material.tunnelingInLayer = 1;
             parameterset1_to_3(cell->set1(), cell->set3(), 300.0, nullptr, 0);
             cell->set3().convergence.TunnelBtoB_allowed = 1;
             return cell;
         },
         -0.05, 1e-3},
    };
    for (const Case& c : cases) {
        auto cell = c.make();
        ASSERT_TRUE(cell->equilibrium_report.converged()) << c.name;
        const SmallSignalCheck r = small_signal_against_dc(*cell, c.V);
        ASSERT_TRUE(r.solved) << c.name;
        EXPECT_NEAR(r.ratio, 1.0, c.tolerance) << c.name;
        EXPECT_LT(r.spread, 1e-6) << c.name;
        EXPECT_LT(r.dc_spread, 1e-6) << c.name;
    }
}

// Zener junctions whose small-signal system holds the band-to-band pairs' rates exactly: one
// (p+ and n+ at 1e19 cm-3, a gap of 1.12 eV, free-electron tunnelling masses) far enough in reverse
// bias that tunnelling carries the current; one (3e19 cm-3, 0.8 eV, light masses) whose bands
// overlap at zero bias, where every pair's rate is zero but not its derivatives. At 1 mHz G is
// dJ/dV of the DC solutions; at 1 MHz the depletion charge follows the signal and C is dQ/dV,
// Q = eps E at the junction (no field beyond the depleted layers); at both the total current is
// one current through the device. Before, every pair's path was differenced point by point
// (minutes for a C-V of a real Zener diode), and at zero bias the pairs were left out.
TEST(SmallSignalWithTunnelling, ZenerJunctionFollowsItsDcStates)
{
    struct Case {
        double N;      // m^-3, each side
        double Eg;     // eV
        double mass;   // relative tunnelling mass
        double V;
        bool tunnel_current;   // the current is a tunnel current (far above 1 mA/cm2)
    };
    for (const Case& c : {Case{1e25, 1.12, 1.0, -1.5, true}, Case{3e25, 0.8, 0.1, 0.0, false}}) {
        SCOPED_TRACE(c.V);
        const Layer p{40e-9, c.N, 0.0, c.Eg};
        const Layer n{40e-9, 0.0, c.N, c.Eg};
        const double V = c.V;
        TunnelCell cell({p, n}, fb(p), fb(n), 0, c.mass);
        ASSERT_TRUE(cell.equilibrium_report.converged());
        for (int l = 0; l < 2; ++l) cell.set1().cellParas.layer[l].material.tunnelingInLayer = 1;
        parameterset1_to_3(cell.set1(), cell.set3(), 300.0, nullptr, 0);
        ConvergenceParameters& conv = cell.set3().convergence;
        conv.TunnelBtoB_allowed = 1;
        conv.termination_psi = conv.termination_Fn = conv.termination_Fp = 1e-10;
        CalculationVariables& cv = cell.cv();
        const int L = cv.mesh.last_point[0];
        const double eps0 = 8.854e-12;
        auto charge = [&] {   // C/m^2, of the n side
            return eps0 * cv.mat.eps_x[L] * (cv.psi[L] - cv.psi[L - 1]) * cv.cp->Vt / (cv.mesh.h[L - 1] * cv.cp->scales.length);
        };
        const double dV = 2e-4;
        ASSERT_TRUE(volgende_iv_punt(cv, 0.0, V + dV, 8).converged());
        const double Jp = testdevice::currents_of(cv)->current, Qp = charge();
        ASSERT_TRUE(volgende_iv_punt(cv, V + dV, V - dV, 2).converged());
        const double Jm = testdevice::currents_of(cv)->current, Qm = charge();
        ASSERT_TRUE(volgende_iv_punt(cv, V - dV, V, 2).converged());
        const double J = testdevice::currents_of(cv)->current;
        const double G = 10.0 * (Jp - Jm) / (2.0 * dV);   // mA/cm2 to A/m2
        const double C = std::fabs(Qp - Qm) / (2.0 * dV);
        if (c.tunnel_current) {
            EXPECT_GT(std::fabs(J), 1.0);
        }
        ASSERT_TRUE(tunnelling_present(cv));
        SmallSignalSettings settings;
        settings.report = false;
        auto r = std::make_unique<SmallSignalResult>();
        for (double f : {1e-3, 1e6}) {
            settings.frequency = f;
            ASSERT_EQ(bereken_klein_signaal(cv, settings, *r), 0) << r->message;
            const Complex terminal = r->admittance * (r->amplitude * r->Vt);
            double spread = 0.0;
            for (int i = 0; i < r->n_points; ++i)
                spread = std::max(spread, std::abs(Complex(r->del_j_tot_re[i], r->del_j_tot_im[i]) - terminal));
            // Each point's value keeps the rounding of the majority fluxes of the degenerate layers.
            EXPECT_LT(spread, 1e-5 * std::abs(terminal)) << f;
            if (f < 1.0) {
                EXPECT_NEAR(r->conductance / G, 1.0, 1e-3);
            } else {
                EXPECT_NEAR(r->capacitance / C, 1.0, 1e-3);
            }
        }
    }
}

