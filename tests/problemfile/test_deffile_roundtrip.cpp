// A device written by either writer reads back field for field, within the written precision.
#include <gtest/gtest.h>

#include "app/deffile_panels.h"
#include "deffixtures.h"
#include "problemfile/profileline.h"
#include "model/conversion.h"
#include "model/globals.h"
#include "model/quantities.h"

#include <cstdlib>

namespace {

using namespace deftest;

// Compares one grading record, the written one against the one read. The EXPECT checks do not stop
// at the first mismatch, so one run shows each field that differs, and SCOPED_TRACE adds the
// quantity's name to it. EXPECT_DOUBLE_EQ allows four units in the last place, so a fixture value
// must survive being written as text and parsed again that closely. The grading file name is not
// compared here; ExpectDevice does that for the composition.
void ExpectProfile(const Profile& in, const Profile& out, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(out.law, in.law);
    EXPECT_EQ(out.gradedOn, in.gradedOn);
    EXPECT_DOUBLE_EQ(out.valueA, in.valueA);
    EXPECT_DOUBLE_EQ(out.valueB, in.valueB);
    EXPECT_DOUBLE_EQ(out.par1, in.par1);
    EXPECT_DOUBLE_EQ(out.par2, in.par2);
    EXPECT_DOUBLE_EQ(out.par3, in.par3);
    EXPECT_DOUBLE_EQ(out.left, in.left);
    EXPECT_DOUBLE_EQ(out.right, in.right);
}

// Compares one contact. Two groups of fields depend on a switch in the written contact, and a
// field that its switch puts out of use is left unchecked, so a difference there does not fail the
// test.
void ExpectContact(const ContactParameters& in, const ContactParameters& out, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(out.flatband, in.flatband);
    EXPECT_EQ(out.recalculate, in.recalculate);
    // The value of Fi_m is compared only with flatband 0. For another setting the read contact may
    // hold a different Fi_m and still pass.
    if (in.flatband == 0) {
        EXPECT_DOUBLE_EQ(out.Fi_m, in.Fi_m);
    }
    EXPECT_DOUBLE_EQ(out.Sn, in.Sn);
    EXPECT_DOUBLE_EQ(out.Sp, in.Sp);
    EXPECT_EQ(out.tunnelingToContact, in.tunnelingToContact);
    EXPECT_DOUBLE_EQ(out.relativeElectronMass, in.relativeElectronMass);
    EXPECT_DOUBLE_EQ(out.relativeHoleMass, in.relativeHoleMass);
    EXPECT_EQ(out.filterOn, in.filterOn);
    EXPECT_EQ(out.filterTransmission, in.filterTransmission);
    EXPECT_EQ(out.wavelengthIndependent, in.wavelengthIndependent);
    // Either the single filter value or the filter file is compared, whichever the switch selects.
    if (in.wavelengthIndependent) {
        EXPECT_DOUBLE_EQ(out.filterValue, in.filterValue);
    }
    else EXPECT_EQ(out.filterfile, in.filterfile);
}

// Compares the optical capture of one level for one carrier. carrierWritten belongs to the whole
// defect: the caller sets it when at least one level has this carrier's capture enabled. With
// three levels and only the second enabled, the model parameters of all three are compared, but
// the file name of the second only.
void ExpectOptical(const OpticalCaptureProperties& in, const OpticalCaptureProperties& out, bool carrierWritten) {
    EXPECT_EQ(out.enabled, in.enabled);
    if (in.enabled) {
        EXPECT_EQ(out.filename, in.filename);
    }
    // With no level enabled for this carrier, the model parameters are not expected to come back,
    // and only the enabled flag has been compared.
    if (!carrierWritten) return;
    EXPECT_EQ(out.fromModel, in.fromModel);
    EXPECT_DOUBLE_EQ(out.n, in.n);
    EXPECT_DOUBLE_EQ(out.mRatio, in.mRatio);
    EXPECT_DOUBLE_EQ(out.EeffRatio, in.EeffRatio);
    EXPECT_DOUBLE_EQ(out.Emax, in.Emax);
}

// Compares the whole parameter set: convergence settings, contacts, then layer by layer the
// material, bulk defects, metastable transitions and the interface to the next layer. Settings
// kept in globals are not part of it; a test has to check those itself. The expected values come
// from the first argument, and the switches and counts that steer the comparison are read from it
// too.
void ExpectDevice(const InputParameters& in, const InputParameters& out) {
    const ConvergenceParameters& a = in.conv;
    const ConvergenceParameters& b = out.conv;
    EXPECT_DOUBLE_EQ(b.clamp_psi, a.clamp_psi);
    EXPECT_DOUBLE_EQ(b.clamp_n, a.clamp_n);
    EXPECT_DOUBLE_EQ(b.clamp_p, a.clamp_p);
    EXPECT_DOUBLE_EQ(b.termination_psi, a.termination_psi);
    EXPECT_EQ(b.maxiter, a.maxiter);
    EXPECT_EQ(b.subLoopMaxiter, a.subLoopMaxiter);
    EXPECT_EQ(b.defectdiscretisations, a.defectdiscretisations);
    EXPECT_DOUBLE_EQ(b.widthgauss, a.widthgauss);
    EXPECT_EQ(b.TunnelMassChoice, a.TunnelMassChoice);
    EXPECT_EQ(b.applyTunnelPaths, a.applyTunnelPaths);
    EXPECT_EQ(b.TunnelBtoB_allowed, a.TunnelBtoB_allowed);
    EXPECT_EQ(b.Tunneliface_allowed, a.Tunneliface_allowed);
    EXPECT_EQ(b.Tunnelcontact_allowed, a.Tunnelcontact_allowed);
    EXPECT_EQ(b.Tunnelintraband_allowed, a.Tunnelintraband_allowed);
    EXPECT_EQ(b.recalculateMesh, a.recalculateMesh);
    EXPECT_EQ(b.maxMeshChanges, a.maxMeshChanges);
    EXPECT_DOUBLE_EQ(b.maxNeighbourRatio, a.maxNeighbourRatio);
    EXPECT_DOUBLE_EQ(b.recombinationLimit, a.recombinationLimit);
    EXPECT_EQ(b.chargeInFlatband, a.chargeInFlatband);

    const CellParameters& ci = in.cellParas;
    const CellParameters& co = out.cellParas;
    // The loops below index both devices with the written counts, so the counts must agree first.
    // A failed ASSERT leaves this helper only; the test that called it goes on with its next
    // statement.
    ASSERT_EQ(co.numberOfLayers, ci.numberOfLayers);
    ExpectContact(ci.leftContact, co.leftContact, "left contact");
    ExpectContact(ci.rightContact, co.rightContact, "right contact");
    EXPECT_EQ(co.voltageAppliedTo, ci.voltageAppliedTo);
    EXPECT_EQ(co.cellReference, ci.cellReference);
    EXPECT_EQ(co.voltageSign, ci.voltageSign);
    EXPECT_EQ(co.currentSign, ci.currentSign);

    for (int l = 0; l < ci.numberOfLayers; ++l) {
        SCOPED_TRACE("layer " + std::to_string(l + 1));
        const LayerParameters& li = ci.layer[l];
        const LayerParameters& lo = co.layer[l];
        EXPECT_EQ(lo.name, li.name);
        // Compared with 0 instead of the written value: a layer that comes from a file must not be
        // marked as new, whatever the mark was at the save.
        EXPECT_EQ(lo.newLayer, 0);
        EXPECT_DOUBLE_EQ(lo.material.thickness, li.material.thickness);
        EXPECT_EQ(lo.material.tunnelingInLayer, li.material.tunnelingInLayer);
        ExpectProfile(li.composition, lo.composition, "composition");
        // Law 12 is the case in which the grading file is compared. Only the read name goes
        // through FileNamePart, so the fixture must hold the name in the form that FileNamePart
        // returns.
        if (li.composition.law == 12) {
            EXPECT_EQ(FileNamePart(lo.composition.gradingFile), li.composition.gradingFile);
        }
        // The mode is held twice, in the layer and in its material. Both read copies are compared
        // with the layer's written value, so a reader that sets just one of them fails here.
        EXPECT_EQ(lo.compositionMode, li.compositionMode);
        EXPECT_EQ(lo.material.compositionMode, li.compositionMode);
        const MaterialParameters& mi = li.material;
        const MaterialParameters& mo = lo.material;
        ExpectProfile(mi.Eg, mo.Eg, "Eg");
        ExpectProfile(mi.chi, mo.chi, "chi");
        ExpectProfile(mi.eps, mo.eps, "eps");
        ExpectProfile(mi.Nc, mo.Nc, "Nc");
        ExpectProfile(mi.Nv, mo.Nv, "Nv");
        ExpectProfile(mi.Nd, mo.Nd, "Nd");
        ExpectProfile(mi.Na, mo.Na, "Na");
        ExpectProfile(mi.mu_n, mo.mu_n, "mu_n");
        ExpectProfile(mi.mu_p, mo.mu_p, "mu_p");
        ExpectProfile(mi.m_e, mo.m_e, "m_e");
        ExpectProfile(mi.m_h, mo.m_h, "m_h");
        ExpectProfile(mi.v_th_n, mo.v_th_n, "v_th_n");
        ExpectProfile(mi.v_th_p, mo.v_th_p, "v_th_p");
        ExpectProfile(mi.K_rad, mo.K_rad, "K_rad");
        ExpectProfile(mi.c_n_auger, mo.c_n_auger, "c_n_auger");
        ExpectProfile(mi.c_p_auger, mo.c_p_auger, "c_p_auger");
        ExpectProfile(mi.absorption.profile, mo.absorption.profile, "absorption grading");
        EXPECT_EQ(mo.absorption.sourcePureA, mi.absorption.sourcePureA);
        EXPECT_EQ(mo.absorption.sourcePureB, mi.absorption.sourcePureB);
        EXPECT_DOUBLE_EQ(mo.absorption.A_pureA, mi.absorption.A_pureA);
        EXPECT_DOUBLE_EQ(mo.absorption.B_pureA, mi.absorption.B_pureA);
        EXPECT_DOUBLE_EQ(mo.absorption.A_pureB, mi.absorption.A_pureB);
        EXPECT_DOUBLE_EQ(mo.absorption.B_pureB, mi.absorption.B_pureB);
        EXPECT_EQ(mo.absorption.filePureA, mi.absorption.filePureA);
        EXPECT_EQ(mo.absorption.filePureB, mi.absorption.filePureB);

        ASSERT_EQ(lo.srhteller, li.srhteller);
        for (int d = 0; d < li.srhteller; ++d) {
            SCOPED_TRACE("defect " + std::to_string(d + 1));
            const auto& di = li.srh[d];
            const auto& dout = lo.srh[d];
            // Record 0 of a defect carries what holds for the defect as a whole: type, number of
            // levels, energy distribution and Nt. The records 0 to n - 1 carry what differs per
            // level and are compared in the loop further down.
            const int n = di[0].numberOfLevels;
            EXPECT_EQ(dout[0].type, di[0].type);
            EXPECT_EQ(dout[0].numberOfLevels, n);
            EXPECT_EQ(dout[0].energy.distribution, di[0].energy.distribution);
            EXPECT_EQ(dout[0].energy.energyReference, di[0].energy.energyReference);
            EXPECT_DOUBLE_EQ(dout[0].energy.Ekar, di[0].energy.Ekar);
            EXPECT_EQ(dout[0].energy.useCorrelationEnergy, di[0].energy.useCorrelationEnergy);
            // The correlation energy is compared only if the written defect uses it.
            if (di[0].energy.useCorrelationEnergy) {
                EXPECT_DOUBLE_EQ(dout[0].energy.Ecor, di[0].energy.Ecor);
            }
            EXPECT_EQ(dout[0].energy.degeneracyFactorsOne, di[0].energy.degeneracyFactorsOne);
            ExpectProfile(di[0].Nt, dout[0].Nt, "Nt");
            EXPECT_EQ(dout[0].spatialProfile, di[0].spatialProfile);
            EXPECT_DOUBLE_EQ(dout[0].Nleft, di[0].Nleft);
            EXPECT_DOUBLE_EQ(dout[0].Nright, di[0].Nright);
            // Both flags have to be complete before a level is compared, because a level enabled
            // late in the list also decides what is expected of the levels before it. Hence two
            // loops over the levels instead of one.
            bool electronsWritten = false, holesWritten = false;
            for (int i = 0; i < n; ++i) {
                electronsWritten = electronsWritten || di[i].optCaptElectrons.enabled;
                holesWritten = holesWritten || di[i].optCaptHoles.enabled;
            }
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE("level " + std::to_string(i + 1));
                EXPECT_EQ(dout[i].aard, di[i].aard);
                EXPECT_DOUBLE_EQ(dout[i].sigma_n, di[i].sigma_n);
                EXPECT_DOUBLE_EQ(dout[i].sigma_p, di[i].sigma_p);
                EXPECT_DOUBLE_EQ(dout[i].energy.Et, di[i].energy.Et);
                ExpectOptical(di[i].optCaptElectrons, dout[i].optCaptElectrons, electronsWritten);
                ExpectOptical(di[i].optCaptHoles, dout[i].optCaptHoles, holesWritten);
            }
        }
        // Goes through every slot, not up to a count, so a transition that is switched on only in
        // the read layer is found as well.
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            SCOPED_TRACE("transition " + std::to_string(t));
            const MetaStableDefectParameters& a = li.metadefect[t];
            const MetaStableDefectParameters& b = lo.metadefect[t];
            EXPECT_EQ(b.allowmeta, a.allowmeta);
            // For a transition that is off, only the switch itself is compared; its other fields
            // may differ.
            if (!a.allowmeta) continue;
            ExpectProfile(a.Ntotal, b.Ntotal, "Ntotal");
            EXPECT_EQ(b.DonorDefect, a.DonorDefect);
            EXPECT_EQ(b.AcceptorDefect, a.AcceptorDefect);
            EXPECT_EQ(b.DonorChargeState, a.DonorChargeState);
            EXPECT_DOUBLE_EQ(b.PhononFrequency, a.PhononFrequency);
            EXPECT_EQ(b.MetastabilityType, a.MetastabilityType);
            EXPECT_EQ(b.ElectronProcess, a.ElectronProcess);
            EXPECT_EQ(b.HoleProcess, a.HoleProcess);
            EXPECT_EQ(b.EactComputed, a.EactComputed);
            EXPECT_DOUBLE_EQ(b.sigma_acc_n, a.sigma_acc_n);
            EXPECT_DOUBLE_EQ(b.sigma_acc_p, a.sigma_acc_p);
            EXPECT_DOUBLE_EQ(b.sigma_don_n, a.sigma_don_n);
            EXPECT_DOUBLE_EQ(b.sigma_don_p, a.sigma_don_p);
            EXPECT_DOUBLE_EQ(b.Eact_EE, a.Eact_EE);
            EXPECT_DOUBLE_EQ(b.Eact_HC, a.Eact_HC);
            EXPECT_DOUBLE_EQ(b.Eact_EC, a.Eact_EC);
            EXPECT_DOUBLE_EQ(b.Eact_HE, a.Eact_HE);
            EXPECT_DOUBLE_EQ(b.Eact_TR, a.Eact_TR);
            EXPECT_EQ(b.TransitionEnergyReference, a.TransitionEnergyReference);
            EXPECT_DOUBLE_EQ(b.initialacceptorconfiguration, a.initialacceptorconfiguration);
        }
        // Interface l lies between layer l and layer l + 1, so the last layer has none. Three
        // layers give the interfaces 0 and 1.
        if (l + 1 < ci.numberOfLayers) {
            SCOPED_TRACE("interface");
            const InterfaceParameters& ii = ci.interface[l];
            const InterfaceParameters& io = co.interface[l];
            EXPECT_EQ(io.interfacename, ii.interfacename);
            EXPECT_EQ(io.intrabandTunneling, ii.intrabandTunneling);
            EXPECT_DOUBLE_EQ(io.relativeElectronMass, ii.relativeElectronMass);
            EXPECT_DOUBLE_EQ(io.relativeHoleMass, ii.relativeHoleMass);
            ASSERT_EQ(io.numberOfDefects, ii.numberOfDefects);
            for (int d = 0; d < ii.numberOfDefects; ++d) {
                const InterfaceRecombinationParameters& x = ii.ifdefect[d];
                const InterfaceRecombinationParameters& y = io.ifdefect[d];
                EXPECT_EQ(y.type, x.type);
                EXPECT_DOUBLE_EQ(y.sigma_nleft, x.sigma_nleft);
                EXPECT_DOUBLE_EQ(y.sigma_nright, x.sigma_nright);
                EXPECT_DOUBLE_EQ(y.sigma_pleft, x.sigma_pleft);
                EXPECT_DOUBLE_EQ(y.sigma_pright, x.sigma_pright);
                EXPECT_EQ(y.tunnelingToTrap, x.tunnelingToTrap);
                EXPECT_DOUBLE_EQ(y.relativeElectronMass, x.relativeElectronMass);
                EXPECT_DOUBLE_EQ(y.relativeHoleMass, x.relativeHoleMass);
                EXPECT_EQ(y.energy.distribution, x.energy.distribution);
                EXPECT_EQ(y.energy.energyReference, x.energy.energyReference);
                EXPECT_DOUBLE_EQ(y.energy.Et, x.energy.Et);
                EXPECT_DOUBLE_EQ(y.energy.Ekar, x.energy.Ekar);
                EXPECT_DOUBLE_EQ(y.N, x.N);
            }
        }
    }
}

// Joins the definition-file fixture with a writer as parameter, so each TEST_P below runs once per
// writer and obtains it from GetParam().
class RoundTrip : public DefFileTest, public ::testing::WithParamInterface<DefWriterKind> {};

TEST_P(RoundTrip, GradedFixtureReadsBackFieldForField) {
    // The files the device names lie in their folders, so no warning is due.
    Create("filter/glass.flt", "1 1\n");
    Create("absorption/cigs.abs", "1 1\n");
    InputParameters written = GradedFixture();
    SetGradedFixtureGlobals();
    // Set before the write, because the first header line is made from VERSION and is compared
    // with it after the load.
    VERSION = "VORNA 3.3.03 BRENNIX: Version /opt/vorna/vorna, dated 05-06-2021, 09:07:02";
    AppendRemarksBoxLine("A graded test device");
    const std::string path = Write(written, GetParam());
    EXPECT_TRUE(popups_.empty()) << (popups_.empty() ? "" : popups_[0].message);

    // The load must supply the globals checked below. Without the reset, values left by
    // SetGradedFixtureGlobals could satisfy those checks even if the reader skipped them.
    ResetFileGlobals();
    InputParameters read = Fresh();
    ASSERT_EQ(LoadProblemDefinition(path, read), 1);
    ExpectDevice(written, read);

    // These settings are loaded into globals, not into the parameter set, so ExpectDevice does not
    // see them. The numbers repeat what SetGradedFixtureGlobals sets; a change there needs the
    // same change here.
    EXPECT_EQ(generatieparameters.qeMode, 0);
    EXPECT_DOUBLE_EQ(generatieparameters.qePower, 2.5);
    EXPECT_EQ(NW.sheet, 1);
    EXPECT_EQ(NW.sheetSide, 1);
    EXPECT_EQ(NW.msPoints, 5);
    EXPECT_EQ(NW.polyOrderMiddle, 1);
    EXPECT_EQ(NW.polyOrderEdges, 2);
    EXPECT_EQ(wp.illuminatedFrom, 0);
    EXPECT_EQ(wp.seriesResistanceOn, 1);
    EXPECT_DOUBLE_EQ(wp.seriesResistance, 5e-4);
    EXPECT_EQ(wp.shuntOn, 1);
    EXPECT_DOUBLE_EQ(wp.shuntConductance, 10.0);
    EXPECT_EQ(wp.referencesShown, 1);
    EXPECT_EQ(wp.voltageAppliedTo, 1);
    EXPECT_EQ(wp.cellReference, 0);
    EXPECT_DOUBLE_EQ(Rfront, 0.25);
    EXPECT_DOUBLE_EQ(Tfront, 0.75);
    EXPECT_EQ(IPV_Mode, 1);
    EXPECT_EQ(Generation_Mode, 0);
    // Loading counts as a change of the numerical settings.
    EXPECT_EQ(DefaultParameters.numericalSettingsUnchanged, 0);
    EXPECT_EQ(DefaultParameters.convergenceSettingsUnchanged, 0);

    // The header lines come back as remarks; a new save drops the first two again.
    const auto remarks = GetRemarksBoxLines();
    // An ASSERT, since the lines below index four remarks.
    ASSERT_EQ(remarks.size(), 4u);
    EXPECT_EQ(remarks[0], VERSION + " Problem definition file");
    // rfind with position 0 can match only at the start of the string, so this checks the
    // beginning of the line and leaves open what follows the tab.
    EXPECT_EQ(remarks[1].rfind("last saved by VORNA: \t", 0), 0u);
    EXPECT_EQ(remarks[2], "");
    EXPECT_EQ(remarks[3], "A graded test device");
}

TEST_P(RoundTrip, SecondRoundGivesTheSameFile) {
    // The writer recognises the old header by the version line: a run always has one.
    VERSION = "VORNA 3.3.03 BRENNIX: Version /opt/vorna/vorna, dated 05-06-2021, 09:07:02";
    Create("filter/glass.flt", "1 1\n");
    Create("absorption/cigs.abs", "1 1\n");
    InputParameters written = GradedFixture();
    SetGradedFixtureGlobals();
    const std::string first = Write(written, GetParam(), "first.def");
    InputParameters read = Fresh();
    ASSERT_EQ(LoadProblemDefinition(first, read), 1);
    DefaultParameters.mottSchottkySettingsUnchanged = 0;  // as after the N(W) panel compared them
    const std::string second = Write(read, GetParam(), "second.def");
    // Below the comment lines the files are equal; the third header line came back as an
    // empty remark, so the second file holds two "> " lines after its header.
    auto split = [](const std::string& s, std::string& comments) {
        // Steps over the leading lines that start with '>' and cuts the text there. Each such line
        // has to end in a newline. For "> a\n> \nlayer" the position goes 0, 4, 7, and the body is
        // "layer".
        std::size_t pos = 0;
        while (pos < s.size() && s[pos] == '>') pos = s.find('\n', pos) + 1;
        comments = s.substr(0, pos);
        return s.substr(pos);
    };
    std::string firstComments, secondComments;
    const std::string firstBody = split(Slurp(first), firstComments);
    const std::string secondBody = split(Slurp(second), secondComments);
    // Compared as a plain condition, so a failure does not print both files in full.
    EXPECT_TRUE(firstBody == secondBody);
    // Takes the comments from the first empty remark to their end, so nothing may follow it. If
    // there is no empty remark, find returns npos and substr throws, which fails the test as well.
    EXPECT_EQ(firstComments.substr(firstComments.find("\n> \n")), "\n> \n");
    EXPECT_EQ(secondComments.substr(secondComments.find("\n> \n")), "\n> \n> \n");
}

// Golden files of the graded fixture, one per writer: the format stays as it is, and a file
// written earlier still reads back into the same device. VORNA_WRITE_DEVICE_FILES=1 writes them
// anew after a deliberate change of the format.
TEST_P(RoundTrip, GoldenFileOfTheWriter) {
    Create("filter/glass.flt", "1 1\n");
    Create("absorption/cigs.abs", "1 1\n");
    InputParameters written = GradedFixture();
    SetGradedFixtureGlobals();
    // The golden comparison skips the comment lines, so this text does not have to match the
    // header of the stored file.
    VERSION = "VORNA 3.3.03";
    AppendRemarksBoxLine("Graded fixture of the definition-file tests");
    const std::string text = Slurp(Write(written, GetParam()));
    const std::string golden = std::string(VORNA_TEST_DATA) + "/problemfile/graded_" +
                               (GetParam() == DefWriterKind::SaveProblem ? "saveproblem" : "settings") + ".def";
    // The variable only has to be set; its value is not looked at. The test then continues with
    // the file just written, so the comparison below says little in such a run.
    if (std::getenv("VORNA_WRITE_DEVICE_FILES")) {
        std::filesystem::create_directories(std::string(VORNA_TEST_DATA) + "/problemfile");
        std::ofstream(golden, std::ios::binary) << text;
    }
    // Drops the comment lines at the top, which hold the version and the save line and so may
    // differ between runs without a change of format.
    auto body = [](const std::string& s) {
        std::size_t pos = 0;
        while (pos < s.size() && s[pos] == '>') pos = s.find('\n', pos) + 1;
        return s.substr(pos);
    };
    EXPECT_TRUE(body(Slurp(golden)) == body(text));
    ResetFileGlobals();
    InputParameters read = Fresh();
    // Loads the stored file, not the text just written, to show that the reader still takes files
    // from earlier runs.
    ASSERT_EQ(LoadProblemDefinition(golden, read), 1);
    ExpectDevice(written, read);
}

// A quantity graded on position in a layer of uniform composition keeps both its edge values in
// the parameter set a calculation and a save are made from, and so through a save and a load
// again: the composition being uniform says nothing about a grading over x. Every graded
// quantity of the material, each in turn (law 1, linear; kind 1, position).
TEST_F(DefFileTest, PositionGradedQuantitiesKeepBothEdgesThroughASave) {
    int quantities = 0;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        // The list also holds quantities of other records and ones without a profile. For the
        // rest, q.profile is a pointer to a member, which picks the same quantity in each of the
        // materials below.
        if (q.record != QuantityRecord::Material || q.profile == nullptr) continue;
        SCOPED_TRACE(q.name);
        ++quantities;
        InputParameters written = Fresh();
        written.cellParas.numberOfLayers = 1;
        LayerParameters& layer = written.cellParas.layer[0];
        ASSERT_EQ(layer.composition.law, 0);   // a uniform composition
        Profile& p = layer.material.*q.profile;
        // The checks divide by the left edge value, so it must not be zero. A quantity that starts
        // at 0 gets the edges 1.0 and 0.75.
        const double base = p.valueA != 0.0 ? p.valueA : 1.0;
        const double left = base, right = 0.75 * base;
        p = Graded(1, 1, base, base, base, 1.0, 1.0, left, right);

        ResetFileGlobals();
        const std::string first = Write(written, DefWriterKind::Settings, "first.def");
        InputParameters read = Fresh();
        ASSERT_EQ(LoadProblemDefinition(first, read), 1);
        const Profile& loaded = read.cellParas.layer[0].material.*q.profile;
        // The ratio of the edges shows whether the grading survived without depending on the
        // quantity's unit. A reader that flattened the profile to one value would give 1 instead
        // of 0.75.
        EXPECT_DOUBLE_EQ(loaded.right / loaded.left, 0.75);

        // What the calculation is given, and what the save writes: the device in the editors'
        // units and back.
        CellParameters device;
        // The order matters: device is initialised, filled from the loaded set, then converted
        // back, and the result is taken from the global parameterset1.
        InitialiseCellDefinition(device);
        parameterset1_to_2(device, read);
        parameterset2_to_1(device);
        const Profile& given = parameterset1.cellParas.layer[0].material.*q.profile;
        EXPECT_EQ(given.gradedOn, 1);
        EXPECT_DOUBLE_EQ(given.right / given.left, 0.75);
        // Saves parameterset1 and not read, since saving read would bypass the two conversions
        // under test.
        const std::string second = Write(parameterset1, DefWriterKind::Settings, "second.def");
        InputParameters again = Fresh();
        ASSERT_EQ(LoadProblemDefinition(second, again), 1);
        const Profile& saved = again.cellParas.layer[0].material.*q.profile;
        EXPECT_EQ(saved.law, 1);
        EXPECT_EQ(saved.gradedOn, 1);
        // Dividing first makes the tolerance relative, so it suits large densities and small
        // masses alike: for a loaded 4.0, values from about 3.999996 to 4.000004 pass. It leaves
        // room for rounding in the conversions.
        EXPECT_NEAR(saved.left / loaded.left, 1.0, 1e-6);
        EXPECT_NEAR(saved.right / loaded.right, 1.0, 1e-6);
    }
    // Guards against a filter that lets too little through: with an empty selection the loop would
    // pass without testing anything.
    EXPECT_GE(quantities, 14);
}

INSTANTIATE_TEST_SUITE_P(BothWriters, RoundTrip,
                         ::testing::Values(DefWriterKind::SaveProblem, DefWriterKind::Settings),
                         [](const auto& info) {
                             // Gives the instances readable names, such as
                             // BothWriters/RoundTrip.GoldenFileOfTheWriter/Settings, where the
                             // default would be a number. GoogleTest accepts only letters, digits
                             // and underscores here, and each name must be unique.
                             return info.param == DefWriterKind::SaveProblem ? std::string("SaveProblem")
                                                                             : std::string("Settings");
                         });

}  // namespace

// A new layer's composition line reads back as it was written, by either writer: the layer starts
// graded over the position, as every definition file gives its composition.
TEST_F(DefFileTest, ANewLayersCompositionLineReadsBackAsWritten) {
    for (DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        InputParameters written = Fresh();
        written.cellParas.numberOfLayers = 1;
        InitialiseLayerParameters(written.cellParas.layer[0], 0, 0);
        // A copy taken before the write, so the comparison uses the layer as it was initialised.
        const Profile before = written.cellParas.layer[0].composition;
        ResetFileGlobals();
        const std::string first = Write(written, kind, "first.def");
        InputParameters read = Fresh();
        ASSERT_EQ(LoadProblemDefinition(first, read), 1);
        ExpectProfile(before, read.cellParas.layer[0].composition, "composition");
        // Cuts out the line that starts with "composition", including the newline before it. In
        // "x\ncomposition : 1\ny" the match is at 1 and the next newline at 17, which gives
        // "\ncomposition : 1". The search for the end starts at at + 1 to pass the leading
        // newline. Without such a line the result is empty.
        const auto composition = [](const std::string& text) {
            const std::size_t at = text.find("\ncomposition");
            return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
        };
        const std::string second = Write(read, kind, "second.def");
        // Needed before the comparison, because two files that both lack the line would give two
        // empty strings and count as equal.
        EXPECT_FALSE(composition(Slurp(first)).empty());
        EXPECT_EQ(composition(Slurp(second)), composition(Slurp(first)));
    }
}
