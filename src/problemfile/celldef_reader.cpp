// The reader of the cell part of a definition file into a cell record the caller owns.
//
// The sections are read by the engine of the full reader; this reader passes over what belongs
// to the working problem rather than to the cell (numerical settings, the working point but for
// its two references, tunnelling and relative masses of contacts and layers), drops comment
// lines and changes no program-wide mode. Values are stored as the file holds them (SI units);
// nothing is converted.
#include "problemfile/celldef_reader.h"

#include <string>

#include "problemfile/defsections.h"
#include "problemfile/linereader.h"
#include "problemfile/scan.h"

namespace {

// Comments of the file are dropped: any kind but the definition-file kind keeps them out of
// the remarks box, which belongs to the working problem.
constexpr int kDropComments = 1;

const DefLineStyle kCellPartLines{kDefFileLineLength, kDropComments,
                                  "Function ReadCeldefVariableFromDefFile(): Error in the def-file !",
                                  /*endTestFirst=*/false, /*reportNoLayer=*/true, /*requireLayer=*/true,
                                  /*acceptEmptyDevice=*/false};

class CellPartReader : public CellSectionReader {
public:
    CellPartReader(int file, const std::string& path, CellParameters& cell)
        : CellSectionReader(file, path, kCellPartLines, CellReadKind::CellPart, cell, nullptr) {}

    void Run() {
        Walk();
        WorkingPoint();
        if (referenceRead_) {
            const bool left = cell_.voltageAppliedTo == -1;
            const bool consumer = cell_.cellReference == 1;
            cell_.voltageSign = left ? 1 : -1;
            cell_.currentSign = left ? (consumer ? 1 : -1) : (consumer ? -1 : 1);
        }
    }

private:
    // Of the working point only the two references belong to the cell.
    bool WorkingPointLine() override {
        const std::string& l = Line();
        bool key = false;
        for (const char* k : {"illuminated", "internal Rfront", "internal Tfront", "Series resistance :",
                              "Rs [Ohm.m2]", "Shunt conductance :", "Gsh [S/m2]"})
            if (BeginsWithNoCase(l, k)) key = true;
        if (BeginsWithNoCase(l, "voltage V applied to")) {
            CheckedSwitch(l, cell_.voltageAppliedTo, kLeftRight);
            key = referenceRead_ = true;
        }
        if (BeginsWithNoCase(l, "cell reference system")) {
            CheckedSwitch(l, cell_.cellReference, kOffOn);
            key = referenceRead_ = true;
        }
        return key;
    }

    bool referenceRead_ = false;
};

}  // namespace

int ReadCeldefVariableFromDefFile(const std::string& path, CellParameters& cell) {
    InitialiseCellDefinition(cell);
    return ReadDefFileForBatch(path, "ReadCeldefVariableFromDefFile()", [&](int file) {
        CellPartReader reader(file, path, cell);
        reader.Run();
    });
}
