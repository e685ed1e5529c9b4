// Graded profiles: end values, point tables, grading files with their keys, positions and
// shared ranges, end values of layers, and the graded quantities on a hand-made mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "optics_fixture.h"
#include "physics/edgevalues.h"
#include "physics/gradedmesh.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "problemfile/editgrading.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "physics/profile_conversions.h"

namespace {

// The edit copy with `layers` layers of the given thicknesses (um, user units).
void EditDevice(std::vector<double> thicknesses)
{
    InitialiseCellDefinition(current_cell);
    current_cell.numberOfLayers = static_cast<int>(thicknesses.size());
    for (size_t i = 0; i < thicknesses.size(); ++i) {
        InitialiseLayerParameters(current_cell.layer[i], static_cast<int>(i), 0);
        current_cell.layer[i].material.thickness = thicknesses[i];
        UpdateThicknessInProfiles_Layer(current_cell.layer[i]);
    }
}

Profile& FileProfile(int layer, int quantity, const std::string& file)
{
    Profile& p = *SelectGradingProfile(layer, quantity);
    p.law = GRADING_FILE;
    p.gradedOn = 1;
    p.gradingFile = file;
    p.fileState = 0;
    p.layer = layer;
    p.quantity = quantity;
    return p;
}

// The layer's composition linear in x from `left` to `right`.
void LinearComposition(LayerParameters& layer, double left, double right)
{
    layer.composition.law = GRADING_LINEAR;
    layer.composition.gradedOn = 1;
    layer.composition.left = left;
    layer.composition.right = right;
}

std::vector<double> At(Profile& p, std::vector<double> x, int setEnds = 1)
{
    std::vector<double> y(x.size(), -7.0);
    interpolation(p, x.data(), y.data(), setEnds, static_cast<int>(x.size()));
    return y;
}

} // namespace

TEST(Interpolation, EndValuesByLaw)
{
    Profile p;
    p.gradedOn = 1;
    p.left = 1.0;
    p.right = 3.0;
    p.law = GRADING_LINEAR;
    EXPECT_EQ(At(p, {0.0, 0.5, 1.0}), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(At(p, {0.0, 1.0, 2.0}), (std::vector<double>{1.0, 2.0, 3.0}));
    // One point, or coinciding points: the left value everywhere, and the ends set to it.
    auto single = At(p, {0.4}, 0);
    EXPECT_EQ(single[0], 1.0);
    EXPECT_EQ(p.right, 1.0);
    p.right = 3.0;
    p.law = GRADING_UNIFORM_B;
    EXPECT_EQ(At(p, {0.2, 0.2}, 0), (std::vector<double>{3.0, 3.0}));
    // Law 0 sets the ends even without setEnds; law 7 never does.
    Profile u;
    u.valueA = 5.0;
    u.valueB = 9.0;
    At(u, {0.0, 1.0}, 0);
    EXPECT_EQ(u.left, 5.0);
    EXPECT_EQ(u.right, 5.0);
    Profile a;
    a.law = GRADING_ALPHA;
    a.valueA = 2.0;
    a.valueB = 4.0;
    EXPECT_EQ(At(a, {0.5}, 1)[0], 3.0);
    EXPECT_EQ(a.left, 0.0);
    // An unknown law writes nothing.
    Profile bad;
    bad.law = 17;
    EXPECT_EQ(At(bad, {0.5})[0], -7.0);
}

TEST(Interpolation, PointTable)
{
    Profile p;
    p.law = GRADING_POINT_TABLE;
    p.xlist = {1.0, 2.0, 4.0};
    p.ylist = {10.0, 20.0, 40.0};
    p.nlist = 3;
    EXPECT_EQ(At(p, {0.0, 1.5, 3.0, 4.0, 5.0}), (std::vector<double>{10.0, 15.0, 30.0, 40.0, 40.0}));
    Profile empty;
    empty.law = GRADING_POINT_TABLE;
    EXPECT_EQ(At(empty, {1.0})[0], -7.0); // nothing read outside the table
}

TEST(GradingFile, DefaultsAndAbsolutePositionsInTheSecondLayer)
{
    TempFolder dir;
    EditDevice({1.0, 1.0});
    Profile& nd = FileProfile(1, QUANTITY_ND, dir.Write("nd.grd", "Nd profile\n0 1e22\n1 1e24\n"));
    // Points from the left side of the device, then from the left side of the layer.
    auto y = At(nd, {1.0, 1.5, 2.0});
    EXPECT_NEAR(y[0], 1e22, 1e10);
    EXPECT_NEAR(y[1], 1e23, 1e11); // logarithmic by default for a density
    EXPECT_NEAR(y[2], 1e24, 1e12);
    EXPECT_EQ(nd.logInterpolation, 1);
    EXPECT_EQ(nd.relativePositions, 0);
    EXPECT_EQ(nd.sharedRange, 0);
    EXPECT_EQ(nd.fileState, 2);
    auto z = At(nd, {0.0, 0.5, 1.0});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(z[i], y[i], 1e-9 * y[i]);
    Profile& eg = FileProfile(0, QUANTITY_EG, dir.Write("eg.grd", "0 1.0\n1 1.4\n"));
    EXPECT_NEAR(At(eg, {0.0, 0.5, 1.0})[1], 1.2, 1e-12); // linear for a band gap
}

TEST(GradingFile, KeysAnywhereInAnyCase)
{
    TempFolder dir;
    EditDevice({2.0});
    Profile& nd = FileProfile(0, QUANTITY_ND, dir.Write("nd.grd", "0 1e22\n1 1e24\nINTERPOLATION: LINear\nPosition: REL\n"));
    auto y = At(nd, {0.0, 1.0, 2.0}); // relative: the table covers the whole 2 um
    EXPECT_EQ(nd.logInterpolation, 0);
    EXPECT_EQ(nd.relativePositions, 1);
    EXPECT_NEAR(y[1], 5.05e23, 1e12);
    EXPECT_NEAR(y[2], 1e24, 1e12);
}

TEST(GradingFile, UnsortedFileGivesZerosAndNamesThePair)
{
    ReportCapture reports;
    TempFolder dir;
    EditDevice({2.0});
    Profile& nd = FileProfile(0, QUANTITY_ND, dir.Write("bad.grd", "0 1\n1 2\n1 3\n2 4\n"));
    EXPECT_EQ(At(nd, {0.0, 1.0, 2.0}), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_TRUE(reports.Contains("Error whilst reading gradingfile"));
    EXPECT_TRUE(reports.Contains("position values should be given in an increasing order.\n"
                                 "value[2]=1.000000 should be larger than value[1]=1.000000!"));
}

TEST(GradingFile, MissingFileKeepsThePointsAndStopsTheStage)
{
    ReportCapture reports;
    TempFolder dir;
    EditDevice({2.0});
    Profile& nd = FileProfile(0, QUANTITY_ND, dir.Path("absent.grd"));
    EXPECT_EQ(At(nd, {0.0, 1.0}), (std::vector<double>{-7.0, -7.0}));
    EXPECT_TRUE(reports.Contains("No useful data available in"));
    // Setting up a calculation of the device refuses it, which stops the stage.
    std::map<std::string, GradingFileTable> files;
    EXPECT_FALSE(ReadGradingFiles(current_cell, files));
}

// A calculation reads its grading files when it is set up: a solve evaluates the tables, so a
// file that changes or goes away afterwards changes nothing until the next set-up.
TEST(GradingFile, CalculationReadsItsFilesWhenSetUp)
{
    ReportCapture reports;
    TempFolder dir;
    const std::string file = dir.Write("nd.grd", "position: rel\ninterpolation: lin\n0 1e22\n1 3e22\n");
    EditDevice({2.0});
    FileProfile(0, QUANTITY_ND, file);
    std::map<std::string, GradingFileTable> files;
    ASSERT_TRUE(ReadGradingFiles(current_cell, files));
    ASSERT_EQ(files.count(file), 1u);
    const GradingFileTable& t = files.at(file);
    EXPECT_EQ(t.x, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(t.keys.position, 1);
    EXPECT_EQ(t.keys.interpolation, 0);
    EXPECT_EQ(t.keys.range, -1);

    dir.Write("nd.grd", "0 5e22\n1 5e22\n");   // changed on disk after the set-up
    Profile copy = current_cell.layer[0].material.Nd;   // as parameter set 3 holds it
    GradingDevice device{&current_cell, 1.0};
    device.files = &files;
    std::vector<double> x = {0.0, 1.0, 2.0}, y(3);
    interpolation(copy, x.data(), y.data(), 1, 3, device);
    const double expected[3] = {1e22, 2e22, 3e22};
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(y[i], expected[i]) << i;
    EXPECT_TRUE(reports.texts.empty());

    // Without the tables (the editors) the file is read as it is now.
    Profile fresh = current_cell.layer[0].material.Nd;
    interpolation(fresh, x.data(), y.data(), 1, 3, GradingDevice{&current_cell, 1.0});
    for (double v : y) EXPECT_NEAR(v, 5e22, 1e-12 * 5e22);
}

TEST(GradingFile, SharedRangeAcrossThreeLayers)
{
    TempFolder dir;
    EditDevice({1.0, 2.0, 1.0});
    const std::string file = dir.Write("shared.grd", "range: shared\ninterpolation: lin\n0 0\n4 4e22\n");
    for (int i = 0; i < 3; ++i) {
        Profile& p = FileProfile(i, QUANTITY_ND, file);
        p.sharedRange = 1;
    }
    Profile& middle = *SelectGradingProfile(1, QUANTITY_ND);
    auto y = At(middle, {1.0, 2.0, 3.0}); // positions within the run from its left side
    EXPECT_NEAR(y[0], 1e22, 1.0);
    EXPECT_NEAR(y[2], 3e22, 1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SelectGradingProfile(i, QUANTITY_ND)->firstLayer, 0) << i;
        EXPECT_EQ(SelectGradingProfile(i, QUANTITY_ND)->lastLayer, 2) << i;
    }
    // The middle layer leaves the file: its neighbours become runs of their own.
    middle.law = GRADING_LINEAR;
    Profile& left = *SelectGradingProfile(0, QUANTITY_ND);
    left.fileState = 0;
    At(left, {0.0, 1.0});
    EXPECT_EQ(middle.sharedRange, 0);
    EXPECT_EQ(left.firstLayer, 0);
    EXPECT_EQ(left.lastLayer, 0);
    // Names differing in case do not share; a band gap never shares.
    Profile a = *SelectGradingProfile(2, QUANTITY_ND), b = a;
    b.gradingFile[b.gradingFile.size() - 1] = 'D';
    EXPECT_EQ(IsSharingGradingFilePossibleBetweenProfiles(a, b), 0);
    Profile eg = a;
    eg.quantity = QUANTITY_EG;
    SetSharedGradingFileParameters(eg);
    EXPECT_EQ(eg.sharedRange, 0);
}

TEST(GradingFile, CalculationUsesItsOwnDeviceAndLeavesTheEditCopy)
{
    TempFolder dir;
    EditDevice({1.0, 1.0}); // the edit copy says 1 um layers ...
    const std::string file = dir.Write("nd.grd", "position: rel\n0 1e22\n1 3e22\n");
    Profile& edit = FileProfile(1, QUANTITY_ND, file);
    const Profile before = edit;
    InitialiseInputParameters(parameterset1);
    CellParameters& calc = parameterset1.cellParas; // ... the device computed has 2 um layers (SI)
    calc.numberOfLayers = 2;
    for (int i = 0; i < 2; ++i) calc.layer[i].material.thickness = 2e-6;
    calc.layer[1].material.Nd = before;
    Profile copy = before; // a copy like parameter set 3's
    std::vector<double> x = {2.0, 3.0, 4.0}, y(3);
    interpolation(copy, x.data(), y.data(), 1, 3, GradingDevice{&calc, 1e6});
    EXPECT_NEAR(y[1], std::sqrt(3.0) * 1e22, 1e8); // the middle of the 2 um layer (logarithmic)
    EXPECT_EQ(edit.fileState, before.fileState);
    EXPECT_EQ(edit.firstLayer, before.firstLayer);
    EXPECT_EQ(edit.gradingFile, before.gradingFile);
}

TEST(EdgeValues, CompositionAndPositionGrading)
{
    TempFolder dir;
    EditDevice({2.0});
    LayerParameters& layer = current_cell.layer[0];
    LinearComposition(layer, 0.2, 0.6);
    Profile& eg = layer.material.Eg;
    eg.law = GRADING_LINEAR;
    eg.gradedOn = 0;
    eg.valueA = 1.0;
    eg.valueB = 2.0;
    RecalculateLeftRightValues(layer, QUANTITY_EG);
    EXPECT_NEAR(eg.left, 1.2, 1e-12);
    EXPECT_NEAR(eg.right, 1.6, 1e-12);
    EXPECT_EQ(eg.valueA, 1.0);
    EXPECT_EQ(eg.valueB, 2.0);

    Profile& nd = layer.material.Nd; // a file in SI units shown in cm^-3
    nd.law = GRADING_FILE;
    nd.gradedOn = 1;
    nd.gradingFile = dir.Write("nd.grd", "0 1e22\n1 2e22\n2 3e22\n");
    RecalculateLeftRightValues(layer, QUANTITY_ND);
    EXPECT_NEAR(nd.left, 1e16, 1e4);
    EXPECT_NEAR(nd.right, 3e16, 1e4);

    // Composition from a file: its ends, then a quantity at those compositions.
    layer.composition.law = GRADING_FILE;
    layer.composition.gradingFile = dir.Write("y.grd", "0 0.1\n2 0.5\n");
    layer.composition.fileState = 0;
    RecalculateLeftRightValues(layer, QUANTITY_EG);
    EXPECT_NEAR(layer.composition.left, 0.1, 1e-12);
    EXPECT_NEAR(layer.composition.right, 0.5, 1e-12);
    EXPECT_NEAR(eg.left, 1.1, 1e-12);
    EXPECT_NEAR(eg.right, 1.5, 1e-12);

    // Uniform quantities follow a uniform composition law; ids 0 and 21 change nothing.
    Profile& chi = layer.material.chi;
    chi.gradedOn = 2;
    chi.valueA = 4.0;
    chi.valueB = 4.4;
    chi.left = chi.right = 0.0;
    layer.composition.law = GRADING_UNIFORM_B;
    RecalculateLeftRightValues(layer, QUANTITY_CHI);
    EXPECT_EQ(chi.left, 4.4);
    // In a graded composition a uniform quantity is evaluated at the local composition: its ends are
    // its values at the composition's ends, for a uniform law its one value.
    layer.composition.law = GRADING_LINEAR;
    chi.law = GRADING_UNIFORM;
    chi.left = chi.right = 7.0;
    RecalculateLeftRightValues(layer, -1);
    EXPECT_EQ(chi.left, 4.0);
    EXPECT_EQ(chi.right, 4.0);
    chi.law = GRADING_LINEAR;
    RecalculateLeftRightValues(layer, -1);
    EXPECT_NEAR(chi.left, 4.04, 1e-12);
    EXPECT_NEAR(chi.right, 4.2, 1e-12);
    const LayerParameters copy = layer;
    RecalculateLeftRightValues(layer, 0);
    RecalculateLeftRightValues(layer, 21);
    EXPECT_EQ(layer.material.Eg.left, copy.material.Eg.left);
}

// Every graded quantity of a layer, graded each way, with end values that contradict its grading: one
// derivation gives the ends of the grading. The layer is 2 um thick, its composition linear in x from
// 0.2 to 0.6.
TEST(EdgeValues, EveryGradedQuantityEveryKindOfGrading)
{
    TempFolder dir;
    EditDevice({2.0});
    LayerParameters& layer = current_cell.layer[0];
    LinearComposition(layer, 0.2, 0.6);
    layer.srhteller = 1;
    layer.srh[0][0].numberOfLevels = 1;
    layer.srh[0][0].Nt.quantity = QUANTITY_NT;
    layer.metadefect[1].Ntotal.quantity = QUANTITY_NT;
    const std::string file = dir.Write("q.grd", "position: abs\n0 3\n2 5\n");

    std::vector<std::pair<std::string, Profile*>> graded;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (Profile* p = MaterialProfile(layer.material, q)) graded.emplace_back(q.name, p);
    graded.emplace_back("absorption", &layer.material.absorption.profile);
    graded.emplace_back("Nt", &layer.srh[0][0].Nt);
    graded.emplace_back("Ntotal", &layer.metadefect[1].Ntotal);
    ASSERT_EQ(graded.size(), 19u);

    for (auto& [name, p] : graded) {
        // On the position, uniform: the left value throughout, whatever the right end says.
        p->law = GRADING_UNIFORM;
        p->gradedOn = 1;
        p->left = 3.0;
        p->right = 9.0;
        DeriveLayerEndValues(layer, EditGradingDevice());
        EXPECT_EQ(p->right, 3.0) << name << " on the position";

        // On the composition, linear: the values at 0.2 and 0.6.
        p->law = GRADING_LINEAR;
        p->gradedOn = 0;
        p->valueA = 3.0;
        p->valueB = 5.0;
        p->left = p->right = 9.0;
        DeriveLayerEndValues(layer, EditGradingDevice());
        EXPECT_NEAR(p->left, 0.8 * 3.0 + 0.2 * 5.0, 1e-12) << name << " on the composition";
        EXPECT_NEAR(p->right, 0.4 * 3.0 + 0.6 * 5.0, 1e-12) << name << " on the composition";

        // From a grading file on the position (SI values, shown in the quantity's own unit).
        p->law = GRADING_FILE;
        p->gradedOn = 1;
        p->gradingFile = file;
        p->fileState = 0;
        p->left = p->right = 9.0;
        DeriveLayerEndValues(layer, EditGradingDevice());
        const double unit = QuantityFactor_m_To_cm(p->quantity);
        EXPECT_NEAR(p->left, 3.0 * unit, 1e-9 * unit) << name << " from a file";
        EXPECT_NEAR(p->right, 5.0 * unit, 1e-9 * unit) << name << " from a file";

        // A grading file that is not there: nothing is reported here (the calculation that reads it
        // reports it) and the ends stay.
        ResetWorstOutcome();
        p->gradingFile = dir.Path("missing.grd");
        p->fileState = 0;
        p->left = p->right = 9.0;
        DeriveLayerEndValues(layer, EditGradingDevice());
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << name;
        EXPECT_EQ(p->left, 9.0) << name;
        p->law = GRADING_UNIFORM;
        p->gradedOn = 2;
    }
}

namespace {

// Two layers of 1 um on 11 + 11 points meeting at a double point, in SI units.
void TwoLayerMesh(SlabDevice& dev)
{
    CellParameters& cell = parameterset1.cellParas;
    cell.numberOfLayers = 2;
    InitialiseLayerParameters(cell.layer[1], 1, 0);
    cell.layer[0].material.thickness = cell.layer[1].material.thickness = 1e-6;
    cell.layer[1].material.Eg.valueA = cell.layer[1].material.Eg.valueB = 1.5;
    CalculationParameters& cp = parameterset3;
    cp.number_of_layers = 2;
    for (int L = 0; L < 2; ++L) {
        const MaterialParameters& m = cell.layer[L].material;
        cp.composition_profile[L] = cell.layer[L].composition;
        cp.Eg_profile[L] = m.Eg;
        cp.chi_profile[L] = m.chi;
        cp.eps_profile[L] = m.eps;
        cp.Nc_profile[L] = m.Nc;
        cp.Nv_profile[L] = m.Nv;
        cp.v_th_n_profile[L] = m.v_th_n;
        cp.v_th_p_profile[L] = m.v_th_p;
        cp.mu_n_profile[L] = m.mu_n;
        cp.mu_p_profile[L] = m.mu_p;
        cp.m_e_profile[L] = m.m_e;
        cp.m_h_profile[L] = m.m_h;
        cp.K_rad_profile[L] = m.K_rad;
        cp.c_n_auger_profile[L] = m.c_n_auger;
        cp.c_p_auger_profile[L] = m.c_p_auger;
        cp.Nd_profile[L] = m.Nd;
        cp.Na_profile[L] = m.Na;
    }
    Mesh& mesh = dev.cv.mesh;
    SizeMesh(mesh, 22);
    mesh.n_layers = 2;
    for (int L = 0; L < 2; ++L) {
        mesh.first_point[L] = 11 * L;
        mesh.last_point[L] = 11 * L + 10;
        mesh.layer_points[L] = 11;
        for (int i = 0; i < 11; ++i) {
            const int k = 11 * L + i;
            mesh.x_um[k] = L + 0.1 * i;
            mesh.x_m[k] = 1e-6 * mesh.x_um[k];
            mesh.x[k] = mesh.x_m[k] / 2e-6;
        }
    }
    schaal.length = 2e-6;
    schaal.density = {1e21, 1e22, 1, 1, 1, 1, 1};
}

} // namespace

TEST(GradedMesh, InterfacePointsCarryTheirOwnLayer)
{
    SlabDevice dev(2e-6, 22);
    TwoLayerMesh(dev);
    parameterset3.Fi_m_left = 4.8;
    Full_x_Dependence(dev.cv);
    const PointMaterial& mat = dev.cv.mat;
    EXPECT_EQ(mat.Eg_x[10], 1.2); // the left point of the interface
    EXPECT_EQ(mat.Eg_x[11], 1.5); // the right point
    EXPECT_DOUBLE_EQ(mat.Nc_x[5], 1e25 / 1e21);
    EXPECT_DOUBLE_EQ(mat.Nc_x[15], 1e25 / 1e22);
    EXPECT_DOUBLE_EQ(mat.doping_x[15], 0.0);
    EXPECT_DOUBLE_EQ(mat.Nd_x[15], 1e21 / 1e22);
    EXPECT_DOUBLE_EQ(mat.vth_n_x[3], 1e5 / schaal.velocity);
    EXPECT_DOUBLE_EQ(mat.Dn_x[3], 0.005 * 0.0259);
    EXPECT_DOUBLE_EQ(mat.theta_n_x[3], 0.0); // uniform layer: its own maxima
    EXPECT_DOUBLE_EQ(mat.theta_p_x[15], 0.0);
    // n p / Fn Fp = Nc Nv exp(-Eg / kT): the density factors carry the intrinsic density.
    for (int k : {4, 17}) {
        EXPECT_NEAR(mat.n_coef_x[k] * mat.p_coef_x[k],
                    mat.Nc_x[k] * mat.Nv_x[k] * std::exp(-mat.Eg_x[k] / 0.0259), 1e-12 * mat.Nc_x[k] * mat.Nv_x[k]);
    }
}

TEST(GradedMesh, TemperatureAndDensityFromAFile)
{
    TempFolder dir;
    SlabDevice dev(2e-6, 22);
    TwoLayerMesh(dev);
    parameterset3.kT = 0.0259 * 350.0 / 300.0;
    Profile& nd = parameterset3.Nd_profile[1];
    nd.law = GRADING_FILE;
    nd.gradedOn = 1;
    nd.layer = 1;
    nd.quantity = QUANTITY_ND;
    nd.gradingFile = dir.Write("nd.grd", "interpolation: lin\n0 2e22\n1 4e22\n");
    Full_x_Dependence(dev.cv);
    const double r = 350.0 / 300.0;
    EXPECT_NEAR(dev.cv.mat.Nc_x[3], 1e25 * r * std::sqrt(r) / 1e21, 1e-9);
    EXPECT_NEAR(dev.cv.mat.Nd_x[11], 2.0, 1e-12); // the file's m^-3 over N_i = 1e22
    EXPECT_NEAR(dev.cv.mat.Nd_x[16], 3.0, 1e-12);
    EXPECT_NEAR(dev.cv.mat.Nd_x[21], 4.0, 1e-12);
    // A defect density of 1e21 m^-3 from a file in a layer scaled by 1e21: Nt = 1.
    BulkRecombinationParameters level;
    level.layernumber = 0;
    level.energy.peakToTotal = 1.0;
    level.Nt.law = GRADING_FILE;
    level.Nt.gradedOn = 1;
    level.Nt.quantity = QUANTITY_NT;
    level.Nt.gradingFile = dir.Write("nt.grd", "0 1e21\n1 1e21\n");
    RecData rd;
    rd.Nt.assign(dev.cv.mesh.n_points, 0.0);
    Full_Nt_x_Dependence(dev.cv, level, rd, 1.0);
    for (int k = 0; k <= 10; ++k) EXPECT_NEAR(rd.Nt[k], 1.0, 1e-12) << k;
    EXPECT_EQ(rd.Nt[11], 0.0);
}

// A material quantity graded linearly on position runs along its line over the layer, whatever
// the composition does there (uniform here): every stored value, whatever its normalisation
// factor, is the left one times 1 + t at the fraction t of the layer when right = 2 left.
TEST(GradedMesh, EveryQuantityGradedOnPositionFollowsItsLine)
{
    using ProfileArray = std::array<Profile, MAX_LAYERS> CalculationParameters::*;
    const struct {
        const char* name;
        ProfileArray profile;
        PointValues PointMaterial::*stored;
    } cases[] = {
        {"chi", &CalculationParameters::chi_profile, &PointMaterial::chi_x},
        {"Eg", &CalculationParameters::Eg_profile, &PointMaterial::Eg_x},
        {"eps", &CalculationParameters::eps_profile, &PointMaterial::eps_x},
        {"Nc", &CalculationParameters::Nc_profile, &PointMaterial::Nc_x},
        {"Nv", &CalculationParameters::Nv_profile, &PointMaterial::Nv_x},
        {"v_th_n", &CalculationParameters::v_th_n_profile, &PointMaterial::vth_n_x},
        {"v_th_p", &CalculationParameters::v_th_p_profile, &PointMaterial::vth_p_x},
        {"mu_n", &CalculationParameters::mu_n_profile, &PointMaterial::Dn_x},
        {"mu_p", &CalculationParameters::mu_p_profile, &PointMaterial::Dp_x},
        {"m_e", &CalculationParameters::m_e_profile, &PointMaterial::m_e_x},
        {"m_h", &CalculationParameters::m_h_profile, &PointMaterial::m_h_x},
        {"K_rad", &CalculationParameters::K_rad_profile, &PointMaterial::K_rad_x},
        {"c_n_auger", &CalculationParameters::c_n_auger_profile, &PointMaterial::c_n_auger_x},
        {"c_p_auger", &CalculationParameters::c_p_auger_profile, &PointMaterial::c_p_auger_x},
        {"Nd", &CalculationParameters::Nd_profile, &PointMaterial::Nd_x},
        {"Na", &CalculationParameters::Na_profile, &PointMaterial::Na_x},
    };
    for (const auto& c : cases) {
        SlabDevice dev(2e-6, 22);
        TwoLayerMesh(dev);
        Profile& p = (parameterset3.*c.profile)[1];
        const double left = p.valueA != 0.0 ? p.valueA : 1e21;
        p.law = GRADING_LINEAR;
        p.gradedOn = 1;
        p.left = left;
        p.right = 2.0 * left;
        Full_x_Dependence(dev.cv);
        const PointValues& v = dev.cv.mat.*c.stored;
        const Mesh& m = dev.cv.mesh;
        for (int k = 11; k <= 21; ++k) {
            const double t = (m.x_um[k] - m.x_um[11]) / (m.x_um[21] - m.x_um[11]);
            EXPECT_NEAR(v[k], v[11] * (1.0 + t), 1e-12 * std::fabs(v[11])) << c.name << " at point " << k;
        }
        EXPECT_NE(v[11], 0.0) << c.name;
        // The end values of the calculation's profile stay those of the layer.
        EXPECT_DOUBLE_EQ(p.left, left) << c.name;
        EXPECT_DOUBLE_EQ(p.right, 2.0 * left) << c.name;
    }
}
