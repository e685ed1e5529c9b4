// The reader of the cell part of a definition file into a cell record the caller owns.
//
// The sections follow each other as in the full reader: optional numerical settings, back
// contact, layer passes (a layer's own lines, its bulk defects, metastable transitions, the
// interface to the next layer and its defects), front contact and working point. Each section
// reads lines until one that ends it; that line stays current and decides what comes next.
// Values are stored as the file holds them (SI units); nothing is converted.
//
// A file is outside input: every count and index read from it is checked against the record's
// capacities before it is used, and a file that asks for more fails with a report quoting the
// offending line.
#include "problemfile/celldef_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/defects.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "problemfile/defnumbers.h"
#include "problemfile/linereader.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"

namespace {

constexpr const char* kOpenErrorTitle = "Error whilst opening the def-file !";
constexpr const char* kContentErrorTitle = "Function ReadCeldefVariableFromDefFile(): Error in the def-file !";

// Comments of the file are dropped: any kind but the definition-file kind keeps them out of
// the remarks box, which belongs to the working problem.
constexpr int kDropComments = 1;

enum class AbsorptionTarget { Both, PureA, PureB };

struct ReadFailure {};   // the reading stops with the result -1
struct EndOfFile {};     // the end of the file was met while reading a line

class CellReader {
public:
    CellReader(int file, CellParameters& cell) : file_(file), cell_(cell) {}
    void Run();

private:
    void Next(bool reportEof = true);
    [[noreturn]] void Fail(const std::string& what);
    void ReadProfile(Profile& profile);

    void Contact(ContactParameters& contact, bool front);
    void ApplyContactKey(ContactParameters& contact);
    void LayerLoop();
    void LayerSection();
    void ApplyLayerKey(LayerParameters& layer);
    void BulkDefects();
    void ApplyBulkDefectLine(LayerParameters& layer);
    void OpticalCaptureKeys(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int n);
    void EndBulkDefect(LayerParameters& layer);
    void Metastable();
    void ApplyMetastableKey(MetaStableDefectParameters& m);
    void InterfaceProperties();
    void InterfaceRecombination();
    void WorkingPoint();

    int L() const { return cell_.numberOfLayers - 1; }
    InterfaceParameters& CurrentInterface();

    int file_;
    CellParameters& cell_;
    std::string line_;
    long linesRead_ = 0;

    AbsorptionTarget absorptionTarget_ = AbsorptionTarget::Both;  // not reset between layers
    bool compositionLine_ = false;
    bool flatbandSeen_ = false;
    bool fiMSeen_ = false;
    bool ntLine_ = false;
    bool olderDensity_ = false;
    bool nleftSeen_ = false;
    bool nrightSeen_ = false;
    bool referenceSeen_ = false;
    bool workingPointLine_ = false;
    bool referenceRead_ = false;
};

void CellReader::Next(bool reportEof) {
    ++linesRead_;
    const int n = ReadNonEmptyNonCommentLine(file_, line_, kBatchLineLength, kDropComments, 1, reportEof ? 1 : 0);
    if (n == kLineReadError) throw ReadFailure{};
    if (n == kLineEndOfFile) throw EndOfFile{};
}

void CellReader::Fail(const std::string& what) {
    VORNAErrorMessage(kContentErrorTitle, what + "\nLine: \"" + line_ + "\"");
    throw ReadFailure{};
}

void CellReader::ReadProfile(Profile& profile) {
    Profile read = profile;
    InputLineToProfile(line_, read);
    if (read.law < 0 || read.law > 13)
        Fail(Fmt("The grading law of a graded quantity must lie between 0 and 13 (read %i).", read.law));
    if (read.gradedOn < 0 || read.gradedOn > 2)
        Fail(Fmt("The kind of grading of a graded quantity must be 0, 1 or 2 (read %i).", read.gradedOn));
    profile = read;
}

InterfaceParameters& CellReader::CurrentInterface() {
    if (L() < 0 || L() >= MAX_INTERFACES)
        Fail(Fmt("An interface follows layer %i, but a device has at most %i interfaces.", L() + 1, MAX_INTERFACES));
    return cell_.interface[L()];
}

// ---- contacts ----------------------------------------------------------------------------------

void CellReader::ApplyContactKey(ContactParameters& c) {
    const std::string& l = line_;
    // The flat-band and recalculate switches are two separate keys, tried on every line.
    if (BeginsWithNoCase(l, "flatband")) {
        ScanFirstInt(l, c.flatband);
        flatbandSeen_ = true;
    }
    if (BeginsWithNoCase(l, "recalculate")) ScanFirstInt(l, c.recalculate);

    if (BeginsWithNoCase(l, "Fi_m")) {
        ScanFirstReal(l, c.Fi_m);
        c.flatband = 0;
        fiMSeen_ = true;
    } else if (BeginsWithNoCase(l, "Sn")) {
        ScanFirstReal(l, c.Sn);
    } else if (BeginsWithNoCase(l, "Sp")) {
        ScanFirstReal(l, c.Sp);
    } else if (BeginsWithNoCase(l, "optical filter")) {
        c.filterOn = 1;
        if (ContainsNoCase(l, "transmission")) c.filterTransmission = 1;
        if (ContainsNoCase(l, "reflection")) c.filterTransmission = 0;
    } else if (BeginsWithNoCase(l, "filterfile")) {
        ScanTextAfter(l, ':', c.filterfile);
    } else if (BeginsWithNoCase(l, "wavelength independent")) {
        ScanFirstInt(l, c.wavelengthIndependent);
    } else if (BeginsWithNoCase(l, "filter value")) {
        ScanFirstReal(l, c.filterValue);
    }
}

void CellReader::Contact(ContactParameters& c, bool front) {
    for (;;) {
        Next();
        ApplyContactKey(c);
        if (front ? (ContainsNoCase(line_, "spectrumfile") || ContainsNoCase(line_, "working point"))
                  : BeginsWithNoCase(line_, "layer"))
            break;
    }
    // Without a "flatband" line in either contact, a contact is a flat-band contact unless it
    // names a work function.
    if (!flatbandSeen_) c.flatband = fiMSeen_ ? 0 : 1;
    fiMSeen_ = false;
}

// ---- layers ------------------------------------------------------------------------------------

void CellReader::LayerLoop() {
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
        if (cell_.numberOfLayers == 0) throw ReadFailure{};  // no layer before this line: no report
        // A line that ends a section but opens none (such as "interface properties" elsewhere
        // than at the start of its line) is passed over, so every pass moves on.
        if (linesRead_ == linesBefore) Next();
    }
}

void CellReader::LayerSection() {
    if (cell_.numberOfLayers >= MAX_LAYERS) Fail(Fmt("The def-file holds more than %i layers.", MAX_LAYERS));
    ++cell_.numberOfLayers;
    LayerParameters& layer = cell_.layer[L()];
    layer.newLayer = 0;
    compositionLine_ = false;
    for (;;) {
        Next();
        ApplyLayerKey(layer);
        // A layer without bulk defects is followed directly by its metastable transitions, whose
        // header must therefore end the layer's own lines too, or the transitions would be lost.
        if (ContainsNoCase(line_, "srhrecombination") || ContainsNoCase(line_, "interface properties") ||
            ContainsNoCase(line_, "interface recombination") || BeginsWithNoCase(line_, "layer") ||
            ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile") ||
            ContainsNoCase(line_, "Metastable properties"))
            return;
    }
}

void CellReader::ApplyLayerKey(LayerParameters& layer) {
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
        if (compositionLine_) ScanTextAfter(l, ':', layer.composition.gradingFile);
        compositionLine_ = false;
    } else if (anyCase("composition")) {
        ReadProfile(layer.composition);
        layer.composition.gradedOn = 1;
        const int law = layer.composition.law;
        layer.compositionMode = law == 0 ? 0 : law == 10 ? 20 : law == 11 ? 21 : 1;
        m.compositionMode = layer.compositionMode;
        compositionLine_ = true;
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
        // The absorption edge follows the band gap unless an "absorption grading" line gives it;
        // a band gap that is not positive has no edge and leaves the values as they are.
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
        absorptionTarget_ = anyCase("absorptionmodel :")                        ? AbsorptionTarget::Both
                            : anyCase("absorptionmodel pure A material (y=0)") ? AbsorptionTarget::PureA
                                                                                : AbsorptionTarget::PureB;
        const bool toA = absorptionTarget_ != AbsorptionTarget::PureB;
        const bool toB = absorptionTarget_ != AbsorptionTarget::PureA;
        if (ContainsNoCase(l, "coefficients")) {
            if (toA) {
                a.sourcePureA = 0;
                a.filePureA.clear();
            }
            if (toB) {
                a.sourcePureB = 0;
                a.filePureB.clear();
            }
        }
        if (ContainsNoCase(l, "file")) {
            if (toA) {
                a.sourcePureA = 1;
                a.A_pureA = 0.0;
                a.B_pureA = 0.0;
            }
            if (toB) {
                a.sourcePureB = 1;
                a.A_pureB = 0.0;
                a.B_pureB = 0.0;
            }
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

void CellReader::BulkDefects() {
    LayerParameters& layer = cell_.layer[L()];
    ntLine_ = olderDensity_ = nleftSeen_ = nrightSeen_ = false;
    auto endsStep = [&] {
        return BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "interface recombination") ||
               ContainsNoCase(line_, "Metastable properties") || ContainsNoCase(line_, "interface properties") ||
               ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile");
    };
    for (;;) {
        Next();
        if (layer.srhteller >= MAX_BULK_DEFECTS)
            Fail(Fmt("Layer %i of the def-file holds more than %i bulk defects.", L() + 1, MAX_BULK_DEFECTS));
        ApplyBulkDefectLine(layer);
        const bool end = endsStep();
        if (end || BeginsWithNoCase(line_, "next")) EndBulkDefect(layer);
        if (end) return;
    }
}

void CellReader::ApplyBulkDefectLine(LayerParameters& layer) {
    auto& levels = layer.srh[layer.srhteller];
    const std::string& l = line_;
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };
    auto all = [&](auto apply) {
        for (BulkRecombinationParameters& r : levels) apply(r);
    };
    auto realForAll = [&](double BulkRecombinationParameters::*field) {
        double v = 0.0;
        if (ScanFirstReal(l, v)) all([&](BulkRecombinationParameters& r) { r.*field = v; });
    };

    // 1. Keys of the whole defect, into all four level records.
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) levels[k].levelnumber = k;
    if (anyCase("type")) {
        const int type = LastTableWordInLine(l, defectTypeStringsSaveAndLoad.data(), NDEFECTTYPE);
        int count = 1;
        ScanFirstInt(l, count);
        if (count < 1 || count > MAX_DEFECT_LEVELS)
            Fail(Fmt("A bulk defect has 1 to %i levels (read %i).", MAX_DEFECT_LEVELS, count));
        all([&](BulkRecombinationParameters& r) {
            if (type >= 0) r.type = type;
            r.numberOfLevels = count;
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
        const int d = LastTableWordInLine(l, energyDistrTypeStringsSaveAndLoad.data(), NENERGYDISTRTYPE);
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
        const bool read = ScanFirstReal(l, v);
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
    } else if (anyCase("Nt(x)") || anyCase("Nt(y)")) {
        Profile check = levels[0].Nt;
        ReadProfile(check);  // refuses a law or kind of grading out of range before any record changes
        all([&](BulkRecombinationParameters& r) { InputLineToProfile(l, r.Nt); });
        ntLine_ = true;
        olderDensity_ = false;
    } else if (!ntLine_ && anyCase("profile")) {
        const int s = LastTableWordInLine(l, spatialDistrTypeStringsSaveAndLoad.data(), NSPATIALDISTRTYPE);
        if (s >= 0) all([&](BulkRecombinationParameters& r) { r.spatialProfile = s; });
        olderDensity_ = true;
    } else if (!ntLine_ && anyCase("Lkar")) {
        realForAll(&BulkRecombinationParameters::Lkar);
        olderDensity_ = true;
    } else if (!ntLine_ && anyCase("Nleft")) {
        realForAll(&BulkRecombinationParameters::Nleft);
        olderDensity_ = true;
        nleftSeen_ = true;
    } else if (!ntLine_ && anyCase("Nright")) {
        realForAll(&BulkRecombinationParameters::Nright);
        olderDensity_ = true;
        nrightSeen_ = true;
    }

    // 2. The first level of the simple defect types has a fixed charge transition.
    switch (levels[0].type) {
    case DEFECTTYPE_NEUTRAL: levels[0].aard = DEFLEVTYPE_NEUTRAL; break;
    case DEFECTTYPE_ACCEPTOR: levels[0].aard = DEFLEVTYPE_0_MIN; break;
    case DEFECTTYPE_DONOR: levels[0].aard = DEFLEVTYPE_PLUS_0; break;
    default: break;
    }

    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);

    // 3. The level types step down by one charge transition per level from the first.
    if (anyCase("leveltype")) {
        std::string word;
        ScanWordAfterColon(l, word);
        int t = DEFLEVTYPE_NEUTRAL;
        if (!word.empty()) {
            switch (word[0]) {
            case '+': t = DEFLEVTYPE_PLUS_0; break;
            case '-': t = DEFLEVTYPE_MIN_2MIN; break;
            case '0': t = DEFLEVTYPE_0_MIN; break;
            case '2': t = (word.size() > 1 && word[1] == '-') ? DEFLEVTYPE_2MIN_3MIN : DEFLEVTYPE_2PLUS_PLUS; break;
            case '3': t = DEFLEVTYPE_3PLUS_2PLUS; break;
            default: break;
            }
        }
        if (t != 0 && t - (n - 1) < 0)
            Fail(Fmt("The level types of a bulk defect of %i levels cannot start at \"%s\".", n, word));
        for (int k = 0; k < n; ++k) levels[k].aard = t == 0 ? 0 : t - k;
    }

    // 4. Keys with one value per level.
    double values[MAX_DEFECT_LEVELS];
    auto list = [&](auto assign) {
        const int read = ScanFirstReals(l, values, n);
        for (int k = 0; k < read; ++k) assign(levels[k], values[k]);
    };
    if (anyCase("sigma_n")) {
        list([](BulkRecombinationParameters& r, double v) { r.sigma_n = v; });
    } else if (anyCase("sigma_p")) {
        list([](BulkRecombinationParameters& r, double v) { r.sigma_p = v; });
    } else if (anyCase("Et")) {
        list([](BulkRecombinationParameters& r, double v) { r.energy.Et = v; });
    } else {
        OpticalCaptureKeys(levels, n);
    }
}

void CellReader::OpticalCaptureKeys(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int n) {
    const std::string& l = line_;
    auto switchOn = [&](OpticalCaptureProperties& o, char separator) {
        ScanTextAfter(l, separator, o.filename);
        o.enabled = 1;
    };
    // The file numbers levels from 1.
    auto levelOfLine = [&]() {
        int k = 0;
        ScanFirstInt(l, k);
        if (k < 1 || k > n) Fail(Fmt("Optical capture data are given for level %i of a defect of %i levels.", k, n));
        return k - 1;
    };
    auto flags = [&](OpticalCaptureProperties BulkRecombinationParameters::*carrier) {
        int v[MAX_DEFECT_LEVELS];
        const int read = ScanFirstInts(l, v, n);
        for (int k = 0; k < read; ++k) (levels[k].*carrier).fromModel = v[k];
    };
    auto reals = [&](OpticalCaptureProperties BulkRecombinationParameters::*carrier,
                     double OpticalCaptureProperties::*field, std::string_view key, bool skipKey) {
        double v[MAX_DEFECT_LEVELS];
        const int read = ScanRealsAfter(l, skipKey ? key.size() : 0, v, n);
        for (int k = 0; k < read; ++k) (levels[k].*carrier).*field = v[k];
    };
    using B = BulkRecombinationParameters;
    using O = OpticalCaptureProperties;
    constexpr auto E = &B::optCaptElectrons;
    constexpr auto H = &B::optCaptHoles;

    if (BeginsWithNoCase(l, "optical capture data (electrons)")) {
        if (!ContainsNoCase(l, "optical capture data (electrons): level 1, none")) switchOn(levels[0].optCaptElectrons, ':');
    } else if (BeginsWithNoCase(l, "optical capture data [electrons]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelOfLine()].optCaptElectrons, ',');
    } else if (BeginsWithNoCase(l, "optical capture data (holes)")) {
        if (!ContainsNoCase(l, "optical capture data (holes): level 1, none")) switchOn(levels[0].optCaptHoles, ':');
    } else if (BeginsWithNoCase(l, "optical capture data [holes]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelOfLine()].optCaptHoles, ',');
    } else if (BeginsWithExact(l, "optical capture of electrons, data from model")) {
        flags(E);
    } else if (BeginsWithExact(l, "optical capture of holes, data from model")) {
        flags(H);
    } else if (BeginsWithExact(l, "optical capture of electrons, n")) {
        reals(E, &O::n, "", false);
    } else if (BeginsWithExact(l, "optical capture of holes, n")) {
        reals(H, &O::n, "", false);
    } else if (BeginsWithExact(l, "optical capture of electrons, m*/m0")) {
        reals(E, &O::mRatio, "optical capture of electrons, m*/m0", true);
    } else if (BeginsWithExact(l, "optical capture of holes, m*/m0")) {
        reals(H, &O::mRatio, "optical capture of holes, m*/m0", true);
    } else if (BeginsWithExact(l, "optical capture of electrons, Eeff/E0")) {
        reals(E, &O::EeffRatio, "optical capture of electrons, Eeff/E0", true);
    } else if (BeginsWithExact(l, "optical capture of holes, Eeff/E0")) {
        reals(H, &O::EeffRatio, "optical capture of holes, Eeff/E0", true);
    } else if (BeginsWithExact(l, "optical capture of electrons, Emax (eV)")) {
        reals(E, &O::Emax, "", false);
    } else if (BeginsWithExact(l, "optical capture of holes, Emax (eV)")) {
        reals(H, &O::Emax, "", false);
    }
}

void CellReader::EndBulkDefect(LayerParameters& layer) {
    BulkRecombinationParameters& p = layer.srh[layer.srhteller][0];
    if (p.spatialProfile == SPATIALDISTR_HOMOGENEOUS) {
        if (nleftSeen_) p.Nright = p.Nleft;
        else if (nrightSeen_) p.Nleft = p.Nright;
    }
    SetPeakToTotalRatio(p.energy);
    if (olderDensity_) OlderFieldsToDefectDensity(p);
    else DefectDensityToOlderFields(p);
    ntLine_ = olderDensity_ = nleftSeen_ = nrightSeen_ = false;
    ++layer.srhteller;
}

// ---- metastable transitions --------------------------------------------------------------------

void CellReader::Metastable() {
    int t = 0;
    if (!ScanFirstInt(line_, t) || t < 0 || t >= MAX_METASTABLE) t = 0;
    MetaStableDefectParameters& m = cell_.layer[L()].metadefect[t];
    m.allowmeta = 1;
    m.layernumber = L();
    for (;;) {
        Next();
        ApplyMetastableKey(m);
        if (BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "Metastable properties") ||
            ContainsNoCase(line_, "interface properties") || ContainsNoCase(line_, "interface recombination") ||
            ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile"))
            return;
    }
}

void CellReader::ApplyMetastableKey(MetaStableDefectParameters& m) {
    const std::string& l = line_;
    auto key = [&](const char* k) { return BeginsWithNoCase(l, k); };
    // Defect numbers and charge states index the layer's records: refuse what lies outside.
    auto checkedInt = [&](int& target, int low, int high, const char* what) {
        int v = 0;
        if (!ScanFirstInt(l, v)) return;
        if (v < low || v > high)
            Fail(Fmt("The %s of a metastable transition must lie between %i and %i (read %i).", what, low, high, v));
        target = v;
    };
    if (key("Nt(x)") || key("Nt(y)")) {
        ReadProfile(m.Ntotal);
    } else if (key("DonorDefect")) {
        checkedInt(m.DonorDefect, -1, MAX_BULK_DEFECTS - 1, "donor defect");
    } else if (key("AcceptorDefect")) {
        checkedInt(m.AcceptorDefect, -1, MAX_BULK_DEFECTS - 1, "acceptor defect");
    } else if (key("Donor charge state")) {
        checkedInt(m.DonorChargeState, MINCHARGETYPE, NCHARGETYPE - 1, "donor charge state");
    } else if (key("Phonon frequency")) {
        ScanFirstReal(l, m.PhononFrequency);
    } else if (key("Metastability type")) {
        ScanFirstInt(l, m.MetastabilityType);
    } else if (key("Electron process")) {
        ScanFirstInt(l, m.ElectronProcess);
    } else if (key("Hole process")) {
        ScanFirstInt(l, m.HoleProcess);
    } else if (key("UserDefined Activation Energies")) {
        int flags[5];
        const int read = ScanFirstInts(l, flags, 5);
        for (int i = 0; i < read; ++i) m.EactComputed[i] = static_cast<std::int8_t>(flags[i]);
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

void CellReader::InterfaceProperties() {
    InterfaceParameters& iface = CurrentInterface();
    for (;;) {
        Next();
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "Intraband tunneling")) {
            ScanFirstInt(l, iface.intrabandTunneling);
        } else if (BeginsWithNoCase(l, "Relative electron mass")) {
            ScanFirstReal(l, iface.relativeElectronMass);
        } else if (BeginsWithNoCase(l, "Relative hole mass")) {
            ScanFirstReal(l, iface.relativeHoleMass);
        } else if (BeginsWithNoCase(l, "interfacename")) {
            ScanNameAfterColon(l, 19, iface.interfacename);
        }
        if (BeginsWithNoCase(l, "layer") || ContainsNoCase(l, "interface recombination") ||
            ContainsNoCase(l, "front contact") || ContainsNoCase(l, "spectrumfile"))
            return;
    }
}

void CellReader::InterfaceRecombination() {
    InterfaceParameters& iface = CurrentInterface();
    referenceSeen_ = false;
    for (;;) {
        Next();
        if (iface.numberOfDefects >= MAX_INTERFACE_DEFECTS)
            Fail(Fmt("Interface %i of the def-file holds more than %i interface defects.", L() + 1,
                     MAX_INTERFACE_DEFECTS));
        InterfaceRecombinationParameters& x = iface.ifdefect[iface.numberOfDefects];
        const std::string& l = line_;
        auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
        if (anyCase("interfacename")) {
            ScanNameAfterColon(l, 19, iface.interfacename);
        } else if (anyCase("type")) {
            const int type = LastTableWordInLine(l, defectTypeStringsSaveAndLoad.data(), NDEFECTTYPE);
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
        } else if (anyCase("Relative electron mass")) {
            ScanFirstReal(l, x.relativeElectronMass);
        } else if (anyCase("Relative hole mass")) {
            ScanFirstReal(l, x.relativeHoleMass);
        } else if (anyCase("energy distribution")) {
            const int d = LastTableWordInLine(l, energyDistrTypeStringsSaveAndLoad.data(), NENERGYDISTRTYPE);
            if (d >= 0) x.energy.distribution = d;
        } else if (BeginsWithExact(l, "Reference for defect energy")) {
            int ref = 0;
            if (ScanFirstInt(l, ref)) {
                if (ref < 3 || ref > 9)
                    Fail(Fmt("The energy reference of an interface defect must lie between 3 and 9 (read %i).", ref));
                x.energy.energyReference = ref;
            }
            referenceSeen_ = true;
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
        const bool endsStep = BeginsWithNoCase(l, "layer") || ContainsNoCase(l, "front contact") ||
                              ContainsNoCase(l, "spectrumfile");
        if (endsStep || BeginsWithNoCase(l, "next")) {
            // Files without a reference count interface energies from EV on the left.
            if (!referenceSeen_) x.energy.energyReference = 7;
            SetPeakToTotalRatio(x.energy);
            x.Ntot = x.N / x.energy.peakToTotal;
            ++iface.numberOfDefects;
        }
        if (endsStep) return;
    }
}

// ---- working point -----------------------------------------------------------------------------

void CellReader::WorkingPoint() {
    for (;;) {
        try {
            // The end of the file ends the working point normally; it is reported only when no
            // line of the working point came before it.
            Next(!workingPointLine_);
        } catch (const EndOfFile&) {
            return;
        }
        const std::string& l = line_;
        for (const char* key : {"illuminated", "internal Rfront", "internal Tfront", "Series resistance :",
                                "Rs [Ohm.m2]", "Shunt conductance :", "Gsh [S/m2]"})
            if (BeginsWithNoCase(l, key)) workingPointLine_ = true;
        if (BeginsWithNoCase(l, "voltage V applied to")) {
            ScanIntAfterColon(l, cell_.voltageAppliedTo);
            workingPointLine_ = referenceRead_ = true;
        }
        if (BeginsWithNoCase(l, "cell reference system")) {
            ScanIntAfterColon(l, cell_.cellReference);
            workingPointLine_ = referenceRead_ = true;
        }
        if (ContainsNoCase(l, "spectrumfile")) return;
    }
}

void CellReader::Run() {
    try {
        Next();
        if (ContainsNoCase(line_, "convergence")) {
            do {
                Next();
            } while (!(ContainsNoCase(line_, "back contact") || BeginsWithNoCase(line_, "layer") ||
                       ContainsNoCase(line_, "name")));
        }
        if (BeginsWithNoCase(line_, "back contact") || BeginsWithNoCase(line_, "left contact"))
            Contact(cell_.leftContact, false);
        LayerLoop();
        if (ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "right contact"))
            Contact(cell_.rightContact, true);
    } catch (const EndOfFile&) {
        throw ReadFailure{};  // reported by the line reader
    }
    if (BeginsWithNoCase(line_, "working point")) WorkingPoint();
    if (referenceRead_) {
        const bool left = cell_.voltageAppliedTo == -1;
        const bool consumer = cell_.cellReference == 1;
        cell_.voltageSign = left ? 1 : -1;
        cell_.currentSign = left ? (consumer ? 1 : -1) : (consumer ? -1 : 1);
    }
}

}  // namespace

int ReadCeldefVariableFromDefFile(const std::string& path, CellParameters& cell) {
    InitialiseCellDefinition(cell);
    const int file = OpenFile(path, FileAccess::Read);
    if (file <= 0) {
        VORNAErrorMessage(kOpenErrorTitle, GetFmtIOErrorString(GetFmtIOError()) + "\nfile: " + path +
                                               "\nin ReadCeldefVariableFromDefFile()");
        return -1;
    }
    CellReader reader(file, cell);
    try {
        reader.Run();
    } catch (const ReadFailure&) {
        CloseFile(file);
        return -1;
    }
    CloseFile(file);
    return 1;
}
