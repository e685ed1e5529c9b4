/*
 * Writes tables as text to a window, a file or a handle supplied by the caller: generation and
 * recombination profiles, the occupation of defect levels, or the absorption curve of one layer.
 * The two callbacks first check that a calculation exists, then open the output, write a head and
 * the table, and close it. For the profiles the body comes from Calc_Generation, for the
 * occupation from ft_naar_file, which works on an output that is already open. Both callbacks read
 * the shared currentCalcVars, so they show the state it holds at the moment of the call.
 */
#include "results/genfiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "results/panelhandles.h"
#include "model/datalist.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/records.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/genrec.h"
#include "results/header.h"
#include "results/occupation.h"
#include "results/resultout.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"

namespace {

// A legend entry: one or two line breaks, ">", a blank and the text.
void Entry(int handle, const std::string& text, int breaks = 1) {
    // The breaks come before the text, so an entry leaves its own line open and the next entry
    // ends it. The count must not be negative, as it is converted to an unsigned length.
    ResultWriteText(handle, std::string(static_cast<std::size_t>(breaks), '\n') + "> " + text);
}

void GenerationLegend(int handle) {
    Entry(handle, "Geh\tDirect band-to-band excitation of electron-hole pairs by light (this equals zero in dark)");
    Entry(handle, "All following properties are split up per layer, per defect in this layer and per charge state in this defect", 2);
    Entry(handle, "(first index = layer, second index = mechanism, third index = defectlevel (0 is the most positively "
                  "charged and hence the closest to the valence band))");
    Entry(handle, "(IPV = Impurity Photovoltaic Effect)\n");
    Entry(handle, "IPV Gn\tGros IPV electron effect: direct optical excitation from defect to conduction band");
    Entry(handle, "net Gn\tnet electron generation: IPV Gn + thermal generation - thermal recombination");
    Entry(handle, "Gnth\tthermal electron generation (thermal emission of electron from defect to conduction band)");
    Entry(handle, "Rnth\tthermal electron recombination (capture by defect of conduction band electron)");
    Entry(handle, "IPV Gp\tGros IPV hole effect: direct optical excitation from defect to valence band");
    Entry(handle, "net Gp\tnet hole generation: IPV Gp + thermal generation - thermal recombination");
    Entry(handle, "Gpth\tthermal hole generation (thermal emission of hole from defect to valence band)");
    Entry(handle, "Rpth\tthermal hole recombination (capture by defect of valence band hole)");
    // The last entry has not ended its line: the first break does that and the second leaves an
    // empty line before the table.
    ResultWriteText(handle, "\n\n");
}

void OccupationLegend(int handle) {
    Entry(handle, "All following properties are split up per layer and per defect in this layer, per charge state in this "
                  "defect and per energy if there is an energydistribution", 2);
    Entry(handle, "(first index = layer, second index = mechanism, third index = defectlevel (0 is the most positively "
                  "charged and hence the closest to the valence band)), fourth index = energy sub-level");
    Entry(handle, "The charge state of the energylevel is given as well\n\n\n");
}

std::string LastSavedPart(int day, int month, int year, int hours, int minutes, int seconds) {
    // Minutes and seconds are padded with zeros to two digits and the hour is not, as in 9:05:07.
    return Fmt("  last saved: \t%i-%i-%i at %i:%i[w2p0]:%i[w2p0]", day, month, year, hours, minutes, seconds);
}

}  // namespace

// Writes one row per mesh point, with columns for the defect levels and metastable configurations
// of each layer. The handle must be open already and is not closed here. Counts taken from the
// parameters are clamped to the array sizes before they bound a loop, so a bad count cannot index
// past a table.
void ft_naar_file(const CalculationVariables* cvp, int handle) {
    if (handle == 0 || !cvp || !cvp->cp) return;
    const CalculationVariables& cv = *cvp;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    // Both counts limit the loop, because each column needs the defect tables of the parameters as
    // well as the point range of the mesh.
    const int layers = std::clamp(std::min(cp.number_of_layers, m.n_layers), 0, MAX_LAYERS);

    bool listed = false;
    for (int L = 0; L < layers; ++L)
        for (int D = 0; D < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++D) {
            // Level 0 speaks for the whole defect here: its distribution and type are the ones
            // reported.
            if (cp.srh[L][D][0].energy.distribution == ENERGYDISTR_SINGLE) continue;
            // The heading is written just before the first such defect, so a device with only
            // single levels gets neither heading nor list.
            if (!listed) ResultWriteLine(handle, "The energydistribution of the defects which are not single level are:");
            listed = true;
            const int type = std::clamp(cp.srh[L][D][0].type, 0, NDEFECTTYPE - 1);
            ResultWriteLine(handle, Fmt("layer %i, defect %i: %s", L + 1, D + 1, defectTypeStringsSaveAndLoad[type]));
        }

    // Columns are written one row at a time from the tables, so nothing of the size of the whole
    // table is held in memory.
    struct Column {
        std::string title;
        int kind;   // 0 index, 1 position, 2 electrons, 3 holes, 4 metastable acceptor, 5 donor
        // Zero-based indices for the lookup; for kinds 4 and 5, k holds the metastable index
        // instead of a charge level.
        int L, D, k, e;
    };
    // \xB5 is the micro sign as a single Latin-1 byte, and the m that follows is no hex digit, so
    // the escape ends there. Layer 0 in these two columns only keeps the range lookup in the row
    // loop valid.
    std::vector<Column> cols = {{"i", 0, 0, 0, 0, 0}, {"x (\xB5m)", 1, 0, 0, 0, 0}};
    for (int L = 0; L < layers; ++L) {
        for (int D = 0; D < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++D) {
            // At least one level is assumed, so each counted defect takes part in the loop below.
            const int n = std::clamp(cp.srh[L][D][0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
            const int Nsub = SubLevelCount(cv, L, D);
            for (int k = 0; k < n; ++k) {
                const int aard = std::clamp(cp.srh[L][D][k].aard, 0, NDEFLEVTYPE - 1);
                // Every level and sub-level gives an electron and a hole column: 2 levels with 5
                // sub-levels make 20 columns.
                for (int e = 0; e < Nsub; ++e) {
                    // The title counts from 1 while the Column keeps indices from 0, so layer 0,
                    // defect 0, level 1, sub-level 2 is headed 1,1,2,3.
                    const std::string idx = Fmt("%i,%i,%i,%i {%s}", L + 1, D + 1, k + 1, e + 1, deflevTypeStringsSaveAndLoad[aard]);
                    cols.push_back({"f_t(electrons)" + idx, 2, L, D, k, e});
                    cols.push_back({"f_t(holes)" + idx, 3, L, D, k, e});
                }
            }
        }
        // Metastable configurations belong to the layer, not to one of its defects, so they follow
        // after the defect loop.
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            if (!cp.metastable[L][t].allowmeta) continue;
            cols.push_back({Fmt("f_t(metastable acceptor config.)%i,%i", L + 1, t + 1), 4, L, 0, t, 0});
            cols.push_back({Fmt("f_t(metastable donor config.)%i,%i", L + 1, t + 1), 5, L, 0, t, 0});
        }
    }
    std::string line;
    // Long titles are cut to 65 characters. The tab after the last title is matched by one after
    // the last value of each row.
    for (const Column& c : cols) line += c.title.substr(0, 65) + "\t";
    ResultWriteLine(handle, line);
    for (int i = 0; i < N; ++i) {
        line.clear();
        for (const Column& c : cols) {
            double v = 0.0;
            // The occupation functions count points from the start of the layer. With a layer from
            // point 40 to 79, row 45 asks for point 5, while row 20 lies outside and is written as
            // 0.
            const int first = m.first_point[c.L];
            const bool inLayer = i >= first && i <= m.last_point[c.L];
            switch (c.kind) {
            case 0: v = i; break;
            case 1: v = m.x_um[i]; break;
            case 2: v = inLayer ? ft_electrons(i - first, c.L, c.D, c.k, c.e) : 0.0; break;
            case 3: v = inLayer ? ft_holes(i - first, c.L, c.D, c.k, c.e) : 0.0; break;
            case 4: v = inLayer ? ftmeta_acceptor(i - first, c.L, c.k) : 0.0; break;
            case 5: v = inLayer ? ftmeta_donor(i - first, c.L, c.k) : 0.0; break;
            }
            line += ResultNumber("%f[w16p8e2]", v) + "\t";
        }
        ResultWriteLine(handle, line);
    }
}

// Serves both a button and direct calls. An eventData1 of 0 or more is treated as a click and asks
// the user what to write; a negative one selects the kind, and eventData2 is then the handle to
// write to.
int gen_naar_file(int panel, int control, int event, void*, int eventData1, int eventData2) {
    if (event != EVENT_COMMIT) return 0;
    if (!currentCalcVars.cp || currentCalcVars.mesh.n_points <= 0) {
        MessagePopup("Function Save or Show Genreration/Recombination",
                     "No calculation is made yet: nothing to save or to show !");
        return 0;
    }
    // These defaults hold for a click, which always uses the table kind. Occupation is set only
    // from the popup, so a direct call never writes the occupation table.
    int kind = GEN_KIND_TABLE;
    int occupation = 0;
    ResultOutput out;
    if (eventData1 >= 0) {
        const int popup = PanelHandle(PanelId::savegenerationdata);
        InstallPopup(popup);
        int answer = 0;
        // Waits for one of the two buttons of this popup. Other events are passed over, which lets
        // the user set the switch before confirming.
        for (;;) {
            int p = 0, c = 0;
            const int ev = GetUserEvent(1, &p, &c);
            if (ev < 0) break;   // nothing can answer: treated as cancel
            if (p == popup && (c == PANEL_SAVEGENERATIONDATA_CANCEL || c == PANEL_SAVEGENERATIONDATA_CONFIRM)) {
                answer = c;
                break;
            }
        }
        GetCtrlVal(popup, PANEL_SAVEGENERATIONDATA_OCCUPATIONSWITCH, &occupation);
        // The popup is removed before the answer is tested, so that a cancel does not leave it on
        // the screen.
        RemovePopup(popup);
        if (answer != PANEL_SAVEGENERATIONDATA_CONFIRM) return 0;
        // The same popup serves two buttons: the save button leads to a file, whose default name
        // and extension follow the switch, and any other control leads to a window.
        if (control == PANEL_GENERATION_SAVEPROFILES) {
            out = OpenResultOutput(WRITER_MODE_USERFILE, 0, occupation ? "occupation" : "generation",
                                   occupation ? "*.occ" : "*.gen",
                                   "Select a file to save the generation/recombination profiles",
                                   "Function Save or Show Genreration/Recombination");
        } else {
            out = OpenResultOutput(WRITER_MODE_WINDOW, 0, "", "", "", "Function Save or Show Genreration/Recombination");
        }
    } else {
        // -1 gives the table and -2 the G file. Any other negative code is unknown: it gets a line
        // of its own in the head and no legend.
        kind = eventData1 == -1 ? GEN_KIND_TABLE : eventData1 == -2 ? GEN_KIND_GFILE : GEN_KIND_UNKNOWN;
        // A handle that is not an open output (a failed open hands -1) is refused here, so that it
        // never reaches the profile routine, whose negative first argument means "record".
        out = OpenResultOutput(WRITER_MODE_HANDLE, eventData2, "", "", "", "Function Save or Show Genreration/Recombination");
    }
    // Nothing has been written at this point and there is nothing to close, so the callback simply
    // ends.
    if (!out.open) return 0;
    const int h = out.handle;
    const double V = currentCalcVars.V;
    // The general header describes the current element of the results list and is left out when
    // there is none.
    if (pointer_naar_huidige) WriteOutputHeader(h, pointer_naar_huidige, HEADER_GENERATION, 1, 0);
    if (kind == GEN_KIND_TABLE)
        ResultWriteLine(h, "Generation-recombination at actual bias voltage\t" + ResultNumber("%f[w10p4]", V) + "\tVolt");
    else if (kind == GEN_KIND_GFILE)
        ResultWriteLine(h, "Actual bias voltage\t" + ResultNumber("%f[w10p4]", V) + "\tVolt");
    else
        ResultWriteLine(h, "unknown output filetype for generation/recombination");
    // An iter_total of -1 marks a state that did not converge; the warning goes into the head so
    // that the numbers are not read without it.
    if (kind != GEN_KIND_UNKNOWN && currentCalcVars.iter_total == -1) ResultWriteLine(h, RESULT_NOT_CONVERGED_LINE);
    // The head above carries the batch block already: it is written once.
    if (kind == GEN_KIND_TABLE) {
        // the entry's own line break after the line above leaves the empty line of the head
        Entry(h, "Legend:");
        Entry(h, "=======");
    }
    if (occupation) {
        OccupationLegend(h);
        // The occupation table writes its own column titles, so only the legend has to come before
        // it.
        ft_naar_file(&currentCalcVars, h);
    } else {
        if (kind == GEN_KIND_TABLE) GenerationLegend(h);
        Calc_Generation(&currentCalcVars, h, nullptr, kind);
    }
    CloseResultOutput(out);
    return 0;
}

// Lists absorption against wavelength for the layer named in the layer editor. The layer's name
// and absorption settings come from the device as it is now, the values from the last calculation.
// The return value is 1 only when no file was opened for saving.
int BewaarAlfa(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The optical tables hang on this pointer, and without them there are no values to list.
    const GenerationParameters* gp = currentCalcVars.gp;
    if (!gp) {
        MessagePopup("Error from Show Alpha", "Sorry, alpha can only be shown after at least one calculation");
        return 0;
    }
    std::string name;
    GetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAME, &name);
    // -1 stands for no match. The loop does not stop at a hit, so when several layers match, the
    // last one is used.
    int layer = -1;
    for (int L = 0; L < std::clamp(zonnecel.numberOfLayers, 0, MAX_LAYERS); ++L)
        if (zonnecel.layer[L].name.find(name) != std::string::npos) layer = L;
    if (layer < 0) {
        MessagePopup("Error from Show Alpha", "No layer of the device has the name shown in the layer editor.");
        return 0;
    }
    ResultOutput out;
    if (control == PANEL_LAYERDEF_SAVEABSORPTION) {
        out = OpenResultOutput(WRITER_MODE_USERFILE, 0, "absorption", "*.abs", "Select a file to save absorption data",
                               "Error from Show Alpha");
        if (!out.open) return 1;
    } else {
        out = OpenResultOutput(WRITER_MODE_WINDOW, 0, "", "", "", "Error from Show Alpha");
    }
    const int h = out.handle;
    const LayerParameters& l = zonnecel.layer[layer];
    // The lines of the head begin with '>', the data rows at the end do not.
    ResultWriteLine(h, ">Interpolated absorption curve used for layer\t" + l.name + ".");
    ResultWriteLine(h, ">");
    ResultWriteLine(h, ">Incomplete functionality of this facility in VORNA2.8");
    ResultWriteLine(h, ">With grading present, the information is only shown at the leftmost point of the layer");
    ResultWriteLine(h, ">Problem definition file :");
    {
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        GetVORNAFileDate(wp.problemname, month, day, year);
        GetVORNAFileTime(wp.problemname, hours, minutes, seconds);
        ResultWriteLine(h, ">" + wp.problemname + LastSavedPart(day, month, year, hours, minutes, seconds));
    }
    ResultWriteLine(h, ">");
    const Absorption& a = l.material.absorption;
    // 0 means the model with A and B, 1 means a file; for any other value no source is written and
    // the list follows directly.
    if (a.sourcePureA == 0) {
        ResultWriteLine(h, ">Absorption characteristics calculated from model with coefficients A and B:");
        ResultWriteLine(h, ">coefficient A:\t" + ResultNumber("%f[e2]", a.A_pureA) + "\t(1/cm.eV^(0.5))");
        ResultWriteLine(h, ">coefficient B:\t" + ResultNumber("%f[e2]", a.B_pureA) + "\t(eV^(0.5)/cm)");
    } else if (a.sourcePureA == 1) {
        ResultWriteLine(h, ">Absorption characteristics calculated from file:");
        ResultWriteLine(h, ">" + a.filePureA);
    }
    ResultWriteLine(h, ">The alpha values from the alpha-file are interpolated at the wavelengths from spectrumfile:");
    {
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        // The spectrum file may have gone since the calculation. Date and time must both be read
        // successfully; if the date fails the time is not asked for, and the line says that the
        // date is unknown.
        const std::string path = ToPlatformPath(wp.spectrumFile);
        if (GetFileDate(path, month, day, year) == kFileOk && GetFileTime(path, hours, minutes, seconds) == kFileOk)
            ResultWriteLine(h, ">" + wp.spectrumName + LastSavedPart(day, month, year, hours, minutes, seconds));
        else
            ResultWriteLine(h, ">" + wp.spectrumName + "  last saved: \tdate unknown (file not found)");
    }
    ResultWriteLine(h, ">");
    ResultWriteLine(h, ">wavelength (nm)\t absorption (1/cm)");
    // Absorption is held per mesh point, and the first point of the layer stands for the whole
    // layer. The clamp keeps the index inside alfa_us.
    const int first = std::clamp(currentCalcVars.mesh.first_point[layer], 0, MAX_MESH_POINTS - 1);
    const std::vector<double>& alpha = gp->alfa_us[first];
    // The smaller of the stated count and the stored wavelengths limits the list.
    const int count = std::min(gp->numberOfWavelengths, static_cast<int>(gp->wavelengths.size()));
    for (int i = 0; i < count; ++i) {
        // A wavelength without an absorption value still gets its row, with 0.
        const double a_i = i < static_cast<int>(alpha.size()) ? alpha[static_cast<std::size_t>(i)] : 0.0;
        // The factor 0.01 converts 1/m to the 1/cm of the column title: 5e6 is written as 5e4.
        ResultWriteLine(h, ResultNumber("%f[w14]", gp->wavelengths[static_cast<std::size_t>(i)]) + "\t" +
                               ResultNumber("%f[w13p6e2]", 0.01 * a_i));
    }
    CloseResultOutput(out);
    return 0;
}
