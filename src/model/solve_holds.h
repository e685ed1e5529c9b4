// VORNA - one-dimensional thin-film device simulator
#pragma once

// What a caller holds the DC solves of one calculation to while it runs them: conditions of the
// calculation's own, never settings. Each hold is a count of the scopes that raised it, so holds nest:
// a sweep that holds the mesh may run a stage that holds it too, and the mesh is free again only
// once both have ended. A scope is the only way to raise one, so a hold ends with its scope however
// the scope is left (a return, a failed solve, an exception). A copy of the settings carries the
// holds in effect when it was made: solves on the copy run under them as well.

#include <array>

enum class SolveHold : int {
    // The DC solves stay on the mesh they are given, whatever the re-meshing setting says: a sweep
    // solves all its points on one mesh.
    FixedMesh,
    // The caller resolves the terminal current of each solve itself (solving again at tighter
    // terminations until two currents agree): a solve ends where its loops end and leaves out the
    // corrections that would resolve the current.
    CallerResolvesCurrent,
    // The solves are attempts that a caller may follow with others (the ways of taking a failed
    // voltage step further): a loop does not report its failure, the caller reports what it could
    // not reach.
    AttemptsUnreported,
    // A re-mesh carries the quasi-Fermi levels onto its new points, and the carrier variables follow
    // them, where it otherwise carries the carrier variables themselves: below room temperature a
    // lit solve moves the levels by hundreds of kT.
    RemeshCarriesLevels,
    // The solve is the coupled scheme's alone: a coupled iteration that fails ends it, where the
    // separate loops would otherwise take over. The ladder's way that runs the coupled scheme because
    // the device taught that only it reaches the device's states asks for this: the separate loops
    // cycle there (each potential loop to its iteration limit), and the ladder's next way follows.
    CoupledAlone,
    // The ladder stops after its first stage: a caller that has another way to the state (the light
    // ramp from the dark) takes it before the ways that take a failed solve further.
    FirstStageOnly,
};

inline constexpr int kSolveHolds = 6;

// The holds on one set of calculation parameters.
class SolveHolds {
public:
    bool on(SolveHold h) const { return count_[int(h)] > 0; }
    // The scopes that hold h now.
    int count(SolveHold h) const { return count_[int(h)]; }

private:
    friend class SolveHoldScope;
    std::array<int, kSolveHolds> count_{};
};

// Holds `holds` to h while it lives. A null `holds` holds nothing (a caller that holds only on some
// of its paths).
class SolveHoldScope {
public:
    SolveHoldScope(SolveHolds* holds, SolveHold h) : holds_(holds), h_(h)
    {
        if (holds_ != nullptr) ++holds_->count_[int(h_)];
    }
    ~SolveHoldScope()
    {
        if (holds_ != nullptr) --holds_->count_[int(h_)];
    }
    SolveHoldScope(const SolveHoldScope&) = delete;
    SolveHoldScope& operator=(const SolveHoldScope&) = delete;

private:
    SolveHolds* holds_;
    SolveHold h_;
};
