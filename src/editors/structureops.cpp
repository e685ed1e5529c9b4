/*
 * Edits the structure of a cell in place: layers, the interfaces between them and the defects of
 * both are added, copied, removed, split or mirrored. The operations check indices and room before
 * they write, so a refused edit returns its reason and leaves the cell as it was. The data sit in
 * fixed arrays with a count, so an edit shifts the neighbouring slots, renumbers what each moved
 * object records about its own place and then sets the count. Splitting a layer first duplicates
 * it and then refits its position-graded profiles through SetSplitProfiles, so that the two halves
 * follow the unsplit course. A profile read from a file of its own gets two new files on disk in
 * that step.
 */
#include "editors/structureops.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <utility>

#include "model/conversion.h"
#include "model/datafiles.h"
#include "model/filekinds.h"
#include "physics/betafunctions.h"
#include "physics/grading.h"
#include "physics/gradinglaws.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"
#include "problemfile/sectionwords.h"

namespace {

// Asks the user for the thickness of the left part; while it is null, mode 1 of
// split_layer_in_cell falls back on the fraction it was given.
SplitDialogFunction splitDialog = nullptr;

// The reason is text for the user; a cancelled dialog returns false with an empty text instead, so
// a caller can tell the two apart.
StructureOutcome Refused(std::string why)
{
    return StructureOutcome{false, std::move(why)};
}

// Clamps the stored count, so that loops and index checks built on it stay within the layer array
// even when the count itself is out of range.
int LayersOf(const CellParameters& cell)
{
    return std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
}

// A layer name the program makes from a name and a suffix, as long as a definition file's layer line
// gives it back: the name gives way, so that the two halves of a split stay apart.
void SuffixName(std::string& name, const std::string& suffix)
{
    // Room is counted in characters, not bytes. If the slot held 20 characters, " right" would
    // leave 14 for the name; cutting the joined text instead could drop the suffix and give both
    // halves the same name.
    const std::size_t room = static_cast<std::size_t>(kLayerNameSlot.maxCharacters) - CharacterCount(suffix);
    name = std::string(FirstCharacters(name, room)) + suffix;
}

// A layer moved to place k records k in itself, its profiles, its defect levels and its
// metastable transitions.
void NumberLayer(LayerParameters& layer, int k)
{
    layer.layernumber = k;
    for (auto& defect : layer.srh)
        for (auto& level : defect) level.layernumber = k;
}

void NumberInterface(InterfaceParameters& interface, int k)
{
    interface.interfacenumber = k;
    for (auto& defect : interface.ifdefect) defect.interfacenumber = k;
}

// ---- splitting graded profiles ---------------------------------------------------------------

// Values of a profile at the left side of its layer, at x and at the right side (positions from
// the layer's left side, which a first point of 0 tells the evaluation).
std::array<double, 3> ProfileValuesAt(const Profile& p, double x, CellParameters& cell)
{
    // The evaluation works on a copy, so nothing it changes in the profile reaches the caller's
    // one.
    Profile copy = p;
    std::array<double, 3> y{};
    const double xs[3] = {0.0, x, p.thickness};
    interpolation(copy, xs, y.data(), 0, 3, GradingDevice{&cell, 1.0, &cell});
    return y;
}

// Slope of the exponential law over [0, d] at x.
double ExponentialSlope(double vL, double vR, double b, double L1, double L2, double d, double x)
{
    // Derivative of b + (vL - b) sinh((d - x)/L1)/sinh(d/L1) + (vR - b) sinh(x/L2)/sinh(d/L2).
    // Both lengths must be above zero, which SetSplitProfiles checks before it calls.
    return -(vL - b) / L1 * std::cosh((d - x) / L1) / std::sinh(d / L1) +
           (vR - b) / L2 * std::cosh(x / L2) / std::sinh(d / L2);
}

// New characteristic lengths of an exponential half of thickness h with end values u0, u1 and
// the target end slopes s0, s1. Returns false (lengths untouched) where the Newton iteration
// meets a singular Jacobian or leaves the finite numbers.
bool ExponentialHalf(double h, double u0, double u1, double b, double s0, double s1, double& L1, double& L2)
{
    // The unknowns are the ratios r = h/L1 and q = h/L2, which have no unit. In them the end
    // slopes are m0 = A r coth r + B q/sinh q and m1 = A r/sinh r + B q coth q, and the iteration
    // starts from the lengths passed in.
    const double A = -(u0 - b) / h;
    const double B = (u1 - b) / h;
    double r = h / L1, q = h / L2;
    for (int step = 0; step < 25; ++step) {
        const double cr = std::cosh(r) / std::sinh(r), cq = std::cosh(q) / std::sinh(q);
        const double m0 = A * r * cr + B * q / std::sinh(q);
        const double m1 = A * r / std::sinh(r) + B * q * cq;
        const double F0 = s0 - m0, F1 = s1 - m1;
        // Derivatives of m0 and m1 to r and q; any change to the slope formulas above must be
        // carried through here as well.
        const double J00 = A * (cr + r - r * cr * cr), J01 = B * (1.0 / std::sinh(q) - q * cq / std::sinh(q));
        const double J10 = A * (1.0 / std::sinh(r) - r * cr / std::sinh(r)), J11 = B * (cq + q - q * cq * cq);
        const double det = J00 * J11 - J01 * J10;
        // An end value equal to b makes A or B zero, which empties a whole column of the Jacobian:
        // with u0 = b, J00 = J10 = 0 and det = 0. The length on that side then has no influence on
        // the slopes and cannot be solved for.
        if (!std::isfinite(det) || det == 0.0) return false;
        const double dr = (J11 * F0 - J01 * F1) / det;
        const double dq = (-J10 * F0 + J00 * F1) / det;
        r += dr;
        q += dq;
        // A ratio of zero or less would mean an infinite or negative length, so the step is given
        // up before L1 and L2 are written.
        if (!std::isfinite(r) || !std::isfinite(q) || r <= 0.0 || q <= 0.0) return false;
        // The loop stops once both ratios move by no more than 1e-6, or after 25 rounds; the last
        // r and q are used in either case.
        if (std::fabs(dr) <= 1e-6 && std::fabs(dq) <= 1e-6) break;
    }
    L1 = h / r;
    L2 = h / q;
    return true;
}

// Tells data lines from text lines: a line that starts with two readable numbers is a grading
// point, whatever follows them.
bool ReadsAsTwoNumbers(const std::string& line)
{
    const WrittenNumber first = ReadWrittenNumber(line, 0);
    return first.Read() && ReadWrittenNumber(line, first.end).Read();
}

// Drops trailing blanks and then everything up to the last slash, backslash or colon, so
// "C:\grading\cds.grd " gives "cds.grd" and a name without a folder comes back whole.
std::string BareName(const std::string& path)
{
    std::string name = path;
    while (!name.empty() && IsSpaceOrTab(name.back())) name.pop_back();
    const std::size_t slash = name.find_last_of("/\\:");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A file counts as present when it can be opened for reading; the handle is closed again at once.
bool FileExists(const std::string& path)
{
    const int h = OpenFile(path, FileAccess::Read);
    if (h <= 0) return false;
    CloseFile(h);
    return true;
}

// The full path of a bare name in the grading folder ("" when it would be too long).
std::string InGradingFolder(const std::string& name)
{
    std::string full = name;
    if (MakeFullPath(full, FILEKIND_GRADING) != 0) return {};
    return full;
}

// A name in the grading folder that no file holds yet: "<prefix>_<bare>", or with a counter
// after the prefix when an earlier split took that name, so that no earlier half is overwritten.
std::string FreeSplitName(const std::string& prefix, const std::string& bare)
{
    // The first try for "cds.grd" is "leftsplit_cds.grd", the next "leftsplit2_cds.grd", and so on
    // up to 999. An empty result means that the path did not fit or that every one of these names
    // is taken.
    for (int k = 1; k < 1000; ++k) {
        std::string name = k == 1 ? prefix + "_" + bare : Fmt("%s%i_%s", prefix.c_str(), k, bare.c_str());
        const std::string full = InGradingFolder(name);
        if (full.empty()) return {};
        if (!FileExists(full)) return name;
    }
    return {};
}

// Contents of one new grading file: its bare name and its points, with x in the units of the
// source file, either relative to the thickness of the half or as a distance from its left side.
struct SplitFileHalf {
    std::string name;
    std::vector<double> x, y;
};

// Writes the two grading files of a profile read from a file that only this layer uses.
void SplitGradingFile(const Profile& whole, Profile& left, Profile& right, double vL, double vmid, double vR,
                      CellParameters& cell)
{
    const double d = whole.thickness, dl = left.thickness, dr = right.thickness;
    std::string source = whole.gradingFile;
    MakeFullPath(source, FILEKIND_GRADING);
    const std::string bare = BareName(whole.gradingFile);
    const bool relative = whole.relativePositions == 1;
    // Brings the split position into the units of the source file. With d = 2 and dl = 0.5, a file
    // with relative positions is cut at 0.25 and one with absolute positions at 0.5.
    const double sourceScale = relative ? 1.0 / d : 1.0;
    const double xs = dl * sourceScale;

    SplitFileHalf halves[2];
    halves[0].name = FreeSplitName("leftsplit", bare);
    halves[1].name = FreeSplitName("rightsplit", bare);
    // Both names must be found before anything is written, so the halves never end up with one new
    // file and one old one.
    if (halves[0].name.empty() || halves[1].name.empty()) return;   // no name fits: keep the source file
    // The end points are listed ahead of the points of the file. XYRemoveXDuplicatesAndSortX keeps
    // the first of equal positions, so at the ends these evaluated values win over points of the
    // file at the same place.
    halves[0].x = {0.0, relative ? 1.0 : dl};
    halves[0].y = {vL, vmid};
    halves[1].x = {0.0, relative ? 1.0 : dr};
    halves[1].y = {vmid, vR};

    std::vector<std::string> textLines;
    const int in = OpenFile(source, FileAccess::Read);
    if (in > 0) {
        std::string line;
        // Lines that are not grading points, such as remarks, are gathered here and copied into
        // both new files, so that they survive the split.
        while (ReadLine(in, line) >= 0)
            if (!ReadsAsTwoNumbers(line)) textLines.push_back(line);
        CloseFile(in);
    }
    std::vector<double> fx, fy;
    if (lees_file(source, fx, &fy, FILEKIND_GRADING) > 0) {
        for (std::size_t k = 0; k < fx.size(); ++k) {
            // A point exactly at the split position goes to both halves, hence <= here and >=
            // below.
            if (fx[k] <= xs) {
                // Relative positions are stretched to the new thickness. With d = 2 and dl = 0.5,
                // a point at 0.1 lies at 0.2 in the layer and at 0.2 / 0.5 = 0.4 of the left half.
                halves[0].x.push_back(relative ? fx[k] * d / dl : fx[k]);
                halves[0].y.push_back(fy[k]);
            }
            if (fx[k] >= xs) {
                // The right half counts from the split point. With d = 2 and dl = 0.5, a relative
                // 0.7 lies at 1.4 in the layer and becomes (1.4 - 0.5) / 1.5 = 0.6.
                halves[1].x.push_back(relative ? (fx[k] * d - dl) / dr : fx[k] - dl);
                halves[1].y.push_back(fy[k]);
            }
        }
    }
    for (int side = 0; side < 2; ++side) {
        SplitFileHalf& half = halves[side];
        XYRemoveXDuplicatesAndSortX(half.x, half.y);
        const int out = OpenFile(InGradingFolder(half.name), FileAccess::Write);
        if (out <= 0) continue;   // the check of the problem's files reports it missing
        WriteLine(out, "VORNA grading file assembled upon splitting a layer");
        WriteLine(out, Fmt("Original layer: thickness %f \xb5m, grading file %s", d, whole.gradingFile.c_str()));
        WriteLine(out, side == 0 ? Fmt("Left split layer: dleft = %f \xb5m", dl)
                                 : Fmt("Right split layer: dright = %f \xb5m", dr));
        for (const std::string& t : textLines) WriteLine(out, t);
        for (std::size_t k = 0; k < half.x.size(); ++k) WriteLine(out, Fmt("%f\t%f", half.x[k], half.y[k]));
        CloseFile(out);
    }
    // The profiles store bare names, which are looked up in the grading folder; they change over
    // even when a file could not be written.
    left.gradingFile = halves[0].name;
    right.gradingFile = halves[1].name;
    (void)cell;
}

}  // namespace

// ---- layers --------------------------------------------------------------------------------------

void FreshLayer(LayerParameters& layer, int index)
{
    // The conversion step works on the initialised values, so it has to follow the initialisation.
    InitialiseLayerParameters(layer, index, 1);
    LayerParameters1_to_2(layer);
    // The composition varies over the position in the layer, as a definition file gives it.
    layer.composition.gradedOn = 1;
}

void FreshInterface(InterfaceParameters& interface, int index)
{
    InitialiseInterfaceParameters(interface, index);
    InterfaceParameters1_to_2(interface);
}

// Appends only: position must equal the present count, otherwise the call is refused. The new
// layer is a copy of the one passed in.
StructureOutcome add_layer_to_cell(CellParameters& cell, LayerParameters& layer, int position)
{
    const int n = LayersOf(cell);
    if (n >= MAX_LAYERS) return Refused(Fmt("No room for another layer: the cell already has %i layers", MAX_LAYERS));
    if (position != n)
        return Refused(Fmt("Layer %i is not added: a new layer goes after the last one, as layer %i", position + 1, n + 1));
    cell.numberOfLayers = n + 1;
    cell.layer[position] = layer;
    cell.layer[position].layernumber = position;
    // The mark is cleared in the stored layer and in the caller's object, so neither still counts
    // as a layer being added.
    cell.layer[position].newLayer = 0;
    layer.newLayer = 0;
    // The former last layer now has a right neighbour, and the interface between the two starts
    // from defaults. The first layer of a cell has no interface yet.
    if (position > 0) FreshInterface(cell.interface[position - 1], position - 1);
    return {};
}

// Puts a copy of layer i directly behind it and moves the later layers and their interfaces up one
// place. With 3 layers and i = 1, layer 2 moves to 3, the copy becomes layer 2, old interface 1
// moves to 2 and interface 1 between the twins starts from defaults.
StructureOutcome duplicate_layer_in_cell(CellParameters& cell, int i)
{
    const int n = LayersOf(cell);
    if (i < 0 || i >= n) return Refused(Fmt("There is no layer %i to duplicate", i + 1));
    if (n >= MAX_LAYERS) return Refused(Fmt("No room for duplicating: the cell already has %i layers", MAX_LAYERS));
    // Runs downwards, so that each slot is copied before it is overwritten; running upwards would
    // spread one layer over all later slots.
    for (int k = n; k >= i + 1; --k) {
        // Slot k = 1 has no interface in front of it to take over, and k - 2 would fall before the
        // array.
        if (k >= 2) {
            cell.interface[k - 1] = cell.interface[k - 2];
            NumberInterface(cell.interface[k - 1], k - 1);
        }
        cell.layer[k] = cell.layer[k - 1];
        NumberLayer(cell.layer[k], k);
    }
    cell.layer[i + 1] = cell.layer[i];
    NumberLayer(cell.layer[i + 1], i + 1);
    FreshInterface(cell.interface[i], i);
    cell.numberOfLayers = n + 1;
    return {};
}

// Removes layer i and closes the gap. Its interfaces on both sides described contacts with a layer
// that is gone, so the one joining the new neighbours starts from defaults. With 4 layers and i =
// 1, interface 0 is fresh, old interface 2 becomes 1 and slot 2 is reset.
StructureOutcome remove_layer_from_cell(CellParameters& cell, int i)
{
    const int n = LayersOf(cell);
    if (i < 0 || i >= n) return Refused(Fmt("There is no layer %i to remove", i + 1));
    if (n < 2) return Refused("Cannot delete the unique layer: a cell needs at least one layer");
    if (i > 0) FreshInterface(cell.interface[i - 1], i - 1);
    // The last possible layer has no interface on its right, so the index is checked against the
    // interface array.
    if (i < MAX_INTERFACES) FreshInterface(cell.interface[i], i);
    for (int k = i; k <= n - 2; ++k) {
        cell.layer[k] = cell.layer[k + 1];
        NumberLayer(cell.layer[k], k);
    }
    // The slot that falls free goes back to defaults, so no data of the old last layer stay behind
    // the count.
    FreshLayer(cell.layer[n - 1], n - 1);
    cell.layer[n - 1].newLayer = 0;
    for (int k = i; k <= n - 3; ++k) {
        cell.interface[k] = cell.interface[k + 1];
        NumberInterface(cell.interface[k], k);
    }
    FreshInterface(cell.interface[n - 2], n - 2);
    cell.numberOfLayers = n - 1;
    return {};
}

// Brings the layer number held by each bulk defect level back in line with the layer's place in
// the cell.
void UpdateDefectLayerNumbers(CellParameters& cell)
{
    for (int k = 0; k < LayersOf(cell); ++k)
        for (auto& defect : cell.layer[k].srh)
            for (auto& level : defect) level.layernumber = k;
}

// Installs the dialog that split_layer_in_cell calls in mode 1; a null pointer removes it again.
void SetSplitDialog(SplitDialogFunction dialog)
{
    splitDialog = dialog;
}

// Splits layer i in two at a fraction of its thickness, or at the thickness chosen in the dialog
// in mode 1. The cell stays untouched until all checks and the dialog are done, so a refusal or a
// cancel needs no undoing.
StructureOutcome split_layer_in_cell(CellParameters& cell, int i, double fraction, int mode)
{
    const int n = LayersOf(cell);
    if (i < 0 || i >= n) return Refused(Fmt("There is no layer %i to split", i + 1));
    if (n >= MAX_LAYERS) return Refused(Fmt("No room for splitting: the cell already has %i layers", MAX_LAYERS));
    const double d = cell.layer[i].material.thickness;
    // Written as a negated comparison so that a thickness that is not a number is refused too.
    if (!(d >= 2.0 * MIN_SPLIT_PART))
        return Refused("Layer too thin to split: each part needs at least 1e-5 um");
    if (!std::isfinite(fraction)) return Refused("The share of the left part is not a number");

    // Shares outside the layer are pulled in rather than refused: a fraction of 0 gives a left
    // part of MIN_SPLIT_PART, and 1.5 gives d - MIN_SPLIT_PART. The thickness check above makes
    // sure that both limits can hold together.
    double dleft = fraction * d;
    if (dleft < MIN_SPLIT_PART) dleft = MIN_SPLIT_PART;
    if (d - dleft < MIN_SPLIT_PART) dleft = d - MIN_SPLIT_PART;
    if (mode == 1 && splitDialog) {
        const double chosen = splitDialog(i, cell.layer[i].name, d);
        // The dialog answers with NaN for a cancel, so this test must come before the clamp, which
        // would not turn NaN into a valid thickness.
        if (std::isnan(chosen)) return StructureOutcome{false, ""};   // the user cancelled the dialog
        dleft = std::clamp(chosen, MIN_SPLIT_PART, d - MIN_SPLIT_PART);
    }
    const double dright = d - dleft;

    // Profiles read from grading files are placed by the thicknesses of the device they belong to:
    // the unsplit one.
    const CellParameters unsplitCell = cell;
    // A second, writable copy of the unsplit cell, because the evaluation takes a cell it may
    // change; unsplitCell stays the reference for the original profiles.
    CellParameters placing = cell;
    // The outcome needs no check here, since the index and the room were tested above. The
    // duplicate also gives the halves a fresh interface between them.
    duplicate_layer_in_cell(cell, i);
    LayerParameters& L = cell.layer[i];
    LayerParameters& R = cell.layer[i + 1];
    L.material.thickness = dleft;
    R.material.thickness = dright;
    // Profiles carry their layer's thickness and place.
    UpdateThicknessInProfiles_Layer(L);
    UpdateThicknessInProfiles_Layer(R);
    SuffixName(L.name, " left");
    SuffixName(R.name, " right");

    // Thickness and layer are set on all three profiles first, because SetSplitProfiles takes d,
    // dl and dr from them and not from the layers.
    auto split = [&](const Profile& unsplit, Profile& left, Profile& right) {
        Profile whole = unsplit;
        whole.thickness = d;
        whole.layer = i;
        left.thickness = dleft;
        left.layer = i;
        right.thickness = dright;
        right.layer = i + 1;
        SetSplitProfiles(whole, left, right, placing);
    };
    const LayerParameters& original = unsplitCell.layer[i];   // the halves start as copies of it
    split(original.composition, L.composition, R.composition);
    if (original.material.Na.gradedOn == 1) split(original.material.Na, L.material.Na, R.material.Na);
    if (original.material.Nd.gradedOn == 1) split(original.material.Nd, L.material.Nd, R.material.Nd);
    for (int k = 0; k < std::clamp(original.srhteller, 0, MAX_BULK_DEFECTS); ++k) {
        // Only densities graded on position change with a split; the others hold for both halves
        // as copied.
        if (original.srh[k][0].Nt.gradedOn != 1) continue;
        split(original.srh[k][0].Nt, L.srh[k][0].Nt, R.srh[k][0].Nt);
        // The other levels of the defect share the density of its first level.
        for (int lv = 1; lv < std::clamp(original.srh[k][0].numberOfLevels, 1, MAX_DEFECT_LEVELS); ++lv) {
            // The comparison uses the original levels, since the first level of each half has
            // already been refitted. A level with a density of its own keeps it.
            if (original.srh[k][lv].Nt == original.srh[k][0].Nt) {
                L.srh[k][lv].Nt = L.srh[k][0].Nt;
                R.srh[k][lv].Nt = R.srh[k][0].Nt;
            }
        }
    }
    return {};
}

// Gives both halves end values and law parameters that follow the whole profile. The halves must
// come in as copies of it with their own thickness set: parameters that are not written here, or
// whose fit fails, stay as copied.
void SetSplitProfiles(const Profile& whole, Profile& left, Profile& right, CellParameters& cell)
{
    const double d = whole.thickness, dl = left.thickness, dr = right.thickness;
    const auto [vL, vmid, vR] = ProfileValuesAt(whole, dl, cell);
    const bool positional = whole.law != GRADING_FILE;
    // The end values a law keeps: those held by the whole profile (user units), the split value
    // from the law itself.
    const double hL = positional ? whole.left : vL;
    const double hR = positional ? whole.right : vR;
    left.left = hL;
    left.right = vmid;
    right.left = vmid;
    right.right = hR;

    switch (whole.law) {
    case GRADING_PARABOLIC:
        // The bowing goes with the square of the thickness, because the curvature in the layer
        // stays the same. A bowing of 0.4 split halfway leaves 0.4 * 0.25 = 0.1 in each half.
        left.par1 = whole.par1 * (dl / d) * (dl / d);
        right.par1 = whole.par1 * (dr / d) * (dr / d);
        break;
    case GRADING_EXPONENTIAL: {
        const double b = whole.par1, L1 = whole.par2, L2 = whole.par3;
        if (!(L1 > 0.0 && L2 > 0.0)) break;
        // The slopes at the left side, the split point and the right side are the targets for the
        // fits. Both halves share sm, so the profile passes the split without a kink where both
        // fits succeed.
        const double s0 = ExponentialSlope(hL, hR, b, L1, L2, d, 0.0);
        const double sm = ExponentialSlope(hL, hR, b, L1, L2, d, dl);
        const double s1 = ExponentialSlope(hL, hR, b, L1, L2, d, d);
        double a1 = L1, a2 = L2;
        if (ExponentialHalf(dl, hL, vmid, b, s0, sm, a1, a2)) {
            left.par2 = a1;
            left.par3 = a2;
        }
        a1 = L1;
        a2 = L2;
        if (ExponentialHalf(dr, vmid, hR, b, sm, s1, a1, a2)) {
            right.par2 = a1;
            right.par3 = a2;
        }
        break;
    }
    case GRADING_BETA: {
        const double a = whole.par1, bb = whole.par2;
        if (!(a > 0.0 && bb > 0.0)) break;
        const double B = Beta_function(a, bb);
        // Slope of the unsplit law at the split point.
        const double slope = (hR - hL) * std::pow(dl / d, a - 1.0) * std::pow(dr / d, bb - 1.0) / (B * d);
        // With its second parameter at 1 the beta law is a plain power t^a, whose end slope is a
        // (vmid - hL)/dl; solving for a gives this line. For a = bb = 2 rising from 0 to 1 over d
        // = 1 and split halfway, B = 1/6, the slope is 1.5 and leftA = 1.5 * 0.5 / 0.5 = 1.5. The
        // right half mirrors this with its first parameter at 1.
        const double leftA = slope * dl / (vmid - hL);
        const double rightB = slope * dr / (hR - vmid);
        // Equal values at both ends of a half divide by zero and give no finite exponent; that
        // half then keeps the copied parameters.
        if (std::isfinite(leftA) && leftA > 0.0) {
            left.par1 = leftA;
            left.par2 = 1.0;
        }
        if (std::isfinite(rightB) && rightB > 0.0) {
            right.par1 = 1.0;
            right.par2 = rightB;
        }
        break;
    }
    case GRADING_PARABOLIC2: {
        const double xe = whole.par1, ye = whole.par2;
        // An extremum outside the layer does not fit the two-branch form used below, so only the
        // end values are set.
        if (xe < 0.0 || xe > d) break;
        // The half without the extremum is one branch ye + K (x - xe)^2 of the unsplit law, which
        // the parabolic law gives exactly with the bowing K h^2; the branch's own extremum lies
        // outside that half, so its lower bound never cuts it.
        auto toParabolic = [&](Profile& half, double h, double outer, double distance, double u0, double u1) {
            // With d = 2, xe = 0.5, ye = 1, hR = 3.25 and dl = 1, K = 2.25 / 1.5^2 = 1, so the
            // right half runs from 1.25 to 3.25 with bowing 1 and lower bound 1.
            const double K = distance > 0.0 ? (outer - ye) / (distance * distance) : 0.0;
            half.law = GRADING_PARABOLIC;
            half.par1 = K * h * h;
            half.par2 = K >= 0.0 ? ye : std::min(u0, u1);
        };
        if (xe <= dl) {
            toParabolic(right, dr, hR, d - xe, vmid, hR);
        } else {
            // The right half keeps the extremum and only its position moves, as it now counts from
            // the split point; in the other case the left half keeps it unchanged.
            right.par1 = xe - dl;
            toParabolic(left, dl, hL, xe, hL, vmid);
        }
        break;
    }
    case GRADING_FILE:
        // With a shared range both halves keep the same file and no new files are written.
        if (whole.sharedRange == 1) break;
        SplitGradingFile(whole, left, right, vL, vmid, vR, cell);
        break;
    default:
        break;
    }
}

// Sorts the points by position and keeps one per position; positions count as equal only when they
// match exactly. From x = 0, 0.5, 0.2, 0.5 with y = 1, 2, 3, 4 it makes x = 0, 0.2, 0.5 with y =
// 1, 3, 2. Vectors of unequal length are cut to the shorter one.
void XYRemoveXDuplicatesAndSortX(std::vector<double>& x, std::vector<double>& y)
{
    // Stable by position, so that of equal positions the pair listed first stays.
    std::vector<std::size_t> order(std::min(x.size(), y.size()));
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> nx, ny;
    for (std::size_t k : order) {
        if (!nx.empty() && nx.back() == x[k]) continue;
        nx.push_back(x[k]);
        ny.push_back(y[k]);
    }
    x = std::move(nx);
    y = std::move(ny);
}

// ---- defects -------------------------------------------------------------------------------------

namespace {

// A metastable transition names its two defects by number: they follow a move of the defects,
// and a transition whose defect is removed is switched off.
void RenumberTransitions(LayerParameters& layer, int removed, int insertedAfter)
{
    // Pass -1 for the argument that does not apply. Removing defect 2 turns the numbers 1, 2, 3
    // into 1, -1, 2; inserting behind defect 1 turns 1, 2 into 1, 3, so a transition stays with
    // the original and not with its copy.
    for (MetaStableDefectParameters& t : layer.metadefect) {
        for (int* index : {&t.DonorDefect, &t.AcceptorDefect}) {
            // A negative number names no defect and must not be shifted into a valid one.
            if (*index < 0) continue;
            if (removed >= 0) {
                if (*index == removed) {
                    t.allowmeta = 0;
                    *index = -1;
                } else if (*index > removed) {
                    --*index;
                }
            }
            if (insertedAfter >= 0 && *index > insertedAfter) ++*index;
        }
    }
}

void NumberDefect(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int d)
{
    for (auto& level : levels) level.defectnumber = d;
}

}  // namespace

// Closes the gap in the defect table and makes the metastable transitions follow. Where buffers
// are passed they shift in step, so that each one still belongs to the defect with the same index.
StructureOutcome remove_defect_from_layer(LayerParameters& layer, int d, DefectBuffers* buffers)
{
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    if (d < 0 || d >= n) return Refused(Fmt("There is no defect %i in this layer", d + 1));
    for (int i = d; i <= n - 2; ++i) {
        layer.srh[i] = layer.srh[i + 1];
        NumberDefect(layer.srh[i], i);
        if (buffers) {
            (*buffers)[i] = (*buffers)[i + 1];
            NumberDefect((*buffers)[i], i);
        }
    }
    // Lowering the count is what drops the last defect; its slot keeps its old contents.
    layer.srhteller = n - 1;
    RenumberTransitions(layer, d, -1);
    return {};
}

// Places the copy directly behind defect d and shifts the later ones up, from the top down so that
// none is overwritten before it is copied.
StructureOutcome duplicate_defect_in_layer(LayerParameters& layer, int d, DefectBuffers* buffers)
{
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    if (d < 0 || d >= n) return Refused(Fmt("There is no defect %i in this layer", d + 1));
    if (n >= MAX_BULK_DEFECTS)
        return Refused(Fmt("No room for duplicating a defect: the maximum number of defects = %i is used already",
                           MAX_BULK_DEFECTS));
    layer.srhteller = n + 1;
    for (int i = n; i >= d + 1; --i) {
        layer.srh[i] = layer.srh[i - 1];
        NumberDefect(layer.srh[i], i);
        if (buffers) {
            (*buffers)[i] = (*buffers)[i - 1];
            NumberDefect((*buffers)[i], i);
        }
    }
    RenumberTransitions(layer, -1, d);
    return {};
}

// Appends a defect with default values. All its level slots are initialised, not just those in
// use, so raising the number of levels later finds defaults there.
StructureOutcome add_defect_to_layer(LayerParameters& layer)
{
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    if (n >= MAX_BULK_DEFECTS)
        return Refused(Fmt("No room for another defect: the maximum number of defects = %i is used already",
                           MAX_BULK_DEFECTS));
    layer.srhteller = n + 1;
    for (auto& level : layer.srh[n]) {
        InitialiseBulkRecombinationParameters(level, layer.layernumber, n);
        level.Nt.quantity = QUANTITY_NT;
        level.Nt.layer = layer.layernumber;
        BulkRecombinationParameters1_to_2(level);
        level.Nt.thickness = layer.material.thickness;
    }
    return {};
}

// Works as for bulk defects, but no transitions refer to interface defects here, so only the
// defect numbers need mending.
StructureOutcome remove_defect_from_interface(InterfaceParameters& interface, int d, InterfaceDefectBuffers* buffers)
{
    const int n = std::clamp(interface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
    if (d < 0 || d >= n) return Refused(Fmt("There is no defect %i at this interface", d + 1));
    for (int i = d; i <= n - 2; ++i) {
        interface.ifdefect[i] = interface.ifdefect[i + 1];
        interface.ifdefect[i].defectnumber = i;
        if (buffers) {
            (*buffers)[i] = (*buffers)[i + 1];
            (*buffers)[i].defectnumber = i;
        }
    }
    interface.numberOfDefects = n - 1;
    return {};
}

StructureOutcome duplicate_defect_in_interface(InterfaceParameters& interface, int d, InterfaceDefectBuffers* buffers)
{
    const int n = std::clamp(interface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
    if (d < 0 || d >= n) return Refused(Fmt("There is no defect %i at this interface", d + 1));
    if (n >= MAX_INTERFACE_DEFECTS)
        return Refused(Fmt("No room for duplicating an IFdefect: the maximum number of IFdefects = %i is used already",
                           MAX_INTERFACE_DEFECTS));
    interface.numberOfDefects = n + 1;
    for (int i = n; i >= d + 1; --i) {
        interface.ifdefect[i] = interface.ifdefect[i - 1];
        interface.ifdefect[i].defectnumber = i;
        if (buffers) {
            (*buffers)[i] = (*buffers)[i - 1];
            (*buffers)[i].defectnumber = i;
        }
    }
    return {};
}

// The defect goes behind the last one, so none of the existing numbers change.
StructureOutcome add_defect_to_interface(InterfaceParameters& interface)
{
    const int n = std::clamp(interface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
    if (n >= MAX_INTERFACE_DEFECTS)
        return Refused(Fmt("No room for another IFdefect: the maximum number of IFdefects = %i is used already",
                           MAX_INTERFACE_DEFECTS));
    interface.numberOfDefects = n + 1;
    InitialiseInterfaceRecombinationParameters(interface.ifdefect[n], interface.interfacenumber, n);
    InterfaceRecombinationParameters1_to_2(interface.ifdefect[n]);
    return {};
}

// ---- inversion -----------------------------------------------------------------------------------

void SwapGradingLeftRight(Profile& profile, double d)
{
    std::swap(profile.left, profile.right);
    switch (profile.law) {
    case GRADING_EXPONENTIAL: std::swap(profile.par2, profile.par3); break;
    case GRADING_BETA: std::swap(profile.par1, profile.par2); break;
    case GRADING_PARABOLIC2: profile.par1 = d - profile.par1; break;
    default: break;
    }
}

// Mirrors the profiles that run over the position in the layer. Densities not graded on position
// do not depend on the direction and are left alone.
void InvertLayer(LayerParameters& layer)
{
    const double d = layer.material.thickness;
    SwapGradingLeftRight(layer.composition, d);
    if (layer.material.Nd.gradedOn == 1) SwapGradingLeftRight(layer.material.Nd, d);
    if (layer.material.Na.gradedOn == 1) SwapGradingLeftRight(layer.material.Na, d);
    for (int k = 0; k < std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS); ++k) {
        for (int lv = 0; lv < std::clamp(layer.srh[k][0].numberOfLevels, 0, MAX_DEFECT_LEVELS); ++lv) {
            if (layer.srh[k][lv].Nt.gradedOn == 1) SwapGradingLeftRight(layer.srh[k][lv].Nt, d);
        }
    }
    // A metastable density graded on position belongs to the same place in the device.
    for (MetaStableDefectParameters& t : layer.metadefect)
        if (t.Ntotal.gradedOn == 1) SwapGradingLeftRight(t.Ntotal, d);
}

void InvertInterface(InterfaceParameters& interface)
{
    for (int k = 0; k < std::clamp(interface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS); ++k) {
        InterfaceRecombinationParameters& defect = interface.ifdefect[k];
        int& ref = defect.energy.energyReference;
        // Swaps 5 with 6 and 7 with 8 and leaves other references alone. The chain of else
        // branches matters: separate tests would turn 5 into 6 and straight back into 5.
        if (ref == 5) ref = 6;
        else if (ref == 6) ref = 5;
        else if (ref == 7) ref = 8;
        else if (ref == 8) ref = 7;
        // Capture from the layer on each side follows that layer to its new side.
        std::swap(defect.sigma_nleft, defect.sigma_nright);
        std::swap(defect.sigma_pleft, defect.sigma_pright);
    }
}

// Turns the cell around: contacts change ends, and layers and interfaces are taken in reverse
// order, each mirrored in itself.
void InvertCell(CellParameters& cell)
{
    const int n = LayersOf(cell);
    // Reads come from this copy, because the loops fill the cell from one end while they read from
    // the other; without it the second half would be built from layers already replaced.
    const CellParameters source = cell;
    cell.leftContact = source.rightContact;
    cell.rightContact = source.leftContact;
    for (int i = 0; i < n; ++i) {
        LayerParameters& layer = cell.layer[i];
        layer = source.layer[n - 1 - i];
        InvertLayer(layer);
        NumberLayer(layer, i);
        for (MetaStableDefectParameters& t : layer.metadefect) t.layernumber = i;
        // Comes after the renumbering, since the profiles take over their layer's place along with
        // its thickness.
        UpdateThicknessInProfiles_Layer(layer);
    }
    for (int i = 0; i + 1 < n; ++i) {
        InterfaceParameters& interface = cell.interface[i];
        // Interface i lies between layers i and i + 1, so it comes from place n - 2 - i: with 4
        // layers, interface 0 takes old interface 2 and interface 1 stays in the middle.
        interface = source.interface[n - 2 - i];
        InvertInterface(interface);
        NumberInterface(interface, i);
    }
}
