// VORNA - one-dimensional thin-film device simulator
#include "solver/solution_check.h"

#include <cmath>

#include <fmt/core.h>

#include "solver/currents.h"
#include "solver/poisson_iteration.h"

bool SolutionCheck::currentHolds() const { return current.departure <= kCurrentContinuityTolerance; }

bool SolutionCheck::potentialHolds() const { return potentialCorrection <= kPotentialCorrectionTolerance; }

SolutionCheck CheckSolution(CalculationVariables& cv, const CurrentProfiles* profiles)
{
    SolutionCheck check;
    if (profiles != nullptr) check.current = CheckCurrentContinuity(cv, *profiles);
    check.potentialCorrection = PotentialCorrection(cv);
    return check;
}

std::string SolutionCheckText(const SolutionCheck& check)
{
    std::string text;
    if (!check.currentHolds()) {
        const CurrentContinuity& c = check.current;
        text = std::isfinite(c.departure)
                   ? fmt::format("The total current is not the same through the device: {:.6g} mA/cm2 at x = "
                                 "{:.4g} um, {:.6g} mA/cm2 at x = {:.4g} um, a departure of {:.3g} of the largest "
                                 "current ({:.4g} mA/cm2) where at most {:g} is allowed",
                                 c.lowest, c.lowestAt, c.highest, c.highestAt, c.departure, c.largest,
                                 kCurrentContinuityTolerance)
                   : std::string("The current through the device is not a number");
    }
    if (!check.potentialHolds()) {
        if (!text.empty()) text += ". ";
        text += std::isfinite(check.potentialCorrection)
                    ? fmt::format("The potential does not satisfy Poisson's equation: it lies up to {:.3g} kT "
                                  "from its solution, where at most {:g} kT is allowed",
                                  check.potentialCorrection, kPotentialCorrectionTolerance)
                    : std::string("Poisson's equation cannot be formed at the state");
    }
    return text;
}
