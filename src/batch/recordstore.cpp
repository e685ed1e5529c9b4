// The store of a recording: slots of the recorded items, storing a batch step, the profile writers'
// recorder mode.
#include <cmath>
#include <limits>

#include "app/runcontrol.h"
#include "app/workpoint_record.h"
#include "app/runstate.h"
#include "app/sweepcounts.h"
#include "batch/batchrun.h"
#include "batch/celldef.h"
#include "batch/recorder.h"
#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/acprofiles.h"
#include "results/ebfile.h"
#include "results/genrec.h"
#include "results/panelhandles.h"
#include "results/plotrecords.h"
#include "results/resultout.h"
#include "solver/smallsignal.h"

// Holds one recording in a shared global: a copy of the batch and recorder definitions plus one
// record per batch step with scalars and profiles. InitialiseRecordResults sizes the steps first;
// saveCalculationRecord then selects the current step, fills its scalars and starts the writers,
// which call back into the Store functions here. These find their step through currentstep and
// file profiles under keys from RecordProfileSlot, where the first value stored stays.
// getRecordData reads back through the same keys. PrepareRecordingSweeps switches on the sweeps
// the recorded items need, and InstallRecorderServices connects all this to the batch run.
RecordResults resultsofrecording;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Current densities are recorded in mA/cm2; the solver gives A/m2.
constexpr double kCurrent = kAmperePerSquareMetreToMilliamperePerSquareCentimetre;

// Packs the five selectors into one mixed-radix map key; the +1 turns a selector of -1 (not
// applicable) into digit 0. Keys stay distinct while prop < 200, layer + 1 < 30, defect + 1 < 110
// and level + 1 < 30, so a larger limit needs a larger factor here. Type 1, property 61, layer 2,
// defect 0, level 1 gives ((261 * 30 + 3) * 110 + 1) * 30 + 2 = 25848932.
int Key(int type, int prop, int layer, int defect, int level)
{
    return ((((type * 200 + prop) * 30 + (layer + 1)) * 110 + (defect + 1)) * 30) + (level + 1);
}

// The step being stored, or null when there is no recording or currentstep lies outside the steps.
// The Store functions return without storing on null.
RecordStep* Current(RecordResults* r)
{
    if (r == nullptr || r->currentstep < 0 || r->currentstep >= static_cast<int>(r->recordsteps.size())) return nullptr;
    return &r->recordsteps[r->currentstep];
}

void CopyMesh(RecordStep& step, const CalculationVariables& cv)
{
    // The clamp keeps the iterator range within MAX_MESH_POINTS and makes a negative count an
    // empty mesh.
    const int n = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    step.meshx.assign(cv.mesh.x_um.begin(), cv.mesh.x_um.begin() + n);
}

}  // namespace

// The band-diagram writer in recorder mode: band profiles and interface values of the step.
void StoreBandProfiles(const BandProfiles& b, const CalculationVariables& cv, RecordResults* r)
{
    // currentstep must already point at the step being saved; saveCalculationRecord sets it before
    // it starts the writers.
    RecordStep* step = Current(r);
    if (step == nullptr) return;
    CopyMesh(*step, cv);
    const Recorder& def = r->recorddef;
    for (int i = 0; i < def.nrp; ++i) {
        const RecorderParameter& it = def.rp[i];
        // Property 69 of the generation type is the same curve as band code 24 and shares its
        // slot, so it can be filled here as well as by StoreGenerationProfiles, whichever comes
        // first.
        const bool bandSlot = it.rectype == REC_EB || (it.rectype == REC_GENREC && it.recprop == 69);
        if (bandSlot) {
            std::vector<double> v;
            const int code = it.rectype == REC_EB ? it.recprop : 24;
            // A code that yields no profile leaves the slot unassigned, so a later writer can
            // still fill it.
            if (BandProfileByCode(b, code, v))
                assignRecordData(static_cast<int>(v.size()), v.data(), 1.0, step->profiles[RecordProfileSlot(it)]);
        } else if (it.rectype == REC_INTERFACE && RecordItemUsable(it)) {
            // Interface values without a defect carry a negative defect number, which is raised to
            // 0 for the call.
            const double v = BandInterfaceValue(cv, it.recprop, it.reclayer, std::max(it.defect, 0));
            // Properties from 120 up are occupations per defect, stored from index 0 by
            // subtracting 120; those below are single values per interface, offset by 110.
            // Property 121 goes to ifoccupation[1], property 112 to ifvalue[2].
            if (it.recprop >= 120)
                step->ifoccupation[it.recprop - 120][it.reclayer][it.defect] = v;
            else
                step->ifvalue[it.recprop - 110][it.reclayer] = v;
        }
    }
}

namespace {

// The occupations of the recorded defect levels and metastable transitions along their layer (0
// elsewhere): a distributed level gives the middle energy point's occupation, or the geometric mean
// of the two middle points when their number is even.
void StoreOccupations(const CalculationVariables& cv, RecordStep& step, const Recorder& def)
{
    // Without cell parameters the defect and level counts are unknown, so no occupation is stored.
    if (cv.cp == nullptr) return;
    const CalculationParameters& cp = *cv.cp;
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(std::min(cv.mesh.n_layers, cp.number_of_layers), 0, MAX_LAYERS);
    // Bounds-checked read: the occupation vectors may be shorter than the layer, and a missing
    // point counts as 0.
    const auto at = [](const std::vector<double>& v, int j) {
        return j >= 0 && j < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(j)] : 0.0;
    };
    for (int i = 0; i < def.nrp; ++i) {
        const RecorderParameter& it = def.rp[i];
        if (it.rectype != REC_OCCUPATION || !RecordItemUsable(it)) continue;
        const int L = it.reclayer;
        if (L >= layers) continue;
        const int first = std::max(cv.mesh.first_point[L], 0);
        // Both end points belong to the layer, hence the + 1: points 10 to 14 give 5. The upper
        // bound keeps first + j inside the N values of v.
        const int points = std::clamp(cv.mesh.last_point[L] - first + 1, 0, N - first);
        const bool electrons = it.recprop == 50;
        std::vector<double> v(static_cast<std::size_t>(N), 0.0);
        // Defect numbers from REC_DEFECT_METADEFECT1 up stand for metastable transitions; the
        // offset gives the transition index within the layer.
        if (it.defect >= REC_DEFECT_METADEFECT1) {
            const int t = it.defect - REC_DEFECT_METADEFECT1;
            // A transition whose data were not built leaves its slot unassigned, which differs
            // from a stored profile of zeros.
            if (!cv.mrdata_built[L][t]) continue;
            const MetaRecData& meta = cv.mrdata[L][t];
            // The acceptor configuration is the more negative state of the transition.
            const std::vector<double>& f = electrons ? meta.fraction_acceptor : meta.fraction_donor;
            for (int j = 0; j < points; ++j) v[first + j] = at(f, j);
        } else {
            const int d = it.defect, l = it.reclevel;
            // The recorder definition may name a defect or level that the present cell no longer
            // has; such an item is skipped before the arrays are indexed.
            if (d >= std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS) ||
                l >= std::clamp(cp.srh[L][d][0].numberOfLevels, 0, MAX_DEFECT_LEVELS))
                continue;
            const auto& records = cv.rdata[L][d][l];
            // The number of energy points of this level: 1 for a single level, otherwise the
            // discretisation setting. It is capped by the records that exist, so the middle index
            // below stays in range.
            const int k = std::min(cp.srh[L][d][l].energy.distribution == ENERGYDISTR_SINGLE
                                       ? 1
                                       : std::max(cp.defectdiscretisations, 1),
                                   static_cast<int>(records.size()));
            if (k < 1) continue;
            const auto occupation = [&](const RecData& rd) -> const std::vector<double>& {
                return electrons ? rd.f_t : rd.een_min_f_t;
            };
            for (int j = 0; j < points; ++j) {
                // With k = 5 the middle record is 2. With k = 4 the middle lies between records 1
                // and 2, and the square root of their product is taken.
                if (k % 2 == 1) {
                    v[first + j] = at(occupation(records[k / 2]), j);
                } else {
                    v[first + j] = std::sqrt(at(occupation(records[k / 2]), j) * at(occupation(records[k / 2 - 1]), j));
                }
            }
        }
        // The profile covers the whole device, so it lines up with the step's meshx; points
        // outside the layer keep the 0 set above.
        assignRecordData(N, v.data(), 1.0, step.profiles[RecordProfileSlot(it)]);
    }
}

}  // namespace

// The generation-recombination writer in recorder mode: totals along the device, per-level rates
// along their layer (NaN elsewhere).
void StoreGenerationProfiles(const CalculationVariables& cv, const std::vector<double>& G, RecordResults* r)
{
    RecordStep* step = Current(r);
    if (step == nullptr) return;
    CopyMesh(*step, cv);
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const Recorder& def = r->recorddef;
    for (int i = 0; i < def.nrp; ++i) {
        const RecorderParameter& it = def.rp[i];
        if (it.rectype != REC_GENREC || !RecordItemUsable(it)) continue;
        // Starting from NaN keeps a point where the rate does not exist apart from a real rate of
        // zero.
        std::vector<double> v(static_cast<std::size_t>(N), kNaN);
        switch (it.recprop) {
        case 60:
            // If G is shorter than the mesh, the remaining points stay NaN.
            for (int k = 0; k < N && k < static_cast<int>(G.size()); ++k) v[k] = G[k];
            break;
        // Goes to the slot shared with band code 24. If the band writer has already filled it for
        // this step, assignRecordData refuses this copy.
        case 69: std::copy(Genplots.Rtot.begin(), Genplots.Rtot.begin() + N, v.begin()); break;
        case 70: std::copy(Genplots.RSRH.begin(), Genplots.RSRH.begin() + N, v.begin()); break;
        case 71: std::copy(Genplots.Rrad.begin(), Genplots.Rrad.begin() + N, v.begin()); break;
        case 72: std::copy(Genplots.Rauger.begin(), Genplots.Rauger.begin() + N, v.begin()); break;
        // Rates per defect level: their arrays start at the first point of the layer, not of the
        // device, so they are shifted when copied.
        default: {
            const int L = it.reclayer, d = it.defect, l = it.reclevel;
            const std::vector<double>* src = nullptr;
            switch (it.recprop) {
            case 61: src = &Genplots.IPVGn[L][d][l]; break;
            case 62: src = &Genplots.IPVGp[L][d][l]; break;
            case 63: src = &Genplots.Gnth[L][d][l]; break;
            case 64: src = &Genplots.Gpth[L][d][l]; break;
            case 65: src = &Genplots.Rnth[L][d][l]; break;
            case 66: src = &Genplots.Rpth[L][d][l]; break;
            case 67: src = &Genplots.netGn[L][d][l]; break;
            case 68: src = &Genplots.netGp[L][d][l]; break;
            default: break;
            }
            // Leaves only the switch: the item is still stored below, as a profile of NaN over the
            // whole mesh.
            if (src == nullptr || L >= cv.mesh.n_layers) break;
            const int first = cv.mesh.first_point[L];
            // Element k belongs to device point first + k: with a layer starting at point 40,
            // element 3 lands on point 43. The second test stops at the mesh end if the source is
            // longer.
            for (std::size_t k = 0; k < src->size() && first + static_cast<int>(k) < N; ++k) v[first + k] = (*src)[k];
            break;
        }
        }
        assignRecordData(static_cast<int>(v.size()), v.data(), 1.0, step->profiles[RecordProfileSlot(it)]);
    }
    // Occupations have no writer of their own and are stored along with the rates, which is why
    // saveCalculationRecord starts this writer for either type.
    StoreOccupations(cv, *step, def);
}

// The small-signal writer in recorder mode: the real or imaginary part of each recorded ac profile, in
// the units of the ac table (currents mA/cm2, levels kT/q).
void StoreACProfiles(const SmallSignalResult& s, const CalculationVariables& cv, RecordResults* r)
{
    RecordStep* step = Current(r);
    if (step == nullptr) return;
    // A solution of another mesh belongs to another state: nothing of it is stored.
    const int N = std::clamp(s.n_points, 0, MAX_MESH_POINTS);
    // Tested before CopyMesh, so a refused solution leaves the step's mesh untouched too.
    if (N != cv.mesh.n_points) return;
    CopyMesh(*step, cv);
    const Recorder& def = r->recorddef;
    for (int i = 0; i < def.nrp; ++i) {
        const RecorderParameter& it = def.rp[i];
        if (it.rectype != REC_AC || !RecordItemUsable(it)) continue;
        // For ac items the layer field does not name a layer: it selects the real or the imaginary
        // part.
        const bool re = it.reclayer == REC_LAYER_REAL;
        const SmallSignalResult::PointArray* a = nullptr;
        double factor = 1.0;
        switch (it.recprop) {
        case 80: a = re ? &s.del_jn_re : &s.del_jn_im; factor = kCurrent; break;
        case 81: a = re ? &s.del_jp_re : &s.del_jp_im; factor = kCurrent; break;
        case 82: a = re ? &s.J_displ_re : &s.J_displ_im; factor = kCurrent; break;
        case 83: a = re ? &s.del_j_tot_re : &s.del_j_tot_im; factor = kCurrent; break;
        case 84: a = re ? &s.del_Psi_re : &s.del_Psi_im; break;
        case 85: a = re ? &s.del_u_re : &s.del_u_im; break;
        case 86: a = re ? &s.del_v_re : &s.del_v_im; break;
        default: break;
        }
        // Currents are scaled on the way in, so 10 A/m2 is stored as 1 mA/cm2; potentials keep
        // factor 1. An unknown property leaves its slot unassigned.
        if (a != nullptr) assignRecordData(N, a->data(), factor, step->profiles[RecordProfileSlot(it)]);
    }
}

namespace {

int RecorderItems() { return theRecorder.nrp; }
int RecordedSteps() { return resultsofrecording.nrecordsteps; }
// Looks at the recorder as it is set up now, not at the copy kept with the last recording.
int RecorderHasCellCharacteristics()
{
    for (int i = 0; i < theRecorder.nrp; ++i)
        if (theRecorder.rp[i].rectype == REC_CELLCHAR) return 1;
    return 0;
}
// Needs the first recorded element to be still in the results list, as well as recorded items and
// steps; stored steps alone do not count as results.
int RecordingHasResults()
{
    return FirstRecordedElement(resultsofrecording) != nullptr && resultsofrecording.recorddef.nrp > 0 &&
                   resultsofrecording.nrecordsteps > 0
               ? 1
               : 0;
}

}  // namespace

// The map key of an item's profile, or -1 for an item that is unusable or is a single number.
// Writers and getRecordData both go through it, so a change here moves storing and reading
// together. Selectors that do not distinguish a profile are passed as -1, so that items differing
// only in those share one slot.
int RecordProfileSlot(const RecorderParameter& it)
{
    if (!RecordItemUsable(it)) return -1;
    const int t = it.rectype, p = it.recprop;
    switch (t) {
    case REC_CELLCHAR:
    case REC_GENERAL:
    case REC_INTERFACE: return -1;
    // Codes 26 and 27 share one slot, so the profile stored first serves both.
    case REC_EB: return Key(REC_EB, p == 26 ? 27 : p, -1, -1, -1);
    case REC_GENREC:
        // Total recombination is filed under the band type, so recording it under both types keeps
        // one copy.
        if (p == 69) return Key(REC_EB, 24, -1, -1, -1);
        // Totals along the device do not depend on layer, defect or level; the remaining
        // properties, 61 to 68, do.
        if (p == 60 || p >= 70) return Key(t, p, -1, -1, -1);
        return Key(t, p, it.reclayer, it.defect, it.reclevel);
    case REC_OCCUPATION:
        // A metastable transition has no energy level, so its level field is left out of the key.
        return it.defect >= REC_DEFECT_METADEFECT1 ? Key(t, p, it.reclayer, it.defect, -1)
                                                   : Key(t, p, it.reclayer, it.defect, it.reclevel);
    // The layer field must stay in the key here: it separates the real part from the imaginary
    // part.
    case REC_AC: return Key(t, p, it.reclayer, -1, -1);
    case REC_CELLDEF:
        if (p == 145) return Key(t, p, it.reclayer, it.defect, -1);
        if (p == 149 || p == 150) return Key(t, p, it.reclayer, it.defect, it.reclevel);
        return Key(t, p, -1, -1, -1);
    default: return -1;
    }
}

// Starts a recording and discards the previous one. The definitions are copied, so later edits on
// the set-up panel do not change what the stored steps mean. A negative step count gives an empty
// recording; the return value is the number of steps.
int InitialiseRecordResults(const Batch& batch, const Recorder& recorder, RecordResults& results)
{
    results.recordsteps.clear();
    results.recorddef = recorder;
    results.batchdef = batch;
    results.nrecordsteps = std::max(batch.batchsteps, 0);
    results.recordsteps.assign(static_cast<std::size_t>(results.nrecordsteps), RecordStep{});
    // Scalars begin as NaN, so a step that fails or never runs reads as undetermined rather than
    // as zero.
    for (RecordStep& s : results.recordsteps) {
        s.cellchar.fill(kNaN);
        s.generalprop.fill(kNaN);
    }
    results.currentstep = 0;
    // The link to the results list is made again when the first step is saved.
    results.firstresult = nullptr;
    ClearListCtrl(PanelHandle(PanelId::recresult), PANEL_RECRESULT_ITEMS);
    InsertListItem(PanelHandle(PanelId::recresult), PANEL_RECRESULT_ITEMS, -1, "", -1);
    return results.nrecordsteps;
}

// Stores a scaled copy in an empty slot and returns the count; a filled slot is left as it is and
// gives -1. This lets several items or writers share a slot without overwriting each other. A
// count of 0 or less still marks the slot as assigned, with no data.
int assignRecordData(int count, const double* values, double factor, RecordData& slot)
{
    if (slot.assigned) return -1;
    slot.assigned = 1;
    slot.data.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
    for (int i = 0; i < count; ++i) slot.data[i] = values[i] * factor;
    return count;
}

// Scalar items come back as the return value, or -2 when the item is unusable. Profile items are
// copied into `profile` and return -1 whether or not one was found, so the caller must look at
// profile->assigned.
double getRecordData(const RecorderParameter& it, const RecordStep& step, RecordData* profile)
{
    const int t = it.rectype, p = it.recprop;
    if (t == REC_CELLCHAR || t == REC_GENERAL || t == REC_INTERFACE) {
        if (!RecordItemUsable(it)) return -2;
        if (t == REC_CELLCHAR) return step.cellchar[p - 1];
        if (t == REC_GENERAL) return step.generalprop[p - 90];
        if (p >= 120) return step.ifoccupation[p - 120][it.reclayer][it.defect];
        return step.ifvalue[p - 110][it.reclayer];
    }
    // Cleared first, so a profile missing from this step does not leave the caller with data of an
    // earlier one.
    if (profile) *profile = RecordData{};
    const int slot = RecordProfileSlot(it);
    if (slot < 0 || profile == nullptr) return -1;
    const auto found = step.profiles.find(slot);
    if (found != step.profiles.end()) *profile = found->second;
    return -1;
}

// Stores the step just calculated, taken from the current element of the results list. Returns 1,
// or -1 when there is no element, no batch or no such step. An undetermined quantity does not make
// it fail.
int saveCalculationRecord(RecordResults& r, Batch* batch)
{
    DataListElement* e = pointer_naar_huidige;
    if (e == nullptr || batch == nullptr) return -1;
    // batchstep counts from 1 and the steps from 0: batch step 3 goes to index 2.
    r.currentstep = batch->batchstep - 1;
    RecordStep* step = Current(&r);
    if (step == nullptr) return -1;
    // The element of the first step ties the recording to the results list; FirstRecordedElement
    // checks this link later.
    if (r.currentstep == 0) r.firstresult = e;
    const Recorder& def = r.recorddef;
    const SolarCellParameters& s = e->solarcell;
    const auto first = [](const std::vector<double>& v) { return v.empty() ? kNaN : v.front(); };
    // The value at the last recorded point of the sweep, in mA/cm2, or NaN when that point does
    // not exist.
    const auto last = [&](const std::vector<double>& v) {
        const int k = e->nrecpoints - 1;
        return (k >= 0 && k < static_cast<int>(v.size())) ? kCurrent * v[k] : kNaN;
    };
    // A quantity the step did not determine is stored as not a number; the step's other items and
    // profiles are stored all the same. A cell's characteristics the sweep up to the recording's
    // maximum voltage did not reach are said at once, with the step, not first when the results are
    // saved.
    bool characteristicsMissed = false;
    for (int i = 0; i < def.nrp; ++i) {
        const RecorderParameter& it = def.rp[i];
        if (it.rectype == REC_CELLCHAR) {
            // The order follows properties 1 to 6. The voltage and current of the maximum power
            // point count as determined together with eta, and are stored without sign.
            const double values[6] = {s.eta_determined ? s.eta : kNaN, s.Jsc_determined ? s.Jsc : kNaN,
                                      s.Voc_determined ? s.Voc : kNaN, s.FF_determined ? s.FF : kNaN,
                                      s.eta_determined ? std::fabs(s.Vmpp) : kNaN,
                                      s.eta_determined ? std::fabs(s.Jmpp) : kNaN};
            if (it.recprop >= 1 && it.recprop <= 6) {
                step->cellchar[it.recprop - 1] = values[it.recprop - 1];
                if (!std::isfinite(values[it.recprop - 1])) characteristicsMissed = true;
            }
        } else if (it.rectype == REC_GENERAL && it.recprop >= 90 && it.recprop <= 97) {
            double v = kNaN;
            switch (it.recprop) {
            case 90: v = first(e->ivcurrent); break;
            case 91: v = first(e->cfcap); break;
            case 92: v = first(e->cfcon); break;
            case 93: {
                const double f = first(e->cf_as);
                // Conductance over angular frequency, G / (2 pi f). The test also fails for a NaN
                // frequency from an empty sweep, and prevents a division by zero.
                v = f > 0 ? first(e->cfcon) / 2.0 / kPi / f : kNaN;
                break;
            }
            case 94: v = last(e->ivbulk); break;
            case 95: v = last(e->recSRH); break;
            case 96: v = last(e->recRadiative); break;
            case 97: v = last(e->recAuger); break;
            default: break;
            }
            step->generalprop[it.recprop - 90] = v;
        }
    }
    // Only a sweep that ran to the maximum without passing Voc (a sweep cut by a failure is reported as such).
    const bool sweptToMaximum =
        !e->iv_as.empty() && std::fabs(e->iv_as.back()) >= parameterset1.conv.recordVoltageMax * (1.0 - 1e-9);
    // Not raised in the dark, where no open-circuit voltage is to be expected.
    if (characteristicsMissed && !s.Voc_determined && sweptToMaximum && wp.dark == 0) {
        RaiseWorstOutcome(2);
        VORNAErrorMessage("Recording of the solar cell characteristics",
                          Fmt("%s<Step %i: the I-V sweep up to %f[p3] V (the maximum voltage for the recording) did "
                              "not give the open-circuit voltage, so the characteristics that need it are not "
                              "determined (NaN). Raise the maximum voltage for the recording.",
                              r.currentstep + 1, parameterset1.conv.recordVoltageMax));
    }
    // Runs before Calc_Generation below, so when both write the shared slot of total recombination
    // the band writer's profile is the one kept.
    if (def.typeflag[REC_EB] || def.typeflag[REC_INTERFACE])
        eb_naar_file(WRITER_MODE_RECORD, -1, &werkpuntcv, &r, nullptr, StoreBandProfiles);
    if (def.typeflag[REC_CELLDEF]) recceldef_naar_file(CELLDEF_MODE_RECORD, -1, &currentCalcVars, &r, e);
    // The ac profiles come from the step's own small-signal point; a step that computed none (its C-f
    // sweep did not run) leaves them unassigned rather than storing an older solution.
    if (def.typeflag[REC_AC] && !e->cf_as.empty())
        ac_naar_file(WRITER_MODE_RECORD, -1, &currentCalcVars, &r, StoreACProfiles);
    if (def.typeflag[REC_GENREC] || def.typeflag[REC_OCCUPATION])
        Calc_Generation(&werkpuntcv, -1, &r, GEN_KIND_TABLE, StoreGenerationProfiles);
    return 1;
}

// Replaces the user's sweep choice by what the recorded items need: an I-V sweep for cell
// characteristics, a one-point C-f sweep for ac quantities, or a single working point. It changes
// the live sweep record, so the caller has to save it beforehand.
void PrepareRecordingSweeps()
{
    SweepSettings& sweeps = SweepRecord();
    // Every measurement off, the MIS C-V one too (the MIS mode of the solve stays as it is).
    for (SweepSetting& s : sweeps.sweep) s.on = 0;
    sweeps.misOn = 0;
    bool iv = false, cf = false;
    // The working-point voltage and frequency become the single points of the sweeps set below.
    const double v = WorkPointValue(false, WorkPointField::Voltage), f = wp.frequency;
    // The recording's own sweeps go into the sweep record as a user would give them; the run puts the
    // record back afterwards.
    const auto set = [](int sweep, SweepField field, double value) { SetSweepPoints(sweep, field, value, nullptr); };
    // Equal start and stop give an I-V sweep of one point, at the working-point voltage.
    auto singlePoint = [&] {
        sweeps.sweep[SWEEP_IV].on = 1;
        set(SWEEP_IV, SweepField::Start, v);
        set(SWEEP_IV, SweepField::Stop, v);
        iv = true;
    };
    for (int i = 0; i < theRecorder.nrp && !(iv && cf); ++i) {
        const RecorderParameter& it = theRecorder.rp[i];
        if (it.rectype == REC_CELLCHAR && !iv) {
            const double stop = parameterset1.conv.recordVoltageMax;
            const double largest = parameterset1.conv.recordVoltageStep;
            const double increment = sweeps.sweep[SWEEP_IV].step;
            sweeps.sweep[SWEEP_IV].on = 1;
            sweeps.sweep[SWEEP_IV].start = 0.0;
            // The user's step is made finer where needed, never coarser: with a largest step of
            // 0.02 V, 0.05 becomes 0.02 and 0.01 stays.
            if (increment > largest) sweeps.sweep[SWEEP_IV].step = largest;
            set(SWEEP_IV, SweepField::Stop, stop);
            // Under illumination the sweep may end soon after Voc, before the maximum voltage; the
            // characteristics do not need the rest.
            if (wp.dark == 0) SetSweepSwitch(SweepSwitch::StopAfterVoc, 1);
            iv = true;
        } else if ((it.rectype == REC_AC || (it.rectype == REC_GENERAL && it.recprop >= 91 && it.recprop <= 93)) &&
                   !cf) {
            sweeps.sweep[SWEEP_CF].on = 1;
            sweeps.sweep[SWEEP_CF].start = f;
            set(SWEEP_CF, SweepField::Stop, f);
            cf = true;
        }
        if (it.rectype == REC_GENERAL && it.recprop == 91 && !iv) singlePoint();
    }
    // Items such as band profiles ask for no sweep, yet the step must still be solved, so the
    // working point is calculated on its own.
    if (!iv && !cf) singlePoint();
    ShowSweeps();
}

// Drops the link to the results list and keeps the stored steps; RecordingHasResults then gives 0.
void ForgetRecordedResults()
{
    resultsofrecording.firstresult = nullptr;
}

// Finds the first recorded element by walking the list and comparing addresses; the stored pointer
// is not followed, since its element may be gone. A link that is not found is cleared, and the
// result is null.
DataListElement* FirstRecordedElement(RecordResults& r)
{
    // The results list may have been emptied (clear all) since the recording: the link counts only
    // while its element is still in the list.
    for (DataListElement* e = pointer_naar_eerste; e; e = e->next)
        if (e == r.firstresult) return e;
    r.firstresult = nullptr;
    return nullptr;
}

// Connects the recorder to the calculation and batch code through function pointers. The lambdas
// take no captures and bind the global batch, recorder and recording, so this code works on one
// recording at a time.
void InstallRecorderServices()
{
    CalculationServices& s = calculationServices;
    s.InitialiseRecordResults = [] {
        InitialiseRecordResults(theBatch, theRecorder, resultsofrecording);
    };
    s.recorderItems = RecorderItems;
    s.recordedSteps = RecordedSteps;
    s.recorderHasCellCharacteristics = RecorderHasCellCharacteristics;
    s.recordingHasResults = RecordingHasResults;
    s.ShowGradingData = ShowGradingData;
    batchRecordHooks.prepareRecordingSweeps = PrepareRecordingSweeps;
    batchRecordHooks.saveCalculationRecord = [](Batch* b) { return saveCalculationRecord(resultsofrecording, b); };
    // Takes the step from batchstep rather than currentstep, which moves only when a step is saved
    // and would still point at an earlier step after a failure. Without a batch, or outside the
    // recording, the reason is dropped.
    batchRecordHooks.noteFailedStep = [](Batch* b, const std::string& why) {
        RecordResults& r = resultsofrecording;
        const int step = b != nullptr ? b->batchstep - 1 : -1;
        if (step >= 0 && step < static_cast<int>(r.recordsteps.size())) r.recordsteps[step].failure = why;
    };
}
