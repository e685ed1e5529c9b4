// A fit through the panels recovers the absorber doping and defect density of the shipped CdTe
// cell from its own simulated I-V curve, and from its dark C-V curve (capacitance and conductance),
// written as measured-data files: both parameters start a factor 3 off. The set-up and results panels are driven headless through their callbacks, as a user
// would click them; the calculation runs through the application's calculation sequence.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/sweepcounts.h"
#include "app/problem_commands.h"
#include "app/runstate.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "fit_fixture.h"
#include "fitting/fitcalc.h"
#include "fitting/fitrun.h"
#include "fitting/scf.h"
#include "fitting/setuppanel.h"
#include "model/curves.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"
#include "results/sweepfiles.h"

namespace {

constexpr double kNA = 2e14;   // cm^-3, the absorber doping of the shipped cell
constexpr double kNt = 2e14;   // cm^-3, its absorber defect density

}  // namespace

class FitRecovery : public FitShell {
protected:
    FitKey doping{}, defects{};

    void SetUp() override
    {
        FitShell::SetUp();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
        // A short light I-V sweep from 0 V to beyond the open-circuit voltage.
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_START, 0.0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 0.9);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, 10);
        SetShortCellInfoForBatch();
        doping = Key(BP1_LAYER1, BP2_NA);
        defects = Key(BP1_LAYER1, BP2_DEFECT1, BP3_NT_TOTAL);
    }

    static FitKey Key(int l1, int l2, int l3 = -2)
    {
        FitKey k{l1, l2, BP_NONE, BP_NONE};
        if (l3 == -2) SetDefaultBP3(k[2], l1, l2);
        else k[2] = l3;
        SetDefaultBP4(k[3], l1, l2, k[2]);
        return k;
    }

    static void Apply(const FitKey& key, double value)
    {
        BatchParameter row;
        InitialiseBatchParameters(row);
        row.label1 = key[0];
        row.label2 = key[1];
        row.label3 = key[2];
        row.label4 = key[3];
        ChangeValue(row, value);
    }

    static double Value(const FitKey& key) { return BP_To_Value(BatchParameterKey{key[0], key[1], key[2], key[3]}); }

    // A batch row of the key over [value / 10, value x 10], logarithmic.
    static void BatchRow(int r, const FitKey& key, double value)
    {
        BatchParameter& row = theBatch.bp[r];
        InitialiseBatchParameters(row);
        row.label1 = key[0];
        row.label2 = key[1];
        row.label3 = key[2];
        row.label4 = key[3];
        row.startvalue = value / 10;
        row.stopvalue = value * 10;
        row.logarithmic = 1;
        theBatch.nbp = r + 1;
    }

    // The simulated curve of the present device from the one measurement switched on, written by the
    // program's own writer.
    std::string SimulateMeasured(const std::string& name, int measurementOn, void (*writer)(int, int))
    {
        ClearDataList();
        for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
            SimulateCommit(PanelHandle(PanelId::actie), c, c == measurementOn ? 1 : 0);
        workpointFromPreviousBatch = 0;
        EXPECT_EQ(calculate_withMeta(nullptr, nullptr), 0);
        const std::string path = (dir / name).string();
        const int f = OpenFile(path, FileAccess::Write);
        writer(3, f);
        CloseFile(f);
        ClearDataList();
        return path;
    }
    std::string SimulateMeasuredFile(const std::string& name)
    {
        return SimulateMeasured(name, PANEL_ACTIE_IV_ON, iv_naar_file);
    }
    // The dark C-V curve at the action panel's frequency.
    std::string SimulateMeasuredCV(const std::string& name)
    {
        return SimulateMeasured(name, PANEL_ACTIE_CV_ON, cv_naar_file);
    }

    // The same C-V curve with a relative Gaussian noise of the given size on every capacitance and
    // conductance.
    std::string NoisyCV(const std::string& clean, double size)
    {
        Measurement m;
        ConstructMeasurementListItem(clean, m, FITCODE_LIST, MEASUREMENT_CV);
        std::mt19937 random(12345);
        std::normal_distribution<double> gauss(0.0, size);
        std::string text = "noisy copy\nunits V: V C: nF G: S\n";
        for (int i = 0; i < m.npoints; ++i)
            text += fmt::format("{:.6f}\t{:.9e}\t{:.9e}\n", m.cvmeasdata->V[i],
                                m.cvmeasdata->C[i] * (1.0 + gauss(random)), m.cvmeasdata->G[i] * (1.0 + gauss(random)));
        return Write("noisy.cv", text);
    }

    // The mean chi-square of the measured C(V) and G(V) against the true ones.
    static double NoiseFloorCV(const std::string& measured, const std::string& clean)
    {
        Measurement m, c;
        ConstructMeasurementListItem(measured, m, FITCODE_LIST, MEASUREMENT_CV);
        ConstructMeasurementListItem(clean, c, FITCODE_LIST, MEASUREMENT_CV);
        const CVMeasData &a = *m.cvmeasdata, &b = *c.cvmeasdata;
        return 0.5 * (Chi_square(a.V.data(), a.C.data(), m.npoints, b.V.data(), b.C.data(), c.npoints) +
                      Chi_square(a.V.data(), a.G.data(), m.npoints, b.V.data(), b.G.data(), c.npoints));
    }

    // The same curve with a relative Gaussian noise of the given size on every current.
    std::string Noisy(const std::string& clean, double size)
    {
        Measurement m;
        ConstructMeasurementListItem(clean, m, FITCODE_LIST, MEASUREMENT_IV);
        std::mt19937 random(12345);
        std::normal_distribution<double> gauss(0.0, size);
        std::string text = "noisy copy\nv(V)\tJ(mA/cm2)\n";
        for (int i = 0; i < m.npoints; ++i)
            text += fmt::format("{:.6f}\t{:.9e}\n", m.ivmeasdata->V[i], m.ivmeasdata->J[i] * (1.0 + gauss(random)));
        return Write("noisy.iv", text);
    }

    // Chi-square of the measured curve against the true one.
    static double NoiseFloor(const std::string& measured, const std::string& clean)
    {
        Measurement m, c;
        ConstructMeasurementListItem(measured, m, FITCODE_LIST, MEASUREMENT_IV);
        ConstructMeasurementListItem(clean, c, FITCODE_LIST, MEASUREMENT_IV);
        return Chi_square(m.ivmeasdata->V.data(), m.ivmeasdata->J.data(), m.npoints, c.ivmeasdata->V.data(),
                          c.ivmeasdata->J.data(), c.npoints);
    }

    // The user's road: the batch rows, the set-up panel with one illuminated I(V) row from the file,
    // start values from the (perturbed) device, the fit, and the best set into the device.
    void Fit(const std::string& measured, int maxSteps, double chiSquareCriterion, const std::vector<int>& types = {2})
    {
        SetUpFit(measured, maxSteps, chiSquareCriterion, types);
        RunFit();
        SimulateCommit(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_SAVEBEST);
    }

    // The set-up panel opened from the action panel with one row of the file per measurement type
    // (by default one illuminated I(V) row, type 2).
    void SetUpFit(const std::string& measured, int maxSteps, double chiSquareCriterion,
                  const std::vector<int>& types = {2})
    {
        const int p = PanelHandle(PanelId::curvefitting);
        SetupCurveFitting(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_EQ(theCurveFitter.numberOfParameters, theBatch.nbp);
        SetPopupResponder([&](const PopupRequest& r) {
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect) {
                a.result = VAL_EXISTING_FILE_SELECTED;
                a.paths = {measured};
            }
            return a;
        });
        for (int row = 0; row < int(types.size()); ++row) {
            const int type = types[row];
            SimulateCommit(p, CurveFitMeasurementControls[row][0]);   // Add
            ASSERT_EQ(theCurveFitter.numberOfMeasurements, row + 1);
            PushUserAction([type] {
                SetCtrlVal(PanelHandle(PanelId::curvefittingselectmeasurementtype), PANEL_CURVEFITTINGSELECTMEASUREMENTTYPE_TYPE,
                           type);
                SimulateCommit(PanelHandle(PanelId::curvefittingselectmeasurementtype),
                               PANEL_CURVEFITTINGSELECTMEASUREMENTTYPE_ACCEPT);
            });
            SimulateCommit(p, CurveFitMeasurementControls[row][1]);   // Select ...
            ASSERT_EQ(theCurveFitter.measurement[row].type, type);
            ASSERT_GT(theCurveFitter.measurement[row].numberOfPoints, 5);
        }
        SimulateCommit(p, PANEL_CURVEFITTING_ALLACTUAL);
        SimulateCommit(p, PANEL_CURVEFITTING_MAXSTEPS, maxSteps);
        SimulateCommit(p, PANEL_CURVEFITTING_CHISQCRITERION, chiSquareCriterion);
    }

    // Doping and defect density, started a factor 3 off, fitted back from the clean curve and from a
    // copy with 1 % noise: each within its tolerance, and the chi-square at the floor of its data
    // (0 for a clean curve, the noise for a noisy one) and not much more.
    void RecoverDopingAndDefects(const char* kind, const std::string& clean,
                                 const std::function<std::string(const std::string&)>& noisyCopy,
                                 double (*noiseFloor)(const std::string&, const std::string&), int maxSteps,
                                 double cleanCriterion, const std::vector<int>& types)
    {
        for (const bool noisy : {false, true}) {
            const std::string measured = noisy ? noisyCopy(clean) : clean;
            InitialiseCurveFitterDefaults(theCurveFitter);
            InitialiseBatch(theBatch);
            BatchRow(0, doping, kNA);
            BatchRow(1, defects, kNt);
            Apply(doping, 3 * kNA);
            Apply(defects, kNt / 3);
            const auto start = std::chrono::steady_clock::now();
            Fit(measured, maxSteps, noisy ? 1e-9 : cleanCriterion, types);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double tolerance = noisy ? 0.10 : 0.02;
            const char* which = noisy ? "noisy" : "clean";
            EXPECT_NEAR(Value(doping) / kNA, 1.0, tolerance) << kind << ' ' << which;
            EXPECT_NEAR(Value(defects) / kNt, 1.0, tolerance) << kind << ' ' << which;
            const int best = BestParameterSet(theCurveFitter);
            const double floor = noiseFloor(measured, clean);
            EXPECT_LT(theCurveFitter.running.ChiSqTotal[best], 1.5 * floor + 1e-6) << kind << ' ' << which;
            std::printf("[ fit      ] %s %s curve: %d simulations in %.1f s, chi-square %.3e (floor %.3e), "
                        "NA x %.4f, Nt x %.4f\n",
                        which, kind, theCurveFitter.running.completedSteps * theCurveFitter.numberOfMeasurements,
                        seconds, theCurveFitter.running.ChiSqTotal[best], floor, Value(doping) / kNA,
                        Value(defects) / kNt);
        }
    }

    // Closes the set-up panel, runs the fit and opens its results panel.
    void RunFit()
    {
        SimulateCommit(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_CLOSE);
        ASSERT_EQ(Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT), 0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFITRESULTS);
    }
};

TEST_F(FitRecovery, DopingAndDefectDensityFromACleanAndANoisyCurve)
{
    const auto noisy = [this](const std::string& clean) { return Noisy(clean, 0.01); };
    RecoverDopingAndDefects("I-V", SimulateMeasuredFile("cdte.iv"), noisy, NoiseFloor, 40, 1e-12, {2});
}

TEST_F(FitRecovery, DopingAndDefectDensityFromADarkCapacitanceVoltageCurve)
{
    // A short dark C-V sweep at 1 kHz, reverse to small forward bias. The capacitance alone mostly
    // sees the absorber's space charge, doping and trapped charge together; the conductance of the
    // same measurement adds the recombination through the defects, so both rows are fitted.
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 1);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY, 1e3);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CV_START, -0.3);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CV_STOP, 0.5);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CV, 9);
    const auto noisy = [this](const std::string& clean) { return NoisyCV(clean, 0.01); };
    RecoverDopingAndDefects("C-V", SimulateMeasuredCV("cdte.cv"), noisy, NoiseFloorCV, 60, 1e-14,
                            {3, 5});   // dark C(V) and G(V)
}

// The C-f rows of a fit compare the measured curve with the simulated one of their quantity: the
// capacitance, the conductance, or G/omega = G / (2 pi f). Measured curves formed from the C-f
// result of the same device, in the dark and in the light, fit each row exactly; a wrong quantity
// or a wrong omega leaves a chi-square of order one.
TEST_F(FitRecovery, CapacitanceFrequencyRowsCompareWithTheirOwnQuantity)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_START, 1e2);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_STOP, 1e6);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CF, 5);
    enum class Quantity { C, G, GOverOmega };
    struct Row {
        int type;
        Quantity quantity;
    };
    for (const Row& row : {Row{9, Quantity::C}, Row{10, Quantity::C}, Row{11, Quantity::G}, Row{12, Quantity::G},
                           Row{13, Quantity::GOverOmega}, Row{14, Quantity::GOverOmega}}) {
        const bool light = row.type % 2 == 0;
        ClearDataList();
        for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_QE_ON}) SetCtrlVal(PanelHandle(PanelId::actie), c, 0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_ON, 1);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, light ? 0 : 1);
        workpointFromPreviousBatch = 0;
        ASSERT_EQ(calculate_withMeta(nullptr, nullptr), 0) << row.type;
        const DataListElement& e = *pointer_naar_huidige;
        const int n = e.actions.sweep[SWEEP_CF].pointsComputed;
        ASSERT_EQ(n, 5) << row.type;
        std::vector<double> f(e.cf_as.begin(), e.cf_as.begin() + n), y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double G = e.cfcon[i];
            ASSERT_GT(G, 0.0) << row.type;
            y[i] = row.quantity == Quantity::C ? e.cfcap[i]
                   : row.quantity == Quantity::G ? G
                                                 : G / (2.0 * M_PI * f[i]);
        }
        ClearDataList();

        InitialiseCurveFitterDefaults(theCurveFitter);
        CurveFitter& fitter = theCurveFitter;
        fitter.numberOfMeasurements = 1;
        CurveFitMeasurement& m = fitter.measurement[0];
        m.type = row.type;
        m.illumination = light ? 1 : 0;
        m.numberOfPoints = n;
        m.x = f;
        m.y = y;
        m.linlog = 0;
        EXPECT_LT(SimulateCurveFitMeasurement(fitter, 0), 1e-12) << "type " << row.type;
        // The row's own result is labelled with its type.
        ASSERT_NE(pointer_naar_huidige, nullptr);
        EXPECT_EQ(pointer_naar_huidige->fitmeasurementtype, row.type);
    }
}

// In a fit over measurements from different files, each result is labelled with the file of its
// own measurement.
TEST_F(FitRecovery, EachResultNamesTheFileOfItsOwnMeasurement)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_START, 1e2);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_STOP, 1e6);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CF, 5);
    ClearDataList();
    for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_QE_ON}) SetCtrlVal(PanelHandle(PanelId::actie), c, 0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_ON, 1);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 1);
    workpointFromPreviousBatch = 0;
    ASSERT_EQ(calculate_withMeta(nullptr, nullptr), 0);
    const DataListElement& e = *pointer_naar_huidige;
    const int n = e.actions.sweep[SWEEP_CF].pointsComputed;
    ASSERT_EQ(n, 5);
    const std::vector<double> f(e.cf_as.begin(), e.cf_as.begin() + n), y(e.cfcap.begin(), e.cfcap.begin() + n);
    ClearDataList();

    InitialiseCurveFitterDefaults(theCurveFitter);
    CurveFitter& fitter = theCurveFitter;
    fitter.numberOfMeasurements = 2;
    const char* files[] = {"first.cf", "second.cf"};
    for (int j = 0; j < 2; ++j) {
        CurveFitMeasurement& m = fitter.measurement[j];
        m.type = 9;
        m.illumination = 0;
        m.numberOfPoints = n;
        m.x = f;
        m.y = y;
        m.linlog = 0;
        m.file = files[j];
    }
    for (int j = 0; j < 2; ++j) {
        EXPECT_LT(SimulateCurveFitMeasurement(fitter, j), 1e-12) << j;
        ASSERT_NE(pointer_naar_huidige, nullptr);
        EXPECT_EQ(pointer_naar_huidige->fitmeasurement, j);
        EXPECT_EQ(pointer_naar_huidige->fitmeasurementfile, files[j]);
    }
}

TEST_F(FitRecovery, AFixedParameterHoldsForItsRowOnlyAndTheDeviceComesBack)
{
    const std::string clean = SimulateMeasuredFile("cdte.iv");
    InitialiseBatch(theBatch);
    BatchRow(0, doping, kNA);
    SetUpFit(clean, 2, 1e-12);
    const int p = PanelHandle(PanelId::curvefitting);
    const auto& row = CurveFitMeasurementControls[0];
    SimulateCommit(p, row[6], 1);                      // fixed parameter on
    SimulateCommit(p, row[8], BP1_TEMPERATURE);        // ring 1: T
    SimulateCommit(p, row[7], 320.0);                  // its value
    const CurveFitMeasurement& m = theCurveFitter.measurement[0];
    ASSERT_EQ(m.fixed, 1);
    EXPECT_EQ(m.fixedKey[0], BP1_TEMPERATURE);
    EXPECT_EQ(m.fixedType, 2);
    EXPECT_DOUBLE_EQ(m.fixedValue, 320.0);
    const double dopingBefore = Value(doping);
    RunFit();
    EXPECT_EQ(theCurveFitter.running.completedSteps, 2);
    int fitted = 0;
    for (const DataListElement* e = pointer_naar_eerste; e; e = e->next) {
        EXPECT_DOUBLE_EQ(e->workpoint.temperature, 320.0);
        EXPECT_EQ(e->nfitpara, 1);
        ++fitted;
    }
    EXPECT_EQ(fitted, 2);
    // After the fit the working point and the device are those of before it.
    EXPECT_DOUBLE_EQ(D(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE), 300.0);
    EXPECT_DOUBLE_EQ(Value(doping), dopingBefore);

    // The results text names the fixed parameter of the row and both sets.
    SimulateCommit(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_SHOWTABLE);
    const std::string shown = StdOutText();
    EXPECT_NE(shown.find("Curve fitting results"), std::string::npos);
    EXPECT_NE(shown.find("table of the measurements to fit"), std::string::npos);
    EXPECT_NE(shown.find("\t" + m.fixedName), std::string::npos);
    EXPECT_NE(shown.find("\n   2\t"), std::string::npos);
}

TEST_F(FitRecovery, ResultsPanelShowsTheHistoriesAndTheGraphOfTheMeasurement)
{
    const std::string clean = SimulateMeasuredFile("cdte.iv");
    InitialiseBatch(theBatch);
    BatchRow(0, doping, kNA);
    Apply(doping, 3 * kNA);
    SetUpFit(clean, 3, 1e-12);
    RunFit();   // opens the results panel
    ASSERT_EQ(theCurveFitter.running.completedSteps, 3);
    const int p = PanelHandle(PanelId::curvefitplot), graph = PANEL_CURVEFITPLOT_RESULTSGRAPH;
    const auto values = [&](int ring) {
        int n = 0;
        GetNumListItems(p, ring, &n);
        std::vector<int> out(n);
        for (int i = 0; i < n; ++i) GetValueFromIndex(p, ring, i, &out[i]);
        return out;
    };
    // Abscissa: the steps, the parameter and the graph of the one measurement type (illuminated I(V)).
    EXPECT_EQ(values(PANEL_CURVEFITPLOT_ABSCISSA), (std::vector<int>{0, 100, 202}));
    EXPECT_EQ(values(PANEL_CURVEFITPLOT_ORDINATE), (std::vector<int>{100, 200}));   // no total with one row
    std::vector<int> plots;
    GetGraphPlots(p, graph, &plots);
    ASSERT_EQ(plots.size(), 1u);
    std::vector<double> x, y;
    GetPlotData(p, graph, plots[0], &x, &y);
    EXPECT_EQ(x, (std::vector<double>{0, 1, 2}));   // the steps, numbered from 0

    // The measurement's graph: what the J-V graph shows, curve by curve.
    SimulateCommit(p, PANEL_CURVEFITPLOT_ABSCISSA, 202);
    EXPECT_EQ(Visible(p, PANEL_CURVEFITPLOT_ORDINATE), 0);
    std::vector<int> source;
    GetGraphPlots(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, &source);
    GetGraphPlots(p, graph, &plots);
    ASSERT_FALSE(source.empty());
    ASSERT_EQ(plots.size(), source.size());
    for (std::size_t k = 0; k < plots.size(); ++k) {
        std::vector<double> sx, sy;
        GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, source[k], &sx, &sy);
        GetPlotData(p, graph, plots[k], &x, &y);
        EXPECT_EQ(x, sx);
        EXPECT_EQ(y, sy);
    }
    std::string title, sourceTitle;
    GetCtrlAttribute(p, graph, CtrlAttr::LabelText, &title);
    GetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, CtrlAttr::LabelText, &sourceTitle);
    EXPECT_EQ(title, sourceTitle);

    // Back to the histories.
    SimulateCommit(p, PANEL_CURVEFITPLOT_ABSCISSA, 0);
    EXPECT_EQ(Visible(p, PANEL_CURVEFITPLOT_ORDINATE), 1);
    GetGraphPlots(p, graph, &plots);
    EXPECT_EQ(plots.size(), 1u);
    GetCtrlAttribute(p, graph, CtrlAttr::LabelText, &title);
    EXPECT_EQ(title, "Curvefit parameter vs. iteration index");
}

TEST_F(FitRecovery, ShiftStopsTheFitWhenTheUserConfirms)
{
    const std::string clean = SimulateMeasuredFile("cdte.iv");
    InitialiseBatch(theBatch);
    BatchRow(0, doping, kNA);
    SetUpFit(clean, 10, 1e-12);
    int asked = 0;
    SetPopupResponder([&](const PopupRequest& r) {
        PopupAnswer a;
        if (r.kind == PopupKind::Confirm && r.title == "Stop batch assignment") {
            ++asked;
            a.result = 1;
        }
        return a;
    });
    SetKeyModifiers(true, false);
    RunFit();
    SetKeyModifiers(false, false);
    EXPECT_EQ(asked, 1);
    // Stopped inside the first set: no set is complete, there is no best set and no results.
    EXPECT_EQ(theCurveFitter.running.completedSteps, 0);
    EXPECT_EQ(BestParameterSet(theCurveFitter), -1);
    EXPECT_EQ(Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFITRESULTS), 1);
}

// The action panel's Stop pressed in a pause ends the calculation in hand only: the fit leaves that
// measurement out (its set scores as failed) and goes on. The user then switches the pause option off,
// so the later calculations run through.
TEST_F(FitRecovery, StopInAPauseLeavesTheCalculationOutAndTheFitGoesOn)
{
    const std::string clean = SimulateMeasuredFile("cdte.iv");
    InitialiseBatch(theBatch);
    BatchRow(0, doping, kNA);
    SetUpFit(clean, 3, 1e-12);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, 1);
    int pauses = 0;
    PushUserAction([&pauses] {
        ++pauses;
        // The action panel is out of reach during the fit: the option goes off in its record.
        SetSweepSwitch(SweepSwitch::Pause, 0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP);
    });
    RunFit();
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, 0);
    EXPECT_EQ(pauses, 1);
    // The first set lost its only measurement; the fit went on to its step limit.
    ASSERT_GE(theCurveFitter.running.ChiSq[0].size(), 1u);
    EXPECT_EQ(theCurveFitter.running.ChiSq[0][0], FIT_FAILED_CHI_SQUARE);
    EXPECT_EQ(theCurveFitter.running.completedSteps, 3);
    EXPECT_GE(BestParameterSet(theCurveFitter), 1);
}

TEST_F(FitRecovery, SettingsFileRoundTrip)
{
    // The start-up settings, as the writer spells them.
    EXPECT_EQ(CurveFittingSettingsText(theCurveFitter),
              "Max number of steps whilst curve fitting :   25\n"
              "Max step size whilst curve fitting :   1.00000000e-01\n"
              "Stop criterion for step size :   1.00000000e-10\n"
              "Stop criterion for Chi square :   1.00000000e-07\n");
    // A measured file in the measurements folder, so that its name alone finds it again. Its name is
    // long, as a name may be: its line runs past the 119 characters of the other lines and must still
    // be read whole.
    std::filesystem::create_directories(std::filesystem::path(VORNA_BINARY_DIR) / "measurements");
    const std::string name = "fit_scf_" + std::to_string(getpid()) + "_" + std::string(150, 'm') + ".iv";
    const std::string measured = (std::filesystem::path(VORNA_BINARY_DIR) / "measurements" / name).string();
    std::filesystem::copy_file(SimulateMeasuredFile("cdte.iv"), measured,
                               std::filesystem::copy_options::overwrite_existing);
    InitialiseBatch(theBatch);
    BatchRow(0, doping, kNA);
    SetUpFit(measured, 7, 1e-9);
    const int p = PanelHandle(PanelId::curvefitting);
    SimulateCommit(p, CurveFitMeasurementControls[0][15], 1);       // chi-square on logarithms
    SimulateCommit(p, CurveFitMeasurementControls[0][16], 2.5);     // weight
    SimulateCommit(p, CurveFitMeasurementControls[0][6], 1);        // fixed: T 310 K
    SimulateCommit(p, CurveFitMeasurementControls[0][8], BP1_TEMPERATURE);
    SimulateCommit(p, CurveFitMeasurementControls[0][7], 310.0);
    // Start values are not kept: a load rebuilds the parameters from the batch, from mid-range.
    SimulateCommit(p, PANEL_CURVEFITTING_NONEACTUAL);
    const std::string saved = CurveFittingSettingsText(theCurveFitter);
    EXPECT_NE(saved.find("fixed parameter type : double (a value)\nfixed parameter value :   3.100000e+02\n"),
              std::string::npos);
    EXPECT_NE(saved.find("measurement file : " + name + "\n"), std::string::npos);
    const std::string path = Write("settings.scf", "> a comment line\n" + saved);

    InitialiseCurveFitterDefaults(theCurveFitter);
    std::string given = path;
    SetCurveFittingFromFile(given);
    std::filesystem::remove(measured);
    const CurveFitMeasurement& m = theCurveFitter.measurement[0];
    ASSERT_EQ(theCurveFitter.numberOfMeasurements, 1);
    EXPECT_EQ(theCurveFitter.maxSteps, 7);
    EXPECT_EQ(m.linlog, 1);
    EXPECT_DOUBLE_EQ(m.weight, 2.5);
    EXPECT_EQ(m.fixed, 1);
    EXPECT_DOUBLE_EQ(m.fixedValue, 310.0);
    EXPECT_GT(m.numberOfPoints, 5);   // the measured points were read again
    EXPECT_EQ(theCurveFitter.numberOfParameters, 1);
    EXPECT_EQ(CurveFittingSettingsText(theCurveFitter), saved);

    // Another step count, and a NUL inside the last number: the file is refused whole, and the fitter
    // keeps what it holds rather than the lines before the NUL.
    std::string damaged = saved;
    const std::string steps = "Max number of steps whilst curve fitting :";
    const std::size_t at = damaged.find(steps);
    ASSERT_NE(at, std::string::npos);
    damaged.replace(at, damaged.find('\n', at) - at, steps + "   9");
    damaged += std::string("Stop criterion for Chi square :   1.0") + '\0' + "e-07\n";
    const int refusals = InputRefusals();
    given = Write("damaged.scf", damaged);
    SetCurveFittingFromFile(given);
    EXPECT_EQ(InputRefusals(), refusals + 1);
    EXPECT_EQ(theCurveFitter.maxSteps, 7);
    EXPECT_EQ(CurveFittingSettingsText(theCurveFitter), saved);
}
