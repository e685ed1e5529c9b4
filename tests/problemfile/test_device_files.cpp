// The definition files of real devices shipped in data/def: each is made by the save-problem
// writer from the device built here, reads back through the reader, and carries its values in
// SI units (checked through the physics they imply). Set VORNA_WRITE_DEVICE_FILES=1 to write the
// files anew into the source tree after changing a device here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/deffile_panels.h"
#include "deffixtures.h"

namespace {

using namespace deftest;

constexpr double kT300 = 0.025852;  // kT/q at 300 K, V

// One material of a layer, in panel units (cm, cm^-3, cm^2/Vs, cm^2), converted to SI here.
struct Material {
    const char* name;
    double thicknessNm;
    double eps, chi, Eg, NcCm3, NvCm3, muN, muP, NdCm3, NaCm3;
    double absorptionA;  // /(m sqrt(eV))
};

void SetLayer(LayerParameters& layer, const Material& m) {
    layer.name = m.name;
    MaterialParameters& p = layer.material;
    p.thickness = m.thicknessNm * 1e-9;
    p.eps = Uniform(m.eps, QUANTITY_EPS);
    p.chi = Uniform(m.chi, QUANTITY_CHI);
    p.Eg = Uniform(m.Eg, QUANTITY_EG);
    p.Nc = Uniform(m.NcCm3 * 1e6, QUANTITY_NC);
    p.Nv = Uniform(m.NvCm3 * 1e6, QUANTITY_NV);
    p.mu_n = Uniform(m.muN * 1e-4, QUANTITY_MU_N);
    p.mu_p = Uniform(m.muP * 1e-4, QUANTITY_MU_P);
    p.Nd = Uniform(m.NdCm3 * 1e6, QUANTITY_ND);
    p.Na = Uniform(m.NaCm3 * 1e6, QUANTITY_NA);
    p.v_th_n = Uniform(1e5, QUANTITY_VTH_N);
    p.v_th_p = Uniform(1e5, QUANTITY_VTH_P);
    p.m_e = Uniform(1.0, QUANTITY_ME);
    p.m_h = Uniform(1.0, QUANTITY_MH);
    p.K_rad = Uniform(0.0, QUANTITY_KRAD);
    p.c_n_auger = Uniform(0.0, QUANTITY_CN_AUGER);
    p.c_p_auger = Uniform(0.0, QUANTITY_CP_AUGER);
    const double edge = std::round(100.0 * 1239.977 / m.Eg) / 100.0;
    p.absorption.profile = Uniform(edge, QUANTITY_ABSORPTION);
    p.absorption.profile.gradedOn = 0;
    p.absorption.A_pureA = p.absorption.A_pureB = m.absorptionA;
    p.absorption.B_pureA = p.absorption.B_pureB = 0.0;
    layer.composition.gradedOn = 1;
}

// A Gaussian defect at midgap (energy counted from Ei), total density in cm^-3, cross sections
// in cm^2.
void AddMidgapGaussian(LayerParameters& layer, int type, double densityCm3, double sigmaNCm2, double sigmaPCm2) {
    auto& levels = layer.srh[layer.srhteller++];
    for (auto& r : levels) {
        r.type = type;
        r.numberOfLevels = 1;
        r.energy.distribution = ENERGYDISTR_GAUSS;
        r.energy.Ekar = 0.1;
        r.energy.energyReference = 1;
        r.energy.Et = 0.0;
        r.Nt = Uniform(densityCm3 * 1e6, QUANTITY_NT);
        r.Nt.gradedOn = 0;
    }
    levels[0].aard = type == DEFECTTYPE_ACCEPTOR ? DEFLEVTYPE_0_MIN : DEFLEVTYPE_PLUS_0;
    levels[0].sigma_n = sigmaNCm2 * 1e-4;
    levels[0].sigma_p = sigmaPCm2 * 1e-4;
    SetPeakToTotalRatio(levels[0].energy);
}

void FlatBandContacts(CellParameters& cell) {
    for (ContactParameters* c : {&cell.leftContact, &cell.rightContact}) {
        c->flatband = 1;
        c->recalculate = 1;
        c->Sn = 1e5;
        c->Sp = 1e5;
    }
}

// Superstrate CdTe cell: light through the SnO2 front contact (right), CdTe at the back (left).
InputParameters CdTeCell() {
    InputParameters set = Fresh();
    CellParameters& cell = set.cellParas;
    cell.numberOfLayers = 3;
    SetLayer(cell.layer[0], {"CdTe", 4000, 9.4, 4.4, 1.5, 8e17, 1.8e19, 320, 40, 0, 2e14, 1e7});
    SetLayer(cell.layer[1], {"CdS", 25, 10, 4.5, 2.4, 2.2e18, 1.8e19, 100, 25, 1.1e18, 0, 1e7});
    SetLayer(cell.layer[2], {"SnO2", 500, 9, 4.5, 3.6, 2.2e18, 1.8e19, 100, 25, 1e17, 0, 1e7});
    AddMidgapGaussian(cell.layer[0], DEFECTTYPE_DONOR, 2e14, 1e-12, 1e-15);
    AddMidgapGaussian(cell.layer[1], DEFECTTYPE_ACCEPTOR, 1e18, 1e-17, 1e-12);
    AddMidgapGaussian(cell.layer[2], DEFECTTYPE_DONOR, 1e15, 1e-12, 1e-15);
    cell.interface[0].interfacename = "CdTe/CdS";
    cell.interface[1].interfacename = "CdS/SnO2";
    FlatBandContacts(cell);
    // The back contact has a barrier of 0.4 eV for holes: Phi_m = chi + Eg - 0.4.
    cell.leftContact.flatband = 0;
    cell.leftContact.Fi_m = 4.4 + 1.5 - 0.4;
    return set;
}

// Substrate CIGS cell: Mo back contact on the CIGS (left), light through the ZnO (right).
InputParameters CigsCell() {
    InputParameters set = Fresh();
    CellParameters& cell = set.cellParas;
    cell.numberOfLayers = 3;
    SetLayer(cell.layer[0], {"CIGS", 3000, 13.6, 4.5, 1.15, 2.2e18, 1.8e19, 100, 25, 0, 2e16, 1e7});
    // The buffer is that of the CdTe cell: 1.1e18 cm^-3 donors, of which the 1e18 cm^-3 midgap
    // acceptors take all but 1e17 cm^-3. With fewer donors than acceptors the CdS would be
    // insulating in the dark, the junction's electron current would be blocked there (a dark
    // current about a millionth of the cell's current under light) and the Gummel iteration
    // would flip between two states at high forward bias.
    SetLayer(cell.layer[1], {"CdS", 50, 10, 4.2, 2.4, 2.2e18, 1.8e19, 100, 25, 1.1e18, 0, 1e7});
    SetLayer(cell.layer[2], {"ZnO", 200, 9, 4.45, 3.3, 2.2e18, 1.8e19, 100, 25, 1e18, 0, 1e7});
    AddMidgapGaussian(cell.layer[0], DEFECTTYPE_DONOR, 1e14, 5e-13, 1e-15);
    AddMidgapGaussian(cell.layer[1], DEFECTTYPE_ACCEPTOR, 1e18, 1e-17, 1e-12);
    AddMidgapGaussian(cell.layer[2], DEFECTTYPE_DONOR, 1e16, 1e-12, 1e-15);
    cell.interface[0].interfacename = "CIGS/CdS";
    cell.interface[1].interfacename = "CdS/ZnO";
    FlatBandContacts(cell);
    return set;
}

// Crystalline silicon p-n homojunction: p-type base at the back (left), n-type emitter at the
// illuminated front (right), with a midgap recombination centre in the base.
InputParameters SiliconCell() {
    InputParameters set = Fresh();
    CellParameters& cell = set.cellParas;
    cell.numberOfLayers = 2;
    SetLayer(cell.layer[0], {"p-Si base", 100000, 11.9, 4.05, 1.12, 2.8e19, 1.04e19, 1350, 480, 0, 1e16, 3e5});
    SetLayer(cell.layer[1], {"n-Si emitter", 500, 11.9, 4.05, 1.12, 2.8e19, 1.04e19, 1350, 480, 1e18, 0, 3e5});
    for (int l = 0; l < 2; ++l) {
        MaterialParameters& m = cell.layer[l].material;
        m.K_rad = Uniform(4.73e-21, QUANTITY_KRAD);       // 4.73e-15 cm^3/s
        m.c_n_auger = Uniform(2.8e-43, QUANTITY_CN_AUGER); // 2.8e-31 cm^6/s
        m.c_p_auger = Uniform(9.9e-44, QUANTITY_CP_AUGER); // 9.9e-32 cm^6/s
    }
    // Midgap neutral centre: tau = 1 / (sigma v_th N) = 1 / (1e-19 m^2 1e5 m/s 1e18 m^-3) = 100 us.
    auto& levels = cell.layer[0].srh[cell.layer[0].srhteller++];
    for (auto& r : levels) {
        r.type = DEFECTTYPE_NEUTRAL;
        r.numberOfLevels = 1;
        r.energy.distribution = ENERGYDISTR_SINGLE;
        r.energy.energyReference = 1;
        r.energy.Et = 0.0;
        r.Nt = Uniform(1e18, QUANTITY_NT);
        r.Nt.gradedOn = 0;
    }
    levels[0].sigma_n = levels[0].sigma_p = 1e-19;
    SetPeakToTotalRatio(levels[0].energy);
    cell.interface[0].interfacename = "p/n";
    FlatBandContacts(cell);
    return set;
}

struct Device {
    const char* file;
    std::function<InputParameters()> make;
    std::vector<const char*> remarks;
};

const Device kDevices[] = {
    {"CdTe_SnO2_CdS_CdTe.def", CdTeCell,
     {"Thin-film CdTe solar cell, superstrate: glass/SnO2/CdS/CdTe/back contact.",
      "Baseline parameters widely used for modelling such cells; midgap Gaussian defects;",
      "back contact with a 0.4 eV barrier for holes. Light enters through the SnO2 (right) contact."}},
    {"CIGS_ZnO_CdS_CIGS.def", CigsCell,
     {"Thin-film Cu(In,Ga)Se2 solar cell, substrate: Mo/CIGS/CdS/ZnO.",
      "Baseline parameters widely used for modelling such cells; midgap Gaussian defects.",
      "CdS buffer: 1.1e18 cm^-3 donors, compensated down to 1e17 cm^-3 by midgap acceptors.",
      "Light enters through the ZnO (right) contact."}},
    {"Si_pn_homojunction.def", SiliconCell,
     {"Crystalline silicon p-n homojunction: 100 um p-type base (1e16 cm^-3),",
      "0.5 um n-type emitter (1e18 cm^-3), a midgap centre giving 100 us in the base.",
      "Light enters through the emitter (right) contact."}},
};

std::string ShippedPath(const char* file) { return std::string(VORNA_SOURCE_DIR) + "/data/def/" + file; }

// The file without its comment lines (the header carries the date of saving).
std::string Body(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == '>') pos = text.find('\n', pos) + 1;
    return text.substr(pos);
}

class DeviceFiles : public DefFileTest {
protected:
    std::string WriteDevice(const Device& d) {
        ResetFileGlobals();
        VERSION = "VORNA 3.3.03";
        for (const char* r : d.remarks) AppendRemarksBoxLine(r);
        InputParameters set = d.make();
        return Slurp(Write(set, DefWriterKind::SaveProblem, d.file));
    }
};

TEST_F(DeviceFiles, ShippedFilesAreTheWritersOutput) {
    const bool regenerate = std::getenv("VORNA_WRITE_DEVICE_FILES") != nullptr;
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.file);
        const std::string written = WriteDevice(d);
        if (regenerate) {
            std::filesystem::create_directories(std::string(VORNA_SOURCE_DIR) + "/data/def");
            std::ofstream(ShippedPath(d.file), std::ios::binary) << written;
        }
        EXPECT_TRUE(Body(Slurp(ShippedPath(d.file))) == Body(written)) << "run with VORNA_WRITE_DEVICE_FILES=1";
    }
}

TEST_F(DeviceFiles, ShippedFilesReadBackWithTheirDevices) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.file);
        InputParameters out = Fresh();
        popups_.clear();
        ASSERT_EQ(LoadProblemDefinition(ShippedPath(d.file), out), 1);
        EXPECT_TRUE(popups_.empty());
        const InputParameters made = d.make();
        ASSERT_EQ(out.cellParas.numberOfLayers, made.cellParas.numberOfLayers);
        for (int l = 0; l < made.cellParas.numberOfLayers; ++l) {
            const MaterialParameters& a = made.cellParas.layer[l].material;
            const MaterialParameters& b = out.cellParas.layer[l].material;
            EXPECT_EQ(out.cellParas.layer[l].name, made.cellParas.layer[l].name);
            EXPECT_DOUBLE_EQ(b.thickness, a.thickness);
            EXPECT_DOUBLE_EQ(b.Eg.valueA, a.Eg.valueA);
            EXPECT_DOUBLE_EQ(b.Nd.valueA, a.Nd.valueA);
            EXPECT_DOUBLE_EQ(b.Na.valueA, a.Na.valueA);
            EXPECT_DOUBLE_EQ(b.mu_n.valueA, a.mu_n.valueA);
            EXPECT_EQ(out.cellParas.layer[l].srhteller, made.cellParas.layer[l].srhteller);
        }
        EXPECT_EQ(GetRemarksBoxLines().size(), 3u + d.remarks.size());
    }
}

// The values are in SI units: silicon's intrinsic density and the built-in voltage of the
// junction, computed from what the file holds, are those of silicon.
TEST_F(DeviceFiles, SiliconFileHoldsSiliconInSIUnits) {
    InputParameters out = Fresh();
    ASSERT_EQ(LoadProblemDefinition(ShippedPath("Si_pn_homojunction.def"), out), 1);
    const MaterialParameters& base = out.cellParas.layer[0].material;
    const MaterialParameters& emitter = out.cellParas.layer[1].material;
    const double ni = std::sqrt(base.Nc.valueA * base.Nv.valueA) * std::exp(-base.Eg.valueA / (2 * kT300));
    EXPECT_GT(ni, 3e15);   // about 1e10 cm^-3 = 1e16 m^-3
    EXPECT_LT(ni, 3e16);
    const double vbi = kT300 * std::log(base.Na.valueA * emitter.Nd.valueA / (ni * ni));
    EXPECT_GT(vbi, 0.75);
    EXPECT_LT(vbi, 0.95);
    // Minority-carrier lifetime of the base from its recombination centre: 100 us.
    const BulkRecombinationParameters& c = out.cellParas.layer[0].srh[0][0];
    const double tau = 1.0 / (c.sigma_n * base.v_th_n.valueA * c.Nt.valueA);
    EXPECT_NEAR(tau, 1e-4, 1e-9);
    // Diffusion length in the base exceeds its thickness (a good cell): L = sqrt(kT/q mu tau).
    EXPECT_GT(std::sqrt(kT300 * base.mu_n.valueA * tau), base.thickness);
}

}  // namespace
