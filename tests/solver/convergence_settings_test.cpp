// VORNA - one-dimensional thin-film device simulator
// The iteration scheme, set in the settings record as the more numerical settings panel sets it (no
// definition-file key and no script path carries it; the end-to-end table of convergence lines
// covers the settings the files carry): each scheme (11 potential, electrons and holes in turn; 12
// the carriers lumped; 13 fully coupled; 14 the first until its switch-over iteration, then the
// coupled one, with the switch-over at both ends of its range and between), the terminations at the
// lowest end of their range, and the three clamps at the terminations under each scheme, give the
// currents of the default settings within 1e-4 of each (the lumped scheme 2e-4, see
// kLumpedSameAnswer), or report that a point did not converge.
// The shipped silicon and CdTe cells under the shipped AM1.5G spectrum, at short circuit and at
// forward biases below the open-circuit voltage, and in the dark at forward bias. On a fixed mesh:
// the fully coupled scheme does not re-mesh, so on an adaptive mesh it solves another
// discretisation (its currents then differ by up to 1e-3, by design).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/globals.h"
#include "model/numerical_settings.h"
#include "shipped_cdte.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

namespace {

// How close a setting's current must come to the default's, relative.
constexpr double kSameAnswer = 1e-4;

struct CellCase {
    const char* name;
    const char* file;       // under data/def
    std::vector<double> V;  // V, the forward biases of the lit points (below the open-circuit voltage)
    double darkV;           // V, the forward bias of the dark point
};

struct Setting {
    const char* name;
    std::function<void(ConvergenceParameters&)> apply;
    double sameAnswer = kSameAnswer;
};

// The lumped scheme's bound. The potential loop of every scheme but the fully coupled one stops
// without applying the correction it found below its termination; after the lumped carrier loop
// that correction leaves the CdTe cell's dark current at 0.7 V 1.1e-4 from the one solved at
// terminations of 1e-9 kT, where the default's leaves it 3e-5 on the other side: 1.4e-4 apart.
// (Applied before the loop stops, the correction brings both within 2e-5 of it, but then the last
// carrier steps of a solve follow a moved potential, and its current is continuous to 1e-8 of
// itself instead of 1e-11.)
constexpr double kLumpedSameAnswer = 2e-4;

// The currents of one cell under one setting (mA/cm2): at short circuit, at the lit biases, in the
// dark; up to the point that did not converge, whose outcome and verdict `failure` gives.
struct Answer {
    std::vector<double> J;
    std::string failure;
};

double current_of(const CalculationVariables& cv)
{
    auto c = std::make_unique<CurrentProfiles>();
    ExtractCurrentProfiles(cv, *c);
    return c->current;
}

// Whether r converged; else its failure noted in a.
bool solved(const SolveReport& r, double V, Answer& a)
{
    if (r.converged()) return true;
    a.failure = std::string(SolveOutcomeText(r.outcome)) + " at " + std::to_string(V) + " V. " +
                SolutionVerdict(r.check, 1.0);
    return false;
}

// The cell solved with the setting put into its settings record and judged whole by the record's check.
Answer Solve(const CellCase& c, const Setting& s)
{
    Answer a;
    const WorkPoint shellWp = wp;
    const CellParameters shellCell = zonnecel;
    for (int dark = 0; dark <= 1 && a.failure.empty(); ++dark) {
        shippedcdte::Parameters p;
        auto gp = std::make_unique<GenerationParameters>();
        if (!shippedcdte::load(p, *gp, 0, c.file)) {
            a.failure = "the cell does not read";
            break;
        }
        NumericalSettings settings = NumericalSettingsOf(p.set1->conv, *gp);
        s.apply(settings.conv);
        if (const auto refused = NumericalSettingsRefusal(settings)) {
            a.failure = "refused: " + *refused;
            break;
        }
        p.set1->conv = settings.conv;
        p.set3->convergence = settings.conv;
        auto cv = std::make_unique<CalculationVariables>();
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        if (dark) {
            p.set3->settings.workPoint.dark = 1;
            cv->gp = gp.get();
        } else {
            shippedcdte::illuminate(*cv, *gp);
        }
        if (!solved(equilibrium(*cv), 0.0, a)) break;
        if (!dark) {
            if (!solved(onder_belichting(*cv), 0.0, a)) break;
            a.J.push_back(current_of(*cv));
        }
        double from = 0.0;
        for (double V : dark ? std::vector<double>{c.darkV} : c.V) {
            if (!solved(volgende_iv_punt(*cv, from, V, 3), V, a)) break;
            a.J.push_back(current_of(*cv));
            from = V;
        }
    }
    wp = shellWp;
    zonnecel = shellCell;
    return a;
}

std::vector<Setting> Settings()
{
    std::vector<Setting> out;
    const auto scheme = [](int method, int switchOver) {
        return [=](ConvergenceParameters& c) {
            c.iterationMethod = method;
            c.switchIteration = switchOver;
        };
    };
    out.push_back({"scheme 12", scheme(12, 10), kLumpedSameAnswer});
    out.push_back({"scheme 13", scheme(13, 10)});
    out.push_back({"scheme 14, switch-over 0", scheme(14, 0)});
    out.push_back({"scheme 14, switch-over 1", scheme(14, 1)});
    out.push_back({"scheme 14, switch-over 10", scheme(14, 10)});
    out.push_back({"scheme 14, switch-over 1000000", scheme(14, 1000000)});
    out.push_back({"terminations 1e-12 kT", [](ConvergenceParameters& c) {
                       c.termination_psi = c.termination_Fn = c.termination_Fp = 1e-12;
                   }});
    // The clamps at the terminations: a loop must not stop on a step its clamp cut.
    static const char* const clamped[] = {"clamps at the terminations, scheme 11", "clamps at the terminations, scheme 12",
                                          "clamps at the terminations, scheme 13",
                                          "clamps at the terminations, scheme 14"};
    for (int method = 11; method <= 14; ++method)
        out.push_back({clamped[method - 11], [=](ConvergenceParameters& c) {
                           c.iterationMethod = method;
                           c.clamp_psi = c.termination_psi;
                           c.clamp_n = c.termination_Fn;
                           c.clamp_p = c.termination_Fp;
                       }});
    return out;
}

class IterationSchemes : public ::testing::TestWithParam<CellCase> {};

const CellCase kCells[] = {
    {"silicon", "Si_pn_homojunction.def", {0.2, 0.4, 0.5}, 0.5},
    {"CdTe", "CdTe_SnO2_CdS_CdTe.def", {0.3, 0.6, 0.75}, 0.7},
};

}  // namespace

TEST_P(IterationSchemes, EachGivesTheDefaultCurrentsOrReportsAFailure)
{
    const CellCase& c = GetParam();
    const Answer reference = Solve(c, {"default", [](ConvergenceParameters&) {}});
    ASSERT_TRUE(reference.failure.empty()) << reference.failure;
    ASSERT_EQ(reference.J.size(), c.V.size() + 2);
    for (const Setting& s : Settings()) {
        SCOPED_TRACE(s.name);
        const Answer a = Solve(c, s);
        // A failure is reported for the point it stopped at; the points before it hold.
        for (std::size_t k = 0; k < a.J.size(); ++k)
            EXPECT_NEAR(a.J[k], reference.J[k], s.sameAnswer * std::fabs(reference.J[k])) << "point " << k;
        if (a.J.size() < reference.J.size()) {
            EXPECT_FALSE(a.failure.empty());
            EXPECT_EQ(a.failure.find("refused"), std::string::npos) << a.failure;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedCells, IterationSchemes, ::testing::ValuesIn(kCells),
                         [](const ::testing::TestParamInfo<CellCase>& i) { return std::string(i.param.name); });
