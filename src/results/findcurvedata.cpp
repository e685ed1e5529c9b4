/*
 * Turns a click on a result graph, given as panel, graph, plot handle and point index, into a text
 * on where the curve comes from and the values of the clicked point. FindCurveData picks a search
 * by panel, and the search fills one Found with the kind, the owner of the curve and the point,
 * converted to the quantity the graph displays. A simulated hit is then classified, and the kind
 * selects the routine that writes the source text. The searches read the global results list, the
 * panel controls and the functions in curveSourceHooks, which are optional and tested before each
 * call.
 */
#include "results/findcurvedata.h"

#include <cmath>
#include <vector>

#include "model/datalist.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/curvesources.h"
#include "results/panelhandles.h"

namespace {


// Element plot slots (plothandles[slot - 1]).
enum Slot : int {
    // These numbers are fixed positions in the plothandles of an element, so they must agree with
    // the code that stores the handles there. Slots 4 to 12 are not used by these searches.
    SLOT_AS = 1, SLOT_RECORD = 2, SLOT_IV = 3, SLOT_CV_C = 13, SLOT_CV_G = 14, SLOT_CV_MOTT = 15, SLOT_CV_N = 16,
    SLOT_CF_C = 17, SLOT_CF_G = 18, SLOT_CF_GW = 19, SLOT_CF_Z = 20, SLOT_QE = 21,
};

// There is no range check: slot must be at least 1, because 0 would wrap round to a huge index.
// SLOT_IV, for example, reads plothandles[2].
int Handle(const DataListElement& e, int slot) { return e.plothandles[static_cast<std::size_t>(slot - 1)]; }

// Value i of an array, 0 beyond its end: a click never reads outside a curve.
double At(const std::vector<double>* v, int i) {
    // The callers rely on the negative case: they pass -1 for an index past the valid points of a
    // curve, and get 0 even where the vector itself is longer.
    if (!v || i < 0 || i >= static_cast<int>(v->size())) return 0.0;
    return (*v)[static_cast<std::size_t>(i)];
}
double At(const std::vector<double>& v, int i) { return At(&v, i); }

int IntCtrl(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// What one graph of a sweep panel shows of a results-list element and of a measurement.
struct ElementCurve {
    int slot;
    // Pointers to members let one constant table describe a graph for every element; e->*c.x then
    // picks the vector of the element whose handle matched.
    std::vector<double> DataListElement::*x;
    std::vector<double> DataListElement::*y;
    // Null when the graph needs no third value; the extra of the point then stays 0 for a
    // simulated curve.
    std::vector<double> DataListElement::*extra;   // the N(W) voltage or the impedance frequency
};

// Result of one search. The element pointer refers to an entry of the results list and owns
// nothing, so it holds only while the list is unchanged; measured and listed are copies. The kind
// starts as untried, so a graph that no branch handles counts as not found.
struct Found {
    int kind = CURVE_UNTRIED;
    const DataListElement* element = nullptr;
    MeasuredCurve measured;
    ListedCurve listed;
    double x = 0.0, y = 0.0, extra = 0.0;
};

// Simulated first, from the first element of the list; then the shown measurements of the kind.
void SearchElements(Found& f, int panel, int graph, int plot, int p, const ElementCurve& c, int measurementKind) {
    // Set before the loop, so that each early return below leaves a definite answer.
    f.kind = CURVE_NOT_FOUND;
    for (const DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        // Requiring a positive handle keeps a plot of 0 or less from matching an element whose
        // slot happens to hold the same number.
        if (Handle(*e, c.slot) != plot || plot <= 0) continue;
        f.kind = CURVE_SIMULATED;
        f.element = e;
        f.x = At(e->*c.x, p);
        f.y = At(e->*c.y, p);
        if (c.extra) f.extra = At(e->*c.extra, p);
        return;
    }
    // A negative measurementKind limits the search to simulated curves.
    if (measurementKind < 0 || !curveSourceHooks.findMeasured || plot <= 0) return;
    MeasuredCurve m;
    if (!curveSourceHooks.findMeasured(measurementKind, panel, graph, plot, &m)) return;
    f.kind = CURVE_MEASURED;
    f.measured = m;
    // An index at or past the point count becomes -1, which At reads as 0 for all three values:
    // with 20 points, p = 20 gives x, y and extra 0.
    const int i = p < m.points ? p : -1;
    f.x = At(m.x, i);
    f.y = At(m.y, i);
    f.extra = At(m.extra, i);
}

struct RecombinationCurve {
    int component;   // index into recplothandles
    const char* label;
    std::vector<double> DataListElement::*y;
    // 0.1 converts A/m2 to mA/cm2, so a stored 250 is shown as 25. Rows with 1.0 pass the stored
    // value on.
    double factor;   // the bulk, interface and per-mechanism currents are kept in A/m2
};
// The component is not the position in this table: the contacts and interfaces have 4, 5 and 6 but
// stand second to fourth. The search stops at the first row whose handle matches.
const RecombinationCurve kRecombination[9] = {
    {0, "total bulk recombination current\n(integrated over all bulk layers)\nJrec,bulk (V)",
     &DataListElement::ivbulk, 0.1},
    {4, "surface recombination current at n-contact:\nJncont (V)", &DataListElement::ivleftcontact, 1.0},
    {5, "surface recombination current at p-contact:\nJpcont (V)", &DataListElement::ivrightcontact, 1.0},
    {6, "interface recombination current (all interfaces):\nJrec,IF (V)", &DataListElement::ivifr, 0.1},
    {1, "total SRH recombination current\n(integrated over all bulk layers)\nJrec,SRH (V)",
     &DataListElement::recSRH, 0.1},
    {2, "total radiative recombination current\n(integrated over all bulk layers)\nJrec,Radiative (V)",
     &DataListElement::recRadiative, 0.1},
    {3, "total Auger recombination current\n(integrated over all bulk layers)\nJrec,Auger (V)",
     &DataListElement::recAuger, 0.1},
    {7, "total recombination current\n(all layers,contacts and interfaces)\nJtotal_rec (V)",
     &DataListElement::TotalRec, 1.0},
    {8, "total generation current\n(but not IPV)\nJtotal_gen (V)", &DataListElement::TotalGen, 1.0},
};

// Serves both graphs of the panel. The current-voltage graph goes through the results list and the
// measurements, while the recombination graph looks only at the current element. The recombination
// label goes straight into curveText here, because the matching table row is known only inside the
// loop.
void SearchIV(Found& f, int plot, int p, std::string& curveText, int graph) {
    if (graph == PANEL_IV_JVGRAPH) {
        SearchElements(f, PanelHandle(PanelId::iv), graph, plot, p,
                       {SLOT_IV, &DataListElement::iv_as, &DataListElement::ivcurrent, nullptr}, MEASURED_IV);
        if (!CurveFound(f.kind)) return;
        // The conversion below needs the short-circuit current of the curve that was clicked,
        // which may be a simulation or a measurement.
        int determined = 0;
        double Jsc = 0.0;
        if (f.element) {
            determined = f.element->solarcell.Jsc_determined;
            Jsc = f.element->solarcell.Jsc;
        } else {
            determined = f.measured.Jsc_determined;
            Jsc = f.measured.Jsc;
        }
        const int mode = IntCtrl(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE);
        // Mode 1 divides by Jsc and mode 2 adds it; other modes show the current as stored. With y
        // = -15 and Jsc = 30, mode 1 gives -0.5 and mode 2 gives 15.
        if (mode == 1 || mode == 2) {
            // Neither mode has a value without a determined Jsc, and mode 1 must not divide by 0.
            // The point becomes 0, 0 but the curve stays found, so its source is still described.
            if (determined == 0 || (mode == 1 && Jsc == 0.0)) {
                f.x = f.y = 0.0;
            } else {
                f.y = mode == 1 ? f.y / Jsc : f.y + Jsc;
            }
        }
        return;
    }
    if (graph != PANEL_IV_IVGRAPH) return;
    const DataListElement* e = pointer_naar_huidige;
    if (!e) {
        f.kind = CURVE_NOT_FOUND;
        return;
    }
    f.kind = CURVE_RECOMBINATION;
    f.element = e;
    const int i = p < e->nrecpoints ? p : -1;
    // All nine curves share this voltage axis, so x can be read before the row is known.
    f.x = At(e->rec_v_as, i);
    for (const RecombinationCurve& r : kRecombination) {
        if (plot <= 0 || e->recplothandles[static_cast<std::size_t>(r.component)] != plot) continue;
        curveText = r.label;
        f.y = r.factor * At(e->*r.y, i);
        break;
    }
}

// Wavelength and photon energy are both fetched whatever the axis shows, because some of the
// displayed quantities multiply by the photon energy.
void SearchQE(Found& f, int plot, int p) {
    SearchElements(f, PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, plot, p,
                   {SLOT_QE, &DataListElement::qe_as, &DataListElement::qe, &DataListElement::hv_as}, MEASURED_QE);
    if (!CurveFound(f.kind)) return;
    // f.x wavelength, f.extra photon energy, f.y QE in percent.
    const double lambda = f.x, hv = f.extra, qe = f.y;
    f.extra = 0.0;
    f.x = IntCtrl(PanelHandle(PanelId::qe), PANEL_QE_ABSCISSA) != 0 ? lambda : hv;
    const int mode = IntCtrl(PanelHandle(PanelId::qe), PANEL_QE_QUANTITY);
    // The QE is in percent, so each power of it brings a factor 0.01. For qe = 80 and hv = 2, mode
    // 1 gives 0.64, mode 2 gives 1.6, mode 3 gives 2.56 and mode 5 gives 0.8. Mode 6 divides by
    // the maximum of the curve, and modes not listed keep the percentage.
    switch (mode) {
    case 1: f.y = 1e-4 * qe * qe; break;
    case 2: f.y = 0.01 * hv * qe; break;
    case 3: f.y = 1e-4 * hv * hv * qe * qe; break;
    case 5: f.y = 0.01 * qe; break;
    case 6: {
        // Starts below every real QE so that the first point replaces it. With no points it stays
        // negative, and the test after the scan then skips the division.
        double largest = -1e99;
        if (f.element) {
            // The number of computed points bounds the scan, not the length of the vector.
            const int n = f.element->actions.sweep[SWEEP_QE].pointsComputed;
            for (int i = 0; i < n; ++i)
                if (At(f.element->qe, i) > largest) largest = At(f.element->qe, i);
        } else {
            for (int i = 0; i < f.measured.points; ++i)
                if (At(f.measured.y, i) > largest) largest = At(f.measured.y, i);
        }
        // A curve that never rises above 0 has no normalised form; the point shows its QE as stored.
        if (largest > 0.0) f.y = qe / largest;
        break;
    }
    default: break;
    }
}

void SearchRecording(Found& f, int plot, int p) {
    f.kind = CURVE_NOT_FOUND;
    for (const DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        if (plot <= 0 || Handle(*e, SLOT_RECORD) != plot) continue;
        const int i = p < e->recordpoints ? p : -1;
        f.element = e;
        f.x = At(e->recordas, i);
        f.y = At(e->recordplot, i);
        const int a = curveSourceHooks.recordingAbscissa ? curveSourceHooks.recordingAbscissa() : -2;
        // An abscissa code below -1, which is also assumed without the hook, makes the curve an
        // ordinary simulated one that is classified later. From -1 upwards it is a recording,
        // whose text covers the batch as a whole.
        f.kind = a < -1 ? CURVE_SIMULATED : CURVE_RECORDING;
        return;
    }
}

// Shared by the script and curve-fit panels: find looks up the handle and fills the curve, and
// kind is what is reported on success.
void SearchList(Found& f, int plot, int p, bool (*find)(int, ListedCurve*), int kind) {
    f.kind = CURVE_NOT_FOUND;
    ListedCurve c;
    if (!find || plot <= 0 || !find(plot, &c)) return;
    f.kind = kind;
    f.listed = c;
    const int i = p < c.points ? p : -1;
    f.x = At(c.x, i);
    f.y = At(c.y, i);
}

int Classify(const DataListElement& e) {
    // The batch test comes first, so an element with both batch and fit parameters is a batch
    // step. A batch over definition files counts even when nbp is 0.
    if (e.nbp > 0 || e.deffilebatch == 1) return CURVE_BATCH_STEP;
    if (e.nfitpara > 0) return CURVE_FIT_STEP;
    return CURVE_SINGLE_SHOT;
}

bool Simultaneous(int row) {
    // Without the hook no row is simultaneous. As used below, the flag of row r ties it to row r -
    // 1, and the flag of row 0 ties it to the definition files.
    return curveSourceHooks.recordingRowSimultaneous && curveSourceHooks.recordingRowSimultaneous(row) != 0;
}

// Row i varies along the abscissa a when it is a itself or tied to a by a chain of simultaneous rows.
bool RowVaries(int i, int a) {
    if (a < 0) return false;
    if (i == a) return true;
    // The lower of the two rows is left out, since its own flag ties it to the row before it. For
    // rows 1 and 3, in either order, the flags of rows 2 and 3 must both be set.
    const int from = i < a ? i + 1 : a + 1;
    const int to = i < a ? a : i;
    for (int r = from; r <= to; ++r)
        if (!Simultaneous(r)) return false;
    return true;
}

// Describes the batch rather than one step: a parameter that varies along the curve is listed by
// name only, because a single value would be true of one point only.
void RecordingText(const DataListElement& e, std::string& t) {
    int a = curveSourceHooks.recordingAbscissa ? curveSourceHooks.recordingAbscissa() : -2;
    t = Fmt("Batch simulation %i: %i param., %i steps of %i", e.simulationnumber, e.nbp, e.recordpoints,
            e.batchsteps);
    if (a == -1) {
        t += "\nSeveral Definition files";
        // With the definition files on the abscissa, a simultaneous row 0 runs along with them.
        // Setting a to 0 lets RowVaries follow the chain from there; otherwise a stays -1 and each
        // row is printed with its value.
        if (Simultaneous(0)) a = 0;
    } else if (e.deffilebatch == 1) {
        // With a parameter on the abscissa, the files vary too only if every row from a down to 0
        // is simultaneous. For a = 2, rows 2, 1 and 0 must all be; otherwise one file name is
        // given.
        bool all = a >= 0;
        for (int r = a; r >= 0 && all; --r) all = Simultaneous(r);
        t += all ? std::string("\nSeveral Definition files") : Fmt("\nDefinition file: %s", e.deffilename);
    }
    const int rows = std::min(e.nbp, static_cast<int>(e.batchparastrings.size()));
    for (int i = 0; i < rows; ++i) {
        const std::string& row = e.batchparastrings[static_cast<std::size_t>(i)];
        if (RowVaries(i, a)) {
            // The name is the text before the colon; a row without a colon is kept whole, since
            // find then returns npos.
            t += "\n" + row.substr(0, row.find(':')) + ": several values";
        } else {
            t += "\n" + row;
        }
    }
    // A batch over definition files has already dealt with its files above, so the name is added
    // only for the others.
    if (e.deffilebatch != 1) t += Fmt("\n---\nDefinition file: %s", e.deffilename);
}

// The kind must come from Classify: whatever is neither a single shot nor a batch step is written
// as a curve fit.
void SimulationText(const DataListElement& e, int kind, std::string& t) {
    if (kind == CURVE_SINGLE_SHOT) {
        t = Fmt("Single shot simulation # %i\n%s", e.simulationnumber, e.timestamp);
        t += Fmt("\nDefinition file: %s", e.deffilename);
    } else if (kind == CURVE_BATCH_STEP) {
        t = Fmt("Batch simulation %i: %i param., step %i/%i", e.simulationnumber, e.nbp, e.batchstep, e.batchsteps);
        if (e.deffilebatch == 1) t += Fmt("\nDefinition file: %s", e.deffilename);
        const int rows = std::min(e.nbp, static_cast<int>(e.batchparastrings.size()));
        for (int i = 0; i < rows; ++i) t += "\n" + e.batchparastrings[static_cast<std::size_t>(i)];
        if (e.deffilebatch != 1) t += Fmt("\n---\nDefinition file: %s", e.deffilename);
    } else {
        // fitstep counts from 0 and is shown from 1, so the first of 10 steps reads 1/10;
        // batchstep above is printed as stored.
        t = Fmt("Curve fitting %i: %i param., step %i/%i", e.simulationnumber, e.nfitpara, e.fitstep + 1, e.fitsteps);
        const int rows = std::min(e.nfitpara, static_cast<int>(e.fitparastrings.size()));
        for (int i = 0; i < rows; ++i) t += "\n" + e.fitparastrings[static_cast<std::size_t>(i)];
        if (e.fixedpara) t += Fmt("\nFixed: %s", e.fixedparastring);
        t += Fmt("\nDefinition file: %s", e.deffilename);
    }
}

void MeasurementText(const MeasuredCurve& m, std::string& t) {
    // The index counts from 0, so index 0 is shown as Measurement 1.
    t = Fmt("Measurement %i", m.index + 1);
    t += Fmt("\nfile: %s", SplitPath(m.path).name);
    int day = 0, month = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetFileDate(m.path, month, day, year);
    GetFileTime(m.path, hours, minutes, seconds);
    t += Fmt("\ndate: %i-%i-%i, %i:%i:%i", day, month, year, hours, minutes, seconds);
}

}  // namespace

std::string UnitFromParameterName(const std::string& name) {
    const std::size_t open = name.find('[');
    if (open == std::string::npos) return "";
    // Searching from behind the '[' ignores an earlier ']'. The length close - open - 1 drops both
    // brackets: "d [nm]" has them at 2 and 5, so two characters are kept and the result is "(nm)".
    const std::size_t close = name.find(']', open + 1);
    if (close == std::string::npos) return "";
    return "(" + name.substr(open + 1, close - open - 1) + ")";
}

int FindCurveData(int panel, int graph, int plot, int p, std::string& curveText, const std::string& xname,
                  const std::string& yname, std::string& pointText) {
    // Must be cleared before the search, because SearchIV may already write the recombination
    // label into it.
    curveText.clear();
    Found f;
    if (panel == PanelHandle(PanelId::iv)) {
        SearchIV(f, plot, p, curveText, graph);
    } else if (panel == PanelHandle(PanelId::cv)) {
        static const ElementCurve curves[] = {
            {SLOT_CV_C, &DataListElement::cv_as, &DataListElement::cvcap, nullptr},
            {SLOT_CV_G, &DataListElement::cv_as, &DataListElement::cvcon, nullptr},
            {SLOT_CV_MOTT, &DataListElement::cv_as, &DataListElement::cvMott, nullptr},
            {SLOT_CV_N, &DataListElement::cvW, &DataListElement::cvN, &DataListElement::cv_as},
        };
        // The order must match the curves above, since one index g selects both the graph and its
        // vectors.
        const int graphs[] = {PANEL_CV_CAPACITANCEGRAPH, PANEL_CV_CONDUCTANCEGRAPH, PANEL_CV_MOTTSCHOTTKYGRAPH,
                              PANEL_CV_DOPINGGRAPH};
        for (int g = 0; g < 4; ++g)
            if (graph == graphs[g]) SearchElements(f, panel, graph, plot, p, curves[g], MEASURED_CV);
    } else if (panel == PanelHandle(PanelId::cf)) {
        // The conductance and G/omega graphs read the same vector but have different plot handles.
        // The Nyquist graph uses the impedance parts as its axes, so the frequency travels in
        // extra.
        static const ElementCurve curves[] = {
            {SLOT_CF_C, &DataListElement::cf_as, &DataListElement::cfcap, nullptr},
            {SLOT_CF_G, &DataListElement::cf_as, &DataListElement::cfcon, nullptr},
            {SLOT_CF_GW, &DataListElement::cf_as, &DataListElement::cfcon, nullptr},
            {SLOT_CF_Z, &DataListElement::cfZre, &DataListElement::cfZim, &DataListElement::cf_as},
        };
        const int graphs[] = {PANEL_CF_CAPACITANCEGRAPH, PANEL_CF_CONDUCTANCEGRAPH, PANEL_CF_GOVERFGRAPH,
                              PANEL_CF_NYQUISTGRAPH};
        for (int g = 0; g < 4; ++g) {
            if (graph != graphs[g]) continue;
            // Has to run before the division below, which uses the frequency it puts in f.x: a
            // conductance of 6.28 at 100 Hz becomes about 0.01. A measured curve keeps the y that
            // the hook supplied.
            SearchElements(f, panel, graph, plot, p, curves[g], MEASURED_CF);
            // The simulated G/omega curve is formed from the conductance when drawn.
            if (g == 2 && f.kind == CURVE_SIMULATED) f.y = f.x > 0.0 ? f.y / (kTwoPi * f.x) : 0.0;
        }
    } else if (panel == PanelHandle(PanelId::qe)) {
        if (graph == PANEL_QE_QEGRAPH) SearchQE(f, plot, p);
    } else if (panel == PanelHandle(PanelId::recresult)) {
        if (graph == PANEL_RECRESULT_RESULTSGRAPH) SearchRecording(f, plot, p);
    } else if (panel == PanelHandle(PanelId::AS)) {
        if (graph == PANEL_AS_RESULTSGRAPH)
            SearchElements(f, panel, graph, plot, p, {SLOT_AS, &DataListElement::AS_as, &DataListElement::AS_plot, nullptr},
                           MEASURED_CF);
    } else if (panel == PanelHandle(PanelId::scriptplot)) {
        if (graph == PANEL_SCRIPTPLOT_RESULTSGRAPH) SearchList(f, plot, p, curveSourceHooks.findScriptCurve, CURVE_SCRIPT);
    } else if (panel == PanelHandle(PanelId::curvefitplot)) {
        if (graph == PANEL_CURVEFITPLOT_RESULTSGRAPH)
            SearchList(f, plot, p, curveSourceHooks.findFitCurve, CURVE_FIT_DATA);
    }

    // Left until after the searches so that they, and the G/omega step, need to know one simulated
    // kind only. That kind is never returned to the caller.
    if (f.kind == CURVE_SIMULATED && f.element) f.kind = Classify(*f.element);

    switch (f.kind) {
    // The element is used without a test here and for recordings, because these kinds arise only
    // together with an element.
    case CURVE_SINGLE_SHOT:
    case CURVE_BATCH_STEP:
    case CURVE_FIT_STEP: SimulationText(*f.element, f.kind, curveText); break;
    case CURVE_MEASURED: MeasurementText(f.measured, curveText); break;
    case CURVE_RECORDING: RecordingText(*f.element, curveText); break;
    case CURVE_SCRIPT:
        curveText = "script data:" + Fmt("\nx-data: %s", f.listed.xname) + Fmt("\ny-data: %s", f.listed.yname);
        break;
    case CURVE_FIT_DATA:
        curveText = "curvefitting data:" + Fmt("\nx-data: %s", f.listed.xname) + Fmt("\ny-data: %s", f.listed.yname);
        break;
    default: break;   // recombination: its label was written by the search; not found: nothing
    }
    if (!CurveFound(f.kind)) return f.kind;

    // The Nyquist and doping graphs have a third value that neither axis shows, the frequency or
    // the voltage, so their point text adds f.extra.
    if (panel == PanelHandle(PanelId::cf) && graph == PANEL_CF_NYQUISTGRAPH) {
        pointText += Fmt("point # %i: ", p);
        pointText += Fmt("%f[w13p4e2] %s", f.x, xname);
        pointText += Fmt("\n                 %f[w13p4e2] %s", f.y, yname);
        pointText += Fmt("\n                 %f[w13p4e2] f (Hz)", f.extra);
    } else if (panel == PanelHandle(PanelId::cv) && graph == PANEL_CV_DOPINGGRAPH) {
        pointText += Fmt("point # %i (at V = %f Volt)", p, f.extra);
        pointText += Fmt("\n%f[w13p4e2] %s", f.x, xname);
        pointText += Fmt("\n%f[w13p4e2] %s", f.y, yname);
    } else if (panel == PanelHandle(PanelId::curvefitplot)) {
        // On this panel the axis names are parameter names, of which only the bracketed unit is
        // put behind the value.
        pointText += Fmt("point # %i", p);
        pointText += Fmt("\n%f[w13p4e2] %s", f.x, UnitFromParameterName(xname));
        pointText += Fmt("\n%f[w13p4e2] %s", f.y, UnitFromParameterName(yname));
    } else {
        pointText += Fmt("point # %i", p);
        pointText += Fmt("\n%f[w13p4e2] %s", f.x, xname);
        pointText += Fmt("\n%f[w13p4e2] %s", f.y, yname);
    }
    return f.kind;
}
