/*
 * Ties the list of simulated curves on the I-V panel to the results elements by text alone. An
 * item carries a short name, and a commit rebuilds the names from pointer_naar_eerste onwards
 * until one equals the item's value. The element found, or null, goes on to the display step,
 * which copies its numbers before the controls are touched. Listing and search must both take the
 * name from MakeShortcurvename, or a listed curve is no longer found.
 */
#include "results/ivlist.h"

#include "results/panelhandles.h"
#include "model/datalist.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "model/globals.h"
#include "panel_ids.h"

namespace {

// Display and extrapolated indicator of Voc, Jsc, FF and the efficiency.
struct ParameterControls {
    // Receives the value as a double; the indicator receives the extrapolated flag as an int.
    int display;
    int indicator;
};
// The order Voc, Jsc, FF, eta must match the arrays d, x and v in VisibilitySimulatedIVParameters,
// which share the index q.
constexpr ParameterControls kControls[4] = {{PANEL_IV_SIMVOC, PANEL_IV_SIMVOCEXTRAPOLATED},
                                            {PANEL_IV_SIMJSC, PANEL_IV_SIMJSCEXTRAPOLATED},
                                            {PANEL_IV_SIMFF, PANEL_IV_SIMFFEXTRAPOLATED},
                                            {PANEL_IV_SIMETA, PANEL_IV_SIMETAEXTRAPOLATED}};

}  // namespace

// Both colours are set in either case, so a display that was marked for one curve returns to black
// on white for the next.
void MarkExtrapolatedDisplay(int panel, int display, bool extrapolated) {
    SetCtrlAttribute(panel, display, CtrlAttr::TextColor, extrapolated ? MakeColor(255, 0, 0) : MakeColor(0, 0, 0));
    SetCtrlAttribute(panel, display, CtrlAttr::TextBgColor,
                     extrapolated ? MakeColor(255, 255, 200) : MakeColor(255, 255, 255));
}

void MakeShortcurvename(const DataListElement& e, std::string& name) {
    // The batch test comes first, so an element with both batch and fit parameters is named as a
    // batch step. Run 7 at batchstep 2 of 5 gives "Batch 7: step 2/5".
    if (e.nbp > 0 || e.deffilebatch == 1) {
        name = Fmt("%s<Batch %i: step %i/%i", e.simulationnumber, e.batchstep, e.batchsteps);
    } else if (e.nfitpara > 0) {
        // fitstep counts from 0: the values 0 and 10 read "step 1/10".
        name = Fmt("%s<CurveFit %i: step %i/%i", e.simulationnumber, e.fitstep + 1, e.fitsteps);
    } else {
        name = Fmt("%s<Singleshot %i", e.simulationnumber);
    }
    // The cut is part of the name, so a shortened item still matches its element.
    if (name.size() > static_cast<std::size_t>(SHORT_CURVE_NAME_LENGTH)) name.resize(SHORT_CURVE_NAME_LENGTH);
}

int SelectSimulatedIVParameters(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int count = 0;
    // A failed count is treated as an empty list, which hides the list and the group.
    if (GetNumListItems(panel, control, &count) < 0) count = 0;
    const int shown = count > 0 ? 1 : 0;
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, CtrlAttr::Visible, shown);
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_SIMPARAMETERS, CtrlAttr::Visible, shown);
    const DataListElement* found = nullptr;
    if (count > 0) {
        int index = -1;
        std::string value;
        // Without a valid selection found stays null, and the call below then hides the
        // parameters.
        if (GetCtrlIndex(panel, control, &index) >= 0 && index >= 0 &&
            GetValueFromIndex(panel, control, index, &value) >= 0) {
            std::string name;
            for (const DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
                MakeShortcurvename(*e, name);
                if (name == value) {
                    found = e;
                    break;
                }
            }
        }
    }
    VisibilitySimulatedIVParameters(found);
    return 0;
}

void VisibilitySimulatedIVParameters(const DataListElement* e) {
    int determined[4] = {0, 0, 0, 0};
    int extrapolated[4] = {0, 0, 0, 0};
    double values[4] = {0, 0, 0, 0};
    int generationmode = 0;
    if (e != nullptr) {
        const SolarCellParameters& r = e->solarcell;
        const int d[4] = {r.Voc_determined, r.Jsc_determined, r.FF_determined, r.eta_determined};
        const int x[4] = {r.Voc_extrapolated, r.Jsc_extrapolated, r.FF_extrapolated, r.eta_extrapolated};
        const double v[4] = {r.Voc, r.Jsc, r.FF, r.eta};
        // The numbers are copied because the lambda below captures by value and may run later; it
        // holds no pointer to the element.
        for (int q = 0; q < 4; ++q) {
            determined[q] = d[q];
            extrapolated[q] = x[q];
            values[q] = v[q];
        }
        generationmode = r.generationmode;
    }
    const bool inUse = determined[0] != 0 || determined[1] != 0 || determined[2] != 0 || determined[3] != 0;
    const bool showValues = inUse && e != nullptr;
    // Shown as the panel's controls are built (see LoadPanel), with the parameters of now.
    WhenControlsBuilt(PanelHandle(PanelId::iv), [=] {
        for (int q = 0; q < 4; ++q) {
            const int visible = determined[q] != 0 ? 1 : 0;
            SetCtrlAttribute(PanelHandle(PanelId::iv), kControls[q].display, CtrlAttr::Visible, visible);
            SetCtrlAttribute(PanelHandle(PanelId::iv), kControls[q].indicator, CtrlAttr::Visible, visible);
        }
        // This has the last word over the visibility set by the list callback: a selected curve
        // with nothing determined ends with the group hidden.
        SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_SIMPARAMETERS, CtrlAttr::Visible, inUse ? 1 : 0);
        for (int q = 0; q < 4; ++q) {
            SetCtrlVal(PanelHandle(PanelId::iv), kControls[q].indicator, extrapolated[q]);
            MarkExtrapolatedDisplay(PanelHandle(PanelId::iv), kControls[q].display, extrapolated[q] != 0);
        }
        // The old numbers and label stay in the hidden displays here, while the indicators and
        // colours have already been renewed.
        if (!showValues) return;
        for (int q = 0; q < 4; ++q) SetCtrlVal(PanelHandle(PanelId::iv), kControls[q].display, values[q]);
        const char* label = generationmode == 0   ? "eta (%)"
                            : generationmode == 1 ? "collection efficiency (%)"
                                                  : "unknown generationmode";
        SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_SIMETA, CtrlAttr::LabelText, label);
    });
}
