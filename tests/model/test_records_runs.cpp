// Records of a run: the working points with their file fall-backs, the list of simulated
// results, the batch records with the short cell definition, and the generation record.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "model/batchrecords.h"
#include "model/datalist.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "platform/util.h"
#include "model/globals.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own.
class WorkPointTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test programs that run side by side apart. Within
    // one process the same name comes back for each test, which is why TearDown has to empty it
    // again. Only folders are made here, so a test that needs a file must create it first.
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("vorna_wp_" + std::to_string(::getpid()));
        fs::create_directories(folder / "spectrum");
        fs::create_directories(folder / "generation");
        fs::create_directories(folder / "def");
        SetProjectDir(folder.string());
    }

    // The project folder is process-wide state, so it is taken back before the folder behind it is
    // deleted.
    void TearDown() override
    {
        SetProjectDir("");
        fs::remove_all(folder);
    }

    // The temporary stream is closed at the end of its statement, so the file is complete on disk
    // before the caller's next line looks for it. The parent folder must already exist; a failed
    // open would go unnoticed here.
    static void Touch(const fs::path& p)
    {
        std::ofstream(p) << "400 1.0\n";
    }

    fs::path folder;
};

TEST_F(WorkPointTest, EmptyNamesFallBackToTheDefaults)
{
    WorkPoint w;
    // With no names passed, each of the three falls back and raises its own flag. The spectrum and
    // generation defaults are reported as full paths although neither file exists in the folder.
    const WorkPointFallbacks fallbacks = InitialiseWorkPoint(w);
    EXPECT_EQ(w.problemname, "new problem");
    EXPECT_TRUE(fallbacks.problem && fallbacks.spectrum && fallbacks.generation);
    EXPECT_EQ(w.spectrumFile, (folder / "spectrum" / "AM1_5G 1 sun.spe").string());
    // The short name is what remains of the full path once the folder is taken off, so it keeps
    // its leading separator.
    EXPECT_EQ(w.spectrumName, "/AM1_5G 1 sun.spe");
    EXPECT_EQ(w.generationFile, (folder / "generation" / "*.gen").string());
    EXPECT_EQ(w.generationName, "/*.gen");
    EXPECT_EQ(w.dark, 1);
    EXPECT_DOUBLE_EQ(w.temperature, 300.0);
    EXPECT_DOUBLE_EQ(w.voltage, 0.0);
    EXPECT_DOUBLE_EQ(w.frequency, 1e6);
    EXPECT_DOUBLE_EQ(w.attenuation, 100.0);
    EXPECT_EQ(w.illuminatedFrom, 1);
}

TEST_F(WorkPointTest, FilesThatExistKeepTheirNamesCompletedWithTheirFolder)
{
    Touch(folder / "spectrum" / "lamp.spe");
    Touch(folder / "def" / "cell.def");
    WorkPoint w;
    w.spectrumName = "short name left as it was";
    // The names stand in the order problem, spectrum, generation. The first two files were created
    // above, so they count as found; the empty third name still falls back, which shows that the
    // flags are set independently of one another.
    const WorkPointFallbacks fallbacks = InitialiseWorkPoint(w, {"cell.def", "lamp.spe", ""});
    // Comparing as fs::path goes element by element, so a doubled separator in the completed name
    // would not matter.
    EXPECT_EQ(fs::path(w.spectrumFile), folder / "spectrum" / "lamp.spe");
    EXPECT_EQ(w.spectrumName, "short name left as it was");
    EXPECT_FALSE(fallbacks.spectrum);  // the choice stays shown
    EXPECT_FALSE(fallbacks.problem);
    EXPECT_TRUE(fallbacks.generation);
    EXPECT_EQ(fs::path(w.problemname), folder / "def" / "cell.def");
}

TEST(DataList, TimeStampForm)
{
    // The arguments run day, month, year, hour, minute, second. Only minutes and seconds are
    // padded to two digits: 9, 5, 4 becomes 9:05:04, while day, month and hour stay as short as
    // they are.
    EXPECT_EQ(DataListTimeStamp(7, 3, 2011, 9, 5, 4), "7-3-2011 at 9:05:04");
    EXPECT_EQ(DataListTimeStamp(31, 12, 2026, 23, 59, 0), "31-12-2026 at 23:59:00");
}

TEST(DataList, FreshElement)
{
    // A fixed clock makes the time stamp predictable. The tm structure counts years from 1900 and
    // months from 0, so 111 and 2 mean March 2011; the -1 lets mktime work out daylight saving for
    // local time itself.
    SetSystemClock([] {
        std::tm t{};
        t.tm_year = 2011 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 7;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 4;
        t.tm_isdst = -1;
        return std::mktime(&t);
    });
    auto e = std::make_unique<DataListElement>();
    e->ivcurrent = {1.0, 2.0};  // left over from earlier use: not kept
    ActionSweeps sweeps;
    sweeps.sweep[SWEEP_IV].on = 1;
    WorkPoint w;
    w.temperature = 250.0;
    InitialiseDataListElement(*e, 17, sweeps, w);
    // The clock is handed back as soon as the stamp has been made, so that later tests do not run
    // with the fixed time.
    SetSystemClock({});
    EXPECT_EQ(e->simulationnumber, 17);
    EXPECT_EQ(e->timestamp, "7-3-2011 at 9:05:04");
    EXPECT_DOUBLE_EQ(e->workpoint.temperature, 250.0);
    EXPECT_EQ(e->actions.sweep[SWEEP_IV].on, 1);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_TRUE(e->ivcurrent.empty());
    // Plot handles start at -2, unlike the batch and fit fields below, which start at -1.
    for (int h : e->plothandles) {
        EXPECT_EQ(h, -2);
    }
    for (int c : e->curvecolours) {
        EXPECT_EQ(c, 0);
    }
    for (int i = 0; i < MAX_BATCH_PARAMETERS; ++i) {
        EXPECT_EQ(e->batchparaindex[i], -1);
        EXPECT_DOUBLE_EQ(e->batchparavalue[i], -1.0);
        EXPECT_DOUBLE_EQ(e->fitparavalue[i], -1.0);
    }
    EXPECT_EQ(e->deffileindex, -1);
    EXPECT_EQ(e->fitmeasurementtype, -1);
    EXPECT_EQ(e->solarcell.Voc_determined, 0);
}

TEST(DataList, FreeReleasesEveryCurve)
{
    DataListElement e;
    FreeDataListElement(e);  // nothing to release
    e.TotalRec = {1.0};
    e.TotalGen = {1.0};
    e.cvMott = {1.0};
    e.AS_deriv = {1.0};
    e.recordplot = {1.0};
    FreeDataListElement(e);
    EXPECT_TRUE(e.TotalRec.empty());
    EXPECT_TRUE(e.TotalGen.empty());
    EXPECT_TRUE(e.cvMott.empty());
    EXPECT_TRUE(e.AS_deriv.empty());
    EXPECT_TRUE(e.recordplot.empty());
    // A vector that is merely cleared is empty too but keeps its storage; a capacity of zero shows
    // that the memory itself was given back.
    EXPECT_EQ(e.TotalRec.capacity(), 0u);
}

TEST(DataList, TwoCalculationsInARowAndClearing)
{
    // The list hangs on global pointers, so it has to start empty: otherwise the first element
    // appended here would not be the head.
    ClearDataList();
    DataListElement* first = AppendDataListElement();
    InitialiseDataListElement(*first, 1, ActionSweeps{}, WorkPoint{});
    DataListElement* second = AppendDataListElement();
    InitialiseDataListElement(*second, 2, ActionSweeps{}, WorkPoint{});
    EXPECT_EQ(pointer_naar_eerste, first);
    EXPECT_EQ(pointer_naar_huidige, second);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    // Gives one element a curve, so that clearing also meets an element that holds data.
    second->qe = {0.5};
    ClearDataList();
    EXPECT_EQ(pointer_naar_eerste, nullptr);
    EXPECT_EQ(pointer_naar_huidige, nullptr);
}

TEST(BatchRecords, FreshBatch)
{
    Batch batch;
    batch.nbp = 4;
    batch.rowdescription[0] = "first";
    batch.rowdescription[1] = "second";
    batch.bp[3].numberOfSteps = 9;
    InitialiseBatch(batch);
    EXPECT_EQ(batch.nbp, 0);
    EXPECT_EQ(batch.deffileindex, -1);
    EXPECT_TRUE(batch.rowdescription[0].empty());
    // Only the first row description is reset; the others keep their text.
    EXPECT_EQ(batch.rowdescription[1], "second");
    for (const BatchParameter& row : batch.bp) {
        EXPECT_DOUBLE_EQ(row.startvalue, 0.0);
        EXPECT_DOUBLE_EQ(row.stopvalue, 1.0);
        // The defaults agree with each other: two steps from 0 to 1 are the values 0 and 1, and
        // step index 1 is the second of them, hence a present value of 1.
        EXPECT_DOUBLE_EQ(row.presentvalue, 1.0);
        EXPECT_EQ(row.numberOfSteps, 2);
        EXPECT_EQ(row.stepindex, 1);
        EXPECT_EQ(row.logarithmic, 0);
        EXPECT_EQ(row.label1 + row.label2 + row.label3 + row.label4, 0);
    }
}

TEST(BatchRecords, CopiedRowsOwnTheirLists)
{
    BatchParameter source;
    InitialiseBatchParameters(source);
    source.fromList = 1;
    source.numberOfValues = 3;
    source.valuelist = {1.0, 2.0, 3.0};
    source.valuelistChartype = {"a.def"};
    source.label2 = 5;
    source.listname = "values.bdf";
    BatchParameter target;
    copyBatchParameters(target, source);
    EXPECT_EQ(target.label2, 5);
    EXPECT_EQ(target.listname, "values.bdf");
    EXPECT_EQ(target.valuelist, source.valuelist);

    // Resetting the source after the copy would empty the target as well if the two shared their
    // lists.
    InitialiseBatchParameters(source);  // the vacated row is constructed anew
    EXPECT_TRUE(source.valuelist.empty());
    // An ASSERT ends the test here if the size is wrong, so the indexing below cannot run past the
    // end.
    ASSERT_EQ(target.valuelist.size(), 3u);
    EXPECT_DOUBLE_EQ(target.valuelist[2], 3.0);
    EXPECT_EQ(target.valuelistChartype[0], "a.def");
}

TEST(BatchRecords, FreshShortCellDefinition)
{
    auto d = std::make_unique<ShortCellDefinition>();
    InitialiseShortCellDefinition(*d);
    EXPECT_EQ(d->numberOfLayers, 0);
    EXPECT_EQ(d->leftContact.flatband, 1);
    EXPECT_EQ(d->leftContact.filterTransmission, 0);
    // The two contacts have different defaults for this field, 0 on the left and 1 on the right,
    // so one initial value for both would not do.
    EXPECT_EQ(d->rightContact.filterTransmission, 1);
    // The layer count is 0, yet the loop visits the whole array: slots beyond the count must hold
    // defaults too.
    for (const ShortLayer& layer : d->layer) {
        EXPECT_EQ(layer.srhteller, 0);
        for (const ShortProfile& p : layer.materialProfile) {
            EXPECT_EQ(p.gradedOn, 2);
            EXPECT_EQ(p.law, 0);
        }
        for (const auto& defect : layer.level) {
            for (const ShortLevel& level : defect) {
                EXPECT_EQ(level.holesFromModel, 1);
                EXPECT_EQ(level.electronsFromModel, 1);
                EXPECT_EQ(level.NtGradedOn, 2);
            }
        }
    }
    for (const ShortInterface& i : d->interface) {
        EXPECT_EQ(i.numberOfDefects, 0);
    }
}

TEST(GenerationRecord, InitialiseFromASourceCopiesOnlyTheSettings)
{
    // Settings without a source come from the global default record, so that record is put in a
    // known state first.
    SetDefaultValues();
    auto source = std::make_unique<GenerationParameters>();
    InitialiseGenerationParameters(*source, nullptr);
    source->intensity = 0.1;
    source->illuminationSide = -1;
    source->qeMode = 0;
    source->qePower = 7.0;
    // From here on the source gets results, not settings: wavelengths, generation and absorption
    // must not reach the new record.
    source->numberOfWavelengths = 2;
    source->wavelengths = {400.0, 500.0};
    source->totalGeneration[3] = 5.0;
    source->alfa[3] = {1.0, 2.0};

    auto record = std::make_unique<GenerationParameters>();
    // A leftover in the receiving record, which initialising has to wipe even though a source is
    // given.
    record->lambdaGap[0] = 9.0;
    InitialiseGenerationParameters(*record, source.get());
    EXPECT_DOUBLE_EQ(record->intensity, 0.1);
    EXPECT_EQ(record->illuminationSide, -1);
    EXPECT_EQ(record->qeMode, 0);
    EXPECT_DOUBLE_EQ(record->qePower, 7.0);
    EXPECT_EQ(record->numberOfWavelengths, 0);
    EXPECT_TRUE(record->wavelengths.empty());
    EXPECT_DOUBLE_EQ(record->totalGeneration[3], 0.0);
    EXPECT_DOUBLE_EQ(record->lambdaGap[0], 0.0);
    EXPECT_TRUE(record->alfa[3].empty());

    // Freeing does more than release the arrays: the settings changed above return to their
    // defaults, for example the intensity from 0.1 to 1.
    FreeGenerationParameters(*source);
    EXPECT_TRUE(source->alfa[3].empty());
    EXPECT_EQ(source->numberOfWavelengths, 0);
    EXPECT_DOUBLE_EQ(source->intensity, 1.0);
    EXPECT_EQ(source->illuminationSide, 1);
    EXPECT_EQ(source->qeMode, 1);
    EXPECT_DOUBLE_EQ(source->qePhotons, 3e22);
    EXPECT_DOUBLE_EQ(source->cutoffLong, 2000.0);
}

TEST(GenerationRecord, SettingsDefaultsFollowTheDefaultRecord)
{
    SetDefaultValues();
    // The default record is read at the moment of initialising, so a change made just before the
    // call shows up in the new record.
    DefaultParameters.qePhotons = 1e21;
    GenerationParameters record;
    InitialiseGenerationParameters(record, nullptr);
    EXPECT_DOUBLE_EQ(record.qePhotons, 1e21);
    // The default record is shared by the whole process, so the changed value must not stay
    // behind.
    SetDefaultValues();
}

} // namespace
