// VORNA - one-dimensional thin-film device simulator
// A bulk record reads the spectral optical capture of its level from the settings its state holds. A
// solve under settings of its own (a copy with tighter terminations) that re-meshed built the records
// into that copy, which ends with the solve: the records are pointed at the state's settings again.
#include <memory>

#include <gtest/gtest.h>

#include "model/calcrecords.h"
#include "model/parameters.h"
#include "solver/recdata.h"

TEST(RecordSettings, RecordsBuiltUnderACopyReadTheStatesOwnSettingsAgain)
{
    auto settings = std::make_unique<CalculationParameters>();
    auto copy = std::make_unique<CalculationParameters>(*settings);
    auto cv = std::make_unique<CalculationVariables>();
    cv->cp = settings.get();
    const struct {
        int layer, defect, level, energies;
    } built[] = {{0, 0, 0, 3}, {2, 1, 0, 1}, {MAX_LAYERS - 1, MAX_BULK_DEFECTS - 1, MAX_DEFECT_LEVELS - 1, 2}};
    for (const auto& b : built) {
        cv->rdata[b.layer][b.defect][b.level].assign(b.energies, RecData{});
        for (RecData& rd : cv->rdata[b.layer][b.defect][b.level]) {
            rd.optcapt_n = &copy->srh[b.layer][b.defect][b.level].optCaptElectrons;
            rd.optcapt_p = &copy->srh[b.layer][b.defect][b.level].optCaptHoles;
        }
    }
    PointRecordsAtSettings(*cv);
    for (const auto& b : built)
        for (const RecData& rd : cv->rdata[b.layer][b.defect][b.level]) {
            EXPECT_EQ(rd.optcapt_n, &settings->srh[b.layer][b.defect][b.level].optCaptElectrons) << b.layer;
            EXPECT_EQ(rd.optcapt_p, &settings->srh[b.layer][b.defect][b.level].optCaptHoles) << b.layer;
        }
    // A state without settings keeps its records as they are.
    cv->cp = nullptr;
    cv->rdata[0][0][0].front().optcapt_n = &copy->srh[0][0][0].optCaptElectrons;
    PointRecordsAtSettings(*cv);
    EXPECT_EQ(cv->rdata[0][0][0].front().optcapt_n, &copy->srh[0][0][0].optCaptElectrons);
}
