// Clearing, adding and scaling of the recombination term records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "model/recombination_terms.h"

namespace {

void fillBulk(RecDCTerms& t, double base) {
    for (int i = 0; i < kRecTermPoints; ++i) {
        t.Q[i] = base + i;
        t.Q_psi[i] = base + 2 * i;
        t.Q_u[i] = base + 3 * i;
        t.Q_v[i] = base + 4 * i;
        t.R[i] = base - i;
        t.R_psi[i] = base - 2 * i;
        t.R_u[i] = base - 3 * i;
        t.R_v[i] = base - 4 * i;
    }
}

void fillInterface(IFRDCTerms& t, double value) {
    for (int k = 0; k < kRecTermInterfaces; ++k) {
        t.Q_if[k] = value;
        t.Rn_left_tot[k] = value;
        t.Rp_right_uR[k] = value;  // last of the eight arrays after the tunnel currents
    }
    for (int k = 0; k < kRecTermIntervals; ++k) t.jn_trap[k] = t.jp_trap[k] = value;
}

TEST(RecombinationTerms, BulkOperationsTouchOnlyTheCountedPoints) {
    auto a = std::make_unique<RecDCTerms>();
    auto b = std::make_unique<RecDCTerms>();
    fillBulk(*a, 1.0);
    fillBulk(*b, 10.0);

    rec_dc_initialisatie(*a, 0);  // count 0 touches nothing
    EXPECT_EQ(a->Q[0], 1.0);

    tel_dc_termen_op(*a, *b, *a, 5);  // in place: a = a + b
    EXPECT_EQ(a->R_v[4], (1.0 - 16) + (10.0 - 16));
    EXPECT_EQ(a->Q[5], 1.0 + 5);  // beyond the count: unchanged

    maal_dc_termen(0.5, *b, *b, 3);  // in place scaling
    EXPECT_EQ(b->Q_psi[2], 0.5 * (10.0 + 4));
    EXPECT_EQ(b->Q_psi[3], 10.0 + 6);

    fillBulk(*a, 1.0);
    nulbijdrage(*a, kRecTermPoints);
    for (int i : {0, 17, kRecTermPoints - 1}) {
        EXPECT_EQ(a->Q[i], 0.0);
        EXPECT_EQ(a->Q_psi[i], 0.0);
        EXPECT_EQ(a->R[i], 0.0);
        EXPECT_EQ(a->R_psi[i], 0.0);
        EXPECT_EQ(a->R_u[i], 0.0);
        EXPECT_EQ(a->R_v[i], 0.0);
        EXPECT_EQ(a->Q_u[i], 1.0 + 3 * i);  // kept
        EXPECT_EQ(a->Q_v[i], 1.0 + 4 * i);
    }

    rec_dc_initialisatie(*a, 4000);  // a count beyond the capacity is limited to it
    EXPECT_EQ(a->Q_u[kRecTermPoints - 1], 0.0);
}

// A copy takes only the points the writers reached in either record; what it leaves must be the
// whole source, bit for bit, wherever the destination reached before (further or less far).
TEST(RecombinationTerms, ACopyLeavesTheWholeSource) {
    auto a = std::make_unique<RecDCTerms>();
    auto b = std::make_unique<RecDCTerms>();
    fillBulk(*a, 1.0);
    fillBulk(*b, -0.5);
    struct Case {
        int source, destination;  // the points written into each before the copy
    };
    const Case cases[] = {{7, 0}, {7, 300}, {300, 7}, {0, 12}, {kRecTermPoints, 40}, {40, kRecTermPoints}};
    const auto same = [](const RecDCTerms& x, const RecDCTerms& y) {
        for (auto f : {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v, &RecDCTerms::R,
                       &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v})
            if (std::memcmp((x.*f).data(), (y.*f).data(), sizeof(double) * kRecTermPoints) != 0) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << ", destination " << c.destination);
        auto source = std::make_unique<RecDCTerms>();
        auto destination = std::make_unique<RecDCTerms>();
        tel_dc_termen_op(*a, *b, *source, c.source);
        maal_dc_termen(3.0, *a, *destination, c.destination);
        *destination = *source;
        EXPECT_TRUE(same(*destination, *source));
        const auto built = std::make_unique<RecDCTerms>(*source);
        EXPECT_TRUE(same(*built, *source));
        // The copy goes on to be copied as its source would.
        maal_dc_termen(2.0, *a, *source, c.destination);
        *source = *destination;
        EXPECT_TRUE(same(*source, *built));
    }
}

TEST(RecombinationTerms, InterfaceOperationsTouchOnlyExistingInterfacesAndIntervals) {
    auto a = std::make_unique<IFRDCTerms>();
    auto b = std::make_unique<IFRDCTerms>();
    fillInterface(*a, 3.0);
    fillInterface(*b, 4.0);

    ifr_dc_initialisatie(*a, 1, 1);  // one layer, one point: nothing exists
    EXPECT_EQ(a->Q_if[0], 3.0);
    EXPECT_EQ(a->jn_trap[0], 3.0);

    ifr_dc_initialisatie(*a, 3, 10);  // interfaces 0 and 1, intervals 0..8
    for (int k : {0, 1}) {
        EXPECT_EQ(a->Q_if[k], 0.0);
        EXPECT_EQ(a->Rp_right_uR[k], 0.0);
    }
    for (int k : {2, 5}) {
        EXPECT_EQ(a->Q_if[k], 3.0);
        EXPECT_EQ(a->Rp_right_uR[k], 3.0);
    }
    EXPECT_EQ(a->jp_trap[8], 0.0);
    EXPECT_EQ(a->jp_trap[9], 3.0);

    tel_ifrdcbijdragen_op(*a, *b, *a, 3, 10);
    EXPECT_EQ(a->Rn_left_tot[1], 4.0);
    EXPECT_EQ(a->Rn_left_tot[2], 3.0);
    EXPECT_EQ(a->jn_trap[8], 4.0);

    maal_ifrdcbijdrage(0.25, *a, *a, 7, kRecTermPoints);
    EXPECT_EQ(a->Rn_left_tot[5], 0.75);
    EXPECT_EQ(a->jn_trap[kRecTermIntervals - 1], 0.75);
}

// Clearing reads a table first and skips the writing when it already holds nothing: a lone
// entry that is not +0.0 (a negative zero or a NaN among them), wherever it sits, must still be
// cleared, and the cleared table must hold +0.0 bit for bit.
TEST(RecombinationTerms, InterfaceClearingFindsEveryLoneEntry) {
    const auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    const int layers = 7, points = 11;  // six interfaces, ten intervals: a tail after groups of four
    struct Case {
        int at;
        double value;
    };
    const Case cases[] = {{0, 1.0},  {3, -0.0}, {5, std::numeric_limits<double>::quiet_NaN()},
                          {8, -2.5}, {9, -0.0}, {9, 1e-310}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.at << " = " << c.value);
        auto t = std::make_unique<IFRDCTerms>();
        if (c.at < layers - 1) {
            t->Q_if[c.at] = c.value;
            t->Rp_right_uR[c.at] = c.value;
        }
        t->jn_trap[c.at] = c.value;
        t->jp_trap[c.at] = c.value;
        t->jp_trap[points - 1] = 7.0;  // beyond the intervals: kept
        ifr_dc_initialisatie(*t, layers, points);
        for (int k = 0; k < layers - 1; ++k) {
            EXPECT_EQ(bits(t->Q_if[k]), 0u);
            EXPECT_EQ(bits(t->Rp_right_uR[k]), 0u);
        }
        for (int k = 0; k < points - 1; ++k) {
            EXPECT_EQ(bits(t->jn_trap[k]), 0u) << "interval " << k;
            EXPECT_EQ(bits(t->jp_trap[k]), 0u) << "interval " << k;
        }
        EXPECT_EQ(t->jp_trap[points - 1], 7.0);
    }
}

}  // namespace
