// Batch-parameter keys: keywords, applying a value by key, reading the present value by key.
#include "batch/batchkeys.h"

#include <cctype>
#include <cmath>
#include <string>

#include "app/workpoint_panels.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "physics/energygrid.h"
#include "physics/profile_conversions.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/material.h"
#include "problemfile/problem_globals.h"
#include "results/panelhandles.h"

BatchKeyHooks batchKeyHooks;

namespace {

struct KeyWord {
    int code;
    const char* word;
    bool readOnly;   // a second reading keyword of a code; never written
};

// Reading order: the first keyword that begins the text wins, so "tunnelprocesses" precedes "T",
// "Rsh" precedes "Rs" and "composition file" precedes "composition".
const KeyWord kLevel1[] = {
    {7, "left contact", false},      {0, "layer 1", false},          {1, "layer 2", false},
    {2, "layer 3", false},           {3, "layer 4", false},          {4, "layer 5", false},
    {5, "layer 6", false},           {6, "layer 7", false},          {11, "interface 1", false},
    {12, "interface 2", false},      {13, "interface 3", false},     {14, "interface 4", false},
    {15, "interface 5", false},      {16, "interface 6", false},     {8, "right contact", false},
    {9, "internal Rfront", false},   {21, "internal Tfront", false}, {25, "tunnelprocesses", false},
    {10, "T", false},                {17, "V", false},               {18, "f", false},
    {22, "Rsh", false},              {19, "Rs", false},              {23, "Gsh", false},
    {20, "illumination", false},     {24, "initial work", true},
};

const KeyWord kLevel2[] = {
    {-1, "nihil", false},
    {29, "composition file", false},
    {20, "composition", false},
    {53, "thickness", false},
    {54, "bandgap", false},
    {55, "electron affinity", false},
    {56, "dielectric permittivity", false},
    {57, "NC", false},
    {58, "NV", false},
    {9, "vth_n", false},
    {10, "vth_p", false},
    {11, "mu n", false},
    {12, "mu p", false},
    {21, "C radiative", false},
    {22, "C Auger_n", false},
    {23, "C Auger_p", false},
    {13, "ND", false},
    {14, "NA", false},
    {15, "pureA absorption constant A", false},
    {16, "pureA absorption constant B", false},
    {17, "pureB absorption constant A", false},
    {18, "pureB absorption constant B", false},
    {27, "pureA absorption file", false},
    {28, "pureB absorption file", false},
    {19, "absorption interpolation", false},
    {40, "material file", false},
    {100, "S_n", false},
    {101, "S_p", false},
    {102, "Workfunction", false},
    {103, "filter R or T", false},
    {104, "filter (1-T) or (1-R)", false},
    {108, "filter file", false},
    {205, "Intra-band tunneling at IF off/on", false},
    {203, "Rel. Mass Electrons at IF", false},
    {204, "Rel. Mass Holes at IF", false},
    {300, "illumination off/on", false},
    {301, "illuminationleft/right", false},
    {302, "illumination filter_ND", false},
    {303, "illumination filter_T", false},
    {304, "spectrum cutoff", false},
    {307, "spectrum file", false},
    {308, "generation file", false},
    {306, "attenuation filter_T", false},
    {305, "monochromator", false},
    {301, "QE left/right", true},
    {0, "defect 1", false},
    {1, "defect 2", false},
    {2, "defect 3", false},
    {3, "defect 4", false},
    {4, "defect 5", false},
    {5, "defect 6", false},
    {6, "defect 7", false},
    {200, "interface defect 1", false},
    {201, "interface defect 2", false},
    {202, "interface defect 3", false},
    {30, "metastable transition 1", false},
    {31, "metastable transition 2", false},
    {105, "Rel. Mass Elect. at contact", false},
    {106, "Rel. Mass Holes at contact", false},
    {107, "Intra-band tunneling at contact off/on", false},
    {24, "Rel. Mass Elect. in layer", false},
    {25, "Rel. Mass Holes in layer", false},
    {26, "Intra-band tunneling in layer off/on", false},
    {400, "general band to band tunneling", false},
    {401, "general intraband tunneling", false},
    {402, "general interface defect tunneling", false},
    {403, "general contact tunneling", false},
};

const KeyWord kLevel3[] = {
    {-1, "nihil", false},
    {3, "Nt total", false},
    {4, "Nt peak", false},
    {0, "sigma_n", false},
    {1, "sigma_p\t", false},
    {2, "energy level Et", false},
    {5, "characteristic energy Ekar", false},
    {29, "optical sigma_n file", false},
    {30, "optical sigma_p file", false},
    {7, "Luckovsky n_e", false},
    {11, "Luckovsky n_h", false},
    {8, "Luckovsky m_e", false},
    {12, "Luckovsky m_h", false},
    {9, "Luckovsky eff field ratio_e", false},
    {13, "Luckovsky eff field ratio_h", false},
    {10, "Luckovsky cutoff E_e", false},
    {14, "Luckovsky cutoff E_h", false},
    {23, "cutoff off/on", false},
    {24, "short lambda", false},
    {25, "long lambda", false},
    {26, "photon flux", false},
    {27, "photon power", false},
    {18, "IF Nt total", false},
    {28, "IF Nt peak", false},
    {15, "IF sigma_n", false},
    {16, "IF sigma_p\t", false},
    {17, "IF energylevel Et", false},
    {19, "IF characteristic energy Ekar", false},
    {22, "tunneling IF-traps off/on", false},
    {20, "m_e", false},
    {21, "m_h", false},
    {31, "Meta allow", false},
    {32, "Meta E EE", false},
    {33, "Meta E HC", false},
    {34, "Meta E EC", false},
    {35, "Meta E HE", false},
    {36, "Meta E TR", false},
    {37, "Meta Nt total", false},
};

const KeyWord kLevel4[] = {
    {-1, "nihil", false},
    {1, "pure A material", false},
    {2, "pure B material", false},
    {12, "both materials", false},
    {3, "profile parameter 3", false},
    {4, "profile parameter 4", false},
    {7, "profile parameter 5", false},
    {8, "grading file", false},
    {5, "left side", false},
    {6, "right side", false},
    {101, "level 1 of defect", false},
    {102, "level 2 of defect", false},
    {103, "level 3 of defect", false},
    {104, "level 4 of defect", false},
    {104, "number of levels of defect", true},
    {10, "measurement workpoint", false},
    {11, "initial workpoint", false},
};

template <std::size_t N>
constexpr int Count(const KeyWord (&)[N]) { return static_cast<int>(N); }

const KeyWord* Table(int level, int* n)
{
    switch (level) {
    case 1: *n = Count(kLevel1); return kLevel1;
    case 2: *n = Count(kLevel2); return kLevel2;
    case 3: *n = Count(kLevel3); return kLevel3;
    case 4: *n = Count(kLevel4); return kLevel4;
    default: *n = 0; return nullptr;
    }
}

bool BeginsWith(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Places of the panels.

double CtrlD(int panel, int control)
{
    double v = 0.0;
    GetCtrlVal(panel, control, &v);
    return v;
}
int CtrlI(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// The controls of one working point's panel; the initial state's panel has no frequency, side or
// resistances.
struct WorkPointControls {
    int panel, temperature, voltage, dark, cutoff, shortCut, longCut, nd, transmission, attenuation;
};
WorkPointControls Controls(bool initial)
{
    if (initial)
        return {secondwppanelhandle,         PANEL_SECONDWP_TEMPERATURE, PANEL_SECONDWP_VOLTAGE,
                PANEL_SECONDWP_DARK,         PANEL_SECONDWP_CUTOFF,      PANEL_SECONDWP_CUTOFFSHORT,
                PANEL_SECONDWP_CUTOFFLONG,   PANEL_SECONDWP_ND,          PANEL_SECONDWP_TRANSMISSION,
                PANEL_SECONDWP_ATTENUATION};
    return {actiepanelhandle,        PANEL_ACTIE_TEMPERATURE, PANEL_ACTIE_VOLTAGE,   PANEL_ACTIE_DARK,
            PANEL_ACTIE_CUTOFF,      PANEL_ACTIE_CUTOFFSHORT, PANEL_ACTIE_CUTOFFLONG, PANEL_ACTIE_ND,
            PANEL_ACTIE_TRANSMISSION, PANEL_ACTIE_ATTENUATION};
}

void Refuse(const BatchParameterKey& key, const std::string& why)
{
    VORNAErrorMessage("Batch value not applied",
                      Fmt("%s<The value for the key (%s; %s; %s; %s) was not applied: %s",
                          BP_constantToBatchKeyWord(key.label1, 1), BP_constantToBatchKeyWord(key.label2, 2),
                          BP_constantToBatchKeyWord(key.label3, 3), BP_constantToBatchKeyWord(key.label4, 4), why));
}

// The file-name entry a value stands for, completed for its kind; false (reported) when the index is
// outside the row's list.
bool FileEntry(const BatchParameter& row, double value, int kind, std::string& path, std::string* name = nullptr)
{
    const int n = static_cast<int>(row.valuelistChartype.size());
    if (!std::isfinite(value) || value < 0.0 || value >= n) {
        Refuse(KeyOf(row), Fmt("%s<the file index %f[p0] lies outside the %i names of its list", value, n));
        return false;
    }
    const std::string& entry = row.valuelistChartype[static_cast<int>(value)];
    if (CheckVORNAPaths(&path, name, entry, kind) != 0) return false;
    return true;
}

bool IsLayer(int l1) { return l1 >= 0 && l1 < MAX_LAYERS; }
bool IsInterface(int l1) { return l1 >= BP1_INTERFACE1 && l1 <= BP1_INTERFACE6; }
bool IsBulkDefect(int l2) { return l2 >= 0 && l2 < MAX_BULK_DEFECTS; }
bool IsIfDefect(int l2) { return l2 >= BP2_IFDEFECT1 && l2 <= BP2_IFDEFECT3; }
int LevelOf(int l4) { return (l4 >= BP4_LEVEL1 && l4 <= BP4_LEVEL4) ? l4 - BP4_LEVEL1 : 0; }

// The graded Profile of a layer quantity, or null.
Profile* LayerProfile(LayerParameters& layer, int l2)
{
    MaterialParameters& m = layer.material;
    switch (l2) {
    case BP2_VTH_N: return &m.v_th_n;
    case BP2_VTH_P: return &m.v_th_p;
    case BP2_MU_N: return &m.mu_n;
    case BP2_MU_P: return &m.mu_p;
    case BP2_ND: return &m.Nd;
    case BP2_NA: return &m.Na;
    case BP2_ABS_INTERPOLATION: return &m.absorption.profile;
    case BP2_COMPOSITION: return &layer.composition;
    case BP2_KRAD: return &m.K_rad;
    case BP2_AUGER_N: return &m.c_n_auger;
    case BP2_AUGER_P: return &m.c_p_auger;
    case BP2_MASS_E_LAYER: return &m.m_e;
    case BP2_MASS_H_LAYER: return &m.m_h;
    case BP2_EG: return &m.Eg;
    case BP2_CHI: return &m.chi;
    case BP2_EPS: return &m.eps;
    case BP2_NC: return &m.Nc;
    case BP2_NV: return &m.Nv;
    default: return nullptr;
    }
}

int ChangeBulkDefect(BatchParameter& row, LayerParameters& layer, double v)
{
    const BatchParameterKey key = KeyOf(row);
    auto& defect = layer.srh[key.label2];
    BulkRecombinationParameters& level = defect[LevelOf(key.label4)];
    BulkRecombinationParameters& first = defect[0];
    switch (key.label3) {
    case BP3_SIGMA_N: level.sigma_n = v; break;
    case BP3_SIGMA_P: level.sigma_p = v; break;
    case BP3_ET: level.energy.Et = v; break;
    case BP3_NT_TOTAL: SetBatchParaInProfile(first.Nt, v, row); break;
    case BP3_NT_PEAK: {
        const double r = first.energy.peakToTotal;
        if (!(r > 0.0)) {
            Refuse(key, "the defect has no peak-to-total ratio");
            return 0;
        }
        ConvertTotalProfile_to_PeakProfile(first.Nt, r);
        SetBatchParaInProfile(first.Nt, v, row);
        ConvertPeakProfile_to_TotalProfile(first.Nt, r);
        break;
    }
    case BP3_EKAR: first.energy.Ekar = v; break;
    case BP3_OPT_N_E: level.optCaptElectrons.n = v; break;
    case BP3_OPT_M_E: level.optCaptElectrons.mRatio = v; break;
    case BP3_OPT_FIELD_E: level.optCaptElectrons.EeffRatio = v; break;
    case BP3_OPT_CUTOFF_E: level.optCaptElectrons.Emax = v; break;
    case BP3_OPT_N_H: level.optCaptHoles.n = v; break;
    case BP3_OPT_M_H: level.optCaptHoles.mRatio = v; break;
    case BP3_OPT_FIELD_H: level.optCaptHoles.EeffRatio = v; break;
    case BP3_OPT_CUTOFF_H: level.optCaptHoles.Emax = v; break;
    case BP3_OPTFILE_N:
    case BP3_OPTFILE_P: {
        // An entry with a folder is used as it stands; a bare name lies in the optical-capture folder.
        std::string path;
        if (!FileEntry(row, v, FILEKIND_OPTCAPT, path)) return 0;
        (key.label3 == BP3_OPTFILE_N ? level.optCaptElectrons : level.optCaptHoles).filename = path;
        break;
    }
    default: break;
    }
    return 0;
}

int ChangeMeta(BatchParameter& row, MetaStableDefectParameters& t, double v)
{
    switch (row.label3) {
    case BP3_META_E_EE: t.Eact_EE = v; break;
    case BP3_META_E_HC: t.Eact_HC = v; break;
    case BP3_META_E_EC: t.Eact_EC = v; break;
    case BP3_META_E_HE: t.Eact_HE = v; break;
    case BP3_META_E_TR: t.Eact_TR = v; break;
    case BP3_META_NT: SetBatchParaInProfile(t.Ntotal, v, row); break;
    default: t.allowmeta = static_cast<int>(v); break;
    }
    return 0;
}

int ChangeLayer(BatchParameter& row, double v)
{
    const BatchParameterKey key = KeyOf(row);
    LayerParameters& layer = zonnecel.layer[key.label1];
    MaterialParameters& m = layer.material;
    if (IsBulkDefect(key.label2)) return ChangeBulkDefect(row, layer, v);
    switch (key.label2) {
    case BP2_ABS_A_PUREA: m.absorption.A_pureA = v; return 0;
    case BP2_ABS_B_PUREA: m.absorption.B_pureA = v; return 0;
    case BP2_ABS_A_PUREB: m.absorption.A_pureB = v; return 0;
    case BP2_ABS_B_PUREB: m.absorption.B_pureB = v; return 0;
    case BP2_COMPOSITION:
        SetBatchParaInProfile(layer.composition, v, row);
        // A uniform composition at one y is held as its right-side value; the row names that part
        // from now on, so that the value read back is the one written.
        if (layer.composition.law == 11) {
            row.label4 = BP4_RIGHT;
            SetBatchParaInProfile(layer.composition, v, row);
        }
        return 0;
    case BP2_MASS_E_LAYER:
    case BP2_MASS_H_LAYER:
        m.tunnelingInLayer = 1;
        parameterset1.conv.TunnelBtoB_allowed = 1;
        SetBatchParaInProfile(*LayerProfile(layer, key.label2), v, row);
        return 0;
    case BP2_TUNNEL_LAYER: m.tunnelingInLayer = static_cast<int>(v); return 0;
    case BP2_ABSFILE_A:
    case BP2_ABSFILE_B: {
        std::string path;
        if (!FileEntry(row, v, FILEKIND_ABSORPTION, path)) return 0;
        (key.label2 == BP2_ABSFILE_A ? m.absorption.filePureA : m.absorption.filePureB) = path;
        return 0;
    }
    case BP2_COMPOSITION_FILE: {
        std::string path;
        if (!FileEntry(row, v, FILEKIND_GRADING, path)) return 0;
        layer.composition.gradingFile = path;
        layer.composition.fileState = 0;
        return 0;
    }
    case BP2_META1:
    case BP2_META2: return ChangeMeta(row, layer.metadefect[key.label2 - BP2_META1], v);
    case BP2_MATERIAL_FILE: {
        std::string path;
        if (!FileEntry(row, v, FILEKIND_MATERIAL, path)) return 0;
        const int choice = key.label4 == BP4_PURE_A   ? MATERIAL_PURE_A
                           : key.label4 == BP4_PURE_B ? MATERIAL_PURE_B
                                                      : MATERIAL_BOTH;
        ReadMaterialFromFile(path, choice, layer, 1, 1, 1);
        return 0;
    }
    case BP2_THICKNESS:
        if (!(v > 0.0) || !std::isfinite(v)) {
            Refuse(key, Fmt("%s<a layer thickness of %f[p3e2] um", v));
            return 0;
        }
        m.thickness = v;
        return 0;
    default: break;
    }
    if (Profile* p = LayerProfile(layer, key.label2)) {
        if ((key.label2 == BP2_ND || key.label2 == BP2_NA) && v < 0.0) {
            Refuse(key, Fmt("%s<a negative doping density %f[p3e2]", v));
            return 0;
        }
        SetBatchParaInProfile(*p, v, row);
    }
    return 0;
}

int ChangeContact(BatchParameter& row, ContactParameters& c, double v)
{
    switch (row.label2) {
    case BP2_SN: c.Sn = v; break;
    case BP2_SP: c.Sp = v; break;
    case BP2_WORKFUNCTION: c.Fi_m = v; break;
    case BP2_FILTER: c.filterValue = v; break;
    case BP2_FILTER_COMPLEMENT: c.filterValue = 1.0 - v; break;
    case BP2_MASS_E_CONTACT:
    case BP2_MASS_H_CONTACT:
        c.tunnelingToContact = 1;
        parameterset1.conv.Tunnelcontact_allowed = 1;
        (row.label2 == BP2_MASS_E_CONTACT ? c.relativeElectronMass : c.relativeHoleMass) = v;
        break;
    case BP2_TUNNEL_CONTACT: c.tunnelingToContact = static_cast<int>(v); break;
    case BP2_FILTER_FILE: {
        std::string path;
        if (FileEntry(row, v, FILEKIND_FILTER, path)) c.filterfile = path;
        break;
    }
    default: break;
    }
    return 0;
}

int ChangeInterface(BatchParameter& row, InterfaceParameters& f, double v)
{
    if (IsIfDefect(row.label2)) {
        InterfaceRecombinationParameters& d = f.ifdefect[row.label2 - BP2_IFDEFECT1];
        switch (row.label3) {
        case BP3_IF_SIGMA_N: d.sigma_nleft = d.sigma_nright = v; break;
        case BP3_IF_SIGMA_P: d.sigma_pleft = d.sigma_pright = v; break;
        case BP3_IF_ET: d.energy.Et = v; break;
        case BP3_IF_NT_TOTAL:
            DeterminePeakToTotal(&d.energy);
            d.Ntot = v;
            d.N = v * d.energy.peakToTotal;
            break;
        case BP3_IF_NT_PEAK:
            DeterminePeakToTotal(&d.energy);
            if (!(d.energy.peakToTotal > 0.0)) {
                Refuse(KeyOf(row), "the interface defect has no peak-to-total ratio");
                break;
            }
            d.N = v;
            d.Ntot = v / d.energy.peakToTotal;
            break;
        case BP3_IF_EKAR:
            d.energy.Ekar = v;
            DeterminePeakToTotal(&d.energy);
            d.N = d.Ntot * d.energy.peakToTotal;
            break;
        case BP3_IF_M_E:
        case BP3_IF_M_H:
            d.tunnelingToTrap = 1;
            parameterset1.conv.Tunneliface_allowed = 1;
            (row.label3 == BP3_IF_M_E ? d.relativeElectronMass : d.relativeHoleMass) = v;
            break;
        case BP3_IF_TUNNEL: d.tunnelingToTrap = static_cast<int>(v); break;
        default: break;
        }
        return 0;
    }
    switch (row.label2) {
    case BP2_MASS_E_IF:
    case BP2_MASS_H_IF:
        f.intrabandTunneling = 1;
        parameterset1.conv.Tunnelintraband_allowed = 1;
        (row.label2 == BP2_MASS_E_IF ? f.relativeElectronMass : f.relativeHoleMass) = v;
        break;
    case BP2_TUNNEL_IF: f.intrabandTunneling = static_cast<int>(v); break;
    default: break;
    }
    return 0;
}

int ChangeIllumination(BatchParameter& row, double v)
{
    const BatchParameterKey key = KeyOf(row);
    const bool initial = key.label4 == BP4_INITIAL_WP;
    const WorkPointControls c = Controls(initial);
    auto lightOn = [&] { SetCtrlVal(c.panel, c.dark, 0); };
    switch (key.label2) {
    case BP2_DARK: SetCtrlVal(c.panel, c.dark, static_cast<int>(v)); break;
    case BP2_SIDE:
        // The initial state takes its side from the action panel: there is no side of its own to set.
        if (initial) {
            Refuse(key, "the initial working point is lit from the side of the action panel");
            break;
        }
        lightOn();
        SetCtrlVal(actiepanelhandle, PANEL_ACTIE_ILLUMINATIONSIDE, static_cast<int>(v));
        break;
    case BP2_ND_FILTER:
        if (!(v >= 0.0) || !std::isfinite(v)) {
            Refuse(key, Fmt("%s<a neutral density of %f[p3e2]", v));
            break;
        }
        lightOn();
        SetCtrlVal(c.panel, c.nd, v);
        SetCtrlVal(c.panel, c.transmission, 100.0 * std::pow(10.0, -v));
        break;
    case BP2_ND_TRANSMISSION:
        // The key's value is a transmission fraction; the panel shows it in percent.
        if (!(v > 0.0 && v <= 1.0)) {
            Refuse(key, Fmt("%s<a filter transmission of %f[p3e2] (a fraction above 0 and at most 1 is needed)", v));
            break;
        }
        lightOn();
        SetCtrlVal(c.panel, c.nd, -std::log10(v));
        SetCtrlVal(c.panel, c.transmission, 100.0 * v);
        break;
    case BP2_CUTOFF:
        lightOn();
        if (key.label3 == BP3_CUTOFF_ON) {
            SetCtrlVal(c.panel, c.cutoff, static_cast<int>(v));
        } else if (key.label3 == BP3_SHORT_LAMBDA) {
            SetCtrlVal(c.panel, c.cutoff, 1);
            const double other = CtrlD(c.panel, c.longCut);
            SetCtrlVal(c.panel, c.shortCut, std::fabs(other - v) < 1e-4 ? v - 1.0 : v);
        } else if (key.label3 == BP3_LONG_LAMBDA) {
            SetCtrlVal(c.panel, c.cutoff, 1);
            const double other = CtrlD(c.panel, c.shortCut);
            SetCtrlVal(c.panel, c.longCut, std::fabs(other - v) < 1e-4 ? v + 1.0 : v);
        }
        break;
    case BP2_MONOCHROMATOR: {
        // The key's units are per cm2; the generation record keeps per m2.
        GenerationParameters& g = initial ? secondgeneratieparameters : generatieparameters;
        if (key.label3 == BP3_PHOTON_FLUX) {
            g.qeMode = 1;
            g.qePhotons = v * kPerSquareCentimetreToPerSquareMetre;
        } else if (key.label3 == BP3_PHOTON_POWER) {
            g.qeMode = 0;
            g.qePower = v * kPerSquareCentimetreToPerSquareMetre;
        }
        break;
    }
    case BP2_ATTENUATION:
        lightOn();
        SetCtrlVal(c.panel, c.attenuation, v);
        break;
    case BP2_SPECTRUM_FILE:
    case BP2_GENERATION_FILE: {
        const bool spectrum = key.label2 == BP2_SPECTRUM_FILE;
        std::string path, name;
        if (!FileEntry(row, v, spectrum ? FILEKIND_SPECTRUM : FILEKIND_GENERATION, path, &name)) break;
        WorkPoint& w = initial ? secondwp : wp;
        (spectrum ? w.spectrumFile : w.generationFile) = path;
        (spectrum ? w.spectrumName : w.generationName) = name;
        break;
    }
    default: break;
    }
    return 0;
}

int ChangeTunnelling(const BatchParameter& row, double v)
{
    ConvergenceParameters& c = parameterset1.conv;
    const int on = static_cast<int>(v);
    switch (row.label2) {
    case BP2_TUNNEL_BTOB: c.TunnelBtoB_allowed = on; break;
    case BP2_TUNNEL_INTRABAND: c.Tunnelintraband_allowed = on; break;
    case BP2_TUNNEL_IFACE: c.Tunneliface_allowed = on; break;
    case BP2_TUNNEL_CONTACT_ALL: c.Tunnelcontact_allowed = on; break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading.

double ReadBulkDefect(const BatchParameterKey& key, const LayerParameters& layer)
{
    const auto& defect = layer.srh[key.label2];
    const BulkRecombinationParameters& level = defect[LevelOf(key.label4)];
    const BulkRecombinationParameters& first = defect[0];
    switch (key.label3) {
    case BP3_SIGMA_N: return level.sigma_n;
    case BP3_SIGMA_P: return level.sigma_p;
    case BP3_ET: return level.energy.Et;
    case BP3_NT_TOTAL: return GetParaFromProfile(first.Nt, key.label4);
    case BP3_NT_PEAK: {
        Profile copy = first.Nt;
        ConvertTotalProfile_to_PeakProfile(copy, first.energy.peakToTotal);
        return GetParaFromProfile(copy, key.label4);
    }
    case BP3_EKAR: return first.energy.Ekar;
    case BP3_OPT_N_E: return level.optCaptElectrons.n;
    case BP3_OPT_M_E: return level.optCaptElectrons.mRatio;
    case BP3_OPT_FIELD_E: return level.optCaptElectrons.EeffRatio;
    case BP3_OPT_CUTOFF_E: return level.optCaptElectrons.Emax;
    case BP3_OPT_N_H: return level.optCaptHoles.n;
    case BP3_OPT_M_H: return level.optCaptHoles.mRatio;
    case BP3_OPT_FIELD_H: return level.optCaptHoles.EeffRatio;
    case BP3_OPT_CUTOFF_H: return level.optCaptHoles.Emax;
    default: return 0.0;
    }
}

double ReadLayer(const BatchParameterKey& key)
{
    LayerParameters& layer = zonnecel.layer[key.label1];
    const MaterialParameters& m = layer.material;
    if (IsBulkDefect(key.label2)) return ReadBulkDefect(key, layer);
    switch (key.label2) {
    case BP2_ABS_A_PUREA: return m.absorption.A_pureA;
    case BP2_ABS_B_PUREA: return m.absorption.B_pureA;
    case BP2_ABS_A_PUREB: return m.absorption.A_pureB;
    case BP2_ABS_B_PUREB: return m.absorption.B_pureB;
    case BP2_COMPOSITION:
        return GetParaFromProfile(layer.composition, layer.composition.law == 11 ? BP4_RIGHT : key.label4);
    case BP2_TUNNEL_LAYER: return m.tunnelingInLayer;
    case BP2_THICKNESS: return m.thickness;
    case BP2_META1:
    case BP2_META2: {
        const MetaStableDefectParameters& t = layer.metadefect[key.label2 - BP2_META1];
        switch (key.label3) {
        case BP3_META_E_EE: return t.Eact_EE;
        case BP3_META_E_HC: return t.Eact_HC;
        case BP3_META_E_EC: return t.Eact_EC;
        case BP3_META_E_HE: return t.Eact_HE;
        case BP3_META_E_TR: return t.Eact_TR;
        case BP3_META_NT: return GetParaFromProfile(t.Ntotal, key.label4);
        default: return t.allowmeta;
        }
    }
    default: break;
    }
    if (const Profile* p = LayerProfile(layer, key.label2)) return GetParaFromProfile(*p, key.label4);
    return 0.0;
}

double ReadContact(const BatchParameterKey& key, const ContactParameters& c)
{
    switch (key.label2) {
    case BP2_SN: return c.Sn;
    case BP2_SP: return c.Sp;
    case BP2_WORKFUNCTION: return c.Fi_m;
    case BP2_FILTER: return c.filterValue;
    case BP2_FILTER_COMPLEMENT: return 1.0 - c.filterValue;
    case BP2_MASS_E_CONTACT: return c.relativeElectronMass;
    case BP2_MASS_H_CONTACT: return c.relativeHoleMass;
    case BP2_TUNNEL_CONTACT: return c.tunnelingToContact;
    default: return 0.0;
    }
}

double ReadInterface(const BatchParameterKey& key, const InterfaceParameters& f)
{
    if (IsIfDefect(key.label2)) {
        const InterfaceRecombinationParameters& d = f.ifdefect[key.label2 - BP2_IFDEFECT1];
        switch (key.label3) {
        case BP3_IF_SIGMA_N: return d.sigma_nright;
        case BP3_IF_SIGMA_P: return d.sigma_pright;
        case BP3_IF_ET: return d.energy.Et;
        case BP3_IF_NT_TOTAL: return d.Ntot;
        case BP3_IF_NT_PEAK: return d.N;
        case BP3_IF_EKAR: return d.energy.Ekar;
        case BP3_IF_M_E: return d.relativeElectronMass;
        case BP3_IF_M_H: return d.relativeHoleMass;
        case BP3_IF_TUNNEL: return d.tunnelingToTrap;
        default: return 0.0;
        }
    }
    switch (key.label2) {
    case BP2_MASS_E_IF: return f.relativeElectronMass;
    case BP2_MASS_H_IF: return f.relativeHoleMass;
    case BP2_TUNNEL_IF: return f.intrabandTunneling;
    default: return 0.0;
    }
}

double ReadIllumination(const BatchParameterKey& key)
{
    const bool initial = key.label4 == BP4_INITIAL_WP;
    const WorkPointControls c = Controls(initial);
    switch (key.label2) {
    case BP2_DARK: return CtrlI(c.panel, c.dark);
    case BP2_SIDE: return CtrlI(actiepanelhandle, PANEL_ACTIE_ILLUMINATIONSIDE);
    case BP2_ND_FILTER: return CtrlD(c.panel, c.nd);
    case BP2_ND_TRANSMISSION: return CtrlD(c.panel, c.transmission) / 100.0;
    case BP2_CUTOFF:
        if (key.label3 == BP3_CUTOFF_ON) return CtrlI(c.panel, c.cutoff);
        if (key.label3 == BP3_SHORT_LAMBDA) return CtrlD(c.panel, c.shortCut);
        if (key.label3 == BP3_LONG_LAMBDA) return CtrlD(c.panel, c.longCut);
        return 0.0;
    case BP2_MONOCHROMATOR: {
        const GenerationParameters& g = initial ? secondgeneratieparameters : generatieparameters;
        if (key.label3 == BP3_PHOTON_FLUX) return g.qePhotons / kPerSquareCentimetreToPerSquareMetre;
        if (key.label3 == BP3_PHOTON_POWER) return g.qePower / kPerSquareCentimetreToPerSquareMetre;
        return 0.0;
    }
    case BP2_ATTENUATION: return CtrlD(c.panel, c.attenuation);
    default: return 0.0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int BatchKeyWordToBP_constant(const std::string& text, int level)
{
    int n = 0;
    const KeyWord* t = Table(level, &n);
    for (int i = 0; i < n; ++i)
        if (BeginsWith(text, t[i].word)) return t[i].code;
    return -1;
}

void BP_constantToBatchKeyWord(int code, int level, std::string& out)
{
    int n = 0;
    const KeyWord* t = Table(level, &n);
    if (t == nullptr) return;
    if (code == -1) {
        out = "nihil";
        return;
    }
    for (int i = 0; i < n; ++i)
        if (t[i].code == code && !t[i].readOnly) {
            out = t[i].word;
            return;
        }
    // Level 1 has no written keyword of its own for 24 but the long form.
    if (level == 1 && code == BP1_INITIAL_WP) {
        out = "initial workingpoint";
        return;
    }
    out = Fmt("%s<invalid BP%i_constant (should not occur)", level);
}

std::string BP_constantToBatchKeyWord(int code, int level)
{
    std::string s;
    BP_constantToBatchKeyWord(code, level, s);
    return s;
}

const int* BatchKeyCodes(int level, int* count)
{
    static int codes[4][80];
    static int counts[4] = {-1, -1, -1, -1};
    if (level < 1 || level > 4) {
        *count = 0;
        return nullptr;
    }
    int& c = counts[level - 1];
    if (c < 0) {
        c = 0;
        int n = 0;
        const KeyWord* t = Table(level, &n);
        if (level == 1) codes[0][c++] = -1;
        for (int i = 0; i < n; ++i)
            if (!t[i].readOnly) codes[level - 1][c++] = t[i].code;
        if (level == 1) codes[0][c++] = BP1_INITIAL_WP;
    }
    *count = c;
    return codes[level - 1];
}

BatchParameterKey KeyOf(const BatchParameter& row) { return {row.label1, row.label2, row.label3, row.label4}; }

void SetKey(BatchParameter& row, const BatchParameterKey& key)
{
    row.label1 = key.label1;
    row.label2 = key.label2;
    row.label3 = key.label3;
    row.label4 = key.label4;
}

void SetBatchParaInProfile(Profile& profile, double value, const BatchParameter& row)
{
    int part = row.label4;
    if (profile.law == 0) part = profile.gradedOn == 1 ? BP4_LEFT : BP4_PURE_A;
    if (profile.law == 12 || part == BP4_GRADING_FILE) {
        std::string path;
        if (!FileEntry(row, value, FILEKIND_GRADING, path)) return;
        profile.gradingFile = path;
        profile.law = 12;
        profile.fileState = 0;
        return;
    }
    switch (part) {
    case BP4_PURE_B: profile.valueB = value; break;
    case BP4_PAR3: profile.par1 = value; break;
    case BP4_PAR4: profile.par2 = value; break;
    case BP4_PAR5: profile.par3 = value; break;
    case BP4_LEFT: profile.left = value; break;
    case BP4_RIGHT: profile.right = value; break;
    default: profile.valueA = value; break;
    }
}

double GetParaFromProfile(const Profile& profile, int part)
{
    if (profile.law == 0) part = profile.gradedOn == 1 ? BP4_LEFT : BP4_PURE_A;
    switch (part) {
    case BP4_PURE_B: return profile.valueB;
    case BP4_PAR3: return profile.par1;
    case BP4_PAR4: return profile.par2;
    case BP4_PAR5: return profile.par3;
    case BP4_LEFT: return profile.left;
    case BP4_RIGHT: return profile.right;
    case BP4_GRADING_FILE: return 0.0;
    default: return profile.valueA;
    }
}

int ChangeValue(BatchParameter& row, double v)
{
    const BatchParameterKey key = KeyOf(row);
    const int a = actiepanelhandle;
    const bool initial = key.label4 == BP4_INITIAL_WP;
    if (!std::isfinite(v)) {
        Refuse(key, "the value is not a number");
        return 0;
    }
    if (IsLayer(key.label1)) return ChangeLayer(row, v);
    if (IsInterface(key.label1)) return ChangeInterface(row, zonnecel.interface[key.label1 - BP1_INTERFACE1], v);
    switch (key.label1) {
    case BP1_LEFT_CONTACT: return ChangeContact(row, zonnecel.leftContact, v);
    case BP1_RIGHT_CONTACT: return ChangeContact(row, zonnecel.rightContact, v);
    case BP1_RFRONT:
        Rfront = v;
        Tfront = 1.0 - v;
        return 0;
    case BP1_TFRONT:
        Tfront = v;
        Rfront = 1.0 - v;
        return 0;
    case BP1_TEMPERATURE:
        if (!(v > 0.0)) {
            Refuse(key, Fmt("%s<a temperature of %f[p3e2] K", v));
            return 0;
        }
        SetCtrlVal(initial ? secondwppanelhandle : a, initial ? PANEL_SECONDWP_TEMPERATURE : PANEL_ACTIE_TEMPERATURE,
                   v);
        return 0;
    case BP1_VOLTAGE:
        if (initial) {
            SetCtrlVal(secondwppanelhandle, PANEL_SECONDWP_VOLTAGE, v);
            return 0;
        }
        SetCtrlVal(a, PANEL_ACTIE_VOLTAGE, v);
        return 1;
    case BP1_FREQUENCY:
        SetCtrlVal(a, PANEL_ACTIE_FREQUENCY, v);
        return 1;
    case BP1_RS:
        SetCtrlVal(a, PANEL_ACTIE_SERIESON, 1);
        SetCtrlVal(a, PANEL_ACTIE_RS, v);
        return 1;
    case BP1_RSH:
    case BP1_GSH: {
        const int control = key.label1 == BP1_RSH ? PANEL_ACTIE_RSH : PANEL_ACTIE_GSH;
        SetCtrlVal(a, PANEL_ACTIE_SHUNTON, 1);
        SetCtrlVal(a, control, v);
        Rsh_Gsh(a, control, EVENT_COMMIT, nullptr, 0, 0);
        return 1;
    }
    case BP1_ILLUMINATION: return ChangeIllumination(row, v);
    case BP1_INITIAL_WP: {
        std::string path;
        if (!FileEntry(row, v, FILEKIND_WORKPOINT, path)) return 0;
        if (batchKeyHooks.readInitialWorkPointFile)
            batchKeyHooks.readInitialWorkPointFile(path);
        else
            Refuse(key, "initial working-point files cannot be read in this build");
        return 0;
    }
    case BP1_TUNNELPROCESSES: return ChangeTunnelling(row, v);
    default: return 0;
    }
}

double BP_To_Value(const BatchParameterKey& key)
{
    const int a = actiepanelhandle;
    const bool initial = key.label4 == BP4_INITIAL_WP;
    if (IsLayer(key.label1)) return ReadLayer(key);
    if (IsInterface(key.label1)) return ReadInterface(key, zonnecel.interface[key.label1 - BP1_INTERFACE1]);
    switch (key.label1) {
    case BP1_LEFT_CONTACT: return ReadContact(key, zonnecel.leftContact);
    case BP1_RIGHT_CONTACT: return ReadContact(key, zonnecel.rightContact);
    case BP1_RFRONT: return Rfront;
    case BP1_TFRONT: return Tfront;
    case BP1_TEMPERATURE:
        return CtrlD(initial ? secondwppanelhandle : a, initial ? PANEL_SECONDWP_TEMPERATURE : PANEL_ACTIE_TEMPERATURE);
    case BP1_VOLTAGE:
        return CtrlD(initial ? secondwppanelhandle : a, initial ? PANEL_SECONDWP_VOLTAGE : PANEL_ACTIE_VOLTAGE);
    case BP1_FREQUENCY: return CtrlD(a, PANEL_ACTIE_FREQUENCY);
    case BP1_RS: return CtrlD(a, PANEL_ACTIE_RS);
    case BP1_RSH: return CtrlD(a, PANEL_ACTIE_RSH);
    case BP1_GSH: return CtrlD(a, PANEL_ACTIE_GSH);
    case BP1_ILLUMINATION: return ReadIllumination(key);
    case BP1_TUNNELPROCESSES: {
        const ConvergenceParameters& c = parameterset1.conv;
        switch (key.label2) {
        case BP2_TUNNEL_BTOB: return c.TunnelBtoB_allowed;
        case BP2_TUNNEL_INTRABAND: return c.Tunnelintraband_allowed;
        case BP2_TUNNEL_IFACE: return c.Tunneliface_allowed;
        case BP2_TUNNEL_CONTACT_ALL: return c.Tunnelcontact_allowed;
        default: return 0.0;
        }
    }
    default: return 0.0;
    }
}

double BP_To_Value(const BatchParameter& row) { return BP_To_Value(KeyOf(row)); }

double GetParaValue(const BatchParameter& row, int i)
{
    const int n = row.numberOfSteps;
    const double s = row.startvalue, e = row.stopvalue;
    if (i < 0 || i >= n || n < 2) return s;
    if (row.logarithmic == 1 && (s <= 0.0 || e <= 0.0)) return s;
    if (row.valuesAreFileNames == 1) return i;
    if (row.fromList == 1) return i < static_cast<int>(row.valuelist.size()) ? row.valuelist[i] : s;
    if (row.logarithmic == 0) return (s * (n - 1 - i) + i * e) / (n - 1);
    return s * std::pow(e / s, static_cast<double>(i) / (n - 1));
}

int KeyTakesFile(const BatchParameterKey& k)
{
    if (k.label1 == BP1_INITIAL_WP) return 1;
    if (IsLayer(k.label1)) {
        if (k.label2 == BP2_ABSFILE_A || k.label2 == BP2_ABSFILE_B || k.label2 == BP2_COMPOSITION_FILE ||
            k.label2 == BP2_MATERIAL_FILE)
            return 1;
        if (IsBulkDefect(k.label2) && (k.label3 == BP3_OPTFILE_N || k.label3 == BP3_OPTFILE_P)) return 1;
        if (k.label4 == BP4_GRADING_FILE) return 1;
        return 0;
    }
    if (k.label1 == BP1_LEFT_CONTACT || k.label1 == BP1_RIGHT_CONTACT) return k.label2 == BP2_FILTER_FILE;
    if (k.label1 == BP1_ILLUMINATION) return k.label2 == BP2_SPECTRUM_FILE || k.label2 == BP2_GENERATION_FILE;
    return 0;
}

int KeyIsSwitch(const BatchParameterKey& k)
{
    if (IsLayer(k.label1))
        return k.label2 == BP2_TUNNEL_LAYER ||
               ((k.label2 == BP2_META1 || k.label2 == BP2_META2) && (k.label3 < 32 || k.label3 > 37));
    if (k.label1 == BP1_LEFT_CONTACT || k.label1 == BP1_RIGHT_CONTACT) return k.label2 == BP2_TUNNEL_CONTACT;
    if (IsInterface(k.label1)) return k.label2 == BP2_TUNNEL_IF || (IsIfDefect(k.label2) && k.label3 == BP3_IF_TUNNEL);
    if (k.label1 == BP1_ILLUMINATION)
        return k.label2 == BP2_DARK || k.label2 == BP2_SIDE || (k.label2 == BP2_CUTOFF && k.label3 == BP3_CUTOFF_ON);
    if (k.label1 == BP1_TUNNELPROCESSES) return k.label2 >= BP2_TUNNEL_BTOB && k.label2 <= BP2_TUNNEL_CONTACT_ALL;
    return 0;
}
