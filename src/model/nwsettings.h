// Settings of the Mott-Schottky, apparent-doping and admittance analyses (global NW).
#pragma once

struct NWSettings {
    double epsilon = 10.0;   // relative permittivity used by the Mott-Schottky analysis
    int sheetSide = 0;       // -1 left side, +1 right side of the chosen layer; other: not specified
    int sheet = -1;          // index of the layer whose permittivity is used; -1 none chosen
    int msPoints = 3;        // points of every fitting window
    int polyOrderMiddle = 2; // polynomial order of the inner windows
    int polyOrderEdges = 1;  // polynomial order of the two edge windows
    int defect = 0;          // bulk defect of the chosen layer analysed by admittance spectroscopy
    int level = 0;           // level of that defect
    int dopingType = 1;      // 1 when the chosen side is n-type (Nd > Na), else 0
};

// True when the two hold the same value in every field.
bool SameNWSettings(const NWSettings& a, const NWSettings& b);
