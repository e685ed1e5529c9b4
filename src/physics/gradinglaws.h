#pragma once

// The grading laws of a graded quantity and their closed forms.
//
// A law gives a quantity between two end values yA (at x0) and yB (at x1) as a
// function of a point x; x is a composition (x0 = 0, x1 = 1) or a position in um.
// Laws 12 (grading file) and 13 (point table) need the profile record and are
// evaluated by interpolation() in physics/grading.h.

enum GradingLaw : int {
    GRADING_UNIFORM = 0,          // "uniform pure A(y=0)" / "uniform"
    GRADING_LINEAR = 1,           // "linear"
    GRADING_PARABOLIC = 2,        // "parabolic": par1 bowing, par2 minimal value
    GRADING_LOGARITHMIC = 3,      // "logarithmic"
    GRADING_EXPONENTIAL = 4,      // "exponential": par1 background, par2/par3 lengths
    GRADING_BETA = 5,             // "Beta function": par1 a, par2 b
    GRADING_EFFECTIVE_MEDIUM = 6, // "effective medium"
    GRADING_ALPHA = 7,            // "alpha interpolation": linear for values
    GRADING_POWER = 8,            // "power law": par1 exponent m
    GRADING_PARABOLIC2 = 9,       // "parabolic 2": par1 xm, par2 ym
    GRADING_UNIFORM_B = 10,       // "uniform pure B(y=1)"
    GRADING_UNIFORM_Y = 11,       // "uniform y, 0<y<1"
    GRADING_FILE = 12,            // "from file"
    GRADING_POINT_TABLE = 13,     // point table of the metastable update
};

inline constexpr int NUMBER_OF_GRADING_LAWS = 14;

// Whether a law sets the profile's left and right values from the first and last
// evaluated points when the caller asks for it (laws 0, 10 and 11 always do).
bool GradingLawSetsEnds(int law);

// Evaluates one of the closed-form laws 0 to 11 at the n points x into y.
// The law parameters are working copies: bounds are applied here, never to the
// caller's profile. A degenerate range (x1 == x0) is treated as law 0.
// Returns false (y untouched) for a law without a closed form (12, 13, others).
bool EvaluateGradingLaw(int law, double x0, double x1, double yA, double yB, double par1,
                        double par2, double par3, const double* x, double* y, int n);
