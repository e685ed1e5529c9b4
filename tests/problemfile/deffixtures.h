// Fixture devices and helpers shared by the definition-file tests. Values are chosen so that
// each is written exactly by the number format of its line, so a field read back must equal
// the field written.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/nwsettings.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/deffile.h"
#include "problemfile/defnumbers.h"
#include "problemfile/problem_globals.h"
#include "problemfile/shell.h"
#include "model/globals.h"
#include "mutants.h"
#include "../common/working_folder.h"

namespace deftest {

inline Profile Uniform(double v, int quantity) {
    Profile p;
    p.law = 0;
    p.gradedOn = 2;
    p.valueA = p.valueB = p.par1 = p.left = p.right = v;
    p.par2 = p.par3 = 1.0;
    p.quantity = quantity;
    return p;
}

inline Profile Graded(int law, int gradedOn, double a, double b, double p1, double p2, double p3, double left,
                      double right) {
    Profile p;
    p.law = law;
    p.gradedOn = gradedOn;
    p.valueA = a;
    p.valueB = b;
    p.par1 = p1;
    p.par2 = p2;
    p.par3 = p3;
    p.left = left;
    p.right = right;
    return p;
}

// A fresh parameter set as the constructors leave it.
inline InputParameters Fresh() {
    InputParameters set;
    InitialiseInputParameters(set);
    InitialiseCellDefinition(set.cellParas);
    return set;
}

// The settings that travel with a definition file outside parameter set 1, at their defaults.
inline void ResetFileGlobals() {
    NW = DefaultParameters.nw;
    generatieparameters.qeMode = DefaultParameters.qeMode;
    generatieparameters.qePower = DefaultParameters.qePower;
    generatieparameters.qePhotons = DefaultParameters.qePhotons;
    DefaultParameters.numericalSettingsUnchanged = 1;
    DefaultParameters.convergenceSettingsUnchanged = 1;
    DefaultParameters.mottSchottkySettingsUnchanged = 1;
    wp.illuminatedFrom = 1;
    wp.seriesResistanceOn = 0;
    wp.seriesResistance = 0.0;
    wp.shuntOn = 0;
    wp.shuntConductance = 0.0;
    wp.referencesShown = 0;
    wp.voltageAppliedTo = -1;
    wp.cellReference = 1;
    Rfront = 0.0;
    Tfront = 1.0;
    IPV_Mode = 0;
    Generation_Mode = 0;
    ClearRemarksBox();
}


// Fixture "graded": three layers using every block of the file: graded quantities (over x and
// over y, a grading file), a two-level Gaussian defect with optical capture of both carriers, a
// defect with older cross sections and a correlation energy, a metastable transition, an
// interface with two defects, an interface without defects, absorption from a file, filters on
// both contacts, changed numerical settings with tunnelling switches, series resistance, shunt
// and references.
inline InputParameters GradedFixture() {
    InputParameters set = Fresh();
    ConvergenceParameters& c = set.conv;
    c.clamp_psi = 0.25;
    c.clamp_n = 0.75;
    c.termination_psi = 2.5e-4;
    c.maxiter = 500;
    c.subLoopMaxiter.fill(500);
    c.defectdiscretisations = 9;
    c.widthgauss = 5.5;
    c.TunnelMassChoice = 1;
    c.applyTunnelPaths = 0;
    c.TunnelBtoB_allowed = 1;
    c.Tunneliface_allowed = 1;
    c.maxMeshChanges = 12;
    c.maxNeighbourRatio = 1.75;
    c.recombinationLimit = 2.5e-3;
    c.chargeInFlatband = 0;

    CellParameters& cell = set.cellParas;
    cell.numberOfLayers = 3;
    cell.leftContact.flatband = 0;
    cell.leftContact.recalculate = 0;
    cell.leftContact.Fi_m = 4.8125;
    cell.leftContact.Sn = 1.25e3;
    cell.leftContact.Sp = 2.5e5;
    cell.leftContact.tunnelingToContact = 1;
    cell.leftContact.relativeElectronMass = 0.5;
    cell.leftContact.relativeHoleMass = 0.75;
    cell.leftContact.filterOn = 1;
    cell.leftContact.filterTransmission = 1;
    cell.leftContact.wavelengthIndependent = 0;
    cell.leftContact.filterfile = "glass.flt";
    cell.rightContact.flatband = 1;
    cell.rightContact.recalculate = 0;
    cell.rightContact.Sn = 1e7;
    cell.rightContact.Sp = 1e2;
    cell.rightContact.filterOn = 1;
    cell.rightContact.filterTransmission = 0;
    cell.rightContact.wavelengthIndependent = 1;
    cell.rightContact.filterValue = 0.0625;

    // Layer 1: window with a band gap graded over x and a two-level Gaussian defect.
    LayerParameters& l0 = cell.layer[0];
    l0.name = "window";
    l0.material.thickness = 5e-8;
    l0.composition.gradedOn = 1;
    l0.material.Eg = Graded(1, 1, 3.3, 3.3, 0.0, 0.0, 0.0, 3.25, 3.375);
    l0.material.chi = Uniform(4.45, QUANTITY_CHI);
    l0.material.Nd = Uniform(1e24, QUANTITY_ND);
    l0.material.Na = Uniform(1e19, QUANTITY_NA);
    l0.material.tunnelingInLayer = 1;
    l0.material.m_e = Uniform(0.25, QUANTITY_ME);
    l0.material.absorption.profile = Graded(0, 0, 375.75, 375.75, 0, 1, 1, 375.75, 375.75);
    l0.srhteller = 2;
    for (int i = 0; i < 2; ++i) {
        BulkRecombinationParameters& r = l0.srh[0][i];
        r.type = DEFECTTYPE_DOUBLEDONOR;
        r.numberOfLevels = 2;
        r.energy.distribution = ENERGYDISTR_GAUSS;
        r.energy.Ekar = 0.125;
        r.energy.energyReference = 1;
        r.Nt = Graded(0, 0, 2e22, 2e22, 2e22, 1, 1, 2e22, 2e22);
    }
    l0.srh[0][0].aard = DEFLEVTYPE_2PLUS_PLUS;
    l0.srh[0][1].aard = DEFLEVTYPE_PLUS_0;
    l0.srh[0][0].sigma_n = 1.5e-19;
    l0.srh[0][1].sigma_n = 2.5e-18;
    l0.srh[0][0].sigma_p = 3e-20;
    l0.srh[0][1].sigma_p = 4e-21;
    l0.srh[0][0].energy.Et = 0.5;
    l0.srh[0][1].energy.Et = 0.875;
    OpticalCaptureProperties& e1 = l0.srh[0][1].optCaptElectrons;
    e1.enabled = 1;
    e1.filename = "deep level.opt";
    e1.n = 3.5;
    l0.srh[0][0].optCaptElectrons.n = 2.5;  // level 1 is off but its model values travel too
    OpticalCaptureProperties& h0 = l0.srh[0][0].optCaptHoles;
    h0.enabled = 1;
    h0.fromModel = 1;
    h0.n = 2.75;
    h0.mRatio = 0.5;
    h0.EeffRatio = 1.5;
    h0.Emax = 4.5;
    {
        BulkRecombinationParameters& r = l0.srh[1][0];
        r.type = DEFECTTYPE_ACCEPTOR;
        r.aard = DEFLEVTYPE_0_MIN;
        r.numberOfLevels = 1;
        r.energy.distribution = ENERGYDISTR_UNIFORM;
        r.energy.Ekar = 0.25;
        r.energy.useCorrelationEnergy = 1;
        r.energy.Ecor = 0.05;
        r.energy.degeneracyFactorsOne = 1;
        r.energy.energyReference = 2;
        r.energy.Et = 0.25;
        r.sigma_n = 1e-17;
        r.sigma_p = 1e-18;
        r.Nt = Graded(1, 1, 1e20, 4e20, 1e20, 1, 1, 1e20, 4e20);
    }
    MetaStableDefectParameters& m = l0.metadefect[1];
    m.allowmeta = 1;
    m.layernumber = 0;
    m.Ntotal = Graded(0, 1, 3e21, 3e21, 3e21, 1, 1, 3e21, 3e21);
    m.DonorDefect = 0;
    m.AcceptorDefect = 1;
    m.DonorChargeState = 4;
    m.PhononFrequency = 2.5e12;
    m.MetastabilityType = 1;
    m.ElectronProcess = 2;
    m.HoleProcess = 1;
    m.EactComputed = {1, 1, 0, 0, 0};
    m.sigma_acc_n = 2e-19;
    m.sigma_acc_p = 3e-19;
    m.sigma_don_n = 4e-19;
    m.sigma_don_p = 5e-19;
    m.Eact_EE = 0.125;
    m.Eact_HC = 0.25;
    m.Eact_EC = 0.375;
    m.Eact_HE = 0.5;
    m.Eact_TR = 0.625;
    m.TransitionEnergyReference = 2;
    m.initialacceptorconfiguration = 0.25;

    InterfaceParameters& i0 = cell.interface[0];
    i0.interfacename = "window/absorber";
    i0.intrabandTunneling = 1;
    i0.relativeElectronMass = 0.25;
    i0.relativeHoleMass = 0.5;
    i0.numberOfDefects = 2;
    {
        InterfaceRecombinationParameters& d = i0.ifdefect[0];
        d.type = DEFECTTYPE_ACCEPTOR;
        d.sigma_nleft = 1e-18;
        d.sigma_nright = 2e-18;
        d.sigma_pleft = 3e-18;
        d.sigma_pright = 4e-18;
        d.tunnelingToTrap = 1;
        d.relativeElectronMass = 0.25;
        d.relativeHoleMass = 0.75;
        d.energy.distribution = ENERGYDISTR_SINGLE;
        d.energy.energyReference = 4;
        d.energy.Et = 0.65;
        d.energy.Ekar = 0.1;
        d.N = 1e15;
    }
    {
        InterfaceRecombinationParameters& d = i0.ifdefect[1];
        d.type = DEFECTTYPE_DOUBLEDONOR;
        d.energy.distribution = ENERGYDISTR_GAUSS;
        d.energy.energyReference = 9;
        d.energy.Et = 0.3;
        d.energy.Ekar = 0.05;
        d.N = 2e16;
    }

    // Layer 2: absorber with a composition from a grading file and absorption from a file.
    LayerParameters& l1 = cell.layer[1];
    l1.name = "absorber";
    l1.material.thickness = 2.5e-6;
    l1.composition = Graded(12, 1, 0.0, 1.0, 0.0, 0.0, 0.0, 0.25, 0.5);
    l1.composition.gradingFile = "ga profile.grd";
    l1.compositionMode = 1;
    l1.material.compositionMode = 1;
    l1.material.Eg = Graded(0, 0, 1.0, 1.625, 0.0, 1.0, 1.0, 1.0, 1.625);
    l1.material.eps = Uniform(13.6, QUANTITY_EPS);
    l1.material.Nc = Graded(2, 0, 2.2e24, 2.2e24, 0.0, 0.0, 0.0, 2.2e24, 2.2e24);
    l1.material.mu_n = Uniform(1e-2, QUANTITY_MU_N);
    l1.material.K_rad = Uniform(1e-17, QUANTITY_KRAD);
    l1.material.c_n_auger = Uniform(1e-42, QUANTITY_CN_AUGER);
    l1.material.Na = Graded(4, 1, 2e22, 2e22, 1e21, 1e-7, 2e-7, 1e22, 3e22);
    l1.material.absorption.profile = Graded(0, 0, 1239.98, 762.06, 0, 1, 1, 1239.98, 762.06);
    l1.material.absorption.sourcePureA = 1;
    l1.material.absorption.filePureA = "cigs.abs";
    l1.material.absorption.A_pureA = 0.0;
    l1.material.absorption.B_pureA = 0.0;
    l1.material.absorption.A_pureB = 2.5e7;
    l1.material.absorption.B_pureB = 1.5e3;
    l1.srhteller = 1;
    {
        BulkRecombinationParameters& r = l1.srh[0][0];
        r.type = DEFECTTYPE_NEUTRAL;
        r.numberOfLevels = 1;
        r.energy.Et = 0.6;
        r.Nt = Graded(4, 1, 1e20, 1e21, 1e20, 1e-7, 2e-7, 1e20, 1e21);
    }
    cell.interface[1].interfacename = "absorber/back";

    // Layer 3: a thin layer at one uniform composition.
    LayerParameters& l2 = cell.layer[2];
    l2.name = "back";
    l2.material.thickness = 1e-7;
    l2.composition = Graded(11, 1, 0.375, 0.375, 0.375, 1.0, 1.0, 0.375, 0.375);
    l2.compositionMode = 21;
    l2.material.compositionMode = 21;

    // The peak-to-total ratios that the defect editors keep up to date.
    for (int l = 0; l < cell.numberOfLayers; ++l)
        for (int d = 0; d < cell.layer[l].srhteller; ++d) SetPeakToTotalRatio(cell.layer[l].srh[d][0].energy);

    cell.voltageAppliedTo = 1;
    cell.cellReference = 0;
    cell.voltageSign = -1;
    cell.currentSign = 1;
    return set;
}

// The globals that the graded fixture carries besides parameter set 1.
inline void SetGradedFixtureGlobals() {
    ResetFileGlobals();
    generatieparameters.qeMode = 0;
    generatieparameters.qePower = 2.5;
    NW.sheet = 1;
    NW.sheetSide = 1;
    NW.msPoints = 5;
    NW.polyOrderMiddle = 1;
    NW.polyOrderEdges = 2;
    DefaultParameters.numericalSettingsUnchanged = 0;
    DefaultParameters.convergenceSettingsUnchanged = 0;
    DefaultParameters.mottSchottkySettingsUnchanged = 0;
    wp.illuminatedFrom = 0;
    wp.seriesResistanceOn = 1;
    wp.seriesResistance = 5e-4;
    wp.shuntOn = 1;
    wp.shuntConductance = 10.0;
    wp.referencesShown = 1;
    wp.voltageAppliedTo = 1;
    wp.cellReference = 0;
    Rfront = 0.25;
    Tfront = 0.75;
}

// A temporary folder that is also the program folder of the test, with the captured popups.
class DefFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = OwnTestPath("d");
        std::filesystem::create_directories(dir_ / "filter");
        std::filesystem::create_directories(dir_ / "absorption");
        std::filesystem::create_directories(dir_ / "grading");
        SetProjectDir(dir_.string());
        popups_.clear();
        SetPopupResponder([this](const PopupRequest& r) {
            popups_.push_back(r);
            return PopupAnswer{};
        });
        ErrorMessageMode = ERROR_MODE_SCREEN;
        ResetFileGlobals();
    }
    void TearDown() override {
        SetPopupResponder(nullptr);
        SetProjectDir("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes `set` with the given writer into a file of the test folder and returns its path.
    std::string Write(InputParameters& set, DefWriterKind kind, const std::string& name = "device.def") {
        const std::string path = Path(name);
        int f = OpenFile(path, FileAccess::Write);
        EXPECT_GT(f, 0);
        WriteDefinitionFile(f, set, kind);
        CloseFile(f);
        return path;
    }
    std::string Create(const std::string& name, const std::string& content) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Texts of the popups shown since the start of the test (reports and warnings).
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& p : popups_) out.push_back(p.message);
        return out;
    }
    bool Shown(const std::string& text) const {
        for (const auto& p : popups_)
            if (p.message.find(text) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path dir_;
    std::vector<PopupRequest> popups_;
};

// Lines of a text and back, for the tests that damage files line by line.
inline std::vector<std::string> SplitLines(const std::string& text) { return mutants::Lines(text); }
inline std::string JoinLines(const std::vector<std::string>& lines) { return mutants::Join(lines); }

// Whatever a reader loads from a damaged file must fit the records.
inline void ExpectLayerWithinCapacities(const LayerParameters& layer) {
    ASSERT_GE(layer.srhteller, 0);
    ASSERT_LE(layer.srhteller, MAX_BULK_DEFECTS);
    for (int d = 0; d < layer.srhteller; ++d) {
        const int n = layer.srh[d][0].numberOfLevels;
        ASSERT_GE(n, 1);
        ASSERT_LE(n, MAX_DEFECT_LEVELS);
        for (int i = 0; i < n; ++i) {
            ASSERT_GE(layer.srh[d][i].aard, 0);
            ASSERT_LT(layer.srh[d][i].aard, NDEFLEVTYPE);
        }
    }
}

}  // namespace deftest

