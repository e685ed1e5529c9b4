// The solar-cell parameters of one I-V curve, with their determined and extrapolated flags.
#pragma once

struct SolarCellParameters {
    double Voc = 0.0;    // V, magnitude
    double Jsc = 0.0;    // mA/cm2, magnitude
    double FF = 0.0;     // %
    double eta = 0.0;    // %
    double Jmpp = 0.0;   // mA/cm2
    double Vmpp = 0.0;   // V
    int Voc_extrapolated = 0;
    int Jsc_extrapolated = 0;
    int FF_extrapolated = 0;
    int eta_extrapolated = 0;
    int Voc_determined = 0;
    int Jsc_determined = 0;
    int FF_determined = 0;
    int eta_determined = 0;
    int generationmode = 0;  // 0 energy-conversion efficiency, 1 collection efficiency
};
