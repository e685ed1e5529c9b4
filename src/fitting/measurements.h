// Measured curves: the record of one loaded measured I-V, C-V, C-f or QE curve, the reader of
// measured-data files with its header items, and the apparent doping of a measured C-V curve.
//
// A measured-data file is plain text: a first line that tells its kind (the program's own result
// files carry "VORNA", files of a measuring set-up may carry "QOR" or "SPECTRUM"), header lines
// with the cell area, temperature, units, light power, darkness, frequency or bias, and data
// lines that begin with two numbers. The columns are converted to the units the graphs use:
//   I-V  V (V), J (mA/cm2)          C-V  V (V), C (nF/cm2), G (S/cm2), W (um), Napp (cm^-3)
//   C-f  f (Hz), C (nF/cm2), G (S/cm2), G/omega (S s/cm2), Re Z and Im Z (ohm cm2)
//   QE   lambda (nm), hv (eV), QE (%)
// Characters of units are read byte by byte in the Latin-1 code page ("\xB2" superscript two,
// "\xB5" micro sign).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/solarcell.h"

// What a measured or simulated curve is: the order of the action panel's sweeps.
inline constexpr int MEASUREMENT_QE = 0;
inline constexpr int MEASUREMENT_IV = 1;
inline constexpr int MEASUREMENT_CV = 2;
inline constexpr int MEASUREMENT_CF = 3;

// Kind of a measured-data file, from its first line.
inline constexpr int MEASFILE_OWN = 0;        // "VORNA": a result file of this program
inline constexpr int MEASFILE_QOR = 1;        // "QOR"
inline constexpr int MEASFILE_SPECTRUM = 2;   // "SPECTRUM"
inline constexpr int MEASFILE_OTHER = 3;

inline constexpr int MAX_MEASURED_POINTS = 501;   // data lines kept of one file
inline constexpr int MEASURED_LINE_LENGTH = 1023;  // characters of a line that are examined

// A fitcode of this value or more loads the file for a row of the curve fitter:
// FITCODE_CURVEFIT + 100 x measurement type + row. The list and the script pass FITCODE_LIST.
inline constexpr int FITCODE_LIST = 5;
inline constexpr int FITCODE_CURVEFIT = 100;

struct IVMeasData {
    int plot = -2;                     // plot handle on the J-V graph; -2: not drawn
    std::vector<double> V;             // V
    std::vector<double> J;             // mA/cm2
    double Pin = 1000.0;               // W/m2 incident light; 0 when dark
    int dark = 0;                      // 1: measured in the dark
    SolarCellParameters ivparameters;  // computed when the curve is drawn
};

struct CVMeasData {
    int plotC = -2, plotG = -2, plotMott = -2, plotNapp = -2;
    std::vector<double> V;     // V
    std::vector<double> C;     // nF/cm2
    std::vector<double> G;     // S/cm2
    std::vector<double> Mott;  // 1/C^2, C in nF/cm2
    std::vector<double> W;     // um
    std::vector<double> Napp;  // cm^-3
    double frequency = 1e6;    // Hz
};

struct CfMeasData {
    int plotC = -2, plotG = -2, plotG_w = -2, plotZ = -2, plotAS = -2;
    std::vector<double> f;     // Hz
    std::vector<double> C;     // nF/cm2
    std::vector<double> G;     // S/cm2
    std::vector<double> G_w;   // G / (2 pi f), S s/cm2
    std::vector<double> ReZ;   // ohm cm2
    std::vector<double> ImZ;   // ohm cm2
    std::vector<double> Nt, Et, deriv;   // filled by the admittance-spectroscopy analysis
    std::vector<double> AS_as, AS_plot;
    double ASscale = 0.0;
    double bias = 0.0;         // V
};

struct QEMeasData {
    int plot = -2;
    std::vector<double> lambda;  // nm
    std::vector<double> hv;      // eV
    std::vector<double> IQE;     // %
    std::vector<double> absIQE;  // %
    double Pin = 1000.0;         // W/m2 bias light; 0 when dark
    double bias = 0.0;           // V
    int dark = 0;
};

// One loaded measured curve. Exactly the data record of `kind` is present.
struct Measurement {
    std::string path;       // full path of the file read
    int npoints = 0;        // points of every array of the data record (0 .. MAX_MEASURED_POINTS)
    int index = -1;         // place in the whole measurement list
    int kindIndex = 0;      // place among the measurements of the same kind
    int shown = 0;          // 1: drawn (the check mark of its list item)
    int kind = MEASUREMENT_IV;
    std::optional<IVMeasData> ivmeasdata;
    std::optional<CVMeasData> cvmeasdata;
    std::optional<CfMeasData> cfmeasdata;
    std::optional<QEMeasData> qemeasdata;
    double area = 1.0;          // cm2
    double temperature = 300.0; // K
};

// Factor of the k-th number of a data line (slots 1..5; slot 0 unused), to the base unit of its
// quantity (V, A or A/cm2, F, S, m, Hz, fraction).
using UnitFactors = double[6];

// Reads a measured-data file into `record` (see the file head). Returns 1 when points were read;
// -1 when the file cannot be opened, ends before its first data line, or is refused: a line with
// binary content, a number that is not finite, or a units line that names a column without its
// unit is reported with the file and the line, and the record keeps no points. More than
// MAX_MEASURED_POINTS data lines: the first ones are kept and the rest reported as discarded.
// With fitcode >= FITCODE_CURVEFIT the compared abscissa and ordinate also go into that row of
// the curve fitter.
int ConstructMeasurementListItem(const std::string& path, Measurement& record, int fitcode, int kind);

// The defaults of the column factors by measurement kind.
void VORNAUnits(int kind, UnitFactors factors);
void QORUnits(int kind, UnitFactors factors);

// Header items: each decides from the start of the line whether it is its item and, if so, takes
// the first number of the line (after removing the unit words it knows) into the field.
int IsArea(std::string& line, double& area);
double IsTemperature(std::string& line, double& temperature);
// 1 for every line that begins with "units"; sets the slots of the column tags it finds. A tag
// followed by no unit word sets *missingTag (when given) to the tag and leaves its slot.
int IsUnits(std::string& line, int kind, UnitFactors factors, std::string* missingTag = nullptr);
double IsIncomingPower(std::string& line, double& Pin);
int IsDark(const std::string& line, int fileKind);
double IsMeasurementFrequency(std::string& line, double& frequency);
double IsBiasVoltage(std::string& line, double& bias);
// Removes the first case-insensitive occurrence of word from text: 1 when found, else 0.
int CutAwayFromString(std::string& text, const std::string& word);
// Factor of a unit word to the base unit of its quantity (see measheader.cpp).
double decimal_prefix(const std::string& word);

// Recomputes W and Napp of a measured C-V curve from a sliding polynomial fit of 1/C^2 against V
// (window and orders from NW). Returns npoints, or -1 with nothing changed for a record that is
// not a C-V curve or has no more points than the window, or for unusable settings.
int calcAppDopingMeasurement(Measurement* record);
