// How much the front end draws while the program runs: where nobody can see the windows (Qt's offscreen
// platform) nothing until a picture is taken, where a user can see them at most every tenth of a second;
// a picture is the same either way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <qcustomplot.h>
#include <string>
#include <thread>
#include <vector>

#include "../common/working_folder.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "gui/frontend_views.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

const char* kPanelFile = R"PANELS(# drawing test panel
panel 1 sweephandle PANEL_SWEEP load=1 code="sweep" title="Sweep" width=760 height=460
ctrl 2 BANDS graph double label="Energy bands"
ctrl 3 PROGRESS string string label="Progress" maxlen=80
ctrl 4 REMARKS textbox string label="Remarks"
)PANELS";


// Widgets painted: every Paint event any widget of the application receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Times a plot was drawn; the count goes with this object (no count after it is gone).
class ReplotCounter : public QObject {
public:
    explicit ReplotCounter(QCustomPlot* plot) {
        connect(plot, &QCustomPlot::afterReplot, this, [this] { ++replots; });
    }
    int replots = 0;
};

class Drawing : public ::testing::Test {
protected:
    fs::path dir;
    int panel = 0;

    void SetUp() override {
        UseOffscreenUnlessAsked();
        StopFrontEnd();
        ResetUserInterface();
        dir = OwnTestPath("vorna_gui_drawing_");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "drawing.panels") << kPanelFile;
    }
    void TearDown() override {
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        ResetUserInterface();
        fs::remove_all(dir);
    }

    // The front end as the program starts it (a user can see it or not) with the panel on the screen.
    void Start(bool userSees) {
        StopFrontEnd();
        ResetUserInterface();
        SetPanelFilePath((dir / "drawing.panels").string());
        SetTestsPlayTheUser(userSees);
        ASSERT_EQ(StartTestFrontEnd(), 0);
        ASSERT_EQ(UserCanAnswer(), userSees);
        panel = LoadPanel(0, "", 1);
        ASSERT_GT(panel, 0) << GetPanelFileError();
        DisplayPanel(panel);
        ResetTextBox(panel, 4, "Problem file: a long name that the box shows with its scroll bars\nline two");
    }

    // A sweep as the calculation runs it: every point replaces the curves and the progress line and lets
    // the front end draw.
    void Sweep(int points, int calculation = 0) {
        const int n = 400;
        std::vector<double> x(n), y(n), z(n);
        for (int k = 0; k < points; ++k) {
            const double v = 0.01 * k;
            for (int i = 0; i < n; ++i) {
                x[i] = i * 0.25;
                y[i] = std::tanh((x[i] - 50) / 10) * (1 - v) + v;
                z[i] = y[i] - 1.12;
            }
            DeleteGraphPlot(panel, 2, -1, VAL_DELAYED_DRAW);
            PlotXY(panel, 2, x.data(), y.data(), n, 5, 0, 0, VAL_RED);
            PlotXY(panel, 2, x.data(), z.data(), n, 5, 0, 0, VAL_BLUE);
            SetCtrlVal(panel, 3, "iv from 0.000 to 0.700 Volt: V = " + std::to_string(v));
            ProcessDrawEvents();
            // The calculation of the next point.
            std::this_thread::sleep_for(std::chrono::microseconds(calculation));
        }
    }

    std::string Picture(const std::string& name, int control) const {
        const std::string path = (dir / name).string();
        EXPECT_EQ(SavePanelPicture(panel, control, path, PictureFormat::Png, 0), 0) << name;
        return path;
    }

    static QImage Load(const std::string& path) { return QImage(QString::fromStdString(path)); }
};

TEST_F(Drawing, NobodyWatchingASweepDrawsNothingUntilThePictureWhichIsTheOneDrawnForAUser) {
    Start(false);
    if (!QGuiApplication::platformName().startsWith(QLatin1String("offscreen")))
        GTEST_SKIP() << "needs a platform that draws only into memory";
    struct Run {
        QImage graph, whole;
        int replotsInSweep = 0, paintsInSweep = 0;
    };
    auto run = [&](bool userSees) {
        Run r;
        Start(userSees);
        if (userSees) {
            RefreshFrontEnd();
            QTest::qWait(50);   // the window settles on the screen
        }
        // A picture before the calculation, as a script may take: the window exists from here on.
        Picture("before.png", 2);
        auto* plot = qobject_cast<QCustomPlot*>(gui::ControlFieldOf(panel, 2));
        EXPECT_NE(plot, nullptr);
        if (!plot) return r;
        ReplotCounter drawn(plot);
        PaintCounter painted;
        qApp->installEventFilter(&painted);
        Sweep(40);
        qApp->removeEventFilter(&painted);
        r.replotsInSweep = drawn.replots;
        r.paintsInSweep = painted.paints;
        r.graph = Load(Picture(userSees ? "graph_drawn.png" : "graph_headless.png", 2));
        r.whole = Load(Picture(userSees ? "panel_drawn.png" : "panel_headless.png", -1));
        EXPECT_GT(drawn.replots, r.replotsInSweep) << "the picture draws the graph";
        return r;
    };
    const Run headless = run(false);
    EXPECT_EQ(headless.replotsInSweep, 0);
    EXPECT_EQ(headless.paintsInSweep, 0);

    const Run drawn = run(true);
    EXPECT_GT(drawn.replotsInSweep, 0) << "a user sees the sweep";
    ASSERT_FALSE(headless.graph.isNull());
    ASSERT_FALSE(headless.whole.isNull());
    EXPECT_EQ(headless.graph, drawn.graph);
    EXPECT_EQ(headless.whole, drawn.whole);
}

TEST_F(Drawing, AUserWatchingSeesTheSweepAtMostEveryTenthOfASecondAndItsLastPointOnceItEnds) {
    Start(true);
    RefreshFrontEnd();
    QTest::qWait(50);   // the window settles on the screen
    auto* plot = qobject_cast<QCustomPlot*>(gui::ControlFieldOf(panel, 2));
    ASSERT_NE(plot, nullptr);
    ReplotCounter drawn(plot);
    const int points = 300;
    QElapsedTimer clock;
    clock.start();
    Sweep(points, 1000);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(drawn.replots, 1) << "the first point is shown at once";
    EXPECT_LE(drawn.replots, 1 + elapsed / 100) << points << " points in " << elapsed << " ms";

    // Once the program waits, the window shows the last point: drawn again now, it looks the same.
    QTest::qWait(250);
    ASSERT_EQ(plot->plottableCount(), 2);
    EXPECT_DOUBLE_EQ(plot->plottable(0)->interface1D()->dataMainValue(0),
                     std::tanh(-5.0) * (1 - 0.01 * (points - 1)) + 0.01 * (points - 1));
    const QImage shown = plot->grab().toImage();
    plot->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_EQ(shown, plot->grab().toImage());
}

}  // namespace
