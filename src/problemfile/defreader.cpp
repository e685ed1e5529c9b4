// The reader of problem definition files, `lees_structuurfile`.
//
// The sections of the device are read by the section engine (defsections.h); this reader adds
// what belongs to the working problem: the numerical settings, the working point and the
// remarks. Everything goes into one fresh record, handed out only when the whole read succeeds.
#include <memory>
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
                                 /*acceptEmptyDevice=*/true};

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
    ConvergenceParameters& c = read_.set.conv;
    NWSettings& nw = read_.nw;
    const std::string& l = Line();
    auto real = [&](const char* key, double& target) {
        if (!BeginsWithNoCase(l, key)) return false;
        CheckedReal(l, target);
        return true;
    };
    auto integer = [&](const char* key, int& target) {
        if (!BeginsWithNoCase(l, key)) return false;
        CheckedInt(l, target);
        return true;
    };
    auto tunnel = [&](const char* key, int& target) {
        if (!integer(key, target)) return false;
        tunnelKeysRead_ = true;
        return true;
    };

    if (real("clamp_psi", c.clamp_psi) || real("clamp_n", c.clamp_n) || real("clamp_p", c.clamp_p)) return;
    if (integer("maxiter", c.maxiter)) {
        c.subLoopMaxiter.fill(c.maxiter);
        return;
    }
    // A setting with a range of its own is judged as everywhere else it enters.
    auto checked = [&](const char* key, NumericalField field) {
        if (!BeginsWithNoCase(l, key)) return false;
        double value = NumericalValue(c, field);
        if (!CheckedReal(l, value)) return true;
        if (const auto why = SetNumericalValue(c, field, value)) Fail(*why);
        return true;
    };
    if (checked("defectdiscretisations", NumericalField::DefectDiscretisations)) return;
    if (checked("widthtail", NumericalField::WidthTail) || checked("widthgauss", NumericalField::WidthGauss) ||
        integer("TunnelMassChoice", c.TunnelMassChoice))
        return;
    if (tunnel("Apply allowed tunnel paths to", c.applyTunnelPaths) ||
        tunnel("TunnelBtoB_allowed", c.TunnelBtoB_allowed) || tunnel("Tunneliface_allowed", c.Tunneliface_allowed) ||
        tunnel("Tunnelcontact_allowed", c.Tunnelcontact_allowed) ||
        tunnel("Tunnelintraband_allowed", c.Tunnelintraband_allowed))
        return;
    if (integer("QE calculation mode", read_.qeMode) || real("number of photons", read_.qePhotons) ||
        real("incident power", read_.qePower))
        return;
    if (real("termination_psi", c.termination_psi) || real("termination_Fn", c.termination_Fn) ||
        real("termination_Fp", c.termination_Fp) || real("termination_Meta_full", c.termination_Meta_full) ||
        integer("maxmetaiter_full", c.maxmetaiter_full) || real("clamp_meta", c.clamp_meta) ||
        integer("usemetaclamping", c.usemetaclamping))
        return;
    if (checked("recalculate mesh", NumericalField::RecalculateMesh) ||
        checked("maximum ratio between neighbouring points", NumericalField::MaxNeighbourRatio) ||
        checked("minimum ratio between neighbouring points", NumericalField::MinNeighbourRatio) ||
        checked("generation limit", NumericalField::GenerationLimit) ||
        checked("recombination limit", NumericalField::RecombinationLimit) ||
        checked("maximum mesh changes per iteration step", NumericalField::MaxMeshChanges))
        return;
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
    integer("Include charge in defects in the calculation of the flatband condition", c.chargeInFlatband);
}

// ---- working point -----------------------------------------------------------------------------

bool DefReader::WorkingPointLine() {
    const std::string& l = Line();
    WorkPoint& wp = read_.workPoint;
    bool keySeen = false;
    // The front reflection and transmission, the series resistance and the shunt conductance:
    // their keys and ranges are their rows'. A resistance or conductance stands in SI units in the
    // file and is judged in the user's unit, as `set` and the panels judge it, so that every value
    // one way in takes is written to a file the reader takes back.
    const DeviceQuantity& rfront = Quantity(QuantityRow::wp_Rfront);
    const DeviceQuantity& tfront = Quantity(QuantityRow::wp_Tfront);
    const DeviceQuantity& rs = Quantity(QuantityRow::wp_Rs);
    const DeviceQuantity& gsh = Quantity(QuantityRow::wp_Gsh);
    if (BeginsWithNoCase(l, "illuminated")) {
        keySeen = true;
        CheckedSide(l, wp.illuminatedFrom);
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
        CheckedSwitch(l, read_.seriesSwitch, kOffOn);
    }
    if (BeginsWithNoCase(l, rs.fileKey)) {
        keySeen = true;
        CheckedReal(l, read_.seriesResistance, InSIUnits(rs));
    }
    if (BeginsWithNoCase(l, "Shunt conductance :")) {
        keySeen = true;
        CheckedSwitch(l, read_.shuntSwitch, kOffOn);
    }
    if (BeginsWithNoCase(l, gsh.fileKey)) {
        keySeen = true;
        CheckedReal(l, read_.shuntConductance, InSIUnits(gsh));
    }
    if (BeginsWithNoCase(l, "voltage V applied to")) {
        keySeen = true;
        CheckedSwitch(l, wp.voltageAppliedTo, kLeftRight);
        cell_.voltageAppliedTo = wp.voltageAppliedTo;
        wp.referencesShown = 1;
        read_.set.conv.allowReferenceChange = 1;
    }
    if (BeginsWithNoCase(l, "cell reference system")) {
        keySeen = true;
        CheckedSwitch(l, wp.cellReference, kOffOn);
        cell_.cellReference = wp.cellReference;
        wp.referencesShown = 1;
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

    WorkPoint& wp = read_.workPoint;
    if (read_.seriesSwitch == 1) {
        wp.seriesResistanceOn = 1;
        wp.seriesResistance = read_.seriesResistance;
    }
    if (read_.shuntSwitch == 1) {
        wp.shuntOn = 1;
        wp.shuntConductance = read_.shuntConductance;
    }

    if (wp.referencesShown == 1) {
        const bool left = cell_.voltageAppliedTo == -1;
        const bool consumer = cell_.cellReference == 1;
        cell_.voltageSign = left ? 1 : -1;
        cell_.currentSign = left ? (consumer ? 1 : -1) : (consumer ? -1 : 1);
    }
}

}  // namespace

void TakeWorkPointItemsOfTheFile(const WorkPoint& from, WorkPoint& to) {
    to.illuminatedFrom = from.illuminatedFrom;
    to.seriesResistanceOn = from.seriesResistanceOn;
    to.seriesResistance = from.seriesResistance;
    to.shuntOn = from.shuntOn;
    to.shuntConductance = from.shuntConductance;
    to.referencesShown = from.referencesShown;
    to.voltageAppliedTo = from.voltageAppliedTo;
    to.cellReference = from.cellReference;
}

int lees_structuurfile(const std::string& path, ProblemDefinition& out) {
    // A fresh record as the constructors leave it: empty names, default numerical settings, a
    // default device, and the settings a file may carry at their defaults (the working-point
    // items at those of a new working point).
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
