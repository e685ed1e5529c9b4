// A recording of the CdTe cell over the absorber's acceptor density, seen on the panels with the front
// end on Qt's offscreen platform: one recorded value per step, equal to the step's own I-V result; the
// recorded open-circuit voltage drawn against the batch parameter and the conduction band along the
// device, one curve per step, with axis titles that carry their units; the recorded values read by a
// script onto the script graph; and the script editor proposing what follows a typed command. With
// VORNA_PANEL_PICTURES set to a folder, the pictures of the recorder, script editor and script graph
// panels are kept there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend_fixture.h"
#include "app/panels.h"
#include "app/problem_commands.h"
#include "app/runcontrol.h"
#include "app/startup.h"
#include "app/workpoint_panels.h"
#include "batch/batchfiles.h"
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "batch/recordpanel.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"
#include "results/scaling.h"
#include "script/script.h"
#include "script/scripteditor.h"

namespace fs = std::filesystem;

namespace {


std::string AxisTitle(int panel, int graph, Axis axis)
{
    std::string s;
    GetAxisName(panel, graph, axis, &s);
    return s;
}

class RecordingPanels : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The recording writes its settings and results into the program folder.
        StartFrontEndIn(true, {"bdf", "results", "script"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        SetDefaultValues();
        Initialise();
        InstallBatchServices();
        InitialiseScriptEditor();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
    }
    // Keeps a picture of the panel when pictures are asked for; checks that it was drawn.
    void Picture(int panel, const std::string& name)
    {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        const char* keep = std::getenv("VORNA_PANEL_PICTURES");
        const fs::path file = (keep && *keep ? fs::path(keep) : dir) / name;
        ASSERT_EQ(SavePanelPicture(panel, -1, file.string(), PictureFormat::Png, 100), 0);
        const QImage image(QString::fromStdString(file.string()));
        EXPECT_GT(image.width(), 300) << name;
        EXPECT_LE(image.width(), 1366) << name;
        EXPECT_LE(image.height(), 768) << name;
    }
    static void Select(int item)
    {
        SetCtrlIndex(PanelHandle(PanelId::recresult), PANEL_RECRESULT_ITEMS, item);
        resultpropertyHasChanged(PanelHandle(PanelId::recresult), PANEL_RECRESULT_ITEMS, EVENT_VAL_CHANGED, nullptr, 0, 0);
    }
};

TEST_F(RecordingPanels, RecordingShowsOneValuePerStepAgainstTheBatchParameter)
{
    const std::string def = (dir / "def" / "CdTe_SnO2_CdS_CdTe.def").string();
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
    DimCutoffWavelength(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, EVENT_COMMIT, nullptr, 1, -3);

    std::ofstream(dir / "doping.sbf")
        << "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
           "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 3\n";
    std::ofstream(dir / "items.srf")
        << "Recorder parameter 0 :\nrecorder type :cell characterisctics\nrecorder property :open circuit voltage\n"
           "Recorder parameter 1 :\nrecorder type :cell characterisctics\nrecorder property :short circuit current\n"
           "Recorder parameter 2 :\nrecorder type :cell characterisctics\nrecorder property :fill factor\n"
           "Recorder parameter 3 :\nrecorder type :cell characterisctics\nrecorder property :efficiency\n"
           "Recorder parameter 4 :\nrecorder type :energy bands\nrecorder property :conduction band energy\n";
    std::string batchFile = (dir / "doping.sbf").string(), itemsFile = (dir / "items.srf").string();
    SetBatchFromFile(batchFile);
    SetRecordFromFile(itemsFile);
    RefreshRecordList();
    ASSERT_EQ(theBatch.nbp, 1);
    ASSERT_EQ(theRecorder.nrp, 5);
    // The set-up panel as its button opens it, with an occupation chosen: its rings offer the layers,
    // defects and levels of the loaded cell.
    ShowRecord(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDERSETUP, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_TYPE, REC_OCCUPATION);
    UpdateRecordRings(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_TYPE, EVENT_VAL_CHANGED, nullptr, 0, 0);
    int places = 0;
    GetNumListItems(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_PLACE, &places);
    EXPECT_EQ(places, MAX_LAYERS);
    std::string firstPlace;
    GetLabelFromIndex(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_PLACE, 0, &firstPlace);
    EXPECT_EQ(firstPlace, "CdTe");
    SetCtrlIndex(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_DEFECT, 2);   // the absorber's defect 1
    UpdateRecordRings(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_DEFECT, EVENT_VAL_CHANGED, nullptr, 0, 0);
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    // Every ring shows its longest choice whole ("layer 7 (not present in current def-file)").
    for (int ring : {PANEL_RECORDBATCH_TYPE, PANEL_RECORDBATCH_PROPERTY, PANEL_RECORDBATCH_PLACE,
                     PANEL_RECORDBATCH_DEFECT, PANEL_RECORDBATCH_LEVEL}) {
        auto* combo = qobject_cast<QComboBox*>(gui::ControlFieldOf(PanelHandle(PanelId::recordbatch), ring));
        ASSERT_NE(combo, nullptr) << ring;
        EXPECT_GT(combo->count(), 1) << ring;
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 24, combo->width())
                << ring << ": \"" << combo->itemText(i).toStdString() << "\"";
    }
    Picture(PanelHandle(PanelId::recordbatch), "record_properties_panel.png");
    HidePanel(PanelHandle(PanelId::recordbatch));
    DisplayPanel(PanelHandle(PanelId::actie));

    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORD, EVENT_COMMIT, nullptr, 0, -1);
    ASSERT_EQ(resultsofrecording.nrecordsteps, 3);

    // One value per step, each equal to that step's own I-V result.
    std::vector<DataListElement*> steps;
    for (DataListElement* e = FirstRecordedElement(resultsofrecording); e && steps.size() < 3; e = e->next)
        steps.push_back(e);
    ASSERT_EQ(steps.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        const RecordStep& step = resultsofrecording.recordsteps[static_cast<std::size_t>(s)];
        const SolarCellParameters& own = steps[static_cast<std::size_t>(s)]->solarcell;
        ASSERT_TRUE(own.Voc_determined && own.eta_determined) << s;
        EXPECT_EQ(step.cellchar[2], own.Voc) << s;
        EXPECT_EQ(step.cellchar[1], own.Jsc) << s;
        EXPECT_EQ(step.cellchar[3], own.FF) << s;
        EXPECT_EQ(step.cellchar[0], own.eta) << s;
        EXPECT_NEAR(steps[static_cast<std::size_t>(s)]->batchparavalue[0], 1e14 * std::pow(10.0, s), 1e6) << s;
    }
    // More acceptors in the absorber, a larger open-circuit voltage.
    EXPECT_GT(resultsofrecording.recordsteps[2].cellchar[2], resultsofrecording.recordsteps[0].cellchar[2]);

    // Voc against the batch parameter: one curve of three points, at the step values.
    PrepareRecresultpanel();
    DisplayPanel(PanelHandle(PanelId::recresult));
    Select(0);
    SetCtrlVal(PanelHandle(PanelId::recresult), PANEL_RECRESULT_XAXIS, 0);
    resultpropertyHasChanged(PanelHandle(PanelId::recresult), PANEL_RECRESULT_XAXIS, EVENT_VAL_CHANGED, nullptr, 0, 0);
    const DataListElement* first = steps[0];
    ASSERT_EQ(first->recordas.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_NEAR(first->recordas[static_cast<std::size_t>(s)], 1e14 * std::pow(10.0, s), 1e6) << s;
        EXPECT_EQ(first->recordplot[static_cast<std::size_t>(s)], resultsofrecording.recordsteps[s].cellchar[2]);
    }
    EXPECT_TRUE(steps[1]->recordas.empty());   // the later steps lie on the first one's curve
    EXPECT_NE(AxisTitle(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, Axis::Y).find("Voc (V)"),
              std::string::npos);
    const std::string xTitle = AxisTitle(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, Axis::X);
    EXPECT_NE(xTitle.find("acceptor density"), std::string::npos) << xTitle;
    EXPECT_NE(xTitle.find("[1/cm3]"), std::string::npos) << xTitle;   // with its unit
    SetCtrlVal(PanelHandle(PanelId::recresult), PANEL_RECRESULT_LOGX, 1);
    SchaalRecordX(PanelHandle(PanelId::recresult), PANEL_RECRESULT_LOGX, EVENT_COMMIT, nullptr, 0, 0);
    Picture(PanelHandle(PanelId::recresult), "recorder_results_voc.png");

    // The conduction band along the device: one curve per step over that step's mesh.
    Select(4);
    int x = 0;
    GetCtrlVal(PanelHandle(PanelId::recresult), PANEL_RECRESULT_XAXIS, &x);
    EXPECT_EQ(x, -2);
    for (const DataListElement* e : steps) {
        ASSERT_GT(e->recordas.size(), 20u);
        EXPECT_EQ(e->recordas.size(), e->recordplot.size());
        EXPECT_DOUBLE_EQ(e->recordas.front(), 0.0);
    }
    EXPECT_NE(AxisTitle(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, Axis::X).find("distance"),
              std::string::npos);
    EXPECT_NE(AxisTitle(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, Axis::Y).find("CB (eV)"),
              std::string::npos);
    SetCtrlVal(PanelHandle(PanelId::recresult), PANEL_RECRESULT_LOGX, 0);
    SchaalRecordX(PanelHandle(PanelId::recresult), PANEL_RECRESULT_LOGX, EVENT_COMMIT, nullptr, 0, 0);
    Picture(PanelHandle(PanelId::recresult), "recorder_results_cb.png");
    HidePanel(PanelHandle(PanelId::recresult));

    // The recorded Voc read by a script and drawn on the script graph.
    std::ofstream(dir / "plot.script") << "get recorder xy\nplot xy\n";
    std::string script = (dir / "plot.script").string();
    int run = 1;
    RunScriptFile(script, &run);
    ASSERT_EQ(theScript.plotlist.size(), 1u);
    DisplayPanel(PanelHandle(PanelId::scriptplot));
    Picture(PanelHandle(PanelId::scriptplot), "script_graph.png");
    HidePanel(PanelHandle(PanelId::scriptplot));

    // The script editor: typing a command's first letters proposes how it goes on.
    DisplayPanel(PanelHandle(PanelId::scripteditor));
    ResetTextBox(PanelHandle(PanelId::scripteditor), PANEL_SCRIPTEDITOR_SCRIPT, "load definition CdTe_SnO2_CdS_CdTe.def\n");
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    auto* edit = qobject_cast<QPlainTextEdit*>(gui::ControlFieldOf(PanelHandle(PanelId::scripteditor), PANEL_SCRIPTEDITOR_SCRIPT));
    ASSERT_NE(edit, nullptr);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("calculate "));
    QCoreApplication::processEvents();
    std::string typed;
    GetTextBoxLine(PanelHandle(PanelId::scripteditor), PANEL_SCRIPTEDITOR_SCRIPT, 1, &typed);
    EXPECT_EQ(typed.rfind("calculate", 0), 0u) << typed;
    int proposals = 0;
    GetNumListItems(PanelHandle(PanelId::scripteditor), PANEL_SCRIPTEDITOR_ARGUMENT1, &proposals);
    EXPECT_GT(proposals, 0);
    Picture(PanelHandle(PanelId::scripteditor), "script_editor.png");
}

}  // namespace
