// The four sweep settings of the action panel, in the order QE, I-V, C-V, C-f.
#pragma once

#include <array>

struct SweepAction {
    int on = 0;
    double start = 0.0;
    double stop = 0.0;
    int pointsRequested = 0;
    int pointsComputed = 0;
};

enum SweepIndex : int { SWEEP_QE = 0, SWEEP_IV = 1, SWEEP_CV = 2, SWEEP_CF = 3 };

struct ActionSweeps {
    std::array<SweepAction, 4> sweep{};
};
