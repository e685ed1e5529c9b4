// Device records: defaults of a fresh device, deep copies that leave the source alone, frees
// that release every array, and the copy rules of a graded profile.
#include <gtest/gtest.h>

#include <memory>

#include "model/records.h"

namespace {

// Returns a device of its own on each call, owned by the caller, so a test can change one and
// compare it with another that was left alone. The defaults the tests rely on are set by
// InitialiseCellDefinition.
std::unique_ptr<CellParameters> FreshCell()
{
    auto cell = std::make_unique<CellParameters>();
    InitialiseCellDefinition(*cell);
    return cell;
}

// A profile that owns arrays, for the tests of copying, scaling and freeing. InitialiseProfile has
// to run first, as it would reset the fields set after it. The scalars 1 to 4 all differ, so a
// copy that mixes up two members is noticed.
Profile PointTableProfile()
{
    Profile p;
    InitialiseProfile(p);
    p.law = 13;
    p.nlist = 3;
    p.xlist = {0.0, 0.5, 1.0};
    p.ylist = {1e20, 2e20, 3e20};
    p.valueA = 1.0;
    p.valueB = 2.0;
    p.left = 3.0;
    p.right = 4.0;
    return p;
}

// The two contacts mirror each other in their recombination velocities: Sn is 1e3 on the left and
// 1e5 on the right, Sp the other way round. The other contact fields checked here are equal on
// both sides.
TEST(DeviceRecord, FreshDeviceHasNoLayersAndSideDependentContacts)
{
    auto cell = FreshCell();
    EXPECT_EQ(cell->numberOfLayers, 0);
    EXPECT_EQ(cell->voltageAppliedTo, -1);
    EXPECT_EQ(cell->cellReference, 1);
    EXPECT_EQ(cell->voltageSign, 1);
    EXPECT_EQ(cell->currentSign, 1);
    EXPECT_DOUBLE_EQ(cell->leftContact.Sn, 1e3);
    EXPECT_DOUBLE_EQ(cell->leftContact.Sp, 1e5);
    EXPECT_DOUBLE_EQ(cell->rightContact.Sn, 1e5);
    EXPECT_DOUBLE_EQ(cell->rightContact.Sp, 1e3);
    for (const ContactParameters* c : {&cell->leftContact, &cell->rightContact}) {
        EXPECT_DOUBLE_EQ(c->Fi_m, 5.0);
        EXPECT_DOUBLE_EQ(c->barrier, 0.2);
        EXPECT_EQ(c->flatband, 1);
        EXPECT_EQ(c->recalculate, 1);
        EXPECT_EQ(c->filterTransmission, 1);
    }
}

// A fresh device has numberOfLayers 0, yet every slot up to MAX_LAYERS must be ready for use, with
// its own index carried down into its defect levels, their profiles and the metastable
// transitions. Records that later work from these stored indices would otherwise point at the
// wrong layer.
TEST(DeviceRecord, EveryLayerIsConstructedForItsIndex)
{
    auto cell = FreshCell();
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const LayerParameters& layer = cell->layer[i];
        EXPECT_EQ(layer.layernumber, i);
        EXPECT_EQ(layer.newLayer, 1);
        EXPECT_EQ(layer.srhteller, 0);
        EXPECT_DOUBLE_EQ(layer.material.thickness, 2e-6);
        EXPECT_EQ(layer.composition.quantity, QUANTITY_COMPOSITION);
        EXPECT_DOUBLE_EQ(layer.composition.valueB, 1.0);
        EXPECT_EQ(layer.composition.relativePositions, 1);
        for (int d = 0; d < MAX_BULK_DEFECTS; ++d) {
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                const BulkRecombinationParameters& level = layer.srh[d][k];
                EXPECT_EQ(level.layernumber, i);
                EXPECT_EQ(level.defectnumber, d);
                EXPECT_EQ(level.Nt.quantity, QUANTITY_NT);
                EXPECT_EQ(level.Nt.layer, i);
                EXPECT_DOUBLE_EQ(level.Nt.thickness, 2e-6);
            }
        }
        for (const MetaStableDefectParameters& t : layer.metadefect) {
            EXPECT_EQ(t.layernumber, i);
            EXPECT_EQ(t.Ntotal.layer, i);
        }
    }
    for (int i = 0; i < MAX_INTERFACES; ++i) {
        EXPECT_EQ(cell->interface[i].interfacenumber, i);
        for (int d = 0; d < MAX_INTERFACE_DEFECTS; ++d) {
            EXPECT_EQ(cell->interface[i].ifdefect[d].interfacenumber, i);
            EXPECT_EQ(cell->interface[i].ifdefect[d].defectnumber, d);
        }
    }
}

// Checks each profile of a material against one row of expected defaults. `left` has its own
// column because the edge values do not always follow valueA: K_rad and both Auger profiles have
// pure values of 0 but edges of 1e25, and absorption has 1200 against 1.2. valueB must equal
// valueA, and right must equal left.
TEST(DeviceRecord, MaterialDefaultsFollowTheTable)
{
    MaterialParameters m;
    InitialiseMaterialParameters(m);
    struct Row {
        const Profile* p;
        int quantity;
        double valueA, par1, left;
    };
    const Row rows[] = {
        {&m.chi, 11, 4.5, 1.0, 4.5},         {&m.Eg, 10, 1.2, 0.5, 1.2},
        {&m.eps, 12, 10.0, 10.0, 10.0},      {&m.Nc, 13, 1e25, 10.0, 1e25},
        {&m.Nv, 14, 1e25, 10.0, 1e25},       {&m.Nd, 19, 1e21, 10.0, 1e21},
        {&m.Na, 20, 1e21, 10.0, 1e21},       {&m.mu_n, 17, 0.005, 0.001, 0.005},
        {&m.mu_p, 18, 0.005, 0.001, 0.005},  {&m.m_e, 25, 1.0, 1.0, 1.0},
        {&m.m_h, 26, 1.0, 1.0, 1.0},         {&m.v_th_n, 15, 1e5, 10.0, 1e5},
        {&m.v_th_p, 16, 1e5, 10.0, 1e5},     {&m.K_rad, 22, 0.0, 10.0, 1e25},
        {&m.c_n_auger, 23, 0.0, 10.0, 1e25}, {&m.c_p_auger, 24, 0.0, 10.0, 1e25},
        {&m.absorption.profile, 30, 1200.0, 250.0, 1.2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.quantity);
        EXPECT_EQ(r.p->quantity, r.quantity);
        EXPECT_EQ(r.p->law, 0);
        EXPECT_DOUBLE_EQ(r.p->valueA, r.valueA);
        EXPECT_DOUBLE_EQ(r.p->valueB, r.valueA);
        EXPECT_DOUBLE_EQ(r.p->par1, r.par1);
        EXPECT_DOUBLE_EQ(r.p->left, r.left);
        EXPECT_DOUBLE_EQ(r.p->right, r.left);
    }
    EXPECT_EQ(m.Nd.gradedOn, 2);
    EXPECT_EQ(m.Na.gradedOn, 2);
    EXPECT_DOUBLE_EQ(m.absorption.A_pureA, 1e7);
    EXPECT_DOUBLE_EQ(m.absorption.A_pureB, 1e7);
}

// Each record is initialised alone, with no device around it, so its defaults must not depend on
// an enclosing layer. Bulk levels and interface defects start with different energy references, 0
// and 3.
TEST(DefectRecords, FreshLevelInterfaceDefectAndTransition)
{
    BulkRecombinationParameters level;
    InitialiseBulkRecombinationParameters(level, 2, 5);
    EXPECT_EQ(level.numberOfLevels, 1);
    EXPECT_EQ(level.aard, 0);
    EXPECT_DOUBLE_EQ(level.sigma_n, 1e-19);
    EXPECT_DOUBLE_EQ(level.sigma_p, 1e-19);
    EXPECT_DOUBLE_EQ(level.sigma_n_plus, 1e-25);
    EXPECT_DOUBLE_EQ(level.energy.Et, 0.6);
    EXPECT_EQ(level.energy.energyReference, 0);
    EXPECT_DOUBLE_EQ(level.Nt.left, 1e20);
    EXPECT_DOUBLE_EQ(level.Nt.right, 1e20);
    EXPECT_EQ(level.Nt.law, 0);
    EXPECT_DOUBLE_EQ(level.optCaptElectrons.n, 3.0);
    EXPECT_DOUBLE_EQ(level.optCaptHoles.Emax, 10.0);

    InterfaceRecombinationParameters defect;
    InitialiseInterfaceRecombinationParameters(defect, 1, 2);
    EXPECT_EQ(defect.energy.energyReference, 3);
    EXPECT_DOUBLE_EQ(defect.N, 1e10);
    // N and Ntot start equal, in agreement with the peakToTotal of 1 checked next.
    EXPECT_DOUBLE_EQ(defect.Ntot, 1e10);
    EXPECT_DOUBLE_EQ(defect.energy.peakToTotal, 1.0);

    MetaStableDefectParameters t;
    InitialiseMetaStableDefectParameters(t, 4);
    // Eact_EE and Eact_HE are computed from the others; TR, EC and HC are entered.
    EXPECT_EQ(t.EactComputed[EACT_TR], 0);
    EXPECT_EQ(t.EactComputed[EACT_EC], 0);
    EXPECT_EQ(t.EactComputed[EACT_EE], 1);
    EXPECT_EQ(t.EactComputed[EACT_HC], 0);
    EXPECT_EQ(t.EactComputed[EACT_HE], 1);
    EXPECT_EQ(t.DonorChargeState, 3);
    EXPECT_EQ(t.DonorDefect, -1);
    EXPECT_EQ(t.AcceptorDefect, -1);
    EXPECT_EQ(t.Ntotal.quantity, QUANTITY_NT);
    EXPECT_DOUBLE_EQ(t.PhononFrequency, 5e12);
}

// Fills a source, copies it over another device and then changes the copy. The copy must take over
// everything except the newLayer flags, and must share no array or nested record with the source.
TEST(DeviceRecord, CopyIsDeepAndKeepsTheDestinationsNewLayerFlags)
{
    auto source = FreshCell();
    source->numberOfLayers = 2;
    // Index 6 lies beyond the two layers in use, so a copy that stopped at numberOfLayers would
    // lose this name and the arrays set below.
    source->layer[6].name = "beyond the layers in use";
    BulkRecombinationParameters& level = source->layer[6].srh[3][2];
    level.Nt = PointTableProfile();
    AllocateOpticalCaptureProperties(level.optCaptHoles, 4);
    level.optCaptHoles.sigmas = {1, 2, 3, 4};
    source->layer[0].newLayer = 0;

    // The destination's flags are the opposite of the source's: 1 and 0 here, against 0 and the
    // default 1 there. Copying either flag would therefore change it and fail the test.
    auto copy = FreshCell();
    copy->layer[0].newLayer = 1;
    copy->layer[1].newLayer = 0;
    CopyCellParameters(*copy, *source);

    EXPECT_EQ(copy->numberOfLayers, 2);
    EXPECT_EQ(copy->layer[6].name, "beyond the layers in use");
    EXPECT_EQ(copy->layer[6].srh[3][2].Nt.ylist, source->layer[6].srh[3][2].Nt.ylist);
    EXPECT_EQ(copy->layer[6].srh[3][2].optCaptHoles.sigmas.size(), 4u);
    EXPECT_EQ(copy->layer[0].newLayer, 1);
    EXPECT_EQ(copy->layer[1].newLayer, 0);

    // Change the copy: the source stays as it was.
    copy->layer[6].srh[3][2].Nt.ylist[0] = -1.0;
    copy->layer[6].srh[3][2].optCaptHoles.sigmas[0] = -1.0;
    copy->layer[0].material.Eg.left = 99.0;
    copy->interface[0].ifdefect[0].N = 99.0;
    // The expected numbers are the first table ordinate, the first cross-section and the defaults
    // 1.2 and 1e10, all as they were before the copy was changed.
    EXPECT_DOUBLE_EQ(source->layer[6].srh[3][2].Nt.ylist[0], 1e20);
    EXPECT_DOUBLE_EQ(source->layer[6].srh[3][2].optCaptHoles.sigmas[0], 1.0);
    EXPECT_DOUBLE_EQ(source->layer[0].material.Eg.left, 1.2);
    EXPECT_DOUBLE_EQ(source->interface[0].ifdefect[0].N, 1e10);
}

// Freeing is tried first on a device without arrays, where the sampled density must keep its
// value, and then on one with arrays in every layer.
TEST(DeviceRecord, FreeReleasesEveryArrayAndNothingElse)
{
    auto cell = FreshCell();
    const auto untouched = FreshCell();
    FreeCellDefinition(*cell);  // nothing to release
    EXPECT_DOUBLE_EQ(cell->layer[3].material.Nd.left, untouched->layer[3].material.Nd.left);

    // No layer is in use here, and level [1][1] belongs to a defect that was never counted as
    // present. FreeCellDefinition must therefore go through all slots and not trust the counts, or
    // these arrays would stay allocated.
    for (int i = 0; i < MAX_LAYERS; ++i) {
        cell->layer[i].srh[1][1].Nt = PointTableProfile();
        AllocateOpticalCaptureProperties(cell->layer[i].srh[1][1].optCaptElectrons, 5);
    }
    FreeCellDefinition(*cell);
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const BulkRecombinationParameters& level = cell->layer[i].srh[1][1];
        EXPECT_EQ(level.Nt.nlist, 0);
        EXPECT_TRUE(level.Nt.xlist.empty());
        EXPECT_TRUE(level.Nt.ylist.empty());
        EXPECT_EQ(level.optCaptElectrons.numberOfPoints, 0);
        EXPECT_TRUE(level.optCaptElectrons.sigmas.empty());
        EXPECT_TRUE(level.optCaptElectrons.wavelengths.empty());
        EXPECT_EQ(level.Nt.law, 13);  // fields other than the arrays stay
    }
}

// Quantity and thickness are given other values first, so the test fails if InitialiseProfile
// leaves existing contents in place.
TEST(ProfileRecord, FreshProfile)
{
    Profile p;
    p.quantity = 12;
    p.thickness = 5.0;
    InitialiseProfile(p);
    EXPECT_EQ(p.quantity, -1);
    EXPECT_DOUBLE_EQ(p.thickness, 1e-6);
    EXPECT_EQ(p.nlist, 0);
}

// The factor converts the unit of the graded quantity, so it applies to the ordinates and to the
// scalar values: right goes from 4 to 4e-6. The abscissae are positions and must come through
// unchanged.
TEST(ProfileRecord, CopyOfAPointTableScalesValuesButNotPositions)
{
    const Profile source = PointTableProfile();
    Profile destination;
    CopyProfile(destination, source, 1e-6);
    // This has to stop the test on a mismatch, because the loop below indexes the arrays with the
    // expected count.
    ASSERT_EQ(destination.nlist, 3);
    EXPECT_EQ(destination.xlist, source.xlist);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(destination.ylist[i], source.ylist[i] * 1e-6);
    }
    EXPECT_DOUBLE_EQ(destination.valueA, 1e-6);
    EXPECT_DOUBLE_EQ(destination.right, 4e-6);
}

// par1 and par2 are multiplied only if their own flag is set, and par3 has no flag and stays 7.
// With factor 2, flags 1 and 0 turn 3 and 5 into 6 and 5. All four combinations are tried, to show
// that one flag does not affect the other parameter.
TEST(ProfileRecord, LawParametersScaleOnlyWhenFlagged)
{
    struct Case {
        int par1Scales, par2Scales;
        double par1, par2;
    };
    const Case cases[] = {{0, 0, 3.0, 5.0}, {1, 0, 6.0, 5.0}, {0, 1, 3.0, 10.0}, {1, 1, 6.0, 10.0}};
    for (const Case& c : cases) {
        Profile source;
        source.law = 2;
        source.par1 = 3.0;
        source.par2 = 5.0;
        source.par3 = 7.0;
        source.par1Scales = c.par1Scales;
        source.par2Scales = c.par2Scales;
        Profile destination;
        CopyProfile(destination, source, 2.0);
        EXPECT_DOUBLE_EQ(destination.par1, c.par1);
        EXPECT_DOUBLE_EQ(destination.par2, c.par2);
        EXPECT_DOUBLE_EQ(destination.par3, 7.0);
    }
}

// Two rules for what a copy does to a destination already in use. The grading file name is
// replaced only when the source has law 12, whereas the point table always follows the source,
// even to empty.
TEST(ProfileRecord, GradingFileAndPointTableRules)
{
    Profile named;
    named.gradingFile = "keep.grd";
    named.law = 12;
    Profile plain;
    plain.law = 1;
    CopyProfile(named, plain, 1.0);
    EXPECT_EQ(named.gradingFile, "keep.grd");  // law not 12: the destination keeps its file

    Profile withFile;
    withFile.law = 12;
    withFile.gradingFile = "new.grd";
    CopyProfile(named, withFile, 1.0);
    EXPECT_EQ(named.gradingFile, "new.grd");

    // The source has no points, so the three old ones must go. If they stayed, the destination
    // would hold a table that does not belong to its new law.
    Profile table = PointTableProfile();
    CopyProfile(table, plain, 1.0);
    EXPECT_EQ(table.nlist, 0);
    EXPECT_TRUE(table.xlist.empty());
    EXPECT_TRUE(table.ylist.empty());
}

// After the copy, the count and the array sizes of the destination agree again: a count of 10 over
// three stored points becomes 3. Code that loops up to nlist depends on this.
TEST(ProfileRecord, PointTableCountBeyondItsArraysIsCutToThem)
{
    Profile source = PointTableProfile();
    source.nlist = 10;  // inconsistent count: never read past the arrays
    Profile destination;
    CopyProfile(destination, source, 1.0);
    EXPECT_EQ(destination.nlist, 3);
    EXPECT_EQ(destination.ylist.size(), 3u);
}

// Source and destination are the same object here. The copy must not clear or resize the arrays
// before reading them, and must apply the factor exactly once: left goes from 3 to 6, not to 12.
TEST(ProfileRecord, CopyOntoItselfScales)
{
    Profile p = PointTableProfile();
    CopyProfile(p, p, 2.0);
    EXPECT_DOUBLE_EQ(p.left, 6.0);
    EXPECT_DOUBLE_EQ(p.ylist[2], 6e20);
    EXPECT_DOUBLE_EQ(p.xlist[2], 1.0);
}

// Selector 0 sets both edges to valueA and 1 sets them to valueB. The other selectors tried, 2 and
// -1, leave the edges at 5 and 6, so a caller may pass a mode that asks for no change.
TEST(ProfileRecord, MakeUniform)
{
    struct Case {
        int which;
        double left, right;
    };
    const Case cases[] = {{0, 1.0, 1.0}, {1, 2.0, 2.0}, {2, 5.0, 6.0}, {-1, 5.0, 6.0}};
    for (const Case& c : cases) {
        Profile p;
        p.valueA = 1.0;
        p.valueB = 2.0;
        p.left = 5.0;
        p.right = 6.0;
        MakeUniform(p, c.which);
        EXPECT_DOUBLE_EQ(p.left, c.left);
        EXPECT_DOUBLE_EQ(p.right, c.right);
    }
}

// Profiles hold their own copy of the layer thickness, so a change to material.thickness reaches
// them only through UpdateThicknessInProfiles_Layer.
TEST(ProfileRecord, ThicknessFollowsTheLayerInEveryProfileInUse)
{
    LayerParameters layer;
    InitialiseLayerParameters(layer, 3, 1);
    layer.material.thickness = 0.5;
    // One defect with two levels is in use, which makes levels [0][0] and [0][1] the ones to
    // update. Level [0][2] and defect 1 keep the 2e-6 from initialisation.
    layer.srhteller = 1;
    layer.srh[0][0].numberOfLevels = 2;
    UpdateThicknessInProfiles_Layer(layer);
    EXPECT_DOUBLE_EQ(layer.material.Eg.thickness, 0.5);
    EXPECT_DOUBLE_EQ(layer.material.absorption.profile.thickness, 0.5);
    EXPECT_DOUBLE_EQ(layer.composition.thickness, 0.5);
    EXPECT_DOUBLE_EQ(layer.srh[0][0].Nt.thickness, 0.5);
    EXPECT_DOUBLE_EQ(layer.srh[0][1].Nt.thickness, 0.5);
    EXPECT_DOUBLE_EQ(layer.srh[0][2].Nt.thickness, 2e-6);  // level not in use
    EXPECT_DOUBLE_EQ(layer.srh[1][0].Nt.thickness, 2e-6);  // defect not in use
    // Transitions are not subject to the defect count: the second one is updated although nothing
    // here switched it on.
    EXPECT_DOUBLE_EQ(layer.metadefect[1].Ntotal.thickness, 0.5);
    EXPECT_EQ(layer.material.c_p_auger.layer, 3);
}

// Follows one set of optical data through allocation, growth, copy and release. The array sizes
// must keep step with numberOfPoints throughout.
TEST(OpticalCapture, AllocateCopyAndFree)
{
    OpticalCaptureProperties a;
    // Zero points is a valid request and gives empty arrays.
    AllocateOpticalCaptureProperties(a, 0);
    EXPECT_EQ(a.numberOfPoints, 0);
    EXPECT_TRUE(a.sigmas.empty());

    AllocateOpticalCaptureProperties(a, 2);
    a.sigmas = {1.0, 2.0};
    a.wavelengths = {500.0, 600.0};
    AllocateOpticalCaptureProperties(a, 3);  // keeps the leading contents
    EXPECT_DOUBLE_EQ(a.sigmas[1], 2.0);
    EXPECT_EQ(a.wavelengths.size(), 3u);
    a.filename = "x.opt";
    a.startIndex = 7;
    a.enabled = 1;

    OpticalCaptureProperties b;
    // startIndex belongs to the destination: the copy leaves 11 in place although the source holds
    // 7, while the points, file name and enabled flag are taken over.
    b.startIndex = 11;
    CopyOpticalCaptureProperties(b, a);
    EXPECT_EQ(b.startIndex, 11);
    EXPECT_EQ(b.numberOfPoints, 3);
    EXPECT_EQ(b.sigmas, a.sigmas);
    EXPECT_EQ(b.filename, "x.opt");
    EXPECT_EQ(b.enabled, 1);

    // Release also clears the file name, so the record no longer refers to the data it held.
    FreeOpticalCaptureProperties(b);
    EXPECT_EQ(b.numberOfPoints, 0);
    EXPECT_TRUE(b.sigmas.empty());
    EXPECT_TRUE(b.filename.empty());
}

// The destination is not initialised beforehand, so the copy itself must create its arrays.
// Writing to them afterwards must not reach the source.
TEST(DefectRecords, CopyBulkLevelIsDeep)
{
    BulkRecombinationParameters a;
    InitialiseBulkRecombinationParameters(a, 1, 2);
    a.Nt = PointTableProfile();
    a.sigma_p_opt = 3e-21;
    AllocateOpticalCaptureProperties(a.optCaptElectrons, 2);
    BulkRecombinationParameters b;
    CopyBulkRecombinationParameters(b, a);
    EXPECT_DOUBLE_EQ(b.sigma_p_opt, 3e-21);
    EXPECT_EQ(b.Nt.nlist, 3);
    b.Nt.ylist[1] = 0.0;
    b.optCaptElectrons.sigmas[0] = 9.0;
    EXPECT_DOUBLE_EQ(a.Nt.ylist[1], 2e20);
    // The source value of 0 was never assigned in this test: newly allocated cross-sections start
    // at zero.
    EXPECT_DOUBLE_EQ(a.optCaptElectrons.sigmas[0], 0.0);
}

// Metastable mode needs a transition with allowmeta exactly 1 in a layer below numberOfLayers.
// Neither the 1 in layer 2 nor the 2 in layer 1 counts. Changing that 2 to 1 is enough, even
// though it is the second transition of its layer.
TEST(DefectRecords, MetaModeCountsOnlyLayersInUseWithAllowmetaOne)
{
    auto cell = FreshCell();
    cell->numberOfLayers = 2;
    cell->layer[2].metadefect[0].allowmeta = 1;  // beyond the layers in use
    cell->layer[1].metadefect[1].allowmeta = 2;  // not "in use"
    EXPECT_EQ(CheckMETAMode(*cell), 0);
    cell->layer[1].metadefect[1].allowmeta = 1;
    EXPECT_EQ(CheckMETAMode(*cell), 1);
}

} // namespace

// A layer record can be initialised more than once, and the second time must give the same
// profiles as the first, whatever was loaded in between.
TEST(DeviceRecordReuse, InitialisingALayerAgainForgetsItsEarlierGrading)
{
    LayerParameters layer;
    InitialiseLayerParameters(layer, 0, 0);
    // This copy is taken before the profiles are graded and serves as the reference, so the test
    // need not repeat the default values.
    const LayerParameters fresh = layer;
    // A loaded problem leaves graded profiles with point tables behind.
    for (Profile* p : {&layer.composition, &layer.material.Eg, &layer.material.mu_n}) {
        p->gradedOn = 1;
        p->law = 11;
        p->left = 0.7;
        p->gradingFile = "old.grd";
        p->xlist = {0.0, 1.0};
        p->ylist = {1.0, 2.0};
        p->nlist = 2;
    }
    InitialiseLayerParameters(layer, 0, 0);
    // Each pair sets a profile of the reused layer beside the same profile of the reference.
    for (auto [now, before] : {std::pair{&layer.composition, &fresh.composition},
                               std::pair{&layer.material.Eg, &fresh.material.Eg},
                               std::pair{&layer.material.mu_n, &fresh.material.mu_n}}) {
        EXPECT_EQ(now->gradedOn, before->gradedOn);
        EXPECT_EQ(now->law, before->law);
        EXPECT_EQ(now->left, before->left);
        // CopyProfile keeps the destination's file name unless the source has law 12, so resetting
        // a profile by such a copy alone would leave "old.grd" behind.
        EXPECT_EQ(now->gradingFile, before->gradingFile);
        EXPECT_EQ(now->nlist, before->nlist);
        EXPECT_EQ(now->xlist.size(), before->xlist.size());
    }
}
