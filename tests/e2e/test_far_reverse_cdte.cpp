// VORNA - one-dimensional thin-film device simulator
// A CdTe cell (CdTe 8 um at 1e16 cm-3, CdS 60 nm, SnO2 400 nm) swept far into reverse by the
// program, headless: its dark I-V from 0 to -15 V in 0.5 V steps, its lit I-V from 0.8 V to -15 V in
// 0.2 V steps and its C-V from 0 to -15 V in 1 V steps run to the end (exit 0). Near -15 V the
// potential of the SnO2 layer stands some 620 kT/q above the back contact, where the hole rows'
// factor e^psi / p_coef is beyond the largest double; formed plainly its products with the rates
// lost those rows, and only the last point of each sweep failed (exit 2). Each row is that of the
// same sweep at terminations of 1e-7 kT: the states reached are the device's to the loops'
// resolution. (The currents against a fine mesh kept fixed are judged in the solver's tests: a
// definition file cannot ask for such a mesh.)
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kCell = std::string(VORNA_TEST_DATA) + "/def/reverse_cdte.def";

// Agreement with tight terminations, of the largest value in size of the sweep.
constexpr double kSame = 1e-4;

// A sweep of the script: what it computes and saves, and the rows it must give.
struct Sweep {
    const char* name;
    const char* actions;   // the sweep's script lines
    const char* save;      // the result kind saved ("iv" or "cv")
    double first, last;    // V
    int points;
};

const Sweep kSweeps[] = {
    {"dark", "action dark\naction cv.docv 0\naction iv.doiv 1\naction iv.startV 0\naction iv.stopV -15\n"
             "action iv.points 31\n",
     "iv", 0.0, -15.0, 31},
    {"lit", "action light\naction cv.docv 0\naction iv.doiv 1\naction iv.startV 0.8\naction iv.stopV -15\n"
            "action iv.points 80\n",
     "iv", 0.8, -15.0, 80},
    {"cv", "action dark\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\naction cv.stopV -15\n"
           "action cv.points 16\n",
     "cv", 0.0, -15.0, 16},
};

struct Row {
    double v = 0.0, value = 0.0;   // V, and jtot (mA/cm2) or C (nF/cm2)
};

struct SweepRun {
    int status = -1;
    std::vector<Row> rows;
    std::string log;
};

// The first two columns of the table under the "v(V)" title of a result, sorted by voltage.
std::vector<Row> Table(const std::string& text)
{
    std::istringstream in(text);
    std::vector<Row> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("v(V)") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        std::istringstream fields(line);
        Row r;
        if (fields >> r.v >> r.value) rows.push_back(r);
        else if (!rows.empty()) break;
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.v < b.v; });
    return rows;
}

// The cell text, with the terminations of the three loops at 1e-7 kT where asked.
std::string Cell(bool tight)
{
    std::string text = ReadFile(kCell);
    if (!tight) return text;
    for (const char* q : {"psi", "Fn", "Fp"}) {
        const std::string key = std::string("\ntermination_") + q + " :";
        const std::size_t at = text.find(key);
        if (at == std::string::npos) {
            ADD_FAILURE() << key;
            continue;
        }
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, key.substr(1) + "  1.00e-07 units kT");
    }
    return text;
}

}  // namespace

class FarReverseSweeps : public WorkingFolderTest {
protected:
    // The sweep s of the cell, tight or not, in the folder `name`.
    SweepRun Calculate(const std::string& program, const Sweep& s, bool tight, int kelvin = 300) const
    {
        const std::string name =
            std::string(s.name) + (tight ? "_tight" : "_given") + (kelvin != 300 ? std::to_string(kelvin) : "");
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path def = dir / "program" / "def" / (name + ".def"), script = folder / "run.script";
        std::ofstream(def) << Cell(tight);
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name << ".def"
                              << "\naction workingpoint.temperature " << kelvin << "\naction workingpoint.voltage 0\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\n"
                                 "action workingpoint.frequency 1e5\naction cf.docf 0\naction qe.doqe 0\n"
                              << s.actions << "calculate\nsave result." << s.save << " " << name << "." << s.save
                              << "\nset quitscript.quitvorna\n";
        SweepRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        r.rows = Table(ReadFile(dir / "program" / "results" / (name + "." + s.save)));
        return r;
    }
};

TEST_F(FarReverseSweeps, OfACdTeCellTo15VoltsReverseRunWholeAndAreResolved)
{
    const std::string program = OwnProgram(dir / "program");
    std::vector<std::future<SweepRun>> runs;
    for (const Sweep& s : kSweeps)
        for (const bool tight : {false, true})
            runs.push_back(std::async(std::launch::async, [&, tight] { return Calculate(program, s, tight); }));
    for (std::size_t k = 0; k < std::size(kSweeps); ++k) {
        const Sweep& s = kSweeps[k];
        SCOPED_TRACE(s.name);
        const SweepRun given = runs[2 * k].get(), tight = runs[2 * k + 1].get();
        ASSERT_EQ(given.status, 0) << given.log;
        ASSERT_EQ(int(given.rows.size()), s.points) << given.log;
        const double step = (s.last - s.first) / (s.points - 1);
        for (int i = 0; i < s.points; ++i) EXPECT_NEAR(given.rows[i].v, s.last - step * i, 1e-9);
        ASSERT_EQ(tight.status, 0) << tight.log;
        ASSERT_EQ(tight.rows.size(), given.rows.size()) << tight.log;
        double largest = 0.0;
        for (const Row& r : tight.rows) largest = std::max(largest, std::fabs(r.value));
        for (std::size_t i = 0; i < given.rows.size(); ++i) {
            ASSERT_NEAR(given.rows[i].v, tight.rows[i].v, 1e-9);
            EXPECT_TRUE(std::isfinite(given.rows[i].value));
            EXPECT_NEAR(given.rows[i].value, tight.rows[i].value, kSame * largest) << "at " << given.rows[i].v << " V";
        }
    }
}

// The cell's C-V at bias V (solver convention, V < 0 reverse) at temperature T in the depletion
// approximation: the CdTe absorber (eps 9.4, Na 1e16 cm-3) depleted over w, the CdS (eps 10, Nd
// 1.1e17 cm-3, 60 nm) and then the SnO2 (eps 9, Nd 1e17 cm-3) on the other side carrying the same
// charge, the drops summing to Vbi - V - 2kT/q. Vbi is the difference of the flat-band contacts'
// work functions (Nc and Nv as (T/300)^1.5). Far in reverse the CdS is depleted through and the
// SnO2 takes the rest: the one-sided formula sqrt(q eps N / (2 (Vbi - V))) would lie 5 % too high.
// C = dQ/dV, nF/cm2.
namespace {
double DepletionCapacitance(double V, double T)
{
    constexpr double q = 1.602176634e-19, e0 = 8.8541878128e-12;
    const double eT = 9.4 * e0, eC = 10.0 * e0, eS = 9.0 * e0;
    const double Na = 1e22, NdC = 1.1e23, NdS = 1e23, dC = 60e-9;   // SI
    const double kT = 0.0259 * T / 300.0, scale = std::pow(T / 300.0, 1.5);
    const double back = 4.4 + 1.5 - kT * std::log(1.8e25 * scale / Na);   // CdTe, p
    const double front = 4.5 + kT * std::log(2.2e24 * scale / NdS);       // SnO2, n
    const auto drop = [&](double Q) {   // the potential across the depleted layers holding Q (C/m2)
        const double w = Q / (q * Na);
        double d = Q * w / (2.0 * eT);
        const double QC = q * NdC * dC;
        if (Q <= QC) return d + Q * (Q / (q * NdC)) / (2.0 * eC);
        d += (Q * dC - q * NdC * dC * dC / 2.0) / eC;
        const double x = (Q - QC) / (q * NdS);
        return d + q * NdS * x * x / (2.0 * eS);
    };
    const auto charge = [&](double U) {
        double lo = 0.0, hi = 1.0;
        for (int k = 0; k < 200; ++k) (drop(0.5 * (lo + hi)) < U ? lo : hi) = 0.5 * (lo + hi);
        return lo;
    };
    const double U = back - front - V - 2.0 * kT, dU = 1e-4;
    return (charge(U + dU) - charge(U - dU)) / (2.0 * dU) * 1e5;
}
}  // namespace

// Below room temperature the same cell lit: the holes that the light makes in the SnO2 window (3.6
// eV) have a quasi-Fermi level some 3 eV from the back contact's beside the 15 V, 718 kT at 290 K,
// where the variable that holds them, e^-phi_p counted from that contact, is beyond the largest
// double. The state is held about the middle of its levels, and the C-V and I-V to -15 V run whole:
// the capacitance at -15 V is the depletion capacitance of the stack, and the answers at 290 K
// follow those at 300 K, where the levels stay within range counted either way, as the physics
// has them (the depletion charge moves with the built-in voltage, the light current not at all).
TEST_F(FarReverseSweeps, BelowRoomTemperatureRunWholeAndAgreeWithRoomTemperature)
{
    const std::string program = OwnProgram(dir / "program");
    const Sweep cv = {"cv_lit", "action light\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\n"
                                "action cv.stopV -15\naction cv.points 16\n",
                      "cv", 0.0, -15.0, 16};
    const Sweep& iv = kSweeps[1];
    std::vector<std::future<SweepRun>> runs;
    for (const Sweep* s : {&cv, &iv})
        for (const int kelvin : {290, 300})
            runs.push_back(std::async(std::launch::async, [&, s, kelvin] { return Calculate(program, *s, false, kelvin); }));
    const SweepRun cv290 = runs[0].get(), cv300 = runs[1].get(), iv290 = runs[2].get(), iv300 = runs[3].get();
    for (const SweepRun* r : {&cv290, &cv300, &iv290, &iv300}) {
        ASSERT_EQ(r->status, 0) << r->log;
        EXPECT_EQ(r->log.find("not numbers"), std::string::npos) << r->log;
        EXPECT_EQ(r->log.find("largest numbers the solver holds"), std::string::npos) << r->log;
        for (const Row& row : r->rows) EXPECT_TRUE(std::isfinite(row.value)) << row.v;
    }
    ASSERT_EQ(int(cv290.rows.size()), cv.points);
    ASSERT_EQ(int(iv290.rows.size()), iv.points);
    ASSERT_EQ(cv290.rows.size(), cv300.rows.size());
    ASSERT_EQ(iv290.rows.size(), iv300.rows.size());
    // The first row is -15 V (sorted by voltage).
    EXPECT_NEAR(cv290.rows[0].v, -15.0, 1e-9);
    EXPECT_NEAR(cv290.rows[0].value, DepletionCapacitance(-15.0, 290.0), 0.02 * cv290.rows[0].value);
    // From -5 V on the depletion region holds the capacitance: from 300 K to 290 K it moves as the
    // depletion approximation's does (by its built-in voltage), continuous where the levels
    // counted from the back contact leave the doubles.
    for (std::size_t i = 0; i < cv290.rows.size(); ++i) {
        const double V = cv290.rows[i].v;
        if (V > -5.0) continue;
        EXPECT_NEAR(cv290.rows[i].value / cv300.rows[i].value,
                    DepletionCapacitance(V, 290.0) / DepletionCapacitance(V, 300.0), 1e-3) << V << " V";
    }
    // The lit current in reverse is the light's: the same at both temperatures.
    for (std::size_t i = 0; i < iv290.rows.size(); ++i)
        if (iv290.rows[i].v <= -1.0)
            EXPECT_NEAR(iv290.rows[i].value, iv300.rows[i].value, 1e-2 * std::fabs(iv300.rows[i].value))
                << iv290.rows[i].v << " V";
}

// The physics of the check above holds only for the right capacitance: a value 5 % off (the
// one-sided formula's) is refused.
TEST(DepletionCapacitanceOfTheCdTeStack, LiesBelowTheOneSidedFormulaWhereTheCdSIsDepletedThrough)
{
    const double V = -15.0, T = 290.0, kT = 0.0259 * T / 300.0;
    const double stack = DepletionCapacitance(V, T);
    const double oneSided = std::sqrt(1.602176634e-19 * 9.4 * 8.8541878128e-12 * 1e22 / (2.0 * (1.14 - V - 2.0 * kT))) * 1e5;
    EXPECT_GT(oneSided - stack, 0.03 * stack);
    // Near zero bias the CdS is not depleted through: the stack is nearly one-sided.
    EXPECT_NEAR(DepletionCapacitance(0.0, T), std::sqrt(1.602176634e-19 * 9.4 * 8.8541878128e-12 * 1e22 /
                                                         (2.0 * (1.14 - 2.0 * kT))) * 1e5,
                0.05 * DepletionCapacitance(0.0, T));
}

// At every temperature from 40 to 2000 K the C-V of the cell runs to the largest reverse bias that
// the 700 kT/q rule admits there, 0.3 % short of it (the refusal's own figures: 'solved from ...'),
// with every row a number: dark from 40 K, lit from 60 K, where the light's minority carriers in
// the SnO2 have levels up to some 500 kT beyond the bias. Just beyond the limit the bias is
// refused, with the rule's words.
namespace {
struct ReverseLimit {
    int kelvin;
    double volts;   // the largest reverse bias the rule admits, as the refusal gives it
    bool lit;
};

const ReverseLimit kLimits[] = {
    {2000, -120.9, true}, {1000, -60.25, true}, {500, -29.34, true}, {300, -17.0, true},  {290, -16.39, true},
    {250, -13.93, true},  {200, -10.85, true},  {150, -7.775, true}, {100, -4.706, true}, {77, -3.297, true},
    {60, -2.256, true},   {50, -1.644, false},  {40, -1.033, false},
};
}  // namespace

TEST_F(FarReverseSweeps, ToTheLargestAdmittedReverseBiasAtEveryTemperatureRunWhole)
{
    const std::string program = OwnProgram(dir / "program");
    std::vector<Sweep> sweeps;
    std::vector<std::string> texts;
    texts.reserve(std::size(kLimits) + 1);
    for (const ReverseLimit& l : kLimits) {
        const double last = 0.997 * l.volts;
        texts.push_back(std::string(l.lit ? "action light" : "action dark") +
                        "\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\naction cv.stopV " +
                        std::to_string(last) + "\naction cv.points 11\n");
    }
    for (std::size_t k = 0; k < std::size(kLimits); ++k)
        sweeps.push_back({kLimits[k].lit ? "limit_lit" : "limit_dark", texts[k].c_str(), "cv", 0.0,
                          0.997 * kLimits[k].volts, 11});
    // One step 1 % beyond the limit at 290 K.
    texts.push_back("action dark\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\naction cv.stopV " +
                    std::to_string(1.01 * kLimits[4].volts) + "\naction cv.points 2\n");
    const Sweep beyond = {"beyond", texts.back().c_str(), "cv", 0.0, 1.01 * kLimits[4].volts, 2};
    for (std::size_t first = 0; first < sweeps.size(); first += 4) {
        std::vector<std::future<SweepRun>> runs;
        for (std::size_t k = first; k < std::min(first + 4, sweeps.size()); ++k)
            runs.push_back(std::async(std::launch::async,
                                      [&, k] { return Calculate(program, sweeps[k], false, kLimits[k].kelvin); }));
        for (std::size_t k = first; k < first + runs.size(); ++k) {
            const SweepRun r = runs[k - first].get();
            SCOPED_TRACE(std::to_string(kLimits[k].kelvin) + " K, " + sweeps[k].name);
            EXPECT_EQ(r.status, 0) << r.log;
            ASSERT_EQ(int(r.rows.size()), 11) << r.log;
            EXPECT_NEAR(r.rows[0].v, sweeps[k].last, 1e-5);
            for (const Row& row : r.rows) EXPECT_TRUE(std::isfinite(row.value) && row.value > 0.0) << row.v;
        }
    }
    const SweepRun refused = Calculate(program, beyond, false, kLimits[4].kelvin);
    EXPECT_EQ(refused.status, 2) << refused.log;
    EXPECT_NE(refused.log.find("beyond the 700 kT/q of potential"), std::string::npos) << refused.log;
}
