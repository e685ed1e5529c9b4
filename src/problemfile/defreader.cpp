// The reader of problem definition files, `lees_structuurfile`.
//
// The sections of the device are read by the section engine (defsections.h); this reader adds
// what belongs to the working problem: the numerical settings, the working point, the panels
// and the remarks box. The file is read into a fresh record; the result and the globals a file
// carries are installed only when the whole read succeeds.
#include <memory>
#include <string>
#include <vector>

#include "model/nwsettings.h"
#include "model/limits.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "model/records.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "problemfile/defsections.h"
#include "problemfile/linereader.h"
#include "problemfile/problem_globals.h"
#include "problemfile/scan.h"
#include "problemfile/shell.h"
#include "model/globals.h"

namespace {

constexpr const char* kOpenErrorTitle = "Function lees_structuurfile(): Error occured during opening the def-file !";
const DefLineStyle kProblemLines{kDefFileLineLength, kFileKindDefinition,
                                 "Function lees_structuurfile(): Error in the def-file !",
                                 /*endTestFirst=*/true, /*reportNoLayer=*/true, /*requireLayer=*/true};

// The globals a definition file carries, kept so that a failed read can put them back.
struct GlobalsSnapshot {
    NWSettings nw;
    int qeMode;
    double qePower;
    double qePhotons;
    WorkPoint workPoint;
    double rfront;
    double tfront;
    int ipvMode;
    int generationMode;
    int numericalUnchanged;
    int mottSchottkyUnchanged;
    int convergenceUnchanged;
    std::vector<std::string> remarks;

    static GlobalsSnapshot Take() {
        return {NW,
                generatieparameters.qeMode,
                generatieparameters.qePower,
                generatieparameters.qePhotons,
                wp,
                Rfront,
                Tfront,
                IPV_Mode,
                Generation_Mode,
                DefaultParameters.numericalSettingsUnchanged,
                DefaultParameters.mottSchottkySettingsUnchanged,
                DefaultParameters.convergenceSettingsUnchanged,
                GetRemarksBoxLines()};
    }
    void Restore() const {
        NW = nw;
        generatieparameters.qeMode = qeMode;
        generatieparameters.qePower = qePower;
        generatieparameters.qePhotons = qePhotons;
        wp = workPoint;
        Rfront = rfront;
        Tfront = tfront;
        IPV_Mode = ipvMode;
        Generation_Mode = generationMode;
        DefaultParameters.numericalSettingsUnchanged = numericalUnchanged;
        DefaultParameters.mottSchottkySettingsUnchanged = mottSchottkyUnchanged;
        DefaultParameters.convergenceSettingsUnchanged = convergenceUnchanged;
        ClearRemarksBox();
        for (const auto& line : remarks) AppendRemarksBoxLine(line);
    }
};

// Thrown inside the reader when it must stop; the frame turns it into the result -1.

class DefReader : public CellSectionReader {
public:
    DefReader(int file, const std::string& path, InputParameters& set)
        : CellSectionReader(file, path, kProblemLines, CellReadKind::WholeProblem, set.cellParas, &set.conv),
          set_(set) {}

    void Run() {
        Walk();
        WorkingPoint();
        EndProcessing();
    }

private:
    void NumericalLine() override;
    void MetastableOpened(int transition) override;
    bool WorkingPointLine() override;
    void EndProcessing();

    InputParameters& set_;

    // Working-point values read, applied by the end processing.
    int rsSwitch_ = 0;
    double rs_ = 0.0;
    int gshSwitch_ = 0;
    double gsh_ = 0.0;
};

// ---- numerical settings ----------------------------------------------------------------------

void DefReader::NumericalLine() {
    ConvergenceParameters& c = set_.conv;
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
    if (integer("defectdiscretisations", c.defectdiscretisations)) {
        if (c.defectdiscretisations < 1 || c.defectdiscretisations > MAX_ENERGY_POINTS)
            Fail(Fmt("The number of defect discretisations must lie between 1 and %i.", MAX_ENERGY_POINTS));
        return;
    }
    if (real("widthtail", c.widthtail) || real("widthgauss", c.widthgauss) ||
        integer("TunnelMassChoice", c.TunnelMassChoice))
        return;
    if (tunnel("Apply allowed tunnel paths to", c.applyTunnelPaths) ||
        tunnel("TunnelBtoB_allowed", c.TunnelBtoB_allowed) || tunnel("Tunneliface_allowed", c.Tunneliface_allowed) ||
        tunnel("Tunnelcontact_allowed", c.Tunnelcontact_allowed) ||
        tunnel("Tunnelintraband_allowed", c.Tunnelintraband_allowed))
        return;
    if (integer("QE calculation mode", generatieparameters.qeMode) ||
        real("number of photons", generatieparameters.qePhotons) ||
        real("incident power", generatieparameters.qePower))
        return;
    if (real("termination_psi", c.termination_psi) || real("termination_Fn", c.termination_Fn) ||
        real("termination_Fp", c.termination_Fp) || real("termination_Meta_full", c.termination_Meta_full) ||
        integer("maxmetaiter_full", c.maxmetaiter_full) || real("clamp_meta", c.clamp_meta) ||
        integer("usemetaclamping", c.usemetaclamping))
        return;
    if (integer("recalculate mesh", c.recalculateMesh) ||
        real("maximum ratio between neighbouring points", c.maxNeighbourRatio) ||
        real("minimum ratio between neighbouring points", c.minNeighbourRatio) ||
        real("generation limit", c.generationLimit) || real("recombination limit", c.recombinationLimit) ||
        integer("maximum mesh changes per iteration step", c.maxMeshChanges))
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
        if (ContainsNoCase(l, "#")) CheckedInt(rest, NW.sheet);
        else if (ContainsNoCase(l, "side")) CheckedInt(rest, NW.sheetSide);
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis number of points :"))
            ranged(NW.msPoints, MS_MIN_WINDOW, MS_MAX_WINDOW, "number of points of the Mott-Schottky analysis");
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order middle :"))
            ranged(NW.polyOrderMiddle, 1, MS_MAX_ORDER, "polynomial order of the Mott-Schottky analysis");
        // The second form, without a blank before the colon, was written by an earlier writer.
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order edges :") ||
                 BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order edges:"))
            ranged(NW.polyOrderEdges, 1, MS_MAX_ORDER, "polynomial order of the Mott-Schottky analysis");
        return;
    }
    integer("Include charge in defects in the calculation of the flatband condition", c.chargeInFlatband);
}

// ---- metastable transitions --------------------------------------------------------------------

void DefReader::MetastableOpened(int transition) {
    if (defFilePanelHooks.showMetastableTransition)
        defFilePanelHooks.showMetastableTransition(CurrentLayerIndex(), transition);
    CellSectionReader::MetastableOpened(transition);
}

// ---- working point -----------------------------------------------------------------------------

bool DefReader::WorkingPointLine() {
    const std::string& l = Line();
    bool keySeen = false;
    // The front reflection and transmission, the series resistance and the shunt conductance:
    // their keys and ranges are their rows'.
    const DeviceQuantity& rfront = Quantity(QuantityRow::wp_Rfront);
    const DeviceQuantity& tfront = Quantity(QuantityRow::wp_Tfront);
    const DeviceQuantity& rs = Quantity(QuantityRow::wp_Rs);
    const DeviceQuantity& gsh = Quantity(QuantityRow::wp_Gsh);
    if (BeginsWithNoCase(l, "illuminated")) {
        keySeen = true;
        wp.illuminatedFrom = ContainsNoCase(l, "left") ? 0 : 1;
    }
    if (BeginsWithNoCase(l, rfront.fileKey)) {
        keySeen = true;
        CheckedReal(l, Rfront, rfront.range);
        Tfront = 1.0 - Rfront;
    }
    if (BeginsWithNoCase(l, tfront.fileKey)) {
        keySeen = true;
        CheckedReal(l, Tfront, tfront.range);
        Rfront = 1.0 - Tfront;
    }
    if (BeginsWithNoCase(l, "Series resistance :")) {
        keySeen = true;
        CheckedInt(l, rsSwitch_);
    }
    if (BeginsWithNoCase(l, rs.fileKey)) {
        keySeen = true;
        CheckedReal(l, rs_, rs.range);
    }
    if (BeginsWithNoCase(l, "Shunt conductance :")) {
        keySeen = true;
        CheckedInt(l, gshSwitch_);
    }
    if (BeginsWithNoCase(l, gsh.fileKey)) {
        keySeen = true;
        CheckedReal(l, gsh_, gsh.range);
    }
    if (BeginsWithNoCase(l, "voltage V applied to")) {
        keySeen = true;
        CheckedInt(l, wp.voltageAppliedTo);
        cell_.voltageAppliedTo = wp.voltageAppliedTo;
        wp.referencesShown = 1;
        set_.conv.allowReferenceChange = 1;
    }
    if (BeginsWithNoCase(l, "cell reference system")) {
        keySeen = true;
        CheckedInt(l, wp.cellReference);
        cell_.cellReference = wp.cellReference;
        wp.referencesShown = 1;
        set_.conv.allowReferenceChange = 1;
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

    const ConvergenceParameters& c = set_.conv;
    if (defFilePanelHooks.showMeshSettings)
        defFilePanelHooks.showMeshSettings(c.recalculateMesh, c.maxMeshChanges, c.maxNeighbourRatio,
                                           c.minNeighbourRatio, c.generationLimit, c.recombinationLimit);
    if (defFilePanelHooks.showFrontReflection) defFilePanelHooks.showFrontReflection(Rfront, Tfront);
    if (defFilePanelHooks.showIlluminationSide) defFilePanelHooks.showIlluminationSide(wp.illuminatedFrom);
    // A load counts as a change of the numerical settings: the next save writes them.
    DefaultParameters.numericalSettingsUnchanged = 0;
    DefaultParameters.convergenceSettingsUnchanged = 0;
    if (defFilePanelHooks.dimLightSourceBlocks) defFilePanelHooks.dimLightSourceBlocks(Generation_Mode);

    double rsPanel = rs_;
    double gshPanel = gsh_;
    if (rsSwitch_ == 1) {
        wp.seriesResistanceOn = 1;
        wp.seriesResistance = rs_;
        rsPanel = rs_ * kSquareMetreToSquareCentimetre;
    }
    if (gshSwitch_ == 1) {
        wp.shuntOn = 1;
        wp.shuntConductance = gsh_;
        gshPanel = gsh_ * kPerSquareMetreToPerSquareCentimetre;
    }
    if (defFilePanelHooks.showSeriesAndShunt)
        defFilePanelHooks.showSeriesAndShunt(rsSwitch_, gshSwitch_, rsPanel, gshPanel);

    if (wp.referencesShown == 1) {
        if (defFilePanelHooks.showReferences)
            defFilePanelHooks.showReferences(cell_.voltageAppliedTo, cell_.cellReference);
        const bool left = cell_.voltageAppliedTo == -1;
        const bool consumer = cell_.cellReference == 1;
        cell_.voltageSign = left ? 1 : -1;
        cell_.currentSign = left ? (consumer ? 1 : -1) : (consumer ? -1 : 1);
    }
}

// Values of the working point that a file does not carry take their defaults, so that nothing
// of the previous problem survives a load.
void ResetWorkPointItemsOfTheFile() {
    wp.illuminatedFrom = 1;
    wp.seriesResistanceOn = 0;
    wp.seriesResistance = 0.0;
    wp.shuntOn = 0;
    wp.shuntConductance = 0.0;
    wp.referencesShown = 0;
    wp.voltageAppliedTo = -1;
    wp.cellReference = 1;
}

}  // namespace

int lees_structuurfile(const std::string& path, InputParameters& target) {
    const GlobalsSnapshot before = GlobalsSnapshot::Take();
    // A fresh parameter set as the constructors leave it: empty names, default numerical
    // settings and a default device. It is built here rather than by the set's constructor so
    // that a failed read shows nothing of it on the panels.
    auto fresh = std::make_unique<InputParameters>();
    fresh->problemname.clear();
    fresh->problempath.clear();
    fresh->conv = DefaultParameters.convergence;
    InitialiseCellDefinition(fresh->cellParas);
    // The settings the file may carry start from their defaults.
    NW = DefaultParameters.nw;
    generatieparameters.qeMode = DefaultParameters.qeMode;
    generatieparameters.qePower = DefaultParameters.qePower;
    generatieparameters.qePhotons = DefaultParameters.qePhotons;
    DefaultParameters.numericalSettingsUnchanged = 1;
    DefaultParameters.mottSchottkySettingsUnchanged = 1;
    DefaultParameters.convergenceSettingsUnchanged = 1;
    ResetWorkPointItemsOfTheFile();
    Rfront = 0.0;
    Tfront = 1.0;
    IPV_Mode = 0;

    int file = OpenFile(path, FileAccess::Read);
    if (file <= 0) {
        const int code = GetFmtIOError();
        before.Restore();
        ReportProblemFileError(kOpenErrorTitle, GetFmtIOErrorString(code) + "\nFile: " + path);
        return DEFFILE_READ_FAILED;
    }
    InitializeRemarks(path);
    ClearRemarksBox();

    DefReader reader(file, path, *fresh);
    try {
        reader.Run();
    } catch (const DefReadFailure&) {
        CloseFile(file);
        before.Restore();
        InitializeRemarks(before.workPoint.problemname);
        return DEFFILE_READ_FAILED;
    }
    CloseFile(file);
    target = std::move(*fresh);
    return DEFFILE_READ_OK;
}
