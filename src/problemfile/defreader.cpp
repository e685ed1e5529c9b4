// The reader of problem definition files, `lees_structuurfile`.
//
// The sections of the device are read by the section engine (defsections.h); this reader adds
// what belongs to the working problem: the numerical settings, the working point and the
// remarks. Everything goes into one fresh record, handed out only when the whole read succeeds.
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "model/nwsettings.h"
#include "model/numerical_settings.h"
#include "model/limits.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "problemfile/defsections.h"
#include "problemfile/linereader.h"
#include "problemfile/scan.h"
#include "problemfile/shell.h"
#include "model/globals.h"

namespace {

constexpr const char* kOpenErrorTitle = "Function lees_structuurfile(): Error occured during opening the def-file !";
const DefLineStyle kProblemLines{kDefFileLineLength, kFileKindDefinition,
                                 "Function lees_structuurfile(): Error in the def-file !",
                                 /*endTestFirst=*/true, /*reportNoLayer=*/true, /*requireLayer=*/true,
                                 /*acceptEmptyDevice=*/true, /*nameCutPlace=*/true};

// Thrown inside the reader when it must stop; the frame turns it into the result -1.

class DefReader : public CellSectionReader {
public:
    DefReader(int file, const std::string& path, ProblemDefinition& read)
        : CellSectionReader(file, path, kProblemLines, CellReadKind::WholeProblem, read.set.cellParas,
                            &read.set.conv),
          read_(read) {
        CollectRemarksIn(&read.remarks);
    }

    void Run() {
        Walk();
        WorkingPoint();
        EndProcessing();
    }

private:
    void NumericalLine() override;
    bool WorkingPointLine() override;
    void EndProcessing();

    ProblemDefinition& read_;
};

// ---- numerical settings ----------------------------------------------------------------------

void DefReader::NumericalLine() {
    NWSettings& nw = read_.nw;
    const std::string& l = Line();
    // The setting whose key begins the line, the longest where two do ("clamp_psi" over "clamp_p").
    const NumericalRow* row = nullptr;
    for (const NumericalRow& r : NumericalRows()) {
        if (r.fileKey == nullptr || !BeginsWithNoCase(l, r.fileKey)) continue;
        if (row == nullptr || std::string_view(r.fileKey).size() > std::string_view(row->fileKey).size()) row = &r;
    }
    if (row != nullptr) {
        NumericalSettings s;
        s.conv = read_.set.conv;
        s.qeMode = read_.qeMode;
        s.qePower = read_.qePower;
        s.qePhotons = read_.qePhotons;
        double value = NumericalValue(s, row->field);
        // A key without a number keeps its value ("maxiter" still sets the loop limits from it).
        if (CheckedReal(l, value)) {
            if (const auto why = SetNumericalValue(s, row->field, value)) Fail(*why);
        }
        if (row->field == NumericalField::MaxIter) s.conv.subLoopMaxiter.fill(s.conv.maxiter);
        read_.set.conv = s.conv;
        read_.qeMode = s.qeMode;
        read_.qePower = s.qePower;
        read_.qePhotons = s.qePhotons;
        switch (row->field) {
        case NumericalField::ApplyTunnelPaths:
        case NumericalField::TunnelBtoB:
        case NumericalField::TunnelContact:
        case NumericalField::TunnelIface:
        case NumericalField::TunnelIntraband: tunnelKeysRead_ = true; break;
        default: break;
        }
        return;
    }
    if (BeginsWithNoCase(l, "Mott-Schottky")) {
        const std::string rest = l.substr(5);
        // The window and orders size the analysis's fit scratch: a value outside its range is
        // refused here rather than carried to the analysis.
        auto ranged = [&](int& target, int low, int high, const char* what) {
            int value = target;
            if (!CheckedInt(rest, value)) return;
            if (value < low || value > high) Fail(Fmt("The %s must lie between %i and %i.", what, low, high));
            target = value;
        };
        if (ContainsNoCase(l, "#")) CheckedInt(rest, nw.sheet);
        else if (ContainsNoCase(l, "side")) CheckedInt(rest, nw.sheetSide);
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis number of points :"))
            ranged(nw.msPoints, MS_MIN_WINDOW, MS_MAX_WINDOW, "number of points of the Mott-Schottky analysis");
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order middle :"))
            ranged(nw.polyOrderMiddle, 1, MS_MAX_ORDER, "polynomial order of the Mott-Schottky analysis");
        // The second form, without a blank before the colon, was written by an earlier writer.
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order edges :") ||
                 BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order edges:"))
            ranged(nw.polyOrderEdges, 1, MS_MAX_ORDER, "polynomial order of the Mott-Schottky analysis");
        return;
    }
}

// ---- working point -----------------------------------------------------------------------------

bool DefReader::WorkingPointLine() {
    const std::string& l = Line();
    bool keySeen = false;
    // The front reflection and transmission, the series resistance and the shunt conductance:
    // their keys and ranges are their rows'. A resistance or conductance stands in SI units in the
    // file and is judged in the user's unit, as `set` and the panels judge it, so that every value
    // one way in takes is written to a file the reader takes back.
    const DeviceQuantity& rfront = Quantity(QuantityRow::wp_Rfront);
    const DeviceQuantity& tfront = Quantity(QuantityRow::wp_Tfront);
    const DeviceQuantity& rs = Quantity(QuantityRow::wp_Rs);
    const DeviceQuantity& gsh = Quantity(QuantityRow::wp_Gsh);
    // Light enters through the left contact when the line says so anywhere, else through the right
    // one (a bare "illuminated" line too).
    if (BeginsWithNoCase(l, "illuminated")) {
        keySeen = true;
        JudgeWord(KeywordKey::IlluminationSide);
        // The row's words: right, left.
        read_.illuminatedFrom = KeywordWordOf(KeywordKey::IlluminationSide, l) == 1 ? 0 : 1;
    }
    if (BeginsWithNoCase(l, rfront.fileKey)) {
        keySeen = true;
        CheckedReal(l, read_.rfront, rfront.range);
        read_.tfront = 1.0 - read_.rfront;
    }
    if (BeginsWithNoCase(l, tfront.fileKey)) {
        keySeen = true;
        CheckedReal(l, read_.tfront, tfront.range);
        read_.rfront = 1.0 - read_.tfront;
    }
    if (BeginsWithNoCase(l, "Series resistance :")) {
        keySeen = true;
        CheckedInt(l, read_.seriesSwitch);  // only 1 switches it on; any other leaves it as it was
    }
    if (BeginsWithNoCase(l, rs.fileKey)) {
        keySeen = true;
        CheckedReal(l, read_.seriesResistance, InSIUnits(rs));
    }
    if (BeginsWithNoCase(l, "Shunt conductance :")) {
        keySeen = true;
        CheckedInt(l, read_.shuntSwitch);
    }
    if (BeginsWithNoCase(l, gsh.fileKey)) {
        keySeen = true;
        CheckedReal(l, read_.shuntConductance, InSIUnits(gsh));
    }
    if (BeginsWithNoCase(l, "voltage V applied to")) {
        keySeen = true;
        int reference = read_.voltageAppliedTo.value_or(cell_.voltageAppliedTo);
        CheckedSwitch(l, reference, kLeftRight);
        read_.voltageAppliedTo = reference;
        cell_.voltageAppliedTo = reference;
        read_.set.conv.allowReferenceChange = 1;
    }
    if (BeginsWithNoCase(l, "cell reference system")) {
        keySeen = true;
        int reference = read_.cellReference.value_or(cell_.cellReference);
        CheckedSwitch(l, reference, kOffOn);
        read_.cellReference = reference;
        cell_.cellReference = reference;
        read_.set.conv.allowReferenceChange = 1;
    }
    return keySeen;
}

// ---- end ---------------------------------------------------------------------------------------

void DefReader::EndProcessing() {
    // A uniform composition is one of three kinds: pure A, pure B, or one composition y.
    for (int i = 0; i < cell_.numberOfLayers; ++i) {
        LayerParameters& layer = cell_.layer[i];
        if (layer.composition.law != 0) continue;
        const double y = layer.composition.valueA;
        if (y == 0.0) {
            layer.compositionMode = 0;
        } else if (y == 1.0) {
            layer.composition.law = 10;
            layer.compositionMode = 20;
        } else {
            layer.composition.law = 11;
            layer.compositionMode = 21;
        }
        layer.material.compositionMode = layer.compositionMode;
    }

    read_.opticalCapture = opticalCaptureRead_;

    // The signs follow the references the file gives; without them the cell keeps its defaults.
    if (read_.voltageAppliedTo || read_.cellReference) {
        const bool left = cell_.voltageAppliedTo == -1;
        const bool consumer = cell_.cellReference == 1;
        cell_.voltageSign = left ? 1 : -1;
        cell_.currentSign = left ? (consumer ? 1 : -1) : (consumer ? -1 : 1);
    }
}

}  // namespace

void TakeWorkPointItemsOfTheFile(const ProblemDefinition& read, WorkPoint& to) {
    if (read.illuminatedFrom) to.illuminatedFrom = *read.illuminatedFrom;
    // A switch the file does not turn on is off: the panel shows it off, and a resistance of the last
    // problem would otherwise stay in circuit unseen. Its value stays as it was.
    to.seriesResistanceOn = read.seriesSwitch == 1 ? 1 : 0;
    if (read.seriesSwitch == 1) to.seriesResistance = read.seriesResistance;
    to.shuntOn = read.shuntSwitch == 1 ? 1 : 0;
    if (read.shuntSwitch == 1) to.shuntConductance = read.shuntConductance;
    if (read.voltageAppliedTo) to.voltageAppliedTo = *read.voltageAppliedTo;
    if (read.cellReference) to.cellReference = *read.cellReference;
    if (read.voltageAppliedTo || read.cellReference) to.referencesShown = 1;
}

int lees_structuurfile(const std::string& path, ProblemDefinition& out) {
    // A fresh record as the constructors leave it: empty names, default numerical settings, a
    // default device, and the settings a file may carry at their defaults (no working-point item
    // given).
    auto fresh = std::make_unique<ProblemDefinition>();
    fresh->set.conv = DefaultParameters.convergence;
    InitialiseCellDefinition(fresh->set.cellParas);
    fresh->nw = DefaultParameters.nw;
    fresh->qeMode = DefaultParameters.qeMode;
    fresh->qePower = DefaultParameters.qePower;
    fresh->qePhotons = DefaultParameters.qePhotons;

    int file = OpenFile(path, FileAccess::Read);
    if (file <= 0) {
        const int code = GetFmtIOError();
        ReportProblemFileError(kOpenErrorTitle, GetFmtIOErrorString(code) + "\nFile: " + path);
        return DEFFILE_READ_FAILED;
    }

    DefReader reader(file, path, *fresh);
    try {
        reader.Run();
    } catch (const DefReadFailure&) {
        CloseFile(file);
        return DEFFILE_READ_FAILED;
    }
    CloseFile(file);
    out = std::move(*fresh);
    return DEFFILE_READ_OK;
}
