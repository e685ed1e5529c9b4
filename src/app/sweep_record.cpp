/*
 * Keeps one record of the four sweeps, judges values by a table of ranges, and derives step from
 * points and back. A new value goes through SetSweepValue, which asks SweepRefusal first;
 * AgreeSweepPoints must then be called with the same field, because storing leaves the partner of
 * step or points as it was. The two points rules work on plain values, so SweepStepAgrees can try
 * them on copies. FillActionSweeps copies the record out for a calculation, while ChooseSweepStart
 * and SweepRunText work out where a voltage sweep begins without touching the record.
 */
#include "app/sweep_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/limits.h"
#include "platform/numbertext.h"

namespace {

// SweepRecord() hands this out as a writable reference, so a caller that assigns through it
// bypasses SweepRefusal and has to keep step and points in agreement itself.
SweepSettings record;

// What a sweep is called and the ranges of its values, in the unit a user gives them.
struct SweepKind {
    const char* name;
    const char* unit;
    const char* stepName;
    const char* stepUnit;
    double lowest, highest;  // of start and stop
    double stepHighest;      // the step runs from 0 to this
    bool logarithmic;
};

// In the order of SweepIndex: QE, I-V, C-V, C-f.
constexpr SweepKind kKinds[] = {
    {"QE", "nm", "increment", "nm", 0.0, 100000.0, 100000.0, false},
    {"I-V", "V", "increment", "V", -1000.0, 1000.0, 2000.0, false},
    {"C-V", "V", "increment", "V", -1000.0, 1000.0, 2000.0, false},
    {"C-f", "Hz", "points per decade", "", 0.0, 1e18, 10000.0, true},
};

constexpr int kSweeps = 4;

bool Known(int sweep) { return sweep >= 0 && sweep < kSweeps; }

bool FromStep(int edited) { return edited >= 0 && edited <= 2; }
bool KnownEdit(int edited) { return edited >= 0 && edited <= 3; }

// Start and stop equal to within 1e-15 relative (both zero included).
bool SameEnds(double s, double e) { return 1e-15 * (std::fabs(s) + std::fabs(e)) >= std::fabs(e - s); }

const char* FieldName(SweepField field, const SweepKind& kind)
{
    switch (field) {
    case SweepField::On: return "switch";
    case SweepField::Start: return "start";
    case SweepField::Stop: return "stop";
    case SweepField::Step: return kind.stepName;
    case SweepField::Points: return "points";
    }
    return "";
}

}  // namespace

SweepSettings& SweepRecord() { return record; }

// The limit of 1e9 keeps the rounded value, and the 1 that callers add, inside an int. NaN,
// infinity and huge quotients come out above the maximum, so BoundSweepPoints cuts and reports
// them.
int RoundedSweepCount(double quotient)
{
    if (!std::isfinite(quotient) || quotient > 1e9) return MAX_SWEEP_POINTS + 1;
    return static_cast<int>(std::lround(quotient));
}

// Only a count above the maximum sets cut; one raised to the minimum gives no warning. The minimum
// of 2 also keeps the rules' divisions by n - 1 away from zero.
int BoundSweepPoints(int points, bool& cut)
{
    cut = points > MAX_SWEEP_POINTS;
    if (points < MIN_SWEEP_POINTS) return MIN_SWEEP_POINTS;
    return cut ? MAX_SWEEP_POINTS : points;
}

namespace {

// The range of a field: its ends, unit and whether it takes whole numbers only.
struct FieldRange {
    double lowest = 0.0, highest = 1.0;
    const char* unit = "";
    bool whole = false;
};

FieldRange RangeOf(const SweepKind& k, SweepField field)
{
    FieldRange r;
    switch (field) {
    case SweepField::On: r.whole = true; break;
    case SweepField::Start:
    case SweepField::Stop:
        r.lowest = k.lowest;
        r.highest = k.highest;
        r.unit = k.unit;
        break;
    case SweepField::Step:
        r.highest = k.stepHighest;
        r.unit = k.stepUnit;
        break;
    case SweepField::Points:
        r.lowest = MIN_SWEEP_POINTS;
        r.highest = MAX_SWEEP_POINTS;
        r.whole = true;
        break;
    }
    return r;
}

std::string RangeWords(const FieldRange& r, bool aboveLowest)
{
    std::string text = std::string(r.whole ? "a whole number " : "") + (aboveLowest ? "above " : "") + ShortNumber(r.lowest) +
                       " to " + ShortNumber(r.highest);
    if (r.unit[0]) text += std::string(" ") + r.unit;
    return text;
}

}  // namespace

// The limit on points is told in words only: SweepRefusal does not test a step against it, and
// AgreeSweepPoints cuts the points instead.
std::string SweepRangeText(int sweep, SweepField field)
{
    if (!Known(sweep)) return "";
    const FieldRange r = RangeOf(kKinds[sweep], field);
    if (field != SweepField::Step) return RangeWords(r, false);
    return RangeWords(r, true) + "; at most " + std::to_string(MAX_SWEEP_POINTS) + " points from start to stop";
}

std::optional<std::string> SweepRefusal(int sweep, SweepField field, double value)
{
    if (!Known(sweep)) return std::string("no such sweep");
    const SweepKind& k = kKinds[sweep];
    double lowest = 0.0, highest = 1.0;
    const char* unit = "";
    bool whole = false;
    switch (field) {
    case SweepField::On: whole = true; break;
    case SweepField::Start:
    case SweepField::Stop:
        lowest = k.lowest;
        highest = k.highest;
        unit = k.unit;
        break;
    case SweepField::Step:
        highest = k.stepHighest;
        unit = k.stepUnit;
        break;
    case SweepField::Points:
        lowest = MIN_SWEEP_POINTS;
        highest = MAX_SWEEP_POINTS;
        whole = true;
        break;
    }
    const bool isWhole = !whole || value == std::floor(value);
    // NaN and infinity fail here, and both ends belong to the range. A points value of 10.5 lies
    // within the limits but is refused for not being whole.
    if (std::isfinite(value) && value >= lowest && value <= highest && isWhole) return std::nullopt;
    std::string text = SweepFieldName(sweep, field) + ": " + ShortNumber(value) + " lies outside its range (" +
                       (whole ? "a whole number " : "") + ShortNumber(lowest) + " to " + ShortNumber(highest);
    if (unit[0]) text += std::string(" ") + unit;
    return text + ")";
}

std::optional<std::string> SweepEntryRefusal(int sweep, SweepField field, double value)
{
    if (auto why = SweepRefusal(sweep, field, value)) return why;
    // SweepRefusal has already turned away a negative step, so what is left to refuse here is a
    // step of exactly 0.
    if (field != SweepField::Step || value > 0.0) return std::nullopt;
    return SweepFieldName(sweep, field) + ": " + ShortNumber(value) + " lies outside its range (" +
           RangeWords(RangeOf(kKinds[sweep], field), true) + ")";
}

std::string SweepFieldName(int sweep, SweepField field)
{
    if (!Known(sweep)) return "";
    return std::string(kKinds[sweep].name) + " " + FieldName(field, kKinds[sweep]);
}

// Runs the rule on copies with the points as the edited field, then compares the step it makes
// with the one read. From 0 to 1 with 10 points the rule makes 0.11111, so a written 0.111 with a
// slack of 0.0005 agrees.
bool SweepStepAgrees(int sweep, int points, double step, double slack)
{
    if (!Known(sweep)) return false;
    const SweepSetting& s = record.sweep[sweep];
    double made = step;
    int n = points;
    const int fromPoints = static_cast<int>(SweepField::Points) - static_cast<int>(SweepField::Start);
    if (kKinds[sweep].logarithmic) LogarithmicPointsRule(s.start, s.stop, made, n, fromPoints);
    else LinearPointsRule(s.start, s.stop, made, n, fromPoints);
    // The rule alters points outside the limits, and any count but 2 when start equals stop; such
    // points cannot belong to this sweep.
    if (n != points) return false;
    // The small relative terms absorb rounding, so a difference of just the slack still agrees.
    return std::fabs(made - step) <= std::fabs(slack) * (1.0 + 1e-9) + 1e-12 * std::fabs(made);
}

std::optional<std::string> SetSweepValue(int sweep, SweepField field, double value)
{
    if (auto why = SweepRefusal(sweep, field, value)) return why;
    SweepSetting& s = record.sweep[sweep];
    switch (field) {
    case SweepField::On: s.on = static_cast<int>(value); break;
    case SweepField::Start: s.start = value; break;
    case SweepField::Stop: s.stop = value; break;
    case SweepField::Step: s.step = value; break;
    case SweepField::Points: s.points = static_cast<int>(value); break;
    }
    return std::nullopt;
}

double SweepValue(int sweep, SweepField field)
{
    if (!Known(sweep)) return 0.0;
    const SweepSetting& s = record.sweep[sweep];
    switch (field) {
    case SweepField::On: return s.on;
    case SweepField::Start: return s.start;
    case SweepField::Stop: return s.stop;
    case SweepField::Step: return s.step;
    case SweepField::Points: return s.points;
    }
    return 0.0;
}

// Changed ends or a changed step first give the points; the step is then made again from the
// points in each case. From 0 to 1 with step 0.3, 3.33 rounds to 3 intervals, which gives 4 points
// and a step of 0.3333.
bool LinearPointsRule(double start, double stop, double& step, int& points, int edited)
{
    if (!KnownEdit(edited)) return false;
    bool cut = false;
    int n = points;
    // A step of 0 cannot divide the span: the points then stay, and the step is made from them
    // below.
    if (FromStep(edited) && step > 0.0) n = RoundedSweepCount(std::fabs((stop - start) / step)) + 1;
    if (SameEnds(start, stop)) n = 2;
    n = BoundSweepPoints(n, cut);
    points = n;
    step = std::fabs(stop - start) / (n - 1);
    return cut;
}

// The step is a density here, so it multiplies the decades. From 1 to 1e6 Hz at 3.4 per decade,
// 20.4 rounds to 20 intervals: 21 points, and 20 / 6 brings the density to 3.333.
bool LogarithmicPointsRule(double start, double stop, double& perDecade, int& points, int edited)
{
    if (!KnownEdit(edited)) return false;
    // Frequencies are positive; a zero or negative end has no logarithm, so the step is kept as it is.
    const bool logs = start > 0.0 && stop > 0.0;
    const double decades = logs ? std::log10(stop) - std::log10(start) : 0.0;
    int n = points;
    bool cut = false;
    if (FromStep(edited) && !SameEnds(start, stop) && logs) n = RoundedSweepCount(std::fabs(decades * perDecade)) + 1;
    // Equal ends span no decades, so the density keeps its value, whereas the linear rule
    // overwrites its step.
    if (SameEnds(start, stop)) {
        n = 2;
    } else {
        n = BoundSweepPoints(n, cut);
        if (logs && decades != 0.0) perDecade = std::fabs((n - 1) / decades);
    }
    points = n;
    return cut;
}

bool AgreeSweepPoints(int sweep, SweepField edited)
{
    if (!Known(sweep) || edited == SweepField::On) return false;
    SweepSetting& s = record.sweep[sweep];
    // Maps Start, Stop, Step and Points to the rules' 0 to 3, which relies on their order in
    // SweepField.
    const int field = static_cast<int>(edited) - static_cast<int>(SweepField::Start);
    return kKinds[sweep].logarithmic ? LogarithmicPointsRule(s.start, s.stop, s.step, s.points, field)
                                     : LinearPointsRule(s.start, s.stop, s.step, s.points, field);
}

bool SweepPointsMakeStep(int sweep)
{
    if (!Known(sweep)) return false;
    const SweepSetting& s = record.sweep[sweep];
    if (SameEnds(s.start, s.stop) || s.points < MIN_SWEEP_POINTS) return false;
    return !kKinds[sweep].logarithmic || (s.start > 0.0 && s.stop > 0.0);
}

double SweepStepOfPoints(int sweep)
{
    if (!SweepPointsMakeStep(sweep)) return Known(sweep) ? record.sweep[sweep].step : 0.0;
    const SweepSetting& s = record.sweep[sweep];
    const int intervals = s.points - 1;
    if (!kKinds[sweep].logarithmic) return std::fabs(s.stop - s.start) / intervals;
    return std::fabs(intervals / (std::log10(s.stop) - std::log10(s.start)));
}

std::string SweepDescription(int sweep)
{
    if (!Known(sweep)) return "";
    const SweepKind& k = kKinds[sweep];
    const SweepSetting& s = record.sweep[sweep];
    std::string text = std::string(k.name) + ": " + std::to_string(s.points) + " points from " + ShortNumber(s.start) +
                       " to " + ShortNumber(s.stop) + " " + k.unit + ", ";
    // The step as the points make it: the points are what the calculation takes.
    const int intervals = s.points > 1 ? s.points - 1 : 1;
    if (k.logarithmic) {
        const double decades = s.start > 0.0 && s.stop > 0.0 ? std::fabs(std::log10(s.stop / s.start)) : 0.0;
        return text + ShortNumber(decades > 0.0 ? intervals / decades : s.step) + " " + k.stepName;
    }
    return text + "step " + ShortNumber(std::fabs(s.stop - s.start) / intervals) + " " + k.stepUnit;
}

// Tests run in order of precedence: an end lying on a known state, a single voltage, 0 V or the
// working point inside the range, then distances. From -1 to -0.5 with present and workPoint at 0,
// the end -0.5 is nearer to 0 V, so choice 3 is taken and the exchange gives first -0.5 and last
// -1.
SweepStart ChooseSweepStart(double start, double stop, double present, double workPoint)
{
    const double S = start, E = stop, A = present, W = workPoint;
    SweepStart c{2, S, E, false};
    // The equalities are exact: a range that ends on a known state begins there.
    if (S == 0) c.choice = 2;
    else if (E == 0) c.choice = 3;
    else if (S == W) c.choice = 4;
    else if (E == W) c.choice = 5;
    else if (S == A) c.choice = 0;
    else if (E == A) c.choice = 1;
    else if (S == E) {
        // One voltage: reached from the nearest of 0 V, the working point and the state at hand.
        c.byDistance = true;
        const double dW = std::fabs(S - W), dA = std::fabs(S - A), d0 = std::fabs(S);
        // On a tie 0 V wins over both others, and the working point wins over the state at hand.
        if (dW < d0 && dW <= dA) c.choice = 4;
        else if (dA < d0 && dA < dW) c.choice = 0;
        else c.choice = 2;
    } else {
        // A falling range is turned round; from here on the start lies below the stop.
        if (c.first > c.last) std::swap(c.first, c.last);
        const double s = c.first, e = c.last;
        if (s < 0 && 0 < e) c.choice = 6;
        else if (s < W && W < e) c.choice = 7;
        else {
            // Each candidate is measured against the distance of the start from 0 V alone.
            c.byDistance = true;
            const double d = std::fabs(s);
            // The first candidate nearer than d is taken even when a later one is nearer still, so
            // the order of these tests matters. A tie with d falls through to 0 V.
            if (std::fabs(e) < d) c.choice = 3;
            else if (std::fabs(s - W) < d) c.choice = 4;
            else if (std::fabs(e - W) < d) c.choice = 5;
            else if (std::fabs(s - A) < d) c.choice = 0;
            else if (std::fabs(e - A) < d) c.choice = 1;
            else c.choice = 2;
        }
    }
    // Choices 1, 3 and 5 begin at the stop. 7 is odd too but must keep first below last, because
    // SweepRunText takes last as the end of its first leg.
    if (c.choice % 2 == 1 && c.choice < 6) std::swap(c.first, c.last);
    return c;
}

std::string SweepRunText(double start, double stop, double workPoint, int voltageSign)
{
    if (start == stop) return "";
    // Multiplying by 1 or -1 is exact, so applying the sign a second time gives back the user's
    // numbers and the equality tests below hold.
    const double sign = voltageSign < 0 ? -1.0 : 1.0;
    // The I-V sweep follows the working point's stage: the state at hand is the working point's.
    const SweepStart c = ChooseSweepStart(start * sign, stop * sign, workPoint * sign, workPoint * sign);
    // The ends of the range stand in the fields beside the text: it names where each leg begins and
    // which way it goes.
    auto leg = [](double from, double to) {
        return std::string(to > from ? "up" : "down") + " from " + ShortNumber(from) + " V";
    };
    // The first leg goes up in the device's reference, so a negative sign turns the words round:
    // -0.5 to 1 V with sign -1 reads "runs down from 0 V, then up from 0 V".
    if (c.choice == 6 || c.choice == 7) {
        const double known = c.choice == 6 ? 0.0 : workPoint;
        return "runs " + leg(known, c.last * sign) + ", then " + leg(known, c.first * sign);
    }
    const double from = c.first * sign, to = c.last * sign;
    // Silence is kept for a rising sweep that starts where the user put it; 0 to -1 V still reads
    // "runs down from 0 V".
    if (from == start && to == stop && stop > start) return "";
    return "runs " + leg(from, to);
}

void FillActionSweeps(ActionSweeps& sweeps, int voltageSign, int misMode)
{
    for (int i = 0; i < kSweeps; ++i) {
        const SweepSetting& s = record.sweep[i];
        sweeps.sweep[i] = {s.on, s.start, s.stop, s.points, 0};
    }
    // Has to follow the loop, which stores the C-V sweep's own switch. Turning MIS on clears that
    // switch, so without this line the C-V sweep would stay off in MIS mode.
    if (misMode == 1) sweeps.sweep[SWEEP_CV].on = record.misOn;
    // Wavelengths and frequencies are left alone. The sign multiplies the voltages as it is, so it
    // has to be 1 or -1.
    for (int i : {SWEEP_IV, SWEEP_CV}) {
        sweeps.sweep[i].start *= voltageSign;
        sweeps.sweep[i].stop *= voltageSign;
    }
}
