// The batch readers of definition files: the cell part of a file into a cell record of its own,
// and the short cell definition from a file and from a cell, which must agree field for field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deffixtures.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/profileline.h"
#include "problemfile/shortcell.h"
#include "model/globals.h"

namespace {

using namespace deftest;

// The fixture with one more bulk defect whose density is uniform, so that the older density
// lines of the file are the ones that count for it.
InputParameters FixtureWithUniformDefect() {
    InputParameters set = GradedFixture();
    LayerParameters& l1 = set.cellParas.layer[1];
    // srhteller is the number of bulk defects of the layer that count, so raising it to 2 brings
    // srh[1] into play. The first index is the defect and the second its level; with
    // numberOfLevels at 1 only srh[1][0] has to be filled in.
    l1.srhteller = 2;
    BulkRecombinationParameters& r = l1.srh[1][0];
    r.type = DEFECTTYPE_DONOR;
    r.aard = DEFLEVTYPE_PLUS_0;
    r.numberOfLevels = 1;
    r.energy.distribution = ENERGYDISTR_SINGLE;
    r.energy.Et = 0.75;
    r.sigma_n = 2e-18;
    r.sigma_p = 4e-19;
    r.Nt = Uniform(5e20, QUANTITY_NT);
    // The ratio is set from the energy record alone, so the distribution and its energy have to be
    // in the record before this call.
    SetPeakToTotalRatio(r.energy);
    return set;
}

// Law and grading must match exactly, the reals to within the few last bits that EXPECT_DOUBLE_EQ
// allows for the trip through decimal text. The same lines serve for every profile, so only `what`
// tells in a failure which profile differed. The grading file is not compared here; the caller
// does that for the composition.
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

// What ReadCeldefVariableFromDefFile must give for a cell written by the writers: everything of
// the cell but the tunnelling and relative masses of contacts and layers and the initial
// configuration of a transition, which keep the constructor's values.
void ExpectCellOfFile(const CellParameters& in, const CellParameters& out) {
    // The constructor's values, made once per comparison. They are what a field must still hold
    // when the reader passes over its line, whatever the device that was written had there.
    const CellParameters fresh = [] {
        CellParameters c;
        InitialiseCellDefinition(c);
        return c;
    }();
    // The loops below take their bounds from `in`, so a differing count ends the comparison here.
    // An ASSERT in a helper leaves only the helper: the calling test goes on with its next
    // statement.
    ASSERT_EQ(out.numberOfLayers, in.numberOfLayers);
    // Side 0 is the left contact and side 1 the right one. In both, a is what was written, b what
    // was read and f the constructor's contact, so one set of checks serves for the two.
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left contact" : "right contact");
        const ContactParameters& a = side == 0 ? in.leftContact : in.rightContact;
        const ContactParameters& b = side == 0 ? out.leftContact : out.rightContact;
        const ContactParameters& f = side == 0 ? fresh.leftContact : fresh.rightContact;
        EXPECT_EQ(b.flatband, a.flatband);
        EXPECT_EQ(b.recalculate, a.recalculate);
        // A work function is only held to the written one when the contact is not flatband. On
        // reading, a Fi_m line turns flatband off, even after "flatband : 1", as the first case of
        // ContactsFlatbandAndWorkFunction shows.
        if (a.flatband == 0) {
            EXPECT_DOUBLE_EQ(b.Fi_m, a.Fi_m);
        }
        EXPECT_DOUBLE_EQ(b.Sn, a.Sn);
        EXPECT_DOUBLE_EQ(b.Sp, a.Sp);
        EXPECT_EQ(b.filterOn, a.filterOn);
        EXPECT_EQ(b.filterTransmission, a.filterTransmission);
        EXPECT_EQ(b.wavelengthIndependent, a.wavelengthIndependent);
        // The filter is either one value for every wavelength or a file, and only the one that the
        // switch selects is compared. The other may differ without harm to the result.
        if (a.wavelengthIndependent) {
            EXPECT_DOUBLE_EQ(b.filterValue, a.filterValue);
        }
        else EXPECT_EQ(b.filterfile, a.filterfile);
        // These three are held to f and not to a: the reader does not take them from the file. If
        // it learns to read them, the expectation has to move to a, and the `tunnelling` switch of
        // ExpectSummariesAgree has to be looked at with it.
        EXPECT_EQ(b.tunnelingToContact, f.tunnelingToContact);
        EXPECT_DOUBLE_EQ(b.relativeElectronMass, f.relativeElectronMass);
        EXPECT_DOUBLE_EQ(b.relativeHoleMass, f.relativeHoleMass);
    }
    for (int i = 0; i < in.numberOfLayers; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const LayerParameters& a = in.layer[i];
        const LayerParameters& b = out.layer[i];
        EXPECT_EQ(b.name, a.name);
        // Held to the constant 0 and not to the written layer: a layer that comes from a file must
        // not be marked as new, whatever its mark was in memory.
        EXPECT_EQ(b.newLayer, 0);
        EXPECT_DOUBLE_EQ(b.material.thickness, a.material.thickness);
        ExpectProfile(a.composition, b.composition, "composition");
        // Only the file name is compared, without its folder, so a folder put before the name on
        // either side does not count as a difference.
        EXPECT_EQ(FileNamePart(b.composition.gradingFile), FileNamePart(a.composition.gradingFile));
        EXPECT_EQ(b.compositionMode, a.compositionMode);
        EXPECT_EQ(b.material.compositionMode, a.material.compositionMode);
        const MaterialParameters& ma = a.material;
        const MaterialParameters& mb = b.material;
        // Pointers into the two cells, so nothing is copied. The trace gives only the position in
        // this list: 0 is chi, 1 is Eg, 5 is Nd and 14 the absorption profile. A new profile is
        // best added at the end, which leaves these numbers as they are.
        const std::vector<std::pair<const Profile*, const Profile*>> profiles = {
            {&ma.chi, &mb.chi},   {&ma.Eg, &mb.Eg},     {&ma.eps, &mb.eps},       {&ma.Nc, &mb.Nc},
            {&ma.Nv, &mb.Nv},     {&ma.Nd, &mb.Nd},     {&ma.Na, &mb.Na},         {&ma.mu_n, &mb.mu_n},
            {&ma.mu_p, &mb.mu_p}, {&ma.v_th_n, &mb.v_th_n}, {&ma.v_th_p, &mb.v_th_p}, {&ma.K_rad, &mb.K_rad},
            {&ma.c_n_auger, &mb.c_n_auger}, {&ma.c_p_auger, &mb.c_p_auger}, {&ma.absorption.profile, &mb.absorption.profile}};
        for (std::size_t q = 0; q < profiles.size(); ++q)
            ExpectProfile(*profiles[q].first, *profiles[q].second, "material profile " + std::to_string(q));
        EXPECT_EQ(mb.absorption.sourcePureA, ma.absorption.sourcePureA);
        EXPECT_EQ(mb.absorption.sourcePureB, ma.absorption.sourcePureB);
        EXPECT_DOUBLE_EQ(mb.absorption.A_pureA, ma.absorption.A_pureA);
        EXPECT_DOUBLE_EQ(mb.absorption.B_pureA, ma.absorption.B_pureA);
        EXPECT_DOUBLE_EQ(mb.absorption.A_pureB, ma.absorption.A_pureB);
        EXPECT_DOUBLE_EQ(mb.absorption.B_pureB, ma.absorption.B_pureB);
        EXPECT_EQ(mb.absorption.filePureA, ma.absorption.filePureA);
        EXPECT_EQ(mb.absorption.filePureB, ma.absorption.filePureB);
        // Passed over: tunnelling in the layer and its relative masses.
        EXPECT_EQ(mb.tunnelingInLayer, 0);
        ExpectProfile(fresh.layer[i].material.m_e, mb.m_e, "electron mass");

        // With differing counts the loop would compare defects that do not belong together, so the
        // function ends here and the transitions, interfaces and signs after it are not looked at
        // either.
        ASSERT_EQ(b.srhteller, a.srhteller);
        for (int d = 0; d < a.srhteller; ++d) {
            // Level 0 speaks for the whole defect: its count says how many of the level slots are
            // in use, and the slots beyond that count are not compared.
            const int n = a.srh[d][0].numberOfLevels;
            for (int k = 0; k < n; ++k) {
                SCOPED_TRACE("defect " + std::to_string(d) + " level " + std::to_string(k));
                const BulkRecombinationParameters& x = a.srh[d][k];
                const BulkRecombinationParameters& y = b.srh[d][k];
                EXPECT_EQ(y.type, x.type);
                EXPECT_EQ(y.numberOfLevels, x.numberOfLevels);
                // The level's number must be its own index, so the expectation is k and not the
                // number stored in the device that was written.
                EXPECT_EQ(y.levelnumber, k);
                EXPECT_EQ(y.aard, x.aard);
                EXPECT_DOUBLE_EQ(y.sigma_n, x.sigma_n);
                EXPECT_DOUBLE_EQ(y.sigma_p, x.sigma_p);
                EXPECT_DOUBLE_EQ(y.energy.Et, x.energy.Et);
                EXPECT_EQ(y.energy.distribution, x.energy.distribution);
                EXPECT_DOUBLE_EQ(y.energy.Ekar, x.energy.Ekar);
                EXPECT_EQ(y.energy.energyReference, x.energy.energyReference);
                EXPECT_EQ(y.energy.useCorrelationEnergy, x.energy.useCorrelationEnergy);
                // The correlation energy means something only while it is switched on, so a value
                // left behind in a device with the switch off is not asked back from the file.
                if (x.energy.useCorrelationEnergy) {
                    EXPECT_DOUBLE_EQ(y.energy.Ecor, x.energy.Ecor);
                }
                EXPECT_EQ(y.energy.degeneracyFactorsOne, x.energy.degeneracyFactorsOne);
                for (int carrier = 0; carrier < 2; ++carrier) {
                    // A pointer to a member picks the electron or the hole record, so the checks
                    // below are written once: x.*member is the record of the written level,
                    // y.*member that of the level read.
                    auto member = carrier == 0 ? &BulkRecombinationParameters::optCaptElectrons
                                               : &BulkRecombinationParameters::optCaptHoles;
                    // The parameters of the capture model are expected back as soon as one level
                    // of the defect has capture for this carrier. With two levels of which only
                    // the second is enabled, the parameters of both are compared; with neither
                    // enabled, only the two enabled flags are.
                    bool written = false;
                    for (int j = 0; j < n; ++j) written = written || (a.srh[d][j].*member).enabled;
                    const OpticalCaptureProperties& o = x.*member;
                    const OpticalCaptureProperties& p = y.*member;
                    EXPECT_EQ(p.enabled, o.enabled);
                    // A file name is only asked for when capture is on. For a level without
                    // capture the file can hold the word "none" in its place, which is no name to
                    // compare.
                    if (o.enabled) {
                        EXPECT_EQ(p.filename, o.filename);
                    }
                    // This comes after the check of the enabled flag on purpose: without a block
                    // in the file the flag must still be read as off, while the parameters have no
                    // lines to come from.
                    if (!written) continue;
                    EXPECT_EQ(p.fromModel, o.fromModel);
                    EXPECT_DOUBLE_EQ(p.n, o.n);
                    EXPECT_DOUBLE_EQ(p.mRatio, o.mRatio);
                    EXPECT_DOUBLE_EQ(p.EeffRatio, o.EeffRatio);
                    EXPECT_DOUBLE_EQ(p.Emax, o.Emax);
                }
            }
            SCOPED_TRACE("density of defect " + std::to_string(d));
            // The density belongs to the defect as a whole and is kept with level 0. Law, grading
            // and the two ends are compared; for a uniform defect the reader rebuilds the profile
            // from the older Nleft and Nright lines, so the ends are what the file really fixes.
            const Profile& nt = a.srh[d][0].Nt;
            const Profile& got = b.srh[d][0].Nt;
            EXPECT_EQ(got.law, nt.law);
            EXPECT_EQ(got.gradedOn, nt.gradedOn);
            EXPECT_DOUBLE_EQ(got.left, nt.left);
            EXPECT_DOUBLE_EQ(got.right, nt.right);
        }
        // The loop runs over every slot and not only the ones in use, so a transition that appears
        // in a slot the device left empty is caught by the allowmeta check before the rest is
        // skipped.
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            SCOPED_TRACE("transition " + std::to_string(t));
            const MetaStableDefectParameters& x = a.metadefect[t];
            const MetaStableDefectParameters& y = b.metadefect[t];
            EXPECT_EQ(y.allowmeta, x.allowmeta);
            if (!x.allowmeta) continue;
            // The layer number is not compared with the written one: it must be the index of the
            // layer in whose section the transition was read.
            EXPECT_EQ(y.layernumber, i);
            ExpectProfile(x.Ntotal, y.Ntotal, "transition density");
            EXPECT_EQ(y.DonorDefect, x.DonorDefect);
            EXPECT_EQ(y.AcceptorDefect, x.AcceptorDefect);
            EXPECT_EQ(y.DonorChargeState, x.DonorChargeState);
            EXPECT_DOUBLE_EQ(y.PhononFrequency, x.PhononFrequency);
            EXPECT_EQ(y.MetastabilityType, x.MetastabilityType);
            EXPECT_EQ(y.ElectronProcess, x.ElectronProcess);
            EXPECT_EQ(y.HoleProcess, x.HoleProcess);
            EXPECT_EQ(y.EactComputed, x.EactComputed);
            EXPECT_DOUBLE_EQ(y.sigma_acc_n, x.sigma_acc_n);
            EXPECT_DOUBLE_EQ(y.sigma_don_p, x.sigma_don_p);
            EXPECT_DOUBLE_EQ(y.Eact_EE, x.Eact_EE);
            EXPECT_DOUBLE_EQ(y.Eact_TR, x.Eact_TR);
            EXPECT_EQ(y.TransitionEnergyReference, x.TransitionEnergyReference);
            EXPECT_DOUBLE_EQ(y.initialacceptorconfiguration, fresh.layer[i].metadefect[t].initialacceptorconfiguration);
        }
    }
    // Interface i lies between layers i and i + 1, so a device of three layers has interfaces 0
    // and 1. Whatever stands in interface[numberOfLayers - 1] belongs to no pair of layers and is
    // not compared.
    for (int i = 0; i + 1 < in.numberOfLayers; ++i) {
        SCOPED_TRACE("interface " + std::to_string(i));
        const InterfaceParameters& a = in.interface[i];
        const InterfaceParameters& b = out.interface[i];
        EXPECT_EQ(b.interfacename, a.interfacename);
        EXPECT_EQ(b.intrabandTunneling, a.intrabandTunneling);
        EXPECT_DOUBLE_EQ(b.relativeElectronMass, a.relativeElectronMass);
        EXPECT_DOUBLE_EQ(b.relativeHoleMass, a.relativeHoleMass);
        ASSERT_EQ(b.numberOfDefects, a.numberOfDefects);
        for (int j = 0; j < a.numberOfDefects; ++j) {
            const InterfaceRecombinationParameters& x = a.ifdefect[j];
            const InterfaceRecombinationParameters& y = b.ifdefect[j];
            EXPECT_EQ(y.type, x.type);
            EXPECT_DOUBLE_EQ(y.sigma_nleft, x.sigma_nleft);
            EXPECT_DOUBLE_EQ(y.sigma_pright, x.sigma_pright);
            EXPECT_EQ(y.tunnelingToTrap, x.tunnelingToTrap);
            EXPECT_DOUBLE_EQ(y.relativeHoleMass, x.relativeHoleMass);
            EXPECT_EQ(y.energy.distribution, x.energy.distribution);
            EXPECT_EQ(y.energy.energyReference, x.energy.energyReference);
            EXPECT_DOUBLE_EQ(y.energy.Et, x.energy.Et);
            EXPECT_DOUBLE_EQ(y.N, x.N);
            // The total density is the density as entered over the peak-to-total ratio.
            EXPECT_NEAR(y.Ntot * y.energy.peakToTotal, x.N, 1e-9 * x.N);
        }
    }
    EXPECT_EQ(out.voltageAppliedTo, in.voltageAppliedTo);
    EXPECT_EQ(out.cellReference, in.cellReference);
    EXPECT_EQ(out.voltageSign, in.voltageSign);
    EXPECT_EQ(out.currentSign, in.currentSign);
}

// The short definitions of a file and of a cell agree within the counts, on every field the
// file carries. `fromFile` was read from the file; `fromCell` derived from the cell.
// The cell reader passes over tunnelling to the contacts and in the layers, so a summary of a
// cell it read does not carry them: `tunnelling` false leaves them out of the comparison.
void ExpectSummariesAgree(const ShortCellDefinition& fromFile, const ShortCellDefinition& fromCell,
                          bool tunnelling = true) {
    // Beyond this point the counts are known to be equal, so the loops can take their bounds from
    // `fromCell` and index both summaries with them.
    ASSERT_EQ(fromFile.numberOfLayers, fromCell.numberOfLayers);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left contact" : "right contact");
        const ShortContact& a = side == 0 ? fromFile.leftContact : fromFile.rightContact;
        const ShortContact& b = side == 0 ? fromCell.leftContact : fromCell.rightContact;
        EXPECT_EQ(a.flatband, b.flatband);
        EXPECT_EQ(a.filterOn, b.filterOn);
        if (tunnelling) {
            EXPECT_EQ(a.tunnelingToContact, b.tunnelingToContact);
        }
        if (b.filterOn) {   // a contact without a filter writes no filter lines
            EXPECT_EQ(a.wavelengthIndependent, b.wavelengthIndependent);
            EXPECT_EQ(a.filterTransmission, b.filterTransmission);
        }
    }
    for (int i = 0; i < fromCell.numberOfLayers; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const ShortLayer& a = fromFile.layer[i];
        const ShortLayer& b = fromCell.layer[i];
        EXPECT_EQ(a.compositionLaw, b.compositionLaw);
        // A summary keeps no values of a profile, so agreement here means the same law and the
        // same grading; two files that differ only in their numbers would agree as well.
        for (int q = 0; q < NSHORTMATERIALPROFILES; ++q) {
            SCOPED_TRACE("profile " + std::to_string(q));
            EXPECT_EQ(a.materialProfile[q].law, b.materialProfile[q].law);
            EXPECT_EQ(a.materialProfile[q].gradedOn, b.materialProfile[q].gradedOn);
        }
        EXPECT_EQ(a.absorptionLaw, b.absorptionLaw);
        EXPECT_EQ(a.absorptionSourceA, b.absorptionSourceA);
        EXPECT_EQ(a.absorptionSourceB, b.absorptionSourceB);
        if (tunnelling) {
            EXPECT_EQ(a.tunnelingInLayer, b.tunnelingInLayer);
        }
        ASSERT_EQ(a.srhteller, b.srhteller);
        for (int d = 0; d < b.srhteller; ++d) {
            const int n = b.level[d][0].numberOfLevels;
            // These two tell whether the defect has an optical-capture block for electrons and for
            // holes. One enabled level is enough, so the levels have to be gone through once
            // before any of them can be compared.
            bool electronBlock = false;
            bool holeBlock = false;
            for (int k = 0; k < n; ++k) {
                electronBlock = electronBlock || b.level[d][k].electronsEnabled;
                holeBlock = holeBlock || b.level[d][k].holesEnabled;
            }
            for (int k = 0; k < n; ++k) {
                SCOPED_TRACE("defect " + std::to_string(d) + " level " + std::to_string(k));
                const ShortLevel& x = a.level[d][k];
                const ShortLevel& y = b.level[d][k];
                EXPECT_EQ(x.numberOfLevels, y.numberOfLevels);
                EXPECT_EQ(x.distribution, y.distribution);
                // Without an optical-capture block the file summary keeps capture off, from the model.
                EXPECT_EQ(x.electronsEnabled, y.electronsEnabled);
                // With a block the two summaries must agree for every level, the disabled ones
                // included. Without one the file says nothing, so the file summary must hold 1
                // even where the cell in memory holds 0.
                EXPECT_EQ(x.electronsFromModel, electronBlock ? y.electronsFromModel : 1);
                EXPECT_EQ(x.holesEnabled, y.holesEnabled);
                EXPECT_EQ(x.holesFromModel, holeBlock ? y.holesFromModel : 1);
                EXPECT_EQ(x.NtGradedOn, y.NtGradedOn);
                // A gradedOn of 2 marks a uniform density, as in the lines that end in "0 2"
                // before the unit. The law then decides nothing and the two summaries may differ
                // in it.
                if (y.NtGradedOn != 2) {
                    EXPECT_EQ(x.NtLaw, y.NtLaw);
                }
            }
        }
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            SCOPED_TRACE("transition " + std::to_string(t));
            EXPECT_EQ(a.metadefect[t].allowmeta, b.metadefect[t].allowmeta);
            if (!b.metadefect[t].allowmeta) continue;
            EXPECT_EQ(a.metadefect[t].EactComputed, b.metadefect[t].EactComputed);
            EXPECT_EQ(a.metadefect[t].NtotalLaw, b.metadefect[t].NtotalLaw);
            EXPECT_EQ(a.metadefect[t].NtotalGradedOn, b.metadefect[t].NtotalGradedOn);
        }
    }
    for (int i = 0; i + 1 < fromCell.numberOfLayers; ++i) {
        SCOPED_TRACE("interface " + std::to_string(i));
        const ShortInterface& a = fromFile.interface[i];
        const ShortInterface& b = fromCell.interface[i];
        // This holds only for cells whose interfaces have names. An interface with an empty name
        // is named in the summary of the file and not in that of the cell, which
        // AnUnnamedInterfaceIsPresentInTheFileButNotInTheCell tests by itself.
        EXPECT_EQ(a.named, b.named);
        EXPECT_EQ(a.intrabandTunneling, b.intrabandTunneling);
        ASSERT_EQ(a.numberOfDefects, b.numberOfDefects);
        for (int j = 0; j < b.numberOfDefects; ++j) {
            EXPECT_EQ(a.defect[j].distribution, b.defect[j].distribution);
            EXPECT_EQ(a.defect[j].tunnelingToTrap, b.defect[j].tunnelingToTrap);
        }
    }
}

// Writes small definition files for the tests below and feeds them to the two batch readers. The
// popups caught by the base class are where the tests look for the readers' reports.
class CellDefReaderTest : public DefFileTest {
protected:
    // A small file of one layer between two contacts, with `layerLines` after the "layer" line
    // and `tail` after the front contact's lines.
    std::string OneLayer(const std::string& layerLines, const std::string& tail = "working point\n") {
        // The parts are joined as they are, so `layerLines` must end in a line end or the front
        // contact's line is lost in the last of them. It may open sections and even further
        // layers; the front contact then follows the last one. Every call uses the same file name,
        // so a test should read one file before it asks for the next.
        return Create("one.def", "back contact\nflatband : 1\nlayer\nname : absorber\nd : 1.0e-06 [m]\n" + layerLines +
                                     "front contact\nflatband : 1\n" + tail);
    }
};

// ---- a device written by the writers -----------------------------------------------------------

TEST_F(CellDefReaderTest, CellOfAWrittenFileEqualsTheDeviceWritten) {
    // The two writers are separate ways to the same format, so the one reader has to give the same
    // device for both. The fixture and its globals are made anew for each, so nothing of the first
    // round reaches the second.
    for (DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        SCOPED_TRACE(kind == DefWriterKind::SaveProblem ? "save-problem writer" : "settings writer");
        SetGradedFixtureGlobals();
        InputParameters set = FixtureWithUniformDefect();
        const std::string path = Write(set, kind);
        popups_.clear();   // the writer's warnings of files missing from their folders
        // Working-problem state that the reader must leave alone.
        const WorkPoint wpBefore = wp;
        // The state is noted after the file is written and before it is read, so that only a
        // change made by the reader can show up as a difference.
        const int ipvBefore = IPV_Mode;
        const std::vector<std::string> remarksBefore = GetRemarksBoxLines();

        CellParameters cell;
        cell.numberOfLayers = 5;   // a reset record: nothing of this survives
        cell.layer[4].name = "stale";
        ASSERT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
        ExpectCellOfFile(set.cellParas, cell);
        // ExpectCellOfFile looks only at the layers within the count, three here. This checks a
        // slot beyond them: the stale name must be gone, so the reader resets the whole record and
        // not only the layers it fills.
        EXPECT_TRUE(cell.layer[4].name.empty());

        EXPECT_EQ(wp.seriesResistance, wpBefore.seriesResistance);
        EXPECT_EQ(wp.problemname, wpBefore.problemname);
        EXPECT_EQ(IPV_Mode, ipvBefore);
        EXPECT_EQ(GetRemarksBoxLines(), remarksBefore);
        // The popups were cleared after the writing, so a report about the def-file found here
        // could only come from the reader.
        EXPECT_FALSE(Shown("def-file"));
    }
}

TEST_F(CellDefReaderTest, ShortDefinitionOfAFileAgreesWithThatOfTheCell) {
    for (DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        SCOPED_TRACE(kind == DefWriterKind::SaveProblem ? "save-problem writer" : "settings writer");
        InputParameters set = FixtureWithUniformDefect();
        // A second transition, and a defect with optical capture of a second level only from a file.
        set.cellParas.layer[0].metadefect[0] = set.cellParas.layer[0].metadefect[1];
        // Set after the copy, so the first transition does not depend on what the fixture gave the
        // second. The law is 1, which the check of NtotalLaw near the end of this test expects
        // back.
        set.cellParas.layer[0].metadefect[0].Ntotal = Graded(1, 1, 1e21, 1e21, 1e21, 1, 1, 1e21, 2e21);
        set.cellParas.layer[0].metadefect[0].EactComputed = {0, 1, 1, 1, 0};
        const std::string path = Write(set, kind);

        ShortCellDefinition fromFile{};
        ASSERT_EQ(ReadShortCeldefVariableFromDefFile(path, fromFile), 1);

        // From the device in memory, in zero-filled storage as the batch keeps it.
        ShortCellDefinition fromCell{};
        InitialiseShortCellDefinition(fromCell);
        LongToShortCellDefinition(set.cellParas, fromCell);
        ExpectSummariesAgree(fromFile, fromCell);

        // From the cell that the cell reader makes of the same file.
        CellParameters cell;
        // The third way to a summary: file to cell to summary, next to file to summary and device
        // to summary. If only this one disagrees, the cell reader has lost something that the
        // short reader kept.
        ASSERT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
        ShortCellDefinition fromReadCell{};
        InitialiseShortCellDefinition(fromReadCell);
        LongToShortCellDefinition(cell, fromReadCell);
        ExpectSummariesAgree(fromFile, fromReadCell, false);

        // A few fields spelled out, so that agreement is not agreement on empty values.
        EXPECT_EQ(fromFile.numberOfLayers, 3);
        EXPECT_EQ(fromFile.layer[1].compositionLaw, 12);
        EXPECT_EQ(fromFile.layer[1].srhteller, 2);
        // The indices are defect and then level, both from 0, so level[0][1] is the second level
        // of the first defect. Its electron capture is on and comes from a file, hence the 0 for
        // the model.
        EXPECT_EQ(fromFile.layer[0].level[0][1].electronsEnabled, 1);
        EXPECT_EQ(fromFile.layer[0].level[0][1].electronsFromModel, 0);
        EXPECT_EQ(fromFile.layer[0].level[0][0].holesFromModel, 1);
        EXPECT_EQ(fromFile.layer[0].metadefect[0].NtotalLaw, 1);
        EXPECT_EQ(fromFile.layer[0].tunnelingInLayer, 1);
        EXPECT_EQ(fromFile.leftContact.tunnelingToContact, 1);
        EXPECT_EQ(fromFile.interface[0].numberOfDefects, 2);
    }
}

TEST_F(CellDefReaderTest, AnUnnamedInterfaceIsPresentInTheFileButNotInTheCell) {
    InputParameters set = GradedFixture();
    // With three layers, interface 1 is the last one that lies between two layers, so its section
    // is still written to the file.
    set.cellParas.interface[1].interfacename.clear();   // no defects, no tunnelling: the cell panel empties it
    const std::string path = Write(set, DefWriterKind::SaveProblem);
    ShortCellDefinition fromFile{};
    ASSERT_EQ(ReadShortCeldefVariableFromDefFile(path, fromFile), 1);
    ShortCellDefinition fromCell{};
    LongToShortCellDefinition(set.cellParas, fromCell);
    // The file summary goes by the section being there, the cell summary by the name not being
    // empty. Both are right about their source, and a caller that compares the two has to reckon
    // with the difference.
    EXPECT_EQ(fromFile.interface[1].named, 1);
    EXPECT_EQ(fromFile.interface[1].numberOfDefects, 0);
    EXPECT_EQ(fromCell.interface[1].named, 0);
}

// ---- the cell reader on hand-written files ----------------------------------------------------

TEST_F(CellDefReaderTest, ContactsFlatbandAndWorkFunction) {
    struct Case {
        const char* name;
        const char* left;
        const char* right;
        int leftFlatband;
        int rightFlatband;
    };
    // In the first row the left contact reads flatband 1 and then Fi_m, which turns it back to 0,
    // while its right contact has neither line and ends with 1. In the third row Fi_m alone is
    // enough to give 0 on both sides.
    const Case cases[] = {
        {"flatband then Fi_m", "flatband : 1\nFi_m : 4.5\n", "Sn : 1e3\n", 0, 1},
        {"neither line", "Sn : 1e3\n", "Sn : 1e3\n", 1, 1},
        {"Fi_m without flatband", "Fi_m : 4.5\n", "Fi_m : 4.2\n", 0, 0},
        // A flatband line in the left contact stops the rule for the right one, which keeps
        // what its own lines give: the constructor's value without a Fi_m line.
        {"flatband in the left only", "flatband : 0\n", "Sn : 1e3\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "recalculate : 0" follows the left contact's own lines, so it belongs to the left
        // contact in every case. The lines in the table must end in a line end for the same
        // reason.
        const std::string path =
            Create("contacts.def", std::string("back contact\n") + c.left + "recalculate : 0\nlayer\nname : a\n" +
                                       "front contact\n" + c.right + "working point\n");
        CellParameters cell;
        ASSERT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
        EXPECT_EQ(cell.leftContact.flatband, c.leftFlatband);
        EXPECT_EQ(cell.rightContact.flatband, c.rightFlatband);
        EXPECT_EQ(cell.leftContact.recalculate, 0);
    }
}

TEST_F(CellDefReaderTest, DefectTypesLevelsAndLevelTypes) {
    // Three defects, parted by "next". The number of levels stands in brackets after the type, and
    // the lists after it are split at the tabs: entry k goes to level k.
    const std::string path = OneLayer(
        "srhrecombination\n"
        "type : doubleacceptor ( 2 level(s) )\n"
        "leveltype : 0/-\t-/2-\n"
        "sigma_n : 1e-19\t2e-19\n"
        "next\n"
        "type : acceptor\n"
        "leveltype : +/0\n"
        "sigma_n_opt : 3e-21\n"
        "next\n"
        "type : custom multilevel ( 3 level(s) )\n"
        "leveltype : +/0\t0/-\t-/2-\n"
        "Et : 0.1\t0.2\n");
    CellParameters cell;
    ASSERT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
    const LayerParameters& l = cell.layer[0];
    ASSERT_EQ(l.srhteller, 3);
    // The type and the number of levels are put in every level slot, also in those beyond the
    // count, so the loop runs to the capacity. The second defect has no brackets after its type
    // and gets one level.
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
        EXPECT_EQ(l.srh[0][k].type, DEFECTTYPE_DOUBLEACCEPTOR);
        EXPECT_EQ(l.srh[0][k].numberOfLevels, 2);
        EXPECT_EQ(l.srh[1][k].numberOfLevels, 1);
    }
    // The list "0/-", tab, "-/2-" gives the first level the charge step from 0 to minus and the
    // second the step from minus to twice minus. The sigma_n list is dealt out in the same way, so
    // 2e-19 goes to the second level.
    EXPECT_EQ(l.srh[0][0].aard, DEFLEVTYPE_0_MIN);
    EXPECT_EQ(l.srh[0][1].aard, DEFLEVTYPE_MIN_2MIN);
    EXPECT_DOUBLE_EQ(l.srh[0][1].sigma_n, 2e-19);
    // An acceptor's first level is "0/-" whatever its leveltype line says.
    EXPECT_EQ(l.srh[1][0].aard, DEFLEVTYPE_0_MIN);
    // An older cross section is also the first level's capture cross section.
    EXPECT_DOUBLE_EQ(l.srh[1][0].sigma_n_opt, 3e-21);
    EXPECT_DOUBLE_EQ(l.srh[1][0].sigma_n, 3e-21);
    EXPECT_EQ(l.srh[2][0].aard, DEFLEVTYPE_PLUS_0);
    EXPECT_EQ(l.srh[2][1].aard, DEFLEVTYPE_0_MIN);
    EXPECT_EQ(l.srh[2][2].aard, DEFLEVTYPE_MIN_2MIN);
    // A list shorter than the levels gives only the levels it holds.
    EXPECT_DOUBLE_EQ(l.srh[2][1].energy.Et, 0.2);
    EXPECT_DOUBLE_EQ(l.srh[2][2].energy.Et, Fresh().cellParas.layer[0].srh[2][2].energy.Et);
}

TEST_F(CellDefReaderTest, DensityOfAUniformDefectComesFromTheOlderLines) {
    // In a profile line the last two numbers before the unit are the law and what it is graded on:
    // "1 1" for the first defect, "0 2" for the uniform second one. The degeneracy line holds
    // "Nt(x) :" in its middle and must not be taken for a density; if it were, the second defect
    // would end up graded on 1.
    const std::string path = OneLayer(
        "srhrecombination\n"
        "type : neutral ( 1 level(s) )\n"
        "Nt(x) :\t1.0e20\t4.0e20\t1.0e20\t1\t1\t1.0e20\t4.0e20\t1\t1\t[/m^3]\n"
        "profile : linear\nNleft : 9e30\n"   // after a density line the older lines do not count
        "next\n"
        "type : neutral ( 1 level(s) )\n"
        "Nt(uniform) :\t7.0e19\t7.0e19\t7.0e19\t1\t1\t7.0e19\t7.0e19\t0\t2\t[/m^3]\n"
        "degeneracy factors equal one Nt(x) : 1 2 3 4 5 6 7 1 1\n"
        "profile : homogenous\nLkar : 1.0e-06\nNright : 3.0e21\n");
    CellParameters cell;
    ASSERT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
    const LayerParameters& l = cell.layer[0];
    ASSERT_EQ(l.srhteller, 2);
    // The first defect keeps law 1 and its right end of 4e20 from the Nt(x) line. The second has
    // 7e19 in its Nt(uniform) line, and yet its density becomes 3e21, the value of the older
    // Nright line.
    EXPECT_EQ(l.srh[0][0].Nt.law, 1);
    EXPECT_DOUBLE_EQ(l.srh[0][0].Nt.right, 4e20);
    // The uniform defect: its missing Nleft takes Nright, and its profile is rebuilt from them.
    const BulkRecombinationParameters& u = l.srh[1][0];
    EXPECT_EQ(u.energy.degeneracyFactorsOne, 1);
    EXPECT_DOUBLE_EQ(u.Nleft, 3e21);
    EXPECT_DOUBLE_EQ(u.Nt.left, 3e21);
    EXPECT_DOUBLE_EQ(u.Nt.right, 3e21);
    EXPECT_EQ(u.Nt.gradedOn, 2);
}

TEST_F(CellDefReaderTest, LayerKeysBandGapEdgeAbsorptionSelectorAndTransitions) {
    const std::string path = OneLayer(
        "Eg :\t1.5\t1.5\t1.5\t1\t1\t1.5\t1.5\t0\t2\t[eV]\n"
        "eg :\t9\t[eV]\n"   // exact case: passed over
        "absorptionmodel pure A material (y=0) : coefficients A and B\n"
        "A : 2.0e7\n"
        "absorptionmodel : coefficients A and B\n"
        "B : 3.0e3\n"
        "Metastable properties: transition 5\n"
        "DonorDefect : 0\n"
        "Metastable properties: transition 1\n"
        "UserDefined Activation Energies : 1\t0\t1\t0\t1\n"
        "interface properties\n"   // a layer's last interface section: passed over after the last layer
        "interface recombination\n"
        "type : acceptor\n"
        "N : 1e15\n"
        "next\n"
        "type : donor\n"
        "Reference for defect energy : 3\n",
        "working point\nvoltage V applied to : 1\ncell reference system : 0\n");
    CellParameters cell;
    ASSERT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
    const MaterialParameters& m = cell.layer[0].material;
    EXPECT_DOUBLE_EQ(m.Eg.valueA, 1.5);
    // The file has no line for the absorption edge, so it follows from the band gap: 1239.977 /
    // 1.5 is about 826.65. Had the lower-case "eg" line with its 9 been taken, the edge would be
    // about 137.8.
    EXPECT_DOUBLE_EQ(m.absorption.profile.valueA, 1239.977 / 1.5);
    // The selector line decides where the lines after it go. A comes after the one for pure A and
    // is stored there only, so pure B keeps the constructor's value; B comes after the general
    // "absorptionmodel" line and is stored for both.
    EXPECT_DOUBLE_EQ(m.absorption.A_pureA, 2e7);
    EXPECT_DOUBLE_EQ(m.absorption.A_pureB, Fresh().cellParas.layer[0].material.absorption.A_pureB);
    EXPECT_DOUBLE_EQ(m.absorption.B_pureA, 3e3);
    EXPECT_DOUBLE_EQ(m.absorption.B_pureB, 3e3);
    // The section headed "transition 5" is found in slot 0, which its DonorDefect of 0 confirms,
    // and "transition 1" in slot 1. No number in a header may lead to a slot that does not exist.
    const auto& meta = cell.layer[0].metadefect;
    EXPECT_EQ(meta[0].allowmeta, 1);
    EXPECT_EQ(meta[0].DonorDefect, 0);
    EXPECT_EQ(meta[1].allowmeta, 1);
    EXPECT_EQ(meta[1].EactComputed, (std::array<std::int8_t, 5>{1, 0, 1, 0, 1}));
    // The file has one layer, so interface[0] is filled although no second layer follows. Code
    // that runs over i + 1 < numberOfLayers never gets to it.
    const InterfaceParameters& f = cell.interface[0];
    ASSERT_EQ(f.numberOfDefects, 2);
    EXPECT_EQ(f.ifdefect[0].energy.energyReference, 7);   // no reference line before it ended
    EXPECT_EQ(f.ifdefect[1].energy.energyReference, 3);
    EXPECT_EQ(cell.voltageAppliedTo, 1);
    EXPECT_EQ(cell.cellReference, 0);
    // No line of the file gives a sign. They follow from the two working-point lines, here 1 for
    // the contact the voltage is applied to and 0 for the reference; a file without these lines
    // gives 1 for both signs, as the test after this one shows.
    EXPECT_EQ(cell.voltageSign, -1);
    EXPECT_EQ(cell.currentSign, 1);
}

// A file without a layer is no device a batch can calculate: both batch readers refuse it with
// the problem loader's words, naming the file and the line where the layers should have been.
TEST_F(CellDefReaderTest, FilesThatEndEarlyOrHoldNoLayer) {
    struct Case {
        const char* name;
        const char* content;
        int result;
        int layers;
        bool eofReported;
        int noLayerLine;   // the line the no-layer report names (0: no such report)
    };
    const Case cases[] = {
        {"front contact first", "front contact\nflatband : 0\nFi_m : 4.1\nworking point\n", -1, 0, false, 1},
        {"two contacts only (a new device)",
         "back contact\nflatband : 1\n\nfront contact\nflatband : 1\nworking point\n", -1, 0, false, 4},
        {"no layer after the back contact", "back contact\nflatband : 1\n", -1, 0, true, 0},
        {"ends right after working point", "layer\nname : a\nfront contact\nworking point\n", 1, 1, true, 0},
        {"ends inside the working point", "layer\nname : a\nfront contact\nworking point\nilluminated from : left\n", 1, 1,
         false, 0},
        {"ends inside a layer", "back contact\nlayer\nname : a\n", -1, 1, true, 0},
        {"nothing but a comment", "* remark\n", -1, 0, true, 0},
        {"no layer before the bulk defects", "convergence\nmaxiter : 3\nname : x\nsrhrecombination\n", -1, 0, false, 3},
        {"text without a section", "this is\nno definition\n", -1, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Create("early.def", c.content);
        const std::string noLayer = "The def-file holds no \"layer\" line before this line; a device needs at least one "
                                    "layer.\nFile: " + file + ", line " + std::to_string(c.noLayerLine) + "\n";
        popups_.clear();
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(file, cell), c.result);
        EXPECT_EQ(cell.numberOfLayers, c.layers);
        EXPECT_EQ(Shown("The def-file is empty or incomplete."), c.eofReported);
        EXPECT_EQ(Shown(noLayer), c.noLayerLine > 0);
        // A refused file gives exactly one report: the missing layer and the early end are never
        // both shown for the same file.
        if (c.result == -1) {
            EXPECT_EQ(popups_.size(), 1u);
        }

        // Cleared again, or the report of the cell reader would still be there and the check below
        // would pass without one from the short reader.
        popups_.clear();
        ShortCellDefinition summary{};
        EXPECT_EQ(ReadShortCeldefVariableFromDefFile(file, summary), c.result);
        EXPECT_EQ(Shown(noLayer), c.noLayerLine > 0);
    }
    // Without any reference line the signs keep the constructor's values.
    CellParameters cell;
    ASSERT_EQ(ReadCeldefVariableFromDefFile(Create("nosigns.def", "layer\nname : a\nfront contact\nworking point\n"), cell), 1);
    EXPECT_EQ(cell.voltageSign, 1);
    EXPECT_EQ(cell.currentSign, 1);
}

TEST_F(CellDefReaderTest, AFileBeyondTheCapacitiesFailsWithAReportAndNoOverflow) {
    // The texts are built in loops to get past the capacities: eight "layer" sections, and eight
    // bulk defects in one layer. If MAX_LAYERS or MAX_BULK_DEFECTS is raised to eight or more,
    // these counts have to grow too, or the files become acceptable and the test fails.
    std::string eightLayers;
    for (int i = 0; i < 8; ++i) eightLayers += "layer\nname : l" + std::to_string(i) + "\n";
    std::string eightDefects = "layer\nname : a\nsrhrecombination\n";
    for (int i = 0; i < 8; ++i) eightDefects += "type : neutral\nnext\n";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"eight layers", eightLayers + "front contact\nworking point\n"},
        {"eight bulk defects", eightDefects + "front contact\nworking point\n"},
        {"five levels", "layer\nname : a\nsrhrecombination\ntype : custom multilevel ( 5 level(s) )\nfront contact\n"},
        {"optical capture of level 3 of two",
         "layer\nname : a\nsrhrecombination\ntype : custom ( 2 level(s) )\n"
         "optical capture data [electrons]: level 3, x.opt\nfront contact\n"},
        {"four interface defects",
         "layer\nname : a\ninterface recombination\ntype : acceptor\nnext\nnext\nnext\nnext\nlayer\nname : b\n"},
        {"level types below the lowest", "layer\nname : a\nsrhrecombination\ntype : custom ( 3 level(s) )\n"
                                         "leveltype : 2-/3-\nfront contact\n"},
        {"donor defect out of range", "layer\nname : a\nMetastable properties: transition 0\nDonorDefect : 9\nfront contact\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popups_.clear();
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(Create("big.def", c.content), cell), -1);
        EXPECT_TRUE(Shown("Line: \"")) << "no report quoting the line";
        // The counts are checked after a failed read as well. Code that loops up to a count above
        // the capacity would run past the end of the array, so the reader must refuse before it
        // counts the item that does not fit.
        EXPECT_LE(cell.numberOfLayers, MAX_LAYERS);
        EXPECT_LE(cell.layer[0].srhteller, MAX_BULK_DEFECTS);
        ShortCellDefinition summary{};
        // Three cases are put to the cell reader only. They are picked out by their text in the
        // table above, so a case that is renamed there has to be renamed here, or it is also tried
        // on the short reader.
        const bool shortReaderChecks = std::string(c.name) != "level types below the lowest" &&
                                       std::string(c.name) != "donor defect out of range" &&
                                       std::string(c.name) != "optical capture of level 3 of two";
        if (shortReaderChecks) {
            EXPECT_EQ(ReadShortCeldefVariableFromDefFile(Create("big.def", c.content), summary), -1);
            EXPECT_LE(summary.numberOfLayers, MAX_LAYERS);
            EXPECT_LE(summary.layer[0].srhteller, MAX_BULK_DEFECTS);
        }
    }
}

TEST_F(CellDefReaderTest, AFileThatCannotBeOpenedIsReportedWithItsPath) {
    CellParameters cell;
    // A count that is no longer the constructor's, so that the 0 expected below proves the record
    // was reset even though the file could not be opened.
    cell.numberOfLayers = 4;
    const std::string missing = Path("absent.def");
    EXPECT_EQ(ReadCeldefVariableFromDefFile(missing, cell), -1);
    EXPECT_EQ(cell.numberOfLayers, 0);   // the constructor's values
    // An ASSERT and not an EXPECT, because back() on an empty list of popups is undefined.
    ASSERT_FALSE(popups_.empty());
    EXPECT_EQ(popups_.back().title, "Error whilst opening the def-file !");
    EXPECT_NE(popups_.back().message.find("\nfile: " + missing + "\nin ReadCeldefVariableFromDefFile()"),
              std::string::npos);

    ShortCellDefinition summary{};
    summary.numberOfLayers = 3;
    EXPECT_EQ(ReadShortCeldefVariableFromDefFile(missing, summary), -1);
    EXPECT_EQ(summary.numberOfLayers, 0);
    // The popups are not cleared between the two readers, so back() is the short reader's report
    // only because it was added last. The reader's own name in the message tells the two reports
    // apart.
    EXPECT_NE(popups_.back().message.find("in ReadShortCeldefVariableFromDefFile"), std::string::npos);
}

// ---- the short reader on hand-written files ---------------------------------------------------

TEST_F(CellDefReaderTest, ShortReaderKeysAndCases) {
    const std::string path = OneLayer(
        "v_th :\t1e5\t1e5\t1e5\t1\t1\t1e5\t2e5\t1\t1\t[m/s]\n"
        "eg :\t1\t2\t0\t1\t1\t1\t2\t1\t1\t[eV]\n"   // lower case: passed over
        "Na(x) :\t1\t2\t0\t1\t1\t1\t2\t4\t1\t[/m^3]\n"
        "absorptionmodel : from file\n"
        "Tunneling in layer: 1\n"
        "srhrecombination\n"
        "type : custom ( 2 level(s) )\n"
        "energy distribution : GAUSS\n"
        "optical capture data [electrons]: level 2, none\n"
        "next\n"
        "type : custom ( 2 level(s) )\n"
        "VB tailtype: valenceband\n"
        "optical capture data (electrons): level 1, none\n"
        "optical capture data [electrons]: level 2, deep.opt\n"
        "optical capture of electrons, data from model: 1\t0\t\n"
        "Metastable properties: transition 7\n"
        "Nt(x) :\t1\t2\t0\t1\t1\t1\t2\t1\t1\t[1/m3]\n"
        "UserDefined Activation Energies : 1\t1\t0\t0\t1\n"
        "interface properties\n"
        "interfacename : x\n"
        "layer\nname : second\n"
        "interface properties\n"
        "Intraband tunneling : 1\n"
        "interface recombination\n"
        "energy distribution : uniform\n"
        "Tunneling to trap: 1\n"
        "layer\nname : third\n");
    ShortCellDefinition s{};
    ASSERT_EQ(ReadShortCeldefVariableFromDefFile(path, s), 1);
    EXPECT_EQ(s.numberOfLayers, 3);
    const ShortLayer& l = s.layer[0];
    // The single v_th line stands for both carriers and fills the electron and the hole profile.
    // Its last two numbers give law 1 graded on 1.
    EXPECT_EQ(l.materialProfile[SHORT_VTH_N].law, 1);
    EXPECT_EQ(l.materialProfile[SHORT_VTH_P].law, 1);
    EXPECT_EQ(l.materialProfile[SHORT_VTH_P].gradedOn, 1);
    EXPECT_EQ(l.materialProfile[SHORT_EG].gradedOn, 2);   // empty value
    EXPECT_EQ(l.materialProfile[SHORT_NA].law, 4);        // "name" never counts as "Na"
    // An absorptionmodel line that names no pure material sets the source of both, and "from file"
    // is stored as 1.
    EXPECT_EQ(l.absorptionSourceA, 1);
    EXPECT_EQ(l.absorptionSourceB, 1);
    EXPECT_EQ(l.tunnelingInLayer, 1);
    ASSERT_EQ(l.srhteller, 2);
    EXPECT_EQ(l.level[0][3].numberOfLevels, 2);   // in all four levels
    // The distribution is matched without regard to case, since the file has "GAUSS" in capitals.
    // The second defect has no such line at all and gets its distribution from its tail type.
    EXPECT_EQ(l.level[0][0].distribution, ENERGYDISTR_GAUSS);
    EXPECT_EQ(l.level[0][1].electronsEnabled, 0);
    EXPECT_EQ(l.level[1][0].distribution, ENERGYDISTR_VBTAIL);
    // Levels are counted from 1 in the file and from 0 here. The header is accepted with round
    // brackets as well as square ones; "none" leaves capture off, and deep.opt turns it on for the
    // second level. The list "1 0" then says per level whether the data come from the model.
    EXPECT_EQ(l.level[1][0].electronsEnabled, 0);
    EXPECT_EQ(l.level[1][0].electronsFromModel, 1);
    EXPECT_EQ(l.level[1][1].electronsEnabled, 1);
    EXPECT_EQ(l.level[1][1].electronsFromModel, 0);
    EXPECT_EQ(l.metadefect[0].allowmeta, 1);
    EXPECT_EQ(l.metadefect[1].allowmeta, 0);
    // After the header of a transition the Nt(x) line gives the density of the transition, not
    // that of the bulk defect read before it.
    EXPECT_EQ(l.metadefect[0].NtotalGradedOn, 1);
    EXPECT_EQ(l.metadefect[0].EactComputed, (std::array<std::int8_t, 5>{1, 1, 0, 0, 1}));
    // A section with no more than a name makes the interface present but gives it no defect.
    EXPECT_EQ(s.interface[0].named, 1);
    EXPECT_EQ(s.interface[0].numberOfDefects, 0);
    EXPECT_EQ(s.interface[1].named, 1);
    EXPECT_EQ(s.interface[1].intrabandTunneling, 1);
    // The defect counts from the "interface recombination" line on: this one has no type line and
    // is still there, with its distribution and its tunnelling.
    ASSERT_EQ(s.interface[1].numberOfDefects, 1);
    EXPECT_EQ(s.interface[1].defect[0].distribution, ENERGYDISTR_UNIFORM);
    EXPECT_EQ(s.interface[1].defect[0].tunnelingToTrap, 1);
    EXPECT_EQ(s.rightContact.filterTransmission, 1);   // empty value of the front contact
}

}  // namespace
