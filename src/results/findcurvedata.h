// The source of a clicked curve on the sweep and list graphs: which calculation, measurement,
// recording, script or curve fit it comes from, and the clicked point as the graph shows it.
#pragma once

#include <string>

// Kind of data a curve was found in.
enum CurveSourceKind : int {
    CURVE_SIMULATED = 11,        // a curve of the results list, before it is classified
    CURVE_SINGLE_SHOT = 12,
    CURVE_BATCH_STEP = 13,
    CURVE_MEASURED = 14,
    CURVE_UNTRIED = 15,          // nothing was searched: counts as not found
    CURVE_NOT_FOUND = 16,
    CURVE_RECOMBINATION = 17,    // a recombination-current curve of the latest calculation
    CURVE_RECORDING = 18,
    CURVE_SCRIPT = 19,
    CURVE_FIT_STEP = 20,         // a simulated curve of a curve-fitting step
    CURVE_FIT_DATA = 21,
};

inline bool CurveFound(int kind) { return kind != CURVE_UNTRIED && kind != CURVE_NOT_FOUND; }

// Finds the curve with plot handle `plot` on graph `graph` of a sweep or list panel (I-V, C-V, C-f,
// QE, recording results, admittance spectroscopy, script plot, curve-fitting results), writes where
// it comes from into `curveText` (replaced) and appends point `p` with the axis names to
// `pointText`. Returns the CurveSourceKind; when not found the curve text is empty and the point text
// unchanged. Every array is checked before it is read: a point beyond a curve's length reads 0.
int FindCurveData(int panel, int graph, int plot, int p, std::string& curveText, const std::string& xname,
                  const std::string& yname, std::string& pointText);

// The unit of a parameter name: the text between its first '[' and the next ']' in parentheses,
// "" when there is none.
std::string UnitFromParameterName(const std::string& name);
