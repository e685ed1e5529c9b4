// The list of simulated results: one element per calculation, holding copies of its working
// point and sweep settings, every curve its sweeps produced, the plots showing them and the
// batch or curve-fitting step that produced it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/actionsweeps.h"
#include "model/solarcell.h"
#include "model/limits.h"
#include "model/workpoint.h"

// An absent curve is an empty array; its length is the points computed of its sweep.
struct DataListElement {
    DataListElement* next = nullptr;
    int simulationnumber = 0;
    int recordpoints = 0;
    WorkPoint workpoint;
    ActionSweeps actions;
    std::vector<double> iv_as, ivcurrent;
    std::vector<double> rec_v_as;
    int nrecpoints = 0;   // points of the recombination curves (rec_v_as and the components)
    // Plots of the nine recombination components on the I-V panel, in drawing order; -2: not drawn.
    std::array<int, 9> recplothandles = {-2, -2, -2, -2, -2, -2, -2, -2, -2};
    std::vector<double> ivleftcontact, ivrightcontact, ivifr, ivbulk, recSRH, recRadiative, recAuger, TotalRec,
        TotalGen;
    std::vector<double> cv_as, cvcap, cvcon, cvMott, cvW, cvN;
    std::vector<double> cf_as, cfcap, cfcon, cfZre, cfZim, cfZmagn, cfZphase;
    std::vector<double> qe_as, hv_as, qe;
    // The probe the QE was calculated with: 1 a constant photon flux (qeProbe in /m2 s), 0 a constant
    // power (W/m2); -1 no QE.
    int qeProbeMode = -1;
    double qeProbe = 0.0;
    std::vector<double> recordplot, recordas;
    std::vector<double> AS_plot, AS_as, AS_Et, AS_Nt, AS_deriv;
    double AS_W = 0.0;   // cm, the depletion width of the admittance analysis
    // Slot s (1..21) of the plots is plothandles[s - 1]; -2 means no plot.
    std::array<int, NUMBER_OF_PLOT_HANDLES> plothandles{};
    std::array<int, NUMBER_OF_CURVE_COLOURS> curvecolours{};
    std::array<std::string, MAX_BATCH_PARAMETERS> batchparastrings;
    std::array<int, MAX_BATCH_PARAMETERS> batchparaindex{};
    std::array<double, MAX_BATCH_PARAMETERS> batchparavalue{};
    int nbp = 0;
    int batchstep = 0;
    int batchsteps = 0;
    int deffilebatch = 0;
    short recorded = 0;
    std::string deffilename;
    int deffileindex = -1;
    SolarCellParameters solarcell;
    std::string timestamp;
    int nfitpara = 0;
    int fitstep = 0;
    int fitsteps = 0;
    std::array<double, MAX_FIT_PARAMETERS> fitparavalue{};
    std::array<std::string, MAX_FIT_PARAMETERS> fitparastrings;
    int fitmeasurement = 0;
    std::string fitmeasurementfile;
    int fitmeasurementtype = -1;
    int fixedpara = 0;
    std::string fixedparastring;
};

void InitialiseDataListElement(DataListElement& element, int simulationNumber, ActionSweeps sweeps,
                               WorkPoint workPoint);
void FreeDataListElement(DataListElement& element);

// The time stamp of an element: "day-month-year at h:mm:ss", at most 30 characters.
std::string DataListTimeStamp(int day, int month, int year, int hours, int minutes, int seconds);

// Appends a new element to the list (the first when the list is empty, else the successor of
// the current one) and makes it current; the caller then constructs it.
DataListElement* AppendDataListElement();
// Releases every element of the list and leaves both list heads empty.
void ClearDataList();
