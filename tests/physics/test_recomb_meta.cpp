// Metastable defect transitions: targets, damped step, deviation, and the update of a
// hand-made solved state.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "model/defects.h"
#include "model/errors.h"
#include "physics/recombination_meta.h"

namespace {

// Checks how a metastable defect shifts between its donor and acceptor configurations, first
// through the closed-form helpers and then through the routines that work on a whole layer. The
// fixture builds a solved state by hand, with values that differ from point to point, so expected
// densities can be worked out on paper. A layer test first turns the defect densities into point
// tables, then updates the fractions, and where convergence matters compares the result with the
// values stored beforehand. Transitions that are switched off or unusable must leave the densities
// as they were.
TEST(MetaClosedForms, TargetFractions) {
    // Both outputs start outside the range 0 to 1, so a call that failed to write them could not
    // pass by chance.
    double FA = -1, FD = -1;
    ASSERT_TRUE(MetaTargetFractions(1, 1, 1, 1, 0, 0, 0, 0, 0.0259, 0, 0, 0.5, 0.5, FA, FD));
    EXPECT_DOUBLE_EQ(FA, 0.5);
    EXPECT_DOUBLE_EQ(FD, 0.5);
    ASSERT_TRUE(MetaTargetFractions(2, 3, 1, 1, 0, 0, 0, 0, 0.0259, 0, 0, 1, 1, FA, FD));
    EXPECT_DOUBLE_EQ(FA, 13.0 / 15.0);
    EXPECT_DOUBLE_EQ(FD, 2.0 / 15.0);
    ASSERT_TRUE(MetaTargetFractions(2, 3, 1, 1, 0, 0, 0, 0, 0.0259, 1, 1, 1, 1, FA, FD));
    EXPECT_DOUBLE_EQ(FA, 6.0 / 7.0);
    EXPECT_DOUBLE_EQ(FD, 1.0 / 7.0);
    // Activation energies weigh the routes by their Boltzmann factors: raising the barrier of
    // every donor-to-acceptor route by kT ln 4 divides that flow by 4.
    const double kT = 0.0259, b = kT * std::log(4.0);
    // The two flows were equal before; with one of them cut to a quarter the acceptor share is
    // 0.25 / (0.25 + 1) = 0.2.
    ASSERT_TRUE(MetaTargetFractions(1, 1, 1, 1, b, b, 0, 0, kT, 0, 0, 1, 1, FA, FD));
    EXPECT_NEAR(FA, 0.5 / 2.5, 1e-12);
    // No flow in either direction: no target.
    EXPECT_FALSE(MetaTargetFractions(1, 1, 1, 1, 0, 0, 0, 0, kT, 0, 0, 0, 0, FA, FD));
}

TEST(MetaClosedForms, DampedStep) {
    double fA = 0.2, fD = 0.8;
    // The smaller fraction takes the step, on a logarithmic scale, and the other is its
    // complement: sqrt(0.2 * 0.8) = 0.4 and 1 - 0.4 = 0.6. Stepping the larger one instead would
    // give fD = 0.4.
    MetaDampedStep(fA, fD, 0.8, 0.2, 0.5);
    EXPECT_NEAR(fA, 0.4, 1e-15);
    EXPECT_NEAR(fD, 0.6, 1e-15);

    fA = fD = 0.5;  // tie: the donor fraction moves
    MetaDampedStep(fA, fD, 0.9, 0.1, 0.5);
    EXPECT_NEAR(fD, std::sqrt(0.5 * 0.1), 1e-15);
    EXPECT_NEAR(fA, 1 - std::sqrt(0.5 * 0.1), 1e-15);

    // A fraction of 0 (an initial configuration of 0 or 1) still moves, and stays finite.
    fA = 0.0;
    fD = 1.0;
    // A geometric step from 0 would stay at 0, so the step here is linear: 0.25 * 0.6 = 0.15.
    MetaDampedStep(fA, fD, 0.6, 0.4, 0.25);
    EXPECT_TRUE(std::isfinite(fA));
    EXPECT_NEAR(fA, 0.15, 1e-15);
    EXPECT_NEAR(fA + fD, 1.0, 1e-15);
    fA = 1.0;
    fD = 0.0;
    MetaDampedStep(fA, fD, 1.0, 0.0, 0.25);  // already at the target
    // Exact comparison: with both the fraction and its target at 0 there must be no rounding
    // residue and no NaN from a logarithm of 0.
    EXPECT_EQ(fD, 0.0);
    EXPECT_EQ(fA, 1.0);
}

TEST(MetaClosedForms, RelativeChangeIsFinite) {
    // The second argument is the reference: (0.3 - 0.2) / 0.2. With a reference of 0, no change
    // counts as 0 and a change counts as 1, so the result never becomes infinite or NaN.
    EXPECT_DOUBLE_EQ(MetaRelativeChange(0.3, 0.2), 0.5);
    EXPECT_EQ(MetaRelativeChange(0.0, 0.0), 0.0);
    EXPECT_EQ(MetaRelativeChange(0.1, 0.0), 1.0);
}

// One layer of 10 points with a donor defect ("+/0") and an acceptor defect ("0/-") joined by
// a transition whose donor configuration is in state "+".
struct MetaFixture : ::testing::Test {
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();
    // Holds a plain pointer to the parameters above. Members are destroyed in reverse order, so
    // the parameters outlive it.
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();

    std::filesystem::path startFolder, folder;

    void SetUp() override {
        // Reports go to the log in a folder of their own, and never wait for a user.
        startFolder = std::filesystem::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("vorna_test_recomb_meta_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        ErrorMessageMode = ERROR_MODE_APPEND;
        cv->cp = cp.get();
        cp->number_of_layers = 1;
        cp->kT = 0.0259;
        cp->convergence.clamp_meta = 0.5;
        setMesh(10);
        cv->u0 = cv->v0 = 1.0;
        cp->srhteller[0] = 2;
        // The indices are layer, defect and level.
        cp->srh[0][0][0].aard = DEFLEVTYPE_PLUS_0;
        cp->srh[0][0][0].numberOfLevels = 1;
        cp->srh[0][1][0].aard = DEFLEVTYPE_0_MIN;
        cp->srh[0][1][0].numberOfLevels = 1;
        auto& t = cp->metastable[0][0];
        t.allowmeta = 1;
        t.DonorChargeState = CHARGETYPE_PLUS;
        t.DonorDefect = 0;
        t.AcceptorDefect = 1;
        auto& m = cv->mrdata[0][0];
        m.active = 1;
        // The fractions add up to 1 and start away from the equal-rate target of 0.5, so an update
        // has something to change.
        m.fraction_acceptor.assign(10, 0.2);
        m.fraction_donor.assign(10, 0.8);
    }
    void TearDown() override {
        // The working directory belongs to the whole process, and it has to be left before the
        // folder is removed because some platforms refuse to delete the current one.
        std::filesystem::current_path(startFolder);
        ErrorMessageMode = ERROR_MODE_SCREEN;
        // With an error code, remove_all reports a failed clean-up there instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The mesh, the material and the records on it; the transition's rates and densities over
    // every point.
    void setMesh(int points) {
        // Sizing comes first because the loops below index up to points - 1. The two fraction
        // arrays are not filled here, so a caller that changes the number of points must assign
        // them afterwards.
        SizeMesh(cv->mesh, points);
        SizeToMesh(*cv);
        MetaRecData& m = cv->mrdata[0][0];
        for (PointValues* a : {&m.c_n_acc, &m.c_p_acc, &m.c_n_don, &m.c_p_don}) a->assign(points, 1.0);
        for (PointValues* a : {&m.Eact_EE, &m.Eact_HC, &m.Eact_EC, &m.Eact_HE, &m.Eact_TR}) a->assign(points, 0.0);
        m.Nt.resize(points);
        for (int i = 0; i < points; ++i) m.Nt[i] = 10.0 + i;
        cv->mesh.n_layers = 1;
        cv->mesh.first_point[0] = 0;
        cv->mesh.last_point[0] = points - 1;
        for (int i = 0; i < points; ++i) {
            cv->mesh.x[i] = i / double(points - 1);
            // Twice the value of x, so a table built from the wrong coordinate is noticed.
            cv->mesh.x_um[i] = 2.0 * cv->mesh.x[i];
            cv->mat.n_coef_x[i] = cv->mat.p_coef_x[i] = cv->mat.Nc_x[i] = cv->mat.Nv_x[i] = 1.0;
            cv->exp_psi[i] = cv->exp_min_psi[i] = 1.0;
        }
        for (int defect : {0, 1}) {
            auto& r = cv->rdata[0][defect][0];
            r.assign(1, RecData{});
            for (PointValues* a : {&r[0].Nt, &r[0].c_n, &r[0].c_p, &r[0].e_n, &r[0].e_p}) a->assign(points, 0.0);
            r[0].f_t.assign(points, 0.5);
            r[0].een_min_f_t.assign(points, 0.5);
            // The two defects together start at 10 + 2i, which differs from the transition's total
            // of 10 + i beyond the first point, so the sums hold only after an update.
            for (int i = 0; i < points; ++i) r[0].Nt[i] = 5.0 + i;
        }
    }
};

TEST_F(MetaFixture, UpdateSharesTheTotalDensity) {
    SwitchDefectsToMetaDependence(*cv);
    EXPECT_EQ(cp->srh[0][0][3].Nt.nlist, 10);  // all four level records become point tables
    // The table starts at half of the total density, 7 at this point, and not at the current
    // acceptor fraction, which would give 0.2 * 14 = 2.8.
    EXPECT_DOUBLE_EQ(cp->srh[0][1][0].Nt.ylist[4], 0.5 * 14.0);
    EXPECT_DOUBLE_EQ(cp->srh[0][1][0].Nt.xlist[9], 2.0);

    MetaFractions old;
    // With 0 as last argument the fractions jump straight to their targets; with 1 they are damped
    // by clamp_meta. The previous fractions go into old, acceptor at second index 0 and donor at
    // 1.
    Update_Meta_Ratios(*cv, old, 0);
    const auto& m = cv->mrdata[0][0];
    for (int i = 1; i < 9; ++i) {
        // Equal rates and shares: the targets are one half each.
        EXPECT_DOUBLE_EQ(m.fraction_acceptor[i], 0.5);
        EXPECT_DOUBLE_EQ(old[0][0][i], 0.2);
        EXPECT_DOUBLE_EQ(old[0][1][i], 0.8);
        EXPECT_DOUBLE_EQ(cv->rdata[0][0][0][0].Nt[i] + cv->rdata[0][1][0][0].Nt[i], m.Nt[i]);
        EXPECT_DOUBLE_EQ(cp->srh[0][0][0].Nt.ylist[i] + cp->srh[0][1][0].Nt.ylist[i], m.Nt[i]);
    }
    // End points: fractions kept, densities copied from the neighbours.
    EXPECT_DOUBLE_EQ(m.fraction_acceptor[0], 0.2);
    EXPECT_DOUBLE_EQ(m.fraction_donor[9], 0.8);
    EXPECT_DOUBLE_EQ(cp->srh[0][0][0].Nt.ylist[0], cp->srh[0][0][0].Nt.ylist[1]);
    EXPECT_DOUBLE_EQ(cv->rdata[0][1][0][0].Nt[9], cv->rdata[0][1][0][0].Nt[8]);
    EXPECT_EQ(old[0][0][0], 0.0);
    EXPECT_EQ(old[1][0][4], 0.0);  // the unused slot
}

TEST_F(MetaFixture, DampedUpdateAndDeviation) {
    cp->convergence.termination_Meta_full = 0.001;
    SwitchDefectsToMetaDependence(*cv);
    const Mesh saved = cv->mesh;
    MetaOccupations occ;
    MetaFractions old;
    // Has to run before the update, since the deviation compares the state afterwards with these
    // stored values.
    Get_Old_leveloccupations(*cv, occ);
    EXPECT_DOUBLE_EQ(occ[0][1][3], 0.5);
    Update_Meta_Ratios(*cv, old, 1);
    // 0.2 moves half-way to 0.5 on the logarithmic scale.
    EXPECT_NEAR(cv->mrdata[0][0].fraction_acceptor[3], std::sqrt(0.2 * 0.5), 1e-14);
    const double dev = Bereken_MetaUpdate_afwijking(*cv, saved, occ, old);
    // The acceptor changes by 0.116 / 0.2 = 0.58 and the donor by only 0.116 / 0.8 = 0.15; the
    // result is the acceptor's change. The occupations have not moved.
    EXPECT_NEAR(dev, (std::sqrt(0.1) - 0.2) / 0.2, 1e-12);

    Mesh moved = saved;
    // Even a tiny shift of one point makes the meshes differ, and old values can then no longer be
    // compared point by point.
    moved.x[4] += 1e-9;
    EXPECT_EQ(Bereken_MetaUpdate_afwijking(*cv, moved, occ, old), 1000.0);
    cp->convergence.termination_Meta_full = 2000.0;
    // The value returned for a changed mesh stays above the termination limit, here 2200 against
    // 2000, so a re-meshed state cannot pass as converged.
    EXPECT_DOUBLE_EQ(Bereken_MetaUpdate_afwijking(*cv, moved, occ, old), 1.1 * 2000.0);

    cp->metastable[0][0].allowmeta = 0;
    EXPECT_EQ(Bereken_MetaUpdate_afwijking(*cv, saved, occ, old), 0.0);
}

TEST_F(MetaFixture, InactiveTransitionKeepsItsDensities) {
    cp->metastable[0][0].allowmeta = 0;
    cv->mrdata[0][0].active = 0;
    SwitchDefectsToMetaDependence(*cv);
    EXPECT_EQ(cp->srh[0][0][0].Nt.nlist, 0);
    MetaFractions old;
    MetaOccupations occ;
    Get_Old_leveloccupations(*cv, occ);
    Update_Meta_Ratios(*cv, old, 0);
    // Still the starting value 5 + 4 from setMesh.
    EXPECT_EQ(cv->rdata[0][0][0][0].Nt[4], 9.0);
    EXPECT_EQ(old[0][0][4], 0.0);
    EXPECT_EQ(occ[0][2][4], 0.0);
}

TEST_F(MetaFixture, PointTablesFollowARefinedMesh) {
    SwitchDefectsToMetaDependence(*cv);
    // The tables were built for 10 points, so the update has to resize them as well as refill
    // them.
    setMesh(14);  // re-meshed: the layer gained points
    cv->mrdata[0][0].fraction_acceptor.assign(14, 0.3);
    cv->mrdata[0][0].fraction_donor.assign(14, 0.7);
    MetaFractions old;
    Update_Meta_Ratios(*cv, old, 0);
    const Profile& p = cp->srh[0][1][0].Nt;
    ASSERT_EQ(p.nlist, 14);
    ASSERT_EQ(p.xlist.size(), 14u);
    ASSERT_EQ(p.ylist.size(), 14u);
    for (int i = 0; i < 14; ++i) EXPECT_DOUBLE_EQ(p.xlist[i], cv->mesh.x_um[i]);
    // The end points are left out because they copy their neighbours' densities, which add up to
    // the neighbour's total and not their own.
    for (int i = 1; i < 13; ++i)
        EXPECT_DOUBLE_EQ(p.ylist[i] + cp->srh[0][0][0].Nt.ylist[i], cv->mrdata[0][0].Nt[i]);
}

TEST_F(MetaFixture, UnusableTransitionsAreRefused) {
    int d, a;
    std::string why;
    EXPECT_TRUE(MetaLevelPair(*cp, 0, 0, d, a, &why));
    EXPECT_EQ(d, 0);
    // These are level indices within each defect: the acceptor is defect 1, yet its matching level
    // is 0.
    EXPECT_EQ(a, 0);

    struct Case {
        const char* name;
        void (*spoil)(CalculationParameters&);
    };
    const Case cases[] = {
        {"charge state 7", [](CalculationParameters& c) { c.metastable[0][0].DonorChargeState = 7; }},
        {"charge state 1", [](CalculationParameters& c) { c.metastable[0][0].DonorChargeState = 1; }},
        {"no donor level", [](CalculationParameters& c) { c.srh[0][0][0].aard = DEFLEVTYPE_0_MIN; }},
        {"no acceptor level", [](CalculationParameters& c) { c.srh[0][1][0].aard = DEFLEVTYPE_PLUS_0; }},
        {"defect beyond the layer", [](CalculationParameters& c) { c.metastable[0][0].AcceptorDefect = 5; }},
        {"no defect chosen", [](CalculationParameters& c) { c.metastable[0][0].DonorDefect = -1; }},
        {"same defect twice", [](CalculationParameters& c) { c.metastable[0][0].AcceptorDefect = 0; }},
    };
    for (const Case& c : cases) {
        // The parameters are restored by assignment into the same object, so the pointer held by
        // cv stays valid and each case starts from a usable transition.
        CalculationParameters saved = *cp;
        c.spoil(*cp);
        EXPECT_FALSE(MetaLevelPair(*cp, 0, 0, d, a, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_FALSE(CheckMetaTransitions(*cp)) << c.name;
        // The routines skip such a transition rather than read past its records.
        const double before = cv->rdata[0][0][0][0].Nt[4];
        MetaFractions old;
        MetaOccupations occ;
        SwitchDefectsToMetaDependence(*cv);
        Get_Old_leveloccupations(*cv, occ);
        Update_Meta_Ratios(*cv, old, 1);
        EXPECT_EQ(cv->rdata[0][0][0][0].Nt[4], before) << c.name;
        *cp = saved;
    }
    // Passes again once the last case is undone, which ties the refusals above to the spoiled
    // fields.
    EXPECT_TRUE(CheckMetaTransitions(*cp));
}

TEST(MetaShortDefinition, OnlyAllowedFlagOneInUsedLayersCounts) {
    ShortCellDefinition s;
    s.numberOfLayers = 2;
    EXPECT_EQ(CheckMETAModeShort(s), 0);
    // A flag of 2 does not switch the mode on, although the layer is in use.
    s.layer[1].metadefect[1].allowmeta = 2;
    EXPECT_EQ(CheckMETAModeShort(s), 0);
    s.layer[3].metadefect[0].allowmeta = 1;  // beyond the number of layers
    EXPECT_EQ(CheckMETAModeShort(s), 0);
    // Same slot as before, now with flag 1: this alone turns the result to 1.
    s.layer[1].metadefect[1].allowmeta = 1;
    EXPECT_EQ(CheckMETAModeShort(s), 1);
}

}  // namespace
