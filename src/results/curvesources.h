// Where the curves of the result graphs come from, for the code that identifies a clicked curve,
// lists a legend or redraws a graph in another display form.
//
// Simulated curves live in the results list, which the results code reads itself. Measured curves,
// the script's plot list, the curve-fitting plot list and the recorded results belong to parts of
// the program built on top of the results; each registers here how its curves are found and
// redrawn. An unset hook means that part holds no curves: the lookups pass it over.
#pragma once

#include <string>
#include <vector>

// Kinds of measured curves: the codes the measurement records use.
inline constexpr int MEASURED_QE = 0;
inline constexpr int MEASURED_IV = 1;
inline constexpr int MEASURED_CV = 2;
inline constexpr int MEASURED_CF = 3;

// A shown measured curve, found by the plot handle of one of its curves. The arrays stay owned by
// the measurement; `points` bounds every index into them.
struct MeasuredCurve {
    int index = 0;            // among the loaded measurements of its kind, from 0
    std::string path;         // the measured file
    int points = 0;
    const std::vector<double>* x = nullptr;       // abscissa of the clicked graph
    const std::vector<double>* y = nullptr;       // ordinate of the clicked graph
    // N(W) graph: the voltages; impedance graph: the frequencies; QE graph: the photon energies
    // (x then holds the wavelengths). Null elsewhere.
    const std::vector<double>* extra = nullptr;
    double Jsc = 0.0;         // I-V only: mA/cm2
    int Jsc_determined = 0;
    int Jsc_extrapolated = 0;
};

// A curve of the script graph or of the curve-fitting graph.
struct ListedCurve {
    int points = 0;
    const std::vector<double>* x = nullptr;
    const std::vector<double>* y = nullptr;
    std::string xname, yname;
};

struct CurveSourceHooks {
    // The shown measurement of `kind` whose curve on (panel, graph) has the plot handle.
    bool (*findMeasured)(int kind, int panel, int graph, int plot, MeasuredCurve* out) = nullptr;
    // The plot handle of a measured C-V (or C-f) curve's sibling on another graph of its panel,
    // found by the handle of its capacitance curve; -1 when there is none.
    int (*measuredSibling)(int kind, int capacitancePlot, int graph) = nullptr;
    // Forgets the plot handles of every measurement of `kind` (their graph was emptied).
    void (*forgetMeasuredPlots)(int kind) = nullptr;
    // Draws the shown measurements again in the display forms of their panels; returns the count.
    int (*showAllMeasurements)() = nullptr;

    bool (*findScriptCurve)(int plot, ListedCurve* out) = nullptr;
    bool (*findFitCurve)(int plot, ListedCurve* out) = nullptr;
    // The label of the script graph's chosen item (Script Plot Panel), "" when none.
    std::string (*scriptItemLabel)() = nullptr;

    // The recording: the abscissa chosen on its result panel (-2 position, -1 definition files,
    // 0 and up a batch row), whether batch row `row` varies together with the row before it (row
    // 0: with the definition files), and the labels of the recorded item and abscissa shown.
    int (*recordingAbscissa)() = nullptr;
    int (*recordingRowSimultaneous)(int row) = nullptr;
    std::string (*recordingItemLabel)() = nullptr;
    std::string (*recordingAbscissaLabel)() = nullptr;
};
extern CurveSourceHooks curveSourceHooks;

// While the curve-fitting results panel shows a copy of a measurement graph in place of its own
// graph: 1, with the copy's control and the panel and graph it was copied from. The curve-fitting
// code sets them; the identification, legend and scaling read them.
struct MeasurementGraphCopy {
    int duplicated = 0;
    int control = -1;
    int originalPanel = 0, originalControl = 0;
};
extern MeasurementGraphCopy fitGraphCopy;
// The graph the curve-fitting results panel shows its curves in: the copy while one is shown, else
// its own results graph.
int CurveFitGraph();
