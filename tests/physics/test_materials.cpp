// Flat-band contacts and charge neutrality, defect energy grids and their input data,
// optical capture cross sections and absorption files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "model/defects.h"
#include "model/workpoint.h"
#include "optics_fixture.h"
#include "physics/absorption.h"
#include "physics/energygrid.h"
#include "physics/flatband.h"
#include "problemfile/contactupdate.h"
#include "physics/generation.h"
#include "physics/optcapture.h"
#include "model/globals.h"

namespace {

LayerParameters BulkLayer(double Eg, double chi, double Nc, double Nv, double Nd, double Na)
{
    LayerParameters layer;
    InitialiseLayerParameters(layer, 0, 0);
    MaterialParameters& m = layer.material;
    auto set = [](Profile& p, double v) { p.left = p.right = p.valueA = p.valueB = v; };
    set(m.Eg, Eg);
    set(m.chi, chi);
    set(m.Nc, Nc);
    set(m.Nv, Nv);
    set(m.Nd, Nd);
    set(m.Na, Na);
    return layer;
}

struct ContactCase {
    const char* what;
    double T, Eg, chi, Nc, Nv, Nd, Na;
    int flatband, given;
    double Fi_m_in;
    double Fi_m, barrier, bandbending;
    int majority;
};

} // namespace

TEST(FlatBand, WorkedContacts)
{
    const ContactCase cases[] = {
        {"n flat band", 300, 1.2, 4.0, 2.2e18, 1.8e19, 1e17, 0, 1, 16, 5.0, 4.0800580, 0.0800580, 0.0, -1},
        {"p flat band", 300, 1.1, 4.5, 2.2e18, 1.8e19, 0, 1e16, 1, 16, 5.0, 5.4058655, 0.1941345, 0.0, 1},
        {"n work function given", 300, 1.2, 4.0, 2.2e18, 1.8e19, 1e17, 0, 0, 16, 4.2, 4.2, 0.2, 0.1199420, -1},
        {"n barrier given", 300, 1.2, 4.0, 2.2e18, 1.8e19, 1e17, 0, 0, 25, 4.2, 4.2, 0.2, 0.1199420, -1},
    };
    parameterset1.conv.chargeInFlatband = 0;
    for (const ContactCase& c : cases) {
        wp.temperature = c.T;
        LayerParameters layer = BulkLayer(c.Eg, c.chi, c.Nc, c.Nv, c.Nd, c.Na);
        ContactParameters contact;
        InitialiseContactParameters(contact, -1);
        contact.flatband = c.flatband;
        contact.Fi_m = c.Fi_m_in;
        contact.barrier = 0.2;
        CheckContactsWithActualLayerParameters(-1, contact, layer, c.given);
        EXPECT_NEAR(contact.Fi_m, c.Fi_m, 5e-8) << c.what;
        EXPECT_NEAR(contact.barrier, c.barrier, 5e-8) << c.what;
        EXPECT_NEAR(contact.bandbending, c.bandbending, 5e-8) << c.what;
        EXPECT_EQ(contact.majoritySign, c.majority) << c.what;
    }
}

// A compensated layer (Nd = Na) has its bulk Fermi level at the intrinsic level Ei = Eg/2 + (kT/2) ln(Nv/Nc):
// a flat-band contact takes the work function chi + Eg - Ei there, whatever it held before (the neighbour
// it had), with both setting values; a contact with a given work function keeps it. Neither has a majority
// carrier (the iteration with the defect charge ends within its tolerance on one side of Ei, and names
// that side's).
TEST(FlatBand, CompensatedLayerPutsAFlatBandContactAtTheIntrinsicLevelAndHeatScalesTheBands)
{
    wp.temperature = 300;
    LayerParameters layer = BulkLayer(1.2, 4.0, 2.2e18, 1.8e19, 1e16, 1e16);
    const double Ei = 0.6 + 0.5 * 0.0259 * std::log(1.8e19 / 2.2e18);
    for (int charge : {0, 1}) {
        parameterset1.conv.chargeInFlatband = charge;
        for (double before : {4.2, 5.5}) {
            ContactParameters contact;
            InitialiseContactParameters(contact, 1);
            contact.flatband = 1;
            contact.Fi_m = before;
            contact.majoritySign = -1;
            CheckContactsWithActualLayerParameters(1, contact, layer, 16);
            EXPECT_NEAR(contact.Fi_m, 4.0 + 1.2 - Ei, 1e-7) << charge << " " << before;
            EXPECT_NEAR(contact.bandbending, 0.0, 1e-12);
            // With the defect charge, the iteration ends within its tolerance of Ei, on either side.
            if (charge == 0) EXPECT_EQ(contact.majoritySign, 0);
        }
    }
    parameterset1.conv.chargeInFlatband = 0;
    ContactParameters contact;
    InitialiseContactParameters(contact, 1);
    contact.flatband = 0;
    contact.Fi_m = 4.7;
    contact.barrier = 0.3;
    contact.majoritySign = 1;
    CheckContactsWithActualLayerParameters(1, contact, layer, 16);
    EXPECT_EQ(contact.Fi_m, 4.7);
    EXPECT_EQ(contact.barrier, 0.3);
    EXPECT_EQ(contact.majoritySign, 0);
    // At 350 K: Nc (350/300)^1.5 and kT = 0.0259 * 350/300.
    contact.flatband = 1;
    wp.temperature = 350;
    LayerParameters n = BulkLayer(1.2, 4.0, 2.2e18, 1.8e19, 1e17, 0);
    CheckContactsWithActualLayerParameters(1, contact, n, 16);
    const double kT = 0.0259 * 350.0 / 300.0;
    EXPECT_NEAR(kT, 0.0302167, 1e-7);
    EXPECT_NEAR(contact.barrier, kT * std::log(2.2e18 * 1.2601440 / 1e17), 1e-6);
    wp.temperature = 300;
}

TEST(FlatBand, ChargeNeutralityWithAndWithoutDefects)
{
    FlatbandLayer L;
    L.Nc = 2.2e18;
    L.Nv = 1.8e19;
    L.Eg = 1.2;
    L.kT = 0.0259;
    L.Nd = 1e17;
    int type;
    double net, EcEF, EFEv;
    CalculateNeutralBulkEquilibriumFermiLevel(L, type, net, EcEF, EFEv);
    EXPECT_EQ(type, -1);
    EXPECT_NEAR(EcEF, 0.0259 * std::log(2.2e18 / 1e17), 1e-6);

    // Acceptor doping compensated by more donor-like defects at mid gap: the Fermi level moves
    // up until the positive defect charge balances the acceptors.
    FlatbandLayer D = L;
    D.Nd = 0.0;
    D.Na = 1e16;
    D.numberOfDefects = 1;
    FlatbandLevel& donor = D.defect[0];
    donor.type = DEFECTTYPE_DONOR;
    donor.density = 5e16;
    donor.sigma_n = donor.sigma_p = 1e-15;
    donor.energy.Et = 0.7;
    double netD;
    CalculateNeutralBulkEquilibriumFermiLevel(D, type, netD, EcEF, EFEv);
    const double EF = EFEv;
    const double n = D.Nc * std::exp(-(D.Eg - EF) / D.kT), p = D.Nv * std::exp(-EF / D.kT);
    const double ni = std::sqrt(D.Nc * D.Nv) * std::exp(-D.Eg / (2 * D.kT));
    const double Ei = 0.5 * D.Eg + 0.5 * D.kT * std::log(D.Nv / D.Nc);
    const double Q = NChargedInDefects(EF, n, p, Ei, ni, D);
    // The search stops on a step below 1e-7 kT; what it leaves is below 1e-8 of the doping.
    EXPECT_NEAR((p - n + D.Nd - D.Na + Q) / D.Na, 0.0, 1e-7);
    EXPECT_NEAR(Q, 1e16, 1e12);
    EXPECT_GT(EF, 0.0259 * std::log(D.Nv / 1e16)); // above the doping-only level

    // A Gaussian distribution integrates to its total: deep in the gap below EF all donors
    // (here acceptors) hold electrons, so the charge is minus the density.
    FlatbandLevel g;
    g.type = DEFECTTYPE_ACCEPTOR;
    g.density = 1e15;
    g.sigma_n = g.sigma_p = 1e-15;
    g.energy.distribution = ENERGYDISTR_GAUSS;
    g.energy.Et = 0.4;
    g.energy.Ekar = 0.05;
    g.N = 31;
    g.grid = bereken_energie_as(g.energy, g.N, 7.0, 6.0);
    const double EFhigh = 1.0;
    const double nh = D.Nc * std::exp(-(D.Eg - EFhigh) / D.kT), ph = D.Nv * std::exp(-EFhigh / D.kT);
    EXPECT_NEAR(NChargedInOneDefect(EFhigh, nh, ph, D.kT, Ei, ni, g), -1e15, 1e12);
    // A conduction-band tail runs downwards: its charge has the same sign.
    g.energy.distribution = ENERGYDISTR_CBTAIL;
    g.energy.Et = 0.9;
    g.grid = bereken_energie_as(g.energy, g.N, 7.0, 6.0);
    EXPECT_LT(NChargedInOneDefect(EFhigh, nh, ph, D.kT, Ei, ni, g), -0.9e15);
}

TEST(FlatBand, SettingOnWithoutDefectsMatchesTheDopingLevel)
{
    parameterset1.conv.chargeInFlatband = 1;
    wp.temperature = 300;
    LayerParameters layer = BulkLayer(1.2, 4.0, 2.2e18, 1.8e19, 1e17, 0);
    ContactParameters contact;
    InitialiseContactParameters(contact, -1);
    CheckContactsWithActualLayerParameters(-1, contact, layer, 16);
    EXPECT_NEAR(contact.Fi_m, 4.0800580, 1e-6);
    EXPECT_EQ(contact.majoritySign, -1);
}

TEST(FlatBand, RecalculateWorkfunctionsOnlyWhereAsked)
{
    parameterset1.conv.chargeInFlatband = 0;
    wp.temperature = 300;
    InitialiseCellDefinition(zonnecel);
    zonnecel.numberOfLayers = 1;
    zonnecel.layer[0] = BulkLayer(1.2, 4.0, 2.2e18, 1.8e19, 1e17, 0);
    zonnecel.rightContact.recalculate = 0;
    zonnecel.rightContact.Fi_m = 4.7;
    Recalculate_Workfunctions();
    EXPECT_NEAR(zonnecel.leftContact.Fi_m, 4.0800580, 1e-6);
    EXPECT_EQ(zonnecel.rightContact.Fi_m, 4.7);
    InitialiseCellDefinition(zonnecel);
}

// A flat-band contact on a p-type layer whose Fermi level is pinned by a donor level: the donors
// that are empty (Fermi-Dirac, 1 / (1 + exp((EF - Et) / kT))) balance the acceptors, so
// EF = Et + kT ln(Nt / Na - 1) and the work function is chi + Eg - EF. The same level, given
// above Ev, above the intrinsic level (42 meV above mid-gap: Nv = 25 Nc) or below Ec, gives that
// work function each time.
TEST(FlatBand, DefectLevelOfEachEnergyReferencePinsTheContact)
{
    const double kT = 0.0259, Eg = 1.2, chi = 4.0, Nc = 2.2e18, Nv = 25.0 * 2.2e18, Na = 1e16, Nt = 5e16;
    const double level = 0.7;   // above Ev
    // The intrinsic level: where n = p, Nc exp(-(Eg - Ei) / kT) = Nv exp(-Ei / kT).
    const double Ei = Eg - kT * std::log(Nc / (std::sqrt(Nc * Nv) * std::exp(-Eg / (2.0 * kT))));
    const double expected = chi + Eg - (level + kT * std::log(Nt / Na - 1.0));
    ConvergenceParameters settings;
    settings.chargeInFlatband = 1;
    struct Case {
        int reference;
        double Et;
    };
    for (const Case c : {Case{0, level}, Case{1, level - Ei}, Case{2, Eg - level}}) {
        LayerParameters layer = BulkLayer(Eg, chi, Nc, Nv, 0.0, Na);
        layer.srhteller = 1;
        BulkRecombinationParameters& donor = layer.srh[0][0];
        donor.type = DEFECTTYPE_DONOR;
        donor.sigma_n = donor.sigma_p = 1e-19;
        donor.Nt.left = donor.Nt.right = donor.Nt.valueA = donor.Nt.valueB = Nt;
        donor.energy.energyReference = c.reference;
        donor.energy.Et = c.Et;
        ContactParameters contact;
        InitialiseContactParameters(contact, -1);
        contact.flatband = 1;
        CheckContactsWithActualLayerParameters(-1, contact, layer, 16, 300.0, settings);
        EXPECT_NEAR(contact.Fi_m, expected, 1e-6) << "reference " << c.reference;
    }
}

TEST(EnergyGrid, Distributions)
{
    EnergyType gauss;
    gauss.distribution = ENERGYDISTR_GAUSS;
    gauss.Et = 0.6;
    gauss.Ekar = 0.1;
    EnergyGrid g = bereken_energie_as(gauss, 7, 7.0, 6.0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(g.E[i], 0.3 + 0.1 * i, 1e-12);
        EXPECT_NEAR(g.dE[i], 0.1, 1e-12);
    }
    EXPECT_EQ(g.E[7], 0.0);
    DeterminePeakToTotal(&gauss);
    EXPECT_NEAR(gauss.peakToTotal, 5.6419, 1e-4);

    EnergyType tail;
    tail.distribution = ENERGYDISTR_CBTAIL;
    tail.Et = 1.2;
    tail.Ekar = 0.05;
    g = bereken_energie_as(tail, 7, 7.0, 6.0);
    EXPECT_NEAR(g.dE[0], 0.058333, 1e-6);
    EXPECT_NEAR(g.E[0], 1.2, 1e-12);
    EXPECT_NEAR(g.E[6], 0.85, 1e-12);

    EnergyType uniform;
    uniform.distribution = ENERGYDISTR_UNIFORM;
    uniform.Et = 0.6;
    uniform.Ekar = 0.2;
    g = bereken_energie_as(uniform, 5, 7.0, 6.0);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(g.E[i], 0.5 + 0.05 * i, 1e-12);

    EnergyType single;
    single.Et = 0.42;
    g = bereken_energie_as(single, 1, 7.0, 6.0);
    EXPECT_EQ(g.E[0], 0.42);
    EXPECT_EQ(g.dE[0], 0.0);
    EXPECT_EQ(g.E[1], 0.0);
    // Peak times the integral of the shape is the total: check it numerically for a tail.
    DeterminePeakToTotal(&tail);
    double integral = 0.0;
    for (double E = 0.0; E < 1.2; E += 1e-5) integral += 1e-5 * std::exp((E - 1.2) / 0.05);
    EXPECT_NEAR(tail.peakToTotal * integral, 1.0, 1e-3);
}

namespace {

// An acceptor level of layer 1 at Et, with capture cross sections 4 and 2 and a density of 0.25.
BulkRecombinationParameters AcceptorLevel(double Et)
{
    BulkRecombinationParameters level;
    level.layernumber = 0;
    level.type = DEFECTTYPE_ACCEPTOR;
    level.sigma_n = 4.0;
    level.sigma_p = 2.0;
    level.energy.Et = Et;
    level.Nt.valueA = level.Nt.left = level.Nt.right = 0.25;
    return level;
}

}  // namespace

TEST(EnergyGrid, BulkLevelEmissionObeysDetailedBalance)
{
    SlabDevice dev(1e-6, 11);
    PointMaterial& mat = dev.cv.mat;
    for (int k = 0; k < dev.N; ++k) {
        mat.Nc_x[k] = 2.0;
        mat.Nv_x[k] = 3.0;
        mat.vth_n_x[k] = 1.5;
        mat.vth_p_x[k] = 0.5;
    }
    BulkRecombinationParameters level = AcceptorLevel(0.6);
    RecData rd;
    r_input_energie(dev.cv, 0.0, level, rd);
    const double boltz = std::exp(-0.6 / 0.0259);
    EXPECT_NEAR(rd.e_n[3], 6.0 * 2.0 * boltz, 1e-12 * 6.0 * 2.0 * boltz);
    EXPECT_NEAR(rd.e_p[3], 1.0 * 3.0 * boltz, 1e-12 * 3.0 * boltz);
    // e_n e_p = c_n c_p ni^2: the emission of a level balances capture in equilibrium.
    const double balance = rd.c_n[5] * rd.c_p[5] * 6.0 * std::exp(-1.2 / 0.0259);
    EXPECT_NEAR(rd.e_n[5] * rd.e_p[5], balance, 1e-12 * balance);
    EXPECT_EQ(rd.f_t.size(), 11u);
    EXPECT_EQ(rd.f_t[0], 0.5);
    EXPECT_DOUBLE_EQ(rd.Nt[4], 0.25);
    // A double acceptor's first level has degeneracy 2.
    level.numberOfLevels = 2;
    r_input_energie(dev.cv, 0.0, level, rd);
    EXPECT_NEAR(rd.e_n[3], 3.0 * 2.0 * boltz, 1e-12);
}

// Each energy reference places a level on its own: at Et above Ev (0), above the intrinsic level
// (1) or below Ec (2). The emission rates then follow from the densities of a Fermi level at the
// trap, e_n = c_n n1 and e_p = c_p p1, each checked by itself: their product is the same wherever
// the level lies. Nc and Nv differ by a factor 25, which puts Ei 42 meV above mid-gap, and the
// gap changes along the layer, so the intrinsic level is taken point by point.
TEST(EnergyGrid, EachBulkEnergyReferencePlacesTheLevel)
{
    SlabDevice dev(1e-6, 11);
    const double kT = 0.0259;
    const double Nc = 2.0, Nv = 50.0;
    PointMaterial& mat = dev.cv.mat;
    for (int k = 0; k < dev.N; ++k) {
        mat.Nc_x[k] = Nc;
        mat.Nv_x[k] = Nv;
        mat.vth_n_x[k] = 1.5;
        mat.vth_p_x[k] = 0.5;
        mat.Eg_x[k] = 1.1 + 0.02 * k;
    }
    BulkRecombinationParameters level = AcceptorLevel(0.15);
    const double c_n = 4.0 * 1.5, c_p = 2.0 * 0.5;
    for (int reference : {0, 1, 2}) {
        level.energy.energyReference = reference;
        RecData rd;
        r_input_energie(dev.cv, 0.0, level, rd);
        for (int k : {0, 4, 10}) {
            const double Eg = mat.Eg_x[k];
            const double ni = std::sqrt(Nc * Nv) * std::exp(-Eg / (2.0 * kT));
            double n1 = 0.0, p1 = 0.0;
            switch (reference) {
            case 0: p1 = Nv * std::exp(-0.15 / kT), n1 = ni * ni / p1; break;   // Et above Ev
            case 1: n1 = ni * std::exp(0.15 / kT), p1 = ni * std::exp(-0.15 / kT); break;   // above Ei
            default: n1 = Nc * std::exp(-0.15 / kT), p1 = ni * ni / n1; break;   // below Ec
            }
            EXPECT_NEAR(rd.e_n[k], c_n * n1, 1e-12 * c_n * n1) << "reference " << reference << " point " << k;
            EXPECT_NEAR(rd.e_p[k], c_p * p1, 1e-12 * c_p * p1) << "reference " << reference << " point " << k;
        }
    }
}

// A layer whose gap and band densities stay constant over runs of points and step between them,
// each at its own point: every point's level must follow its own material, the points after a
// step as much as the point of the step.
TEST(EnergyGrid, BulkLevelFollowsEveryStepOfAStepwiseMaterial)
{
    SlabDevice dev(1e-6, 11);
    const double kT = 0.0259;
    PointMaterial& mat = dev.cv.mat;
    for (int k = 0; k < dev.N; ++k) {
        mat.Nc_x[k] = k < 7 ? 2.0 : 5.0;
        mat.Nv_x[k] = k < 3 ? 50.0 : 20.0;
        mat.vth_n_x[k] = 1.5;
        mat.vth_p_x[k] = 0.5;
        mat.Eg_x[k] = k < 5 ? 1.1 : 1.4;
    }
    BulkRecombinationParameters level = AcceptorLevel(0.15);
    level.energy.energyReference = 1;  // above the intrinsic level: Eg, Nc and Nv all count
    const double c_n = 4.0 * 1.5, c_p = 2.0 * 0.5;
    RecData rd;
    r_input_energie(dev.cv, 0.0, level, rd);
    for (int k = 0; k < dev.N; ++k) {
        const double ni = std::sqrt(mat.Nc_x[k] * mat.Nv_x[k]) * std::exp(-mat.Eg_x[k] / (2.0 * kT));
        const double n1 = ni * std::exp(0.15 / kT), p1 = ni * std::exp(-0.15 / kT);
        EXPECT_NEAR(rd.e_n[k], c_n * n1, 1e-12 * c_n * n1) << "point " << k;
        EXPECT_NEAR(rd.e_p[k], c_p * p1, 1e-12 * c_p * p1) << "point " << k;
    }
}

// The activation energies of a metastable transition follow the gap of each point: in a layer
// whose gap steps up and back down, every point must get the energies a layer of its own gap
// gives, and the transition energy measured from the conduction band must be Eg - E there.
TEST(EnergyGrid, MetastableEnergiesFollowEveryStepOfTheGap)
{
    const auto gap = [](int k) { return k < 4 ? 1.1 : (k < 8 ? 1.5 : 1.2); };
    MetaStableDefectParameters transition;
    transition.EactComputed = {0, 1, 1, 1, 1};  // the transition energy given, the others worked out
    transition.Eact_TR = 0.3;
    transition.TransitionEnergyReference = 2;  // below the conduction band
    transition.Eact_EC = 0.2;
    transition.Eact_HC = 0.25;
    const auto energies = [&](CalculationVariables& cv, int k) {
        MetaRecData mrd;
        MetaStableDefectParameters t = transition;
        mr_input_energie(cv, t, mrd, 0);
        return std::array<double, 5>{mrd.Eact_EE[k], mrd.Eact_HC[k], mrd.Eact_EC[k], mrd.Eact_HE[k], mrd.Eact_TR[k]};
    };
    std::array<std::array<double, 5>, 11> stepped{};
    {
        SlabDevice dev(1e-6, 11);
        for (int k = 0; k < dev.N; ++k) dev.cv.mat.Eg_x[k] = gap(k);
        for (int k = 0; k < dev.N; ++k) stepped[k] = energies(dev.cv, k);
    }
    for (int k = 0; k < 11; ++k) {
        SlabDevice uniform(1e-6, 11);
        for (int q = 0; q < uniform.N; ++q) uniform.cv.mat.Eg_x[q] = gap(k);
        const std::array<double, 5> own = energies(uniform.cv, 0);
        for (int e = 0; e < 5; ++e) EXPECT_EQ(stepped[k][e], own[e]) << "point " << k << ", energy " << e;
        EXPECT_NEAR(stepped[k][4], gap(k) - 0.3, 1e-12) << "point " << k;
    }
}

// The interface references place a defect against the band edges of either side: 3 above the
// higher Ev, 4 below the lower Ec, 5 and 6 above the intrinsic level of the left and the right
// side, 7 and 8 above Ev of the left and the right side, 9 above the middle of the gap the two
// sides leave between them. Two band alignments: the right gap inside the left one (the right
// side has both the lower Ec and the higher Ev) and the other way round. Nc and Nv differ on
// each side and between the sides, so every intrinsic level lies off its mid-gap. The four
// densities of a Fermi level at the trap, n1 and p1 against each side's bands, are each checked
// by itself.
TEST(EnergyGrid, EachInterfaceReferencePlacesTheDefect)
{
    const double kT = 0.0259, Et = 0.1;
    const double NcL = 2.0, NvL = 50.0, NcR = 30.0, NvR = 3.0;
    const double EgL = 1.2;
    struct Alignment {
        double dEc, dEv;   // Ec of the right side is Ec left - dEc, Ev of the right side is Ev left + dEv
    };
    for (const Alignment a : {Alignment{0.2, 0.1}, Alignment{-0.15, -0.1}}) {
        // Band edges above Ev of the left side.
        const double EvL = 0.0, EcL = EgL, EcR = EgL - a.dEc, EvR = a.dEv;
        const double EiL = EvL + 0.5 * (EcL - EvL) + 0.5 * kT * std::log(NvL / NcL);
        const double EiR = EvR + 0.5 * (EcR - EvR) + 0.5 * kT * std::log(NvR / NcR);
        const double highestEv = std::max(EvL, EvR), lowestEc = std::min(EcL, EcR);
        struct Case {
            int reference;
            double level;   // where the defect lies, above Ev of the left side
        };
        for (const Case c : {Case{3, highestEv + Et}, Case{4, lowestEc - Et}, Case{5, EiL + Et}, Case{6, EiR + Et},
                             Case{7, EvL + Et}, Case{8, EvR + Et}, Case{9, 0.5 * (lowestEc + highestEv) + Et}}) {
            SlabDevice dev(2e-6, 22);
            Mesh& mesh = dev.cv.mesh;
            mesh.last_point[0] = 10;
            mesh.first_point[1] = 11;
            mesh.last_point[1] = 21;
            parameterset3.number_of_layers = 2;
            parameterset3.interface_dEc[0] = a.dEc;
            parameterset3.interface_dEv[0] = a.dEv;
            for (int k = 0; k < 22; ++k) {
                const bool left = k <= 10;
                dev.cv.mat.Nc_x[k] = left ? NcL : NcR;
                dev.cv.mat.Nv_x[k] = left ? NvL : NvR;
                dev.cv.mat.Eg_x[k] = left ? EcL - EvL : EcR - EvR;
            }
            InterfaceRecombinationParameters defect;
            defect.interfacenumber = 0;
            defect.energy.energyReference = c.reference;
            defect.energy.Et = Et;
            IFRecData rd;
            ifr_input_energie(dev.cv, 0.0, defect, rd);
            const std::string what = "reference " + std::to_string(c.reference) + " offsets " +
                                     std::to_string(a.dEc) + " " + std::to_string(a.dEv);
            EXPECT_NEAR(rd.Et, c.level, 1e-12) << what;
            const double n1L = NcL * std::exp(-(EcL - c.level) / kT), p1L = NvL * std::exp(-(c.level - EvL) / kT);
            const double n1R = NcR * std::exp(-(EcR - c.level) / kT), p1R = NvR * std::exp(-(c.level - EvR) / kT);
            EXPECT_NEAR(rd.n1_left, n1L, 1e-12 * n1L) << what;
            EXPECT_NEAR(rd.p1_left, p1L, 1e-12 * p1L) << what;
            EXPECT_NEAR(rd.n1_right, n1R, 1e-12 * n1R) << what;
            EXPECT_NEAR(rd.p1_right, p1R, 1e-12 * p1R) << what;
        }
    }
}

TEST(OpticalCapture, ModelSpectrumIsLucovskysForm)
{
    OpticalCaptureProperties r;
    ReadOpticalCaptureParametersFromModel(0.6, r);
    ASSERT_EQ(r.numberOfPoints, 50);
    EXPECT_NEAR(r.wavelengths[0], kHcOverQ / 10.0, 1e-9);
    EXPECT_NEAR(r.wavelengths[49], kHcOverQ / 0.6, 1e-9);
    EXPECT_EQ(r.sigmas[49], 0.0);
    for (int i : {0, 10, 30}) {
        const double hv = kHcOverQ / r.wavelengths[i];
        const double expect = 9.3e-21 / 3.0 * std::sqrt(0.6) * std::pow(hv - 0.6, 1.5) / (hv * hv * hv);
        EXPECT_NEAR(r.sigmas[i], expect, 1e-9 * expect) << i;
    }
    ReadOpticalCaptureParametersFromModel(10.0, r); // at Emax: one wavelength, no cross section
    EXPECT_EQ(r.numberOfPoints, 50);
    EXPECT_EQ(r.sigmas[0], 0.0);
    ReadOpticalCaptureParametersFromModel(12.0, r);
    EXPECT_EQ(r.numberOfPoints, 0);
}

TEST(OpticalCapture, PutOntoTheSpectrum)
{
    OpticalCaptureProperties r;
    AllocateOpticalCaptureProperties(r, 2);
    r.wavelengths = {400.0, 1500.0};
    r.sigmas = {1e-20, 1e-21};
    std::vector<double> w;
    for (double x = 300.0; x <= 1200.0; x += 10.0) w.push_back(x);
    InterpolateOpticalCaptureProperties(r, w.data(), static_cast<int>(w.size()));
    EXPECT_EQ(r.numberOfPoints, 81);
    EXPECT_EQ(r.startIndex, 10);
    EXPECT_NEAR(r.sigmas[0], 1e-20, 1e-32);
    EXPECT_NEAR(r.sigmas[55], 1e-20 * std::pow(0.1, 550.0 / 1100.0), 1e-30);
}

// The model spectrum of optical capture ends at the threshold of the transition: Eth, the level's
// energy above Ev, for electrons and Eg - Eth for holes. The level is given in each energy
// reference, on a layer whose intrinsic level lies 42 meV above mid-gap (Nv = 25 Nc).
TEST(OpticalCapture, ThresholdsFollowTheEnergyReference)
{
    const double kT = 0.0259, Eg = 1.2, Nc = 2e24, Nv = 5e25, Et = 0.15;
    const double Ei = Eg - kT * std::log(Nc / (std::sqrt(Nc * Nv) * std::exp(-Eg / (2.0 * kT))));
    struct Case {
        int reference;
        double Eth;   // above Ev
    };
    for (const Case c : {Case{0, Et}, Case{1, Ei + Et}, Case{2, Eg - Et}}) {
        InitialiseInputParameters(parameterset1);
        CellParameters& cell = parameterset1.cellParas;
        cell.numberOfLayers = 1;
        cell.layer[0] = BulkLayer(Eg, 4.0, Nc, Nv, 0.0, 1e22);
        cell.layer[0].srhteller = 1;
        BulkRecombinationParameters& level = cell.layer[0].srh[0][0];
        level.energy.energyReference = c.reference;
        level.energy.Et = Et;
        for (OpticalCaptureProperties* r : {&level.optCaptElectrons, &level.optCaptHoles}) {
            r->enabled = 1;
            r->fromModel = 1;
        }
        const auto tables = std::make_unique<OpticalCaptureTables>();
        ReadOpticalCaptureParameters(parameterset1, 300.0, 1, *tables);
        const LevelOpticalCapture& read = (*tables)[0][0][0];
        ASSERT_EQ(read.electrons.numberOfPoints, 50) << c.reference;
        ASSERT_EQ(read.holes.numberOfPoints, 50) << c.reference;
        EXPECT_NEAR(read.electrons.wavelengths[49], kHcOverQ / c.Eth, 1e-9 * kHcOverQ / c.Eth)
            << "reference " << c.reference;
        EXPECT_NEAR(read.holes.wavelengths[49], kHcOverQ / (Eg - c.Eth), 1e-9 * kHcOverQ / (Eg - c.Eth))
            << "reference " << c.reference;
    }
    InitialiseInputParameters(parameterset1);
}

// The tables are read into the calculation's record; the device as entered is left as it was,
// a record switched off keeps its settings, and switching sub-gap light off empties every table.
TEST(OpticalCapture, TablesAreReadBesideTheDeviceNotIntoIt)
{
    TempFolder dir;
    InitialiseInputParameters(parameterset1);
    CellParameters& cell = parameterset1.cellParas;
    cell.numberOfLayers = 1;
    cell.layer[0].srhteller = 1;
    BulkRecombinationParameters& level = cell.layer[0].srh[0][0];
    level.optCaptElectrons.enabled = 1;
    level.optCaptElectrons.filename = dir.Write("s.opt", "400 1e-20\n800 1e-21\n");
    level.optCaptHoles.enabled = 1;
    level.optCaptHoles.fromModel = 1;
    level.energy.Et = 0.6;
    BulkRecombinationParameters& off = cell.layer[0].srh[0][1];
    off.optCaptElectrons.filename = "kept.opt";
    off.optCaptElectrons.mRatio = 0.3;
    const BulkRecombinationParameters before = level, offBefore = off;

    const auto tables = std::make_unique<OpticalCaptureTables>();
    ReadOpticalCaptureParameters(parameterset1, wp.temperature, 1, *tables);
    const LevelOpticalCapture& read = (*tables)[0][0][0];
    EXPECT_EQ(read.electrons.numberOfPoints, 2);
    EXPECT_EQ(read.holes.numberOfPoints, 50); // threshold Eg - Et = 0.6 eV
    EXPECT_EQ((*tables)[0][0][1].electrons.numberOfPoints, 0);
    EXPECT_EQ(level.optCaptElectrons, before.optCaptElectrons);
    EXPECT_EQ(level.optCaptHoles, before.optCaptHoles);
    EXPECT_EQ(off.optCaptElectrons, offBefore.optCaptElectrons);

    ReadOpticalCaptureParameters(parameterset1, wp.temperature, 0, *tables);
    EXPECT_EQ(read.electrons.numberOfPoints, 0);
    EXPECT_TRUE(read.holes.sigmas.empty());
    EXPECT_EQ(level.optCaptElectrons, before.optCaptElectrons);
    InitialiseInputParameters(parameterset1);
}

TEST(AbsorptionFile, WrittenFilesReadBackUnchanged)
{
    TempFolder dir;
    std::vector<double> w(100), a(100);
    w[0] = UNUSED_WAVELENGTH;
    Absorption model;
    model.profile.valueA = kHcOverQ / 1.5;
    model.B_pureA = 2e6;
    DetermineLayerAlpha(model, w.data(), a.data(), 100, 0, 0);
    const std::string file = dir.Path("written.abs");
    EXPECT_EQ(WriteAbsorptionFile(file, w.data(), a.data(), 100, "test material"), 100);
    Absorption fromFile;
    fromFile.sourcePureA = 1;
    fromFile.filePureA = file;
    std::vector<double> w2(100, 0.0), a2(100, 0.0);
    w2[0] = UNUSED_WAVELENGTH;
    EXPECT_EQ(DetermineLayerAlpha(fromFile, w2.data(), a2.data(), 100, 0, 0), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(w2[i], w[i]);
        EXPECT_EQ(a2[i], a[i]);
    }
    // Display scaling shows the same file per centimetre.
    w2[0] = UNUSED_WAVELENGTH;
    DetermineLayerAlpha(fromFile, w2.data(), a2.data(), 100, 0, 1);
    EXPECT_DOUBLE_EQ(a2[0], 0.01 * a[0]);
}

TEST(AbsorptionFile, MissingFileStopsTheStage)
{
    ReportCapture reports;
    TempFolder dir;
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({500.0, 600.0}, {1.0, 1.0});
    Absorption& abs = parameterset1.cellParas.layer[0].material.absorption;
    abs.sourcePureA = 1;
    abs.filePureA = dir.Path("absent.abs");
    EXPECT_EQ(bepaal_alfa(dev.cv, dev.gp), 0);
    for (int k = 0; k < dev.N; ++k)
        for (double v : dev.gp.alfa_us[k]) EXPECT_EQ(v, 0.0);
}
