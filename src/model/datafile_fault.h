// Whether a data file that a problem names can serve as a file of its kind, judged once and told as a
// value: callers decide on the kind of fault, never on the words of a report. A file with a fault that
// takes a fall-back (see TakesFallBack) is dealt with wherever it is named as a file that is not there:
// replaced by its fall-back, with a report.
#pragma once

#include <string>
#include <vector>

#include "model/quantities.h"

// What keeps a data file from serving its kind.
enum class DataFileFaultKind {
    None,         // the file serves
    Missing,      // no file of that name (completed for its kind), or an empty one
    Unreadable,   // it cannot be read to its end (a NUL, a failed read): its reader refuses it
    NoPoint,      // it holds no data point that can be read
    NotRising,    // its abscissae do not rise as its kind needs them to
    OutOfRange,   // a value its kind or quantity cannot take
};

struct DataFileFault {
    DataFileFaultKind kind = DataFileFaultKind::None;
    std::string why;   // the fault in words, for a report ("" for None and Missing)
    int line = 0;      // the file's line that shows it, where one does (NotRising, OutOfRange)
    double value = 0;  // the value that shows it (OutOfRange)
};

// Judges the file `name` (completed for `kind` in place, as the lookup of files completes it). What a
// kind needs of its file:
// - every kind: at least one data point;
// - abscissae: a spectrum's wavelengths may stand in any order; a generation file's positions may
//   not fall (the writer gives each interface position twice); every other kind's rise strictly;
// - values: a filter's lie in 0..100 (percent); a grading file's in the range of `quantity` (SI
//   values, where it is given).
// Reports nothing: its caller says what the file lacks.
DataFileFault JudgeDataFile(std::string& name, int kind, const DeviceQuantity* quantity = nullptr);
// The same judgement of a file's points as read already (abscissae, values and the file's line of
// each): a reader that has read the file judges it without opening it again.
DataFileFault JudgeDataPoints(int kind, const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<int>& lines, const DeviceQuantity* quantity = nullptr);

// Whether a file with this fault is dealt with as a missing one, replaced by its fall-back (or
// refused where it is chosen). A spectrum falls back only when it is missing (one without a point is
// refused by its reader, and the calculation stops); a filter whose value lies outside 0..100 is
// taken, its percentages held within 0 to 100, and reported. An unreadable file is refused by its reader.
bool TakesFallBack(int kind, DataFileFaultKind fault);

// A filter file with a value outside 0..100 is taken, each percentage it gives held within 0 to 100 %: the
// words of its report, the file and the fault first, then what is done with the value.
std::string FilterValueHeldText(const std::string& file, const DataFileFault& fault);

// Reports a fault that each reading of a file finds again (a load, then every calculation) once in a
// run, through the error reporter, as refused input; its repeats are only noted.
void ReportFileFaultOnce(const std::string& title, const std::string& text);

// What a report says of the file's state: "not found" for a missing file, "cannot be used (why)"
// for any other fault.
std::string FileStateText(const DataFileFault& fault);
