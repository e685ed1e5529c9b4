// What the problem-file readers and writers need of the panels and of the error reporter,
// gathered in one place so the file code itself stays free of panel calls.
#pragma once

#include <string>
#include <vector>

// The remarks box of the cell panel: the user's remarks on the problem. The readers of
// definition and material files fill it from the comment lines; the writers write it back.
void ClearRemarksBox();
void AppendRemarksBoxLine(const std::string& text);
std::vector<std::string> GetRemarksBoxLines();

// Reports an error through the system's error reporter.
void ReportProblemFileError(const std::string& title, const std::string& message);

// What a completed load shows on the panels, set by the application (the numerical-settings,
// cell, action and layer panels). Unset in headless runs and tests: the records and globals
// are then the whole result of a load.
struct DefFilePanelHooks {
    // The six mesh settings onto their controls, then the recalculate-mesh switch committed.
    void (*showMeshSettings)(int recalculateMesh, int maxMeshChanges, double maxRatio, double minRatio,
                             double generationLimit, double recombinationLimit) = nullptr;
    // Internal front reflection and transmission on the cell panel.
    void (*showFrontReflection)(double rfront, double tfront) = nullptr;
    // Illumination side on the action and cell panels (1 right, 0 left).
    void (*showIlluminationSide)(int side) = nullptr;
    // Light-source blocks of the action panel for the generation mode.
    void (*dimLightSourceBlocks)(int generationMode) = nullptr;
    // Series-resistance and shunt controls of the action panel (values in panel units).
    void (*showSeriesAndShunt)(int seriesOn, int shuntOn, double rsPanel, double gshPanel) = nullptr;
    // Voltage and cell references on the cell panel, allow-change-of-references switched on.
    void (*showReferences)(int voltageAppliedTo, int cellReference) = nullptr;
    // After a save by the save-problem command: the equilibrium, short-circuit and
    // working-point solutions of the previous problem no longer count as computed.
    void (*solutionsInvalidated)() = nullptr;
    // Layer panel controls of metastable transition t of a layer made visible.
    void (*showMetastableTransition)(int layer, int transition) = nullptr;
};
extern DefFilePanelHooks defFilePanelHooks;
