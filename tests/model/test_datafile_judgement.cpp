// A data file read or judged again is taken as it is then: a file rewritten at once with other bytes of
// the same length gets the judgement of its new points, the same file under another kind that of that
// kind, a file read again gives the same points and lines, and a file with lines that cannot be read
// notes the refused input at every reading.
#include "../common/working_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/datafile_fault.h"
#include "model/datafiles.h"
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

TEST_F(DataFileJudgement, AFileReadAgainGivesItsPointsAgain)
{
    // A generation file's positions are in um, taken in m; a comment line is passed over.
    const std::string name = write("profile.gen", "0 1e25\n# note\n1.5 2e25\n3 4e25\n");
    for (int reading = 0; reading < 2; ++reading) {
        std::vector<double> x, y;
        std::vector<int> lines;
        ASSERT_EQ(lees_getelde_file(name, FILEKIND_GENERATION, x, y, true, &lines), 3) << "reading " << reading;
        EXPECT_EQ(x, (std::vector<double>{0.0, 1.5e-6, 3e-6}));
        EXPECT_EQ(y, (std::vector<double>{1e25, 2e25, 4e25}));
        EXPECT_EQ(lines, (std::vector<int>{1, 3, 4}));
    }
    // The same bytes read as another kind: that kind's points, not the kept ones (a spectrum's
    // wavelengths stay in nm).
    std::vector<double> x, y;
    ASSERT_EQ(lees_getelde_file(name, FILEKIND_SPECTRUM, x, y), 3);
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.5, 3.0}));
    ASSERT_EQ(lees_getelde_file(name, FILEKIND_GENERATION, x, y), 3);
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.5e-6, 3e-6}));
    write("profile.gen", "0 1e25\n# note\n1.5 2e25\n3 5e25\n");
    ASSERT_EQ(lees_getelde_file(name, FILEKIND_GENERATION, x, y), 3);
    EXPECT_EQ(y.back(), 5e25);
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
