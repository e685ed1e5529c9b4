// The working point of a calculation: temperature, bias, small-signal frequency, illumination,
// series resistance and shunt, and the voltage and current reference choices.
#pragma once

#include <string>

struct WorkPoint {
    double temperature = 300.0;   // K
    double voltage = 0.0;         // V
    int steps = 0;
    double frequency = 1e6;       // Hz
    double neutralDensity = 0.0;
    int dark = 1;
    int illuminatedFrom = 1;      // 1 through the right contact, other: through the left
    int cutoffOn = 0;
    double cutoffShort = 200.0;   // nm
    double cutoffLong = 2000.0;   // nm
    std::string problemname;
    std::string spectrumFile;
    std::string spectrumName;
    double lampPower = 0.0;       // W/m^2
    double powerAfterCutoff = 0.0;
    double powerInCell = 0.0;
    int generationFromFile = 0;
    std::string generationFile;
    std::string generationName;
    double attenuation = 100.0;   // percent
    double genFilePower = 0.0;    // W/m^2
    int seriesResistanceOn = 0;
    double seriesResistance = 0.0;   // Ohm m^2
    int shuntOn = 0;
    double shuntConductance = 0.0;   // S/m^2
    int referencesShown = 0;
    int voltageAppliedTo = -1;
    int cellReference = 1;
};

// The files a working point starts from, as the user last chose them: the problem, the spectrum
// and the generation file (the action panel shows them). Empty when nothing was chosen.
struct WorkPointFileNames {
    std::string problem;
    std::string spectrum;
    std::string generation;
};
// Which of the chosen files were not found and were replaced by their defaults ("new problem", the
// standard spectrum, any generation file): where the choice is shown, the default is shown instead.
struct WorkPointFallbacks {
    bool problem = false;
    bool spectrum = false;
    bool generation = false;
};

// The working point of defaults, naming the chosen files.
WorkPointFallbacks InitialiseWorkPoint(WorkPoint& workPoint, const WorkPointFileNames& chosen = {});
