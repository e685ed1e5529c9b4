// The overview of graded variables, and the recorder's "cell definition" profiles: every value is
// the normalised material array of the solution converted back to the unit the device is entered
// in (the 300 K values of the temperature-scaled densities of states, velocities and mobilities).
#include "batch/celldef.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "batch/recorder.h"
#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/defects.h"
#include "model/generation_record.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "model/remarks.h"
#include "model/version.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/resultout.h"

namespace {

// The scales that turn a normalised array of the solution back into user units.
struct Scales {
    // L, D and v are SI scales; the factors that turn metres into centimetres are applied where
    // the profiles are formed.
    double L = 1.0, D = 1.0, v = 1.0, Vt = kThermalEnergy300;
    double t = 1.0, s = 1.0;   // T / 300 and its square root
    // One density scale per layer, which is why densities and recombination coefficients cannot be
    // converted with a single factor for the whole mesh.
    std::array<double, MAX_LAYERS> Ni{};
};

// Requires cv.cp to be set; CellDefinitionProfile checks that before calling.
Scales ScalesOf(const CalculationVariables& cv)
{
    Scales k;
    const CalculationParameters& cp = *cv.cp;
    k.L = cp.scales.length;
    k.D = cp.scales.diffusion;
    k.v = cp.scales.velocity;
    // Without a positive Vt the thermal energy kT stands in for it.
    k.Vt = cp.Vt > 0.0 ? cp.Vt : cp.kT;
    // The temperature the arrays were formed at: the one of their normalisation.
    k.t = cp.kT > 0.0 ? cp.kT / kThermalEnergy300 : 1.0;
    k.s = std::sqrt(k.t);
    k.Ni = cp.scales.density;
    return k;
}

// Takes the smaller of the mesh's and the parameters' layer counts, so that a layer index below
// the result is valid for both, then limits it to the array size.
int Layers(const CalculationVariables& cv)
{
    return std::clamp(std::min(cv.mesh.n_layers, cv.cp->number_of_layers), 0, MAX_LAYERS);
}

// Points of layer L within the mesh: [first, last].
bool LayerRange(const CalculationVariables& cv, int L, int& first, int& last)
{
    // The last point is also limited to the mesh size, so each index in the range fits an output
    // of N values. False means an empty range, and the caller skips the layer.
    first = std::max(cv.mesh.first_point[L], 0);
    last = std::min(cv.mesh.last_point[L], std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS) - 1);
    return first <= last;
}

// Density of defect d (level 0) of layer L at its middle energy point, divided by the peak-to-total
// ratio of its distribution: the total density / N_i at each point of the layer; 0 without it.
void DefectDensity(const CalculationVariables& cv, int L, int d, std::vector<double>& out)
{
    // The early returns leave out untouched, so "0 without it" holds because the caller passes a
    // zeroed vector, which must have one value per mesh point.
    int first = 0, last = -1;
    if (!LayerRange(cv, L, first, last)) return;
    const CalculationParameters& cp = *cv.cp;
    if (d < 0 || d >= std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS)) return;
    const BulkRecombinationParameters& level = cp.srh[L][d][0];
    const auto& records = cv.rdata[L][d][0];
    if (records.empty()) return;
    const int energies = level.energy.distribution == ENERGYDISTR_SINGLE ? 1 : std::max(cp.defectdiscretisations, 1);
    // With 5 energy points the middle index is 2; a single level uses index 0. The limit by the
    // number of records covers a defect stored with fewer energies than the setting asks for.
    const int middle = std::min(energies == 1 ? 0 : energies / 2, static_cast<int>(records.size()) - 1);
    // A missing or non-positive ratio counts as 1, which avoids a division by zero and leaves the
    // density as stored.
    const double ratio = level.energy.peakToTotal > 0.0 ? level.energy.peakToTotal : 1.0;
    for (int j = first; j <= last; ++j) out[j] = records[middle].Nt[j] / ratio;
}

// The energy of level v of defect d above the valence band at each point of layer L (eV).
void DefectEnergy(const CalculationVariables& cv, int L, int d, int v, std::vector<double>& out)
{
    int first = 0, last = -1;
    if (!LayerRange(cv, L, first, last)) return;
    const CalculationParameters& cp = *cv.cp;
    // The level is checked against the number of levels held by level 0 of the defect. An unused
    // defect or level leaves its points at the caller's value.
    if (d < 0 || d >= std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS) || v < 0 || v >= MAX_DEFECT_LEVELS ||
        v >= std::clamp(cp.srh[L][d][0].numberOfLevels, 0, MAX_DEFECT_LEVELS))
        return;
    const EnergyType& e = cp.srh[L][d][v].energy;
    for (int j = first; j <= last; ++j) {
        const double Eg = cv.mat.Eg_x[j];
        // Brings the three references to one zero, the valence band, with Ei taken at mid-gap. For
        // a gap of 1.2 eV, 0.1 above Ei gives 0.7 and 0.3 below EC gives 0.9. The gap is read per
        // point, so in a graded layer the result can vary although Et is constant.
        out[j] = e.energyReference == 1 ? e.Et + 0.5 * Eg : e.energyReference == 2 ? Eg - e.Et : e.Et;
    }
}

// Maps a recorded process code to its activation-energy array; null for other codes, which the
// caller must handle.
const PointValues* ActivationArray(const MetaRecData& m, int process)
{
    switch (process) {
    case 20: return &m.Eact_TR;
    case 21: return &m.Eact_EC;
    case 22: return &m.Eact_EE;
    case 23: return &m.Eact_HC;
    case 24: return &m.Eact_HE;
    default: return nullptr;
    }
}

}  // namespace

// Returns either one value per mesh point or an empty vector when the item cannot be used or its
// code is unknown. Callers rely on that difference: empty means no profile, while zeros are
// values. Points that no handled layer covers stay 0.
std::vector<double> CellDefinitionProfile(const CalculationVariables& cv, const RecorderParameter& it)
{
    if (cv.cp == nullptr || it.rectype != REC_CELLDEF || !RecordItemUsable(it)) return {};
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const Scales k = ScalesOf(cv);
    const PointMaterial& m = cv.mat;
    std::vector<double> out(static_cast<std::size_t>(N), 0.0);
    const int layers = Layers(cv);
    // A per-layer conversion of a normalised array: value x f(N_i of the point's layer).
    const auto perLayer = [&](const PointValues& a, auto factor) {
        // The factor is formed once per layer from that layer's density scale. Should two ranges
        // share a point, the later layer's value stays.
        for (int L = 0; L < layers; ++L) {
            int first = 0, last = -1;
            if (!LayerRange(cv, L, first, last)) continue;
            const double f = factor(k.Ni[L]);
            for (int j = first; j <= last; ++j) out[j] = a[j] * f;
        }
    };
    const auto plain = [&](const PointValues& a, double f) {
        for (int j = 0; j < N; ++j) out[j] = a[j] * f;
    };
    // (T/300) to the power 1.5, the temperature law of the densities of states. For T/300 = 1.44
    // the root is 1.2 and this is 1.728.
    const double ts = k.t * k.s;
    switch (it.recprop) {
    case 130: plain(cv.mesh.y, 1.0); break;
    case 131: plain(m.Eg_x, 1.0); break;
    case 132: plain(m.chi_x, 1.0); break;
    case 133: plain(m.eps_x, 1.0); break;
    // Multiplying by Ni restores the density at the working temperature, and dividing by ts takes
    // it back to 300 K. With Ni = 1.728e22 per cubic metre and a stored 1000, T/300 = 1.44 gives
    // 1.728e19 and then 1e19 per cubic centimetre.
    case 134: perLayer(m.Nc_x, [&](double Ni) { return kPerCubicMetreToPerCubicCentimetre * Ni / ts; }); break;
    case 135: perLayer(m.Nv_x, [&](double Ni) { return kPerCubicMetreToPerCubicCentimetre * Ni / ts; }); break;
    // The 100 turns m/s into cm/s; dividing by the root of T/300 returns the thermal velocity to
    // its 300 K value.
    case 136: plain(m.vth_n_x, 100.0 * k.v / k.s); break;
    case 137: plain(m.vth_p_x, 100.0 * k.v / k.s); break;
    // The solution holds diffusion constants, so the Einstein relation, mobility = D / Vt,
    // recovers the mobility before the root of T/300 is divided out.
    case 138: plain(m.Dn_x, kSquareMetreToSquareCentimetre * k.D / (k.Vt * k.s)); break;
    case 139: plain(m.Dp_x, kSquareMetreToSquareCentimetre * k.D / (k.Vt * k.s)); break;
    case 140: plain(m.m_e_x, 1.0); break;
    case 141: plain(m.m_h_x, 1.0); break;
    case 142: perLayer(m.Nd_x, [](double Ni) { return kPerCubicMetreToPerCubicCentimetre * Ni; }); break;
    case 143: perLayer(m.Na_x, [](double Ni) { return kPerCubicMetreToPerCubicCentimetre * Ni; }); break;
    case 144: perLayer(m.doping_x, [](double Ni) { return kPerCubicMetreToPerCubicCentimetre * Ni; }); break;
    // The rate scale is D Ni / L^2 and the radiative rate holds two densities, which leaves D /
    // (Ni L^2) as the scale of the coefficient.
    case 146: perLayer(m.K_rad_x, [&](double Ni) { return kCubicMetreToCubicCentimetre * k.D / (Ni * k.L * k.L); }); break;
    // Three densities enter an Auger rate, one more than for the radiative one, hence the second
    // division by Ni.
    case 147: perLayer(m.c_n_auger_x, [&](double Ni) { return kSixthPowerMetreToCentimetre * k.D / (Ni * Ni * k.L * k.L); }); break;
    case 148: perLayer(m.c_p_auger_x, [&](double Ni) { return kSixthPowerMetreToCentimetre * k.D / (Ni * Ni * k.L * k.L); }); break;
    case 145:
    case 149:
    case 150: {
        const bool all = it.reclayer == REC_LAYER_ALL;
        for (int L = 0; L < layers; ++L) {
            // A request for one layer leaves the points of the others at 0.
            if (!all && L != it.reclayer) continue;
            int first = 0, last = -1;
            if (!LayerRange(cv, L, first, last)) continue;
            // Handled before the metastable test, so here the defect number is taken as an
            // ordinary index; DefectEnergy leaves 0 where the layer has no such defect or level.
            if (it.recprop == 149) {
                DefectEnergy(cv, L, it.defect, it.reclevel, out);
                continue;
            }
            // Numbers from REC_DEFECT_METADEFECT1 on are metastable transitions, stored apart from
            // the ordinary defects and indexed from that code.
            if (it.defect >= REC_DEFECT_METADEFECT1) {
                const MetaRecData& meta = cv.mrdata[L][it.defect - REC_DEFECT_METADEFECT1];
                // Over all layers a layer without the transition in use takes 0.
                if (all && !(cv.mrdata_built[L][it.defect - REC_DEFECT_METADEFECT1] && meta.active)) continue;
                // A transition never built holds no values: 0 as for one built empty.
                const auto at = [](const PointValues& a, int j) { return j < int(a.size()) ? a[j] : 0.0; };
                if (it.recprop == 145) {
                    for (int j = first; j <= last; ++j) out[j] = kPerCubicMetreToPerCubicCentimetre * at(meta.Nt, j) * k.Ni[L];
                } else if (const PointValues* a = ActivationArray(meta, it.reclevel)) {
                    for (int j = first; j <= last; ++j) out[j] = at(*a, j);
                } else {
                    // A process code without an array gives -10 over the layer, not 0.
                    for (int j = first; j <= last; ++j) out[j] = -10.0;
                }
                continue;
            }
            // Activation energies exist for transitions alone, so property 150 asked of an
            // ordinary defect leaves 0.
            if (it.recprop != 145) continue;
            // A fresh zeroed buffer for each layer: where the defect is absent, DefectDensity
            // writes nothing and the layer comes out as 0.
            std::vector<double> nt(static_cast<std::size_t>(N), 0.0);
            DefectDensity(cv, L, it.defect, nt);
            for (int j = first; j <= last; ++j) out[j] = kPerCubicMetreToPerCubicCentimetre * nt[j] * k.Ni[L];
        }
        break;
    }
    default: return {};
    }
    return out;
}

// One entry for two jobs: storing the requested profiles in the present step of a recording, or
// printing the table to the window or a file. The result is 0 on each path, including refused
// arguments, so it cannot serve as a success flag.
int recceldef_naar_file(int mode, int file, CalculationVariables* cv, RecordResults* record, DataListElement* element)
{
    if (mode != CELLDEF_MODE_WINDOW && mode != CELLDEF_MODE_FILE && mode != CELLDEF_MODE_RECORD) return 0;
    if (cv == nullptr || cv->cp == nullptr) return 0;
    const int N = std::clamp(cv->mesh.n_points, 0, MAX_MESH_POINTS);

    if (mode == CELLDEF_MODE_RECORD) {
        (void)element;
        // The step must already have been added to the record; an index outside the list stores
        // nothing.
        if (record == nullptr || record->currentstep < 0 ||
            record->currentstep >= static_cast<int>(record->recordsteps.size()))
            return 0;
        RecordStep& step = record->recordsteps[static_cast<std::size_t>(record->currentstep)];
        step.meshx.assign(cv->mesh.x_um.begin(), cv->mesh.x_um.begin() + N);
        const Recorder& def = record->recorddef;
        for (int i = 0; i < def.nrp; ++i) {
            const RecorderParameter& it = def.rp[static_cast<std::size_t>(i)];
            if (it.rectype != REC_CELLDEF || it.recprop < 130 || it.recprop > 150) continue;
            const int slot = RecordProfileSlot(it);
            if (slot < 0) continue;
            const std::vector<double> v = CellDefinitionProfile(*cv, it);
            // An item without a profile leaves its slot as it was, rather than storing an empty
            // array over it.
            if (v.empty()) continue;
            // The factor is 1 because the profile is already in user units.
            assignRecordData(static_cast<int>(v.size()), v.data(), 1.0, step.profiles[slot]);
        }
        return 0;
    }

    const int h = file;
    if (mode == CELLDEF_MODE_WINDOW) Cls();
    // Problem name and temperature come from the global working point while the table comes from
    // cv, so the heading fits the table when both belong to the same calculation.
    const WorkPoint& w = wp;
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetVORNAFileDate(w.problemname, month, day, year);
    GetVORNAFileTime(w.problemname, hours, minutes, seconds);
    ResultWriteLine(h, VERSION);
    ResultWriteLine(h, " Overview of graded variables");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "problem definition file :\t");
    ResultWriteLine(h, w.problemname);
    // Printed as day-month-year, although the date call above delivers the month first.
    ResultWriteLine(h, Fmt("last saved: \t%i-%i-%i\tat\t%i:%i:%i", day, month, year, hours, minutes, seconds));
    ResultWriteLine(h, "");
    ResultWriteLine(h, " working point: temperature = \t" + ResultNumber("%f[w6p1]", w.temperature) + "\tK");
    const bool withAbsorption = mode == CELLDEF_MODE_FILE;
    if (withAbsorption)
        ResultWriteLine(h, "rightmost columns of the table: alpha [1/cm] (the wavelength [nm] is in the column header)");
    ResultWriteLine(h, "");

    const GenerationParameters* gp = cv->gp;
    const int W = withAbsorption && gp ? std::clamp(gp->numberOfWavelengths, 0,
                                                    static_cast<int>(gp->wavelengths.size()))
                                       : 0;
    std::string header = "i\tx(\xB5m)\ty\tEg (eV)\tChi (eV)\tNC (1/cm3)\tNV(/cm3)\tmu_n (cm2/Vs)\tmu_p (cm2/Vs)\t"
                         "ND - NA (1/cm3)\tepsilon\tvth_n (cm/s)\tvth_p (cm/s)";
    for (int d = 1; d <= MAX_BULK_DEFECTS; ++d) header += Fmt("\tNt%i (1/cm3)", d);
    header += "\tK_rad (cm3/s)\tAuger C_n (cm6/s)\tAuger C_p (cm6/s)";
    std::string second;
    if (withAbsorption) {
        header += "\tlambda (nm)";
        // Puts the photon energies under the wavelengths: the 13 leading columns, the defect
        // densities and the three coefficients precede that column, so it needs 16 tabs plus one
        // per defect, the last being in the text itself.
        second = std::string(15, '\t') + std::string(MAX_BULK_DEFECTS, '\t') + "\tphoton energy (eV)";
        for (int w2 = 0; w2 < W; ++w2) {
            const double lambda = gp->wavelengths[static_cast<std::size_t>(w2)];
            header += "\t" + ResultNumber("%f[w6p1]", lambda);
            // Photon energy is hc/q over the wavelength, so 620 nm gives about 2 eV. A wavelength
            // that is not positive prints as not-a-number instead of dividing by zero.
            second += "\t" + ResultNumber("%f[w9p4]", lambda > 0.0 ? kHcOverQ / lambda : std::nan(""));
        }
    }
    ResultWriteLine(h, header);
    ResultWriteLine(h, second);

    // The columns, each over the whole mesh, in the order of the header.
    const auto column = [&](int prop, int layer = -1, int defect = -1) {
        return CellDefinitionProfile(*cv, RecorderParameter{REC_CELLDEF, prop, layer, defect, -1});
    };
    const std::vector<double> x(cv->mesh.x_um.begin(), cv->mesh.x_um.begin() + N);
    // The order follows the header, not the property codes: epsilon (133) stands after the net
    // doping (144). A new column must be added at the same place in the header, here and in
    // kFormats, and changes the tab count of the second heading line.
    std::vector<std::vector<double>> columns = {x,           column(130), column(131), column(132), column(134),
                                                column(135), column(138), column(139), column(144), column(133),
                                                column(136), column(137)};
    // One column per possible defect, used or not, to match the header; layers without the defect
    // show 0.
    for (int d = 0; d < MAX_BULK_DEFECTS; ++d) columns.push_back(column(145, REC_LAYER_ALL, d));
    for (int p : {146, 147, 148}) columns.push_back(column(p));
    static const char* const kFormats[] = {"%f[w9p5]",    "%f[w9p5]",    "%f[w9p5]",    "%f[w9p5]",
                                           "%f[w12e2p4]", "%f[w12e2p4]", "%f[w12e2p4]", "%f[w12e2p4]",
                                           "%f[w12e2p4]", "%f[w9p5]",    "%f[w12e2p4]", "%f[w12e2p4]"};
    const int layers = Layers(*cv);
    // Rows are written layer by layer, so a mesh point outside the layer ranges gets no row, and
    // one shared by two ranges would be printed for both.
    for (int L = 0; L < layers; ++L) {
        int first = 0, last = -1;
        if (!LayerRange(*cv, L, first, last)) continue;
        for (int j = first; j <= last; ++j) {
            std::string row = Fmt("%i[w3]", j);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // Formats go by position; the defect and coefficient columns lie beyond the table
                // and take the exponent format.
                const char* format = c < std::size(kFormats) ? kFormats[c] : "%f[w12e2p4]";
                // An empty profile prints as not-a-number, which keeps the later columns under
                // their headings.
                const double v = j < static_cast<int>(columns[c].size()) ? columns[c][static_cast<std::size_t>(j)]
                                                                        : std::nan("");
                row += "\t" + ResultNumber(format, v);
            }
            if (withAbsorption) {
                row += "\talpha (1/cm)";
                const std::vector<double>& alfa = gp->alfa_us[static_cast<std::size_t>(j)];
                // The factor 0.01 turns 1/m into 1/cm: 1e7 prints as 1e5. A point with fewer
                // values than there are wavelengths is filled up with not-a-number, so the rows
                // keep equal length.
                for (int w2 = 0; w2 < W; ++w2)
                    row += "\t" + ResultNumber("%f[w12e2p4]", w2 < static_cast<int>(alfa.size())
                                                                  ? 0.01 * alfa[static_cast<std::size_t>(w2)]
                                                                  : std::nan(""));
            }
            ResultWriteLine(h, row);
        }
    }
    return 0;
}

// Prints the graded variables of the current calculation. When a file is asked for but none is
// opened, control falls through and the table appears in the window instead, without the
// absorption columns.
void ShowGradingData(bool toFile)
{
    const char* title = "Overview of graded variables";
    if (toFile) {
        ResultOutput out = OpenResultOutput(WRITER_MODE_USERFILE, 0, "results", "*.grad",
                                            "Select a file to save grading data", title);
        if (out.open) {
            recceldef_naar_file(CELLDEF_MODE_FILE, out.handle, &currentCalcVars, nullptr, nullptr);
            CloseResultOutput(out);
            // Without this return the table would be written to the window as well.
            return;
        }
    }
    recceldef_naar_file(CELLDEF_MODE_WINDOW, STDIO_WINDOW_HANDLE, &currentCalcVars, nullptr, nullptr);
}
