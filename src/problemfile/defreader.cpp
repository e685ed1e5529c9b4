// The reader of problem definition files, `lees_structuurfile`.
//
// The file is a sequence of optional sections: numerical settings, back contact, layer passes
// (a layer's own lines, its bulk defects, metastable transitions and the interface to the next
// layer), front contact and working point. Each section reads lines until one that ends it; that
// line stays current and decides what follows. Lines are recognised by the text they begin with
// or contain, so the reader also takes the older keys and forms that earlier versions wrote.
//
// A file is outside input: every count and index taken from it is checked against the records'
// capacities where it is read, and a file that asks for more fails with a report that quotes
// the line. The file is read into a fresh record; the result and the globals a file carries are
// installed only when the whole read succeeds.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "measure/nwsettings.h"
#include "model/defects.h"
#include "model/limits.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "physics/generation_record.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "problemfile/defnumbers.h"
#include "problemfile/linereader.h"
#include "problemfile/problem_globals.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"
#include "problemfile/shell.h"

namespace {

constexpr const char* kOpenErrorTitle = "Function lees_structuurfile(): Error occured during opening the def-file !";
constexpr const char* kContentErrorTitle = "Function lees_structuurfile(): Error in the def-file !";

// Which material the bare "A :" and "B :" lines of the absorption model belong to.
enum class AbsorptionTarget { Both, PureA, PureB };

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
struct ReadFailure {};
// Thrown by the line step at the end of the file; only the working point ends normally there.
struct EndOfFile {};

class DefReader {
public:
    DefReader(int file, InputParameters& set) : file_(file), set_(set), cell_(set.cellParas) {}

    void Run();

private:
    // ---- lines ----
    void Next(bool reportEof = true);
    [[noreturn]] void Fail(const std::string& what);

    // ---- sections ----
    void NumericalSettings();
    void ApplyNumericalKey();
    void Contact(ContactParameters& contact, bool front);
    void ApplyContactKey(ContactParameters& contact, bool& fiMSeen);
    void LayerLoop();
    void LayerSection();
    void ApplyLayerKey(LayerParameters& layer);
    void BulkDefects();
    void ApplyBulkDefectLine(LayerParameters& layer);
    void CompleteBulkDefect(LayerParameters& layer);
    void OpticalCaptureKeys(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int n);
    void Metastable();
    void ApplyMetastableKey(MetaStableDefectParameters& m);
    void InterfaceProperties();
    void InterfaceRecombination();
    void WorkingPoint();
    void EndProcessing();

    // ---- helpers ----
    void ReadProfile(Profile& profile);
    int CurrentLayerIndex() const { return cell_.numberOfLayers - 1; }
    InterfaceParameters& CurrentInterface();

    int file_;
    InputParameters& set_;
    CellParameters& cell_;
    std::string line_;
    long linesRead_ = 0;            // lines taken from the file so far

    bool tunnelKeysRead_ = false;   // the numerical settings held one of the five switches
    bool flatbandSeen_ = false;     // a contact section held a "flatband" line
    bool nleftMark_ = false;        // the bulk block being read held an "Nleft" line
    bool nrightMark_ = false;       // ... an "Nright" line
    bool densityLine_ = false;      // this layer's bulk section held a density line
    bool olderDensity_ = false;     // this layer's bulk section held older density lines
    bool gradingGate_ = false;      // a "Grading file" line counts (after the composition line)
    AbsorptionTarget absorptionTarget_ = AbsorptionTarget::Both;

    // Working-point values read, applied by the end processing.
    int rsSwitch_ = 0;
    double rs_ = 0.0;
    int gshSwitch_ = 0;
    double gsh_ = 0.0;
};

void DefReader::Next(bool reportEof) {
    ++linesRead_;
    int n = ReadNonEmptyNonCommentLine(file_, line_, kDefFileLineLength, kFileKindDefinition, 1, reportEof ? 1 : 0);
    if (n == kLineReadError) throw ReadFailure{};
    if (n == kLineEndOfFile) throw EndOfFile{};
}

void DefReader::Fail(const std::string& what) {
    ReportProblemFileError(kContentErrorTitle, what + "\nLine: \"" + line_ + "\"");
    throw ReadFailure{};
}

InterfaceParameters& DefReader::CurrentInterface() {
    int index = CurrentLayerIndex();
    if (index < 0 || index >= MAX_INTERFACES)
        Fail(Fmt("An interface follows layer %i, but a device has at most %i interfaces.", index + 1,
                 MAX_INTERFACES));
    return cell_.interface[index];
}

void DefReader::ReadProfile(Profile& profile) {
    Profile read = profile;
    InputLineToProfile(line_, read);
    if (read.law < 0 || read.law > 13)
        Fail(Fmt("The grading law of a graded quantity must lie between 0 and 13 (read %i).", read.law));
    if (read.gradedOn < 0 || read.gradedOn > 2)
        Fail(Fmt("The kind of grading of a graded quantity must be 0, 1 or 2 (read %i).", read.gradedOn));
    profile = read;
}

// ---- numerical settings ----------------------------------------------------------------------

void DefReader::NumericalSettings() {
    for (;;) {
        Next();
        ApplyNumericalKey();
        if (ContainsNoCase(line_, "back contact") || ContainsNoCase(line_, "name") ||
            BeginsWithNoCase(line_, "layer"))
            return;
    }
}

void DefReader::ApplyNumericalKey() {
    ConvergenceParameters& c = set_.conv;
    const std::string& l = line_;
    auto real = [&](const char* key, double& target) {
        if (!BeginsWithNoCase(l, key)) return false;
        ScanFirstReal(l, target);
        return true;
    };
    auto integer = [&](const char* key, int& target) {
        if (!BeginsWithNoCase(l, key)) return false;
        ScanFirstInt(l, target);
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
        if (ContainsNoCase(l, "#")) ScanFirstInt(rest, NW.sheet);
        else if (ContainsNoCase(l, "side")) ScanFirstInt(rest, NW.sheetSide);
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis number of points :")) ScanFirstInt(rest, NW.msPoints);
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order middle :"))
            ScanFirstInt(rest, NW.polyOrderMiddle);
        // The second form, without a blank before the colon, was written by an earlier writer.
        else if (BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order edges :") ||
                 BeginsWithNoCase(l, "Mott-Schottky analysis polynomial order edges:"))
            ScanFirstInt(rest, NW.polyOrderEdges);
        return;
    }
    integer("Include charge in defects in the calculation of the flatband condition", c.chargeInFlatband);
}

// ---- contacts ----------------------------------------------------------------------------------

void DefReader::ApplyContactKey(ContactParameters& ct, bool& fiMSeen) {
    const std::string& l = line_;
    if (BeginsWithNoCase(l, "flatband")) {
        ScanFirstInt(l, ct.flatband);
        flatbandSeen_ = true;
    } else if (BeginsWithNoCase(l, "recalculate")) {
        ScanFirstInt(l, ct.recalculate);
    } else if (BeginsWithNoCase(l, "Fi_m")) {
        ScanFirstReal(l, ct.Fi_m);
        ct.flatband = 0;
        fiMSeen = true;
    } else if (BeginsWithNoCase(l, "Sn")) {
        ScanFirstReal(l, ct.Sn);
    } else if (BeginsWithNoCase(l, "Sp")) {
        ScanFirstReal(l, ct.Sp);
    } else if (BeginsWithNoCase(l, "optical filter")) {
        ct.filterOn = 1;
        if (ContainsNoCase(l, "transmission")) ct.filterTransmission = 1;
        if (ContainsNoCase(l, "reflection")) ct.filterTransmission = 0;
    } else if (BeginsWithNoCase(l, "filterfile")) {
        ScanTextAfter(l, ':', ct.filterfile);
    } else if (BeginsWithNoCase(l, "wavelength independent")) {
        ScanFirstInt(l, ct.wavelengthIndependent);
    } else if (BeginsWithNoCase(l, "filter value")) {
        ScanFirstReal(l, ct.filterValue);
    } else if (BeginsWithNoCase(l, "Tunneling to contact")) {
        ScanFirstInt(l, ct.tunnelingToContact);
        if (ct.tunnelingToContact == 1 && !tunnelKeysRead_) set_.conv.Tunnelcontact_allowed = 1;
    } else if (BeginsWithNoCase(l, "Relative electron mass")) {
        ScanFirstReal(l, ct.relativeElectronMass);
    } else if (BeginsWithNoCase(l, "Relative hole mass")) {
        ScanFirstReal(l, ct.relativeHoleMass);
    }
}

void DefReader::Contact(ContactParameters& ct, bool front) {
    bool fiMSeen = false;
    for (;;) {
        Next();
        if (front ? (ContainsNoCase(line_, "spectrumfile") || ContainsNoCase(line_, "working point"))
                  : BeginsWithNoCase(line_, "layer"))
            break;
        ApplyContactKey(ct, fiMSeen);
    }
    // Without a "flatband" line a contact is a flat-band contact unless it names a work function.
    if (!flatbandSeen_) ct.flatband = fiMSeen ? 0 : 1;
}

// ---- layers ------------------------------------------------------------------------------------

void DefReader::LayerLoop() {
    for (;;) {
        if (ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile") ||
            ContainsNoCase(line_, "working point"))
            return;
        const long linesBefore = linesRead_;
        if (BeginsWithNoCase(line_, "layer")) LayerSection();
        const bool haveLayer = cell_.numberOfLayers > 0;
        if (haveLayer && ContainsNoCase(line_, "srhrecombination")) BulkDefects();
        if (haveLayer && ContainsNoCase(line_, "Metastable properties")) Metastable();
        if (haveLayer && BeginsWithNoCase(line_, "interface properties")) InterfaceProperties();
        if (haveLayer && ContainsNoCase(line_, "interface recombination")) InterfaceRecombination();
        if (cell_.numberOfLayers == 0)
            Fail("The def-file holds no \"layer\" line before this line; a device needs at least one layer.");
        // A line that ends a section but opens none (such as "interface properties" that does
        // not stand at the start of its line, or one that holds the words of two sections) is
        // passed over, so every pass moves on by at least one line.
        if (linesRead_ == linesBefore) Next();
    }
}

void DefReader::LayerSection() {
    if (cell_.numberOfLayers >= MAX_LAYERS)
        Fail(Fmt("The def-file holds more than %i layers.", MAX_LAYERS));
    ++cell_.numberOfLayers;
    LayerParameters& layer = cell_.layer[CurrentLayerIndex()];
    layer.newLayer = 0;
    gradingGate_ = false;
    for (;;) {
        Next();
        ApplyLayerKey(layer);
        // A layer without bulk defects is followed directly by its metastable transitions, so
        // their header also ends the layer's own lines; otherwise the writers' blocks would be
        // passed over as unknown layer lines and lost.
        if (ContainsNoCase(line_, "srhrecombination") || ContainsNoCase(line_, "interface properties") ||
            ContainsNoCase(line_, "interface recombination") || ContainsNoCase(line_, "front contact") ||
            ContainsNoCase(line_, "spectrumfile") || BeginsWithNoCase(line_, "layer") ||
            ContainsNoCase(line_, "Metastable properties"))
            return;
    }
}

void DefReader::ApplyLayerKey(LayerParameters& layer) {
    MaterialParameters& m = layer.material;
    Absorption& a = m.absorption;
    const std::string& l = line_;
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };

    if (anyCase("name")) {
        ScanNameAfterColon(l, 39, layer.name);
    } else if (!l.empty() && l[0] == 'd') {
        ScanFirstReal(l, m.thickness);
    } else if (anyCase("Grading file")) {
        if (gradingGate_) ScanTextAfter(l, ':', layer.composition.gradingFile);
        gradingGate_ = false;
    } else if (anyCase("composition")) {
        ReadProfile(layer.composition);
        layer.composition.gradedOn = 1;
        const int law = layer.composition.law;
        layer.compositionMode = law == 10 ? 20 : law == 11 ? 21 : law == 0 ? 0 : 1;
        m.compositionMode = layer.compositionMode;
        gradingGate_ = true;
    } else if (anyCase("v_th_n")) {
        ReadProfile(m.v_th_n);
    } else if (anyCase("v_th_p")) {
        ReadProfile(m.v_th_p);
    } else if (anyCase("v_th :")) {
        ReadProfile(m.v_th_n);
        ReadProfile(m.v_th_p);
    } else if (anyCase("eps")) {
        ReadProfile(m.eps);
    } else if (anyCase("chi")) {
        ReadProfile(m.chi);
    } else if (exact("Eg")) {
        ReadProfile(m.Eg);
        // The absorption edge follows the band gap unless a later "absorption grading" line
        // gives it; a band gap of zero has no edge and leaves the values as they are.
        if (m.Eg.valueA > 0.0) a.profile.valueA = 1239.977 / m.Eg.valueA;
        if (m.Eg.valueB > 0.0) a.profile.valueB = 1239.977 / m.Eg.valueB;
    } else if (exact("Nc")) {
        ReadProfile(m.Nc);
    } else if (exact("Nv")) {
        ReadProfile(m.Nv);
    } else if (anyCase("mu_n")) {
        ReadProfile(m.mu_n);
    } else if (anyCase("mu_p")) {
        ReadProfile(m.mu_p);
    } else if (anyCase("Tunneling in layer")) {
        ScanFirstInt(l, m.tunnelingInLayer);
        if (m.tunnelingInLayer == 1 && !tunnelKeysRead_) set_.conv.Tunnelintraband_allowed = 1;
    } else if (anyCase("Relative electron mass")) {
        ReadProfile(m.m_e);
    } else if (anyCase("Relative hole mass")) {
        ReadProfile(m.m_h);
    } else if (anyCase("K_rad")) {
        ReadProfile(m.K_rad);
    } else if (anyCase("c_n_auger")) {
        ReadProfile(m.c_n_auger);
    } else if (anyCase("c_p_auger")) {
        ReadProfile(m.c_p_auger);
    } else if (exact("Na")) {
        ReadProfile(m.Na);
    } else if (exact("Nd")) {
        ReadProfile(m.Nd);
    } else if (exact("absorption grading")) {
        ReadProfile(a.profile);
        a.profile.gradedOn = 0;
    } else if (anyCase("absorptionmodel :") || anyCase("absorptionmodel pure A material (y=0)") ||
               anyCase("absorption pure B material (y=1), model")) {
        absorptionTarget_ = anyCase("absorptionmodel :") ? AbsorptionTarget::Both
                            : anyCase("absorptionmodel pure A material (y=0)") ? AbsorptionTarget::PureA
                                                                                : AbsorptionTarget::PureB;
        const bool toA = absorptionTarget_ != AbsorptionTarget::PureB;
        const bool toB = absorptionTarget_ != AbsorptionTarget::PureA;
        if (ContainsNoCase(l, "coefficients")) {
            if (toA) { a.sourcePureA = 0; a.filePureA.clear(); }
            if (toB) { a.sourcePureB = 0; a.filePureB.clear(); }
        }
        if (ContainsNoCase(l, "file")) {
            if (toA) { a.sourcePureA = 1; a.A_pureA = 0.0; a.B_pureA = 0.0; }
            if (toB) { a.sourcePureB = 1; a.A_pureB = 0.0; a.B_pureB = 0.0; }
        }
    } else if (exact("A :") && absorptionTarget_ == AbsorptionTarget::Both) {
        if (ScanFirstReal(l, a.A_pureA)) a.A_pureB = a.A_pureA;
    } else if (exact("A :") && absorptionTarget_ == AbsorptionTarget::PureA) {
        ScanFirstReal(l, a.A_pureA);
    } else if (exact("pure B material (y=1), A :")) {
        ScanRealAfterColon(l, a.A_pureB);
    } else if (exact("B :") && absorptionTarget_ == AbsorptionTarget::Both) {
        if (ScanFirstReal(l, a.B_pureA)) a.B_pureB = a.B_pureA;
    } else if (exact("B :") && absorptionTarget_ == AbsorptionTarget::PureA) {
        ScanFirstReal(l, a.B_pureA);
    } else if (exact("pure B material (y=1), B :")) {
        ScanRealAfterColon(l, a.B_pureB);
    } else if (exact("absorptionfile :")) {
        if (ScanTextAfter(l, ':', a.filePureA)) a.filePureB = a.filePureA;
    } else if (exact("absorptionfile pure A material (y=0) :")) {
        ScanTextAfter(l, ':', a.filePureA);
    } else if (exact("absorption pure B material (y=1), file :")) {
        ScanTextAfter(l, ':', a.filePureB);
    }
}

// ---- bulk defects ------------------------------------------------------------------------------

void DefReader::BulkDefects() {
    LayerParameters& layer = cell_.layer[CurrentLayerIndex()];
    densityLine_ = false;
    olderDensity_ = false;
    auto sectionGoesOn = [&] {
        return !(BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "Metastable properties") ||
                 ContainsNoCase(line_, "interface recombination") || ContainsNoCase(line_, "interface properties") ||
                 ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile"));
    };
    while (sectionGoesOn()) {
        Next();
        if (layer.srhteller >= MAX_BULK_DEFECTS)
            Fail(Fmt("Layer %i of the def-file holds more than %i bulk defects.", CurrentLayerIndex() + 1,
                     MAX_BULK_DEFECTS));
        ApplyBulkDefectLine(layer);
        if (BeginsWithNoCase(line_, "next") || BeginsWithNoCase(line_, "layer") ||
            ContainsNoCase(line_, "interface recombination") || ContainsNoCase(line_, "interface properties") ||
            ContainsNoCase(line_, "Metastable properties") || ContainsNoCase(line_, "front contact") ||
            ContainsNoCase(line_, "spectrumfile"))
            CompleteBulkDefect(layer);
    }
}

void DefReader::ApplyBulkDefectLine(LayerParameters& layer) {
    auto& levels = layer.srh[layer.srhteller];
    const std::string& l = line_;
    auto all = [&](auto apply) {
        for (int i = 0; i < MAX_DEFECT_LEVELS; ++i) {
            levels[i].levelnumber = i;
            apply(levels[i]);
        }
    };
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };
    auto realForAll = [&](double BulkRecombinationParameters::*field) {
        double v = 0.0;
        if (ScanFirstReal(l, v)) all([&](BulkRecombinationParameters& r) { r.*field = v; });
    };

    // Keys of the whole defect, stored into all four level records.
    if (anyCase("type")) {
        int type = LastTableWordInLine(l, defectTypeStringsSaveAndLoad.data(), NDEFECTTYPE);
        int levelsCount = 1;
        ScanFirstInt(l, levelsCount);
        if (levelsCount < 1 || levelsCount > MAX_DEFECT_LEVELS)
            Fail(Fmt("A bulk defect has 1 to %i levels (read %i).", MAX_DEFECT_LEVELS, levelsCount));
        all([&](BulkRecombinationParameters& r) {
            if (type >= 0) r.type = type;
            r.numberOfLevels = levelsCount;
        });
    } else if (anyCase("sigma_n_opt")) {
        realForAll(&BulkRecombinationParameters::sigma_n_opt);
    } else if (anyCase("sigma_p_opt")) {
        realForAll(&BulkRecombinationParameters::sigma_p_opt);
    } else if (anyCase("sigma_n_plus")) {
        realForAll(&BulkRecombinationParameters::sigma_n_plus);
    } else if (anyCase("sigma_n_zero")) {
        realForAll(&BulkRecombinationParameters::sigma_n_zero);
    } else if (anyCase("sigma_p_zero")) {
        realForAll(&BulkRecombinationParameters::sigma_p_zero);
    } else if (anyCase("sigma_p_min")) {
        realForAll(&BulkRecombinationParameters::sigma_p_min);
    } else if (anyCase("energy distribution")) {
        int d = LastTableWordInLine(l, energyDistrTypeStringsSaveAndLoad.data(), NENERGYDISTRTYPE);
        if (d >= 0) all([&](BulkRecombinationParameters& r) { r.energy.distribution = d; });
    } else if (exact("Reference for defect energy")) {
        int ref = 0;
        if (ScanFirstInt(l, ref)) {
            if (ref < 0 || ref > 2) Fail(Fmt("The energy reference of a bulk defect must be 0, 1 or 2 (read %i).", ref));
            all([&](BulkRecombinationParameters& r) { r.energy.energyReference = ref; });
        }
    } else if (exact("Ekar")) {
        double v = 0.0;
        if (ScanFirstReal(l, v)) all([&](BulkRecombinationParameters& r) { r.energy.Ekar = v; });
    } else if (exact("Ecor")) {
        double v = 0.0;
        if (ScanFirstReal(l, v)) all([&](BulkRecombinationParameters& r) { r.energy.Ecor = v; });
    } else if (anyCase("Correlation energy")) {
        double v = 0.0;
        bool read = ScanFirstReal(l, v);
        all([&](BulkRecombinationParameters& r) {
            r.energy.useCorrelationEnergy = 1;
            if (read) r.energy.Ecor = v;
        });
    } else if (anyCase("degeneracy factors equal one")) {
        all([&](BulkRecombinationParameters& r) { r.energy.degeneracyFactorsOne = 1; });
    } else if (ContainsNoCase(l, "tailtype")) {
        int d = -1;
        if (ContainsNoCase(l, "valenceband")) d = ENERGYDISTR_VBTAIL;
        if (ContainsNoCase(l, "conductionband")) d = ENERGYDISTR_CBTAIL;
        if (d >= 0) all([&](BulkRecombinationParameters& r) { r.energy.distribution = d; });
    } else if (anyCase("Nt(x)") || anyCase("Nt(y)") || anyCase("Nt(uniform)")) {
        Profile nt = levels[0].Nt;
        ReadProfile(nt);
        all([&](BulkRecombinationParameters& r) {
            Profile keep = r.Nt;
            r.Nt = nt;
            // The fields the line does not carry stay those of each record.
            r.Nt.quantity = keep.quantity;
            r.Nt.layer = keep.layer;
            r.Nt.thickness = keep.thickness;
        });
        densityLine_ = true;
        olderDensity_ = false;
    } else if (!densityLine_ && anyCase("profile")) {
        int s = LastTableWordInLine(l, spatialDistrTypeStringsSaveAndLoad.data(), NSPATIALDISTRTYPE);
        if (s >= 0) all([&](BulkRecombinationParameters& r) { r.spatialProfile = s; });
        olderDensity_ = true;
    } else if (!densityLine_ && anyCase("Lkar")) {
        realForAll(&BulkRecombinationParameters::Lkar);
        olderDensity_ = true;
    } else if (!densityLine_ && anyCase("Nleft")) {
        realForAll(&BulkRecombinationParameters::Nleft);
        olderDensity_ = true;
        nleftMark_ = true;
    } else if (!densityLine_ && anyCase("Nright")) {
        realForAll(&BulkRecombinationParameters::Nright);
        olderDensity_ = true;
        nrightMark_ = true;
    }

    // The first level's charge transition follows the simple defect types.
    switch (levels[0].type) {
    case DEFECTTYPE_NEUTRAL: levels[0].aard = DEFLEVTYPE_NEUTRAL; break;
    case DEFECTTYPE_ACCEPTOR: levels[0].aard = DEFLEVTYPE_0_MIN; break;
    case DEFECTTYPE_DONOR: levels[0].aard = DEFLEVTYPE_PLUS_0; break;
    default: break;
    }

    // Keys of single levels: lists with one value per level.
    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
    double values[MAX_DEFECT_LEVELS];
    auto list = [&](auto assign) {
        int read = ScanFirstReals(l, values, n);
        for (int i = 0; i < read; ++i) assign(levels[i], values[i]);
    };
    if (anyCase("leveltype")) {
        std::string word;
        ScanWordAfterColon(l, word);
        int v = DEFLEVTYPE_NEUTRAL;
        if (!word.empty()) {
            switch (word[0]) {
            case '+': v = DEFLEVTYPE_PLUS_0; break;
            case '-': v = DEFLEVTYPE_MIN_2MIN; break;
            case '0': v = DEFLEVTYPE_0_MIN; break;
            case '3': v = DEFLEVTYPE_3PLUS_2PLUS; break;
            case '2': v = (word.size() > 1 && word[1] == '-') ? DEFLEVTYPE_2MIN_3MIN : DEFLEVTYPE_2PLUS_PLUS; break;
            default: break;
            }
        }
        // The levels step down by one charge transition each from the first; a step below the
        // lowest transition names no level type.
        if (v != 0 && v - (n - 1) < 1)
            Fail(Fmt("The level types of a bulk defect of %i levels cannot start at \"%s\".", n, word));
        for (int i = 0; i < n; ++i) levels[i].aard = v == 0 ? 0 : v - i;
    } else if (anyCase("sigma_n")) {
        list([](BulkRecombinationParameters& r, double v) { r.sigma_n = v; });
    } else if (anyCase("sigma_p")) {
        list([](BulkRecombinationParameters& r, double v) { r.sigma_p = v; });
    } else if (anyCase("Et")) {
        list([](BulkRecombinationParameters& r, double v) { r.energy.Et = v; });
    } else {
        OpticalCaptureKeys(levels, n);
    }
}

void DefReader::OpticalCaptureKeys(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int n) {
    const std::string& l = line_;
    auto switchOn = [&](OpticalCaptureProperties& o, char separator) {
        o.enabled = 1;
        ScanTextAfter(l, separator, o.filename);
        IPV_Mode = 1;
        Generation_Mode = 0;
    };
    auto levelFromLine = [&]() {
        int k = 0;
        ScanFirstInt(l, k);
        if (k < 1 || k > MAX_DEFECT_LEVELS)
            Fail(Fmt("Optical capture data are given for level %i; a defect has levels 1 to %i.", k,
                     MAX_DEFECT_LEVELS));
        return k - 1;
    };
    auto ints = [&](auto member) {
        int values[MAX_DEFECT_LEVELS];
        int read = ScanFirstInts(l, values, n);
        for (int i = 0; i < read; ++i) (levels[i].*member).fromModel = values[i];
    };
    auto reals = [&](auto member, double OpticalCaptureProperties::*field, std::size_t after) {
        double values[MAX_DEFECT_LEVELS];
        int read = ScanRealsAfter(l, after, values, n);
        for (int i = 0; i < read; ++i) (levels[i].*member).*field = values[i];
    };
    using B = BulkRecombinationParameters;
    using O = OpticalCaptureProperties;
    constexpr auto E = &B::optCaptElectrons;
    constexpr auto H = &B::optCaptHoles;

    if (BeginsWithNoCase(l, "optical capture data (electrons)")) {
        if (!ContainsNoCase(l, "optical capture data (electrons): level 1, none")) switchOn(levels[0].optCaptElectrons, ':');
    } else if (BeginsWithNoCase(l, "optical capture data [electrons]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelFromLine()].optCaptElectrons, ',');
    } else if (BeginsWithNoCase(l, "optical capture data (holes)")) {
        if (!ContainsNoCase(l, "optical capture data (holes): level 1, none")) switchOn(levels[0].optCaptHoles, ':');
    } else if (BeginsWithNoCase(l, "optical capture data [holes]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelFromLine()].optCaptHoles, ',');
    } else if (BeginsWithExact(l, "optical capture of electrons, data from model")) {
        ints(E);
    } else if (BeginsWithExact(l, "optical capture of holes, data from model")) {
        ints(H);
    } else if (BeginsWithExact(l, "optical capture of electrons, n")) {
        reals(E, &O::n, 0);
    } else if (BeginsWithExact(l, "optical capture of holes, n")) {
        reals(H, &O::n, 0);
    } else if (BeginsWithExact(l, "optical capture of electrons, m*/m0")) {
        reals(E, &O::mRatio, std::string_view("optical capture of electrons, m*/m0").size());
    } else if (BeginsWithExact(l, "optical capture of holes, m*/m0")) {
        reals(H, &O::mRatio, std::string_view("optical capture of holes, m*/m0").size());
    } else if (BeginsWithExact(l, "optical capture of electrons, Eeff/E0")) {
        reals(E, &O::EeffRatio, std::string_view("optical capture of electrons, Eeff/E0").size());
    } else if (BeginsWithExact(l, "optical capture of holes, Eeff/E0")) {
        reals(H, &O::EeffRatio, std::string_view("optical capture of holes, Eeff/E0").size());
    } else if (BeginsWithExact(l, "optical capture of electrons, Emax (eV)")) {
        reals(E, &O::Emax, 0);
    } else if (BeginsWithExact(l, "optical capture of holes, Emax (eV)")) {
        reals(H, &O::Emax, 0);
    }
}

void DefReader::CompleteBulkDefect(LayerParameters& layer) {
    BulkRecombinationParameters& p = layer.srh[layer.srhteller][0];
    if (p.spatialProfile == SPATIALDISTR_HOMOGENEOUS) {
        if (nleftMark_) p.Nright = p.Nleft;
        else if (nrightMark_) p.Nleft = p.Nright;
    }
    SetPeakToTotalRatio(p.energy);
    if (olderDensity_) OlderFieldsToDefectDensity(p);
    else DefectDensityToOlderFields(p);
    nleftMark_ = false;
    nrightMark_ = false;
    ++layer.srhteller;
}

// ---- metastable transitions --------------------------------------------------------------------

void DefReader::Metastable() {
    const int layerIndex = CurrentLayerIndex();
    int t = 0;
    if (!ScanFirstInt(line_, t) || t < 0 || t >= MAX_METASTABLE) t = 0;
    if (defFilePanelHooks.showMetastableTransition) defFilePanelHooks.showMetastableTransition(layerIndex, t);
    MetaStableDefectParameters& m = cell_.layer[layerIndex].metadefect[t];
    m.allowmeta = 1;
    m.layernumber = layerIndex;
    m.initialacceptorconfiguration = 0.5;
    for (;;) {
        Next();
        ApplyMetastableKey(m);
        if (BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "interface properties") ||
            ContainsNoCase(line_, "interface recombination") || ContainsNoCase(line_, "front contact") ||
            ContainsNoCase(line_, "spectrumfile") || ContainsNoCase(line_, "Metastable properties"))
            return;
    }
}

void DefReader::ApplyMetastableKey(MetaStableDefectParameters& m) {
    const std::string& l = line_;
    auto key = [&](const char* k) { return BeginsWithNoCase(l, k); };
    auto checkedInt = [&](int& target, int low, int high, const char* what) {
        int v = 0;
        if (!ScanFirstInt(l, v)) return;
        if (v < low || v > high) Fail(Fmt("The %s of a metastable transition must lie between %i and %i (read %i).", what, low, high, v));
        target = v;
    };
    if (key("Nt(x)") || key("Nt(y)")) {
        Profile read = m.Ntotal;
        ReadProfile(read);
        m.Ntotal = read;
    } else if (key("DonorDefect")) {
        checkedInt(m.DonorDefect, -1, MAX_BULK_DEFECTS - 1, "donor defect");
    } else if (key("AcceptorDefect")) {
        checkedInt(m.AcceptorDefect, -1, MAX_BULK_DEFECTS - 1, "acceptor defect");
    } else if (key("Donor charge state")) {
        checkedInt(m.DonorChargeState, MINCHARGETYPE, NCHARGETYPE - 1, "donor charge state");
    } else if (key("Phonon frequency")) {
        ScanFirstReal(l, m.PhononFrequency);
    } else if (key("initialacceptorconfiguration")) {
        ScanFirstReal(l, m.initialacceptorconfiguration);
    } else if (key("Metastability type")) {
        ScanFirstInt(l, m.MetastabilityType);
    } else if (key("Electron process")) {
        ScanFirstInt(l, m.ElectronProcess);
    } else if (key("Hole process")) {
        ScanFirstInt(l, m.HoleProcess);
    } else if (key("UserDefined Activation Energies")) {
        int flags[5];
        int read = ScanFirstInts(l, flags, 5);
        for (int i = 0; i < read; ++i) {
            if (flags[i] < -128 || flags[i] > 127) Fail("An activation-energy flag of a metastable transition is out of range.");
            m.EactComputed[i] = static_cast<std::int8_t>(flags[i]);
        }
    } else if (key("sigma_acc_n")) {
        ScanFirstReal(l, m.sigma_acc_n);
    } else if (key("sigma_acc_p")) {
        ScanFirstReal(l, m.sigma_acc_p);
    } else if (key("sigma_don_n")) {
        ScanFirstReal(l, m.sigma_don_n);
    } else if (key("sigma_don_p")) {
        ScanFirstReal(l, m.sigma_don_p);
    } else if (key("Eact_EE")) {
        ScanFirstReal(l, m.Eact_EE);
    } else if (key("Eact_HC")) {
        ScanFirstReal(l, m.Eact_HC);
    } else if (key("Eact_EC")) {
        ScanFirstReal(l, m.Eact_EC);
    } else if (key("Eact_HE")) {
        ScanFirstReal(l, m.Eact_HE);
    } else if (key("Eact_TR")) {
        ScanFirstReal(l, m.Eact_TR);
    } else if (key("Reference for transition energy")) {
        checkedInt(m.TransitionEnergyReference, 0, 2, "energy reference");
    }
}

// ---- interfaces --------------------------------------------------------------------------------

void DefReader::InterfaceProperties() {
    InterfaceParameters& iface = CurrentInterface();
    for (;;) {
        if (BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "interface recombination") ||
            ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile"))
            return;
        Next();
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "Intraband tunneling")) {
            ScanFirstInt(l, iface.intrabandTunneling);
            if (iface.intrabandTunneling == 1 && !tunnelKeysRead_) set_.conv.Tunnelintraband_allowed = 1;
        } else if (BeginsWithNoCase(l, "Relative electron mass")) {
            ScanFirstReal(l, iface.relativeElectronMass);
        } else if (BeginsWithNoCase(l, "Relative hole mass")) {
            ScanFirstReal(l, iface.relativeHoleMass);
        } else if (BeginsWithNoCase(l, "interfacename")) {
            ScanNameAfterColon(l, 19, iface.interfacename);
        }
    }
}

void DefReader::InterfaceRecombination() {
    InterfaceParameters& iface = CurrentInterface();
    bool referenceRead = false;
    for (;;) {
        if (BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "front contact") ||
            ContainsNoCase(line_, "spectrumfile"))
            return;
        Next();
        if (iface.numberOfDefects >= MAX_INTERFACE_DEFECTS)
            Fail(Fmt("Interface %i of the def-file holds more than %i interface defects.", CurrentLayerIndex() + 1,
                     MAX_INTERFACE_DEFECTS));
        InterfaceRecombinationParameters& x = iface.ifdefect[iface.numberOfDefects];
        const std::string& l = line_;
        auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
        if (anyCase("interfacename")) {
            ScanNameAfterColon(l, 19, iface.interfacename);
        } else if (anyCase("type")) {
            int type = LastTableWordInLine(l, defectTypeStringsSaveAndLoad.data(), NDEFECTTYPE);
            if (type >= 0) x.type = type;
        } else if (anyCase("sigma_nleft")) {
            ScanFirstReal(l, x.sigma_nleft);
        } else if (anyCase("sigma_nright")) {
            ScanFirstReal(l, x.sigma_nright);
        } else if (anyCase("sigma_pleft")) {
            ScanFirstReal(l, x.sigma_pleft);
        } else if (anyCase("sigma_pright")) {
            ScanFirstReal(l, x.sigma_pright);
        } else if (anyCase("Tunneling to trap")) {
            ScanFirstInt(l, x.tunnelingToTrap);
            if (x.tunnelingToTrap == 1 && !tunnelKeysRead_) set_.conv.Tunneliface_allowed = 1;
        } else if (anyCase("Relative electron mass")) {
            ScanFirstReal(l, x.relativeElectronMass);
        } else if (anyCase("Relative hole mass")) {
            ScanFirstReal(l, x.relativeHoleMass);
        } else if (anyCase("energy distribution")) {
            int d = LastTableWordInLine(l, energyDistrTypeStringsSaveAndLoad.data(), NENERGYDISTRTYPE);
            if (d >= 0) x.energy.distribution = d;
        } else if (BeginsWithExact(l, "Reference for defect energy")) {
            int ref = 0;
            if (ScanFirstInt(l, ref)) {
                if (ref < 3 || ref > 9)
                    Fail(Fmt("The energy reference of an interface defect must lie between 3 and 9 (read %i).", ref));
                x.energy.energyReference = ref;
            }
            referenceRead = true;
        } else if (BeginsWithExact(l, "Et")) {
            ScanFirstReal(l, x.energy.Et);
        } else if (BeginsWithExact(l, "Ekar")) {
            ScanFirstReal(l, x.energy.Ekar);
        } else if (anyCase("tailtype")) {
            if (ContainsNoCase(l, "valenceband")) x.energy.distribution = ENERGYDISTR_VBTAIL;
            if (ContainsNoCase(l, "conductionband")) x.energy.distribution = ENERGYDISTR_CBTAIL;
        } else if (anyCase("N")) {
            ScanFirstReal(l, x.N);
        }
        if (BeginsWithNoCase(l, "layer") || BeginsWithNoCase(l, "next") || ContainsNoCase(l, "front contact") ||
            ContainsNoCase(l, "spectrumfile")) {
            // Files of versions before 2.7 carry no reference: their energies count from EV left.
            if (!referenceRead) x.energy.energyReference = 7;
            SetPeakToTotalRatio(x.energy);
            x.Ntot = x.N / x.energy.peakToTotal;
            ++iface.numberOfDefects;
        }
    }
}

// ---- working point -----------------------------------------------------------------------------

void DefReader::WorkingPoint() {
    bool keySeen = false;
    if (!BeginsWithNoCase(line_, "working point")) return;
    for (;;) {
        try {
            Next(!keySeen);
        } catch (const EndOfFile&) {
            return;  // the end of the file ends the section normally
        }
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "illuminated")) {
            keySeen = true;
            wp.illuminatedFrom = ContainsNoCase(l, "left") ? 0 : 1;
        }
        if (BeginsWithNoCase(l, "internal Rfront")) {
            keySeen = true;
            ScanFirstReal(l, Rfront);
            Tfront = 1.0 - Rfront;
        }
        if (BeginsWithNoCase(l, "internal Tfront")) {
            keySeen = true;
            ScanFirstReal(l, Tfront);
            Rfront = 1.0 - Tfront;
        }
        if (BeginsWithNoCase(l, "Series resistance :")) {
            keySeen = true;
            ScanFirstInt(l, rsSwitch_);
        }
        if (BeginsWithNoCase(l, "Rs [Ohm.m2]")) {
            keySeen = true;
            ScanRealAfterColon(l, rs_);
        }
        if (BeginsWithNoCase(l, "Shunt conductance :")) {
            keySeen = true;
            ScanFirstInt(l, gshSwitch_);
        }
        if (BeginsWithNoCase(l, "Gsh [S/m2]")) {
            keySeen = true;
            ScanRealAfterColon(l, gsh_);
        }
        if (BeginsWithNoCase(l, "voltage V applied to")) {
            keySeen = true;
            ScanIntAfterColon(l, wp.voltageAppliedTo);
            cell_.voltageAppliedTo = wp.voltageAppliedTo;
            wp.referencesShown = 1;
            set_.conv.allowReferenceChange = 1;
        }
        if (BeginsWithNoCase(l, "cell reference system")) {
            keySeen = true;
            ScanIntAfterColon(l, wp.cellReference);
            cell_.cellReference = wp.cellReference;
            wp.referencesShown = 1;
            set_.conv.allowReferenceChange = 1;
        }
        if (ContainsNoCase(l, "spectrumfile")) return;
    }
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
        rsPanel = rs_ * 10000.0;   // Ohm m^2 to Ohm cm^2
    }
    if (gshSwitch_ == 1) {
        wp.shuntOn = 1;
        wp.shuntConductance = gsh_;
        gshPanel = gsh_ * 0.0001;  // S/m^2 to S/cm^2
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

void DefReader::Run() {
    try {
        Next();
    } catch (const EndOfFile&) {
        throw ReadFailure{};
    }
    try {
        if (ContainsNoCase(line_, "convergence")) NumericalSettings();
        if (BeginsWithNoCase(line_, "back contact") || BeginsWithNoCase(line_, "left contact")) {
            Contact(cell_.leftContact, false);
        }
        nleftMark_ = nrightMark_ = false;
        LayerLoop();
        // A device needs a layer; a file whose contacts follow each other directly holds none.
        if (cell_.numberOfLayers == 0)
            Fail("The def-file holds no \"layer\" line before this line; a device needs at least one layer.");
        if (ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "right contact")) {
            Contact(cell_.rightContact, true);
        }
        nleftMark_ = nrightMark_ = false;
    } catch (const EndOfFile&) {
        throw ReadFailure{};  // the end of the file before the working point
    }
    WorkingPoint();
    EndProcessing();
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
        ReportProblemFileError(kOpenErrorTitle, GetFmtIOErrorString(code));
        return DEFFILE_READ_FAILED;
    }
    InitializeRemarks(path);
    ClearRemarksBox();

    DefReader reader(file, *fresh);
    try {
        reader.Run();
    } catch (const ReadFailure&) {
        CloseFile(file);
        before.Restore();
        InitializeRemarks(before.workPoint.problemname);
        return DEFFILE_READ_FAILED;
    }
    CloseFile(file);
    target = std::move(*fresh);
    return DEFFILE_READ_OK;
}
