// VORNA - one-dimensional thin-film device simulator
#include "solver/bias_span.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "model/calcrecords.h"

// Measures a bias against the thermal voltage and, when the larger of the two spans reaches the
// limit, turns the same two conditions round into the range of biases quoted in the refusal.
double BiasSpan(const CalculationParameters& cp, double V)
{
    return std::max(std::fabs(V / cp.Vt), std::fabs((cp.Fi_m_left - cp.Fi_m_right - V) / cp.kT));
}

std::string BiasRefusal(const CalculationParameters& cp, double V, double limit)
{
    const double span = BiasSpan(cp, V);
    // A span equal to the limit is refused too.
    if (span < limit) return {};
    // The biases within the limit: |V| and |Fi_m_left - Fi_m_right - V| below limit kT/q.
    const double contacts = cp.Fi_m_left - cp.Fi_m_right;
    // Each bound is the tighter of the two conditions: with limit 100, Vt = kT = 0.025 and
    // contacts = 0.5, lowest is max(-2.5, -2.0) = -2.0 and highest is min(2.5, 3.0) = 2.5.
    const double lowest = std::max(-limit * cp.Vt, contacts - limit * cp.kT);
    const double highest = std::min(limit * cp.Vt, contacts + limit * cp.kT);
    return fmt::format("The bias of {:.4g} V spans {:.0f} kT/q at {:g} K (kT/q = {:.4g} V), beyond the {:.0f} kT/q of "
                       "potential the solver's exponentials can represent; this device at this temperature is solved "
                       "from {:.4g} V to {:.4g} V.",
                       V, span, cp.settings.workPoint.temperature, cp.Vt, limit, lowest, highest);
}
