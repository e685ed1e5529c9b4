/*
 * Prepares the evaluation of an I-V curve for three uses and shows the outcome on the I-V panel.
 * The mode decides which record is filled and whether the light conditions come from the
 * measurement or from the working point. Measured and simulated results then go to their own
 * displays, a calculation's result only to the caller's record. For a simulated curve with a
 * generation file, the element must hold its ideal light current before the call, as StoreIVCurve
 * arranges.
 */
#include "results/ivparameters_panel.h"

#include "model/datalist.h"
#include "model/globals.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"


namespace {

struct ParameterDisplays {
    int voc, jsc, ff, eta;
};
constexpr ParameterDisplays kMeasuredDisplays{PANEL_IV_MEASVOC, PANEL_IV_MEASJSC, PANEL_IV_MEASFF, PANEL_IV_MEASETA};
constexpr ParameterDisplays kSimulatedDisplays{PANEL_IV_SIMVOC, PANEL_IV_SIMJSC, PANEL_IV_SIMFF, PANEL_IV_SIMETA};

// A quantity that was not determined is written as 0, so no number of an earlier curve remains in
// its display.
void ShowParameters(const ParameterDisplays& d, const SolarCellParameters& r) {
    SetCtrlVal(PanelHandle(PanelId::iv), d.voc, r.Voc_determined == 1 ? r.Voc : 0.0);
    SetCtrlVal(PanelHandle(PanelId::iv), d.jsc, r.Jsc_determined == 1 ? r.Jsc : 0.0);
    SetCtrlVal(PanelHandle(PanelId::iv), d.ff, r.FF_determined == 1 ? r.FF : 0.0);
    SetCtrlVal(PanelHandle(PanelId::iv), d.eta, r.eta_determined == 1 ? r.eta : 0.0);
    // Both bounds are exclusive: 35.2 is shown as a plain number, 1.0 and 1000.0 in engineering
    // notation. Without a determined Jsc the display keeps its last format.
    if (r.Jsc_determined == 1) {
        // Currents of a few mA/cm2 up read best as plain numbers, tiny or huge ones in
        // engineering notation.
        const int format = r.Jsc > 1.0 && r.Jsc < 1000.0 ? FMT_FLOATING : FMT_ENGINEERING;
        SetCtrlAttribute(PanelHandle(PanelId::iv), d.jsc, CtrlAttr::Format, format);
        SetCtrlAttribute(PanelHandle(PanelId::iv), d.jsc, CtrlAttr::Precision, 6);
    }
}

}  // namespace

// Returns 1 only after a successful evaluation. An unknown mode, missing measured conditions, a
// missing record or a failed evaluation gives 0 and leaves the value displays as they were;
// StoreIVCurve lists a curve only on a nonzero result.
int IVParameters(const double* V, const double* J, int n, int mode, SolarCellParameters* target,
                 const MeasuredIVConditions* measured) {
    if (mode != IVPARAMETERS_MEASURED && mode != IVPARAMETERS_SIMULATED && mode != IVPARAMETERS_CALCULATION)
        return 0;
    IVEvaluationConditions c;
    SolarCellParameters* record = nullptr;
    if (mode == IVPARAMETERS_MEASURED) {
        if (measured == nullptr) return 0;
        record = target;
        c.dark = measured->dark;
        c.incidentPower = measured->lightPower;
    } else {
        const WorkPoint& point = wp;
        // A simulated curve ignores target and fills the current element's record, which is null
        // when there is no such element.
        record = mode == IVPARAMETERS_SIMULATED ? (pointer_naar_huidige ? &pointer_naar_huidige->solarcell : nullptr)
                                                : target;
        c.voltageSign = static_cast<double>(zonnecel.voltageSign);
        c.currentSign = static_cast<double>(zonnecel.currentSign);
        // The dark flag is always that of the action panel's working point.
        c.dark = wp.dark;
        // In the dark neither a power nor an ideal light current is set, and the efficiency label
        // stays as it is.
        if (c.dark != 1) {
            if (point.generationFromFile == 0) {
                c.incidentPower = point.powerInCell;
                SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_SIMETA, CtrlAttr::LabelText, "eta (%)");
            } else {
                c.collection = 1;
                c.attenuation = point.attenuation;
                // The working point holds the ideal light current of the generation file here.
                c.idealLightCurrent = point.genFilePower;
                // A simulated curve is measured against the ideal light current its own
                // calculation generated, which StoreIVCurve keeps in the element.
                const DataListElement* e = pointer_naar_huidige;
                // If the element has no file generation of its own, the working point's value
                // stands.
                if (mode == IVPARAMETERS_SIMULATED && e != nullptr && e->workpoint.generationFromFile == 1)
                    c.idealLightCurrent = e->workpoint.genFilePower;
                SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_SIMETA, CtrlAttr::LabelText, "collection efficiency (%)");
            }
        }
    }
    if (record == nullptr) return 0;
    if (EvaluateSolarCellParameters(V, J, n, c, *record) == 0) return 0;
    if (mode == IVPARAMETERS_MEASURED) ShowParameters(kMeasuredDisplays, *record);
    if (mode == IVPARAMETERS_SIMULATED) ShowParameters(kSimulatedDisplays, *record);
    return 1;
}
