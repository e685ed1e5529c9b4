// The head that every result file begins with, and the completion of sweep tables whose
// sweep stopped before its requested number of points.
#pragma once

#include <string>

struct DataListElement;

// Simulation types of the head (its title line).
enum OutputHeaderType : int {
    HEADER_ENERGY_BANDS = 0,
    HEADER_GENERATION = 1,
    HEADER_AC_BANDS = 2,
    HEADER_IV = 3,
    HEADER_CV = 4,
    HEADER_CF = 5,
    HEADER_QE = 6,
    HEADER_OCCUPATION = 7,
    HEADER_BATCH_GENERAL = 8,
    HEADER_BATCH_INTERFACE = 9,
    HEADER_ADMITTANCE = 10,
    HEADER_GRADING = 11,
    HEADER_CURVE_FIT = 12,
};

// Date and time of the last post-solution refresh, at most 80 characters.
extern std::string LastWorkPointSimulationDate;

// The batch block (or the curve-fitting block) of a result head, from the element's batch or fit
// texts, once; nothing for a single shot. Closes a head written with its batch information.
void WriteBatchInfo(int handle, const DataListElement* element);

// Writes the head to the handle (a file handle or STDIO_WINDOW_HANDLE). With fromWorkPoint the
// global working point is described (no run line, the date of the last solved working point);
// otherwise the element's copy, and a null element is reported and nothing is written.
void WriteOutputHeader(int handle, const DataListElement* element, int type, short withBatchInfo,
                       short fromWorkPoint);

// The lines of one table row for rows beyond the computed points, by ActionListMode: an empty
// result means no line.
std::string FillerRow(int columns);
