// The shell's side of a solve: the settings a stage hands the solver, read from the shell's records
// and globals (never from a control) once at the start of the stage, and the report a solve gives back turned into the
// shell's flags. The sweeps' progress, pause and redraw on the panels.
#pragma once

#include <string>
#include <utility>

#include "app/runstate.h"
#include "measure/sweephooks.h"
#include "solver/solve_report.h"

struct CalculationParameters;
struct CalculationVariables;

// Variant of the next estimate of voltage stepping (diagnostics panel): 0 latest, 20 the older.
extern int versieschatting;

// Wall-clock bound of one calculation stage (s): far beyond any sweep the capacities allow on a
// working device, so that only a calculation that no longer gets anywhere meets it.
inline constexpr double kStageTimeLimit = 2.0 * 3600.0;

// The settings of a solve: the re-meshing, tunnelling and mesh-ratio values of the numerical record
// (parameter set 1), the committed uv form and tunnel mass rule, the MIS
// switch, the estimate variant, the current placement, the working point `wp`, and the stage's
// time limit, counted from this call.
void FillSolveSettings(CalculationParameters& cp);

// Turns a report into runOutcome.CONVERGENTIEFALING (and its time limit or broken law into an error);
// returns runOutcome.CONVERGENTIEFALING. A full mesh is the stage's to tell (NoteMeshFull).
int NoteSolveReport(const SolveReport& report);

// The mesh warning: a stage or sweep whose solves found the adaptive mesh full (a re-mesh that would
// need more than the mesh's points keeps the mesh it has) says so once, as a notice: the results
// stand, but from there on they may depend on the mesh. Each stage keeps one record of where its
// solves first found the mesh full and hands it here at its end, naming itself (`stage`: "short
// circuit", "I(V)", ...) and where that was (`where`: "V = -6.500 Volt").
void NoteMeshFull(const std::string& stage, const MeshFull& full, const std::string& where);
// `where` of a DC solve's full mesh: its bias as the user gives it.
std::string MeshFullVoltage(const MeshFull& full);

// Enables the controls that lead to the views of a solved state (energy bands, generation).
void UndimResultControls();
// The solver's full DC solve under the present light, noted; on a solve that ran, the controls
// that lead to the views of a solved state are enabled. Its report goes back to the stage.
SolveReport SolveAndNote(CalculationVariables& cv);
// While one made with `attempt` true lives, a solve under light (SolveAndNote) is an attempt that
// another way to the state follows: its loops report nothing, and a failure sets
// runOutcome.CONVERGENTIEFALING only (the way after it reports its own).
class SolveAttempt {
public:
    explicit SolveAttempt(bool attempt);
    ~SolveAttempt();
    SolveAttempt(const SolveAttempt&) = delete;
    SolveAttempt& operator=(const SolveAttempt&) = delete;

private:
    bool kept_;
};
// The solver's voltage stepping, noted; its report goes back to the stage.
SolveReport StepAndNote(CalculationVariables& cv, double from, double to, int n);

// A sweep run from the panels: the pause option and Pause before every point, the status and
// progress lines, and the energy-band panel redrawn for every solved point. On the console (see
// SetConsoleReport) the sweep `name` of `points` requested has one progress line: points done, the
// voltage and the mesh size of the last point solved; finish() ends it.
// Where no user can watch (UserCanAnswer false) a solved point is only completed, and its drawing
// is held back: finish() draws the graphs once, from the state the sweep was handed, as it is then.
class PanelSweepControl : public SweepControl {
public:
    explicit PanelSweepControl(std::string name = "I(V)", int points = 0) : name_(std::move(name)), points_(points) {}
    // A sweep whose points are probes of one state (QE) leaves the panels drawing that state: its points
    // complete the state for the currents but draw nothing.
    void drawNoPoints() { drawsPoints_ = false; }
    int beforePoint() override;
    void status(int calculating) override;
    void progress(const std::string& line) override;
    void pointSolved(CalculationVariables& cv) override;
    void smallSignalSolved(const CalculationVariables& cv, const SmallSignalResult& solution) override;
    void finish();
    // Forgets the held-back drawing: the graphs keep what they showed before the sweep.
    void dropHeldBack();

protected:
    void drawHeldBack();

private:
    std::string consoleLine() const;
    std::string name_;
    int points_ = 0;
    int solved_ = 0;
    double voltage_ = 0.0;   // as the user gives it
    int meshPoints_ = 0;
    bool drawsPoints_ = true;
    CalculationVariables* heldBack_ = nullptr;
};
