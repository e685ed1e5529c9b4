// VORNA - one-dimensional thin-film device simulator
#pragma once

// How many kT/q of potential a state at a bias spans, and the refusal of a bias whose span the
// solver's exponentials cannot represent: a rule that the entry points, the stepping and the
// small-signal solve each ask before solving, and that calls none of them.

#include <string>

struct CalculationParameters;

// The span in kT/q of a state at bias V (V, the solver's convention): the larger of |V| and of the
// right contact's potential (Fi_m_left - Fi_m_right - V) against the left's.
double BiasSpan(const CalculationParameters& cp, double V);

// Empty when a state at bias V spans less than `limit` kT/q; else why it is refused: the limit met
// and the biases that the device reaches at this temperature.
std::string BiasRefusal(const CalculationParameters& cp, double V, double limit);
