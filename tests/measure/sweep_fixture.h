// A small solved-state fixture for the sweep tests: a two-layer mesh with a double point at the
// interface and its normalisation scales, the I-V panel the stored curves are drawn on, and the
// shell globals the store reads (working point, device signs) saved and restored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/panels.h"
#include "model/actionsweeps.h"
#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/generation_record.h"
#include "model/globals.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/ivcurve.h"

namespace sweep_test {

// Layer 0: points 0..4 at x = 0 .. 0.4; layer 1: points 5..9 at x = 0.4 .. 1.0 (normalised);
// points 4 and 5 form the double point of the interface.
inline void TwoLayerMesh(CalculationVariables& cv, CalculationParameters& cp) {
    const double x[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.4, 0.55, 0.7, 0.85, 1.0};
    Mesh& m = cv.mesh;
    SizeMesh(m, 10);
    SizeToMesh(cv);
    m.n_layers = 2;
    m.first_point[0] = 0;
    m.last_point[0] = 4;
    m.first_point[1] = 5;
    m.last_point[1] = 9;
    for (int j = 0; j < 10; ++j) m.x[j] = x[j];
    for (int j = 0; j < 9; ++j) m.h[j] = x[j + 1] - x[j];
    cp.number_of_layers = 2;
    cv.cp = &cp;
}

// Scales of a 2 um device.
inline void Scales(NormalisationScales& scales) {
    scales = NormalisationScales{};
    scales.length = 2e-6;
    scales.diffusion = 1e-3;
    scales.velocity = scales.diffusion / scales.length;
    scales.time = scales.length * scales.length / scales.diffusion;
    scales.density[0] = 1e22;
    scales.density[1] = 3e23;
}

// Saves and restores the shell globals of storing a curve; loads the panel it is drawn on.
class SweepGlobals : public ::testing::Test {
protected:
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    CalculationParameters cp;
    GenerationParameters gp;
    WorkPoint savedWp;
    CellParameters savedCell;
    int savedErrorMode = 0;
    std::vector<PopupRequest> popups;

    void SetUp() override {
        savedWp = wp;
        savedCell = zonnecel;
        savedErrorMode = ErrorMessageMode;
        ErrorMessageMode = ERROR_MODE_SCREEN;
        ResetUserInterface();
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        SetPanelHandle(PanelId::iv, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_IV));
        ASSERT_GT(PanelHandle(PanelId::iv), 0);
        // The shell's working point and signs, under which a stored curve is evaluated.
        zonnecel.voltageSign = 1;
        zonnecel.currentSign = 1;
        wp.dark = 0;
        wp.generationFromFile = 0;
        wp.powerInCell = 1000.0;
        // The calculation's own working point: no shunt, no series resistance.
        cp.settings.workPoint.shuntOn = 0;
        cp.settings.workPoint.seriesResistanceOn = 0;
        TwoLayerMesh(*cv, cp);
        cv->gp = &gp;
        Scales(cp.scales);
        ClearDataList();
        J_ModeWarningText.clear();
    }
    void TearDown() override {
        ClearDataList();
        wp = savedWp;
        zonnecel = savedCell;
        ErrorMessageMode = savedErrorMode;
        SetPopupResponder({});
        ResetUserInterface();
    }
    // A fresh results element, as the calculation appends it before its sweeps.
    DataListElement& NewElement(int run = 1) {
        DataListElement* e = AppendDataListElement();
        InitialiseDataListElement(*e, run, actie, wp);
        return *e;
    }
    int Int(int panel, int control) {
        int v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    int Attribute(int panel, int control, CtrlAttr attr) {
        int v = 0;
        GetCtrlAttribute(panel, control, attr, &v);
        return v;
    }
    std::string Label(int panel, int control) {
        std::string s;
        GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &s);
        return s;
    }
};

}  // namespace sweep_test
