// Conversion of a device between user units and SI units, the numerical defaults of parameter
// set 1, and the choice of the Mott-Schottky permittivity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "model/conversion.h"
#include "model/parameters.h"
#include "model/generation_record.h"
#include "model/globals.h"

namespace {

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultValues();
        InitialiseInputParameters(parameterset1);
        device = std::make_unique<CellParameters>();
        InitialiseParameterset2(*device);
    }

    // A device of two layers in user units with a defect, a metastable transition and an
    // interface defect in use.
    void MakeTwoLayerDevice()
    {
        device->numberOfLayers = 2;
        LayerParameters& l0 = device->layer[0];
        l0.srhteller = 1;
        l0.material.compositionMode = 1;  // graded: nothing made uniform
        BulkRecombinationParameters& level = l0.srh[0][0];
        level.spatialProfile = 1;
        level.Lkar = 0.3;
        level.Nleft = 2e14;
        level.Nright = 4e14;
        level.Nt.law = 13;
        level.Nt.nlist = 2;
        level.Nt.xlist = {0.0, 1.0};
        level.Nt.ylist = {1e14, 2e14};
        AllocateOpticalCaptureProperties(level.optCaptElectrons, 2);
        level.optCaptElectrons.sigmas = {1e-16, 2e-16};
        level.optCaptElectrons.wavelengths = {800.0, 900.0};
        l0.metadefect[0].allowmeta = 1;
        device->interface[0].numberOfDefects = 1;
        device->layer[1].material.compositionMode = 1;
        for (int i = 0; i < 2; ++i) {
            device->layer[i].material.thickness = 2.0;  // um
            UpdateThicknessInProfiles_Layer(device->layer[i]);
        }
    }

    std::unique_ptr<CellParameters> device;
};

TEST_F(ConversionTest, DefaultDeviceInUserUnits)
{
    EXPECT_EQ(device->numberOfLayers, 0);
    EXPECT_DOUBLE_EQ(device->leftContact.Sn, 1e5);   // 1e3 m/s
    EXPECT_DOUBLE_EQ(device->rightContact.Sn, 1e7);  // 1e5 m/s
    // Layers beyond the layers in use are not converted: they keep the SI defaults.
    EXPECT_DOUBLE_EQ(device->layer[0].material.thickness, 2e-6);
}

TEST_F(ConversionTest, FactorTableRoundTrips)
{
    MakeTwoLayerDevice();
    struct Field {
        const char* name;
        std::function<double(const CellParameters&)> get;
        double factor;
    };
    const Field fields[] = {
        {"thickness", [](const CellParameters& c) { return c.layer[0].material.thickness; }, 1e-6},
        {"v_th_n", [](const CellParameters& c) { return c.layer[0].material.v_th_n.left; }, 0.01},
        {"Nc", [](const CellParameters& c) { return c.layer[0].material.Nc.valueA; }, 1e6},
        {"Nd", [](const CellParameters& c) { return c.layer[1].material.Nd.right; }, 1e6},
        {"mu_p", [](const CellParameters& c) { return c.layer[1].material.mu_p.left; }, 1e-4},
        {"K_rad", [](const CellParameters& c) { return c.layer[0].material.K_rad.left; }, 1e-6},
        {"c_n_auger", [](const CellParameters& c) { return c.layer[0].material.c_n_auger.right; }, 1e-12},
        {"A_pureA", [](const CellParameters& c) { return c.layer[0].material.absorption.A_pureA; }, 100.0},
        {"sigma_n", [](const CellParameters& c) { return c.layer[0].srh[0][0].sigma_n; }, 1e-4},
        {"optical sigma",
         [](const CellParameters& c) { return c.layer[0].srh[0][0].optCaptElectrons.sigmas[1]; }, 1e-4},
        {"Lkar", [](const CellParameters& c) { return c.layer[0].srh[0][0].Lkar; }, 1e-6},
        {"Nleft", [](const CellParameters& c) { return c.layer[0].srh[0][0].Nleft; }, 1e6},
        {"Nt point table", [](const CellParameters& c) { return c.layer[0].srh[0][0].Nt.ylist[1]; }, 1e6},
        {"sigma_acc_n", [](const CellParameters& c) { return c.layer[0].metadefect[0].sigma_acc_n; }, 1e-4},
        {"Ntotal", [](const CellParameters& c) { return c.layer[0].metadefect[1].Ntotal.left; }, 1e6},
        {"interface sigma", [](const CellParameters& c) { return c.interface[0].ifdefect[0].sigma_pright; }, 1e-4},
        {"interface N", [](const CellParameters& c) { return c.interface[0].ifdefect[0].Ntot; }, 1e4},
        {"Sp", [](const CellParameters& c) { return c.rightContact.Sp; }, 0.01},
        // Not converted: the same number in both systems.
        {"Eg", [](const CellParameters& c) { return c.layer[0].material.Eg.left; }, 1.0},
        {"eps", [](const CellParameters& c) { return c.layer[0].material.eps.left; }, 1.0},
        {"legacy sigma", [](const CellParameters& c) { return c.layer[0].srh[0][0].sigma_n_plus; }, 1.0},
        {"Fi_m", [](const CellParameters& c) { return c.leftContact.Fi_m; }, 1.0},
        {"optical wavelength",
         [](const CellParameters& c) { return c.layer[0].srh[0][0].optCaptElectrons.wavelengths[0]; }, 1.0},
    };
    parameterset2_to_1(*device);
    auto back = std::make_unique<CellParameters>();
    InitialiseCellDefinition(*back);
    parameterset1_to_2(*back, parameterset1);
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        const double user = f.get(*device);
        EXPECT_NEAR(f.get(parameterset1.cellParas), user * f.factor, 1e-12 * std::abs(user * f.factor));
        EXPECT_NEAR(f.get(*back), user, 1e-12 * std::abs(user));
    }
    // Profiles carry the thickness of their record's length unit.
    EXPECT_NEAR(parameterset1.cellParas.layer[0].material.Eg.thickness, 2e-6, 1e-20);
    EXPECT_DOUBLE_EQ(back->layer[0].material.Eg.thickness, 2.0);
    // Positions of a point table are not densities.
    EXPECT_DOUBLE_EQ(parameterset1.cellParas.layer[0].srh[0][0].Nt.xlist[1], 1.0);
}

TEST_F(ConversionTest, UniformCompositionTakesThePureMaterial)
{
    MakeTwoLayerDevice();
    MaterialParameters& m = device->layer[1].material;
    m.compositionMode = 20;
    m.Eg.valueA = 1.0;
    m.Eg.valueB = 1.5;
    m.Eg.left = 1.1;
    m.Eg.right = 1.4;
    m.eps.left = 8.0;
    m.eps.right = 9.0;
    m.eps.valueB = 13.0;
    m.Nd.gradedOn = 1;  // graded on position: kept
    m.Nd.left = 1e15;
    m.Nd.valueB = 7e15;
    parameterset2_to_1(*device);
    const MaterialParameters& si = parameterset1.cellParas.layer[1].material;
    EXPECT_DOUBLE_EQ(si.Eg.left, 1.5);
    EXPECT_DOUBLE_EQ(si.Eg.right, 1.5);
    EXPECT_DOUBLE_EQ(si.eps.left, 8.0);
    EXPECT_DOUBLE_EQ(si.eps.right, 9.0);
    EXPECT_DOUBLE_EQ(si.Nd.left, 1e21);

    m.compositionMode = 0;
    parameterset2_to_1(*device);
    EXPECT_DOUBLE_EQ(parameterset1.cellParas.layer[1].material.Eg.right, 1.0);
}

TEST_F(ConversionTest, HomogeneousDefectHasEqualSideDensities)
{
    MakeTwoLayerDevice();
    device->layer[0].srh[0][0].spatialProfile = 0;
    parameterset2_to_1(*device);
    const BulkRecombinationParameters& level = parameterset1.cellParas.layer[0].srh[0][0];
    EXPECT_DOUBLE_EQ(level.Nright, level.Nleft);
    EXPECT_DOUBLE_EQ(level.Nleft, 2e20);
}

TEST_F(ConversionTest, MetaModeFollowsTheDevice)
{
    MakeTwoLayerDevice();
    parameterset2_to_1(*device);
    EXPECT_EQ(META_Mode, 1);
    device->layer[0].metadefect[0].allowmeta = 0;
    parameterset2_to_1(*device);
    EXPECT_EQ(META_Mode, 0);
}

// Sets the doping (Nd - Na, user units) and permittivity of both edges of a layer.
void SetLayer(CellParameters& c, int i, double doping, double eps)
{
    MaterialParameters& m = c.layer[i].material;
    m.Nd.left = m.Nd.right = doping > 0 ? doping : 0.0;
    m.Na.left = m.Na.right = doping < 0 ? -doping : 0.0;
    m.eps.left = m.eps.right = eps;
}

TEST_F(ConversionTest, OneLayerDeviceTakesItsRightSide)
{
    device->numberOfLayers = 1;
    SetLayer(*device, 0, -1e16, 12.0);
    NWSettings nw;
    SelectEpsilonForMottSchottky(*device, nw);
    EXPECT_EQ(nw.sheet, 0);
    EXPECT_EQ(nw.sheetSide, +1);
    EXPECT_DOUBLE_EQ(nw.epsilon, 12.0);
    EXPECT_EQ(nw.dopingType, 0);
}

TEST_F(ConversionTest, JunctionSideWithTheSmallestChargeIsChosen)
{
    // n+ / p / n: the first junction's lightly doped p side has the smallest eps x doping,
    // and the second junction (p / n) is a candidate too.
    device->numberOfLayers = 3;
    SetLayer(*device, 0, 1e18, 10.0);
    SetLayer(*device, 1, -1e15, 11.0);
    SetLayer(*device, 2, 1e14, 13.0);
    NWSettings nw;
    SelectEpsilonForMottSchottky(*device, nw);
    EXPECT_EQ(nw.sheet, 2);       // layer 2's left side: 13 x 1e14 < 11 x 1e15
    EXPECT_EQ(nw.sheetSide, -1);
    EXPECT_DOUBLE_EQ(nw.epsilon, 13.0);
    EXPECT_EQ(nw.dopingType, 1);

    SetLayer(*device, 2, 1e17, 13.0);
    SelectEpsilonForMottSchottky(*device, nw);
    // Now the p layer's left side at the first junction; its right side at the second
    // junction carries as much charge and does not replace it.
    EXPECT_EQ(nw.sheet, 1);
    EXPECT_EQ(nw.sheetSide, -1);
    EXPECT_EQ(nw.dopingType, 0);
}

TEST_F(ConversionTest, ConversionChoosesASheetWhenNoneIsValid)
{
    MakeTwoLayerDevice();
    SetLayer(*device, 0, -1e16, 9.0);
    SetLayer(*device, 1, 1e18, 7.0);
    NW.sheet = -1;
    parameterset2_to_1(*device);
    EXPECT_EQ(NW.sheet, 0);
    EXPECT_EQ(NW.sheetSide, +1);
    EXPECT_DOUBLE_EQ(NW.epsilon, 9.0);

    NW.sheet = 1;  // a valid choice is kept, its permittivity refreshed
    NW.sheetSide = -1;
    parameterset2_to_1(*device);
    EXPECT_EQ(NW.sheet, 1);
    EXPECT_DOUBLE_EQ(NW.epsilon, 7.0);
}

TEST(NumericalSettings, DefaultsAndFlags)
{
    SetDefaultValues();
    auto set = std::make_unique<InputParameters>();
    set->problemname = "old.def";
    set->cellParas.numberOfLayers = 3;
    InitialiseInputParameters(*set);
    EXPECT_TRUE(set->problemname.empty());
    EXPECT_EQ(set->cellParas.numberOfLayers, 0);
    for (int limit : set->conv.subLoopMaxiter) {
        EXPECT_EQ(limit, 1000);
    }
    EXPECT_EQ(set->conv.defectdiscretisations, 7);
    EXPECT_EQ(set->conv.iterationMethod, 11);
    EXPECT_DOUBLE_EQ(set->conv.maxNeighbourRatio, 1.6);
    EXPECT_EQ(NW.sheet, -1);
    EXPECT_EQ(NW.msPoints, 3);

    DefaultParameters.mottSchottkySettingsUnchanged = 0;
    DefaultParameters.convergenceSettingsUnchanged = 0;
    DefaultParameters.numericalSettingsUnchanged = 0;
    ConvergenceParameters conv;
    conv.maxiter = 5;
    InitialiseConvergenceParameters(conv);
    EXPECT_EQ(conv.maxiter, 1000);
    EXPECT_EQ(DefaultParameters.convergenceSettingsUnchanged, 1);
    EXPECT_EQ(DefaultParameters.numericalSettingsUnchanged, 1);
    EXPECT_EQ(DefaultParameters.mottSchottkySettingsUnchanged, 0);
    InitialiseInputParameters(*set);
    EXPECT_EQ(DefaultParameters.mottSchottkySettingsUnchanged, 1);
}

} // namespace

// ---- the rule of a unit conversion ------------------------------------------------------------------------

namespace {

// `typed` with its decimal point moved by k places (the number a file of the other unit holds), read.
double MovedTyped(const std::string& typed, int k)
{
    const std::size_t e = typed.find('e');
    const int exponent = (e == std::string::npos ? 0 : std::atoi(typed.c_str() + e + 1)) + k;
    return std::strtod((typed.substr(0, e) + "e" + std::to_string(exponent)).c_str(), nullptr);
}

}  // namespace

// A value typed with 1 to 7 significant digits in a unit a power of ten from the other converts to the
// double nearest its decimal moved (the number a file writes with the typed digits) and back to the very
// double typed: the products (2.123456 * 1e-6, 0.0123457 * 1e-3, ...) lie a bit off that number.
TEST(UnitRule, TypedDigitsConvertOnTheirDecimalForm)
{
    const struct {
        const char* unit;
        double factor;
        int k;
    } units[] = {{"um", 1e-6, -6}, {"nm in um", 1e-3, -3}, {"cm2", 1e-4, -4}, {"cm/s", 0.01, -2},
                 {"/cm3", 1e6, 6}, {"/cm2", 1e4, 4},      {"cm6/s", 1e-12, -12}, {"1/cm", 100.0, 2}};
    const char* typed[] = {"3", "2.5", "1.23", "4.321", "7.6543", "2.12345", "2.123456", "0.0123457",
                           "9.999999", "1.1", "0.3", "123.4567", "5e-7", "-4.7", "1e17", "3.000001e-15"};
    int productsOff = 0;
    for (const auto& u : units)
        for (const char* t : typed) {
            SCOPED_TRACE(std::string(t) + " " + u.unit);
            const double user = std::strtod(t, nullptr);
            const double si = ToSI(user, u.factor);
            EXPECT_EQ(si, MovedTyped(t, u.k));
            EXPECT_EQ(FromSI(si, u.factor), user);
            if (user * u.factor != si) ++productsOff;
        }
    // The table holds values whose plain product is off the typed number, or it shows nothing.
    EXPECT_GT(productsOff, 10);
}

// A number a file gives in SI units, of 15 to 17 digits, is kept as the user value that converts back to
// it: saved again it is the number read. Where no user value converts to it, the one kept converts to a
// number that, read again, gives the same user value: a second save is the first.
TEST(UnitRule, FileValuesComeBackToTheBitOrSettleAtTheFirstSave)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30), digits(15, 17);
    int exact = 0, total = 0;
    for (const double factor : {1e-6, 1e-4, 0.01, 1e6, 1e4, 1e-12, 100.0})
        for (int i = 0; i < 20000; ++i) {
            char text[40];
            std::snprintf(text, sizeof text, "%.*e", digits(random) - 1, mantissa(random) * std::pow(10.0, exponent(random)));
            const double read = std::strtod(text, nullptr);
            const double kept = FromSI(read, factor);
            const double saved = ToSI(kept, factor);
            ++total;
            if (saved == read) {
                ++exact;
                continue;
            }
            SCOPED_TRACE(std::string(text) + " with factor " + std::to_string(factor));
            ASSERT_EQ(FromSI(saved, factor), kept);
            ASSERT_EQ(ToSI(FromSI(saved, factor), factor), saved);
        }
    // The user unit's doubles are as dense as SI's over half of each binade: most numbers come back.
    EXPECT_GT(exact, total / 2);
}

// A value of many digits (the program's own sums) converts as the exact product rounded once, and a
// factor that is no power of ten by the product.
TEST(UnitRule, ValuesOfManyDigitsAndOtherFactorsConvertByTheProduct)
{
    const double sum = 0.1 + 0.2;  // 0.30000000000000004
    EXPECT_EQ(ToSI(sum, 1e-6), sum / 1e6);
    EXPECT_EQ(ToSI(sum, 1e6), sum * 1e6);
    EXPECT_EQ(FromSI(ToSI(sum, 1e-6), 1e-6), sum);
    EXPECT_EQ(ToSI(2.5, 2.54), 2.5 * 2.54);
    EXPECT_EQ(ToSI(2.123456, 2.54), 2.123456 * 2.54);
    EXPECT_EQ(FromSI(2.123456 * 2.54, 2.54) * 2.54, 2.123456 * 2.54);
    EXPECT_EQ(ToSI(0.0, 1e-6), 0.0);
    EXPECT_EQ(FromSI(0.0, 1e-6), 0.0);
    EXPECT_TRUE(std::isinf(ToSI(HUGE_VAL, 1e-6)));
    EXPECT_TRUE(std::isnan(FromSI(std::nan(""), 1e-6)));
}
