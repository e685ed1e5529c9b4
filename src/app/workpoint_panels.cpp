#include "app/workpoint_panels.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/ctrlvalues.h"
#include "app/panels.h"
#include "app/records_panels.h"
#include "app/runstate.h"
#include "problemfile/lifecycle.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "model/generation_record.h"
#include "physics/spectrum.h"
#include "problemfile/problem_globals.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "model/globals.h"

int (*canAllFilesBeFoundHook)(int mode) = &CanAllFilesBeFound;

namespace {

// The controls of the light-source block of one of the two working-point panels.
struct LightSourceControls {
    int dark, cutoff, shortCut, longCut, powerSpectrum, powerCutoff, powerIncident, nd, transmission;
    int spectrumBox, spectrumOpen1, spectrumOpen2, spectrumBlock1, spectrumBlock2;
    int genFromFile, genBox, genOpen1, genOpen2, genBlock, attenuation, idealCurrent, attenuatedCurrent;
};

const LightSourceControls kAction{
    PANEL_ACTIE_DARK, PANEL_ACTIE_CUTOFF, PANEL_ACTIE_CUTOFFSHORT, PANEL_ACTIE_CUTOFFLONG,
    PANEL_ACTIE_POWERSPECTRUM, PANEL_ACTIE_POWERCUTOFF, PANEL_ACTIE_POWERINCIDENT, PANEL_ACTIE_ND,
    PANEL_ACTIE_TRANSMISSION, PANEL_ACTIE_SPECTRUMFILE, PANEL_ACTIE_SPECTRUMOPEN, PANEL_ACTIE_SPECTRUMOPEN2,
    PANEL_ACTIE_SPECTRUMBLOCK, PANEL_ACTIE_SPECTRUMBLOCK2, PANEL_ACTIE_GENFROMFILE, PANEL_ACTIE_GENERATIONFILE,
    PANEL_ACTIE_GENFILEOPEN, PANEL_ACTIE_GENFILEOPEN2, PANEL_ACTIE_GENFILEBLOCK, PANEL_ACTIE_ATTENUATION,
    PANEL_ACTIE_IDEALCURRENT, PANEL_ACTIE_ATTENUATEDCURRENT};
const LightSourceControls kInitial{
    PANEL_SECONDWP_DARK, PANEL_SECONDWP_CUTOFF, PANEL_SECONDWP_CUTOFFSHORT, PANEL_SECONDWP_CUTOFFLONG,
    PANEL_SECONDWP_POWERSPECTRUM, PANEL_SECONDWP_POWERCUTOFF, PANEL_SECONDWP_POWERINCIDENT, PANEL_SECONDWP_ND,
    PANEL_SECONDWP_TRANSMISSION, PANEL_SECONDWP_SPECTRUMFILE, PANEL_SECONDWP_SPECTRUMOPEN,
    PANEL_SECONDWP_SPECTRUMOPEN2, PANEL_SECONDWP_SPECTRUMBLOCK, PANEL_SECONDWP_SPECTRUMBLOCK2,
    PANEL_SECONDWP_GENFROMFILE, PANEL_SECONDWP_GENERATIONFILE, PANEL_SECONDWP_GENFILEOPEN,
    PANEL_SECONDWP_GENFILEOPEN2, PANEL_SECONDWP_GENFILEBLOCK, PANEL_SECONDWP_ATTENUATION,
    PANEL_SECONDWP_IDEALCURRENT, PANEL_SECONDWP_ATTENUATEDCURRENT};

// What a panel handle selects: its controls, working point, light-source mode and generation record.
struct Selection {
    const LightSourceControls* c = nullptr;
    WorkPoint* workPoint = nullptr;
    int* generationMode = nullptr;
    GenerationParameters* generation = nullptr;
    bool action = false;
};

Selection Select(int panel)
{
    if (panel == actiepanelhandle) return {&kAction, &wp, &Generation_Mode, &generatieparameters, true};
    if (panel == secondwppanelhandle)
        return {&kInitial, &secondwp, &secondGeneration_Mode, &secondgeneratieparameters, false};
    return {};
}

void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed); }

int CheckModeFromEventData(int eventData2) { return eventData2 < 0 ? -eventData2 : 1; }

int CheckFiles(int mode)
{
    if (canAllFilesBeFoundHook) return canAllFilesBeFoundHook(mode);
    // Without the problem's own check, the working points' light sources are what can be missing.
    for (const WorkPoint* w : {&wp, &secondwp}) {
        std::string name = w->generationFromFile ? w->generationFile : w->spectrumFile;
        if (w->dark == 1) continue;
        if (!IsFileFound(name, w->generationFromFile ? 4 : 1)) return 0;
    }
    return 1;
}

}  // namespace

void CheckCutoffWavelengths(int panel, int mode)
{
    const Selection sel = Select(panel);
    if (sel.c == nullptr) return;
    const int shortId = sel.c->shortCut, longId = sel.c->longCut;
    double s = CtrlReal(panel, shortId), l = CtrlReal(panel, longId);
    if (s < 0) s = 1.0;
    if (l < 0) l = 1.0;
    if (mode != 2 && s > l) std::swap(s, l);
    if (std::fabs(l - s) <= 1e-4) l = s + 1.0;
    SetCtrlVal(panel, shortId, s);
    SetCtrlVal(panel, longId, l);
}

WorkPoint ReadWorkPoint(int panelSelector)
{
    WorkPoint r;
    InitialiseShownWorkPoint(r);
    const int a = actiepanelhandle;
    const bool action = panelSelector == 1;
    const int panel = action ? a : secondwppanelhandle;
    const LightSourceControls& k = action ? kAction : kInitial;
    r.temperature = CtrlReal(panel, action ? PANEL_ACTIE_TEMPERATURE : PANEL_SECONDWP_TEMPERATURE);
    r.voltage = CtrlReal(panel, action ? PANEL_ACTIE_VOLTAGE : PANEL_SECONDWP_VOLTAGE);
    r.steps = CtrlInt(panel, action ? PANEL_ACTIE_NPOINTS_MIS : PANEL_SECONDWP_POINTS);
    if (action) r.frequency = CtrlReal(a, PANEL_ACTIE_FREQUENCY);
    r.neutralDensity = CtrlReal(panel, k.nd);
    r.dark = CtrlInt(panel, k.dark);
    // One illuminated side for both working points: the action panel's.
    r.illuminatedFrom = CtrlInt(a, PANEL_ACTIE_ILLUMINATIONSIDE);
    r.lampPower = CtrlReal(panel, k.powerSpectrum);
    r.powerAfterCutoff = CtrlReal(panel, k.powerCutoff);
    r.powerInCell = CtrlReal(panel, k.powerIncident);
    r.cutoffOn = CtrlInt(panel, k.cutoff);
    CheckCutoffWavelengths(panel, 1);
    r.cutoffShort = CtrlReal(panel, k.shortCut);
    r.cutoffLong = CtrlReal(panel, k.longCut);
    r.generationFromFile = CtrlInt(panel, k.genFromFile);
    r.attenuation = CtrlReal(panel, k.attenuation);
    r.genFilePower = CtrlReal(panel, k.idealCurrent);
    if (!action) {
        // The record is copied whole into `wp` on a first pass: its references describe the cell
        // panel as the last reading of the action panel did.
        r.referencesShown = wp.referencesShown;
        r.voltageAppliedTo = wp.voltageAppliedTo;
        r.cellReference = wp.cellReference;
    }
    pausestatus = CtrlInt(a, PANEL_ACTIE_PAUSE);
    r.seriesResistanceOn = CtrlInt(a, PANEL_ACTIE_SERIESON);
    r.seriesResistance = CtrlReal(a, PANEL_ACTIE_RS) * kSquareCentimetreToSquareMetre;
    r.shuntOn = CtrlInt(a, PANEL_ACTIE_SHUNTON);
    r.shuntConductance = CtrlReal(a, PANEL_ACTIE_GSH) * kPerSquareCentimetreToPerSquareMetre;

    const WorkPoint& texts = panelSelector == 1 ? wp : secondwp;
    r.problemname = wp.problemname;
    r.spectrumFile = texts.spectrumFile;
    r.spectrumName = texts.spectrumName;
    r.generationFile = texts.generationFile;
    r.generationName = texts.generationName;

    if (panelSelector == 1) {
        int visible = 0;
        GetCtrlAttribute(cellpanelhandle, PANEL_CELL_VOLTAGEAPPLIEDTO, CtrlAttr::Visible, &visible);
        if (visible) {
            r.referencesShown = 1;
            r.voltageAppliedTo = CtrlInt(cellpanelhandle, PANEL_CELL_VOLTAGEAPPLIEDTO);
            r.cellReference = CtrlInt(cellpanelhandle, PANEL_CELL_REFERENCESYSTEM);
            zonnecel.voltageSign = r.voltageAppliedTo == -1 ? 1 : -1;
            zonnecel.currentSign = r.cellReference == 1 ? zonnecel.voltageSign : -zonnecel.voltageSign;
        } else {
            r.referencesShown = 0;
            r.voltageAppliedTo = -1;
            r.cellReference = 1;
            zonnecel.voltageSign = 1;
            zonnecel.currentSign = 1;
        }
    }
    r.voltage *= zonnecel.voltageSign;
    return r;
}

void WriteWorkPoint(WorkPoint w, int panelSelector)
{
    const double shownVoltage = w.voltage * zonnecel.voltageSign;
    const double transmission = 100.0 * std::pow(10.0, -w.neutralDensity);
    const bool action = panelSelector == 1;
    const int panel = action ? actiepanelhandle : secondwppanelhandle;
    const LightSourceControls& k = action ? kAction : kInitial;
    SetCtrlVal(panel, action ? PANEL_ACTIE_TEMPERATURE : PANEL_SECONDWP_TEMPERATURE, w.temperature);
    SetCtrlVal(panel, action ? PANEL_ACTIE_VOLTAGE : PANEL_SECONDWP_VOLTAGE, shownVoltage);
    SetCtrlVal(panel, action ? PANEL_ACTIE_NPOINTS_MIS : PANEL_SECONDWP_POINTS, w.steps);
    if (action) SetCtrlVal(panel, PANEL_ACTIE_FREQUENCY, w.frequency);
    SetCtrlVal(panel, k.nd, w.neutralDensity);
    SetCtrlVal(panel, k.transmission, transmission);
    SetCtrlVal(panel, k.dark, w.dark);
    SetCtrlVal(panel, k.cutoff, w.cutoffOn);
    SetCtrlVal(panel, k.shortCut, w.cutoffShort);
    SetCtrlVal(panel, k.longCut, w.cutoffLong);
    SetCtrlVal(panel, k.genFromFile, w.generationFromFile);
    SetCtrlVal(panel, k.attenuation, w.attenuation);
    WorkPoint& kept = action ? wp : secondwp;
    if (action) kept.problemname = w.problemname;
    kept.spectrumFile = w.spectrumFile;
    kept.spectrumName = w.spectrumName;
    kept.generationFile = w.generationFile;
    kept.generationName = w.generationName;
    SetCtrlVal(panel, k.spectrumBox, w.spectrumFile);
    SetCtrlVal(panel, k.genBox, w.generationFile);
    if (action) {
        // The illuminated side, the series and shunt resistances and the references live on the action
        // and cell panels only.
        const int a = actiepanelhandle;
        SetCtrlVal(a, PANEL_ACTIE_ILLUMINATIONSIDE, w.illuminatedFrom);
        SetCtrlVal(cellpanelhandle, PANEL_CELL_ILLUMINATIONSIDE, w.illuminatedFrom);
        SetCtrlVal(a, PANEL_ACTIE_PAUSE, pausestatus);
        SetCtrlVal(a, PANEL_ACTIE_SERIESON, w.seriesResistanceOn);
        SetCtrlVal(a, PANEL_ACTIE_RS, w.seriesResistance * kSquareMetreToSquareCentimetre);
        SetCtrlVal(a, PANEL_ACTIE_SHUNTON, w.shuntOn);
        SetCtrlVal(a, PANEL_ACTIE_GSH, w.shuntConductance * kPerSquareMetreToPerSquareCentimetre);
        Rsh_Gsh(a, PANEL_ACTIE_GSH, EVENT_COMMIT, nullptr, 0, 0);
        DimSeriesresistance(a, PANEL_ACTIE_SERIESON, EVENT_COMMIT, nullptr, 0, 0);
        SetCtrlVal(cellpanelhandle, PANEL_CELL_RFRONT, Rfront);
        SetCtrlVal(cellpanelhandle, PANEL_CELL_TFRONT, Tfront);
        SetCtrlVal(cellpanelhandle, PANEL_CELL_VOLTAGEAPPLIEDTO, w.voltageAppliedTo);
        SetCtrlVal(cellpanelhandle, PANEL_CELL_REFERENCESYSTEM, w.cellReference);
    }
}

void DimLightSourceBlocks(int generationMode, int panel)
{
    Selection sel = Select(panel);
    if (!sel.c) return;
    const LightSourceControls& c = *sel.c;
    const bool lit = CtrlInt(panel, c.dark) != 1;
    const int cutoff = CtrlInt(panel, c.cutoff);
    int g = generationMode == 0 ? 1 : 0;
    int s = 1 - g;
    for (int id : {c.genBlock, c.genOpen1, c.genOpen2, c.genBox}) Dim(panel, id, g);
    if (lit) {
        UpdateAttenuation(panel, c.attenuation, EVENT_COMMIT, nullptr, 0, 0);
        if (sel.action) SetCtrlAttribute(panel, PANEL_ACTIE_STOPAFTERVOC, CtrlAttr::Visible, 1);
    } else {
        SetCtrlVal(panel, c.attenuatedCurrent, 0.0);
        if (sel.action) {
            SetCtrlAttribute(panel, PANEL_ACTIE_STOPAFTERVOC, CtrlAttr::Visible, 0);
            SetCtrlVal(panel, PANEL_ACTIE_STOPAFTERVOC, 0);
        }
        g = 1;
        s = 1;
    }
    for (int id : {c.attenuation, c.idealCurrent, c.attenuatedCurrent}) Dim(panel, id, g);
    Dim(panel, c.spectrumBlock1, s);
    Dim(panel, c.spectrumBlock2, s);
    Dim(panel, c.spectrumOpen2, s);
    if (sel.action) Dim(panel, PANEL_ACTIE_ILLUMINATIONSIDE, s);
    for (int id : {c.spectrumBox, c.spectrumOpen1, c.nd, c.transmission, c.powerSpectrum, c.powerIncident,
                   c.cutoff})
        Dim(panel, id, s);
    if (cutoff != 1 || !lit) s = 1;
    for (int id : {c.shortCut, c.longCut, c.powerCutoff}) Dim(panel, id, s);
}

int DimCutoffWavelength(int panel, int control, int event, void*, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    const LightSourceControls& c = *sel.c;
    const int checkMode = CheckModeFromEventData(eventData2);
    const int dark = CtrlInt(panel, c.dark);
    if (control == c.dark) DimLightSourceBlocks(*sel.generationMode, panel);
    WorkPoint& w = *sel.workPoint;
    w.dark = dark;
    w.cutoffOn = CtrlInt(panel, c.cutoff);
    CheckCutoffWavelengths(panel, eventData1);
    w.cutoffShort = CtrlReal(panel, c.shortCut);
    w.cutoffLong = CtrlReal(panel, c.longCut);
    if (*sel.generationMode == 0) {
        const int cutDim = (dark == 1 || w.cutoffOn != 1) ? 1 : 0;
        for (int id : {c.shortCut, c.longCut, c.powerCutoff}) Dim(panel, id, cutDim);
        const int darkDim = dark == 1 ? 1 : 0;
        for (int id : {c.powerSpectrum, c.powerIncident, c.spectrumBox}) Dim(panel, id, darkDim);
    }
    if (w.generationFromFile == 0) {
        AllFilesFound = CheckFiles(checkMode);
        if (AllFilesFound) {
            GenerationParameters& gp = *sel.generation;
            const int n = bepaal_spectrum(w, gp.wavelengths, gp.power);
            if (n > 0) gp.numberOfWavelengths = n;
            SetCtrlVal(panel, c.powerSpectrum, w.lampPower);
            SetCtrlVal(panel, c.powerCutoff, w.powerAfterCutoff);
            SetCtrlVal(panel, c.powerIncident, w.powerInCell);
        }
    }
    return 0;
}

int UpdateIllumination(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    const LightSourceControls& c = *sel.c;
    WorkPoint& w = *sel.workPoint;
    if (control == c.transmission) {
        const double t = CtrlReal(panel, c.transmission);
        // A transmission too small for a logarithm keeps the filter at its darkest representable value.
        const double nd = t > 1e-30 ? -std::log10(t / 100.0) : 32.0;
        w.neutralDensity = nd;
        w.powerInCell = std::pow(10.0, -nd) * w.powerAfterCutoff;
        SetCtrlVal(panel, c.powerIncident, w.powerInCell);
        SetCtrlVal(panel, c.nd, nd);
    } else if (control == c.nd) {
        const double nd = CtrlReal(panel, c.nd);
        w.neutralDensity = nd;
        w.powerInCell = std::pow(10.0, -nd) * w.powerAfterCutoff;
        SetCtrlVal(panel, c.powerIncident, w.powerInCell);
        SetCtrlVal(panel, c.transmission, 100.0 * std::pow(10.0, -nd));
    }
    return 0;
}

int UpdateTransmission(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    wp.neutralDensity = CtrlReal(actiepanelhandle, PANEL_ACTIE_ND);
    SetCtrlVal(actiepanelhandle, PANEL_ACTIE_TRANSMISSION, 100.0 * std::pow(10.0, -wp.neutralDensity));
    return 0;
}

double CalculateIdealCurrentFromGenerationFile(int panel, WorkPoint* workPoint)
{
    Selection sel = Select(panel);
    if (!sel.c) return -1.0;
    WorkPoint& w = workPoint ? *workPoint : *sel.workPoint;
    std::vector<double> x, g;
    int n = 0;
    if (GetGenerationFromFile(w, x, g, n) != 0) n = 0;
    n = std::min<int>(n, static_cast<int>(std::min(x.size(), g.size())));
    const double a = CtrlReal(panel, sel.c->attenuation);
    // The file's own values: the reader applied the attenuation, which never changes the ideal current.
    const double restore = a > 0.0 ? 100.0 / a : 1.0;
    // Trapezoid weights over the file's positions; a single point has no width and adds nothing.
    double sum = 0.0;
    if (n >= 2) {
        for (int i = 0; i < n; ++i) {
            double weight = 0.0;
            if (i == 0)
                weight = (x[1] - x[0]) / 2.0;
            else if (i == n - 1)
                weight = (x[n - 1] - x[n - 2]) / 2.0;
            else
                weight = (x[i + 1] - x[i - 1]) / 2.0;
            sum += weight * g[i] * restore;
        }
    }
    const double j = kElementaryCharge * kAmperePerSquareMetreToMilliamperePerSquareCentimetre * sum;
    w.genFilePower = j;
    SetCtrlVal(panel, sel.c->idealCurrent, j);
    SetCtrlVal(panel, sel.c->attenuatedCurrent, 0.01 * a * j);
    return sum;
}

int UpdateAttenuation(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    const int dark = CtrlInt(panel, sel.c->dark);
    const double a = CtrlReal(panel, sel.c->attenuation);
    sel.workPoint->attenuation = a;
    SetCtrlVal(panel, sel.c->attenuatedCurrent, dark == 1 ? 0.0 : 0.01 * sel.workPoint->genFilePower * a);
    return 0;
}

int DimSeriesresistance(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int a = actiepanelhandle;
    const int series = CtrlInt(a, PANEL_ACTIE_SERIESON), shunt = CtrlInt(a, PANEL_ACTIE_SHUNTON);
    Dim(a, PANEL_ACTIE_RS, series == 1 ? 0 : 1);
    for (int id : {PANEL_ACTIE_RSH, PANEL_ACTIE_GSH, PANEL_ACTIE_SHUNTBLOCK}) Dim(a, id, shunt == 1 ? 0 : 1);
    Dim(a, PANEL_ACTIE_RESISTANCEBLOCK, (series == 1 || shunt == 1) ? 0 : 1);
    return 0;
}

int Rsh_Gsh(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int a = actiepanelhandle;
    double r = 0.0, g = 0.0;
    if (control == PANEL_ACTIE_RSH) {
        r = CtrlReal(a, PANEL_ACTIE_RSH);
        if (r < 1e-6) {
            r = 1e-6;
            g = 1e6;
        } else {
            g = 1.0 / r;
        }
    } else {
        g = CtrlReal(a, PANEL_ACTIE_GSH);
        r = g < 1e-30 ? 1e30 : 1.0 / g;
    }
    SetCtrlVal(a, PANEL_ACTIE_RSH, r);
    SetCtrlVal(a, PANEL_ACTIE_GSH, g);
    return 0;
}

int SetSpectrumPath(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    Selection sel = Select(panel);
    if (!sel.c || (control != sel.c->spectrumOpen1 && control != sel.c->spectrumOpen2)) return 0;
    int dimmed = 0;
    GetCtrlAttribute(panel, sel.c->spectrumBox, CtrlAttr::Dimmed, &dimmed);
    if (dimmed) return 0;
    std::string kept;
    GetCtrlVal(panel, sel.c->spectrumBox, &kept);
    std::string path;
    const int r = FileSelectPopup(MakePathname(GetProjectDir(), "spectrum"), "*.spe", "", "Select a Spectrum File",
                                  VAL_OK_DONE_BUTTON, 0, 0, 1, 0, &path);
    if (r == VAL_EXISTING_FILE_SELECTED) {
        sel.workPoint->spectrumFile = path;
        sel.workPoint->spectrumName = SplitPath(path).name;
        SetCtrlVal(panel, sel.c->spectrumBox, path);
        DimCutoffWavelength(panel, sel.c->dark, EVENT_COMMIT, nullptr, 1, -3);
    } else {
        SetCtrlVal(panel, sel.c->spectrumBox, kept);
    }
    return 0;
}

int SetGenerationPath(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    Selection sel = Select(panel);
    if (!sel.c || (control != sel.c->genOpen1 && control != sel.c->genOpen2)) return 0;
    std::string path;
    const int r = FileSelectPopup(MakePathname(GetProjectDir(), "generation"), "*.gen", "",
                                  "Select a generation file with G(x) data", VAL_OK_DONE_BUTTON, 0, 1, 1, 0, &path);
    if (r != VAL_EXISTING_FILE_SELECTED) return -1;
    sel.workPoint->generationFile = path;
    sel.workPoint->generationName = SplitPath(path).name;
    SetCtrlVal(panel, sel.c->genBox, path);
    sel.workPoint->generationFromFile = 1;
    CalculateIdealCurrentFromGenerationFile(panel, sel.workPoint);
    // The file that was missing is there now: the calculation may run again.
    AllFilesFound = CheckFiles(CHECKFILES_COUNT_ONLY);
    return 0;
}

namespace {
// Until the user has chosen a G(x) file the working point names only the pattern the file dialog offers
// ("generation/*.gen"), or nothing.
bool GenerationFileChosen(const WorkPoint& point)
{
    return !point.generationFile.empty() && point.generationFile.find('*') == std::string::npos;
}
}  // namespace

int DimGenerationFile(int panel, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    const int checkMode = CheckModeFromEventData(eventData2);
    const int on = CtrlInt(panel, sel.c->genFromFile);
    sel.workPoint->generationFromFile = on;
    if (on == 0) {
        *sel.generationMode = 0;
        DimLightSourceBlocks(0, panel);
        AllFilesFound = CheckFiles(checkMode);
        return 0;
    }
    if (IPV_Mode == 1) {
        const char* title = "Warning: IPV and generation-input file cannot be active together";
        int yes = 1;
        if (ErrorMessageMode == 0) {
            yes = ConfirmPopup(title, "You intend to enter 'Generation from file'\nWhen doing so, the IPV properties "
                                      "of your present problem will be switched of.\nDo you want to set 'Generation "
                                      "from file'?");
        } else {
            VORNAErrorMessage(title,
                              "'Generation from file' was set, the IPV properties of the present problem are switched off");
        }
        if (yes == 1) {
            *sel.generationMode = 1;
            IPV_Mode = 0;
            SwitchOffOpticalCapture(parameterset1.cellParas);
            DimLightSourceBlocks(1, panel);
        } else {
            *sel.generationMode = 0;
            SetCtrlVal(panel, sel.c->genFromFile, 0);
            DimLightSourceBlocks(0, panel);
        }
    } else {
        *sel.generationMode = 1;
        IPV_Mode = 0;
        SwitchOffOpticalCapture(parameterset1.cellParas);
        DimLightSourceBlocks(1, panel);
    }
    sel.workPoint->generationFromFile = *sel.generationMode;
    if (*sel.generationMode == 1) {
        // Ticked by the user before any G(x) file was chosen: the file is chosen next with the opener the
        // switch has just enabled, so the check only counts the missing file (the calculation stays dimmed
        // until there is one) rather than listing it as lost.
        const bool choosing = checkMode == CHECKFILES_INTERACTIVE && !GenerationFileChosen(*sel.workPoint);
        AllFilesFound = CheckFiles(choosing ? CHECKFILES_COUNT_ONLY : checkMode);
    }
    return 0;
}

int GoToWP2Panel(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    DimCutoffWavelength(secondwppanelhandle, PANEL_SECONDWP_DARK, EVENT_COMMIT, nullptr, 1, -1);
    InstallPopup(secondwppanelhandle);
    for (;;) {
        int p = 0, c = 0;
        const int e = GetUserEvent(1, &p, &c);
        if (e < 0) break;   // nothing can answer the popup (headless): close it
        if (e == EVENT_COMMIT && p == secondwppanelhandle && c == PANEL_SECONDWP_CLOSE) break;
    }
    RemovePopup(secondwppanelhandle);
    return 0;
}

int GenerationOK(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(panel);
    DisplayPanel(actiepanelhandle);
    return 0;
}
