// Material files: a layer saved with its thickness, doping and defects loads back identical; the
// material at a composition y takes an absorption file made for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "deffixtures.h"
#include "physics/absorption.h"
#include "problemfile/linereader.h"
#include "problemfile/material.h"
#include "model/globals.h"
#include "model/quantities.h"

namespace {

using namespace deftest;
namespace fs = std::filesystem;

// A layer in user units whose values are written exactly by the formats of the file.
LayerParameters RichLayer() {
    LayerParameters l;
    InitialiseLayerParameters(l, 1, 0);
    l.layernumber = 1;
    MaterialParameters& m = l.material;
    m.name = "CdTe absorber";
    m.thickness = 2.5;
    m.Eg = Graded(1, 0, 1.5, 1.75, 0, 1, 1, 1.5, 1.75);
    m.chi = Uniform(4.25, QUANTITY_CHI);
    m.eps = Uniform(9.5, QUANTITY_EPS);
    m.Nc = Uniform(8e17, QUANTITY_NC);
    m.Nv = Uniform(1.8e19, QUANTITY_NV);
    m.mu_n = Uniform(320, QUANTITY_MU_N);
    m.mu_p = Uniform(40, QUANTITY_MU_P);
    m.Nd = Uniform(1e11, QUANTITY_ND);
    m.Na = Graded(1, 1, 2e14, 2e14, 0, 1, 1, 2e14, 8e14);
    m.tunnelingInLayer = 1;
    m.absorption.A_pureA = 1.25e5;
    m.absorption.B_pureA = 0.5;
    m.absorption.A_pureB = 2.5e5;
    m.absorption.B_pureB = 0.25;
    l.srhteller = 2;
    for (auto& r : l.srh[0]) {
        r.type = DEFECTTYPE_DONOR;
        r.numberOfLevels = 2;
        r.energy.distribution = ENERGYDISTR_GAUSS;
        r.energy.Ekar = 0.125;
        r.energy.energyReference = 1;
        r.energy.degeneracyFactorsOne = 1;
        r.Nt = Graded(1, 1, 1e14, 1e14, 0, 1, 1, 1e14, 4e14);
    }
    l.srh[0][0].aard = DEFLEVTYPE_2PLUS_PLUS;
    l.srh[0][1].aard = DEFLEVTYPE_PLUS_0;
    l.srh[0][0].sigma_n = 1.5e-15;
    l.srh[0][1].sigma_n = 2.5e-14;
    l.srh[0][0].sigma_p = 3e-16;
    l.srh[0][1].sigma_p = 4e-17;
    l.srh[0][0].energy.Et = 0.5;
    l.srh[0][1].energy.Et = 0.875;
    l.srh[0][1].optCaptElectrons.enabled = 1;
    l.srh[0][1].optCaptElectrons.filename = "deep.opt";
    l.srh[0][1].optCaptElectrons.n = 3.5;
    l.srh[0][0].optCaptElectrons.fromModel = 1;
    {
        BulkRecombinationParameters& r = l.srh[1][0];
        r.type = DEFECTTYPE_ACCEPTOR;
        r.aard = DEFLEVTYPE_0_MIN;
        r.numberOfLevels = 1;
        r.energy.useCorrelationEnergy = 1;
        r.energy.Ecor = 0.05;
        r.energy.Et = 0.25;
        r.sigma_n = 1e-13;
        r.sigma_p = 1e-14;
        r.Nt = Uniform(5e13, QUANTITY_NT);
    }
    MetaStableDefectParameters& t = l.metadefect[1];
    t.allowmeta = 1;
    t.layernumber = 1;
    t.Ntotal = Graded(0, 1, 3e15, 3e15, 3e15, 1, 1, 3e15, 3e15);
    t.DonorDefect = 0;
    t.AcceptorDefect = 1;
    t.DonorChargeState = 4;
    t.PhononFrequency = 2.5e12;
    t.MetastabilityType = 1;
    t.ElectronProcess = 2;
    t.HoleProcess = 1;
    t.EactComputed = {1, 1, 0, 0, 1};
    t.sigma_acc_n = 2e-15;
    t.Eact_EE = 0.125;
    t.Eact_TR = 0.625;
    t.TransitionEnergyReference = 2;
    t.initialacceptorconfiguration = 0.25;
    return l;
}

void ExpectSameProfile(const Profile& a, const Profile& b, const char* what) {
    EXPECT_EQ(a.law, b.law) << what;
    EXPECT_EQ(a.gradedOn, b.gradedOn) << what;
    for (auto [x, y] : {std::pair{a.valueA, b.valueA}, {a.valueB, b.valueB}, {a.left, b.left}, {a.right, b.right}})
        EXPECT_NEAR(x, y, 1e-9 * std::fabs(x)) << what;
}

class MaterialTest : public DefFileTest {
protected:
    void SetUp() override {
        DefFileTest::SetUp();
        fs::create_directories(dir_ / "materials");
        IPV_Mode = 0;
        Generation_Mode = 1;
    }
    std::string Save(const LayerParameters& layer, int choice, double y, int flags, const std::string& name) {
        current_layer = layer;
        const std::string path = Path("materials/" + name);
        int f = OpenFile(path, FileAccess::Write);
        EXPECT_GT(f, 0);
        SaveMaterialInFile(f, 0, choice, y, flags, flags, flags, name);
        CloseFile(f);
        return path;
    }
};

TEST_F(MaterialTest, LayerSavedWithEverythingLoadsBackIdentical) {
    const LayerParameters original = RichLayer();
    const std::string path = Save(original, MATERIAL_BOTH, 0.0, 1, "cdte.material");

    LayerParameters target;
    InitialiseLayerParameters(target, 1, 0);
    target.layernumber = 1;
    EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), 1);

    const MaterialParameters& a = original.material;
    const MaterialParameters& b = target.material;
    EXPECT_EQ(target.name, "CdTe absorber");
    EXPECT_DOUBLE_EQ(b.thickness, a.thickness);
    ExpectSameProfile(a.Eg, b.Eg, "Eg");
    ExpectSameProfile(a.chi, b.chi, "chi");
    ExpectSameProfile(a.Nc, b.Nc, "Nc");
    ExpectSameProfile(a.mu_n, b.mu_n, "mu_n");
    ExpectSameProfile(a.Nd, b.Nd, "Nd");
    ExpectSameProfile(a.Na, b.Na, "Na");
    EXPECT_EQ(b.tunnelingInLayer, 1);
    EXPECT_DOUBLE_EQ(b.absorption.A_pureA, 1.25e5);
    EXPECT_DOUBLE_EQ(b.absorption.B_pureB, 0.25);
    ASSERT_EQ(target.srhteller, 2);
    for (int d = 0; d < 2; ++d) {
        const int n = original.srh[d][0].numberOfLevels;
        EXPECT_EQ(target.srh[d][0].type, original.srh[d][0].type);
        EXPECT_EQ(target.srh[d][0].numberOfLevels, n);
        ExpectSameProfile(original.srh[d][0].Nt, target.srh[d][0].Nt, "Nt");
        for (int k = 0; k < n; ++k) {
            const auto& o = original.srh[d][k];
            const auto& t = target.srh[d][k];
            EXPECT_EQ(t.aard, o.aard);
            EXPECT_DOUBLE_EQ(t.sigma_n, o.sigma_n);
            EXPECT_DOUBLE_EQ(t.sigma_p, o.sigma_p);
            EXPECT_DOUBLE_EQ(t.energy.Et, o.energy.Et);
            EXPECT_EQ(t.optCaptElectrons.enabled, o.optCaptElectrons.enabled);
            EXPECT_EQ(t.optCaptElectrons.fromModel, o.optCaptElectrons.fromModel);
            EXPECT_DOUBLE_EQ(t.optCaptElectrons.n, o.optCaptElectrons.n);
        }
    }
    EXPECT_EQ(target.srh[0][1].optCaptElectrons.filename, "deep.opt");
    EXPECT_EQ(target.srh[0][0].energy.degeneracyFactorsOne, 1);
    EXPECT_EQ(target.srh[1][0].energy.useCorrelationEnergy, 1);
    EXPECT_DOUBLE_EQ(target.srh[1][0].energy.Ecor, 0.05);
    EXPECT_EQ(IPV_Mode, 1);           // an optical-capture file switches capture on
    EXPECT_EQ(Generation_Mode, 0);    // and generation from a file off
    const MetaStableDefectParameters& t = target.metadefect[1];
    EXPECT_EQ(t.allowmeta, 1);
    EXPECT_EQ(target.metadefect[0].allowmeta, 0);
    EXPECT_EQ(t.DonorChargeState, 4);
    EXPECT_EQ(t.AcceptorDefect, 1);
    EXPECT_DOUBLE_EQ(t.PhononFrequency, 2.5e12);
    EXPECT_EQ(t.EactComputed, original.metadefect[1].EactComputed);
    EXPECT_DOUBLE_EQ(t.Eact_TR, 0.625);
    EXPECT_EQ(t.TransitionEnergyReference, 2);
    EXPECT_DOUBLE_EQ(t.initialacceptorconfiguration, 0.25);
}

// The golden file of the rich layer: the material file keeps its format to the byte. After a
// deliberate change of the format VORNA_WRITE_DEVICE_FILES=1 writes it anew.
TEST_F(MaterialTest, GoldenFileOfTheWriter) {
    const std::string text = Slurp(Save(RichLayer(), MATERIAL_BOTH, 0.0, 1, "golden.material"));
    const std::string golden = std::string(VORNA_TEST_DATA) + "/problemfile/rich_layer.material";
    if (std::getenv("VORNA_WRITE_DEVICE_FILES")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_TRUE(Slurp(golden) == text) << "run with VORNA_WRITE_DEVICE_FILES=1 after a deliberate change";
}

TEST_F(MaterialTest, OptionsLimitWhatIsWrittenAndRead) {
    const std::string path = Save(RichLayer(), MATERIAL_BOTH, 0.0, 0, "plain.material");
    const std::string text = Slurp(path);
    EXPECT_EQ(text.find("\nd :"), std::string::npos);
    EXPECT_EQ(text.find("Nd("), std::string::npos);
    EXPECT_EQ(text.find("srhrecombination"), std::string::npos);
    EXPECT_NE(text.find("material name : CdTe absorber\n"), std::string::npos);

    // A full file read with the options off leaves thickness, doping and defects alone.
    const std::string full = Save(RichLayer(), MATERIAL_BOTH, 0.0, 1, "full.material");
    LayerParameters target;
    InitialiseLayerParameters(target, 0, 0);
    target.material.thickness = 7.0;
    target.srhteller = 0;
    ReadMaterialFromFile(full, MATERIAL_BOTH, target, 0, 0, 0);
    EXPECT_DOUBLE_EQ(target.material.thickness, 7.0);
    EXPECT_EQ(target.srhteller, 0);
    ExpectSameProfile(target.material.Eg, RichLayer().material.Eg, "Eg");
}

// A layer read from a definition file has a name and a material without one. Its material file names
// the material after the layer, so that loading it names the layer as before; a file whose name line is
// empty leaves the layer its own name rather than none (a nameless layer has a blank button).
TEST_F(MaterialTest, ALayerKeepsItsNameThroughAMaterialFile) {
    LayerParameters layer = RichLayer();
    layer.name = "CdTe";
    layer.material.name.clear();
    const std::string path = Save(layer, MATERIAL_BOTH, 0.0, 0, "named.material");
    EXPECT_NE(Slurp(path).find("material name : CdTe\n"), std::string::npos);
    LayerParameters target = RichLayer();
    target.name = "window";
    ReadMaterialFromFile(path, MATERIAL_BOTH, target, 0, 0, 0);
    EXPECT_EQ(target.name, "CdTe");

    std::string text = Slurp(path);
    text.replace(text.find("material name : CdTe"), std::string("material name : CdTe").size(), "material name : ");
    const std::string unnamed = Path("materials/unnamed.material");
    std::ofstream(unnamed, std::ios::binary) << text;
    target.name = "window";
    ReadMaterialFromFile(unnamed, MATERIAL_BOTH, target, 0, 0, 0);
    EXPECT_EQ(target.name, "window");
}

// A material named with a word that ends a section of a definition file would name the layer so that the
// saved cell loads as another: the layer keeps its own name, and the refusal names the word.
TEST_F(MaterialTest, AMaterialNameHoldingASectionWordLeavesTheLayerItsName) {
    LayerParameters layer = RichLayer();
    layer.material.name.clear();
    for (const char* name : {"SnO2 front contact layer", "x Metastable properties", "interface recombination"}) {
        layer.name = name;
        const std::string path = Save(layer, MATERIAL_BOTH, 0.0, 0, "named.material");
        LayerParameters target = RichLayer();
        target.name = "window";
        popups_.clear();
        const int refusals = InputRefusals();
        ReadMaterialFromFile(path, MATERIAL_BOTH, target, 0, 0, 0);
        EXPECT_EQ(target.name, "window") << name;
        EXPECT_EQ(InputRefusals(), refusals + 1) << name;
        EXPECT_TRUE(Shown(std::string("The material name \"") + name + "\" holds")) << name;
    }
}

TEST_F(MaterialTest, UnreadableFileIsReportedAndLeavesTheLayer) {
    // Missing, empty, or holding no line of a material: none is taken as a material.
    std::string noise;
    for (int i = 0; i < 2000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251 + 1);
    const struct {
        const char* name;
        const char* text;   // null: no file
    } cases[] = {{"none.material", nullptr},
                 {"empty.material", ""},
                 {"prose.material", "a letter\nnot a material\n"},
                 {"noise.material", noise.c_str()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string("materials/") + c.name);
        if (c.text != nullptr) std::ofstream(path, std::ios::binary) << c.text;
        popups_.clear();
        LayerParameters target = RichLayer();
        EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), -1);
        EXPECT_EQ(popups_.size(), 1u);
        EXPECT_EQ(target.name, RichLayer().name);
        EXPECT_DOUBLE_EQ(target.material.thickness, 2.5);
        ExpectSameProfile(target.material.Eg, RichLayer().material.Eg, "Eg");
    }
}

TEST_F(MaterialTest, PureChoicesMoveOneEndOnly) {
    LayerParameters layer = RichLayer();
    MaterialParameters m;
    InitialiseMaterialParameters(m);
    LayerToMaterial(layer, m, MATERIAL_PURE_A, 0.0, 0, 0, 0, "x");
    EXPECT_EQ(m.Eg.law, 0);
    EXPECT_DOUBLE_EQ(m.Eg.valueB, 1.5);
    EXPECT_DOUBLE_EQ(m.Eg.right, 1.5);
    // Loading pure A into a uniform profile makes it linear towards the layer's own pure B.
    LayerParameters target = RichLayer();
    target.material.chi = Uniform(4.0, QUANTITY_CHI);
    m.chi.valueA = 4.5;
    MaterialToLayer(target, m, MATERIAL_PURE_A, 0, 0, 0);
    EXPECT_EQ(target.material.chi.law, 1);
    EXPECT_DOUBLE_EQ(target.material.chi.valueA, 4.5);
    EXPECT_DOUBLE_EQ(target.material.chi.valueB, 4.0);
}

TEST_F(MaterialTest, MaterialAtCompositionTakesAnAbsorptionFileMadeForIt) {
    LayerParameters layer = RichLayer();
    // Absorption by interpolation between the two pure spectra, both from the model.
    layer.material.absorption.profile = Graded(7, 0, 826.65, 708.56, 0, 1, 1, 826.65, 708.56);
    const double y = 0.5;
    const std::string path = Save(layer, MATERIAL_AT_Y, y, 1, "mix.material");
    const std::string text = Slurp(path);
    EXPECT_NE(text.find("absorptionfile pure A material (y=0) : mix.material.abs"), std::string::npos);
    EXPECT_NE(text.find("absorption pure B material (y=1), file : mix.material.abs"), std::string::npos);
    EXPECT_TRUE(popups_.empty());   // the file is where the warning looks for it

    // Every profile of the material is uniform at its value at y.
    LayerParameters loaded;
    InitialiseLayerParameters(loaded, 0, 0);
    ReadMaterialFromFile(path, MATERIAL_BOTH, loaded, 1, 1, 1);
    EXPECT_EQ(loaded.material.Eg.law, 0);
    EXPECT_NEAR(loaded.material.Eg.valueA, 1.625, 1e-9);
    EXPECT_NEAR(loaded.material.Eg.valueB, 1.625, 1e-9);

    // The file holds the geometric mean of the pure absorptions, wavelength by wavelength (with
    // a uniform band gap the interpolation has no shift); the pure spectra are looked up in their
    // own tables between their points, hence the tolerance.
    std::ifstream in(Path("absorption/mix.material.abs"));
    std::string line;
    std::vector<double> lambda, stored;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        double l, a;
        if (line.empty() || line[0] == '>' || !(s >> l >> a)) continue;
        lambda.push_back(l);
        stored.push_back(a);
    }
    ASSERT_GE(lambda.size(), 100u);
    for (std::size_t i = 1; i < lambda.size(); ++i) EXPECT_GT(lambda[i], lambda[i - 1]);
    const Absorption& abs = layer.material.absorption;
    std::vector<double> aA(lambda.size()), aB(lambda.size());
    std::vector<double> w = lambda;
    DetermineLayerAlpha(abs, w.data(), aA.data(), static_cast<int>(w.size()), 0, 0);
    w = lambda;
    DetermineLayerAlpha(abs, w.data(), aB.data(), static_cast<int>(w.size()), 1, 0);
    int compared = 0;
    for (std::size_t i = 0; i < lambda.size(); ++i) {
        if (aA[i] <= 0 || aB[i] <= 0) continue;
        EXPECT_NEAR(stored[i], 0.01 * std::sqrt(aA[i] * aB[i]), 1e-2 * stored[i]) << lambda[i];
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

}  // namespace

namespace {

// The text with its first line beginning with `key` changed by `change`; `lineNumber` receives its
// number in the file (from 1).
std::string WithLine(std::string text, const std::string& key, const std::function<void(std::string&)>& change,
                     int& lineNumber) {
    const std::size_t at = text.find("\n" + key) + 1;
    EXPECT_NE(at, 0u) << key;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    change(line);
    lineNumber = 1;
    for (std::size_t i = 0; i < at; ++i) lineNumber += text[i] == '\n' ? 1 : 0;
    return text.replace(at, end - at, line);
}

// Blanks after the key of a line, up to the given length: the line means the same.
std::function<void(std::string&)> PaddedTo(std::size_t length) {
    return [length](std::string& line) { line.insert(line.find(':') + 1, std::string(length - line.size(), ' ')); };
}

}  // namespace

// A line of a material file is read whole up to the longest line the format holds, or refused with
// the file and the line named; never read cut (a graded band gap would become uniform, a number of
// 400 digits another number).
TEST_F(MaterialTest, ALineIsReadWholeOrRefusedNeverCut) {
    const std::string text = Slurp(Save(RichLayer(), MATERIAL_BOTH, 0.0, 1, "source.material"));
    int egLine = 0, muLine = 0;
    for (std::size_t length : {std::size_t{400}, static_cast<std::size_t>(kDefFileLineLength)}) {
        SCOPED_TRACE(length);
        popups_.clear();
        const std::string path = Path("materials/padded.material");
        std::ofstream(path, std::ios::binary) << WithLine(text, "Eg :", PaddedTo(length), egLine);
        LayerParameters target;
        InitialiseLayerParameters(target, 1, 0);
        ASSERT_GE(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), 0) << ::testing::PrintToString(Messages());
        ExpectSameProfile(target.material.Eg, RichLayer().material.Eg, "Eg");
    }
    const struct {
        const char* what;
        std::string text;
        const int& line;
        const char* why;
    } refused[] = {
        {"a line longer than a file may hold", WithLine(text, "Eg :", PaddedTo(kDefFileLineLength + 1), egLine),
         egLine, "longer than 1023 characters"},
        {"a number of 400 digits",
         WithLine(text, "mu_n :", [](std::string& l) { l.replace(l.find("3.2"), 12, "1" + std::string(399, '0')); },
                  muLine),
         muLine, "mu_n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        popups_.clear();
        const std::string path = Path("materials/refused.material");
        std::ofstream(path, std::ios::binary) << c.text;
        LayerParameters target = RichLayer();
        EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), -1);
        EXPECT_TRUE(Shown(c.why)) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Shown("File: " + path + ", line " + std::to_string(c.line))) << ::testing::PrintToString(Messages());
        // The layer is left as it was.
        ExpectSameProfile(target.material.Eg, RichLayer().material.Eg, "Eg");
        EXPECT_DOUBLE_EQ(target.material.mu_n.valueA, RichLayer().material.mu_n.valueA);
    }
}

namespace {

// The place of a material row's value in a layer (its profile's four values, or its number), and of
// a transition row's in the layer's second metastable transition; null where the file holds none.
Profile* ProfileOf(LayerParameters& l, const DeviceQuantity& q) {
    if (q.record == QuantityRecord::Metastable) return q.metaProfile ? &(l.metadefect[1].*q.metaProfile) : nullptr;
    return q.record == QuantityRecord::Material ? MaterialProfile(l.material, q) : nullptr;
}
double* NumberOf(LayerParameters& l, const DeviceQuantity& q) {
    if (q.record == QuantityRecord::Metastable) return QuantityNumber(l.metadefect[1], q);
    return q.record == QuantityRecord::Material ? QuantityNumber(l.material, q) : nullptr;
}
void Put(LayerParameters& l, const DeviceQuantity& q, double v) {
    if (Profile* p = ProfileOf(l, q)) p->valueA = p->valueB = p->left = p->right = v;
    else *NumberOf(l, q) = v;
}
double Got(LayerParameters& l, const DeviceQuantity& q) {
    if (Profile* p = ProfileOf(l, q)) return p->valueA;
    return *NumberOf(l, q);
}

}  // namespace

// A material file holds what the layer editor took: for each quantity of a layer and of its
// transitions, the largest and the smallest value of its range read back to the file's digits,
// and a value beyond them in a file is refused with the range every other way in gives.
TEST_F(MaterialTest, TheEndsOfEveryRangeReadBackAndBeyondIsRefused) {
    int rows = 0;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.fileLine == nullptr || q.widthOfDistribution) continue;
        if (q.range != ValueRange::Any && q.range != ValueRange::NotNegative && q.range != ValueRange::Positive)
            continue;
        LayerParameters probe = RichLayer();
        if (!ProfileOf(probe, q) && !NumberOf(probe, q)) continue;
        SCOPED_TRACE(q.name);
        ++rows;
        const double lowest = q.range == ValueRange::Any ? -1e100 : 1e-100;
        for (double v : {lowest, 1e100}) {
            LayerParameters layer = RichLayer();
            Put(layer, q, v);
            const std::string path = Save(layer, MATERIAL_BOTH, 0.0, 1, "ends.material");
            LayerParameters target = RichLayer();
            ASSERT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), 1)
                << v << ::testing::PrintToString(Messages());
            EXPECT_NEAR(Got(target, q), v, 1e-3 * std::fabs(v));
        }
        for (double v : {lowest * 10.0, 1e101}) {
            if (v == 1e-99) v = 1e-101;   // below the smallest size, not above it
            LayerParameters layer = RichLayer();
            Put(layer, q, v);
            const std::string path = Save(layer, MATERIAL_BOTH, 0.0, 1, "beyond.material");
            popups_.clear();
            LayerParameters target = RichLayer();
            EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), -1) << v;
            const std::string said = ::testing::PrintToString(Messages());
            EXPECT_NE(said.find("lies outside its range (" + ValueRangeText(q.range)), std::string::npos) << said;
        }
    }
    EXPECT_GE(rows, 20);
}
