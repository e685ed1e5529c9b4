// The material file: its writer, from the layer being edited, and its reader, into a layer.
#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/defects.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/keywords.h"
#include "model/physical_constants.h"
#include "model/quantitylines.h"
#include "model/records.h"
#include "physics/absorption_model.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/lifecycle.h"
#include "problemfile/linereader.h"
#include "problemfile/material.h"
#include "problemfile/sectionwords.h"
#include "problemfile/problem_globals.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"
#include "problemfile/shell.h"
#include "results/panelhandles.h"
#include "model/globals.h"

namespace {

// The range of a defect's width for its distribution: a distribution's must be more than 0, while
// a single level has none.
ValueRange WidthRange(const EnergyType& energy) {
    return QuantityRange(Quantity(QuantityRow::defect_Echar), energy);
}

// The row of a quantity the writer writes; its line takes key, unit and format from the row.
const DeviceQuantity& Row(const DeviceQuantity& q) {
    if (q.fileLine == nullptr || FileLine(q).userUnit == nullptr)
        throw std::logic_error(std::string("no material-file line for ") + q.name);
    return q;
}
const DeviceQuantity& Row(QuantityRow row) { return Row(Quantity(row)); }

constexpr QuantityWriter kMaterial = QuantityWriter::Material;

// The graded quantities of a material in the order of the file, in three runs as their rows place
// them: the doping and the tunnelling masses (each after a line of its own) come between them.
void WriteGraded(int f, const MaterialParameters& m, MaterialRun run) {
    for (const DeviceQuantity* row : RowsOfRun(run)) {
        const DeviceQuantity& q = Row(*row);
        QuantityProfileToOutputLine(f, q, *MaterialProfile(m, q), kMaterial);
    }
}

using enum QuantityRow;

// The numbers of a metastable transition after its processes, in the order of the file.
constexpr QuantityRow kTransitionNumbers[] = {meta_sigma_acc_n, meta_sigma_acc_p, meta_sigma_don_n, meta_sigma_don_p,
                                              meta_E_EE,        meta_E_HC,        meta_E_EC,        meta_E_HE,
                                              meta_E_TR};

// The absorption file of a material is expected in the absorption folder of the program folder.
void WarnWhenAbsorptionFileMissing(const std::string& name, const std::string& materialFileName) {
    const std::string path = MakePathname(MakePathname(GetProjectDir(), VORNAKindFolder(FILEKIND_ABSORPTION)), name);
    const int f = OpenFile(path, FileAccess::Read);
    if (f > 0) {
        CloseFile(f);
        return;
    }
    const int code = GetFmtIOError();
    if (code == kFmtIOFileNotFound || code == kFmtIOGeneralError || code == kFmtIOAccessDenied)
        MessagePopup("Warning !", "The absorptionfile  '" + name +
                                      "', used in this material is not saved yet in the folder [current "
                                      "VORNA-directory]\\absorption\\. \nPlease save this file in this folder. "
                                      "Otherwise, opening this material-file '" +
                                      materialFileName + "' in the future will cause an error.");
}

void WriteDefect(int f, const std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int index) {
    const BulkRecombinationParameters& first = levels[0];
    const int n = std::clamp(first.numberOfLevels, 1, MAX_DEFECT_LEVELS);
    FmtFile(f, "%s<%s\n", index == 0 ? std::string("\n") + section_word::kBulkDefects : std::string("next"));
    FmtFile(f, "%s<\n");
    FmtFile(f, "%s<type : %s (%i[w2] level(s) )\n",
            defectTypeStringsSaveAndLoad[std::clamp(first.type, 0, NDEFECTTYPE - 1)], n);
    FmtFile(f, "%s<energy distribution : %s\n",
            energyDistrTypeStringsSaveAndLoad[std::clamp(first.energy.distribution, 0, NENERGYDISTRTYPE - 1)]);
    FmtFile(f, "%s<Reference for defect energy : %i[w2] ; 0 = above EV (VORNA%<2.7); 1 = above Ei; 2 = below EC\n",
            first.energy.energyReference);
    QuantityToOutputLine(f, Row(QuantityRow::defect_Echar), first.energy.Ekar, kMaterial);
    if (first.energy.useCorrelationEnergy != 0)
        QuantityToOutputLine(f, Row(QuantityRow::defect_Ecor), first.energy.Ecor, kMaterial);
    if (first.energy.degeneracyFactorsOne != 0) FmtFile(f, "%s<degeneracy factors equal one\n");
    QuantityProfileToOutputLine(f, Row(QuantityRow::defect_Nt), first.Nt, kMaterial);
    FmtFile(f, "%s<leveltype : ");
    for (int k = 0; k < n; ++k)
        FmtFile(f, "%s<%s[]\t", deflevTypeStringsSaveAndLoad[std::clamp(levels[k].aard, 0, NDEFLEVTYPE - 1)]);
    FmtFile(f, "%s<\n");
    for (QuantityRow row : {defect_sigma_n, defect_sigma_p, defect_Et}) {
        const DeviceQuantity& q = Row(row);
        std::array<double, MAX_DEFECT_LEVELS> v{};
        for (int k = 0; k < n; ++k) v[k] = *QuantityNumber(levels[k], q);
        QuantityLevelsToOutputLine(f, q, v.data(), n, kMaterial);
    }
    std::array<OpticalCaptureProperties, MAX_DEFECT_LEVELS> e, h;
    for (int k = 0; k < n; ++k) {
        e[k] = levels[k].optCaptElectrons;
        h[k] = levels[k].optCaptHoles;
    }
    PrintOptCapt(f, std::span<const OpticalCaptureProperties>(e.data(), n), n, "electrons");
    PrintOptCapt(f, std::span<const OpticalCaptureProperties>(h.data(), n), n, "holes");
    FmtFile(f, "%s<\n");
}

void WriteMetastable(int f, const MetaStableDefectParameters& m, int slot) {
    FmtFile(f, "%s<%s: transition %i\n\n", section_word::kMetastable, slot);
    QuantityProfileToOutputLine(f, Row(QuantityRow::meta_Ntotal), m.Ntotal, kMaterial);
    FmtFile(f, "%s<DonorDefect : %i[w2]\n", m.DonorDefect);
    FmtFile(f, "%s<AcceptorDefect : %i[w2]\n", m.AcceptorDefect);
    FmtFile(f, "%s<Donor charge state : %i[w2]\n", m.DonorChargeState);
    QuantityToOutputLine(f, Row(QuantityRow::meta_PhononFrequency), m.PhononFrequency, kMaterial);
    FmtFile(f, "%s<Metastability type : %i[w2]\n", m.MetastabilityType);
    FmtFile(f, "%s<Electron process : %i[w2]\n", m.ElectronProcess);
    FmtFile(f, "%s<Hole process : %i[w2]\n", m.HoleProcess);
    FmtFile(f, "%s<UserDefined Activation Energies : ");
    for (std::int8_t flag : m.EactComputed) FmtFile(f, "%s<%i\t", static_cast<int>(flag));
    FmtFile(f, "%s<\n");
    for (QuantityRow row : kTransitionNumbers) {
        const DeviceQuantity& q = Row(row);
        QuantityToOutputLine(f, q, *QuantityNumber(m, q), kMaterial);
    }
    FmtFile(f, "%s<Reference for transition energy : %i[w2] ; 0 = above EV (VORNA%<2.7); 1 = above Ei; 2 = below EC\n",
            m.TransitionEnergyReference);
    QuantityToOutputLine(f, Row(QuantityRow::meta_initialacceptorconfiguration),
                         m.initialacceptorconfiguration, kMaterial);
    FmtFile(f, "%s<\n");
}

}  // namespace

void SaveMaterialInFile(int f, int headerFlag, int choice, double y, int thicknessFlag, int dopingFlag,
                        int defectsFlag, const std::string& fileName) {
    if (f < 0) return;
    if (headerFlag == 1) WriteCommentLinesInFile(f, "Material parameters file");
    MaterialParameters mater;
    InitialiseMaterialParameters(mater);
    if (problemLifecycleHooks.acknowledgeMaterial) problemLifecycleHooks.acknowledgeMaterial(current_layer, defectsFlag);
    LayerToMaterial(current_layer, mater, choice, y, thicknessFlag, dopingFlag, defectsFlag, fileName);

    FmtFile(f, "%s<material name : %s[q]\n", mater.name);
    if (thicknessFlag == 1) QuantityToOutputLine(f, Row(QuantityRow::thickness), mater.thickness, kMaterial);
    WriteGraded(f, mater, MaterialRun::BeforeDoping);
    if (dopingFlag == 1) WriteGraded(f, mater, MaterialRun::Doping);
    FmtFile(f, "%s<Tunneling in layer: %i (0: no tunneling, 1: with tunneling)\n", mater.tunnelingInLayer);
    WriteGraded(f, mater, MaterialRun::AfterTunnelling);
    QuantityProfileToOutputLine(f, Row(QuantityRow::absorption_grading), mater.absorption.profile, kMaterial);

    const Absorption& a = mater.absorption;
    if (a.sourcePureA == 0) {
        FmtFile(f, "%s<absorptionmodel pure A material (y=0) : coefficients A and B\n");
        QuantityToOutputLine(f, Row(QuantityRow::A_pureA), a.A_pureA, kMaterial);
        QuantityToOutputLine(f, Row(QuantityRow::B_pureA), a.B_pureA, kMaterial);
    } else if (a.sourcePureA == 1) {
        FmtFile(f, "%s<absorptionmodel pure A material (y=0) : from file\n");
        FmtFile(f, "%s<absorptionfile pure A material (y=0) : %s\n", FileNamePart(a.filePureA));
        WarnWhenAbsorptionFileMissing(FileNamePart(a.filePureA), fileName);
    }
    if (a.sourcePureB == 0) {
        FmtFile(f, "%s<absorption pure B material (y=1), model : coefficients A and B\n");
        QuantityToOutputLine(f, Row(QuantityRow::A_pureB), a.A_pureB, kMaterial);
        QuantityToOutputLine(f, Row(QuantityRow::B_pureB), a.B_pureB, kMaterial);
    } else if (a.sourcePureB == 1) {
        FmtFile(f, "%s<absorption pure B material (y=1), model : from file\n");
        FmtFile(f, "%s<absorption pure B material (y=1), file : %s\n", FileNamePart(a.filePureB));
        WarnWhenAbsorptionFileMissing(FileNamePart(a.filePureB), fileName);
    }

    if (defectsFlag != 1) return;
    const int defects = std::clamp(current_layer.srhteller, 0, MAX_BULK_DEFECTS);
    for (int d = 0; d < defects; ++d) WriteDefect(f, current_layer.srh[d], d);
    for (int t = 0; t < MAX_METASTABLE; ++t)
        if (current_layer.metadefect[t].allowmeta != 0) WriteMetastable(f, current_layer.metadefect[t], t);
}

// ---- reading -------------------------------------------------------------------------------

namespace {

// Thrown by the reader at a line longer than a material file may hold.
struct LineTooLong {};

struct MaterialReader {
    int file = 0;
    LayerParameters& layer;
    MaterialParameters mater;
    int thicknessFlag, dopingFlag, defectsFlag;
    bool sectionPureA = false;
    std::string line;
    int status = 1;
    long lineNumber = 0;   // of `line` in the file, for the reports
    bool materialLine = false;   // a line of a material was read
    // The lines passed over because they give their quantity no value, or give a key a word not on
    // its list: what, and the line's number and text, reported once the file is taken.
    struct PassedOver {
        std::string what;
        long number;
        std::string line;
    };
    std::vector<PassedOver> passedOver;
    // The values that ran into text ("d : 2e-06m"), taken as the number they begin with: reported, like
    // the lines passed over, once the file is taken.
    std::vector<PassedOver> runOnTaken;

    // The next significant line; false at the end of the file or after a read error. A line too
    // long to be read whole throws LineTooLong.
    bool Next() {
        const int r =
            ReadNonEmptyNonCommentLine(file, line, kDefFileLineLength + 1, kFileKindDefinition, 1, 0, &lineNumber);
        if (r == kLineReadError) status = -1;
        if (r > kDefFileLineLength) {
            line = LineTooLongQuote(line);
            throw LineTooLong{};
        }
        return r > 0;
    }

    // The line as a graded profile whose four values (pure A, pure B, left, right) lie in `range`;
    // false when the line gives it no value ("chi" alone): the line is passed over, the profile
    // kept, and the line reported with the file.
    bool ReadProfile(Profile& profile, ValueRange range = ValueRange::Finite) {
        Profile read = profile;
        try {
            InputLineToProfile(line, read);
        } catch (const BadNumber& bad) {
            if (!bad.missing) throw;
            passedOver.push_back({bad.What() + "\nThe line is passed over: the quantity keeps its value.", lineNumber, line});
            return false;
        }
        for (double v : {read.valueA, read.valueB, read.left, read.right}) CheckValueRange(line, v, range);
        for (double v : {read.par1, read.par2, read.par3}) CheckValueRange(line, v, ValueRange::Any);
        profile = read;
        return true;
    }

    // A line whose key takes a word (model/keywords.h) is judged by its row; the line is read on
    // as it stands.
    void JudgeWord(KeywordKey key, std::size_t keyLength) {
        const KeywordLine& row = KeywordLineOf(key);
        const std::string_view value = KeywordValueOf(line, keyLength);
        const WordFault fault = JudgeKeywordWord(row, value);
        if (fault != WordFault::None) passedOver.push_back({WordFaultText(row, value, fault), lineNumber, line});
    }

    // The word lines of a defect, judged once for all its levels.
    void JudgeDefectWords() {
        if (BeginsWithNoCase(line, "type")) JudgeWord(KeywordKey::DefectType, 4);
        else if (BeginsWithNoCase(line, "energy distribution")) JudgeWord(KeywordKey::EnergyDistribution, 19);
        else if (ContainsNoCase(line, "tailtype")) JudgeWord(KeywordKey::TailType, 0);
        else if (BeginsWithNoCase(line, "leveltype")) JudgeWord(KeywordKey::LevelType, 9);
    }

    void AbsorptionModel(bool pureB) {
        JudgeWord(KeywordKey::AbsorptionModel, 0);
        Absorption& a = mater.absorption;
        sectionPureA = !pureB;
        // The row's words: coefficients, file.
        const int source = KeywordWordOf(KeywordKey::AbsorptionModel, line);
        if (source == 0) {
            (pureB ? a.sourcePureB : a.sourcePureA) = 0;
            (pureB ? a.filePureB : a.filePureA).clear();
        }
        if (source == 1) {
            (pureB ? a.sourcePureB : a.sourcePureA) = 1;
            (pureB ? a.A_pureB : a.A_pureA) = 0.0;
            (pureB ? a.B_pureB : a.B_pureA) = 0.0;
        }
    }

    // The row of the absorption-model constant whose key (and " :") begins the line, with its
    // case; the pure-A constants only in pure A's section. nullptr when none.
    const DeviceQuantity* AbsorptionConstantLine() const {
        for (QuantityRow row : {A_pureA, B_pureA, A_pureB, B_pureB}) {
            const DeviceQuantity& q = Row(row);
            const bool pureA = q.absorptionNumber == &Absorption::A_pureA || q.absorptionNumber == &Absorption::B_pureA;
            if (pureA && !sectionPureA) continue;
            if (BeginsWithExact(line, std::string(q.fileKey) + " :")) return &q;
        }
        return nullptr;
    }

    // One line of the main part; returns false at "srhrecombination".
    bool MainKey() {
        Absorption& a = mater.absorption;
        if (BeginsWithNoCase(line, "material name :")) {
            std::string name;
            if (ScanNameAfterColon(line, 64, name)) mater.name = name;
        } else if (BeginsWithNoCase(line, "d :")) {
            if (thicknessFlag == 1) CheckedReal(line, mater.thickness, Quantity(QuantityRow::thickness).range);
        } else if (BeginsWithNoCase(line, "Nd")) {
            if (dopingFlag == 1) ReadProfile(mater.Nd, Quantity(QuantityRow::Nd).range);
        } else if (BeginsWithNoCase(line, "Na")) {
            if (dopingFlag == 1) ReadProfile(mater.Na, Quantity(QuantityRow::Na).range);
        } else if (BeginsWithNoCase(line, "v_th :")) {
            if (ReadProfile(mater.v_th_n, Quantity(QuantityRow::v_th_n).range))
                ReadProfile(mater.v_th_p, Quantity(QuantityRow::v_th_p).range);
        } else if (BeginsWithNoCase(line, "Tunneling in layer")) {
            CheckedSwitch(line, mater.tunnelingInLayer, kOffOn);
        } else if (const DeviceQuantity* q = GradedMaterialLine(line, true)) {
            if (ReadProfile(*MaterialProfile(mater, *q), q->range) && q->profile == &MaterialParameters::Eg) {
                if (mater.Eg.valueA != 0.0) a.profile.valueA = kHcOverQ / mater.Eg.valueA;
                if (mater.Eg.valueB != 0.0) a.profile.valueB = kHcOverQ / mater.Eg.valueB;
            }
        } else if (const DeviceQuantity& edge = Row(QuantityRow::absorption_grading); BeginsWithExact(line, edge.fileKey)) {
            if (ReadProfile(a.profile, edge.range)) a.profile.gradedOn = 0;
        } else if (BeginsWithNoCase(line, "absorptionmodel pure A material (y=0)")) {
            AbsorptionModel(false);
        } else if (BeginsWithNoCase(line, "absorption pure B material (y=1), model")) {
            AbsorptionModel(true);
        } else if (const DeviceQuantity* q = AbsorptionConstantLine()) {
            CheckedReal(line, *QuantityNumber(mater, *q), q->range);
        } else if (BeginsWithExact(line, "absorptionfile :")) {
            ScanTextAfter(line, ':', a.filePureA);
            ScanTextAfter(line, ':', a.filePureB);
        } else if (BeginsWithExact(line, "absorptionfile pure A material (y=0) :")) {
            ScanTextAfter(line, ':', a.filePureA);
        } else if (BeginsWithExact(line, "absorption pure B material (y=1), file :")) {
            ScanTextAfter(line, ':', a.filePureB);
        } else if (BeginsWithNoCase(line, section_word::kBulkDefects)) {
            materialLine = true;
            return false;
        } else {
            return true;   // not a line of a material: passed over
        }
        materialLine = true;
        return true;
    }

    void OpticalCaptureLine(int defect, int n, bool holes) {
        auto& levels = layer.srh[defect];
        auto capture = [&](int k) -> OpticalCaptureProperties& {
            return holes ? levels[k].optCaptHoles : levels[k].optCaptElectrons;
        };
        const std::string carrier = holes ? "holes" : "electrons";
        std::string file;
        if (BeginsWithNoCase(line, "optical capture data (" + carrier + ")")) {
            if (ContainsNoCase(line, "optical capture data (" + carrier + "): level 1, none")) return;
            if (!ScanTextAfter(line, ':', file)) return;
            capture(0).enabled = 1;
            capture(0).filename = file.substr(0, MAX_PATH_LENGTH);
        } else {
            if (ContainsNoCase(line, ", none")) return;
            int level = 0;
            // The level named must be one of the defect's own levels.
            if (!CheckedEmbeddedInt(line, level) || level < 1 || level > n || !ScanTextAfter(line, ',', file)) return;
            capture(level - 1).enabled = 1;
            capture(level - 1).filename = file.substr(0, MAX_PATH_LENGTH);
        }
        IPV_Mode = 1;
        Generation_Mode = 0;
    }

    // Per-level lists: only as many values as the line holds, and no more than the levels.
    // Returns how many were read.
    int PerLevel(int defect, int n, ValueRange range, void (*store)(BulkRecombinationParameters&, double)) {
        std::array<double, MAX_DEFECT_LEVELS> v{};
        const int got = CheckedReals(line, 0, v.data(), n, range);
        for (int k = 0; k < got; ++k) store(layer.srh[defect][k], v[k]);
        return got;
    }

    // A level that captures neither carrier emits none either: its occupation, a ratio of its
    // capture and emission rates, would be 0/0.
    void CheckCapture(int defect, int levels) {
        for (int k = 0; k < levels; ++k)
            if (layer.srh[defect][k].sigma_n == 0.0 && layer.srh[defect][k].sigma_p == 0.0)
                RefuseValue(line, Fmt("leaves level %i without capture (its two capture cross sections are 0)", k + 1));
    }

    // The width of a defect judged again when the defect is complete: its distribution may
    // follow its width.
    void CheckWidth(int defect) {
        if (defect >= layer.srhteller) return;
        const EnergyType& e = layer.srh[defect][0].energy;
        CheckValueRange("Ekar", e.Ekar, WidthRange(e));
    }

    // The defect section; returns true when it ended on a "Metastable properties" line.
    bool Defects() {
        int defect = 0;
        layer.srhteller = 0;
        for (;;) {
            if (!Next()) {
                CheckWidth(defect);
                return false;
            }
            if (defect >= MAX_BULK_DEFECTS) {
                // Blocks beyond the capacity of a layer are passed over.
                if (ContainsNoCase(line, section_word::kMetastable)) return true;
                continue;
            }
            layer.srhteller = defect + 1;
            auto& levels = layer.srh[defect];
            const DeviceQuantity& correlation = Row(QuantityRow::defect_Ecor);
            JudgeDefectWords();
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                BulkRecombinationParameters& r = levels[k];
                r.levelnumber = k;
                if (BeginsWithNoCase(line, "type")) {
                    const int t = KeywordWordOf(KeywordKey::DefectType, line);
                    if (t >= 0) r.type = t;
                    int nl = 0;
                    if (CheckedEmbeddedInt(line, nl)) r.numberOfLevels = std::clamp(nl, 1, MAX_DEFECT_LEVELS);
                } else if (BeginsWithNoCase(line, "sigma_n_opt")) {
                    CheckedReal(line, r.sigma_n_opt, ValueRange::NotNegative);
                } else if (BeginsWithNoCase(line, "sigma_p_opt")) {
                    CheckedReal(line, r.sigma_p_opt, ValueRange::NotNegative);
                } else if (BeginsWithNoCase(line, "sigma_n_plus")) {
                    CheckedReal(line, r.sigma_n_plus, ValueRange::NotNegative);
                } else if (BeginsWithNoCase(line, "sigma_n_zero")) {
                    CheckedReal(line, r.sigma_n_zero, ValueRange::NotNegative);
                } else if (BeginsWithNoCase(line, "sigma_p_zero")) {
                    CheckedReal(line, r.sigma_p_zero, ValueRange::NotNegative);
                } else if (BeginsWithNoCase(line, "sigma_p_min")) {
                    CheckedReal(line, r.sigma_p_min, ValueRange::NotNegative);
                } else if (BeginsWithNoCase(line, "energy distribution")) {
                    const int d = KeywordWordOf(KeywordKey::EnergyDistribution, line);
                    if (d >= 0) r.energy.distribution = d;
                } else if (BeginsWithExact(line, "Reference for defect energy")) {
                    CheckedInt(line, r.energy.energyReference);
                } else if (BeginsWithExact(line, "Ekar")) {
                    CheckedReal(line, r.energy.Ekar, WidthRange(r.energy));
                } else if (BeginsWithExact(line, "Ecor")) {
                    CheckedReal(line, r.energy.Ecor, correlation.range);
                } else if (BeginsWithNoCase(line, correlation.fileKey)) {
                    r.energy.useCorrelationEnergy = 1;
                    CheckedReal(line, r.energy.Ecor, correlation.range);
                } else if (BeginsWithNoCase(line, "degeneracy factors equal one")) {
                    r.energy.degeneracyFactorsOne = 1;
                } else if (ContainsNoCase(line, "tailtype")) {
                    const int d = TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, line));
                    if (d >= 0) r.energy.distribution = d;
                } else if (BeginsWithNoCase(line, "Nt(x)") || BeginsWithNoCase(line, "Nt(y)") ||
                           BeginsWithNoCase(line, "Nt(uniform)")) {
                    ReadProfile(r.Nt, ValueRange::NotNegative);
                }
            }
            const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
            if (BeginsWithNoCase(line, "leveltype")) {
                std::string word;
                ScanWordAfterColon(line, word);
                int k0 = 0;
                const char c0 = word.empty() ? '\0' : word[0];
                const char c1 = word.size() > 1 ? word[1] : '\0';
                if (c0 == '-') k0 = 2;
                else if (c0 == '0') k0 = 3;
                else if (c0 == '+') k0 = 4;
                else if (c0 == '2') k0 = c1 == '-' ? 1 : 5;
                else if (c0 == '3') k0 = 6;
                // A derived type below 0 is no level type: such levels become neutral.
                for (int k = 0; k < n; ++k) levels[k].aard = k0 == 0 ? 0 : std::clamp(k0 - k, 0, NDEFLEVTYPE - 1);
            } else if (BeginsWithNoCase(line, "sigma_n")) {
                CheckCapture(defect, PerLevel(defect, n, ValueRange::NotNegative,
                                              [](BulkRecombinationParameters& r, double v) { r.sigma_n = v; }));
            } else if (BeginsWithNoCase(line, "sigma_p")) {
                CheckCapture(defect, PerLevel(defect, n, ValueRange::NotNegative,
                                              [](BulkRecombinationParameters& r, double v) { r.sigma_p = v; }));
            } else if (BeginsWithNoCase(line, "Et")) {
                PerLevel(defect, n, ValueRange::Any, [](BulkRecombinationParameters& r, double v) { r.energy.Et = v; });
            } else if (BeginsWithNoCase(line, "optical capture data (electrons)") ||
                       BeginsWithNoCase(line, "optical capture data [electrons]")) {
                OpticalCaptureLine(defect, n, false);
            } else if (BeginsWithNoCase(line, "optical capture data (holes)") ||
                       BeginsWithNoCase(line, "optical capture data [holes]")) {
                OpticalCaptureLine(defect, n, true);
            } else {
                OpticalCaptureModelLine(defect, n);
            }
            const bool meta = ContainsNoCase(line, section_word::kMetastable);
            if (meta || BeginsWithNoCase(line, "next")) CheckWidth(defect++);
            if (meta) return true;
        }
    }

    void OpticalCaptureModelLine(int defect, int n) {
        for (bool holes : {false, true}) {
            const std::string c = holes ? "holes" : "electrons";
            auto set = [&](auto field) {
                return [field, holes](BulkRecombinationParameters& r, double v) {
                    field(holes ? r.optCaptHoles : r.optCaptElectrons, v);
                };
            };
            (void)set;
            auto apply = [&](const std::string& key, int which, bool integers) {
                if (!BeginsWithExact(line, key)) return false;
                // A model parameter is held to its row's range.
                const DeviceQuantity* q = integers ? nullptr : FindDeviceQuantity(key, QuantityRecord::BulkDefect);
                const ValueRange range = q ? q->range : ValueRange::Any;
                std::array<double, MAX_DEFECT_LEVELS> v{};
                std::array<int, MAX_DEFECT_LEVELS> iv{};
                const int got = integers ? CheckedInts(line, key.size(), iv.data(), n)
                                         : CheckedReals(line, key.size(), v.data(), n, range);
                for (int k = 0; k < got; ++k) {
                    OpticalCaptureProperties& o =
                        holes ? layer.srh[defect][k].optCaptHoles : layer.srh[defect][k].optCaptElectrons;
                    switch (which) {
                    case 0: o.fromModel = iv[k]; break;
                    case 1: o.n = v[k]; break;
                    case 2: o.mRatio = v[k]; break;
                    case 3: o.EeffRatio = v[k]; break;
                    default: o.Emax = v[k]; break;
                    }
                }
                return true;
            };
            const std::string p = "optical capture of " + c + ", ";
            if (apply(p + "data from model", 0, true) || apply(p + "m*/m0", 2, false) ||
                apply(p + "Eeff/E0", 3, false) || apply(p + "Emax (eV)", 4, false) || apply(p + "n", 1, false))
                return;
        }
    }

    // Metastable blocks; each ends at the end of the file or at the next header.
    void Metastable() {
        while (ContainsNoCase(line, section_word::kMetastable)) {
            int t = -1;
            CheckedEmbeddedInt(line, t);
            if (t < 0 || t > 1) t = 0;
            MetaStableDefectParameters& m = layer.metadefect[t];
            m.allowmeta = 1;
            m.layernumber = layer.layernumber;
            m.initialacceptorconfiguration = 0.5;
            line.clear();
            for (;;) {
                if (!Next()) return;
                if (ContainsNoCase(line, section_word::kMetastable)) break;
                MetastableKey(m);
            }
        }
    }

    void MetastableKey(MetaStableDefectParameters& m) {
        auto key = [&](const char* k) { return BeginsWithNoCase(line, k); };
        if (key("Nt(x)") || key("Nt(y)")) ReadProfile(m.Ntotal, Quantity(QuantityRow::meta_Ntotal).range);
        else if (key("DonorDefect")) CheckedInt(line, m.DonorDefect);
        else if (key("AcceptorDefect")) CheckedInt(line, m.AcceptorDefect);
        else if (key("Donor charge state")) CheckedInt(line, m.DonorChargeState);
        else if (key("Phonon frequency")) CheckedReal(line, m.PhononFrequency, Quantity(QuantityRow::meta_PhononFrequency).range);
        else if (key("initialacceptorconfiguration"))
            CheckedReal(line, m.initialacceptorconfiguration, Quantity(QuantityRow::meta_initialacceptorconfiguration).range);
        else if (key("Metastability type")) CheckedInt(line, m.MetastabilityType);
        else if (key("Electron process")) CheckedInt(line, m.ElectronProcess);
        else if (key("Hole process")) CheckedInt(line, m.HoleProcess);
        else if (key("UserDefined Activation Energies")) {
            std::array<int, 5> v{};
            const int got = CheckedInts(line, 0, v.data(), 5);
            for (int k = 0; k < got; ++k) m.EactComputed[k] = static_cast<std::int8_t>(v[k]);
        } else if (key("sigma_acc_n")) CheckedReal(line, m.sigma_acc_n, Quantity(QuantityRow::meta_sigma_acc_n).range);
        else if (key("sigma_acc_p")) CheckedReal(line, m.sigma_acc_p, Quantity(QuantityRow::meta_sigma_acc_p).range);
        else if (key("sigma_don_n")) CheckedReal(line, m.sigma_don_n, Quantity(QuantityRow::meta_sigma_don_n).range);
        else if (key("sigma_don_p")) CheckedReal(line, m.sigma_don_p, Quantity(QuantityRow::meta_sigma_don_p).range);
        else if (key("Eact_EE")) CheckedReal(line, m.Eact_EE, Quantity(QuantityRow::meta_E_EE).range);
        else if (key("Eact_HC")) CheckedReal(line, m.Eact_HC, Quantity(QuantityRow::meta_E_HC).range);
        else if (key("Eact_EC")) CheckedReal(line, m.Eact_EC, Quantity(QuantityRow::meta_E_EC).range);
        else if (key("Eact_HE")) CheckedReal(line, m.Eact_HE, Quantity(QuantityRow::meta_E_HE).range);
        else if (key("Eact_TR")) CheckedReal(line, m.Eact_TR, Quantity(QuantityRow::meta_E_TR).range);
        else if (key("Reference for transition energy")) CheckedInt(line, m.TransitionEnergyReference);
    }
};

}  // namespace

int ReadMaterialFromFile(const std::string& path, int choice, LayerParameters& layer, int thicknessFlag,
                         int dopingFlag, int defectsFlag) {
    const int file = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (file <= 0) {
        VORNAErrorMessage("Material file could not be opened", path + "\n" + GetFmtIOErrorString(GetFmtIOError()));
        return -1;
    }
    // The file is read into a copy of the layer, so that a file refused for one of its numbers
    // leaves the layer (and the optical-capture mode a file may switch on, and the problem's
    // remarks that its comment lines join) as they were.
    LayerParameters work = layer;
    const int ipvMode = IPV_Mode;
    const int generationMode = Generation_Mode;
    const std::vector<std::string> remarks = GetRemarksBoxLines();
    // A key the file does not hold leaves the value the layer has, in the layer's own units.
    MaterialReader r{file, work, work.material, thicknessFlag, dopingFlag, defectsFlag, false, {}, 1, 0, false, {}, {}};
    r.mater.compositionMode = choice;
    std::string refused;   // why the file is not taken
    const RunOnNumbersTaken taking(
        [&r](const std::string& what) { r.runOnTaken.push_back({what, r.lineNumber, r.line}); });
    try {
        for (;;) {
            if (!r.Next()) break;
            if (r.MainKey()) continue;
            if (defectsFlag != 1) break;
            bool meta = r.Defects();
            while (meta) {
                r.Metastable();
                meta = false;
                if (r.status < 0) break;
            }
            if (r.status < 0) break;
        }
    } catch (const BadNumber& bad) {
        refused = bad.What();
    } catch (const LineTooLong&) {
        refused = LineTooLongText(kDefFileLineLength);
    }
    // A file that cannot be read to its end (a read failure, a line holding a NUL) sets nothing.
    if (refused.empty() && r.status < 0) refused = "The file could not be read to its end: the layer is left as it was.";
    if (!refused.empty()) {
        CloseFile(file);
        IPV_Mode = ipvMode;
        Generation_Mode = generationMode;
        ClearRemarksBox();
        for (const std::string& remark : remarks) AppendRemarksBoxLine(remark);
        VORNAErrorMessage("Material file could not be read", refused + "\nFile: " + path + ", line " +
                                                                 std::to_string(r.lineNumber) + "\nLine: \"" + r.line +
                                                                 "\"");
        return -1;
    }
    CloseFile(file);
    if (!r.materialLine && r.status >= 0) {
        // An empty file, or one of another kind, is no material: taking it would leave the layer as
        // it was under the file's name.
        IPV_Mode = ipvMode;
        Generation_Mode = generationMode;
        ClearRemarksBox();
        for (const std::string& remark : remarks) AppendRemarksBoxLine(remark);
        VORNAErrorMessage("Material file could not be read",
                          "The file holds no line of a material: the layer is left as it was.\nFile: " + path);
        return -1;
    }
    MaterialToLayer(work, r.mater, choice, thicknessFlag, dopingFlag, defectsFlag);
    layer = std::move(work);
    for (const MaterialReader::PassedOver& p : r.runOnTaken)
        VORNAErrorMessage("Material file: a value that runs into text",
                          p.what + "\nFile: " + path + ", line " + std::to_string(p.number) + "\nLine: \"" + p.line +
                              "\"");
    for (const MaterialReader::PassedOver& p : r.passedOver)
        VORNAErrorMessage("Material file line passed over",
                          p.what + "\nFile: " + path +
                              ", line " + std::to_string(p.number) + "\nLine: \"" + p.line + "\"");
    return r.status;
}
