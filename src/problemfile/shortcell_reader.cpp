// The short cell definition read straight from a definition file: the counts of layers,
// defects, levels, transitions and interfaces, and the flags and grading laws that decide which
// parameters of the device a batch may vary. The file's sections are walked as by the cell
// reader, but only the lines that carry such a count, flag or law are looked at.
#include <algorithm>
#include <cstdint>
#include <string>

#include "model/batchrecords.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/linereader.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"

namespace {

constexpr const char* kOpenErrorTitle = "Error whilst opening the def-file !";
constexpr const char* kContentErrorTitle = "Function ReadShortCeldefVariableFromDefFile(): Error in the def-file !";
constexpr int kDropComments = 1;   // comments stay out of the remarks box

struct ReadFailure {};

class ShortReader {
public:
    ShortReader(int file, ShortCellDefinition& summary) : file_(file), s_(summary) { InitialiseProfile(scratch_); }
    void Run();

private:
    void Next();
    [[noreturn]] void Fail(const std::string& what);
    int LawOfLine();
    ShortProfile ShortProfileOfLine();

    void Contact(ShortContact& contact, bool front);
    void LayerLoop();
    void LayerSection();
    void ApplyLayerKey(ShortLayer& layer);
    void BulkDefects();
    void ApplyBulkDefectLine(ShortLayer& layer);
    void Metastable();
    void InterfaceProperties();
    void InterfaceRecombination();

    int L() const { return s_.numberOfLayers - 1; }
    ShortInterface& CurrentInterface();

    int file_;
    ShortCellDefinition& s_;
    std::string line_;
    long linesRead_ = 0;
    Profile scratch_;   // the law of a line is read into it
};

void ShortReader::Next() {
    ++linesRead_;
    const int n = ReadNonEmptyNonCommentLine(file_, line_, kBatchLineLength, kDropComments, 1, 1);
    if (n < 0) throw ReadFailure{};   // reported by the line reader
}

void ShortReader::Fail(const std::string& what) {
    VORNAErrorMessage(kContentErrorTitle, what + "\nLine: \"" + line_ + "\"");
    throw ReadFailure{};
}

int ShortReader::LawOfLine() {
    InputLineToProfile(line_, scratch_);
    return scratch_.law;
}

ShortProfile ShortReader::ShortProfileOfLine() {
    ShortProfile p;
    InputLineToShortProfile(line_, p);
    return p;
}

ShortInterface& ShortReader::CurrentInterface() {
    if (L() < 0 || L() >= MAX_INTERFACES)
        Fail(Fmt("An interface follows layer %i, but a device has at most %i interfaces.", L() + 1, MAX_INTERFACES));
    return s_.interface[L()];
}

void ShortReader::Contact(ShortContact& c, bool front) {
    for (;;) {
        Next();
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "flatband")) {
            ScanFirstInt(l, c.flatband);
        } else if (BeginsWithNoCase(l, "Tunneling to contact")) {
            ScanFirstInt(l, c.tunnelingToContact);
        } else if (BeginsWithNoCase(l, "optical filter")) {
            c.filterOn = 1;
            if (ContainsNoCase(l, "transmission")) c.filterTransmission = 1;
            if (ContainsNoCase(l, "reflection")) c.filterTransmission = 0;
        } else if (BeginsWithNoCase(l, "wavelength independent")) {
            ScanFirstInt(l, c.wavelengthIndependent);
        }
        if (front ? (ContainsNoCase(l, "spectrumfile") || ContainsNoCase(l, "working point"))
                  : BeginsWithNoCase(l, "layer"))
            return;
    }
}

void ShortReader::LayerLoop() {
    for (;;) {
        if (ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile") ||
            ContainsNoCase(line_, "working point"))
            return;
        const long linesBefore = linesRead_;
        if (BeginsWithNoCase(line_, "layer")) LayerSection();
        const bool haveLayer = s_.numberOfLayers > 0;
        if (haveLayer && ContainsNoCase(line_, "srhrecombination")) BulkDefects();
        if (haveLayer && ContainsNoCase(line_, "Metastable properties")) Metastable();
        if (haveLayer && BeginsWithNoCase(line_, "interface properties")) InterfaceProperties();
        if (haveLayer && ContainsNoCase(line_, "interface recombination")) InterfaceRecombination();
        if (s_.numberOfLayers == 0) throw ReadFailure{};  // no layer before this line: no report
        // A line that ends a section but opens none is passed over, so every pass moves on.
        if (linesRead_ == linesBefore) Next();
    }
}

void ShortReader::LayerSection() {
    if (s_.numberOfLayers >= MAX_LAYERS) Fail(Fmt("The def-file holds more than %i layers.", MAX_LAYERS));
    ++s_.numberOfLayers;
    ShortLayer& layer = s_.layer[L()];
    for (;;) {
        Next();
        ApplyLayerKey(layer);
        // The header of a metastable transition also ends the layer's own lines: a layer
        // without bulk defects is followed by its transitions directly.
        if (ContainsNoCase(line_, "srhrecombination") || ContainsNoCase(line_, "interface properties") ||
            ContainsNoCase(line_, "interface recombination") || BeginsWithNoCase(line_, "layer") ||
            ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "spectrumfile") ||
            ContainsNoCase(line_, "Metastable properties"))
            return;
    }
}

void ShortReader::ApplyLayerKey(ShortLayer& layer) {
    const std::string& l = line_;
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };
    auto& p = layer.materialProfile;

    if (anyCase("composition")) {
        layer.compositionLaw = LawOfLine();
    } else if (anyCase("v_th_n")) {
        p[SHORT_VTH_N] = ShortProfileOfLine();
    } else if (anyCase("v_th_p")) {
        p[SHORT_VTH_P] = ShortProfileOfLine();
    } else if (anyCase("v_th :")) {
        p[SHORT_VTH_N] = p[SHORT_VTH_P] = ShortProfileOfLine();
    } else if (anyCase("eps")) {
        p[SHORT_EPS] = ShortProfileOfLine();
    } else if (anyCase("chi")) {
        p[SHORT_CHI] = ShortProfileOfLine();
    } else if (exact("Eg")) {
        p[SHORT_EG] = ShortProfileOfLine();
    } else if (exact("Nc")) {
        p[SHORT_NC] = ShortProfileOfLine();
    } else if (exact("Nv")) {
        p[SHORT_NV] = ShortProfileOfLine();
    } else if (anyCase("mu_n")) {
        p[SHORT_MU_N] = ShortProfileOfLine();
    } else if (anyCase("mu_p")) {
        p[SHORT_MU_P] = ShortProfileOfLine();
    } else if (anyCase("K_rad")) {
        p[SHORT_KRAD] = ShortProfileOfLine();
    } else if (anyCase("c_n_auger")) {
        p[SHORT_CN_AUGER] = ShortProfileOfLine();
    } else if (anyCase("c_p_auger")) {
        p[SHORT_CP_AUGER] = ShortProfileOfLine();
    } else if (exact("Na")) {
        p[SHORT_NA] = ShortProfileOfLine();
    } else if (exact("Nd")) {
        p[SHORT_ND] = ShortProfileOfLine();
    } else if (exact("Tunneling in layer")) {
        ScanFirstInt(l, layer.tunnelingInLayer);
    } else if (exact("absorption grading")) {
        layer.absorptionLaw = LawOfLine();
    } else if (anyCase("absorptionmodel :") || anyCase("absorptionmodel pure A material (y=0)") ||
               anyCase("absorption pure B material (y=1), model")) {
        const bool toA = !anyCase("absorption pure B material (y=1), model");
        const bool toB = !anyCase("absorptionmodel pure A material (y=0)");
        if (ContainsNoCase(l, "coefficients")) {
            if (toA) layer.absorptionSourceA = 0;
            if (toB) layer.absorptionSourceB = 0;
        }
        if (ContainsNoCase(l, "file")) {
            if (toA) layer.absorptionSourceA = 1;
            if (toB) layer.absorptionSourceB = 1;
        }
    }
}

void ShortReader::BulkDefects() {
    ShortLayer& layer = s_.layer[L()];
    for (;;) {
        Next();
        if (layer.srhteller >= MAX_BULK_DEFECTS)
            Fail(Fmt("Layer %i of the def-file holds more than %i bulk defects.", L() + 1, MAX_BULK_DEFECTS));
        ApplyBulkDefectLine(layer);
        const bool end = BeginsWithNoCase(line_, "layer") || ContainsNoCase(line_, "interface recombination") ||
                         ContainsNoCase(line_, "Metastable properties") ||
                         ContainsNoCase(line_, "interface properties") || ContainsNoCase(line_, "front contact") ||
                         ContainsNoCase(line_, "spectrumfile");
        if (end || BeginsWithNoCase(line_, "next")) ++layer.srhteller;
        if (end) return;
    }
}

void ShortReader::ApplyBulkDefectLine(ShortLayer& layer) {
    auto& levels = layer.level[layer.srhteller];
    const std::string& l = line_;
    auto all = [&](auto apply) {
        for (ShortLevel& v : levels) apply(v);
    };

    // Keys of the whole defect, into each of its four levels.
    if (BeginsWithNoCase(l, "type")) {
        int count = 1;
        ScanFirstInt(l, count);
        if (count < 1 || count > MAX_DEFECT_LEVELS)
            Fail(Fmt("A bulk defect has 1 to %i levels (read %i).", MAX_DEFECT_LEVELS, count));
        all([&](ShortLevel& v) { v.numberOfLevels = count; });
    } else if (BeginsWithNoCase(l, "energy distribution")) {
        const int d = LastTableWordInLine(l, energyDistrTypeStringsSaveAndLoad.data(), NENERGYDISTRTYPE);
        if (d >= 0) all([&](ShortLevel& v) { v.distribution = d; });
    } else if (ContainsNoCase(l, "tailtype")) {
        int d = -1;
        if (ContainsNoCase(l, "valenceband")) d = ENERGYDISTR_VBTAIL;
        if (ContainsNoCase(l, "conductionband")) d = ENERGYDISTR_CBTAIL;
        if (d >= 0) all([&](ShortLevel& v) { v.distribution = d; });
    } else if (BeginsWithNoCase(l, "Nt(x)") || BeginsWithNoCase(l, "Nt(y)")) {
        const ShortProfile nt = ShortProfileOfLine();
        all([&](ShortLevel& v) {
            v.NtLaw = nt.law;
            v.NtGradedOn = nt.gradedOn;
        });
    }

    // Optical capture, per level; the file numbers levels from 1.
    auto levelOfLine = [&]() {
        int k = 0;
        ScanFirstInt(l, k);
        if (k < 1 || k > MAX_DEFECT_LEVELS)
            Fail(Fmt("Optical capture data are given for level %i; a defect has levels 1 to %i.", k,
                     MAX_DEFECT_LEVELS));
        return k - 1;
    };
    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
    int flags[MAX_DEFECT_LEVELS];
    if (BeginsWithNoCase(l, "optical capture data (electrons)")) {
        if (!ContainsNoCase(l, "optical capture data (electrons): level 1, none")) {
            levels[0].electronsEnabled = 1;
            levels[0].electronsFromModel = 0;
        }
    } else if (BeginsWithNoCase(l, "optical capture data [electrons]")) {
        if (!ContainsNoCase(l, ", none")) {
            ShortLevel& v = levels[levelOfLine()];
            v.electronsEnabled = 1;
            v.electronsFromModel = 0;
        }
    } else if (BeginsWithNoCase(l, "optical capture data (holes)")) {
        if (!ContainsNoCase(l, "optical capture data (holes): level 1, none")) {
            levels[0].holesEnabled = 1;
            levels[0].holesFromModel = 0;
        }
    } else if (BeginsWithNoCase(l, "optical capture data [holes]")) {
        if (!ContainsNoCase(l, ", none")) {
            ShortLevel& v = levels[levelOfLine()];
            v.holesEnabled = 1;
            v.holesFromModel = 0;
        }
    } else if (BeginsWithExact(l, "optical capture of electrons, data from model")) {
        const int read = ScanFirstInts(l, flags, n);
        for (int k = 0; k < read; ++k) levels[k].electronsFromModel = flags[k];
    } else if (BeginsWithExact(l, "optical capture of holes, data from model")) {
        const int read = ScanFirstInts(l, flags, n);
        for (int k = 0; k < read; ++k) levels[k].holesFromModel = flags[k];
    }
}

void ShortReader::Metastable() {
    int t = 0;
    if (!ScanFirstInt(line_, t) || t < 0 || t >= MAX_METASTABLE) t = 0;
    ShortMetaDefect& m = s_.layer[L()].metadefect[t];
    m.allowmeta = 1;
    for (;;) {
        Next();
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "Nt(x)") || BeginsWithNoCase(l, "Nt(y)")) {
            const ShortProfile nt = ShortProfileOfLine();
            m.NtotalLaw = nt.law;
            m.NtotalGradedOn = nt.gradedOn;
        } else if (BeginsWithNoCase(l, "UserDefined Activation Energies")) {
            int flags[5];
            const int read = ScanFirstInts(l, flags, 5);
            for (int i = 0; i < read; ++i) m.EactComputed[i] = static_cast<std::int8_t>(flags[i]);
        }
        if (BeginsWithNoCase(l, "layer") || ContainsNoCase(l, "Metastable properties") ||
            ContainsNoCase(l, "interface properties") || ContainsNoCase(l, "interface recombination") ||
            ContainsNoCase(l, "front contact") || ContainsNoCase(l, "spectrumfile"))
            return;
    }
}

void ShortReader::InterfaceProperties() {
    ShortInterface& iface = CurrentInterface();
    iface.named = 1;
    for (;;) {
        Next();
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "Intraband tunneling")) ScanFirstInt(l, iface.intrabandTunneling);
        if (BeginsWithNoCase(l, "layer") || ContainsNoCase(l, "interface recombination") ||
            ContainsNoCase(l, "front contact") || ContainsNoCase(l, "spectrumfile"))
            return;
    }
}

void ShortReader::InterfaceRecombination() {
    ShortInterface& iface = CurrentInterface();
    for (;;) {
        Next();
        if (iface.numberOfDefects >= MAX_INTERFACE_DEFECTS)
            Fail(Fmt("Interface %i of the def-file holds more than %i interface defects.", L() + 1,
                     MAX_INTERFACE_DEFECTS));
        ShortInterfaceDefect& x = iface.defect[iface.numberOfDefects];
        const std::string& l = line_;
        if (BeginsWithNoCase(l, "Tunneling to trap")) {
            ScanFirstInt(l, x.tunnelingToTrap);
        } else if (BeginsWithNoCase(l, "energy distribution")) {
            const int d = LastTableWordInLine(l, energyDistrTypeStringsSaveAndLoad.data(), NENERGYDISTRTYPE);
            if (d >= 0) x.distribution = d;
        } else if (BeginsWithNoCase(l, "tailtype")) {
            if (ContainsNoCase(l, "valenceband")) x.distribution = ENERGYDISTR_VBTAIL;
            if (ContainsNoCase(l, "conductionband")) x.distribution = ENERGYDISTR_CBTAIL;
        }
        const bool end = BeginsWithNoCase(l, "layer") || ContainsNoCase(l, "front contact") ||
                         ContainsNoCase(l, "spectrumfile");
        if (end || BeginsWithNoCase(l, "next")) ++iface.numberOfDefects;
        if (end) return;
    }
}

void ShortReader::Run() {
    Next();
    if (ContainsNoCase(line_, "convergence")) {
        do {
            Next();
        } while (!(ContainsNoCase(line_, "back contact") || BeginsWithNoCase(line_, "layer") ||
                   ContainsNoCase(line_, "name")));
    }
    if (BeginsWithNoCase(line_, "back contact") || BeginsWithNoCase(line_, "left contact"))
        Contact(s_.leftContact, false);
    LayerLoop();
    if (ContainsNoCase(line_, "front contact") || ContainsNoCase(line_, "right contact"))
        Contact(s_.rightContact, true);
}

}  // namespace

int ReadShortCeldefVariableFromDefFile(const std::string& path, ShortCellDefinition& summary) {
    InitialiseShortCellDefinition(summary);
    const int file = OpenFile(path, FileAccess::Read);
    if (file <= 0) {
        VORNAErrorMessage(kOpenErrorTitle, GetFmtIOErrorString(GetFmtIOError()) + "\nfile: " + path +
                                               "\nin ReadShortCeldefVariableFromDefFile");
        return -1;
    }
    ShortReader reader(file, summary);
    try {
        reader.Run();
    } catch (const ReadFailure&) {
        CloseFile(file);
        return -1;
    }
    CloseFile(file);
    return 1;
}
