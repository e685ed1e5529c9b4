#include "measure/qesweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "measure/qe_total_fluxes.h"
#include "measure/sweep_stops.h"
#include "model/actionsweeps.h"
#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/generation_record.h"
#include "model/limits.h"
#include "model/numerical_settings.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/optcapture.h"
#include "physics/spectrum.h"
#include "platform/fmtio.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/dc_driver.h"
#include "solver/dc_stages.h"
#include "solver/difference_solve.h"
#include "solver/offsets.h"
#include "solver/psivar.h"
#include "solver/remesh.h"
#include "solver/solution_check.h"
#include "solver/steady_state.h"
#include "solver/step_ladder.h"
#include "solver/tunnelling.h"
#include "solver/unknowns.h"
#include "solver/sweep_mesh.h"
#include "solver/terminations.h"

namespace {

constexpr const char* kFailureTitle = "While calculating QE...";
constexpr const char* kLimitTitle = "Error from function calcqe()";
// mA/cm2 to A/m2 (10) times fraction to percent (100).
constexpr double kCurrentToPercent = 1000.0;

// The entries of a record at one wavelength, to the bit.
template <class F>
void ForEachEntryAt(const GenerationParameters& g, double lambda, F f)
{
    const std::size_t n = WavelengthCount(g);
    for (std::size_t j = 0; j < n; ++j)
        if (g.wavelengths[j] == lambda) f(j);
}

// The entries of a record by wavelength, to look up many wavelengths without reading the whole
// record for each: the same entries as ForEachEntryAt finds, in the same (rising) order.
class EntriesByWavelength {
public:
    explicit EntriesByWavelength(const GenerationParameters& g)
    {
        const std::size_t n = WavelengthCount(g);
        sorted_.reserve(n);
        // A wavelength that is not a number equals none: it is left out of the ordering.
        for (std::size_t j = 0; j < n; ++j)
            if (!std::isnan(g.wavelengths[j])) sorted_.push_back({g.wavelengths[j], j});
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const Entry& a, const Entry& b) { return a.lambda < b.lambda; });
    }
    template <class F>
    void forEachAt(double lambda, F f) const
    {
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), lambda,
                                   [](const Entry& e, double l) { return e.lambda < l; });
        for (; it != sorted_.end() && it->lambda == lambda; ++it) f(it->index);
    }

private:
    struct Entry {
        double lambda;
        std::size_t index;
    };
    std::vector<Entry> sorted_;
};

// With sub-gap light the optical capture tables of parameter set 3 must sit on the wavelengths
// of the record the solver illuminates with: they are taken again as read (SI units), scaled as
// the conversion to parameter set 3 scales them, and put onto the total's wavelengths.
void OpticalCaptureOnto(CalculationParameters& cp, const GenerationParameters& total)
{
    const int layers = std::min(cp.number_of_layers, MAX_LAYERS);
    for (int l = 0; l < layers; ++l) {
        const double NiL = cp.scales.density[l] * cp.scales.length;
        for (int d = 0; d < std::min(cp.srhteller[l], MAX_BULK_DEFECTS); ++d)
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                BulkRecombinationParameters& level = cp.srh[l][d][k];
                const LevelOpticalCapture& read = cp.opticalCapture[l][d][k];
                CopyOpticalCaptureTable(level.optCaptElectrons, read.electrons);
                CopyOpticalCaptureTable(level.optCaptHoles, read.holes);
                for (double& s : level.optCaptElectrons.sigmas) s *= NiL;
                for (double& s : level.optCaptHoles.sigmas) s *= NiL;
                InterpolateOpticalCaptureProperties(level.optCaptElectrons, total.wavelengths.data(),
                                                    total.numberOfWavelengths);
                InterpolateOpticalCaptureProperties(level.optCaptHoles, total.wavelengths.data(),
                                                    total.numberOfWavelengths);
            }
    }
}

// The incoming fluxes of the total record from the probe's and the bias's, as AddIncomingFluxes
// forms them, with the entries of every total wavelength looked up once for the whole sweep.
class TotalIncoming {
public:
    TotalIncoming(const EntriesByWavelength& probe, const EntriesByWavelength& bias, const GenerationParameters& total)
    {
        const std::size_t n = WavelengthCount(total);
        first_.assign(n + 1, 0);
        for (std::size_t j = 0; j < n; ++j) {
            first_[j] = entries_.size();
            for (int source = 0; source < 2; ++source)
                (source == 0 ? probe : bias).forEachAt(total.wavelengths[j],
                                                       [&](std::size_t k) { entries_.push_back({source, k}); });
        }
        first_[n] = entries_.size();
    }

    void add(const GenerationParameters& probe, const GenerationParameters& bias, GenerationParameters& total) const
    {
        const std::size_t n = first_.size() - 1;
        // Every element is written below: the row is sized, not filled first.
        total.incomingFlux_us.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t e = first_[j]; e < first_[j + 1]; ++e) {
                const GenerationParameters& g = entries_[e].source == 0 ? probe : bias;
                if (entries_[e].index < g.incomingFlux_us.size()) sum += g.incomingFlux_us[entries_[e].index];
            }
            total.incomingFlux_us[j] = sum;
        }
    }

private:
    struct Entry {
        int source;          // 0 probe, 1 bias
        std::size_t index;   // in that record
    };
    std::vector<std::size_t> first_;
    std::vector<Entry> entries_;
};

// Every wavelength starts from the whole reference state: its mesh, its potential and carrier
// densities and the occupations of its defects. A wavelength that started from the occupations
// the one before it left would depend on that one: two solves of the same light differ by the
// solver's tolerance, alternately up and down from one wavelength to the next, and a probe that
// changes nothing would read that difference as a quantum efficiency of its own (SubGapQE in
// tests/measure/qesweep_test.cpp holds such probes at zero). For the same reason what the device
// taught the solves of one wavelength does not steer the next: each is a leg of its own. The
// absorption of the sweep's records is held per mesh point and formed again only when the state
// comes from another mesh.
void StartFrom(CalculationVariables& cv, const CalculationVariables& from, GenerationParameters& total,
               GenerationParameters& probe)
{
    const bool sameMesh = SameMesh(cv.mesh, from.mesh);
    GenerationParameters* gp = cv.gp;
    GenerationParameters* qe = cv.gp_qe;
    GenerationParameters* bias = cv.gp_bias;
    CopyCalculationVariables(cv, from);
    StartLegTaught(*cv.cp->taught);
    cv.gp = gp;
    cv.gp_qe = qe;
    cv.gp_bias = bias;
    if (!sameMesh) {
        bepaal_alfa(cv, total);
        bepaal_alfa(cv, probe, &total);
    }
}

// A current read twice from the same state differs by up to about twice its resolution
// (CurrentResolution): two reads agree within this many resolutions.
constexpr double kResolutionsPerTolerance = 3.0;

// The sweep's solves, with settings of their own while this lives; the calculation's are given
// back when it ends. They solve the potential and both carriers together (Newton's method): from
// the reference, a probe of a thousandth of the bias light is a small perturbation, which Newton's
// method follows to rounding in a step or two (its error squares with each step), where solving
// potential, electrons and holes in turn contracts that error only by a fixed factor per iteration,
// the closer to 1 the more the three are coupled. Where the solver cannot
// solve them together (non-local tunnelling, a failed block step) it goes on in turn by itself.
// Under sub-gap light the solves keep the settings' scheme: solving the three together leaves the
// occupations of the defect levels as they are, and sub-gap light moves them.
class SweepSolveSettings {
public:
    SweepSolveSettings(ConvergenceParameters& c, bool subgapLight) : c_(c), saved_(c)
    {
        if (!subgapLight) c_.iterationMethod = ITERATION_COUPLED;
    }
    ~SweepSolveSettings()
    {
        c_.termination_psi = saved_.termination_psi;
        c_.termination_Fn = saved_.termination_Fn;
        c_.termination_Fp = saved_.termination_Fp;
        c_.currentTolRel = saved_.currentTolRel;
        c_.currentTolAbs = saved_.currentTolAbs;
        c_.iterationMethod = saved_.iterationMethod;
    }
    SweepSolveSettings(const SweepSolveSettings&) = delete;
    SweepSolveSettings& operator=(const SweepSolveSettings&) = delete;

    // The loosest termination of the settings (kT).
    double given() const { return LoosestTermination(saved_); }
    // Every loop ends on steps at most t (never looser than the settings ask); a slow iteration
    // that repeats its current ends only within a tenth of the current tolerance (mA/cm2).
    void terminate(double t, double currentTolerance)
    {
        TerminateAt(c_, saved_, t);
        c_.currentTolRel = 0.0;
        c_.currentTolAbs = std::min(saved_.currentTolAbs, Tighter(currentTolerance));
    }

private:
    ConvergenceParameters& c_;
    ConvergenceParameters saved_;
};

// A state solved until its current is known to a tolerance.
struct KnownCurrent {
    SolveReport report;        // of the last solve
    bool known = false;        // the current is known to the tolerance
    double current = 0.0;      // mA/cm2, of the last solve
    double termination = 0.0;  // kT, of the last solve
    double tolerance = 0.0;    // mA/cm2, what the current is known to: the tolerance asked, or what it resolves
    // mA/cm2, how far the currents of a state taken back from a termination it could not reach part
    // from its current (SolveToCurrent); 0 for a state solved to its tolerance.
    double unreached = 0.0;
};

// mA/cm2, how far the current read from a state's profile lies from either contact's current. Where a
// region between two junctions is held by no contact (the recombination junction between the
// sub-cells of a stack in series), the rounding of its large densities moves it as a whole, and the
// sub-cell on the side that conducts (the one biased forward) carries that move into its current while
// the other (biased in reverse, whose current its light sets) does not: the two contacts' currents
// part, and the terminal current lies between them. A state that solves one current through the
// device parts by no more than its rounding.
double ContactParting(const CurrentProfiles& c, int n)
{
    if (n < 2) return 0.0;
    return std::max(std::fabs(c.current - c.j_tot[0]), std::fabs(c.current - c.j_tot[n - 1]));
}

// The state of the looser termination held again with no offsets (u = e^phi_n, v = e^-phi_p), its
// levels kept: false, with cv as it was, where its offsets are none already. A density u + u0 whose
// level lies L kT below its offset's is held only to eps e^L of itself: where the region between the
// sub-cells of a stack in series, held by no contact, lies some 28 kT below the left contact's level,
// its densities keep only 2.5e-4 of themselves, each Newton step moves its levels by that much as a
// block, the sub-cell biased forward carries the move into its contact's current, and no termination
// below it is reached. Without offsets every density keeps the digits of its own size, whatever its
// level.
bool HeldWithoutOffsets(CalculationVariables& cv, const StateUnknowns& looser)
{
    if (cv.u0 == 0.0 && cv.v0 == 0.0) return false;
    RestoreUnknowns(cv, looser);
    ExpressCarriersInOffsets(cv, 0.0, 0.0);
    return true;
}

// Solves cv on the mesh it has, at the settings' termination, then at terminations ten times
// tighter each, until two successive currents differ by at most the tolerance (mA/cm2): the error
// of the current then lies well within the tolerance, a solve at a termination ten times tighter
// leaving at most a tenth of it even where the iteration converges only linearly. A solve that
// stops on its first iteration took no step and repeats the current before it whatever error that
// carries (a slow loop stops on a step just below its termination while its current is still far
// off): it counts only at the finest termination. A tolerance below what the state's current
// resolves is taken as that resolution (KnownCurrent::tolerance). Not known when the finest
// termination is reached first. The calculation's settings are as they were after it.
// Its solves end where their loops end: the corrections by which a solve resolves its current by
// itself would only repeat what the tighter terminations do here.
// Where a tighter termination fails after a looser one solved the state (the loops' steps wander at
// a floor that the region between the sub-cells of a stack sets, moved as a whole by the rounding of
// its densities), that termination is solved again from what the looser one solved, held without
// offsets (HeldWithoutOffsets). Where it fails so too, the state is solved again at the looser
// termination from what that termination solved: its current is known only to how far its contacts'
// currents (ContactParting) and the currents of the solves before part from it, and no tighter
// termination knows it better. The coupled loop ends such a solve on a step below its termination,
// and what Newton's step leaves beside the wander is of the order of that step squared.
// A state whose current is known so coarsely gives no quantum efficiency of a probe too small for it
// (the sweep's failure says how well it is known).
KnownCurrent SolveToCurrent(CalculationVariables& cv, SolveReport (*solve)(CalculationVariables&), double tolerance,
                            CurrentProfiles& currents)
{
    const SolveHoldScope held(&cv.cp->holds, SolveHold::FixedMesh);
    const SolveHoldScope resolvedHere(&cv.cp->holds, SolveHold::CallerResolvesCurrent);
    SweepSolveSettings settings(cv.cp->convergence, cv.cp->settings.subgapLight == 1);
    KnownCurrent k;
    double t = settings.given();
    // Whether the last solve gave a current to compare the next one's with.
    bool first = true;
    // The unknowns of the last solve that converged and what it gave, to go back to its termination
    // where a tighter one fails.
    bool solvedLooser = false;
    StateUnknowns looser;
    KnownCurrent atSolved;
    const int n = cv.mesh.n_points;   // the mesh is held
    // The state solved again at the looser termination from the unknowns that termination solved, its
    // current known to how far the failed solve's currents, the looser solves' currents and its own
    // contacts' currents part. A failed solve whose currents are no numbers, or no looser solve, leaves
    // the failure as it is.
    const auto ended = [&] {
        if (!solvedLooser) return k;
        ExtractCurrentProfiles(cv, currents);
        double wander = 0.0;
        for (const double j : {currents.current, currents.j_tot[0], currents.j_tot[n - 1]})
            wander = std::max(wander, std::fabs(j - atSolved.current));
        if (!std::isfinite(wander)) return k;
        RestoreUnknowns(cv, looser);
        cv.iter_total = 0;
        settings.terminate(atSolved.termination, tolerance);
        KnownCurrent again = atSolved;
        again.report = solve(cv);
        if (!again.report.converged()) return k;
        ExtractCurrentProfiles(cv, currents);
        again.current = currents.current;
        again.unreached = std::max({wander, std::fabs(again.current - atSolved.current), ContactParting(currents, n)});
        again.tolerance = std::max(again.tolerance, again.unreached);
        again.known = true;
        return again;
    };
    for (;;) {
        const double before = k.current;
        settings.terminate(t, tolerance);
        k.report = solve(cv);
        k.termination = t;
        const bool finest = FinestTerminationReached(t, kFinestTermination);
        if (!k.report.converged()) {
            // Loops that ended within their terminations on a state that is no solution (a probe of
            // a tenth of a mW/cm2 on a dark absorber whose band tails hold the charge, where the hole
            // equation departs by 2.5e-3 of its terms) go on at tighter terminations, as a current not
            // yet known does; a solve that failed otherwise, or at the finest, is solved again from the
            // looser state held without offsets, and where it fails so too (or was so held) ends the
            // point, solved again at the looser termination where one solved it.
            if (!ContinuesAtTighterTerminations(k.report.outcome, finest)) {
                if (!solvedLooser || !HeldWithoutOffsets(cv, looser)) return ended();
                cv.iter_total = 0;
                continue;
            }
            cv.iter_total = 0;  // the state it ended on, near a solution, is where the next one starts
            first = true;
            t = std::max(Tighter(t), kFinestTermination);
            continue;
        }
        ExtractCurrentProfiles(cv, currents);
        k.current = currents.current;
        k.tolerance = std::max(tolerance, kResolutionsPerTolerance * CurrentResolution(cv));
        if (CurrentKnownAcrossTerminations(first, k.report.iterations, finest, before, k.current, k.tolerance)) {
            k.known = true;
            return k;
        }
        if (finest) return k;
        KeepUnknowns(cv, looser);
        atSolved = k;
        solvedLooser = true;
        first = false;
        t = std::max(Tighter(t), kFinestTermination);
    }
}

// A probe's state solved under its light from the state cv holds; where the loops lose it (fail,
// cycle or reach their limit), the ways of the stepping take it further from where they set out. A
// state the loops ended on that is no solution is left to the tighter terminations (SolveToCurrent).
SolveReport SolveProbeState(CalculationVariables& cv)
{
    StateUnknowns start;
    KeepUnknowns(cv, start);
    const SolveReport report = onder_belichting(cv);
    if (report.converged() || report.outcome == SolveOutcome::NotASolution) return report;
    RestoreUnknowns(cv, start);
    return SolveTakenFurther(cv);
}

// The reference on a mesh: the state under the bias light alone, solved on that mesh until its
// current is known as well as the smallest probe's difference must be, with what the probes on
// that mesh subtract from it: its current profile and the residual of its equations.
struct Reference {
    std::unique_ptr<CalculationVariables> state = std::make_unique<CalculationVariables>();
    std::unique_ptr<CurrentProfiles> profiles = std::make_unique<CurrentProfiles>();
    std::unique_ptr<DifferenceSystem> equations;   // kept when the probes may be solved as differences
    double current = 0.0;   // mA/cm2
    double tolerance = 0.0; // mA/cm2, what it is known to
    // mA/cm2, how far its contacts' currents part where its loops could not reach the termination asked
    // (KnownCurrent::unreached): a difference from it is known no better.
    double unreached = 0.0;
    // mA/cm2, what its state's current resolves (StateCurrentResolution): so do the states of the
    // probes solved from it, where that matters: a probe small enough for it to count moves the
    // levels and the terms of the currents by a tiny part of themselves.
    double resolution = 0.0;
    bool known = false;
    bool equationsKept = false;
    bool farTunnelling = false;   // non-local tunnelling couples points beyond the Jacobian's blocks
};

// mA/cm2, what the current of cv's state resolves as a state, however it was solved: its potential
// and quasi-Fermi levels are held to a rounding unit of the largest of them (kT; the levels of a lit
// cell span a hundred kT or so), a level off by d kT moves a density by d of itself, and so the
// current by d times the terms it is formed from (those of its finest read, CurrentResolution). No
// step of a solve places a level more finely, so no difference of two states is known better,
// however its steps seem to settle: a probe of 1e6 photons per cm2 and second moves the levels of
// a lit cell by some 5e-12 kT, a few hundred rounding units of a level of 100 kT, and its steps
// settled on a difference 2e-3 of itself off. O(N).
double StateCurrentResolution(const CalculationVariables& cv)
{
    const int n = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    if (n == 0) return 0.0;
    // The largest quasi-Fermi level lies at the smallest or the largest carrier variable.
    double psi = 0.0, uLow = cv.u[0], uHigh = uLow, vLow = cv.v[0], vHigh = vLow;
    for (int i = 0; i < n; ++i) {
        psi = std::max(psi, std::fabs(cv.psi[i]));
        uLow = std::min(uLow, cv.u[i]);
        uHigh = std::max(uHigh, cv.u[i]);
        vLow = std::min(vLow, cv.v[i]);
        vHigh = std::max(vHigh, cv.v[i]);
    }
    const double largest = std::max({psi, std::fabs(std::log(uLow + cv.u0)), std::fabs(std::log(uHigh + cv.u0)),
                                     std::fabs(std::log(vLow + cv.v0)), std::fabs(std::log(vHigh + cv.v0))});
    return std::numeric_limits<double>::epsilon() * largest * CurrentResolution(cv) / kCurrentResolution;
}

// The terminal current of a probe's state less the reference's, point by point, its median: the
// difference of two states solved as one difference carries one current through the device,
// where each of them alone may carry the rounding of its large electron and hole currents.
double CurrentDifference(const CurrentProfiles& probe, const CurrentProfiles& reference, int n,
                         std::array<double, MAX_MESH_POINTS>& work)
{
    if (n <= 0) return probe.current - reference.current;
    for (int i = 0; i < n; ++i) work[i] = probe.j_tot[i] - reference.j_tot[i];
    const auto middle = work.begin() + n / 2;
    std::nth_element(work.begin(), middle, work.begin() + n);
    return *middle;
}

// Most steps of a probe's difference; one that is not known after them is solved the long way (a
// steady-state solve at ever tighter terminations). From the reference a probe of a thousandth of
// the bias light is known after two steps: the first is Newton's, the second changes the current
// by the error the first left and leaves a thousandth of that. Where non-local tunnelling couples
// points beyond the blocks of the kept Jacobian, each step contracts the error by a part that the
// steps themselves show; the current is known once what that contraction leaves is within the
// tolerance.
constexpr int kDifferenceSteps = 12;

// Follows the current difference from step to step of a probe's difference and judges when it is
// known to a tolerance: the change of the last step, and where the steps converge only linearly
// (the first is not Newton's own), what the contraction the last two changes show still leaves
// (a geometric series: change x rate / (1 - rate)). A difference whose changes do not shrink is
// never known.
class DifferenceConvergence {
public:
    DifferenceConvergence(double tolerance, bool newtonFirst) : tolerance_(tolerance), newtonFirst_(newtonFirst) {}
    // The difference after the next step; true when it is known.
    bool next(double difference)
    {
        const double change = std::fabs(difference - last_);
        const int step = steps_++;
        const double before = change_;
        last_ = difference;
        change_ = change;
        if (step == 0 || !(change <= tolerance_)) return false;
        if (step == 1) return newtonFirst_;
        if (change == 0.0) return true;
        const double rate = change / before;
        return rate < 1.0 && change * rate / (1.0 - rate) <= tolerance_;
    }

private:
    double tolerance_;
    bool newtonFirst_;
    int steps_ = 0;
    double last_ = 0.0, change_ = 0.0;
};

// Puts cv's generation links back as they were on entry, on every way out of the sweep.
struct RestoreLinks {
    CalculationVariables& cv;
    GenerationParameters* gp;
    GenerationParameters* qe;
    ~RestoreLinks()
    {
        cv.gp = gp;
        cv.gp_qe = qe;
    }
};

// Lends the working space of one record's flux calculation to another for as long as this
// lives. Each flux calculation forms what it reads there, so a record computes the same with
// either; the sweep's total light thus reuses the room the bias light took on every mesh before.
// The half intervals' losses the owner keeps stay its own: they are of its wavelengths, which the
// borrower's are not, and the owner finds them again when the loan ends rather than forming them
// anew; the borrower forms and keeps its own beside them.
struct LentOpticsWorkspace {
    GenerationParameters& owner;
    GenerationParameters& borrower;
    LentOpticsWorkspace(GenerationParameters& from, GenerationParameters& to) : owner(from), borrower(to)
    {
        std::swap(owner.work, borrower.work);
        std::swap(owner.work.boxLosses, borrower.work.boxLosses);
    }
    ~LentOpticsWorkspace()
    {
        std::swap(owner.work.boxLosses, borrower.work.boxLosses);
        std::swap(owner.work, borrower.work);
    }
    LentOpticsWorkspace(const LentOpticsWorkspace&) = delete;
    LentOpticsWorkspace& operator=(const LentOpticsWorkspace&) = delete;
};

}  // namespace

void AddSpectra(const GenerationParameters& a, const GenerationParameters& b, GenerationParameters& total)
{
    const std::size_t na = WavelengthCount(a), nb = WavelengthCount(b);
    if (na + nb == 0) {
        FreeGenerationParameters(total);
        return;
    }
    std::vector<double> w;
    w.reserve(na + nb);
    w.insert(w.end(), a.wavelengths.begin(), a.wavelengths.begin() + static_cast<std::ptrdiff_t>(na));
    w.insert(w.end(), b.wavelengths.begin(), b.wavelengths.begin() + static_cast<std::ptrdiff_t>(nb));
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    const std::size_t m = w.size();
    total.wavelengths = std::move(w);
    total.power.resize(m);
    total.incomingFlux_us.resize(m);
    total.numberOfWavelengths = static_cast<int>(m);
}

void AddPower(GenerationParameters& gp, double lambda, double power)
{
    const std::size_t n = std::min(WavelengthCount(gp), gp.power.size());
    for (std::size_t j = 0; j < n; ++j)
        if (gp.wavelengths[j] == lambda) {
            gp.power[j] += power;
            return;
        }
}

void AddIncomingFluxes(CalculationVariables&, const GenerationParameters& probe, const GenerationParameters& bias,
                       GenerationParameters& total)
{
    const std::size_t n = WavelengthCount(total);
    total.incomingFlux_us.assign(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (const GenerationParameters* g : {&probe, &bias})
            ForEachEntryAt(*g, total.wavelengths[j], [&](std::size_t k) {
                if (k < g->incomingFlux_us.size()) sum += g->incomingFlux_us[k];
            });
        total.incomingFlux_us[j] = sum;
    }
}

namespace {

// The wavelengths of the sweep (nm) with each probe's power P (W/m^2) and photons N (m^-2 s^-1).
// False, reported, when the sweep is refused: a point count out of range, no working point to
// start from, wavelengths that are not positive, or photons the QE settings' check refuses.
bool ProbeGrid(const CalculationVariables& cv, const SweepAction& sweep, const QESweepSetup& setup,
               std::vector<double>& lambda, std::vector<double>& P, std::vector<double>& N)
{
    const int n = sweep.pointsRequested;
    if (n < 2 || n > MAX_SWEEP_POINTS) {
        VORNAErrorMessage(kLimitTitle, Fmt("%s<The QE sweep needs 2 to %i wavelengths, not %i", MAX_SWEEP_POINTS, n));
        return false;
    }
    if (cv.cp == nullptr || cv.gp_bias == nullptr || setup.workPoint == nullptr || setup.set1 == nullptr) {
        VORNAErrorMessage(kLimitTitle, "No working point to start from: the QE sweep is not calculated.");
        return false;
    }
    const double start = sweep.start, stop = sweep.stop;
    if (!(start > 0.0) || !(stop > 0.0)) {
        VORNAErrorMessage(kLimitTitle, Fmt("%s<QE wavelengths must be positive, not %f to %f nm", start, stop));
        return false;
    }
    const GenerationParameters& bias = *cv.gp_bias;
    lambda.assign(n, 0.0);
    P.assign(n, 0.0);
    N.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        lambda[i] = start + (stop - start) * i / (n - 1);
        if (bias.qeMode == 0) {
            P[i] = bias.qePower;
            N[i] = P[i] * kPhotonsPerJouleNm * lambda[i];
        } else {
            N[i] = bias.qePhotons;
            P[i] = N[i] / kPhotonsPerJouleNm / lambda[i];
        }
        // A probe of constant power carries fewer photons the shorter its wavelength: each
        // wavelength's photons are judged as the setting of their number is.
        if (const auto why = NumericalRefusal(NumericalField::QEPhotons, N[i])) {
            VORNAErrorMessage(kLimitTitle, fmt::format("At lambda = {:.2f} nm the {}: the QE sweep is not calculated.",
                                                       lambda[i], *why));
            return false;
        }
    }
    return true;
}

// The probe on the sweep's wavelengths (dark until a wavelength is solved) and the total light on
// the union of the probe's and the bias's wavelengths, holding the bias's power, with the optics
// of both.
void FormProbeAndTotal(CalculationVariables& cv, GenerationParameters& bias, const std::vector<double>& lambda,
                       InputParameters& set1, GenerationParameters& probe, GenerationParameters& total)
{
    const std::size_t n = lambda.size();
    probe.wavelengths = lambda;
    probe.power.assign(n, 0.0);
    probe.incomingFlux_us.assign(n, 0.0);
    probe.numberOfWavelengths = static_cast<int>(n);
    AddSpectra(bias, probe, total);
    if (cv.cp->settings.subgapLight == 1) OpticalCaptureOnto(*cv.cp, total);
    // The bias power only: the probe's line is entered through the incoming fluxes.
    const EntriesByWavelength biasEntries(bias);
    for (std::size_t j = 0; j < WavelengthCount(total); ++j) {
        double p = 0.0;
        biasEntries.forEachAt(total.wavelengths[j], [&](std::size_t k) {
            if (k < bias.power.size()) p = bias.power[k];
        });
        total.power[j] = p;
    }
    // The total light holds the bias's wavelengths (and the probe's): the absorption spectra the
    // bias's tables hold serve it as they are (bepaal_alfa takes them only for the same device,
    // layers and wavelengths): they give what computing them afresh gives, without the work.
    total.absorptionTables = bias.absorptionTables;
    bepaal_alfa(cv, total);
    BerekenFilterSpectra(total, set1);
    // The probe's wavelengths are among the total's: its absorption lends the probe's.
    bepaal_alfa(cv, probe, &total);
    BerekenFilterSpectra(probe, set1);
}

// One QE sweep while it runs: its lights, its references and how each state is solved.
//
// Each wavelength's probe and the reference it is subtracted from are solved on one mesh: a
// probe of a thousandth of the bias light would otherwise carry the difference between two
// adapted meshes (some 1e-4 of the current) into its QE as whole points. The reference is the
// working point solved again under the bias light alone until its current is known as well as
// the smallest probe's difference must be, on a mesh the re-mesh keeps for it; every probe
// starts from it.
// The probe's state is solved as a difference from its reference (DifferenceStep: the
// equations of the difference, with the reference's Jacobian) until the current difference is
// known to its tolerance: a few substitutions from a state that is solved already, and what
// the reference's termination left unsolved stays out of the difference. Where the coupled
// system cannot serve (light whose generation depends on the state, sub-gap light) or the steps
// do not settle, the probe is solved as every state is, at ever tighter terminations until its
// current is known.
// The re-mesh then adapts the mesh to the probe's state, as every solve adapts it (so that the
// mesh resolves where the probe is absorbed even where the bias light is dark); where it moves
// the mesh, the reference is solved again on the new mesh (unless it is the mesh a reference
// was solved on already) and the probe from it, until the mesh stays. Each wavelength thus
// depends on its own light alone, not on the wavelengths solved before it, and its states are
// solved to the probe's accuracy whatever the settings' termination.
class QERun {
public:
    QERun(CalculationVariables& cv, GenerationParameters& bias, GenerationParameters& probe,
          GenerationParameters& total, const QESweepSetup& setup, double finest, double firstLambda,
          MeshFull& meshFull)
        : cv_(cv), bias_(bias), probe_(probe), total_(total),
          incoming_(EntriesByWavelength(probe), EntriesByWavelength(bias), total),
          solve_(setup.solve ? setup.solve : SolveProbeState), fromFile_(setup.generationFromFile),
          adapt_(RemeshOn(*cv.cp)), meshChanges_(std::max(1, cv.cp->convergence.maxMeshChanges)),
          byDifference_(setup.solve == nullptr), finest_(finest), firstLambda_(firstLambda), meshFull_(meshFull)
    {
    }

    // The first reference, from the working point: false, with the report of its last solve, when
    // its current is not known.
    bool solveFirstReference(const CalculationVariables& workPoint, KnownCurrent& k)
    {
        StartFrom(cv_, workPoint, total_, probe_);
        k = solveReference(first_, true);
        return first_.known;
    }

    // The probe of power P at lambda, from the first reference (only its unknowns when the probe
    // before moved no more than those), solved to the tolerance (mA/cm2) on the mesh it ends on.
    ProbeSolved solveProbe(double lambda, double P, double tolerance, bool onlyUnknownsMoved);

private:
    // The light the solver sees: the bias light with the probe's line as the probe record holds it.
    void illuminate()
    {
        CalculateIncomingFluxes(cv_, probe_, kPhotonsPerJouleNm, 1);
        // The probe's own generation enters the solve only beside a generation from the file;
        // with the spectrum the total light's rows hold the probe's line, and the probe's profile
        // would be formed for nobody.
        if (fromFile_ != 0) {
            CalculateFluxes(cv_, probe_, 0);
            CalculateGeneration(cv_, probe_);
        }
        incoming_.add(probe_, bias_, total_);
        fluxes_.bringUpToDate(cv_, total_, fromFile_, bias_);
        if (fromFile_ == 0) fluxes_.generation(cv_, total_);
        else AddQEGeneration(cv_, bias_, probe_, total_);
    }

    // The sweep's re-mesh of cv: 1 a new mesh, 0 nothing to change, -1 no new mesh fits; a mesh
    // that could not take the whole refinement is noted for the wavelength at hand, in nm.
    int remesh(double at)
    {
        bool full = false;
        const int changed = RunRemeshStage(cv_, full);
        if (full) meshFull_.note(MeshFull{true, at});
        return changed;
    }

    // A reference serves every wavelength solved on its mesh: it is known as well as the smallest
    // probe's difference must be. The re-mesh may move it once more for the state it was solved
    // to; it is then solved again on the mesh the re-mesh keeps (or leaves after its changes).
    KnownCurrent solveReference(Reference& r, bool settle)
    {
        illuminate();
        KnownCurrent k = SolveToCurrent(cv_, solve_, finest_, currents_);
        for (int change = 0; settle && adapt_ && k.report.converged() && change < meshChanges_; ++change) {
            if (remesh(firstLambda_) != 1) break;
            k = SolveToCurrent(cv_, solve_, finest_, currents_);
        }
        r.current = k.current;
        r.tolerance = k.tolerance;
        r.unreached = k.unreached;
        r.resolution = StateCurrentResolution(cv_);
        r.known = k.report.converged() && k.known;
        r.equationsKept = false;
        if (r.known) {
            *r.profiles = currents_;
            if (byDifference_ && cv_.cp->settings.subgapLight != 1) {
                r.farTunnelling = FarTunnellingElements(cv_) > 0;
                if (!r.equations) r.equations = std::make_unique<DifferenceSystem>();
                r.equationsKept = KeepReferenceEquations(cv_, *r.equations);
            }
            CopyCalculationVariables(*r.state, cv_);
        }
        if (fromFile_ == 1) RemoveQEGeneration(cv_, bias_, probe_, total_);
        return k;
    }

    // The probe's difference stepped from its reference until known: false, with cv back at the
    // reference under the probe's light, when it is not known or not a solution.
    bool stepDifference(const Reference& reference, double tolerance, ProbeSolved& p)
    {
        DifferenceConvergence convergence(tolerance, !reference.farTunnelling);
        bool known = false;
        for (int step = 0; step < kDifferenceSteps && !known; ++step) {
            if (DifferenceStep(cv_, *reference.equations) < 0.0) break;
            ExtractCurrentProfiles(cv_, currents_);
            p.difference = CurrentDifference(currents_, *reference.profiles, cv_.mesh.n_points, work_);
            known = convergence.next(p.difference);
        }
        // The probe's state judged as every solved state is; one that is no solution is
        // solved the long way, which reports it where it fails too.
        p.report = SolveReport{};
        if (known) {
            p.report.check = CheckDifferenceState(cv_, currents_);
            known = p.report.check.holds();
        }
        if (!known) {
            StartFrom(cv_, *reference.state, total_, probe_);
            illuminate();
        }
        return known;
    }

    CalculationVariables& cv_;
    GenerationParameters& bias_;
    GenerationParameters& probe_;
    GenerationParameters& total_;
    const TotalIncoming incoming_;
    TotalFluxes fluxes_;
    SolveReport (*solve_)(CalculationVariables&);
    const int fromFile_;
    const bool adapt_;
    const int meshChanges_;
    const bool byDifference_;   // a solve the caller names (a stand-in) solves every state of the sweep
    const double finest_;       // mA/cm2, the tolerance of the references' currents
    const double firstLambda_;  // nm, where a full mesh of the first reference shows first
    MeshFull& meshFull_;
    // The current profiles of each point: the sweep's own, freed when it ends.
    CurrentProfiles currents_;
    Reference first_, last_;
    const std::unique_ptr<Mesh> probeMesh_ = std::make_unique<Mesh>();   // where a probe's re-mesh put it
    std::array<double, MAX_MESH_POINTS> work_{};
};

ProbeSolved QERun::solveProbe(double lambda, double P, double tolerance, bool onlyUnknownsMoved)
{
    if (onlyUnknownsMoved) RestoreUnknownsOfCopy(cv_, *first_.state);
    else StartFrom(cv_, *first_.state, total_, probe_);
    AddPower(probe_, lambda, P);
    illuminate();
    Reference* reference = &first_;
    bool byDifferenceAlone = true;
    ProbeSolved p;
    for (int change = 0;; ++change) {
        // The probe from its reference, on the mesh they share.
        p.known = reference->equationsKept && stepDifference(*reference, tolerance, p);
        p.uncertainty = tolerance + reference->unreached;
        if (!p.known) {
            byDifferenceAlone = false;
            const KnownCurrent k = SolveToCurrent(cv_, solve_, tolerance, currents_);
            p.report = k.report;
            p.known = k.known;
            p.difference = k.current - reference->current;
            p.uncertainty = k.tolerance + reference->tolerance;
        }
        // The mesh adapted to the probe's state, as every solve adapts it; where it moves,
        // the probe is solved again on the new mesh from the reference there.
        if (!p.report.converged() || !p.known || !adapt_ || change >= meshChanges_ || remesh(lambda) != 1) break;
        byDifferenceAlone = false;
        if (SameMesh(cv_.mesh, first_.state->mesh)) {
            reference = &first_;
        } else if (last_.known && SameMesh(cv_.mesh, last_.state->mesh)) {
            reference = &last_;
        } else {
            // The reference on the probe's mesh, under the bias light alone, starts from the
            // first reference carried onto that mesh: the probe's own state may lie far from any
            // state of the bias light alone (a strong probe in the dark floods the layer that
            // absorbs it with carriers), and a solve started there can lose the solution.
            *probeMesh_ = cv_.mesh;
            StartFrom(cv_, *first_.state, total_, probe_);
            CarryStateToMesh(cv_, *probeMesh_);
            AddPower(probe_, lambda, -P);
            p.report = solveReference(last_, false).report;
            AddPower(probe_, lambda, P);
            reference = &last_;
            if (!last_.known) {
                p.known = false;
                break;
            }
        }
        StartFrom(cv_, *reference->state, total_, probe_);
        illuminate();
    }
    p.resolution = reference->resolution;
    if (fromFile_ == 1) RemoveQEGeneration(cv_, bias_, probe_, total_);
    AddPower(probe_, lambda, -P);
    p.fromFirst = byDifferenceAlone && reference == &first_;
    return p;
}

}  // namespace

int calcqe(CalculationVariables& cv, SweepAction& sweep, const QESweepSetup& setup, SweepControl& control,
           QESweepResult& result)
{
    result = QESweepResult{};
    sweep.pointsComputed = 0;
    std::vector<double> lambda, P, N;
    if (!ProbeGrid(cv, sweep, setup, lambda, P, N)) return 0;
    const int n = sweep.pointsRequested;
    result.n = n;
    result.lambda.assign(n, 0.0);
    result.hv.assign(n, 0.0);
    result.qe.assign(n, 0.0);
    int failed = cv.iter_total == -1 ? 1 : 0;

    // Set-up: probe and total, the union grid and the optics of both.
    GenerationParameters& bias = *cv.gp_bias;
    auto probe = std::make_unique<GenerationParameters>();
    auto total = std::make_unique<GenerationParameters>();
    InitialiseGenerationParameters(*probe, &bias);
    InitialiseGenerationParameters(*total, &bias);
    // The probe's rows are formed again at every wavelength and the boxes' photons summed anew.
    total->keepSpectralBoxRows = true;
    RestoreLinks restore{cv, cv.gp, cv.gp_qe};
    cv.gp_qe = probe.get();
    cv.gp = total.get();
    const LentOpticsWorkspace lent(bias, *total);
    FormProbeAndTotal(cv, bias, lambda, *setup.set1, *probe, *total);

    // The current differences are each known to a part of their probe's photon current (mA/cm2).
    std::vector<double> tolerance(n);
    for (int i = 0; i < n; ++i)
        tolerance[i] = kProbeCurrentAccuracy * kElementaryCharge * N[i] * kAmperePerSquareMetreToMilliamperePerSquareCentimetre;
    const double finest = *std::min_element(tolerance.begin(), tolerance.end());
    const auto run = std::make_unique<QERun>(cv, bias, *probe, *total, setup, finest, lambda[0], result.meshFull);
    if (failed == 0) {
        KnownCurrent k;
        if (!run->solveFirstReference(*setup.workPoint, k)) {
            failed = 1;
            result.failure = fmt::format("Convergence failure of the working point under the bias light alone{}.\nNo "
                                         "QE calculation was done",
                                         k.report.converged()
                                             ? ": its current is not known to 1e-4 of the probe's photon current"
                                             : "");
            VORNAErrorMessage(kFailureTitle, result.failure);
        }
    }

    // Set while cv is the first reference but for the unknowns the difference steps moved.
    bool onlyUnknownsMoved = false;
    for (int i = 0; i < n && failed == 0; ++i) {
        // The caller paused just before the sweep: the first wavelength does not wait.
        int code = 1;
        if (i > 0 && UserEndsSweep(control.beforePoint(), code)) {
            control.status(0);
            result.nc = sweep.pointsComputed;
            result.stopped = true;
            return code;
        }
        control.status(1);
        control.progress(Fmt("%s< QE at %f Volt, from %f[w8p2] to %f[w8p2] nm: %f nm", setup.shownVoltage, sweep.start,
                             sweep.stop, lambda[i]));
        const ProbeSolved p = run->solveProbe(lambda[i], P[i], tolerance[i], onlyUnknownsMoved);
        const double photonCurrent = tolerance[i] / kProbeCurrentAccuracy;
        if (WavelengthFailed(p, lambda, i, photonCurrent, setup.voltageSign, result.failure)) {
            result.failure += ProbeBeyondBiasLight(photonCurrent, setup.biasLightCurrent);
            failed = 1;
            VORNAErrorMessage(kFailureTitle, result.failure);
            break;
        }
        onlyUnknownsMoved = p.fromFirst;
        sweep.pointsComputed = i + 1;
        control.pointSolved(cv);
        // A probe that changes nothing gives a difference of +0, which the sign would turn into -0
        // and a result file into "-0.000000e+00"; adding +0 makes that +0 and leaves every other value
        // as it is.
        result.qe[i] = p.difference * (-kCurrentToPercent * setup.sign) / (kElementaryCharge * N[i]) + 0.0;
        result.lambda[i] = lambda[i];
        result.hv[i] = kHcOverQ / lambda[i];
    }
    control.status(0);
    result.nc = sweep.pointsComputed;
    result.failed = failed;
    return 1;
}
