// A quantity added as one row is written, read and range-checked by the definition-file writers and
// reader with nothing else changed: the writers put its line at the place its row names and leave
// every other byte as it was, the reader reads the line into the row's member and refuses a value
// outside the row's range.
#include <gtest/gtest.h>

#include "../common/added_quantity_row.h"
#include "app/deffile_panels.h"
#include "deffixtures.h"

namespace {

using namespace deftest;

// The lines of `text` whose key is the added row's.
std::vector<std::string> AddedLines(const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& line : SplitLines(text))
        if (line.rfind(std::string(added_row::kKey) + " :", 0) == 0) found.push_back(line);
    return found;
}

std::string ReplacedLine(const std::string& text, const std::string& line, const std::string& by)
{
    std::vector<std::string> lines = SplitLines(text);
    for (std::string& l : lines)
        if (l == line) l = by;
    return JoinLines(lines);
}

std::string WithoutLinesBeginning(const std::string& text, const std::string& begin)
{
    std::vector<std::string> kept;
    for (const std::string& line : SplitLines(text))
        if (line.rfind(begin, 0) != 0) kept.push_back(line);
    return JoinLines(kept);
}

class AddedRowFiles : public DefFileTest, public ::testing::WithParamInterface<DefWriterKind> {
protected:
    void SetUp() override
    {
        DefFileTest::SetUp();
        Create("filter/glass.flt", "1 1\n");
        Create("absorption/cigs.abs", "1 1\n");
        device_ = GradedFixture();
        // An affinity in every layer that is not the default, so that a value read is one written.
        const double affinity[] = {4.25, 4.375, 4.125};
        for (int i = 0; i < device_.cellParas.numberOfLayers; ++i)
            device_.cellParas.layer[i].material.chi = Uniform(affinity[i], QUANTITY_CHI);
        SetGradedFixtureGlobals();
    }
    std::string Text(const std::string& name)
    {
        // The header dates each write to the second: two writes may fall in different seconds.
        return WithoutLinesBeginning(Slurp(Write(device_, GetParam(), name)), "> last saved by VORNA");
    }
    InputParameters device_;
};

TEST_P(AddedRowFiles, TheWritersPutItsLineAtItsPlaceAndChangeNothingElse)
{
    const std::string before = Text("before.def");
    std::string with;
    {
        const AddedQuantityRow row(added_row::Row());
        with = Text("with.def");
    }
    const std::string after = Text("after.def");
    EXPECT_EQ(after, before);

    // One line of it in each layer, right after the last line of its run (the donor density) and
    // before the absorption grading; the affinity's own line is still written once per layer.
    const int layers = device_.cellParas.numberOfLayers;
    const std::vector<std::string> lines = SplitLines(with);
    int added = 0, affinity = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("chi :", 0) == 0) ++affinity;
        if (lines[i].rfind("Xa :", 0) != 0) continue;
        ++added;
        ASSERT_GT(i, 0u);
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i - 1].rfind("Nd(", 0), 0u) << lines[i - 1];
        EXPECT_EQ(lines[i + 1].rfind("absorption grading", 0), 0u) << lines[i + 1];
        EXPECT_NE(lines[i].find("[eV]"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(added, layers);
    EXPECT_EQ(affinity, layers);
    // Taking its lines out gives the file without the row, byte for byte.
    EXPECT_EQ(WithoutLinesBeginning(with, "Xa :"), before);
}

TEST_P(AddedRowFiles, TheReaderReadsItsLineIntoItsMemberAndHoldsItToItsRange)
{
    std::string text;
    {
        const AddedQuantityRow row(added_row::Row());
        text = Text("written.def");
    }
    // Only the added lines carry the affinity now.
    const std::string onlyAdded = Create("only_added.def", WithoutLinesBeginning(text, "chi :"));
    const double freshAffinity = Fresh().cellParas.layer[0].material.chi.valueA;
    {
        const AddedQuantityRow row(added_row::Row());
        InputParameters read = Fresh();
        ASSERT_EQ(LoadProblemDefinition(onlyAdded, read), 1);
        for (int i = 0; i < device_.cellParas.numberOfLayers; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(device_.cellParas.layer[i].material.chi.valueA, freshAffinity);
            EXPECT_EQ(read.cellParas.layer[i].material.chi.valueA, device_.cellParas.layer[i].material.chi.valueA);
            EXPECT_EQ(read.cellParas.layer[i].material.chi.valueB, device_.cellParas.layer[i].material.chi.valueB);
        }

        // A negative value, which the affinity's own line would take, is refused by this row's range
        // and the load changes nothing.
        const std::string line = AddedLines(text).at(1);
        const std::string negative = Create("negative.def", ReplacedLine(text, line, "Xa :\t-4.5\t-4.5\t-4.5\t1\t1\t-4.5\t-4.5\t0\t2\t[eV]"));
        popups_.clear();
        InputParameters kept = read;
        EXPECT_EQ(LoadProblemDefinition(negative, kept), -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find("\"Xa\" must be greater than 0"), std::string::npos) << popups_[0].message;
        EXPECT_TRUE(kept.cellParas == read.cellParas);
    }
    // Without the row the reader knows no such line: the affinity keeps its default.
    InputParameters read = Fresh();
    popups_.clear();
    ASSERT_EQ(LoadProblemDefinition(onlyAdded, read), 1);
    EXPECT_EQ(read.cellParas.layer[1].material.chi.valueA, freshAffinity);
}

// Whatever range the row names, the reader holds its line to it, the working point's bands included.
TEST_P(AddedRowFiles, TheReaderHoldsTheLineToAnyRangeItsRowNames)
{
    struct Case {
        ValueRange range;
        double taken, refused;
        const char* why;
    };
    const Case cases[] = {
        {ValueRange::NotNegative, 0.0, -1.0, "must not be negative"},
        {ValueRange::Positive, 4.5, 0.0, "must be greater than 0"},
        {ValueRange::Fraction, 0.5, 1.5, "must lie between 0 and 1"},
        {ValueRange::Temperature, 300.0, 4000.0, "must lie in its range, 1 to 2000"},
        {ValueRange::Bias, -2.0, 1500.0, "must lie in its range, -1000 to 1000"},
        {ValueRange::Frequency, 1e6, 0.0, "must lie in its range, more than 0, at most 1e18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ValueRangeText(c.range));
        DeviceQuantity q = added_row::Row();
        q.range = c.range;
        const AddedQuantityRow row(q);
        const std::string text = Text("written.def");
        const auto withValue = [&](double v) {
            const std::string n = std::to_string(v);
            std::string changed = text;
            for (const std::string& line : AddedLines(text))
                changed = ReplacedLine(changed, line, "Xa :\t" + n + "\t" + n + "\t" + n + "\t1\t1\t" + n + "\t" +
                                                                    n + "\t0\t2\t[eV]");
            return Create("value.def", changed);
        };
        InputParameters read = Fresh();
        popups_.clear();
        ASSERT_EQ(LoadProblemDefinition(withValue(c.taken), read), 1);
        for (int i = 0; i < device_.cellParas.numberOfLayers; ++i)
            EXPECT_EQ(read.cellParas.layer[i].material.chi.valueA, c.taken);
        EXPECT_EQ(LoadProblemDefinition(withValue(c.refused), read), -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find(std::string("\"Xa\" ") + c.why), std::string::npos) << popups_[0].message;
    }
}

INSTANTIATE_TEST_SUITE_P(BothWriters, AddedRowFiles,
                         ::testing::Values(DefWriterKind::SaveProblem, DefWriterKind::Settings),
                         [](const auto& info) {
                             return info.param == DefWriterKind::SaveProblem ? "SavedProblem" : "Settings";
                         });

}  // namespace
