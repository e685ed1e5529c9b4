// Moving a material between a layer and a free material record, for one choice of material:
// pure A, pure B, both (the whole grading) or the material at one composition y.
#include <algorithm>
#include <string>
#include <vector>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "model/records.h"
#include "physics/absorption.h"
#include "physics/grading.h"
#include "problemfile/editgrading.h"
#include "model/globals.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"
#include "problemfile/material.h"
#include "problemfile/sectionwords.h"

namespace {

constexpr int kModelPoints = 100;

// The pure A or pure B data of an absorption.
struct AbsorptionEnd {
    double A = 0.0, B = 0.0;
    int source = 0;
    std::string file;
};
AbsorptionEnd EndOf(const Absorption& a, bool pureB) {
    return pureB ? AbsorptionEnd{a.A_pureB, a.B_pureB, a.sourcePureB, a.filePureB}
                 : AbsorptionEnd{a.A_pureA, a.B_pureA, a.sourcePureA, a.filePureA};
}
void SetEnd(Absorption& a, bool pureB, const AbsorptionEnd& e) {
    if (pureB) {
        a.A_pureB = e.A; a.B_pureB = e.B; a.sourcePureB = e.source; a.filePureB = e.file;
    } else {
        a.A_pureA = e.A; a.B_pureA = e.B; a.sourcePureA = e.source; a.filePureA = e.file;
    }
}

// One pure spectrum: the model's grid or the file's own points.
bool PureSpectrum(const Absorption& a, bool pureB, std::vector<double>& lambda, std::vector<double>& alpha) {
    const int source = pureB ? a.sourcePureB : a.sourcePureA;
    int n = kModelPoints;
    if (source == 1) {
        n = tel_lijnen_in_file(pureB ? a.filePureB : a.filePureA, FILEKIND_ABSORPTION);
        if (n <= 0) return false;   // reported by the counter
    }
    lambda.assign(n, 0.0);
    alpha.assign(n, 0.0);
    lambda[0] = 2e30;   // let the spectrum lay its own grid
    const int used = DetermineLayerAlpha(a, lambda.data(), alpha.data(), n, pureB ? 1 : 0, 0);
    if (used <= 0) return false;
    lambda.resize(used);
    alpha.resize(used);
    return true;
}

// Both grids merged, each common wavelength once.
std::vector<double> MergeGrids(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i == a.size()) out.push_back(b[j++]);
        else if (j == b.size()) out.push_back(a[i++]);
        else if (a[i] < b[j]) out.push_back(a[i++]);
        else if (b[j] < a[i]) out.push_back(b[j++]);
        else {
            out.push_back(a[i]);
            ++i;
            ++j;
        }
    }
    return out;
}

constexpr const char* kAbsorptionErrorTitle = "Error whilst saving the absorption file of a material";

// The absorption at composition y written as an absorption file made for the material; both
// ends of the record then take their absorption from it. When a pure spectrum cannot be had
// (its file is missing or empty, which the counter reports), no file is made and the record
// keeps the absorption as copied from the layer.
void MakeAbsorptionAtY(MaterialParameters& mater, double y, const std::string& materialName) {
    const Absorption work = mater.absorption;
    std::vector<double> lambdaA, alphaA, lambdaB, alphaB;
    if (!PureSpectrum(work, false, lambdaA, alphaA) || !PureSpectrum(work, true, lambdaB, alphaB)) return;
    const std::vector<double> lambda = MergeGrids(lambdaA, lambdaB);
    std::vector<double> alpha(lambda.size(), 0.0);
    InterpolateAlpha(mater, 11, work, lambda.data(), alpha.data(), static_cast<int>(lambda.size()), lambdaA.data(),
                     alphaA.data(), static_cast<int>(lambdaA.size()), lambdaB.data(), alphaB.data(),
                     static_cast<int>(lambdaB.size()), y, GradingDevice{&parameterset1.cellParas, kMetreToMicrometre, &parameterset1.cellParas});

    const std::string name = materialName + ".abs";
    const std::string path =
        MakePathname(MakePathname(GetProjectDir(), VORNAKindFolder(FILEKIND_ABSORPTION)), name);
    const int f = OpenFile(path, FileAccess::Write);
    if (f <= 0) ReportFileNotWritten(kAbsorptionErrorTitle, path);
    if (f > 0) {
        FmtFile(f, "%s<>Absorption characteristics calculated from file:\n");
        FmtFile(f, "%s<>File made for material saving in VORNA\n");
        FmtFile(f, "%s<>Material file:\t%s\n", materialName);
        FmtFile(f, "%s<Interpolation between materials A and B with y=%f\n", y);
        for (bool pureB : {false, true}) {
            const AbsorptionEnd e = EndOf(work, pureB);
            const char* which = pureB ? "B" : "A";
            if (e.source == 1) FmtFile(f, "%s<Material %s (from file):\t%s\n", which, e.file);
            else FmtFile(f, "%s<Material %s (from model):\tA=%f\tB=%f\n", which, e.A, e.B);
        }
        FmtFile(f, "%s<>\n");
        FmtFile(f, "%s<>wavelength (nm)\t absorption (1/cm)\n");
        for (std::size_t i = 0; i < lambda.size(); ++i)
            FmtFile(f, "%s<%f[w14]\t%f[w13p6e2]\n", lambda[i], alpha[i] * 0.01);
        if (CloseFile(f) != 0) ReportFileNotWritten(kAbsorptionErrorTitle, path);
    }
    mater.absorption.sourcePureA = mater.absorption.sourcePureB = 1;
    mater.absorption.filePureA = mater.absorption.filePureB = name;
}

std::string Bounded(const std::string& name) { return name.substr(0, 64); }

// A graded quantity of the material that every transfer carries: all but the doping, which goes
// with the material only on request.
bool IsTransferredAlways(const DeviceQuantity& q)
{
    return q.profile != nullptr && q.materialPlace.run != MaterialRun::Doping;
}

}  // namespace

void CopyProfileAndSetUniformity(const Profile& source, Profile& target, int choice, double y,
                                 MaterialParameters* mater, const std::string& materialName) {
    target = source;
    const bool alpha = source.law == 7 && mater != nullptr;
    if (choice == MATERIAL_PURE_A) {
        target.law = 0;
        target.valueB = target.left = target.right = target.valueA;
        if (alpha) SetEnd(mater->absorption, true, EndOf(mater->absorption, false));
    } else if (choice == MATERIAL_PURE_B) {
        target.law = 0;
        target.valueA = target.left = target.right = target.valueB;
        if (alpha) SetEnd(mater->absorption, false, EndOf(mater->absorption, true));
    } else if (choice == MATERIAL_AT_Y) {
        target.law = 0;
        if (alpha) {
            MakeAbsorptionAtY(*mater, y, materialName);
        } else {
            Profile scratch = source;
            double x = y;
            double v = 0.0;
            interpolation(scratch, &x, &v, 0, 1);
            target.valueA = target.valueB = target.left = target.right = v;
        }
    }
}

void CopyLimitedProfile(const Profile& source, Profile& target, int choice) {
    if (choice == MATERIAL_PURE_A) {
        target.valueA = source.valueA;
        if (target.law == 0) target.law = 1;
    } else if (choice == MATERIAL_PURE_B) {
        target.valueB = source.valueB;
        if (target.law == 0) target.law = 1;
    } else {
        target = source;
    }
}

void LayerToMaterial(const LayerParameters& layer, MaterialParameters& mater, int choice, double y,
                     int thicknessFlag, int dopingFlag, int, const std::string& materialName) {
    const MaterialParameters& m = layer.material;
    // A layer read from a definition file has a name but its material none: the material takes the
    // layer's name then, so that the file names what it holds and loading it names the layer again.
    mater.name = m.name.empty() ? layer.name : m.name;
    mater.compositionMode = choice;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (IsTransferredAlways(q)) CopyProfileAndSetUniformity(m.*(q.profile), mater.*(q.profile), choice, y);
    if (thicknessFlag == 1) mater.thickness = m.thickness;
    if (dopingFlag == 1) {
        CopyProfileAndSetUniformity(m.Nd, mater.Nd, choice, y);
        CopyProfileAndSetUniformity(m.Na, mater.Na, choice, y);
    }
    mater.tunnelingInLayer = m.tunnelingInLayer;
    mater.absorption = m.absorption;
    CopyProfileAndSetUniformity(m.absorption.profile, mater.absorption.profile, choice, y, &mater, materialName);
}

void MaterialToLayer(LayerParameters& layer, const MaterialParameters& mater, int choice, int thicknessFlag,
                     int dopingFlag, int) {
    MaterialParameters& m = layer.material;
    if (choice == MATERIAL_AT_Y) choice = MATERIAL_BOTH;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (IsTransferredAlways(q)) CopyLimitedProfile(mater.*(q.profile), m.*(q.profile), choice);
    m.tunnelingInLayer = mater.tunnelingInLayer;
    CopyLimitedProfile(mater.absorption.profile, m.absorption.profile, choice);
    if (choice != MATERIAL_PURE_A) SetEnd(m.absorption, true, EndOf(mater.absorption, true));
    if (choice != MATERIAL_PURE_B) SetEnd(m.absorption, false, EndOf(mater.absorption, false));
    if (thicknessFlag != 0) m.thickness = mater.thickness;
    if (dopingFlag != 0) {
        CopyLimitedProfile(mater.Nd, m.Nd, choice);
        CopyLimitedProfile(mater.Na, m.Na, choice);
    }
    // A material without a name (a file whose name line is empty) leaves the layer its own name: a
    // layer without a name has a blank button on the cell panel.
    if (!mater.name.empty()) {
        // The layer's name as a definition file's layer line gives it back (cut by characters, said);
        // a name that the definition file would not give back at all leaves the layer its own.
        const std::string name = std::string(FirstCharacters(Bounded(mater.name), kLayerNameSlot.maxCharacters));
        if (const auto fault = NameReadBackFault(name, kLayerNameSlot, "The material name")) {
            ReportInputRefused("Loading a material into a layer",
                               *fault + "\nThe layer keeps its name \"" + layer.name + "\".");
        } else {
            if (name != Bounded(mater.name))
                ReportInputRefused("Loading a material into a layer",
                                   "The material name \"" + Bounded(mater.name) + "\" is longer than a definition file gives back (" +
                                       std::to_string(kLayerNameSlot.maxCharacters) + " characters): the layer is named \"" +
                                       name + "\".");
            layer.name = name;
            m.name = Bounded(mater.name);
        }
    }
}
