// Panel loading at start-up, titles, the panel-size file and font scaling.
#include "app/panels.h"
#include "app/numpanels.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/displaymodes.h"
#include "app/sweepcounts.h"
#include "app/workpoint_panels.h"
#include "model/version.h"
#include "model/errors.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/curveinfo.h"
#include "results/legend.h"


PanelScales scales;

namespace {

const PanelTableEntry* EntryWithLoadOrder(int order) {
    for (const auto& e : PanelTable())
        if (e.loadOrder == order) return &e;
    return nullptr;
}

// The codes in the order in which a line of the panel-size file is tested against them: the order of the
// file's lines, except that "ScriptVariables" comes after "metadefect".
std::vector<const PanelTableEntry*> CodesInTestOrder() {
    std::vector<const PanelTableEntry*> order;
    const PanelTableEntry* scriptVariables = nullptr;
    for (const auto& e : PanelTable()) {
        if (!e.code) continue;
        if (std::string(e.code) == "ScriptVariables") {
            scriptVariables = &e;
            continue;
        }
        order.push_back(&e);
        if (std::string(e.code) == "metadefect" && scriptVariables) order.push_back(scriptVariables);
    }
    return order;
}

// A panel-size line holds at most this many characters; a longer line is no panel line and is skipped.
constexpr std::size_t kPanelSizeLineCapacity = 122;

// The six integers after the code: the last six tab-separated fields of the line.
bool SixIntegers(const std::string& line, int v[6]) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (fields.size() < 7) return false;
    for (int i = 0; i < 6; ++i) {
        const std::string& f = fields[fields.size() - 6 + i];
        char* end = nullptr;
        long x = std::strtol(f.c_str(), &end, 10);
        if (f.empty() || *end != '\0' || x < -100000 || x > 100000) return false;
        v[i] = static_cast<int>(x);
    }
    return true;
}

int ScaleEntryFactor(const PanelScales* s, int panel, double* factor) {
    *factor = 1.0;
    if (!s) return 0;
    for (std::size_t k = 0; k < s->handle.size() && k < s->scale.size(); ++k)
        if (s->handle[k] == panel) {
            *factor = s->scale[k];
            return 1;
        }
    return 0;
}

int Floor(double factor, int base) { return static_cast<int>(std::floor(factor * base)); }



}  // namespace

void SetScaleContentsOnResizeAllPanels(int flag, int* count) {
    int n = 0;
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) {
        SetPanelAttribute(p, PanelAttr::ScaleContentsOnResize, flag);
        ++n;
    }
    if (count) *count = n;
}

void SetPanelDimensions(int fileHandle, PanelScales* s) {
    // The screen is asked for once there is a size to fit to it (asking may start the front end).
    int H = 0, W = 0;
    bool haveScreen = false;
    const std::vector<const PanelTableEntry*> codes = CodesInTestOrder();
    int k = -1;
    std::string line;
    for (;;) {
        int r = ReadLine(fileHandle, line);
        if (r < 0) break;   // end of file, read error or a handle that is not open
        if (line.size() > kPanelSizeLineCapacity) continue;
        int v[6];
        if (!SixIntegers(line, v)) continue;
        const int w = v[0], h = v[1], l = v[2], t = v[3], rm = v[4], b = v[5];
        const PanelTableEntry* entry = nullptr;
        for (const PanelTableEntry* e : codes)
            if (line.rfind(e->code, 0) == 0) {
                entry = e;
                break;
            }
        if (!entry) continue;
        const int panel = entry->handle;
        if (panel <= 0) continue;   // a panel that did not load has nothing to apply to
        if (w <= 0 || h <= 0) continue;   // no size to apply
        if (!haveScreen) {
            GetScreenSize(&H, &W);
            haveScreen = true;
        }
        // Entries beyond the table's room (more recognised lines than panels) still size their panel.
        ++k;
        const bool haveEntry = s && k < static_cast<int>(s->handle.size()) && k < static_cast<int>(s->scale.size());
        if (haveEntry) s->handle[k] = panel;
        int width, height, left, top;
        if (w + 8 <= W && h + 30 <= H) {
            width = w;
            height = h;
            left = (l == -1 || std::abs(l - rm) < 2) ? VAL_AUTO_CENTER : l;
            top = (t == -1 || std::abs(t - 26 - b) < 2) ? VAL_AUTO_CENTER : t;
        } else {
            double f = std::min(static_cast<double>(W) / w, static_cast<double>(H) / h);
            if (haveEntry) s->scale[k] = f;
            width = static_cast<int>(std::trunc(f * w));
            height = static_cast<int>(std::trunc(f * h));
            // Margins that add up to nothing give no ratio to keep: the panel is centred.
            if (l == -1 || l + rm <= 0) {
                left = VAL_AUTO_CENTER;
            } else {
                left = static_cast<int>(std::trunc(static_cast<double>(W - w - 8) * l / (l + rm))) + 4;
                if (left < 0 || left + width > W) left = VAL_AUTO_CENTER;
            }
            if (t == -1 || t + b <= 0) {
                top = VAL_AUTO_CENTER;
            } else {
                top = static_cast<int>(std::trunc(static_cast<double>(H - h - 30) * t / (t + b))) + 26;
                if (top < 0 || top + height > H) top = VAL_AUTO_CENTER;
            }
        }
        SetPanelAttribute(panel, PanelAttr::Width, width);
        SetPanelAttribute(panel, PanelAttr::Height, height);
        SetPanelAttribute(panel, PanelAttr::Left, left);
        SetPanelAttribute(panel, PanelAttr::Top, top);
    }
}

void SetTextAppearances(int panel, double factor) {
    const int s17 = Floor(factor, 17), s15 = Floor(factor, 15), s13 = Floor(factor, 13);
    const std::string font = "NIDialog";
    for (int c : GetPanelControls(panel)) {
        int style = 0;
        if (GetCtrlAttribute(panel, c, CtrlAttr::CtrlStyle, &style) < 0) continue;
        int label = 0, text = 0;   // 0: leave as it is
        bool graph = false;
        if (style == 100 || style == 115 || style == 170 || style == 171 || (style >= 280 && style <= 285) ||
            style == 288 || style == 289 || (style >= 300 && style <= 303) || (style >= 319 && style <= 322)) {
            label = text = s15;
        } else if (style == 150 || style == 151 || style == 160) {
            text = s15;
        } else if ((style >= 200 && style <= 203) || style == 205) {
            label = s17;
        } else if (style >= 224 && style <= 226) {
            label = s15;
        } else if ((style >= 231 && style <= 234) || style == 240 || style == 242 || style == 243) {
            label = text = s17;
        } else if (style == 340 || style == 341) {
            label = s15;
            text = s13;
        } else if (style == 440 || style == 441) {
            label = s15;
            graph = true;
        } else if (style == 512 || style == 513) {
            label = s15;
        }
        if (label) {
            SetCtrlAttribute(panel, c, CtrlAttr::LabelFont, font);
            SetCtrlAttribute(panel, c, CtrlAttr::LabelPointSize, label);
        }
        if (text) {
            SetCtrlAttribute(panel, c, CtrlAttr::TextFont, font);
            SetCtrlAttribute(panel, c, CtrlAttr::TextPointSize, text);
        }
        if (graph) {
            // The graph's axis and legend texts follow the label size.
            SetCtrlAttribute(panel, c, CtrlAttr::TextFont, font);
            SetCtrlAttribute(panel, c, CtrlAttr::TextPointSize, s15);
        }
    }
}

void SetTextAppearancesAllPanels(const PanelScales* s) {
    // Every panel with a line in the panel-size file gets its own factor, wherever its entry stands.
    // The texts of a panel whose controls are not built yet are set as they are built. Each setting
    // has a key: a later call sets again all that an earlier one set, and replaces it where it waits.
    auto factor = [&](int panel) {
        double f = 1.0;
        ScaleEntryFactor(s, panel, &f);
        return f;
    };
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) {
        const double f = factor(p);
        WhenControlsBuilt(p, [p, f] { SetTextAppearances(p, f); }, "text appearance");
    }
    int sizeSetting = 0;
    auto sizes = [&](int panel, std::initializer_list<int> controls, int base, CtrlAttr attr) {
        const int size = Floor(factor(panel), base);
        WhenControlsBuilt(panel, [panel, ids = std::vector<int>(controls), size, attr] {
            for (int c : ids) SetCtrlAttribute(panel, c, attr, size);
        }, "text sizes " + std::to_string(sizeSetting++));
    };
    auto labels = [&](int panel, std::initializer_list<int> controls, int base) {
        sizes(panel, controls, base, CtrlAttr::LabelPointSize);
    };
    auto texts = [&](int panel, std::initializer_list<int> controls, int base) {
        sizes(panel, controls, base, CtrlAttr::TextPointSize);
    };
    labels(PanelHandle(PanelId::actie),
           {PANEL_ACTIE_PROBLEMFRAME, PANEL_ACTIE_WORKPOINTFRAME, PANEL_ACTIE_RESISTANCEFRAME, PANEL_ACTIE_PARAMETERBATCH,
            PANEL_ACTIE_ILLUMINATIONFRAME, PANEL_ACTIE_SWEEPFRAME, PANEL_ACTIE_CALCULATEFRAME, PANEL_ACTIE_RESULTSFRAME,
            PANEL_ACTIE_DIAGNOSTICSFRAME},
           14);
    labels(PanelHandle(PanelId::iv), {PANEL_IV_SCALERECOMBINATION, PANEL_IV_SCALEJV, PANEL_IV_MODEWARNING}, 13);
    labels(PanelHandle(PanelId::cv),
           {PANEL_CV_SCALECONDUCTANCE, PANEL_CV_SCALECAPACITANCE, PANEL_CV_SCALEDOPING, PANEL_CV_C7, PANEL_CV_SCALEMOTT}, 13);
    labels(PanelHandle(PanelId::cf),
           {PANEL_CF_SCALENYQUIST, PANEL_CF_SCALEGOVERF, PANEL_CF_SCALECONDUCTANCE, PANEL_CF_SCALECAPACITANCE}, 13);
    labels(PanelHandle(PanelId::qe), {PANEL_QE_SCALEQE}, 13);
    labels(PanelHandle(PanelId::eb), {PANEL_EB_SCALECURRENT, PANEL_EB_SCALEBANDS, PANEL_EB_SCALEDENSITY, PANEL_EB_SCALEPOSITION},
           13);
    labels(PanelHandle(PanelId::ac), {PANEL_AC_SCALEPOSITION, PANEL_AC_SCALEPOTENTIAL, PANEL_AC_SCALECURRENT}, 13);
    labels(PanelHandle(PanelId::generation), {PANEL_GENERATION_SCALEPROFILES, PANEL_GENERATION_SCALEPOSITION}, 13);
    labels(PanelHandle(PanelId::recresult), {PANEL_RECRESULT_SCALERESULTS}, 13);
    labels(PanelHandle(PanelId::scriptplot), {PANEL_SCRIPTPLOT_SCALERESULTS}, 13);
    labels(PanelHandle(PanelId::curvefitplot), {PANEL_CURVEFITPLOT_SCALERESULTS}, 13);
    labels(PanelHandle(PanelId::AS), {PANEL_AS_SCALERESULTS}, 13);
    texts(PanelHandle(PanelId::actie),
          {PANEL_ACTIE_IVHEADING, PANEL_ACTIE_CVHEADING, PANEL_ACTIE_CFHEADING, PANEL_ACTIE_SPECTRUMBLOCK2,
           PANEL_ACTIE_GENFILEBLOCK, PANEL_ACTIE_QEHEADING, PANEL_ACTIE_LIGHTHEADING, PANEL_ACTIE_POWERHEADING},
          17);
    labels(PanelHandle(PanelId::actie), {PANEL_ACTIE_IDEALCURRENT, PANEL_ACTIE_ATTENUATION, PANEL_ACTIE_ATTENUATEDCURRENT}, 13);
    texts(PanelHandle(PanelId::actie), {PANEL_ACTIE_SPECTRUMBLOCK}, 13);
    labels(PanelHandle(PanelId::layerdef),
           {PANEL_LAYERDEF_SHOWABSORPTION, PANEL_LAYERDEF_SAVEABSORPTION, PANEL_LAYERDEF_C114, PANEL_LAYERDEF_C38}, 15);
    texts(PanelHandle(PanelId::multileveldef), {PANEL_MULTILEVELDEF_HEADING}, 17);
}

void WritePanelsizeToFile(int panel, const std::string& code, int fileHandle) {
    int H = 0, W = 0;
    GetScreenSize(&H, &W);
    int w = 0, h = 0, l = 0, t = 0;
    GetPanelAttribute(panel, PanelAttr::Width, &w);
    GetPanelAttribute(panel, PanelAttr::Height, &h);
    GetPanelAttribute(panel, PanelAttr::Left, &l);
    GetPanelAttribute(panel, PanelAttr::Top, &t);
    int r, b;
    if (l == VAL_AUTO_CENTER) l = r = -1;
    else r = W - w - l;
    if (t == VAL_AUTO_CENTER) t = b = -1;
    else b = H - h - t;
    // A panel beyond the left or upper edge, or wider or higher than the screen, goes back to the centre.
    if (l < 4 || w > W - 8) {
        l = r = -1;
        SetPanelAttribute(panel, PanelAttr::Left, VAL_AUTO_CENTER);
    }
    if (t < 26 || h > H - 30) {
        t = b = -1;
        SetPanelAttribute(panel, PanelAttr::Top, VAL_AUTO_CENTER);
    }
    std::string line = Fmt("%s<%s\t%i\t%i\t%i\t%i\t%i\t%i", code, w, h, l, t, r, b);
    WriteLine(fileHandle, line);
}

constexpr const char* kPanelSizeErrorTitle = "Error whilst saving the panel sizes";

int GetPanelDimension(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    if (event != EVENT_COMMIT) return 0;
    const std::string path = MakePathname(GetProjectDir(), PANELSIZE_FILE_NAME);
    int file = OpenFile(path, FileAccess::Write);
    if (file <= 0) {
        ReportFileNotWritten(kPanelSizeErrorTitle, path);
        return 0;
    }
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(hours, minutes, seconds);
    int H = 0, W = 0;
    GetScreenSize(&H, &W);
    WriteLine(file, "The panelsizes in pixels as on the compiling computer");
    WriteLine(file, "Format: [panelcode, width, height, leftmargin, topmargin, rightmargin, bottommargin]");
    WriteLine(file, "Margin = -1 means AUTO_CENTER for leftmargin, topmargin, rightmargin and bottommargin");
    WriteLine(file, Fmt("%s<Size information written on %i-%i-%i at %i:%i:%i", day, month, year, hours, minutes,
                        seconds));
    WriteLine(file, Fmt("%s<On computer: %s[q]", GetComputerName()));
    WriteLine(file, Fmt("%s<Screen resolution: %i[w4] x %i[w4]", W, H));
    WriteLine(file, "DO NOT EDIT THIS FILE");
    WriteLine(file, "");
    for (const auto& e : PanelTable())
        if (e.code) WritePanelsizeToFile(e.handle, e.code, file);
    if (CloseFile(file) != 0) ReportFileNotWritten(kPanelSizeErrorTitle, path);
    return 0;
}

void InitialisePanels() {
    // Panels in load order 1..49; the diagnostics panel (50) after the editors are set up.
    bool reported = false;
    auto load = [&](int order) {
        const PanelTableEntry* e = EntryWithLoadOrder(order);
        if (!e) return;
        const int handle = LoadPanel(0, "", e->resource);
        SetPanelHandle(e->id, handle);
        if (handle < 0 && !reported) {
            // The program cannot work without its panels: say once why they are missing.
            reported = true;
            std::string why = GetPanelFileError();
            VORNAErrorMessage("Panel file error", why.empty() ? "The panels could not be loaded." : why);
        }
    };
    for (int order = 1; order <= 49; ++order) load(order);

    // What start-up sets on the controls of a panel is set as they are built (see LoadPanel).
    WhenControlsBuilt(PanelHandle(PanelId::editmenu), [] {
        SetCtrlAttribute(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_SPLIT, CtrlAttr::Visible, 1);
    });
    WhenControlsBuilt(PanelHandle(PanelId::numerical), [] {
        SetCtrlAttribute(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RESERVED, CtrlAttr::Visible, 0);
    });
    WhenControlsBuilt(PanelHandle(PanelId::cell), [] {
        // The references heading stands over its two rings: shown alone it headed an empty space.
        int referenceRingsShown = 0;
        GetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO, CtrlAttr::Visible, &referenceRingsShown);
        SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_REFERENCESBLOCK, CtrlAttr::Visible, referenceRingsShown);
        // The layer stack is a drawing: its axes carry no scale, also before the first device is drawn.
        SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_PICTURE, CtrlAttr::XLabelVisible, 0);
        SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_PICTURE, CtrlAttr::YLabelVisible, 0);
    });
    WhenControlsBuilt(PanelHandle(PanelId::morenumerical), [] {
        SetCtrlAttribute(PanelHandle(PanelId::morenumerical), PANEL_MORENUMERICAL_DIAGNOSTICS, CtrlAttr::Visible, 0);
    });
    WhenControlsBuilt(PanelHandle(PanelId::layerdef), [] {
        SetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_LAYERFUNCTION, CtrlAttr::Visible, 0);
    });

    load(50);

    InstallResultDisplayCallbacks();
    InstallDisplayModeCallbacks();
    InstallLegend();

    for (const auto& e : PanelTable())
        if (e.title && e.handle > 0)
            SetPanelAttribute(e.handle, PanelAttr::Title, Fmt("%s<%s %s", PRODUCT_TEXT, e.title));

    WhenControlsBuilt(PanelHandle(PanelId::info), [version = VERSION] { SetCtrlVal(PanelHandle(PanelId::info), PANEL_INFO_VERSION, version); });

    WhenControlsBuilt(PanelHandle(PanelId::actie), [] {
        for (int c : {PANEL_ACTIE_NPOINTS_IV, PANEL_ACTIE_NPOINTS_CV, PANEL_ACTIE_NPOINTS_CF, PANEL_ACTIE_NPOINTS_QE,
                      PANEL_ACTIE_NPOINTS_MIS})
            SetCtrlAttribute(PanelHandle(PanelId::actie), c, CtrlAttr::MaxValue, 2001);
    });

    int count = 0;
    SetScaleContentsOnResizeAllPanels(1, &count);
    WhenControlsBuilt(PanelHandle(PanelId::actie), [] {
        SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_DIAGNOSTICSFRAME, CtrlAttr::Visible, 0);
    });

    const std::string path = MakePathname(GetProjectDir(), PANELSIZE_FILE_NAME);
    int file = GetFileInfo(path) ? OpenFile(path, FileAccess::Read) : -1;
    scales = PanelScales{};
    scales.numberOfPanels = count;
    scales.handle.assign(count, 0);
    scales.scale.assign(count, 1.0);
    SetTextAppearancesAllPanels(&scales);
    SetPanelDimensions(file, &scales);
    SetTextAppearancesAllPanels(&scales);
    if (file > 0) CloseFile(file);
    // The working points start as the panels show them; from here on the records are the working
    // points and a user's entry on a panel is judged by the record's ranges.
    TakeWorkPointDefaults();
    InstallWorkPointChecks();
    InstallNumericalChecks();
    TakeSweepDefaults();
    InstallSweepChecks();
    ProcessDrawEvents();
}
