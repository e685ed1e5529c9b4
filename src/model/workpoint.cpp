/*
 * Holds the program's global working points and resets one to its defaults around the user's
 * chosen files, checking each choice on its own and reporting every default put in its place.
 */
#include "model/workpoint.h"

#include "model/filekinds.h"
#include "platform/util.h"
#include "model/globals.h"

WorkPoint wp;
WorkPoint secondwp;
WorkPoint wp_vorig;

WorkPointFallbacks InitialiseWorkPoint(WorkPoint& workPoint, const WorkPointFileNames& chosen)
{
    // Keep the short names: a spectrum that is found leaves its short name as it was.
    const std::string spectrumName = workPoint.spectrumName;
    const std::string generationName = workPoint.generationName;
    // Every other field, such as the temperature (300 K) and the switches, falls back to its
    // initialiser in the struct.
    workPoint = WorkPoint{};
    workPoint.spectrumName = spectrumName;
    workPoint.generationName = generationName;
    WorkPointFallbacks fallbacks;

    workPoint.problemname = chosen.problem;
    // Only a result of 0 replaces the chosen name; any other keeps it.
    if (IsFileFound(workPoint.problemname, FILEKIND_DEF) == 0) {
        workPoint.problemname = "new problem";
        fallbacks.problem = true;
    }

    workPoint.spectrumFile = chosen.spectrum;
    if (IsFileFound(workPoint.spectrumFile, FILEKIND_SPECTRUM) == 0) {
        workPoint.spectrumFile = MakePathname(GetProjectDir(), "spectrum/AM1_5G 1 sun.spe");
        workPoint.spectrumName = "/AM1_5G 1 sun.spe";
        fallbacks.spectrum = true;
    }

    workPoint.generationFile = chosen.generation;
    if (IsFileFound(workPoint.generationFile, FILEKIND_GENERATION) == 0) {
        // A pattern, not one file; the reset above has left generationFromFile at 0.
        workPoint.generationFile = MakePathname(GetProjectDir(), "generation/*.gen");
        workPoint.generationName = "/*.gen";
        fallbacks.generation = true;
    }
    return fallbacks;
}
