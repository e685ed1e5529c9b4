// The get command for curves and profiles: the generation profile of the present solution, the
// curves of the last calculation and the band-diagram profiles, each into a pair of script vectors.
#include <algorithm>
#include <string>
#include <vector>

#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "fitting/measlist.h"
#include "fitting/measurements.h"
#include "model/globals.h"
#include "results/currents.h"
#include "results/ebfile.h"
#include "script/script.h"
#include "batch/recordpanel.h"
#include "script/script_internal.h"

using namespace script_detail;

namespace {

constexpr const char* kGetTitle = "Script get command";
constexpr const char* kBandTitle = "Script get energybands command";

// The defaults select vector 0 as abscissa and vector 1 as ordinate, the x and y that PairOf falls
// back to.
struct Pair {
    int abscissa = 0, ordinate = 1;
};

// The vector letters of the value text; x and y unless its first two characters are letters.
Pair PairOf(const std::string& value)
{
    if (value.size() < 2) return {};
    // GetSCRmode gives a negative number for a character that is no vector letter. One bad letter
    // drops both, so a half-valid text never mixes a chosen vector with a default one. With x as 0
    // and y as 1, "yx" gives {1, 0}, while "y?" gives {0, 1}.
    const int a = GetSCRmode(value[0]), o = GetSCRmode(value[1]);
    if (a < 0 || o < 0) return {};
    return {a, o};
}

// Copies n points into the pair. A curve longer than a script vector holds is refused whole.
bool CopyIntoPair(ScriptVariables& s, const Pair& p, int n, const double* x, const double* y, const std::string& xName,
                  const std::string& yName, const std::string& line)
{
    // The length test comes before either resize, so a refusal leaves both vectors and their names
    // untouched. The same n goes to both, so testing it for the abscissa covers the ordinate too.
    if (!VectorLengthAllowed(p.abscissa, n, line)) return false;
    // A negative count passes the capacity test and is taken as an empty curve: both vectors
    // become empty and still get their new names.
    n = std::max(n, 0);
    ResizeScriptVector(s, p.abscissa, n);
    ResizeScriptVector(s, p.ordinate, n);
    // The references are taken after both resizes, so they refer to the vectors in their new
    // length.
    auto& vx = s.svector[static_cast<std::size_t>(p.abscissa)];
    auto& vy = s.svector[static_cast<std::size_t>(p.ordinate)];
    for (int i = 0; i < n; ++i) {
        vx[static_cast<std::size_t>(i)] = x[i];
        vy[static_cast<std::size_t>(i)] = y[i];
    }
    s.name[static_cast<std::size_t>(p.abscissa)] = xName;
    s.name[static_cast<std::size_t>(p.ordinate)] = yName;
    return true;
}

// An element's curve may hold fewer points than its sweep asked for (a sweep cut short keeps
// only what it computed): the missing points are not read.
int Available(int wanted, const std::vector<double>& a, const std::vector<double>& b)
{
    // The result never exceeds the shorter of the two vectors, so a caller may read that many
    // points from both. With 50 points wanted and vectors of 31 and 30 elements it gives 30; a
    // negative wish gives 0.
    return std::clamp(wanted, 0, static_cast<int>(std::min(a.size(), b.size())));
}

void Missing(const std::string& first, const std::string& second)
{
    ReportCommandFailure(kGetTitle, first + "\n" + second + "\n" + ScriptPlace());
}

// Receives the band-diagram export of one profile into a script vector of s.
void StoreExportedVector(ScriptVariables& s, int index, const std::vector<double>& values, const std::string& name)
{
    // The index comes back from the export and not from PairOf, so it is checked before it is used
    // to address a vector. An index out of range, or a refused resize, leaves the script variables
    // as they were.
    if (index < 0 || index >= SCRIPT_VECTORS) return;
    if (!ResizeScriptVector(s, index, static_cast<int>(values.size()))) return;
    std::copy(values.begin(), values.end(), s.svector[static_cast<std::size_t>(index)].begin());
    s.name[static_cast<std::size_t>(index)] = name;
}

// Links a keyword of the script to the quantity number that BandProfile packs into its request to
// eb_naar_file. Two keywords may share a code, as E and field do.
struct BandQuantity {
    const char* key;
    int code;
};

// Keywords that begin with another keyword come before it.
const BandQuantity kBandQuantities[] = {
    {"EC", 11},
    {"EV", 10},
    {"EFn", 12},
    {"EFp", 13},
    {"netdoping", 17},
    {"n", 14},
    {"p", 15},
    {"chargeindef", 16},
    {"chargedensity", 18},
    {"E", 19},
    {"field", 19},
    {"Jntunnel", 30},
    {"Jn", 20},
    {"Jptunnel", 31},
    {"Jp", 21},
    {"Jtot", 22},
    {"gen", 23},
    {"rec", 24},
    {"cumulativeGeneration", 25},
    {"cumulativeRecombination_LR", 27},
    {"cumulativeRecombination_RL", 28},
    {"cumulativeRecombinatioin", 26},
};

// Works in two stages: the second part of the argument selects a quantity code, then the export is
// asked for that quantity and hands its vectors back through StoreExportedVector. An unknown
// keyword is reported before a missing calculation, so a misspelling shows up even when nothing
// has been solved.
void BandProfile(const std::string& second, const std::string& value, ScriptVariables& s, const std::string& argument)
{
    // A mesh of more than two points is taken as the sign that a calculation has filled
    // currentCalcVars.
    const bool solved = currentCalcVars.mesh.n_points > 2;
    const char* notYet = "No calculation has been done so far: energy diagramme data not (yet) available";
    // This must be tested before the table search: Jtotal_scalar also begins with the table's Jtot
    // and would otherwise be taken for that profile. It yields one number, passed on through
    // PostProcesValue, and needs no vector pair.
    if (Begins(second, "Jtotal_scalar")) {
        if (!solved) {
            ReportCommandFailure(kBandTitle, notYet);
            return;
        }
        PostProcesValue(currentCalcVars.current, value, s, argument);
        return;
    }
    int code = -1;
    // The first match is kept, because later rows are tested only while code is still negative.
    // The match ignores case and accepts trailing text, which is why the order of the table
    // matters: with n ahead of netdoping, the doping could not be reached.
    for (const BandQuantity& q : kBandQuantities)
        if (code < 0 && Begins(second, q.key)) code = q.code;
    if (code < 0) {
        ReportCommandFailure(kBandTitle, "Second part of argumnet not recognised: " + second);
        return;
    }
    if (!solved) {
        ReportCommandFailure(kBandTitle, notYet);
        return;
    }
    const Pair p = PairOf(value);
    // Quantity and vectors travel in one decimal number: the code plus one in the hundreds and
    // above, the abscissa in the tens, the ordinate in the units. EC (code 11) into vectors 0 and
    // 1 gives 100 * 12 + 0 + 1 = 1201. The vector numbers must therefore stay below 10.
    eb_naar_file(100 * (code + 1) + 10 * p.abscissa + p.ordinate, -1, &currentCalcVars, nullptr,
                 [&s](int index, const std::vector<double>& values, const std::string& name) {
                     StoreExportedVector(s, index, values, name);
                 });
}

// The first measurement of the kind the second part names, into the pair.
void MeasuredCurve(const std::string& second, const Pair& p, ScriptVariables& s, const std::string& line)
{
    // One row ties a keyword to the kind of measurement that holds it and to the names its two
    // vectors receive. Capacitance and conductance share a kind, so cv and gv read different
    // columns of the same measurement, as do cf and gf.
    struct Row {
        const char* key;
        int kind;
        // Two spellings separated by a line break: the part before it goes into the first line of
        // the failure message, the part after it into the second.
        const char* missing;   // as the messages name the curve
        const char* xName;
        const char* yName;
    };
    static const Row kRows[] = {
        {"iv", MEASUREMENT_IV, "IV\niv", "meas. V (V)", "meas. J (mA/cm²)"},
        {"cv", MEASUREMENT_CV, "CV\ncv", "meas. V (V)", "meas. C (nF/cm²)"},
        {"gv", MEASUREMENT_CV, "GV\ngv", "meas. V (V)", "meas. G (S/cm²)"},
        {"cf", MEASUREMENT_CF, "Cf\ncf", "meas. f (Hz)", "meas. C (nF/cm²)"},
        {"gf", MEASUREMENT_CF, "Cf\ngf", "meas. f (Hz)", "meas. G (S/cm²)"},
        {"qe", MEASUREMENT_QE, "QE\nqe", "meas. lambda (nm)", "meas. QE (%)"},
    };
    const Row* row = nullptr;
    for (const Row& r : kRows)
        if (!row && Begins(second, r.key)) row = &r;
    if (!row) {
        ReportCommandFailure(kGetTitle, "argument of get not recognised; nothing returned\n" + ScriptPlace());
        return;
    }
    // The search keeps the first measurement of the right kind, in the order of metingen; later
    // ones of that kind are passed over. The pointer refers to the element inside metingen, which
    // is not copied.
    const Measurement* m = nullptr;
    for (const Measurement& candidate : metingen)
        if (!m && candidate.kind == row->kind) m = &candidate;
    const std::string what(row->missing);
    const std::string upper = what.substr(0, what.find('\n')), lower = what.substr(what.find('\n') + 1);
    const std::vector<double>* x = nullptr;
    const std::vector<double>* y = nullptr;
    // A measurement of the right kind may still lack its data block. The pointers then stay null
    // and the case is reported just like a missing measurement. The comma joins both assignments
    // under one condition, so x and y are set together or not at all.
    if (m) {
        const std::string k = row->key;
        if (k == "iv" && m->ivmeasdata) x = &m->ivmeasdata->V, y = &m->ivmeasdata->J;
        if (k == "cv" && m->cvmeasdata) x = &m->cvmeasdata->V, y = &m->cvmeasdata->C;
        if (k == "gv" && m->cvmeasdata) x = &m->cvmeasdata->V, y = &m->cvmeasdata->G;
        if (k == "cf" && m->cfmeasdata) x = &m->cfmeasdata->f, y = &m->cfmeasdata->C;
        if (k == "gf" && m->cfmeasdata) x = &m->cfmeasdata->f, y = &m->cfmeasdata->G;
        if (k == "qe" && m->qemeasdata) x = &m->qemeasdata->lambda, y = &m->qemeasdata->IQE;
    }
    if (!x || !y) {
        Missing("No " + upper + " measurement was selected", lower + " measurement not defined; nothing returned");
        return;
    }
    // The stated number of points is bounded by both columns, so a measurement that claims more
    // points than it stores is cut to what is there: npoints 40 with columns of 38 and 40 gives
    // 38.
    const int n = std::min({m->npoints, static_cast<int>(x->size()), static_cast<int>(y->size())});
    CopyIntoPair(s, p, n, x->data(), y->data(), row->xName, row->yName, line);
}

}  // namespace

bool script_detail::ProcessGetCurveCommand(const std::string& first, const std::string& second, const std::string& argument,
                            const std::string& value, ScriptVariables& s)
{
    // The command is rebuilt as text so that a capacity refusal can quote it.
    const std::string line = "Script command: get " + argument + " " + value;
    const Pair p = PairOf(value);
    // Served ahead of the checks on past calculations, since it reads currentCalcVars and not the
    // list of calculated elements. The count is bounded by the generation vector as well as by the
    // mesh.
    if (Begins(first, "gx")) {
        std::vector<double> g;
        ExtractGeneration(&currentCalcVars, currentCalcVars.gp, &g, 1e-6);
        const int n = std::min(currentCalcVars.mesh.n_points, static_cast<int>(g.size()));
        CopyIntoPair(s, p, n, currentCalcVars.mesh.x_um.data(), g.data(), "distance(µm)", "Generation(#/cm³.s)", line);
        return true;
    }
    if (ContainsNoCase(first, "meas")) {
        if (Begins(first, "meas")) MeasuredCurve(second, p, s, line);
        return true;
    }
    const bool bands = Begins(first, "energyb") || Begins(first, "eb");
    const bool known = Begins(first, "iv") || Begins(first, "cv") || Begins(first, "recombination") ||
                       Begins(first, "gv") || Begins(first, "cf") || Begins(first, "gf") || Begins(first, "qe") ||
                       Begins(first, "recorder") || bands;
    // False tells the caller that the first part names nothing handled here, and nothing has been
    // reported or changed. From here on the result is true, also when the request fails, because
    // the failure has been reported where it arose.
    if (!known) return false;
    // The full word energybands skips these checks: BandProfile tests the mesh itself and does not
    // read the element list. The other requests, the short form eb among them, need a calculation
    // to have been made.
    if (!ContainsNoCase(first, "energybands")) {
        if (!pointer_naar_huidige) {
            Missing("No calculations are made yet", "asked information not defined; nothing returned");
            return true;
        }
        if (!pointer_naar_eerste) return true;
    }
    // The list is walked to its end, so the curves come from the element added last. With an empty
    // list e stays null, which is possible here for energybands.
    const DataListElement* e = pointer_naar_eerste;
    while (e && e->next) e = e->next;
    // Includes the null test on e, so a true answer also proves that there is an element to read.
    const auto on = [&](int sweep) { return e && e->actions.sweep[static_cast<std::size_t>(sweep)].on != 0; };
    // Has no null test of its own: call it only after on() has answered true.
    const auto requested = [&](int sweep) { return e->actions.sweep[static_cast<std::size_t>(sweep)].pointsRequested; };

    if (Begins(first, "iv")) {
        if (!on(SWEEP_IV) && !on(SWEEP_CV)) {
            Missing("The last calculation did not contain an IV or CV-calculation", "iv vector not defined; nothing returned");
            return true;
        }
        CopyIntoPair(s, p, Available(requested(SWEEP_IV), e->iv_as, e->ivcurrent), e->iv_as.data(), e->ivcurrent.data(),
                     "V (V)", "J (mA/cm²)", line);
    } else if (Begins(first, "cv")) {
        if (!on(SWEEP_CV)) {
            Missing("The last calculation did not contain a CV-calculation", "cv vector not defined; nothing returned");
            return true;
        }
        CopyIntoPair(s, p, Available(requested(SWEEP_CV), e->cv_as, e->cvcap), e->cv_as.data(), e->cvcap.data(), "V (V)",
                     "C (nF/cm²)", line);
    } else if (Begins(first, "recombination")) {
        if (!on(SWEEP_IV) && !on(SWEEP_CV)) {
            Missing("The last calculation did not contain an IV or CV-calculation",
                    "recv vector not defined; nothing returned");
            return true;
        }
        // Pairs a keyword with a pointer to a member of DataListElement, so a single piece of code
        // below can read whichever recombination component was asked for.
        struct Component {
            const char* key;
            const std::vector<double> DataListElement::*field;
            const char* name;
        };
        static const Component kComponents[] = {
            {"tot", &DataListElement::ivbulk, "Rec total (mA/cm²)"},
            {"SRH", &DataListElement::recSRH, "Rec SRH (mA/cm²)"},
            {"rad", &DataListElement::recRadiative, "Rec Radiative (mA/cm²)"},
            {"Aug", &DataListElement::recAuger, "Rec Auger (mA/cm²)"},
        };
        const Component* c = nullptr;
        for (const Component& k : kComponents)
            if (!c && Begins(second, k.key)) c = &k;
        if (!c) {
            Missing("The second part of the argument of recv command not recognised",
                    "recv vector not defined; nothing returned");
            return true;
        }
        const std::vector<double>& stored = e->*(c->field);
        // The number of points comes from nrecpoints, not from a sweep's requested points as for
        // the other curves, and is bounded by both vectors in the same way.
        const int n = Available(e->nrecpoints, e->rec_v_as, stored);
        // The scaled values go into a vector of their own, leaving the element's data in its
        // stored unit. A stored 250 reaches the script as 25.
        std::vector<double> y(static_cast<std::size_t>(n));
        // The element holds A/m2; a script reads mA/cm2.
        for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = 0.1 * stored[static_cast<std::size_t>(i)];
        CopyIntoPair(s, p, n, e->rec_v_as.data(), y.data(), "V (V)", c->name, line);
    } else if (Begins(first, "gv")) {
        if (!on(SWEEP_CV)) {
            Missing("The last calculation did not contain a CV-calculation", "gv vector not defined; nothing returned");
            return true;
        }
        CopyIntoPair(s, p, Available(requested(SWEEP_CV), e->cv_as, e->cvcon), e->cv_as.data(), e->cvcon.data(), "V (V)",
                     "G (S/cm²)", line);
    } else if (Begins(first, "cf") || Begins(first, "gf")) {
        const bool g = Begins(first, "gf");
        if (!on(SWEEP_CF)) {
            Missing("The last calculation did not contain a CF-calculation",
                    std::string(g ? "gf" : "cf") + " vector not defined; nothing returned");
            return true;
        }
        const std::vector<double>& y = g ? e->cfcon : e->cfcap;
        CopyIntoPair(s, p, Available(requested(SWEEP_CF), e->cf_as, y), e->cf_as.data(), y.data(), "f (Hz)",
                     g ? "G (S/cm²)" : "C (nF/cm²)", line);
    } else if (Begins(first, "qe")) {
        if (!on(SWEEP_QE)) {
            Missing("The last calculation did not contain a QE-calculation", "qe vector not defined; nothing returned");
            return true;
        }
        CopyIntoPair(s, p, Available(requested(SWEEP_QE), e->qe_as, e->qe), e->qe_as.data(), e->qe.data(), "lambda (nm)",
                     "IQE (%)", line);
    } else if (Begins(first, "recorder")) {
        // The item numbered by the script variable mode, of the recording's own copy of the items.
        std::vector<double> x, y;
        std::string xname, yname, error;
        // On failure the text in error is reported and the script vectors stay as they are. On
        // success the length is taken from x alone, so y must hold at least as many points.
        if (!RecordedCurve(s.mode, x, y, xname, yname, error)) {
            ReportCommandFailure("Script get command", error);
            return true;
        }
        CopyIntoPair(s, p, static_cast<int>(x.size()), x.data(), y.data(), xname, yname, line);
    } else if (bands) {
        BandProfile(second, value, s, argument);
    }
    return true;
}
