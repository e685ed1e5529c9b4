/*
 * Writes the results of I-V, C-V, C-f and QE sweeps as tab-separated tables. Each public writer
 * describes its table in a SweepWriter and hands it to WriteSweepFile, which opens the output,
 * walks the linked list of results and writes one block for every element that has the sweep. A
 * block consists of a header, the column titles, one row per point and an optional tail. The
 * column count returned by the title function sets the width of the filler rows, so titles, rows
 * and count have to be changed together.
 */
#include "results/sweepfiles.h"

#include <cmath>
#include <string>
#include <vector>

#include "model/nwsettings.h"
#include "model/physical_constants.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "results/header.h"
#include "results/resultout.h"
#include "model/globals.h"

namespace {

// Entry i of a curve array; a curve shorter than its computed points reads 0 there.
double At(const std::vector<double>& v, int i) {
    // The size is cast to int so that the comparison stays signed; a negative index gives 0 as
    // well.
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
}

// Common format of most numeric columns, with a fixed width so that they line up under their
// titles.
std::string Exp16(double value) { return ResultNumber("%f[w16p8e2]", value); }

using RowWriter = void (*)(int handle, const DataListElement& e, int row);
using TableHead = int (*)(int handle, const DataListElement& e);   // returns the column count
using BlockTail = void (*)(int handle, const DataListElement& e);

// Describes one kind of table. `head` and `row` are called unconditionally and must be set; `tail`
// may be null. `head` returns the number of columns that `row` writes.
struct SweepWriter {
    int sweep;
    int headerType;
    const char* pattern;
    const char* title;
    const char* noCalculation;
    TableHead head;
    RowWriter row;
    BlockTail tail;
};

// An I-V table is also due when only the C-V sweep was on, since the DC currents of C-V points are
// kept in the I-V arrays, where CVRow reads them too.
bool Qualifies(const DataListElement& e, int sweep) {
    if (sweep == SWEEP_IV) return e.actions.sweep[SWEEP_IV].on || e.actions.sweep[SWEEP_CV].on;
    return e.actions.sweep[sweep].on != 0;
}

void WriteSweepFile(const SweepWriter& w, int mode, int handle) {
    // Without a current element the user is told that nothing was calculated; an empty list below
    // ends the call silently.
    if (!pointer_naar_huidige) {
        VORNAErrorMessage("Function Save or Show", w.noCalculation);
        return;
    }
    if (!pointer_naar_eerste) return;
    ResultOutput out = OpenResultOutput(mode, handle, "results", w.pattern, w.title, "Function Save or Show");
    // Nothing has been written yet, so leaving here needs no closing call.
    if (!out.open) return;
    for (const DataListElement* e = pointer_naar_eerste; e; e = e->next) {
        if (!Qualifies(*e, w.sweep)) continue;
        WriteOutputHeader(out.handle, e, w.headerType, 1, 0);
        const int columns = w.head(out.handle, *e);
        ResultWriteLine(out.handle, "");
        // The row counts come from the entry of the sweep being written, also for an element that
        // qualified for I-V through its C-V sweep.
        const SweepAction& s = e->actions.sweep[w.sweep];
        // Runs over the points requested, not those computed. With 10 requested and 7 computed,
        // rows 0 to 6 hold data and 7 to 9 are fillers, so an interrupted sweep still takes up its
        // full length unless FillerRow returns an empty text.
        for (int i = 0; i < s.pointsRequested; ++i) {
            if (i < s.pointsComputed) {
                w.row(out.handle, *e, i);
            } else {
                const std::string filler = FillerRow(columns);
                if (!filler.empty()) ResultWriteLine(out.handle, filler);
            }
        }
        if (w.tail) w.tail(out.handle, *e);
        // Three empty lines separate this block from the next.
        for (int k = 0; k < 3; ++k) ResultWriteLine(out.handle, "");
    }
    CloseResultOutput(out);
}

// ---- I-V ------------------------------------------------------------------------------------------------

int IVHead(int handle, const DataListElement&) {
    ResultWriteLine(handle,
                    "    v(V)\tjtot(mA/cm2)\tj_total_rec(mA/cm2)\tj_total_gen(mA/cm2)\t   jbulk(mA/cm2)\t"
                    "jifr(mA/cm2)\tjminor_left(mA/cm2)\tjminor_right(mA/cm2)\tj_SRH(mA/cm2)\t"
                    "j_Radiative(mA/cm2)\tj_Auger(mA/cm2)");
    // Must equal the number of titles above and of values in IVRow.
    return 11;
}

// The order of the columns is that of IVHead. Arrays multiplied by 0.1 are brought to the mA/cm2
// of the titles that way, a stored 250 printing as 25; the others are printed as stored. Check the
// unit of an array before adding a column.
void IVRow(int handle, const DataListElement& e, int i) {
    std::string row = " " + ResultNumber("%f[w10p6]", At(e.iv_as, i));
    row += "\t  " + Exp16(At(e.ivcurrent, i));
    row += "\t      " + Exp16(At(e.TotalRec, i));
    row += "\t  " + Exp16(At(e.TotalGen, i));
    row += "\t  " + Exp16(0.1 * At(e.ivbulk, i));
    row += "\t  " + Exp16(0.1 * At(e.ivifr, i));
    row += "\t  " + Exp16(At(e.ivleftcontact, i));
    row += "\t  " + Exp16(At(e.ivrightcontact, i));
    row += "\t  " + Exp16(0.1 * At(e.recSRH, i));
    row += "\t  " + Exp16(0.1 * At(e.recRadiative, i));
    row += "\t  " + Exp16(0.1 * At(e.recAuger, i));
    ResultWriteLine(handle, row);
}

// Tail of the I-V block. Each quantity has its own flag and is left out if it was not determined;
// if none was, not even the title line is written.
void IVParametersBlock(int handle, const DataListElement& e) {
    const SolarCellParameters& s = e.solarcell;
    if (!s.Voc_determined && !s.Jsc_determined && !s.FF_determined && !s.eta_determined) return;
    // Adds a further tab-separated field to a value found by extrapolation, and nothing to the
    // others.
    auto extra = [](int flag) { return flag ? std::string("\textrapolated") : std::string(); };
    ResultWriteLine(handle, "");
    ResultWriteLine(handle, "solar cell parameters deduced from calculated IV-curve:");
    if (s.Voc_determined)
        ResultWriteLine(handle, "Voc =\t" + ResultNumber("%f[w12p6]", s.Voc) + "\tVolt" + extra(s.Voc_extrapolated));
    if (s.Jsc_determined)
        ResultWriteLine(handle, "Jsc =\t" + ResultNumber("%f[w14p8]", s.Jsc) + "\tmA/cm2" + extra(s.Jsc_extrapolated));
    if (s.FF_determined)
        ResultWriteLine(handle, "FF =\t" + ResultNumber("%f[w10p4]", s.FF) + "\t%" + extra(s.FF_extrapolated));
    if (s.eta_determined) {
        // The same value gets another name when the generation was read from a file.
        const char* name = e.workpoint.generationFromFile == 1 ? "collection efficiency =" : "eta =";
        ResultWriteLine(handle, std::string(name) + "\t" + ResultNumber("%f[w10p4]", s.eta) + "\t%" +
                                    extra(s.eta_extrapolated));
        // Voc and Jsc are magnitudes, whichever quadrant the device's voltage and current
        // references put the generating part of the curve in; the maximum-power point is given
        // the same way, so that V_MPP x J_MPP is the (positive) largest power and V_MPP lies
        // between 0 and Voc. The evaluation keeps the signed coordinates of its refinement.
        ResultWriteLine(handle, "V_MPP =\t" + ResultNumber("%f[w12p6]", std::fabs(s.Vmpp)) + "\tVolt" +
                                    extra(s.eta_extrapolated));
        ResultWriteLine(handle, "J_MPP =\t" + ResultNumber("%f[w14p8]", std::fabs(s.Jmpp)) + "\tmA/cm2" +
                                    extra(s.eta_extrapolated));
    }
}

// ---- C-V ------------------------------------------------------------------------------------------------

bool CVLongLayout(const DataListElement& e) { return e.actions.sweep[SWEEP_CV].pointsComputed > NW.msPoints; }

// Chooses between two layouts. Only when more points were computed than NW.msPoints are the W and
// Napp columns written: with msPoints at 5, five points give 8 columns and six give 10. CVRow asks
// the same function, so titles and rows agree.
int CVHead(int handle, const DataListElement& e) {
    if (CVLongLayout(e)) {
        std::string side = NW.sheetSide == -1   ? "at left side of layer"
                           : NW.sheetSide == 1 ? "at right side of layer"
                                               : "at unspecified side of layer";
        std::string name;
        // The index is checked before it is used; outside the valid layers the name stays empty.
        // The number printed with it is one higher, so layer 0 appears as 1.
        if (NW.sheet >= 0 && NW.sheet < MAX_LAYERS) name = zonnecel.layer[NW.sheet].name;
        ResultWriteLine(handle, "relative dielectric constant used to calculate W and Napp: epsilon =\t" +
                                    ResultNumber("%f", NW.epsilon) + Fmt("\t%s\t%i\t%s", side, NW.sheet + 1, name));
        ResultWriteLine(handle, "");
        // The escape \xB5 is the micro sign in Latin-1. A hexadecimal escape runs on over any hex
        // digits that follow it; here the "m" ends it.
        ResultWriteLine(handle, "    v(V)\t   C(nF/cm2)\t    G(S/cm2)\t       W(\xB5m)\t  Napp(/cm3)\t    jtot(mA/cm2)\t"
                                "   jbulk(mA/cm2)\tjifr(mA/cm2)\t  jopp_n(mA/cm2)\t  jopp_p(mA/cm2)");
        return 10;
    }
    ResultWriteLine(handle, "    v(V)\t   C(nF/cm2)\t    G(S/cm2)\t  jtot(mA/cm2)\t   jbulk(mA/cm2)\t    jifr(mA/cm2)\t"
                            "  jminor_left(mA/cm2)\t  jminor_right(mA/cm2)");
    return 8;
}

// The DC point of a C-V row: when the element's I-V arrays hold the C-V points merged with those
// of an I-V sweep, row i is not entry i, so the entry at the row's voltage is taken.
int CVCurrentIndex(const DataListElement& e, int i) {
    const double v = At(e.cv_as, i);
    // The usual case, in which both arrays have the same points, needs no search.
    if (i < static_cast<int>(e.iv_as.size()) && e.iv_as[static_cast<std::size_t>(i)] == v) return i;
    // Takes the first entry whose voltage agrees within 1e-12, or within that fraction of |v|
    // above 1 V. With C-V points 0, 0.2 and I-V points 0, 0.1, 0.2, row 1 finds 0.1 at its own
    // index and moves on to entry 2.
    for (std::size_t j = 0; j < e.iv_as.size(); ++j)
        if (std::fabs(e.iv_as[j] - v) <= 1e-12 * std::max(1.0, std::fabs(v))) return static_cast<int>(j);
    // No entry at this voltage: the row's own index is used, and At gives 0 if that lies beyond
    // the array.
    return i;
}

void CVRow(int handle, const DataListElement& e, int i) {
    // Two indices are in use from here on: i for the C-V arrays and k for the I-V arrays. Mixing
    // them up would print currents of another voltage in a merged sweep.
    const int k = CVCurrentIndex(e, i);
    std::string row = " " + ResultNumber("%f[w12p6]", At(e.cv_as, i));
    row += "\t " + Exp16(At(e.cvcap, i));
    row += "\t " + Exp16(At(e.cvcon, i));
    if (CVLongLayout(e)) {
        row += "\t " + Exp16(At(e.cvW, i));
        row += "\t " + Exp16(At(e.cvN, i));
    }
    row += "\t " + Exp16(At(e.ivcurrent, k));
    row += "\t " + Exp16(0.1 * At(e.ivbulk, k));
    row += "\t " + Exp16(0.1 * At(e.ivifr, k));
    row += "\t " + Exp16(At(e.ivleftcontact, k));
    row += "\t " + Exp16(At(e.ivrightcontact, k));
    ResultWriteLine(handle, row);
}

// ---- C-f ------------------------------------------------------------------------------------------------

int CFHead(int handle, const DataListElement&) {
    ResultWriteLine(handle, "       f(Hz)\t   C(nF/cm2)\t    G(S/cm2)\t   Z.re(ohm.cm2)\t   Z.im(ohm.cm2)\t"
                            " Z.magn(ohm.cm2)\t      Z.phase(\xB0)");
    return 7;
}

// Seven values in the order of CFHead. The phase, in degrees, is written with fixed decimals while
// the rest use the exponent format.
void CFRow(int handle, const DataListElement& e, int i) {
    std::string row = " " + Exp16(At(e.cf_as, i));
    row += "\t " + Exp16(At(e.cfcap, i));
    row += "\t " + Exp16(At(e.cfcon, i));
    row += "\t " + Exp16(At(e.cfZre, i));
    row += "\t " + Exp16(At(e.cfZim, i));
    row += "\t " + Exp16(At(e.cfZmagn, i));
    row += "\t " + ResultNumber("%f[w12p6]", At(e.cfZphase, i));
    ResultWriteLine(handle, row);
}

// ---- QE -------------------------------------------------------------------------------------------------

int QEHead(int handle, const DataListElement& e) {
    // The QE depends on the probe's size (its response is taken as linear), so the table says which.
    if (e.qeProbeMode == 1)
        ResultWriteLine(handle, "QE probe: constant photon flux of " +
                                    ResultNumber("%f[p3e2]", e.qeProbe / kPerSquareCentimetreToPerSquareMetre) +
                                    " photons/cm2.s at every wavelength");
    else if (e.qeProbeMode == 0)
        ResultWriteLine(handle, "QE probe: constant power of " +
                                    ResultNumber("%f[p3e2]", e.qeProbe / kMilliwattPerSquareCentimetreToWattPerSquareMetre) +
                                    " mW/cm2 at every wavelength");
    // Any other probe mode gets no line about the probe, only these titles. The count returned
    // covers the table's columns and not the probe line.
    ResultWriteLine(handle, "  lambda(nm)\t      QE(%)\tphoton energy (eV)");
    return 3;
}

void QERow(int handle, const DataListElement& e, int i) {
    ResultWriteLine(handle, " " + ResultNumber("%f[w12p6]", At(e.qe_as, i)) + "\t " +
                                ResultNumber("%f[w14p6e2]", At(e.qe, i)) + "\t" + ResultNumber("%f[w12p6]", At(e.hv_as, i)));
}

}  // namespace

// Applies the same list, null check and test as WriteSweepFile, so it tells beforehand whether
// that would find a block to write.
bool SweepInResults(int sweep) {
    if (!pointer_naar_huidige) return false;
    for (const DataListElement* e = pointer_naar_eerste; e; e = e->next)
        if (Qualifies(*e, sweep)) return true;
    return false;
}

// The initialiser follows the field order of SweepWriter, so reordering the fields affects all
// four writers. I-V is the only table with a tail.
void iv_naar_file(int mode, int handle) {
    WriteSweepFile({SWEEP_IV, 3, "*.iv", "Select a file to save IV-data",
                    "No IV-calculation is made yet: nothing to save or to show !", IVHead, IVRow, IVParametersBlock},
                   mode, handle);
}

void cv_naar_file(int mode, int handle) {
    WriteSweepFile({SWEEP_CV, 4, "*.cv", "Select a file to save CV-data",
                    "No CV-calculation is made yet: nothing to save or to show !", CVHead, CVRow, nullptr},
                   mode, handle);
}

void cf_naar_file(int mode, int handle) {
    WriteSweepFile({SWEEP_CF, 5, "*.cf", "Select a file to save Cf-data",
                    "No C-f calculation is made yet: nothing to save or to show !", CFHead, CFRow, nullptr},
                   mode, handle);
}

void qe_naar_file(int mode, int handle) {
    WriteSweepFile({SWEEP_QE, 6, "*.qe", "Select a file to save QE-data",
                    "No QE calculation is made yet: nothing to save or to show !", QEHead, QERow, nullptr},
                   mode, handle);
}
