// A data file judged again is judged on what it holds then: a file rewritten at once with other bytes of
// the same length gets the judgement of its new points, the same file under another kind that of that
// kind, and a file with lines that cannot be read notes the refused input at every judgement.
#include "../common/working_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "model/datafile_fault.h"
#include "model/errors.h"
#include "model/filekinds.h"

namespace {

class DataFileJudgement : public WorkingFolderTest {};

TEST_F(DataFileJudgement, FollowsTheFilesBytes)
{
    std::string name = write("filter.dat", "400 50\n500 60\n600 70\n");
    EXPECT_EQ(JudgeDataFile(name, FILEKIND_FILTER).kind, DataFileFaultKind::None);
    EXPECT_EQ(JudgeDataFile(name, FILEKIND_FILTER).kind, DataFileFaultKind::None);

    // The same length, written at once: the wavelengths fall back, then a transmission leaves 0..100.
    name = write("filter.dat", "400 50\n300 60\n600 70\n");
    DataFileFault fault = JudgeDataFile(name, FILEKIND_FILTER);
    EXPECT_EQ(fault.kind, DataFileFaultKind::NotRising);
    EXPECT_EQ(fault.line, 2);
    // A spectrum's wavelengths may stand in any order.
    EXPECT_EQ(JudgeDataFile(name, FILEKIND_SPECTRUM).kind, DataFileFaultKind::None);
    name = write("filter.dat", "400 50\n500 60\n600 170\n");
    fault = JudgeDataFile(name, FILEKIND_FILTER);
    EXPECT_EQ(fault.kind, DataFileFaultKind::OutOfRange);
    EXPECT_EQ(fault.line, 3);
    name = write("filter.dat", "400 50\n500 60\n600 70\n");
    EXPECT_EQ(JudgeDataFile(name, FILEKIND_FILTER).kind, DataFileFaultKind::None);

    // No point at all.
    name = write("filter.dat", "no numbers here\n");
    EXPECT_EQ(JudgeDataFile(name, FILEKIND_FILTER).kind, DataFileFaultKind::NoPoint);
}

TEST_F(DataFileJudgement, ALineThatCannotBeReadIsNotedAtEveryJudgement)
{
    std::string name = write("spectrum.spe", "400 1.0\n500 1.x5\n600 1.2\n");
    for (int judgement = 0; judgement < 3; ++judgement) {
        const int before = InputRefusals();
        EXPECT_EQ(JudgeDataFile(name, FILEKIND_SPECTRUM).kind, DataFileFaultKind::None);
        EXPECT_EQ(InputRefusals(), before + 1) << "judgement " << judgement;
    }
}

}  // namespace
