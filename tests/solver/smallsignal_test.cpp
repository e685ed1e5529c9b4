// VORNA - one-dimensional thin-film device simulator
// The small-signal response of solved devices against physics: a uniform slab is a resistor in
// parallel with its geometric capacitance; at low frequency the conductance of a diode is dJ/dV
// of its DC solutions; the total small-signal current (conduction plus displacement) is the same
// through every interval of the device, also where traps lag behind the carriers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "definition_file.h"
#include "device_fixture.h"
#include "shipped_cdte.h"
#include "model/defects.h"
#include "model/generation_record.h"
#include "physics/smallsignal_terms.h"
#include "solver/calcvars.h"
#include "solver/smallsignal.h"
#include "solver/smallsignal_tunnelling.h"
#include "solver/solver.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

constexpr double kQ = 1.602e-19;
constexpr double kEps0 = 8.854e-12;

// Current density of the solved state, A/m^2.
double current_si(CalculationVariables& cv)
{
    return 10.0 * testdevice::currents_of(cv)->current;
}

std::unique_ptr<SmallSignalResult> small_signal(CalculationVariables& cv, double f)
{
    auto r = std::make_unique<SmallSignalResult>();
    SmallSignalSettings s;
    s.frequency = f;
    s.report = false;
    EXPECT_EQ(bereken_klein_signaal(cv, s, *r), 0) << r->message;
    return r;
}

// dJ/dV (S/m^2) by central differences of DC solves at V +- dV; cv is left solved at V.
double dc_conductance(CalculationVariables& cv, double V, double dV)
{
    EXPECT_TRUE(volgende_iv_punt(cv, V, V + dV, 2).converged());
    const double Jp = current_si(cv);
    EXPECT_TRUE(volgende_iv_punt(cv, V + dV, V - dV, 2).converged());
    const double Jm = current_si(cv);
    EXPECT_TRUE(volgende_iv_punt(cv, V - dV, V, 2).converged());
    return (Jp - Jm) / (2.0 * dV);
}

// Largest deviation of the total small-signal current from its mean, relative to the mean.
// Largest deviation of the total small-signal current at a point from the terminal current,
// relative to it. Where a majority flux is formed from the tiny gradient of a quasi-Fermi level
// that moves with the contact, a point's value keeps about four digits; a current that is not
// conserved (a missing charging term, a wrong sign) is off by its own size.
double total_current_spread(const SmallSignalResult& r)
{
    const Complex J = r.admittance * (r.amplitude * r.Vt);
    double worst = 0.0;
    for (int i = 0; i < r.n_points; ++i)
        worst = std::max(worst, std::abs(Complex(r.del_j_tot_re[i], r.del_j_tot_im[i]) - J));
    return worst / std::abs(J);
}

constexpr double kUniform = 1e-3;

// DC solves converged far below their default tolerances, so that a difference quotient of two
// of them holds the digits the comparison needs.
void tighten(CalculationParameters& cp, double step = 1e-10)
{
    cp.convergence.termination_psi = cp.convergence.termination_Fn = cp.convergence.termination_Fp = step;
    cp.convergence.currentTolRel = 0.1 * step;
    cp.convergence.currentTolAbs = 1e-14;
}

// Layers of the fixture between contacts that recombine everything that reaches them (ohmic).
struct Slab {
    Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    CalculationVariables& cv() { return *device.cv; }
    explicit Slab(const std::vector<Layer>& layers, double Fl, double Fr) : device(layers, 300.0, Fl, Fr)
    {
        CellParameters& cell = device.set1->cellParas;
        cell.leftContact.Sn = cell.leftContact.Sp = cell.rightContact.Sn = cell.rightContact.Sp = 1e7;
        parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
        tighten(*device.set3);
        cv().mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(cv());
        cv().gp = gp.get();
    }
};

}  // namespace

// One n-type layer with flat-band contacts: Y = q mu N / d + j omega eps0 eps / d at every
// frequency, below, at and far above the dielectric relaxation frequency.
TEST(SmallSignal, UniformLayerIsAResistorBesideItsGeometricCapacitance)
{
    const Layer n{1e-6, 0.0, 1e21, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
    const double wf = testdevice::flat_band_work_function(n, 300.0);
    Slab slab({n}, wf, wf);
    ASSERT_TRUE(equilibrium(slab.cv()).converged());
    const double G = kQ * n.mu_n * n.Nd / n.thickness;
    const double C = kEps0 * n.eps / n.thickness;
    const double f_relax = G / C / (2.0 * M_PI);
    for (double f : {1.0, f_relax, 100.0 * f_relax}) {
        auto r = small_signal(slab.cv(), f);
        EXPECT_NEAR(r->conductance / G, 1.0, 1e-3) << f;
        if (f > 1.0) {
            EXPECT_NEAR(r->capacitance / C, 1.0, 1e-3) << f;
        }
        EXPECT_LT(total_current_spread(*r), 1e-9) << f;  // no cancellation in a uniform layer
    }
}

// The shipped silicon diode, in the dark and under AM1.5G: G at low frequency equals dJ/dV of the
// DC solutions, with ohmic contacts and with contacts of finite recombination velocity.
TEST(SmallSignal, SiliconConductanceEqualsDcSlope)
{
    struct Case {
        double S;   // m/s at both contacts for both carriers, 0: as the file has it
        double V;
        double dV;  // of the difference quotient: small where J bends, larger where J is small
        bool light;
    };
    for (const Case c : {Case{0.0, 0.45, 2e-4, false}, Case{0.0, -0.3, 2e-3, false}, Case{100.0, 0.45, 2e-4, false},
                         Case{0.0, 0.45, 2e-4, true}, Case{100.0, 0.45, 2e-4, true}}) {
        shippedcdte::Parameters p;
        auto cv = std::make_unique<CalculationVariables>();
        auto gp = std::make_unique<GenerationParameters>();
        ASSERT_TRUE(shippedcdte::load(p, *gp, 0, "Si_pn_homojunction.def"));
        if (c.S > 0.0) {
            CellParameters& cell = p.set1->cellParas;
            cell.leftContact.Sn = cell.leftContact.Sp = cell.rightContact.Sn = cell.rightContact.Sp = c.S;
        }
        parameterset1_to_3(*p.set1, *p.set3, 300.0, gp->wavelengths.data(), gp->numberOfWavelengths);
        if (!c.light) testdevice::dark_settings(*p.set3, p.set1->cellParas, 300.0);
        tighten(*p.set3);
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        if (c.light) shippedcdte::illuminate(*cv, *gp);
        else cv->gp = gp.get();
        ASSERT_TRUE(equilibrium(*cv).converged());
        if (c.light) {
            ASSERT_TRUE(onder_belichting(*cv).converged());
        }
        ASSERT_TRUE(volgende_iv_punt(*cv, 0.0, c.V, 8).converged());
        const double G_dc = dc_conductance(*cv, c.V, c.dV);
        auto r = small_signal(*cv, 1.0);
        EXPECT_NEAR(r->conductance / G_dc, 1.0, 1e-3) << "S " << c.S << " V " << c.V << " light " << c.light;
        EXPECT_LT(total_current_spread(*small_signal(*cv, 1e6)), kUniform);
    }
}

namespace {

struct CdTe {
    shippedcdte::Parameters p;
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ok = false;
    // change: applied to the cell as read, before it is converted and solved.
    explicit CdTe(bool light, const std::function<void(CdTe&)>& change = {})
    {
        if (!shippedcdte::load(p, *gp, 0)) return;
        if (change) {
            change(*this);
            parameterset1_to_3(*p.set1, *p.set3, 300.0, gp->wavelengths.data(), gp->numberOfWavelengths);
        }
        if (!light) p.set3->settings.workPoint.dark = 1;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        if (light) shippedcdte::illuminate(*cv, *gp);
        else cv->gp = gp.get();
        ok = equilibrium(*cv).converged() && onder_belichting(*cv).converged();
    }
};

// One single-level defect at the CdTe/CdS interface, of the given type, with or without
// trap-assisted tunnelling to it.
void add_interface_defect(CdTe& cell, int type, int tunnelling)
{
    InterfaceParameters& iface = cell.p.set1->cellParas.interface[0];
    iface.numberOfDefects = 1;
    InterfaceRecombinationParameters& d = iface.ifdefect[0];
    d = InterfaceRecombinationParameters{};
    d.type = type;
    d.sigma_nleft = d.sigma_nright = d.sigma_pleft = d.sigma_pright = 1e-18;
    d.N = d.Ntot = 1e16;
    d.tunnelingToTrap = tunnelling;
    d.relativeElectronMass = d.relativeHoleMass = 0.1;
    d.energy.distribution = ENERGYDISTR_SINGLE;
    d.energy.energyReference = 9;   // above the middle of the interface gap
    d.energy.Et = 0.0;
    cell.p.set1->conv.Tunneliface_allowed = 1;
}

// A dense neutral defect at the CdTe/CdS interface 0.6 eV below the middle of its gap, to which
// carriers tunnel from both sides with a light tunnelling mass: the tunnelled share of its
// capture is large enough to show in the current.
void add_tunnelling_defect(CdTe& cell)
{
    add_interface_defect(cell, DEFECTTYPE_NEUTRAL, 1);
    InterfaceRecombinationParameters& d = cell.p.set1->cellParas.interface[0].ifdefect[0];
    d.sigma_nleft = d.sigma_nright = d.sigma_pleft = d.sigma_pright = 1e-16;
    d.N = d.Ntot = 1e17;
    d.energy.Et = -0.6;
}

// A deep amphoteric defect (+/0 below and 0/- above the middle of the gap, three charge states)
// added to the CdTe absorber, dense enough to hold a good share of the depletion charge.
void add_amphoteric_defect(CdTe& cell)
{
    LayerParameters& cdte = cell.p.set1->cellParas.layer[0];
    const int d = cdte.srhteller++;
    for (int k = 0; k < 2; ++k) {
        BulkRecombinationParameters& r = cdte.srh[d][k];
        r = cdte.srh[0][0];
        r.defectnumber = d;
        r.levelnumber = k;
        r.type = DEFECTTYPE_AMPHOTERIC;
        r.numberOfLevels = 2;
        r.aard = k == 0 ? DEFLEVTYPE_PLUS_0 : DEFLEVTYPE_0_MIN;
        r.energy.distribution = ENERGYDISTR_SINGLE;
        r.energy.energyReference = 1;   // above the intrinsic level
        r.energy.Et = k == 0 ? -0.1 : 0.15;
        r.sigma_n = 1e-15;
        r.sigma_p = 1e-16;
        r.Nt.valueA = r.Nt.valueB = r.Nt.left = r.Nt.right = 5e20;
    }
}

// Largest difference, over the mesh, of the low-frequency small-signal state (psi, ln U, -ln V per
// unit of the excitation) from the derivative of the DC states at V +- 1e-4 V; cv is left solved at V.
std::array<double, 3> state_against_dc_derivative(CalculationVariables& cv, double V, const SmallSignalResult& low)
{
    const int N = cv.mesh.n_points;
    const double dV = 1e-4, a = dV / cv.cp->Vt;
    std::vector<double> up(3 * N), down(3 * N);
    for (auto [to, from, state] : {std::tuple{V + dV, V, &up}, std::tuple{V - dV, V + dV, &down}}) {
        EXPECT_TRUE(volgende_iv_punt(cv, from, to, 2).converged());
        for (int i = 0; i < N; ++i) {
            (*state)[3 * i] = cv.psi[i];
            (*state)[3 * i + 1] = std::log(cv.u0 + cv.u[i]);
            (*state)[3 * i + 2] = -std::log(cv.v0 + cv.v[i]);
        }
    }
    EXPECT_TRUE(volgende_iv_punt(cv, V - dV, V, 2).converged());
    std::array<double, 3> worst{};
    for (int i = 0; i < N; ++i) {
        const double ac[3] = {low.del_Psi_re[i], low.del_u_re[i], low.del_v_re[i]};
        for (int k = 0; k < 3; ++k)
            worst[k] = std::max(worst[k], std::fabs(ac[k] - (up[3 * i + k] - down[3 * i + k]) / (2.0 * a)));
    }
    return worst;
}

// Largest deviation of the real or the imaginary part of the total current at a point from that
// part of the terminal current, relative to it. The conductance is read from the real part
// alone; at small forward bias it is a fraction of a per cent of the capacitive current, so a
// spread of the complex value says nothing about it.
double part_spread(const SmallSignalResult& r, bool real)
{
    const Complex J = r.admittance * (r.amplitude * r.Vt);
    const double ref = real ? J.real() : J.imag();
    double worst = 0.0;
    for (int i = 0; i < r.n_points; ++i)
        worst = std::max(worst, std::fabs((real ? r.del_j_tot_re[i] : r.del_j_tot_im[i]) - ref));
    return worst / std::fabs(ref);
}

}  // namespace

// The CdTe cell in the dark at small forward bias, where the conductance is some 1e-3 of the
// capacitive current: with its distributed bulk defects, with a neutral or charged defect at the
// CdTe/CdS interface added (at one energy or spread over a Gaussian), or with a deep defect of three charge states in the absorber, both
// parts of the total current are the same at every mesh point (also through the highly doped CdS
// and SnO2 layers, which follow the right contact, and where a lagging defect's capture rates
// differ by j omega times its charge), and the low-frequency conductance and state are the
// derivatives of the DC solutions. Low frequency is 1 mHz: at 1 Hz the deepest energies of the
// absorber's donor and the interface acceptor still lag measurably (a few parts in 1e3).
TEST(SmallSignal, CdTeCurrentIsUniformInBothPartsAtSmallBias)
{
    struct Case {
        std::function<void(CdTe&)> change;
        const char* name;
    };
    auto interface = [](int type) { return [type](CdTe& x) { add_interface_defect(x, type, 0); }; };
    const Case cases[] = {{{}, "bulk defects"},
                          {interface(DEFECTTYPE_NEUTRAL), "neutral interface defect"},
                          {interface(DEFECTTYPE_ACCEPTOR), "interface acceptor"},
                          {interface(DEFECTTYPE_DONOR), "interface donor"},
                          {[](CdTe& x) {
                               add_interface_defect(x, DEFECTTYPE_ACCEPTOR, 0);
                               EnergyType& e = x.p.set1->cellParas.interface[0].ifdefect[0].energy;
                               e.distribution = ENERGYDISTR_GAUSS;
                               e.Ekar = 0.1;
                           },
                           "interface acceptor spread over energy"},
                          {add_amphoteric_defect, "two-level bulk defect"}};
    for (const Case& c : cases) {
        CdTe cell(false, c.change);
        ASSERT_TRUE(cell.ok) << c.name;
        const double V = 0.2;
        ASSERT_TRUE(volgende_iv_punt(*cell.cv, 0.0, V, 3).converged()) << c.name;
        tighten(*cell.p.set3, 1e-8);
        ASSERT_TRUE(onder_belichting(*cell.cv).converged()) << c.name;
        const double G_dc = dc_conductance(*cell.cv, V, 2e-4);
        auto low = small_signal(*cell.cv, 1e-3);
        EXPECT_NEAR(low->conductance / G_dc, 1.0, 1e-3) << c.name;
        // The low-frequency state is the derivative of the DC states at every point, so the
        // charge an interface defect traps follows both quasi-Fermi levels as in the DC solve.
        const auto worst = state_against_dc_derivative(*cell.cv, V, *low);
        EXPECT_LT(worst[0], 1e-3) << c.name;
        EXPECT_LT(worst[1], 1e-3) << c.name;
        EXPECT_LT(worst[2], 1e-3) << c.name;
        for (double f : {1.0, 1e4, 1e6}) {
            auto r = small_signal(*cell.cv, f);
            EXPECT_LT(part_spread(*r, true), 1e-4) << c.name << " f " << f;
            EXPECT_LT(part_spread(*r, false), 1e-4) << c.name << " f " << f;
        }
    }
}

// The shipped CdTe cell, with its bulk and interface defects, dark and under light: G at low
// frequency equals dJ/dV; at frequencies where its traps lag, the total current stays uniform
// and the traps add to the capacitance only below their response frequency.
TEST(SmallSignal, CdTeConductanceEqualsDcSlopeAndCurrentIsUniform)
{
    for (bool light : {false, true}) {
        CdTe cell(light);
        ASSERT_TRUE(cell.ok);
        const double V = 0.6;
        ASSERT_TRUE(volgende_iv_punt(*cell.cv, 0.0, V, 7).converged());
        tighten(*cell.p.set3, 1e-8);
        ASSERT_TRUE(onder_belichting(*cell.cv).converged());
        const double G_dc = dc_conductance(*cell.cv, V, 2e-4);
        auto r = small_signal(*cell.cv, 1.0);
        EXPECT_NEAR(r->conductance / G_dc, 1.0, 1e-3) << "light " << light;
        for (double f : {1e3, 1e5, 1e7}) EXPECT_LT(total_current_spread(*small_signal(*cell.cv, f)), kUniform) << f;
    }
}

// The CdTe cell with a neutral single-level defect at its CdTe/CdS interface: the defect adds to
// the recombination (else the checks below would prove nothing), and G at low frequency is still
// dJ/dV of the DC solutions, dark and under light, so the small-signal system holds the interface
// rates' dependence on the potential of both interface points. With trap-assisted tunnelling to
// the defect switched on (in the dark, where the DC solve converges to the depth the difference
// quotient needs) the same holds; there the tunnelling adds only some 1e-4 of the current.
TEST(SmallSignal, ConductanceEqualsDcSlopeWithAnInterfaceDefect)
{
    auto withDefect = [](CdTe& cell, int tunnelling) { add_interface_defect(cell, DEFECTTYPE_NEUTRAL, tunnelling); };
    const double V = 0.6;
    // The solved cell at V and its current (A/m2); G_dc and G at 1 Hz when asked.
    auto solve = [&](bool light, int defect, double* G_dc, double* G_ac) {
        CdTe cell(light, [&](CdTe& c) {
            if (defect >= 0) withDefect(c, defect);
        });
        EXPECT_TRUE(cell.ok);
        if (!cell.ok) return 0.0;
        EXPECT_TRUE(volgende_iv_punt(*cell.cv, 0.0, V, 7).converged());
        tighten(*cell.p.set3, 1e-8);
        EXPECT_TRUE(onder_belichting(*cell.cv).converged());
        const double J = current_si(*cell.cv);
        if (G_dc) {
            *G_dc = dc_conductance(*cell.cv, V, 2e-4);
            *G_ac = small_signal(*cell.cv, 1.0)->conductance;
            EXPECT_LT(total_current_spread(*small_signal(*cell.cv, 1e5)), kUniform);
        }
        return J;
    };
    struct Case {
        bool light;
        int tunnelling;
        double change;   // least relative change of the current the defect or its tunnelling makes
    };
    for (const Case c : {Case{false, 0, 1e-3}, Case{true, 0, 1e-3}, Case{false, 1, 1e-5}}) {
        const double J0 = solve(c.light, c.tunnelling == 1 ? 0 : -1, nullptr, nullptr);
        double G_dc = 0.0, G_ac = 0.0;
        const double J = solve(c.light, c.tunnelling, &G_dc, &G_ac);
        EXPECT_GT(std::fabs(J - J0), c.change * std::fabs(J0)) << "light " << c.light << " tunnelling " << c.tunnelling;
        EXPECT_NEAR(G_ac / G_dc, 1.0, 1e-3) << "light " << c.light << " tunnelling " << c.tunnelling;
    }
}

// The dynamic trap terms of one level: nothing at omega = 0, and point by point the trapped
// charge follows the difference of the two capture rates, j omega dQ = -(dR_n - dR_p), with the
// response falling off above the level's rate D.
TEST(SmallSignalTerms, SingleLevelConservesChargeAndVanishesAtZeroFrequency)
{
    struct Case {
        double c_n, c_p, e_n, e_p, n, p;
    };
    const Case cases[] = {{1.0, 2.0, 0.3, 0.1, 5.0, 0.2}, {1e3, 1.0, 1e-4, 2.0, 1e-3, 1e2}, {1.0, 1.0, 0.0, 0.0, 1.0, 1.0}};
    for (const Case& c : cases) {
        const double D = c.c_n * c.n + c.e_n + c.c_p * c.p + c.e_p;
        for (double omega : {0.0, 0.1 * D, D, 1e3 * D}) {
            RecACTerms::Row dQ{}, dRn{}, dRp{};
            AddLevelDynamics(2.0, c.c_n, c.c_p, c.e_n, c.e_p, c.n, c.p, 1.5, 0.7, true, omega, 1.0, dQ, dRn, dRp);
            // The quasi-static part of dR_n - dR_p is 0 (steady state); the trapped charge of
            // the quasi-static part is -Nt df(0). In total: j omega (dQ0 + dQ) = -(dRn - dRp).
            const double f = (c.c_n * c.n + c.e_p) / D;
            const double dn[3] = {c.n, 1.5, 0.0};
            const double dp[3] = {-c.p, 0.0, 0.7};
            for (int k = 0; k < 3; ++k) {
                const double dQ0 = -2.0 * (c.c_n * (1.0 - f) * dn[k] - c.c_p * f * dp[k]) / D;
                const Complex lhs = Complex(0.0, omega) * (dQ0 + dQ[k]);
                const Complex rhs = -(dRn[k] - dRp[k]);
                EXPECT_LT(std::abs(lhs - rhs), 1e-12 * (1.0 + std::abs(lhs))) << omega << " " << k;
                if (omega == 0.0) {
                    EXPECT_EQ(std::abs(dQ[k]) + std::abs(dRn[k]) + std::abs(dRp[k]), 0.0);
                }
                // Far above D the level no longer follows: its charge change cancels the static one.
                if (omega > 100.0 * D) {
                    EXPECT_LT(std::abs(dQ0 + dQ[k]), 2e-3 * (std::abs(dQ0) + 1e-300)) << k;
                }
            }
        }
    }
}

TEST(SmallSignal, RefusesUnusableInput)
{
    const Layer n{1e-6, 0.0, 1e21};
    const double wf = testdevice::flat_band_work_function(n, 300.0);
    Slab slab({n}, wf, wf);
    ASSERT_TRUE(equilibrium(slab.cv()).converged());
    auto r = std::make_unique<SmallSignalResult>();
    SmallSignalSettings s;
    s.report = false;
    s.frequency = -1.0;
    EXPECT_EQ(bereken_klein_signaal(slab.cv(), s, *r), -1);
    EXPECT_EQ(r->solved, 0);
    EXPECT_FALSE(r->message.empty());
    s.frequency = 1e3;
    s.amplitude = 0.0;
    EXPECT_EQ(bereken_klein_signaal(slab.cv(), s, *r), -1);
}

// An abrupt n+/p junction in reverse bias: at low frequency the small-signal potential and
// quasi-Fermi levels are the derivatives of the DC states with respect to the applied voltage
// (from two DC solutions at V +- dV), at every mesh point; the capacitance then follows the
// depletion approximation sqrt(q eps0 eps NA / (2 (Vbi + Vr - kT/q))).
TEST(SmallSignal, LowFrequencyResponseIsTheDerivativeOfTheDcStates)
{
    const Layer n{0.2e-6, 0.0, 1e24};
    const Layer p{2e-6, 1e22, 0.0};
    Slab cell({n, p}, testdevice::flat_band_work_function(n, 300.0), testdevice::flat_band_work_function(p, 300.0));
    CalculationVariables& cv = cell.cv();
    ASSERT_TRUE(equilibrium(cv).converged());
    const CalculationParameters& cp = *cv.cp;
    const int N = cv.mesh.n_points;
    for (double V : {0.1, 0.3}) {   // reverse bias: the n layer is on the left
        ASSERT_TRUE(volgende_iv_punt(cv, cv.V, V, 11).converged());
        auto r = small_signal(cv, 1.0);
        const double dV = 1e-4, a = dV / cp.Vt;
        const std::vector<double> psi(cv.psi.begin(), cv.psi.begin() + N);
        std::vector<double> U(N), W(N);
        for (int i = 0; i < N; ++i) {
            U[i] = cv.u0 + cv.u[i];
            W[i] = cv.v0 + cv.v[i];
        }
        ASSERT_TRUE(volgende_iv_punt(cv, V, V + dV, 2).converged());
        std::vector<double> dpsi(N), du(N), dv(N);
        for (int i = 0; i < N; ++i) {
            dpsi[i] = (cv.psi[i] - psi[i]) / a;
            du[i] = std::log((cv.u0 + cv.u[i]) / U[i]) / a;
            dv[i] = -std::log((cv.v0 + cv.v[i]) / W[i]) / a;
        }
        ASSERT_TRUE(volgende_iv_punt(cv, V + dV, V, 2).converged());
        for (int i = 0; i < N; ++i) {
            // One-sided differences: second-order terms of a = dV/(kT/q) remain.
            EXPECT_NEAR(r->del_Psi_re[i], dpsi[i], 2e-3) << V << " " << i;
            EXPECT_NEAR(r->del_u_re[i], du[i], 2e-3) << V << " " << i;
            EXPECT_NEAR(r->del_v_re[i], dv[i], 2e-3) << V << " " << i;
        }
        const double ni2 = n.Nc * n.Nv * std::exp(-n.Eg / cp.Vt);
        const double Vbi = cp.Vt * std::log(n.Nd * p.Na / ni2);
        // The charge on one side of the junction is eps E at a plane between the two charges
        // that the bias moves: the heavy side's electrons spill into the p layer near the
        // junction and are moved with it, so the plane is where the p layer holds the fewest
        // carriers. In reverse bias no conduction current crosses there, so the low-frequency
        // capacitance is the derivative of that charge, here from the same two DC solutions.
        int plane = cv.mesh.first_point[1];
        auto carriers = [&](int i) {
            return cv.mat.n_coef_x[i] * cv.exp_psi[i] * (cv.u0 + cv.u[i]) +
                   cv.mat.p_coef_x[i] * cv.exp_min_psi[i] * (cv.v0 + cv.v[i]);
        };
        for (int i = cv.mesh.first_point[1]; i < cv.mesh.last_point[1]; ++i)
            if (carriers(i) < carriers(plane)) plane = i;
        const double dQdV = kEps0 * 0.5 * (cv.mat.eps_x[plane] + cv.mat.eps_x[plane + 1]) *
                            std::fabs(dpsi[plane + 1] - dpsi[plane]) / (cv.mesh.h[plane] * cp.scales.length);
        EXPECT_NEAR(r->capacitance / dQdV, 1.0, 1e-3) << V;
        const double C = std::sqrt(kQ * kEps0 * p.eps * p.Na / (2.0 * (Vbi + V - cp.Vt)));
        // The heavy side's electrons spill some 10 nm into the p layer and are modulated with the
        // depletion edge: the capacitance lies a few per cent above the depletion approximation.
        EXPECT_NEAR(r->capacitance / C, 1.0, 0.035) << V;
    }
}

// The amphoteric defect of the absorber answers the signal only below its emission rates: its
// trapped charge adds to the capacitance at low frequency and no longer far above them. In the
// dark at 0 V the 4 um absorber is depleted through, so once every trap is frozen the capacitance
// is the geometric one, eps / d, with or without the defect; below, it falls with frequency, and
// the cell with the defect steps down by far more than the cell without.
TEST(SmallSignal, MultiLevelDefectStepsTheCapacitance)
{
    const std::vector<double> frequencies = {0.01, 1.0, 1e2, 1e3, 1e4, 1e5, 1e6};
    auto capacitances = [&](const std::function<void(CdTe&)>& change) {
        CdTe cell(false, change);
        EXPECT_TRUE(cell.ok);
        std::vector<double> C;
        for (double f : frequencies) {
            auto r = small_signal(*cell.cv, f);
            EXPECT_LT(part_spread(*r, false), 1e-4) << f;
            C.push_back(r->capacitance);
        }
        return C;
    };
    const double geometric = kEps0 * 9.4 / 4e-6;
    const std::vector<double> plain = capacitances({});
    const std::vector<double> with = capacitances(add_amphoteric_defect);
    for (const auto* C : {&plain, &with}) {
        for (std::size_t k = 1; k < C->size(); ++k) EXPECT_LE((*C)[k], (*C)[k - 1] * (1.0 + 1e-9)) << frequencies[k];
        EXPECT_NEAR(C->back() / geometric, 1.0, 5e-3);
    }
    EXPECT_GT(with.front() - with.back(), 1.5 * (plain.front() - plain.back()));
}

// Carriers that tunnel to an interface defect leave the band where they are and reach the defect
// through the tunnel current; the defect captures the rest from the interface points. With
// trap-assisted tunnelling on, the solved DC state therefore carries one current through the whole
// device, as without it, and the tunnelling adds to the current.
TEST(TrapAssistedTunnelling, DcCurrentIsTheSameThroughTheDevice)
{
    const double V = 0.5;
    double J[2] = {0.0, 0.0};
    for (int tunnelling : {0, 1}) {
        CdTe cell(false, [&](CdTe& c) {
            add_tunnelling_defect(c);
            c.p.set1->cellParas.interface[0].ifdefect[0].tunnelingToTrap = tunnelling;
        });
        ASSERT_TRUE(cell.ok);
        ASSERT_TRUE(volgende_iv_punt(*cell.cv, 0.0, V, 5).converged());
        tighten(*cell.p.set3, 1e-8);
        ASSERT_TRUE(onder_belichting(*cell.cv).converged()) << tunnelling;
        const auto profiles = testdevice::currents_of(*cell.cv);
        J[tunnelling] = profiles->current;
        EXPECT_LT(profiles->spread, 1e-8 * std::fabs(profiles->current)) << tunnelling;
    }
    EXPECT_GT(std::fabs(J[1] - J[0]), 1e-5 * std::fabs(J[0]));
}

// With carriers tunnelling to a dense interface defect through a light tunnelling mass, the
// defect's rates depend on the band profile and the carriers along the whole path, and the
// tunnelled carriers leave the band all along it. At low frequency the small-signal state is still
// the derivative of the DC states at every point and G is dJ/dV, and at every frequency the total
// current (tunnel currents included) is the same through the device.
// The working space belongs to the result record: a solve into a record that solved another
// frequency before gives, bit for bit, what a solve into a new record gives, with and without the
// tunnelling paths, so nothing of an earlier solve leaks into the next.
TEST(SmallSignal, ARecordThatSolvedBeforeGivesWhatANewOneGives)
{
    for (bool tunnelling : {false, true}) {
        SCOPED_TRACE(tunnelling);
        CdTe cell(false, tunnelling ? add_tunnelling_defect : nullptr);
        ASSERT_TRUE(cell.ok);
        ASSERT_TRUE(volgende_iv_punt(*cell.cv, 0.0, 0.5, 5).converged());
        SmallSignalSettings s;
        s.report = false;
        auto used = std::make_unique<SmallSignalResult>();
        s.frequency = 1e6;
        ASSERT_EQ(bereken_klein_signaal(*cell.cv, s, *used), 0) << used->message;
        s.frequency = 1e3;
        ASSERT_EQ(bereken_klein_signaal(*cell.cv, s, *used), 0) << used->message;
        auto fresh = std::make_unique<SmallSignalResult>();
        ASSERT_EQ(bereken_klein_signaal(*cell.cv, s, *fresh), 0) << fresh->message;
        EXPECT_EQ(used->admittance, fresh->admittance);
        for (int i = 0; i < used->n_points; ++i) {
            ASSERT_EQ(used->del_Psi_re[i], fresh->del_Psi_re[i]) << i;
            ASSERT_EQ(used->del_u_im[i], fresh->del_u_im[i]) << i;
            ASSERT_EQ(used->del_j_tot_re[i], fresh->del_j_tot_re[i]) << i;
        }
    }
}

// A record's working space makes the tunnelling linearisation only for the first state that has
// tunnelling: a record that solved a state without it, then one with it, then the first again,
// gives at each solve, bit for bit, what a new record gives.
TEST(SmallSignal, ARecordServesStatesWithAndWithoutTunnellingInTurn)
{
    CdTe plain(false);
    CdTe tunnelled(false, add_tunnelling_defect);
    ASSERT_TRUE(plain.ok && tunnelled.ok);
    ASSERT_FALSE(tunnelling_present(*plain.cv));
    ASSERT_TRUE(tunnelling_present(*tunnelled.cv));
    for (CdTe* cell : {&plain, &tunnelled}) ASSERT_TRUE(volgende_iv_punt(*cell->cv, 0.0, 0.5, 5).converged());
    SmallSignalSettings s;
    s.report = false;
    s.frequency = 1e5;
    auto used = std::make_unique<SmallSignalResult>();
    std::array<Complex, 4> admittance{};
    int turn = 0;
    for (CdTe* cell : {&plain, &tunnelled, &plain, &tunnelled}) {
        SCOPED_TRACE(turn);
        ASSERT_EQ(bereken_klein_signaal(*cell->cv, s, *used), 0) << used->message;
        auto fresh = std::make_unique<SmallSignalResult>();
        ASSERT_EQ(bereken_klein_signaal(*cell->cv, s, *fresh), 0) << fresh->message;
        EXPECT_EQ(used->admittance, fresh->admittance);
        admittance[turn++] = fresh->admittance;
        ASSERT_EQ(used->n_points, fresh->n_points);
        for (int i = 0; i < used->n_points; ++i) {
            ASSERT_EQ(used->del_Psi_im[i], fresh->del_Psi_im[i]) << i;
            ASSERT_EQ(used->del_v_re[i], fresh->del_v_re[i]) << i;
            ASSERT_EQ(used->del_j_tot_im[i], fresh->del_j_tot_im[i]) << i;
        }
    }
    // The two states differ in what they solve: a tunnelled state solved without its tunnelling
    // would show.
    EXPECT_NE(admittance[0], admittance[1]);
}

TEST(TrapAssistedTunnelling, SmallSignalIsTheLinearisationOfTheDcState)
{
    const double V = 0.5;
    auto light_mass = [](CdTe& c) {
        add_tunnelling_defect(c);
        InterfaceRecombinationParameters& d = c.p.set1->cellParas.interface[0].ifdefect[0];
        d.relativeElectronMass = d.relativeHoleMass = 0.02;
    };
    CdTe cell(false, light_mass);
    ASSERT_TRUE(cell.ok);
    ASSERT_TRUE(volgende_iv_punt(*cell.cv, 0.0, V, 5).converged());
    tighten(*cell.p.set3, 1e-8);
    ASSERT_TRUE(onder_belichting(*cell.cv).converged());
    const double G_dc = dc_conductance(*cell.cv, V, 2e-4);
    auto low = small_signal(*cell.cv, 1e-3);
    EXPECT_NEAR(low->conductance / G_dc, 1.0, 2e-5);
    const auto worst = state_against_dc_derivative(*cell.cv, V, *low);
    for (int k = 0; k < 3; ++k) EXPECT_LT(worst[k], 1e-3) << k;
    for (double f : {1e-3, 1e3, 1e6}) {
        auto r = small_signal(*cell.cv, f);
        EXPECT_LT(part_spread(*r, true), 1e-5) << f;
        EXPECT_LT(part_spread(*r, false), 1e-5) << f;
    }
}
