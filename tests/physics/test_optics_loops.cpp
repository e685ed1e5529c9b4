// Every vectorised loop of the optics gives the very bits of the same loop built with vectorisation
// off (optics_loops_scalar.cpp): over random values of many decades with zeros of both signs,
// infinities and NaN, for lengths and starts that fall on and off a vector's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "optics_loops_scalar.h"
#include "physics/optics_loops.h"

namespace {

using Values = std::vector<double>;

// n values: |x| log-uniform over 10^-30 .. 10^30, some +0, -0, infinite or NaN, some negative.
Values Draw(std::mt19937_64& rng, int n)
{
    std::uniform_real_distribution<double> decade(-30.0, 30.0), share(0.0, 1.0);
    Values v(n);
    for (double& x : v) {
        const double s = share(rng);
        if (s < 0.04) x = 0.0;
        else if (s < 0.06) x = -0.0;
        else if (s < 0.07) x = std::numeric_limits<double>::infinity();
        else if (s < 0.08) x = std::numeric_limits<double>::quiet_NaN();
        else x = (s < 0.15 ? -1.0 : 1.0) * std::pow(10.0, decade(rng));
    }
    return v;
}

int DifferingBits(const Values& a, const Values& b)
{
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]);
    return differing;
}

// Lengths up to a few vectors' widths and a row's, from starts off the vectors' alignment.
constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 667, 2002};
constexpr int kOffsets[] = {0, 1, 3};

}  // namespace

TEST(OpticsLoops, FillGivesEveryElementTheValue)
{
    std::mt19937_64 rng(11);
    for (int n : kLengths)
        for (int o : kOffsets) {
            const Values values = Draw(rng, 4);
            for (double v : values) {
                Values vec(n + o + 2, 7.0), ref = vec;
                optics_loops::Fill(vec.data() + o, n, v);
                optics_loops_scalar::Fill(ref.data() + o, n, v);
                EXPECT_EQ(DifferingBits(vec, ref), 0) << n << " " << o;
                // Nothing beyond the n elements is written.
                EXPECT_EQ(vec[n + o], 7.0);
            }
        }
}

TEST(OpticsLoops, DepthsOfAnIntervalAreTheScalarOnes)
{
    std::mt19937_64 rng(12);
    for (int rows : kLengths)
        for (int o : kOffsets)
            for (int end : {0, rows / 3, rows}) {
                const Values from = Draw(rng, rows + o), alpha = Draw(rng, rows + o), widths = Draw(rng, 3);
                for (double width : widths) {
                    Values to(rows + o + 1, 5.0), ref = to;
                    optics_loops::AddInterval(from.data() + o, alpha.data() + o, end, rows, width, to.data() + o);
                    optics_loops_scalar::AddInterval(from.data() + o, alpha.data() + o, end, rows, width, ref.data() + o);
                    EXPECT_EQ(DifferingBits(to, ref), 0) << rows << " " << o << " " << end << " " << width;
                }
            }
}

TEST(OpticsLoops, GenerationSumsAndScalingAreTheScalarOnes)
{
    std::mt19937_64 rng(13);
    for (int n : kLengths)
        for (int o : kOffsets) {
            const Values flux = Draw(rng, n + o), row = Draw(rng, n + o), start = Draw(rng, n + o);
            for (double alpha : Draw(rng, 3)) {
                Values total = start, g(n + o, 3.0), refTotal = start, refG = g;
                optics_loops::AddGeneration(total.data() + o, g.data() + o, flux.data() + o, alpha, n);
                optics_loops_scalar::AddGeneration(refTotal.data() + o, refG.data() + o, flux.data() + o, alpha, n);
                EXPECT_EQ(DifferingBits(total, refTotal), 0) << n << " " << o;
                EXPECT_EQ(DifferingBits(g, refG), 0) << n << " " << o;
            }
            Values total = start, refTotal = start;
            optics_loops::AddRow(total.data() + o, row.data() + o, n);
            optics_loops_scalar::AddRow(refTotal.data() + o, row.data() + o, n);
            EXPECT_EQ(DifferingBits(total, refTotal), 0) << n << " " << o;
            for (double factor : Draw(rng, 3)) {
                Values scaled = row, refScaled = row;
                optics_loops::Scale(scaled.data() + o, n, factor);
                optics_loops_scalar::Scale(refScaled.data() + o, n, factor);
                EXPECT_EQ(DifferingBits(scaled, refScaled), 0) << n << " " << o << " " << factor;
            }
        }
}

// The boxes' loop against its scalar build, over the four ways it is called (with and without the
// band share, setting or adding), for fluxes, widths and absorptions with zeros of both signs,
// infinities and NaN; the band's absorption and share start off the vectors' alignment as the
// returning beam's do.
TEST(OpticsLoops, BeamIntoBoxesIsTheScalarOne)
{
    std::mt19937_64 rng(14);
    for (int n : kLengths)
        for (int o : kOffsets) {
            const Values flux = Draw(rng, n + o), width = Draw(rng, n + o), alpha = Draw(rng, n + o + 1),
                         band = Draw(rng, n + o + 1), start = Draw(rng, n + o + 1);
            for (const bool banded : {false, true})
                for (const bool add : {false, true}) {
                    Values box = start, ref = start;
                    const double* a = banded ? alpha.data() + o + 1 : nullptr;
                    const double* b = banded ? band.data() + o + 1 : nullptr;
                    optics_loops::BeamIntoBoxes(n, width.data() + o, a, b, flux.data() + o, add, box.data() + o);
                    optics_loops_scalar::BeamIntoBoxes(n, width.data() + o, a, b, flux.data() + o, add, ref.data() + o);
                    EXPECT_EQ(DifferingBits(box, ref), 0) << n << " " << o << " " << banded << " " << add;
                    // Nothing beyond the n boxes is written.
                    EXPECT_EQ(DifferingBits(Values(box.begin() + o + n, box.end()), Values(start.begin() + o + n, start.end())), 0);
                }
        }
}

// The boxes' photons of many wavelengths at once, and what crosses the mesh, from a table of half
// intervals' losses: for meshes of a few points, groups of rows on and off a vector's width, light
// from either side, with and without a returned beam. The inputs take every value but NaN (which
// no loss, flux or width is): a NaN formed on the way (infinity times zero) is the same default
// NaN in both builds, where two NaNs of different signs met in a product could keep either.
TEST(OpticsLoops, BoxesOfRowsAreTheScalarOnes)
{
    std::mt19937_64 rng(15);
    const auto Draw = [](std::mt19937_64& rng, int n) {
        Values v = ::Draw(rng, n);
        for (double& x : v)
            if (std::isnan(x)) x = 0.0;
        return v;
    };
    for (int N : {0, 1, 2, 3, 7, 40})
        for (int rows : {1, 2, 3, 4, 5, 8, 13, 64}) {
            const std::size_t block = 2 * static_cast<std::size_t>(rows) + 1;   // a table wider than the group
            const Values loss = Draw(rng, static_cast<int>(block) * std::max(N, 1)), width = Draw(rng, std::max(N, 1)),
                         scale = Draw(rng, std::max(N, 1)), G = Draw(rng, rows), back = Draw(rng, rows);
            Values T(rows + 1, 7.0), Tref = T;
            optics_loops::Transmissions(N, loss.data(), block, rows, rows, T.data());
            optics_loops_scalar::Transmissions(N, loss.data(), block, rows, rows, Tref.data());
            EXPECT_EQ(DifferingBits(T, Tref), 0) << N << " " << rows;
            for (const int side : {-1, 1})
                for (const bool returned : {false, true}) {
                    const Values start = Draw(rng, rows * std::max(N, 1) + 3);
                    Values box = start, ref = start, F(rows, 0.0), Fref = F;
                    optics_loops::BoxesOfRows(N, width.data(), scale.data(), loss.data(), block, rows, rows, G.data(),
                                              back.data(), returned, side, F.data(), box.data());
                    optics_loops_scalar::BoxesOfRows(N, width.data(), scale.data(), loss.data(), block, rows, rows,
                                                     G.data(), back.data(), returned, side, Fref.data(), ref.data());
                    EXPECT_EQ(DifferingBits(box, ref), 0) << N << " " << rows << " " << side << " " << returned;
                    // Nothing beyond the N boxes of the group is written.
                    const std::size_t end = static_cast<std::size_t>(rows) * N;
                    EXPECT_EQ(DifferingBits(Values(box.begin() + end, box.end()), Values(start.begin() + end, start.end())), 0);
                }
        }
}
