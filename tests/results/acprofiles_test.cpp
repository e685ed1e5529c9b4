// VORNA - one-dimensional thin-film device simulator
// The small-signal profiles: amplitudes and phases as drawn, and the ".ac" table, on a hand-made
// state and a hand-made small-signal solution whose every value is known.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "cv_fixture.h"
#include "results/acprofiles.h"
#include "results/resultout.h"
#include "results_test_util.h"
#include "solver/smallsignal.h"

using namespace results_test;

// Checks the small-signal output at two levels: the amplitude and phase functions on single
// complex numbers, then the complete ".ac" table and the curves in ACplots. For the table, a
// fixture fills a SmallSignalResult with simple multiples of the point index, so each expected
// column follows by hand. extraheer_kleinsignaalstroom has to run before the curves are checked,
// and ac_naar_file then writes through a handle whose text is split into lines.
TEST(ACProfiles, AmplitudeAndPhase)
{
    struct Case {
        double re, im;
        bool current;
        double amplitude, phase;
    };
    // The last two rows matter because atan2 of two negative zeros gives -180 degrees, not 0; the
    // phase must come out as zero for either sign of zero.
    const Case cases[] = {
        {3.0, 4.0, true, 0.5, 53.13010235415598},   // A/m2 to mA/cm2
        {3.0, 4.0, false, 5.0, 53.13010235415598},  // levels unscaled
        {-1.0, 0.0, false, 1.0, 180.0},
        {0.0, -2.0, false, 2.0, -90.0},
        {0.0, 0.0, true, 0.0, 0.0},                 // no phase without an amplitude
        {-0.0, -0.0, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ACAmplitude(c.re, c.im, c.current), c.amplitude);
        EXPECT_NEAR(ACPhase(c.re, c.im), c.phase, 1e-12);
    }
}

// Sets the globals the writer works with: version, a fixed clock, the results list with one
// element, and the sign of the current. TearDown resets the clock and the list pointers, since
// element is destroyed together with the fixture.
class ACFile : public ::testing::Test {
protected:
    std::string dir;
    StateFixture f;
    std::unique_ptr<SmallSignalResult> s = std::make_unique<SmallSignalResult>();
    DataListElement element;
    void SetUp() override
    {
        dir = TempDir("acfile");
        VERSION = "V";
        SetSystemClock(FixedTime);
        pointer_naar_eerste = pointer_naar_huidige = &element;
        actie = ActionSweeps{};
        zonnecel.currentSign = 1;
        s->n_points = StateFixture::N;
        // 2 pi times 1e5, so the table header must give the frequency as 1.0000e+05 Hz.
        s->omega_us = 6.283185307179586 * 1e5;
        for (int i = 0; i < s->n_points; ++i) {
            s->del_jn_re[i] = 10.0 * i;
            s->del_jn_im[i] = -20.0 * i;
            // 1 A/m2 at every point, which becomes 0.1 mA/cm2 in column 8.
            s->del_j_tot_re[i] = 1.0;
            s->del_Psi_re[i] = -0.5 * i;
            s->del_u_re[i] = 1.0;
            s->del_v_im[i] = 0.25;
        }
    }
    void TearDown() override
    {
        SetSystemClock({});
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
    }
};

TEST_F(ACFile, EveryRowHoldsTheSixteenColumnsOfItsPoint)
{
    extraheer_kleinsignaalstroom(f.cv, *s);
    const auto lines =
        Lines(WriteThroughHandle(dir, [&](int h) { EXPECT_EQ(ac_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr), 0); }));
    // The frequency line serves as the anchor: the bias line stands just before it, the section
    // name, column titles and an empty line follow at fixed distances, and the rows start at at +
    // 6.
    auto at = std::find(lines.begin(), lines.end(), "Calculation at actual frequency\t  1.0000e+05\tHz");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "Calculation at actual bias voltage\t    0.0000\tVolt");
    EXPECT_EQ(*(at + 2), "bulk");
    // rfind with position 0 tests for a prefix only. The micro sign is the single byte B5, not a
    // UTF-8 sequence.
    EXPECT_EQ((at + 4)->rfind("i\tx (\xB5m)\tjn.re(mA/cm2)", 0), 0u);
    EXPECT_EQ(*(at + 5), "");
    std::vector<std::vector<double>> rows;
    // Rows run up to the next empty line or the end of the text; the count of N checked below
    // therefore also shows that no row is missing.
    for (auto r = at + 6; r != lines.end() && !r->empty(); ++r) {
        std::istringstream in(*r);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        rows.push_back(v);
    }
    ASSERT_EQ(rows.size(), std::size_t(StateFixture::N));
    for (int i = 0; i < StateFixture::N; ++i) {
        const auto& r = rows[i];
        ASSERT_EQ(r.size(), 16u) << i;
        EXPECT_EQ(r[0], i);
        EXPECT_NEAR(r[1], StateFixture::xs[i], 1e-6);        // um: L = 1 um
        EXPECT_NEAR(r[2], 1.0 * i, 1e-9);                    // 0.1 x 10 i mA/cm2
        EXPECT_NEAR(r[3], -2.0 * i, 1e-9);
        EXPECT_NEAR(r[8], 0.1, 1e-12);
        EXPECT_NEAR(r[10], -0.5 * i, 1e-12);
        EXPECT_EQ(r[12], 1.0);                               // the electron level with the excitation
        EXPECT_EQ(r[15], 0.25);
    }
    // The curves drawn: the electron level's amplitude is 1 and its phase 0 wherever it follows the contact.
    EXPECT_EQ(ACplots.n, StateFixture::N);
    EXPECT_EQ(ACplots.curves[8][3], 1.0);
    EXPECT_EQ(ACplots.curves[11][3], 0.0);
    // Point 2 has 20 and -40 A/m2, so the amplitude is 0.1 x 44.72 = 4.472 mA/cm2.
    EXPECT_NEAR(ACplots.curves[0][2], 0.1 * std::hypot(20.0, 40.0), 1e-12);
}

TEST_F(ACFile, NothingIsWrittenWithoutAResult)
{
    PopupCapture popups;
    // Without a current element the writer must return -1 and leave the output empty, even though
    // the state itself is filled.
    pointer_naar_huidige = nullptr;
    const std::string text =
        WriteThroughHandle(dir, [&](int h) { EXPECT_EQ(ac_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr), -1); });
    EXPECT_TRUE(text.empty());
}
