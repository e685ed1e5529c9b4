// Structure operations on plain device records: layers and defects moved with their neighbours,
// splits that reproduce the unsplit profiles, and the inversion that is its own inverse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editors/structureops.h"
#include "model/conversion.h"
#include "model/filekinds.h"
#include "physics/grading.h"
#include "physics/gradinglaws.h"
#include "platform/util.h"

namespace {

// A cell of n layers, each recognisable by its name and thickness, with interfaces named after
// their neighbours and carrying as many defects as their index.
CellParameters Cell(int n)
{
    // The cell is built through the operation under test itself: add_layer_to_cell has to accept
    // every append, so a fault there shows up here before any test compares results.
    CellParameters cell;
    InitialiseCellDefinition(cell);
    // The count goes to zero first because layers are appended at index i, and an append at an
    // index that is already occupied is refused.
    cell.numberOfLayers = 0;
    for (int i = 0; i < n; ++i) {
        LayerParameters layer;
        FreshLayer(layer, i);
        layer.name = "L" + std::to_string(i);
        // Thicknesses run 1, 2, 3 and so on, so the first layer is 1.0 thick; the splitting tests
        // rely on that when they compare absolute thicknesses.
        layer.material.thickness = 1.0 + i;
        // Profiles carry a thickness of their own, which has to follow the layer's before the
        // layer is copied into the cell.
        UpdateThicknessInProfiles_Layer(layer);
        EXPECT_TRUE(add_layer_to_cell(cell, layer, i));
    }
    // n layers have n - 1 interfaces. I0 gets no defects, I1 one, I2 two, and higher ones stop at
    // MAX_INTERFACE_DEFECTS.
    for (int k = 0; k + 1 < n; ++k) {
        cell.interface[k].interfacename = "I" + std::to_string(k);
        for (int d = 0; d < std::min(k, MAX_INTERFACE_DEFECTS); ++d) add_defect_to_interface(cell.interface[k]);
    }
    return cell;
}

// Lists the layers in use, left to right; slots beyond numberOfLayers are left out.
std::vector<std::string> LayerNames(const CellParameters& cell)
{
    std::vector<std::string> names;
    for (int i = 0; i < cell.numberOfLayers; ++i) names.push_back(cell.layer[i].name);
    return names;
}

std::vector<std::string> InterfaceNames(const CellParameters& cell)
{
    std::vector<std::string> names;
    for (int i = 0; i + 1 < cell.numberOfLayers; ++i) names.push_back(cell.interface[i].interfacename);
    return names;
}

// Checks that the index stored inside each record equals the slot it sits in. The defect loops run
// over whole arrays, unused slots included, so an operation has to renumber empty defect records
// as well as filled ones.
void ExpectNumbered(const CellParameters& cell)
{
    for (int i = 0; i < cell.numberOfLayers; ++i) {
        EXPECT_EQ(cell.layer[i].layernumber, i);
        for (const auto& defect : cell.layer[i].srh)
            for (const auto& level : defect) EXPECT_EQ(level.layernumber, i);
    }
    for (int k = 0; k + 1 < cell.numberOfLayers; ++k) {
        EXPECT_EQ(cell.interface[k].interfacenumber, k);
        for (const auto& d : cell.interface[k].ifdefect) EXPECT_EQ(d.interfacenumber, k);
    }
}

// One row of the table below: op runs on a fresh cell of the given number of layers, and the names
// expected afterwards show which records moved where.
struct LayerOpCase {
    const char* what;
    int layers;
    std::function<StructureOutcome(CellParameters&)> op;
    std::vector<std::string> names;        // layers afterwards
    std::vector<std::string> interfaces;   // "" is a fresh interface
};

TEST(LayerOperations, MoveLayersAndInterfacesWithTheirNeighbours)
{
    // An interface survives when both its neighbours keep touching. Duplicating L0 puts a fresh
    // interface between the copies and shifts I0 and I1 up by one. Removing L1 from four layers
    // loses I0 and I1, since each had L1 as a neighbour; a fresh one joins L0 to L2, and I2 stays.
    // Removing an end layer drops just the interface beside it.
    const LayerOpCase cases[] = {
        {"duplicate first of 3", 3, [](CellParameters& c) { return duplicate_layer_in_cell(c, 0); },
         {"L0", "L0", "L1", "L2"}, {"", "I0", "I1"}},
        {"duplicate last of 3", 3, [](CellParameters& c) { return duplicate_layer_in_cell(c, 2); },
         {"L0", "L1", "L2", "L2"}, {"I0", "I1", ""}},
        {"remove first of 3", 3, [](CellParameters& c) { return remove_layer_from_cell(c, 0); },
         {"L1", "L2"}, {"I1"}},
        {"remove middle of 4", 4, [](CellParameters& c) { return remove_layer_from_cell(c, 1); },
         {"L0", "L2", "L3"}, {"", "I2"}},
        {"remove last of 3", 3, [](CellParameters& c) { return remove_layer_from_cell(c, 2); },
         {"L0", "L1"}, {"I0"}},
        {"append to 6", 6,
         [](CellParameters& c) {
             LayerParameters l;
             FreshLayer(l, 6);
             l.name = "new";
             return add_layer_to_cell(c, l, 6);
         },
         {"L0", "L1", "L2", "L3", "L4", "L5", "new"}, {"I0", "I1", "I2", "I3", "I4", ""}},
    };
    for (const LayerOpCase& c : cases) {
        SCOPED_TRACE(c.what);
        CellParameters cell = Cell(c.layers);
        // The outcome converts to true on success. Asserting it stops the test before the names of
        // an unchanged cell are compared.
        ASSERT_TRUE(c.op(cell));
        EXPECT_EQ(LayerNames(cell), c.names);
        EXPECT_EQ(InterfaceNames(cell), c.interfaces);
        ExpectNumbered(cell);
        // Interface defects travel with their interface; a fresh interface has none.
        for (int k = 0; k + 1 < cell.numberOfLayers; ++k) {
            // The name gives the number of defects to expect: "I2" yields 2, "I4" is cut to the
            // capacity as it was in Cell, and an empty name marks a fresh interface with 0.
            const std::string& name = cell.interface[k].interfacename;
            const int expected = name.empty() ? 0 : std::min(std::stoi(name.substr(1)), MAX_INTERFACE_DEFECTS);
            EXPECT_EQ(cell.interface[k].numberOfDefects, expected) << name;
        }
        // The slots that fell free hold fresh records.
        for (int i = cell.numberOfLayers; i < MAX_LAYERS && i < c.layers; ++i) EXPECT_TRUE(cell.layer[i].name.empty());
    }
}

// A refused operation has to be all or nothing: it returns a false outcome with a reason and
// leaves the whole record equal to a copy taken beforehand.
TEST(LayerOperations, RefusalsLeaveTheCellAsItWas)
{
    struct Refusal {
        const char* what;
        int layers;
        std::function<StructureOutcome(CellParameters&)> op;
        const char* reason;
    };
    // Seven layers fill the cell, so append, duplicate and split are all refused there. The
    // reasons count layers from 1 while the calls count from 0: index 2 is reported as "layer 3".
    const Refusal cases[] = {
        {"append to 7", 7,
         [](CellParameters& c) {
             LayerParameters l;
             FreshLayer(l, 7);
             return add_layer_to_cell(c, l, 7);
         },
         "No room"},
        {"append at a layer that is there", 1,
         [](CellParameters& c) {
             // An append has to name the first free index. Index 0 is taken in a cell of one
             // layer, so the call is refused rather than overwriting that layer.
             LayerParameters l;
             FreshLayer(l, 0);
             return add_layer_to_cell(c, l, 0);
         },
         "Layer 1 is not added"},
        {"duplicate in 7", 7, [](CellParameters& c) { return duplicate_layer_in_cell(c, 0); }, "No room"},
        {"split in 7", 7, [](CellParameters& c) { return split_layer_in_cell(c, 0, 0.5, 2); }, "No room"},
        {"remove the only layer", 1, [](CellParameters& c) { return remove_layer_from_cell(c, 0); }, "unique layer"},
        {"remove beyond the last", 2, [](CellParameters& c) { return remove_layer_from_cell(c, 2); }, "no layer 3"},
        {"split a layer too thin", 1,
         [](CellParameters& c) {
             // The case changes the thickness itself before it calls the split, which is why the
             // reference copy gets the same edit further down.
             c.layer[0].material.thickness = 1.5e-5;
             return split_layer_in_cell(c, 0, 0.5, 2);
         },
         "too thin"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        CellParameters cell = Cell(c.layers);
        CellParameters before = cell;
        const StructureOutcome out = c.op(cell);
        EXPECT_FALSE(out);
        EXPECT_NE(out.refusal.find(c.reason), std::string::npos) << out.refusal;
        // Brings the reference copy in line with the edit made inside the case, so that the
        // comparison sees just what the refused split did.
        if (std::string(c.what) == "split a layer too thin") before.layer[0].material.thickness = 1.5e-5;
        // Compares complete records, so a half-finished shift of layers, interfaces or defects
        // would be noticed even where the names still agree.
        EXPECT_TRUE(cell == before);
    }
}

// ---- defects ------------------------------------------------------------------------------

LayerParameters LayerWithDefects(int n)
{
    LayerParameters layer;
    // The layer gets index 2 instead of 0, so a defect that loses its layer number and falls back
    // to zero is caught by the checks on layernumber.
    FreshLayer(layer, 2);
    for (int d = 0; d < n; ++d) {
        add_defect_to_layer(layer);
        for (auto& level : layer.srh[d]) level.sigma_n = 1e-15 * (d + 1);   // tells the defects apart
    }
    return layer;
}

// The defect operations take an optional second set of records, the buffers, and have to apply the
// same shift to it. If layer and buffers drifted apart, an index would point to different defects
// in the two.
TEST(DefectOperations, BulkDefectsAndTheirBuffersMoveTogether)
{
    struct Case {
        const char* what;
        int defects;
        std::function<StructureOutcome(LayerParameters&, DefectBuffers&)> op;
        std::vector<double> after;
    };
    // The expected lists give sigma_n in units of 1e-15, so {1, 2, 2, 3} means that the copy sits
    // directly after its original. The final 1 in the "add to 6" row is the value a newly added
    // defect starts with.
    const Case cases[] = {
        {"remove first of 3", 3, [](LayerParameters& l, DefectBuffers& b) { return remove_defect_from_layer(l, 0, &b); },
         {2, 3}},
        {"remove last of 3", 3, [](LayerParameters& l, DefectBuffers& b) { return remove_defect_from_layer(l, 2, &b); },
         {1, 2}},
        {"duplicate second of 3", 3,
         [](LayerParameters& l, DefectBuffers& b) { return duplicate_defect_in_layer(l, 1, &b); }, {1, 2, 2, 3}},
        {"duplicate last of 2", 2,
         [](LayerParameters& l, DefectBuffers& b) { return duplicate_defect_in_layer(l, 1, &b); }, {1, 2, 2}},
        {"add to 6", 6, [](LayerParameters& l, DefectBuffers&) { return add_defect_to_layer(l); },
         {1, 2, 3, 4, 5, 6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerParameters layer = LayerWithDefects(c.defects);
        // The buffers start as an exact copy of the layer's defects, so after the operation they
        // can be compared with the layer slot by slot.
        DefectBuffers buffers = layer.srh;
        ASSERT_TRUE(c.op(layer, buffers));
        ASSERT_EQ(static_cast<int>(c.after.size()), layer.srhteller);
        for (int d = 0; d < layer.srhteller; ++d) {
            // Scaling to units of 1e-15 and using a relative tolerance keeps the check meaningful;
            // an absolute tolerance of 1e-9 would accept any cross section of this size.
            EXPECT_NEAR(layer.srh[d][0].sigma_n / 1e-15, c.after[d], 1e-9 * c.after[d]);
            for (int lv = 0; lv < MAX_DEFECT_LEVELS; ++lv) {
                EXPECT_EQ(layer.srh[d][lv].defectnumber, d);
                EXPECT_EQ(layer.srh[d][lv].layernumber, 2);
            }
            // Adding is called without buffers, so they still hold the state from before and are
            // not compared.
            if (std::string(c.what) != "add to 6") {
                EXPECT_EQ(buffers[d][0].sigma_n, layer.srh[d][0].sigma_n);
                EXPECT_EQ(buffers[d][0].defectnumber, d);
            }
        }
    }
}

TEST(DefectOperations, CapacitiesAreRefusedInPlainWords)
{
    // Starts at the capacity, where adding and duplicating are both refused. Removing index 7 is
    // refused too, because valid indices end at 6; the layer must come through all three attempts
    // unchanged.
    LayerParameters full = LayerWithDefects(MAX_BULK_DEFECTS);
    const LayerParameters before = full;
    EXPECT_FALSE(add_defect_to_layer(full));
    const StructureOutcome dup = duplicate_defect_in_layer(full, 0);
    EXPECT_FALSE(dup);
    EXPECT_NE(dup.refusal.find("maximum number of defects = 7"), std::string::npos);
    EXPECT_FALSE(remove_defect_from_layer(full, 7));
    EXPECT_TRUE(full == before);

    InterfaceParameters i;
    FreshInterface(i, 1);
    // Removing from an interface without defects is refused, not ignored silently.
    EXPECT_FALSE(remove_defect_from_interface(i, 0));
    ASSERT_TRUE(add_defect_to_interface(i));
    EXPECT_EQ(i.numberOfDefects, 1);
    EXPECT_EQ(i.ifdefect[0].interfacenumber, 1);
    ASSERT_TRUE(add_defect_to_interface(i));
    // Two additions and this duplicate make three defects, which is the capacity: the next
    // duplicate and the next addition are both refused.
    ASSERT_TRUE(duplicate_defect_in_interface(i, 0));
    EXPECT_FALSE(duplicate_defect_in_interface(i, 0));
    EXPECT_FALSE(add_defect_to_interface(i));
    // Marks the second defect so that it can be recognised. After index 0 is removed, 7e-14 must
    // be found at index 0 in the interface and in the buffers alike.
    i.ifdefect[1].sigma_nleft = 7e-14;
    InterfaceDefectBuffers ib = i.ifdefect;
    ASSERT_TRUE(remove_defect_from_interface(i, 0, &ib));
    EXPECT_EQ(i.numberOfDefects, 2);
    EXPECT_EQ(i.ifdefect[0].sigma_nleft, 7e-14);
    EXPECT_EQ(ib[0].sigma_nleft, 7e-14);
    EXPECT_EQ(i.ifdefect[0].defectnumber, 0);
    // The buffers are renumbered as well as shifted, so slot 1 again holds a record that calls
    // itself 1.
    EXPECT_EQ(ib[1].defectnumber, 1);
}

TEST(DefectOperations, MetastableTransitionsKeepTheirDefects)
{
    LayerParameters layer = LayerWithDefects(3);
    // The transition refers to its defects by index, so each insertion or removal before them has
    // to adjust those indices. The reference t stays valid throughout because the operations
    // change the layer in place.
    MetaStableDefectParameters& t = layer.metadefect[0];
    t.allowmeta = 1;
    t.AcceptorDefect = 1;
    t.DonorDefect = 2;
    // The copy of defect 0 takes index 1 and pushes the others up: acceptor 1 becomes 2, donor 2
    // becomes 3. The cross section 2e-15 then confirms that index 2 really holds the former defect
    // 1.
    ASSERT_TRUE(duplicate_defect_in_layer(layer, 0));
    EXPECT_EQ(t.AcceptorDefect, 2);
    EXPECT_EQ(t.DonorDefect, 3);
    EXPECT_EQ(layer.srh[t.AcceptorDefect][0].sigma_n, 2e-15);
    // Removing index 0 lowers both indices again, to 1 and 2. Neither defect of the transition is
    // touched, so it stays switched on.
    ASSERT_TRUE(remove_defect_from_layer(layer, 0));
    EXPECT_EQ(t.AcceptorDefect, 1);
    EXPECT_EQ(t.DonorDefect, 2);
    EXPECT_EQ(t.allowmeta, 1);
    // Removing one of its two defects switches the transition off instead of leaving it on a
    // defect that another one took the place of.
    ASSERT_TRUE(remove_defect_from_layer(layer, 2));
    EXPECT_EQ(t.allowmeta, 0);
    // The index of the removed donor becomes -1, so it no longer names any slot.
    EXPECT_EQ(t.DonorDefect, -1);
}

// ---- splitting ----------------------------------------------------------------------------

// Value of a position-graded profile at x from its layer's left side (a first point of 0 tells
// the evaluation that positions count from there).
double ValueAt(const Profile& p, double x, CellParameters& cell)
{
    // The evaluation gets a copy, so the caller's const profile is untouched.
    Profile copy = p;
    double y[3] = {0, 0, 0};
    const double xs[3] = {0.0, x, p.thickness};
    // At the left edge x would coincide with the leading 0, so the profile is evaluated at its two
    // ends and the first value is returned.
    if (x <= 0.0) {
        const double ends[2] = {0.0, p.thickness};
        interpolation(copy, ends, y, 0, 2, GradingDevice{&cell, 1.0, &cell});
        return y[0];
    }
    // At the right edge x already is the last point, so two points are passed instead of three,
    // which avoids listing the thickness twice. In both cases the value at x is in y[1].
    interpolation(copy, xs, y, 0, x < p.thickness ? 3 : 2, GradingDevice{&cell, 1.0, &cell});
    return y[1];
}

// The unsplit profile at x against the half that holds x.
double SplitValueAt(const Profile& left, const Profile& right, double dleft, double x, CellParameters& cell)
{
    // Each half counts positions from its own left side. With dleft = 0.3, x = 0.5 is read at 0.2
    // in the right half; x = dleft itself is read from the left half.
    return x <= dleft ? ValueAt(left, x, cell) : ValueAt(right, x - dleft, cell);
}

Profile PositionProfile(int law, double left, double right, double p1, double p2, double p3, double d)
{
    // Builds a profile graded on position, with end values stored both as entered (valueA, valueB)
    // and as used (left, right). What the three parameters mean depends on the law, and a test
    // that needs another quantity or composition grading changes the field afterwards.
    Profile p;
    p.law = law;
    p.gradedOn = 1;
    p.quantity = QUANTITY_COMPOSITION;
    p.valueA = left;
    p.valueB = right;
    p.left = left;
    p.right = right;
    p.par1 = p1;
    p.par2 = p2;
    p.par3 = p3;
    p.thickness = d;
    return p;
}

// For these laws any piece of the curve can be written exactly in the same family, so the halves
// are compared with the whole over its full length and not just at the split.
TEST(SplitProfiles, HalvesReproduceTheUnsplitProfile)
{
    struct Case {
        const char* what;
        Profile whole;
        double dleft;
        int leftLaw, rightLaw;
    };
    const double d = 1.0;
    // The second parabolic law is given by the relative position and the value of its extremum.
    // Just the half containing that extremum can keep the law: with the extremum at 0.7 and a
    // split at 0.4, the left half turns into a plain parabola and the right half stays as it was.
    const Case cases[] = {
        {"linear", PositionProfile(GRADING_LINEAR, 0.2, 0.5, 0, 0, 0, d), 0.3, GRADING_LINEAR, GRADING_LINEAR},
        {"parabolic", PositionProfile(GRADING_PARABOLIC, 0.1, 0.7, 0.2, -1.0, 0, d), 0.25, GRADING_PARABOLIC,
         GRADING_PARABOLIC},
        {"parabolic 2, extremum right", PositionProfile(GRADING_PARABOLIC2, 0.6, 0.5, 0.7, 0.1, 0, d), 0.4,
         GRADING_PARABOLIC, GRADING_PARABOLIC2},
        {"parabolic 2, extremum left", PositionProfile(GRADING_PARABOLIC2, 0.6, 0.5, 0.3, 0.1, 0, d), 0.55,
         GRADING_PARABOLIC2, GRADING_PARABOLIC},
        {"parabolic 2, maximum", PositionProfile(GRADING_PARABOLIC2, 0.2, 0.1, 0.6, 0.9, 0, d), 0.3,
         GRADING_PARABOLIC, GRADING_PARABOLIC2},
    };
    CellParameters cell = Cell(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile left = c.whole, right = c.whole;
        // The two thicknesses have to be set before the call, since they tell SetSplitProfiles
        // where the cut lies.
        left.thickness = c.dleft;
        right.thickness = d - c.dleft;
        SetSplitProfiles(c.whole, left, right, cell);
        EXPECT_EQ(left.law, c.leftLaw);
        EXPECT_EQ(right.law, c.rightLaw);
        // The 41 points include both outer edges, where ValueAt takes its two-point branches.
        for (int k = 0; k <= 40; ++k) {
            const double x = d * k / 40.0;
            EXPECT_NEAR(SplitValueAt(left, right, c.dleft, x, cell), ValueAt(c.whole, x, cell), 1e-12) << "x=" << x;
        }
    }
    // The bowing of each half scales with the square of its share.
    Profile whole = PositionProfile(GRADING_PARABOLIC, 0.1, 0.7, 0.2, -1.0, 0, d);
    Profile left = whole, right = whole;
    left.thickness = 0.25;
    right.thickness = 0.75;
    SetSplitProfiles(whole, left, right, cell);
    // The whole has bowing 0.2, so the left quarter gets 0.2 × 0.25² = 0.0125 and the right part
    // 0.2 × 0.75² = 0.1125.
    EXPECT_DOUBLE_EQ(left.par1, 0.0125);
    EXPECT_DOUBLE_EQ(right.par1, 0.1125);
}

// Slope of a profile over [0, h] at x, by central differences inside the layer.
double Slope(const Profile& p, double x, CellParameters& cell)
{
    const double h = 1e-6 * p.thickness;
    // The lower point stays just above 0 and the upper one at or below the thickness, so at an
    // edge the difference becomes one-sided. Dividing by the actual distance b - a keeps it
    // correct there.
    const double a = std::max(x - h, 1e-9 * p.thickness), b = std::min(x + h, p.thickness);
    return (ValueAt(p, b, cell) - ValueAt(p, a, cell)) / (b - a);
}

// A piece of these curves is in general not a curve of the same law, so the halves are not
// compared point by point. What must hold is that they meet at the unsplit value with the unsplit
// slope, leaving no step or kink at the new interface.
TEST(SplitProfiles, ExponentialAndBetaHalvesMeetWithTheUnsplitSlopes)
{
    CellParameters cell = Cell(1);
    struct Case {
        const char* what;
        Profile whole;
        double dleft;
    };
    const Case cases[] = {
        {"exponential, equal lengths", PositionProfile(GRADING_EXPONENTIAL, 1.0, 0.5, 0.1, 0.3, 0.3, 1.0), 0.5},
        {"exponential, unequal lengths", PositionProfile(GRADING_EXPONENTIAL, 1.0, 0.4, 0.1, 0.2, 0.5, 1.0), 0.35},
        {"beta", PositionProfile(GRADING_BETA, 0.1, 0.9, 2.0, 3.0, 0, 1.0), 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile left = c.whole, right = c.whole;
        left.thickness = c.dleft;
        right.thickness = 1.0 - c.dleft;
        SetSplitProfiles(c.whole, left, right, cell);
        const double mid = ValueAt(c.whole, c.dleft, cell);
        EXPECT_NEAR(ValueAt(left, c.dleft, cell), mid, 1e-9);
        EXPECT_NEAR(ValueAt(right, 0.0, cell), mid, 1e-9);
        const double s = Slope(c.whole, c.dleft, cell);
        // The tolerance is relative to the slope because differences over such a small distance
        // carry rounding and one-sided errors far above those of the values.
        EXPECT_NEAR(Slope(left, c.dleft, cell), s, 1e-4 * std::fabs(s)) << "left half at the split";
        EXPECT_NEAR(Slope(right, 0.0, cell), s, 1e-4 * std::fabs(s)) << "right half at the split";
        // Exponential halves must also keep the slopes at the outer ends of the layer. The
        // tolerance is still scaled by the slope at the split.
        if (c.whole.law == GRADING_EXPONENTIAL) {
            EXPECT_NEAR(Slope(left, 0.0, cell), Slope(c.whole, 0.0, cell), 1e-4 * std::fabs(s));
            EXPECT_NEAR(Slope(right, right.thickness, cell), Slope(c.whole, 1.0, cell), 1e-4 * std::fabs(s));
        }
    }
}

TEST(SplitProfiles, DegenerateLawsKeepTheirParametersInsteadOfNaN)
{
    CellParameters cell = Cell(1);
    // Exponential whose ends equal the background, Beta with equal ends: nothing to fit.
    for (Profile whole : {PositionProfile(GRADING_EXPONENTIAL, 0.3, 0.3, 0.3, 0.2, 0.2, 1.0),
                          PositionProfile(GRADING_BETA, 0.4, 0.4, 2.0, 3.0, 0, 1.0)}) {
        Profile left = whole, right = whole;
        left.thickness = right.thickness = 0.5;
        SetSplitProfiles(whole, left, right, cell);
        // Covers the end values and all three parameters of both halves; isfinite rejects
        // infinities as well as NaN, either of which could come from dividing by a vanishing
        // difference.
        for (const Profile* p : {&left, &right})
            for (double v : {p->par1, p->par2, p->par3, p->left, p->right}) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(SplitLayer, ThicknessesNamesAndWhichProfilesAreSplit)
{
    CellParameters cell = Cell(2);
    LayerParameters& layer = cell.layer[0];
    // The name is made so long that a suffix cannot simply be appended; it has to be shortened
    // first for " left" or " right" to survive.
    layer.name = std::string(MAX_NAME_LENGTH - 2, 'n');
    layer.composition = PositionProfile(GRADING_LINEAR, 0.0, 1.0, 0, 0, 0, 1.0);
    layer.material.Na = PositionProfile(GRADING_LINEAR, 1e14, 1e16, 0, 0, 0, 1.0);
    // PositionProfile marks its result as a composition, so the quantity is corrected afterwards.
    layer.material.Na.quantity = QUANTITY_NA;
    layer.material.Nd = PositionProfile(GRADING_LINEAR, 1e15, 1e17, 0, 0, 0, 1.0);
    layer.material.Nd.gradedOn = 0;   // on composition: follows the split composition as it is
    ASSERT_TRUE(add_defect_to_layer(layer));
    ASSERT_TRUE(add_defect_to_layer(layer));
    layer.srh[0][0].Nt = PositionProfile(GRADING_LINEAR, 1e12, 3e12, 0, 0, 0, 1.0);
    layer.srh[1][0].Nt = PositionProfile(GRADING_LINEAR, 5e12, 6e12, 0, 0, 0, 1.0);
    layer.srh[1][0].Nt.gradedOn = 0;
    // A real copy is needed here: layer refers to slot 0 of the cell, which holds the left half
    // once the split is done.
    const LayerParameters before = layer;

    // With 2 as the last argument the given fraction is used directly: 0.25 of a layer of
    // thickness 1.0 leaves 0.25 and 0.75. With 1 the split dialog is asked instead.
    ASSERT_TRUE(split_layer_in_cell(cell, 0, 0.25, 2));
    ASSERT_EQ(cell.numberOfLayers, 3);
    EXPECT_DOUBLE_EQ(cell.layer[0].material.thickness, 0.25);
    EXPECT_DOUBLE_EQ(cell.layer[1].material.thickness, 0.75);
    // The halves keep their suffixes within what a definition file's layer line gives back.
    EXPECT_EQ(cell.layer[0].name, before.name.substr(0, LAYER_NAME_READ - 5) + " left");
    EXPECT_EQ(cell.layer[1].name, before.name.substr(0, LAYER_NAME_READ - 6) + " right");
    EXPECT_EQ(cell.layer[2].name, "L1");
    // The interface between the halves is new and unnamed, while I0, which joined the old layer to
    // L1, moves up to index 1.
    EXPECT_TRUE(cell.interface[0].interfacename.empty());
    EXPECT_EQ(cell.interface[1].interfacename, "I0");
    ExpectNumbered(cell);
    // Split on position: the halves meet at the unsplit value.
    EXPECT_DOUBLE_EQ(cell.layer[0].composition.right, 0.25);
    EXPECT_DOUBLE_EQ(cell.layer[1].composition.left, 0.25);
    EXPECT_NEAR(cell.layer[0].material.Na.right / (1e14 + 0.25 * (1e16 - 1e14)), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(cell.layer[0].srh[0][0].Nt.right, 1.5e12);
    // Graded on composition: copied unchanged into both halves.
    for (int k : {0, 1}) {
        Profile nd = cell.layer[k].material.Nd;
        // Thickness and layer index belong to the half and may differ from the original, so they
        // are set equal before the rest is compared.
        nd.thickness = before.material.Nd.thickness;
        nd.layer = before.material.Nd.layer;
        EXPECT_TRUE(nd == before.material.Nd);
        EXPECT_DOUBLE_EQ(cell.layer[k].srh[1][0].Nt.left, 5e12);
        EXPECT_DOUBLE_EQ(cell.layer[k].srh[1][0].Nt.right, 6e12);
    }

    // Fractions 0 and 1 leave exactly the thinnest part.
    for (double f : {0.0, 1.0}) {
        CellParameters c = Cell(1);
        ASSERT_TRUE(split_layer_in_cell(c, 0, f, 2));
        const double thin = f == 0.0 ? c.layer[0].material.thickness : c.layer[1].material.thickness;
        EXPECT_NEAR(thin, MIN_SPLIT_PART, 1e-15);
        // Whatever is added to the thin part is taken from the other, so the total stays 1.0.
        EXPECT_DOUBLE_EQ(c.layer[0].material.thickness + c.layer[1].material.thickness, 1.0);
    }
}

TEST(SplitLayer, TheDialogChoosesTheThicknessWithinTheLimits)
{
    // The dialog is replaced by a function whose return value becomes the thickness of the left
    // half. Here 0.2 overrides the fraction 0.5 passed to the split.
    SetSplitDialog([](int, const std::string&, double) { return 0.2; });
    CellParameters cell = Cell(1);
    ASSERT_TRUE(split_layer_in_cell(cell, 0, 0.5, 1));
    EXPECT_DOUBLE_EQ(cell.layer[0].material.thickness, 0.2);
    EXPECT_DOUBLE_EQ(cell.layer[1].material.thickness, 0.8);
    // Returning the proposed limit unchanged would leave almost nothing on the right; the right
    // half must still get MIN_SPLIT_PART.
    SetSplitDialog([](int, const std::string&, double d) { return d; });
    cell = Cell(1);
    ASSERT_TRUE(split_layer_in_cell(cell, 0, 0.5, 1));
    EXPECT_NEAR(cell.layer[1].material.thickness, MIN_SPLIT_PART, 1e-15);
    // The dialog function outlives the test, so it is cleared here; otherwise later splits that
    // ask the dialog would still run this one.
    SetSplitDialog(nullptr);
}

// Gives each test an empty project directory with a grading folder and makes it the current
// project, so that splits of file-graded profiles read and write there. The project directory is
// shared state and is reset afterwards.
class GradingFolder : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart; whatever an earlier
        // process with the same id left behind is deleted first.
        dir = std::filesystem::temp_directory_path() / ("vorna_split_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        SetProjectDir(dir.string());
        std::filesystem::create_directories(dir / VORNAKindFolder(FILEKIND_GRADING));
    }
    void TearDown() override
    {
        SetProjectDir("");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path Grading(const std::string& name) const
    {
        return dir / VORNAKindFolder(FILEKIND_GRADING) / name;
    }
    std::vector<std::string> Lines(const std::string& name) const
    {
        std::ifstream in(Grading(name));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            // Drops the carriage return of a CRLF line ending, so the comparison does not depend
            // on which line ending was written.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

TEST_F(GradingFolder, AFileGradedProfileIsSplitIntoTwoNewFiles)
{
    {
        std::ofstream f(Grading("comp.grd"));
        f << "composition of the absorber\nposition: rel\nrange: this\n0 0.0\n0.5 0.4\n1 1.0\n";
    }
    CellParameters cell = Cell(1);
    Profile& c = cell.layer[0].composition;
    c = PositionProfile(GRADING_FILE, 0.0, 1.0, 0, 0, 0, 1.0);
    c.gradingFile = "comp.grd";
    c.relativePositions = 1;
    // The split replaces the layer in cell, so the unsplit device is kept to evaluate the original
    // profile against the halves.
    CellParameters unsplit = cell;
    ASSERT_TRUE(split_layer_in_cell(cell, 0, 0.5, 2));
    EXPECT_EQ(cell.layer[0].composition.gradingFile, "leftsplit_comp.grd");
    EXPECT_EQ(cell.layer[1].composition.gradingFile, "rightsplit_comp.grd");
    const std::vector<std::string> left = Lines("leftsplit_comp.grd");
    // Positions are rescaled to each half: the point at 0.5 becomes 1 in the left file and 0 in
    // the right one, with value 0.4 in both. Three heading lines precede the original ones. The
    // byte \xb5 is the micro sign in Latin-1, a single byte, not the two of UTF-8.
    const std::vector<std::string> expectedLeft = {
        "VORNA grading file assembled upon splitting a layer",
        "Original layer: thickness 1.000000 \xb5m, grading file comp.grd",
        "Left split layer: dleft = 0.500000 \xb5m",
        "composition of the absorber",
        "position: rel",
        "range: this",
        "0.000000\t0.000000",
        "1.000000\t0.400000",
    };
    EXPECT_EQ(left, expectedLeft);
    const std::vector<std::string> right = Lines("rightsplit_comp.grd");
    // Three added lines, three copied ones and two points make eight; the assertion also guards
    // the indexing that follows.
    ASSERT_EQ(right.size(), 8u);
    EXPECT_EQ(right[2], "Right split layer: dright = 0.500000 \xb5m");
    EXPECT_EQ(right[6], "0.000000\t0.400000");
    EXPECT_EQ(right[7], "1.000000\t1.000000");
    // The halves read back give the unsplit profile.
    for (int k = 0; k <= 20; ++k) {
        const double x = k / 20.0;
        Profile whole = PositionProfile(GRADING_FILE, 0, 1, 0, 0, 0, 1.0);
        whole.gradingFile = "comp.grd";
        EXPECT_NEAR(SplitValueAt(cell.layer[0].composition, cell.layer[1].composition, 0.5, x, cell),
                    ValueAt(whole, x, unsplit), 1e-9);
    }
    // Splitting a copy that names the same file writes new files and leaves the first halves.
    LayerParameters copy = cell.layer[0];
    copy.composition.gradingFile = "comp.grd";
    // The copy came from the left half and is 0.5 thick. Layer and profile thickness are both put
    // back to 1.0, since the two must agree.
    copy.composition.thickness = copy.material.thickness = 1.0;
    CellParameters second = Cell(1);
    second.layer[0] = copy;
    ASSERT_TRUE(split_layer_in_cell(second, 0, 0.25, 2));
    // The name leftsplit_comp.grd is already taken by the first split, so another one has to be
    // chosen; overwriting it would change the first cell's profile without notice.
    EXPECT_NE(second.layer[0].composition.gradingFile, "leftsplit_comp.grd");
    EXPECT_EQ(Lines("leftsplit_comp.grd"), expectedLeft);

    // A shared range is not split: both halves keep reading the one file.
    CellParameters shared = Cell(1);
    shared.layer[0].composition = PositionProfile(GRADING_FILE, 0, 1, 0, 0, 0, 1.0);
    shared.layer[0].composition.gradingFile = "comp.grd";
    shared.layer[0].composition.sharedRange = 1;
    ASSERT_TRUE(split_layer_in_cell(shared, 0, 0.5, 2));
    EXPECT_EQ(shared.layer[0].composition.gradingFile, "comp.grd");
    EXPECT_EQ(shared.layer[1].composition.gradingFile, "comp.grd");
}

TEST(SortPairs, FirstListedPairWinsAndPositionsRise)
{
    // Position 1.0 occurs with 11 and 13, position 0.0 with 10 and 14. The earlier entries, 11 and
    // 10, are kept, and each y moves with its x during sorting.
    std::vector<double> x = {0.0, 1.0, 0.5, 1.0, 0.0, 0.25};
    std::vector<double> y = {10, 11, 12, 13, 14, 15};
    XYRemoveXDuplicatesAndSortX(x, y);
    EXPECT_EQ(x, (std::vector<double>{0.0, 0.25, 0.5, 1.0}));
    EXPECT_EQ(y, (std::vector<double>{10, 15, 12, 11}));
}

// ---- inversion ----------------------------------------------------------------------------

TEST(Inversion, MirrorsTheDeviceAndTwiceIsTheIdentity)
{
    // Three layers give two interfaces, of which I1 carries one defect; that defect serves to
    // follow the exchange of the two sides.
    CellParameters cell = Cell(3);
    cell.leftContact.Sn = 11;
    cell.rightContact.Sn = 22;
    LayerParameters& p = cell.layer[0];
    p.composition = PositionProfile(GRADING_LINEAR, 0.2, 0.5, 0, 0, 0, 1.0);
    LayerParameters& q = cell.layer[1];
    // Cell made this layer 2.0 thick; it is set to 1.0 to match the profiles below and the
    // positions used for the comparison.
    q.material.thickness = 1.0;
    q.composition = PositionProfile(GRADING_PARABOLIC2, 0.6, 0.5, 0.25, 0.1, 0, 1.0);
    q.material.Nd = PositionProfile(GRADING_EXPONENTIAL, 1e15, 1e16, 1e14, 0.1, 0.4, 1.0);
    q.material.Na = PositionProfile(GRADING_EXPONENTIAL, 1e15, 1e16, 1e14, 0.1, 0.4, 1.0);
    q.material.Na.gradedOn = 0;   // on composition: left as it is
    LayerParameters& r = cell.layer[2];
    ASSERT_TRUE(add_defect_to_layer(r));
    r.srh[0][0].Nt = PositionProfile(GRADING_BETA, 1e12, 2e12, 2.0, 5.0, 0, 3.0);
    r.metadefect[0].Ntotal = PositionProfile(GRADING_LINEAR, 1e13, 2e13, 0, 0, 0, 3.0);
    InterfaceRecombinationParameters& qr = cell.interface[1].ifdefect[0];
    ASSERT_EQ(cell.interface[1].numberOfDefects, 1);
    qr.energy.energyReference = 7;
    qr.sigma_nleft = 1e-14;
    qr.sigma_nright = 2e-14;
    // Brings the profile thicknesses in line with the layers before the reference copy is taken,
    // so that the final comparison is not upset by stale values.
    for (int i = 0; i < 3; ++i) UpdateThicknessInProfiles_Layer(cell.layer[i]);
    const CellParameters original = cell;

    InvertCell(cell);
    EXPECT_EQ(LayerNames(cell), (std::vector<std::string>{"L2", "L1", "L0"}));
    EXPECT_EQ(InterfaceNames(cell), (std::vector<std::string>{"I1", "I0"}));
    ExpectNumbered(cell);
    // ExpectNumbered does not look at transitions, so the layer number of this one, formerly in
    // layer 2, is checked separately.
    EXPECT_EQ(cell.layer[0].metadefect[0].layernumber, 0);
    EXPECT_EQ(cell.leftContact.Sn, 22);
    EXPECT_EQ(cell.rightContact.Sn, 11);
    EXPECT_EQ(cell.layer[2].composition.left, 0.5);
    EXPECT_EQ(cell.layer[2].composition.right, 0.2);
    // The extremum at relative position 0.25 lies at 1 - 0.25 = 0.75 seen from the other side; its
    // value does not change.
    EXPECT_DOUBLE_EQ(cell.layer[1].composition.par1, 0.75);
    // The parameters that belong to the left and right ends change places with them. Na has the
    // same law and numbers but is graded on composition, so its par2 remains 0.1.
    EXPECT_EQ(cell.layer[1].material.Nd.par2, 0.4);
    EXPECT_EQ(cell.layer[1].material.Nd.par3, 0.1);
    EXPECT_EQ(cell.layer[1].material.Na.par2, 0.1);
    // Mirroring the Beta law exchanges its two shape parameters: 2 and 5 become 5 and 2.
    EXPECT_EQ(cell.layer[0].srh[0][0].Nt.par1, 5.0);
    EXPECT_EQ(cell.layer[0].metadefect[0].Ntotal.left, 2e13);
    // What refers to a side of the interface has to change sides too: the energy reference goes
    // from 7 to 8 and the two cross sections are exchanged.
    EXPECT_EQ(cell.interface[0].ifdefect[0].energy.energyReference, 8);
    EXPECT_EQ(cell.interface[0].ifdefect[0].sigma_nleft, 2e-14);
    // The mirrored device has its values where the original had them, seen from the other side.
    CellParameters& c = cell;
    for (int k = 0; k <= 10; ++k) {
        const double x = k / 10.0;
        EXPECT_NEAR(ValueAt(c.layer[1].composition, 1.0 - x, c), ValueAt(original.layer[1].composition, x, c), 1e-12);
        // Dividing by 1e15 brings the densities to about 1, so the tolerance of 1e-9 acts as a
        // relative one.
        EXPECT_NEAR(ValueAt(c.layer[1].material.Nd, 1.0 - x, c) / 1e15,
                    ValueAt(original.layer[1].material.Nd, x, c) / 1e15, 1e-9);
    }

    InvertCell(cell);
    // The comparison is exact, without tolerance. It can be, because swaps lose nothing and 1 -
    // 0.75 gives back 0.25 without rounding.
    EXPECT_TRUE(cell == original);
    // One layer: mirrored in place, contacts exchanged, no interface.
    CellParameters one = Cell(1);
    one.layer[0].composition = PositionProfile(GRADING_LINEAR, 0.2, 0.5, 0, 0, 0, 1.0);
    one.leftContact.Fi_m = 4.1;
    InvertCell(one);
    EXPECT_EQ(one.layer[0].composition.left, 0.5);
    EXPECT_EQ(one.rightContact.Fi_m, 4.1);
}

}  // namespace
