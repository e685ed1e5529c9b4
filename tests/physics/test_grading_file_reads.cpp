// The grading files a load reads: the load hands them to each step that judges or evaluates a file, so
// that every use within the load takes the load's one reading; outside a load each use reads the file,
// and the next load reads it anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/graded_layer.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "optics_fixture.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "platform/fmtio.h"

namespace {

class GradingFileReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OneLayerGradedByFile(cell, file);
        ObserveFileOpensForTesting([this](const std::string& path, FileAccess) {
            if (path == file) ++opens;
        });
    }
    void TearDown() override { ObserveFileOpensForTesting({}); }

    Profile& Nd() { return cell.layer[0].material.Nd; }

    // The file judged, then evaluated at the middle of the layer, twice, as a load does on its way
    // (`reads` null: outside a load). The middle's value.
    double JudgeAndEvaluateTwice(GradingFileReads* reads)
    {
        const GradingDevice device{&cell, 1.0, &cell, nullptr, reads};
        double middle = 0.0;
        for (int k = 0; k < 2; ++k) {
            std::string path = file;
            EXPECT_EQ(JudgeGradingFile(path, QuantityOfProfile(QUANTITY_ND), reads).kind, DataFileFaultKind::None);
            const std::vector<double> x{0.0, 0.5, 1.0};
            std::vector<double> y(3, 0.0);
            interpolation(Nd(), x.data(), y.data(), 0, 3, device);
            middle = y[1];
        }
        return middle;
    }

    TempFolder dir;
    std::string file = dir.Write("nd.grd", "interpolation : lin\n0 1e22\n1 3e22\n");
    CellParameters cell;
    int opens = 0;
};

TEST_F(GradingFileReadsTest, ALoadReadsEachFileOnceWhateverUsesIt)
{
    ReportCapture reports;
    // Outside a load: each evaluation reads the file again.
    EXPECT_DOUBLE_EQ(JudgeAndEvaluateTwice(nullptr), 2e22);
    EXPECT_GE(opens, 3);

    // Within a load: one reading serves them all, and gives the same values.
    opens = 0;
    {
        GradingFileReads load;
        EXPECT_DOUBLE_EQ(JudgeAndEvaluateTwice(&load), 2e22);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(load.byPath.size(), 1u);
    }

    // The next load reads the file as it is then.
    dir.Write("nd.grd", "interpolation : lin\n0 1e22\n1 5e22\n");
    opens = 0;
    GradingFileReads next;
    EXPECT_DOUBLE_EQ(JudgeAndEvaluateTwice(&next), 3e22);
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(reports.texts.empty()) << reports.texts.front();
}

}  // namespace
