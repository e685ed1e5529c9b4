/*
 * Gives the records of a device their starting values, copies them from one to another and empties
 * their tables. Initialising works from the cell down through contacts, layers and interfaces to
 * defect levels, optical tables and profiles; a layer ends by writing its thickness and index into
 * its profiles, which hold copies of both. Copying a cell goes down to the defect levels in the
 * same way and leaves two fields as the destination had them: the newLayer of a layer and the
 * startIndex of an optical capture record. The default panel types go into a shared table outside
 * the cell.
 */
#include "model/records.h"
#include "model/globals.h"

#include <algorithm>

#include "model/quantities.h"

// Nothing below fills these shared records on its own: until InitialiseCellDefinition, a layer or
// interface initialiser, or a copy runs on them, they hold only what their types give them.
CellParameters zonnecel;
CellParameters current_cell;
CellParameters cell_for_batch;
std::array<LayerParameters, MAX_LAYERS> current_layers;
std::array<InterfaceParameters, MAX_INTERFACES> current_interfaces;
LayerParameters current_layer;
InterfaceParameters current_interface;
// Indexed by layer, then by defect. It is no part of a cell, so CopyCellParameters does not carry
// it along; InitialiseLayerParameters sets the row of its layer index.
std::array<std::array<int, MAX_BULK_DEFECTS>, MAX_LAYERS> temppaneltype{};

namespace {

// The two laws under which a profile carries more than numbers: with 12 CopyProfile also takes the
// name of the grading file, with 13 the point table in xlist and ylist.
constexpr int LAW_GRADING_FILE = 12;
constexpr int LAW_POINT_TABLE = 13;

// Law, the seven values, an empty grading file and the quantity id; other fields stay.
void SetMaterialProfile(Profile& p, int quantity, double valueA, double valueB, double par1, double par2,
                        double par3, double left, double right)
{
    // A record that is initialised again (a new problem, a layer reused after a load) keeps nothing
    // of its earlier life: grading state, point tables and file names all start afresh.
    p = Profile{};
    p.law = 0;
    p.valueA = valueA;
    p.valueB = valueB;
    p.par1 = par1;
    p.par2 = par2;
    p.par3 = par3;
    p.left = left;
    p.right = right;
    p.gradingFile.clear();
    p.quantity = quantity;
}

// Default density of a defect level or a metastable transition: uniform 1e20 m^-3.
void SetDefaultDensityProfile(Profile& p)
{
    // Unlike SetMaterialProfile this does not reset the whole record: the quantity, layer,
    // thickness and a point table already present stay as they were. The callers fill in the
    // quantity, layer and thickness afterwards.
    p.law = 0;
    p.gradedOn = 0;
    p.valueA = 1e20;
    p.valueB = 1e20;
    p.par1 = 1e20;
    p.par2 = 1.0;
    p.par3 = 1.0;
    p.left = 1e20;
    p.right = 1e20;
}

// Swapping with an empty temporary hands the memory back, where clear() would keep the capacity.
// The count goes to 0 together with the arrays, so that it does not announce points that are gone.
void ReleasePointTable(Profile& p)
{
    std::vector<double>().swap(p.xlist);
    std::vector<double>().swap(p.ylist);
    p.nlist = 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Profile

void InitialiseProfile(Profile& profile)
{
    // The quantity, layer and thickness go back to their defaults too, so a caller that needs them
    // must set them again.
    profile = Profile{};
}

// Copies a profile with its amounts multiplied by the factor: both pure values, both end values
// and the ordinates of a point table. Positions, flags and par3 are not scaled. With factor 1e-6 a
// valueA of 1e21 arrives as 1e15, while the xlist stays the same.
void CopyProfile(Profile& destination, const Profile& source, double factor)
{
    if (&destination == &source) {
        if (factor == 1.0) {
            return;
        }
        // Scaling a profile in place goes through a temporary, because the assign of xlist further
        // down may not take its range from the vector it is filling. The inner call sees two
        // different records, so it does not come back here.
        const Profile copy = source;
        CopyProfile(destination, copy, factor);
        return;
    }
    destination.law = source.law;
    destination.gradedOn = source.gradedOn;
    destination.valueA = source.valueA * factor;
    destination.valueB = source.valueB * factor;
    destination.left = source.left * factor;
    destination.right = source.right * factor;
    destination.par1 = source.par1;
    destination.par2 = source.par2;
    destination.par3 = source.par3;
    destination.par1Scales = source.par1Scales;
    destination.par2Scales = source.par2Scales;
    // par1 and par2 mean different things under different laws, so each has a flag that says
    // whether it is an amount that follows the factor. With factor 2, a par1 of 10 becomes 20 when
    // par1Scales is 1 and stays 10 otherwise.
    if (destination.par1Scales == 1) {
        destination.par1 *= factor;
    }
    if (destination.par2Scales == 1) {
        destination.par2 *= factor;
    }
    // Under another law the destination keeps the file name it already had.
    if (source.law == LAW_GRADING_FILE) {
        destination.gradingFile = source.gradingFile;
    }
    destination.fileState = source.fileState;
    destination.logInterpolation = source.logInterpolation;
    destination.relativePositions = source.relativePositions;
    destination.sharedRange = source.sharedRange;
    destination.quantity = source.quantity;
    destination.thickness = source.thickness;
    destination.layer = source.layer;
    destination.firstLayer = source.firstLayer;
    destination.lastLayer = source.lastLayer;
    if (source.law == LAW_POINT_TABLE) {
        // The table is as long as its arrays allow, so a count that disagrees with them
        // never reads past their end.
        int n = source.nlist;
        // A negative count must become 0 before the cast below, which would turn it into a huge
        // unsigned number and let the array lengths decide instead.
        if (n < 0) {
            n = 0;
        }
        n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n),
                                                   std::min(source.xlist.size(), source.ylist.size())));
        // The destination's count is the trimmed one, so it agrees with its arrays even where the
        // source's did not: a count of 5 with 5 positions and 3 values gives 3 points.
        destination.nlist = n;
        destination.xlist.assign(source.xlist.begin(), source.xlist.begin() + n);
        destination.ylist.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            destination.ylist[static_cast<std::size_t>(i)] = source.ylist[static_cast<std::size_t>(i)] * factor;
        }
    } else {
        // A table left from the destination's earlier contents would not belong to the law it has
        // now.
        ReleasePointTable(destination);
    }
}

// Sets both end values to one pure value: valueA for 0, valueB for 1. Another value of which
// changes nothing. The law and the pure values themselves stay.
void MakeUniform(Profile& profile, int which)
{
    if (which == 0) {
        profile.left = profile.valueA;
        profile.right = profile.valueA;
    } else if (which == 1) {
        profile.left = profile.valueB;
        profile.right = profile.valueB;
    }
}

// Each profile keeps its own copy of the layer's thickness and index, so this must run again after
// either one changes; otherwise the profiles go on with the old values.
void UpdateThicknessInProfiles_Layer(LayerParameters& layer)
{
    const double d = layer.material.thickness;
    const int index = layer.layernumber;
    auto set = [d, index](Profile& p) {
        p.thickness = d;
        p.layer = index;
    };
    // A row of the quantity table for which this layer has no profile gives a null pointer and is
    // skipped.
    for (const DeviceQuantity& q : DeviceQuantities())
        if (Profile* p = LayerQuantityProfile(layer, q)) set(*p);
    // Only defects in use are reached, and the first level of a defect holds the number of levels
    // for the whole defect. A layer with srhteller 0 gets no update of its defect densities here.
    // The clamps keep a wrong count inside the fixed arrays.
    const int defects = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    for (int d2 = 0; d2 < defects; ++d2) {
        const int levels = std::clamp(layer.srh[d2][0].numberOfLevels, 0, MAX_DEFECT_LEVELS);
        for (int k = 0; k < levels; ++k) {
            set(layer.srh[d2][k].Nt);
        }
    }
    for (MetaStableDefectParameters& t : layer.metadefect) {
        set(t.Ntotal);
    }
}

// ---------------------------------------------------------------------------------------------
// Defect levels

void InitialiseOpticalCaptureProperties(OpticalCaptureProperties& record)
{
    // Both tables give up their memory and capture is switched off. The start index also returns
    // to 0, whereas the copy functions below leave it alone.
    record.filename.clear();
    std::vector<double>().swap(record.sigmas);
    std::vector<double>().swap(record.wavelengths);
    record.enabled = 0;
    record.n = 3.0;
    record.mRatio = 1.0;
    record.EeffRatio = 1.0;
    record.Emax = 10.0;
    record.fromModel = 0;
    record.startIndex = 0;
    record.numberOfPoints = 0;
}

// Gives both tables the same length and keeps numberOfPoints equal to it. Growing keeps the
// existing entries and fills the new ones with 0; a count of 0 or less frees the memory. The file
// name, the enabled flag and the model values are not touched.
void AllocateOpticalCaptureProperties(OpticalCaptureProperties& record, int count)
{
    if (count <= 0) {
        std::vector<double>().swap(record.sigmas);
        std::vector<double>().swap(record.wavelengths);
        record.numberOfPoints = 0;
        return;
    }
    record.numberOfPoints = count;
    record.sigmas.resize(static_cast<std::size_t>(count));
    record.wavelengths.resize(static_cast<std::size_t>(count));
}

void FreeOpticalCaptureProperties(OpticalCaptureProperties& record)
{
    // A full reset and not just an empty table: the file name and the settings go as well. To drop
    // only the tables, allocate 0 points.
    InitialiseOpticalCaptureProperties(record);
}

// Takes over the points alone; the destination keeps its file name, enabled flag and model values.
void CopyOpticalCaptureTable(OpticalCaptureProperties& destination, const OpticalCaptureProperties& source)
{
    if (&destination == &source) return;
    AllocateOpticalCaptureProperties(destination, source.numberOfPoints);
    const std::size_t n = static_cast<std::size_t>(destination.numberOfPoints);
    for (std::size_t i = 0; i < n; ++i) {
        // The source's count may be larger than its arrays. The missing entries become 0, so a
        // count of 4 with 3 sigmas gives a fourth sigma of 0.0 and no read past the end.
        destination.sigmas[i] = i < source.sigmas.size() ? source.sigmas[i] : 0.0;
        destination.wavelengths[i] = i < source.wavelengths.size() ? source.wavelengths[i] : 0.0;
    }
}

void CopyOpticalCaptureProperties(OpticalCaptureProperties& destination, const OpticalCaptureProperties& source)
{
    if (&destination == &source) {
        return;
    }
    // The start index belongs to the destination and survives the copy, also when it is reached
    // through CopyBulkRecombinationParameters or CopyCellParameters.
    const int startIndex = destination.startIndex;
    AllocateOpticalCaptureProperties(destination, source.numberOfPoints);
    const std::size_t n = static_cast<std::size_t>(destination.numberOfPoints);
    for (std::size_t i = 0; i < n; ++i) {
        destination.sigmas[i] = i < source.sigmas.size() ? source.sigmas[i] : 0.0;
        destination.wavelengths[i] = i < source.wavelengths.size() ? source.wavelengths[i] : 0.0;
    }
    destination.filename = source.filename;
    destination.enabled = source.enabled;
    destination.n = source.n;
    destination.mRatio = source.mRatio;
    destination.EeffRatio = source.EeffRatio;
    destination.Emax = source.Emax;
    destination.fromModel = source.fromModel;
    destination.startIndex = startIndex;
}

namespace {

// A single level 0.6 eV from the given reference, with the default widths of the distributed shapes.
void InitialiseEnergyDistribution(EnergyType& energy, int reference)
{
    // Fields not listed here keep their value. The callers set the ones they need after this call:
    // the correlation energy and degeneracy flags for a bulk level, peakToTotal for an interface
    // defect.
    energy.distribution = 0;
    energy.Ekar = 0.1;
    energy.Ecor = 0.0;
    energy.Et = 0.6;
    energy.energyReference = reference;
}

}  // namespace

// Resets one level of one defect to a single level. The density profile gets its values here but
// not its quantity, layer or thickness, which InitialiseLayerParameters writes right after the
// call.
void InitialiseBulkRecombinationParameters(BulkRecombinationParameters& level, int layerIndex, int defectIndex)
{
    level.layernumber = layerIndex;
    level.defectnumber = defectIndex;
    level.aard = 0;
    level.type = 0;
    level.numberOfLevels = 1;
    level.levelnumber = 0;
    level.sigma_n = 1e-19;
    level.sigma_p = 1e-19;
    level.sigma_n_plus = 1e-25;
    level.sigma_n_zero = 1e-25;
    level.sigma_p_zero = 1e-25;
    level.sigma_p_min = 1e-25;
    level.sigma_n_opt = 0.0;
    level.sigma_p_opt = 0.0;
    InitialiseOpticalCaptureProperties(level.optCaptElectrons);
    InitialiseOpticalCaptureProperties(level.optCaptHoles);
    InitialiseEnergyDistribution(level.energy, 0);
    level.energy.useCorrelationEnergy = 0;
    level.energy.degeneracyFactorsOne = 0;
    SetDefaultDensityProfile(level.Nt);
}

void CopyBulkRecombinationParameters(BulkRecombinationParameters& destination,
                                     const BulkRecombinationParameters& source)
{
    if (&destination == &source) {
        return;
    }
    destination.layernumber = source.layernumber;
    destination.defectnumber = source.defectnumber;
    destination.aard = source.aard;
    destination.type = source.type;
    destination.levelnumber = source.levelnumber;
    destination.sigma_n = source.sigma_n;
    destination.sigma_p = source.sigma_p;
    destination.sigma_n_plus = source.sigma_n_plus;
    destination.sigma_n_zero = source.sigma_n_zero;
    destination.sigma_p_zero = source.sigma_p_zero;
    destination.sigma_p_min = source.sigma_p_min;
    destination.sigma_n_opt = source.sigma_n_opt;
    destination.sigma_p_opt = source.sigma_p_opt;
    destination.energy = source.energy;
    destination.spatialProfile = source.spatialProfile;
    destination.Lkar = source.Lkar;
    destination.Nleft = source.Nleft;
    destination.Nright = source.Nright;
    destination.numberOfLevels = source.numberOfLevels;
    // The nested records go through their own copy functions: factor 1.0 leaves the densities
    // unscaled while the point table is still trimmed to its arrays, and the optical records keep
    // the destination's start index.
    CopyProfile(destination.Nt, source.Nt, 1.0);
    CopyOpticalCaptureProperties(destination.optCaptHoles, source.optCaptHoles);
    CopyOpticalCaptureProperties(destination.optCaptElectrons, source.optCaptElectrons);
}

void InitialiseInterfaceRecombinationParameters(InterfaceRecombinationParameters& defect, int interfaceIndex,
                                                int defectIndex)
{
    defect.interfacenumber = interfaceIndex;
    defect.defectnumber = defectIndex;
    defect.type = 0;
    defect.sigma_nleft = 1e-19;
    defect.sigma_nright = 1e-19;
    defect.sigma_pleft = 1e-19;
    defect.sigma_pright = 1e-19;
    // N and Ntot start equal, which agrees with the peakToTotal of 1.0 set below; change one of
    // the three defaults and the others must follow.
    defect.N = 1e10;
    defect.Ntot = 1e10;
    defect.tunnelingToTrap = 0;
    defect.relativeHoleMass = 1.0;
    defect.relativeElectronMass = 1.0;
    InitialiseEnergyDistribution(defect.energy, 3);
    defect.energy.peakToTotal = 1.0;
}

void InitialiseMetaStableDefectParameters(MetaStableDefectParameters& transition, int layerIndex)
{
    transition.layernumber = layerIndex;
    // With 0 here CheckMETAMode passes over the transition, so a new device does not count as
    // metastable whatever the other defaults are.
    transition.allowmeta = 0;
    transition.initialacceptorconfiguration = 0.5;
    transition.EactComputed = {0, 0, 1, 0, 1};
    transition.MetastabilityType = 0;
    transition.ElectronProcess = 0;
    transition.HoleProcess = 0;
    transition.sigma_acc_n = 1e-19;
    transition.sigma_acc_p = 1e-19;
    transition.sigma_don_n = 1e-19;
    transition.sigma_don_p = 1e-19;
    transition.Eact_EE = 0.0;
    transition.Eact_HC = 0.0;
    transition.Eact_EC = 0.0;
    transition.Eact_HE = 0.0;
    transition.Eact_TR = 0.0;
    transition.TransitionEnergyReference = 0;
    transition.PhononFrequency = 5e12;
    SetDefaultDensityProfile(transition.Ntotal);
    transition.Ntotal.quantity = QUANTITY_NT;
    transition.DonorChargeState = 3;
    // -1 lies outside the defect indices, which start at 0, so neither field points at a defect
    // until one is chosen.
    transition.DonorDefect = -1;
    transition.AcceptorDefect = -1;
}

// Returns 1 as soon as one transition in a layer in use has allowmeta equal to 1, else 0. Layers
// past numberOfLayers still hold records but do not count, so a setting left in an unused layer
// has no effect.
int CheckMETAMode(const CellParameters& cell)
{
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    for (int i = 0; i < layers; ++i) {
        for (const MetaStableDefectParameters& t : cell.layer[i].metadefect) {
            if (t.allowmeta == 1) {
                return 1;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Device

void InitialiseMaterialParameters(MaterialParameters& m)
{
    m.name.clear();
    m.compositionMode = 0;
    // InitialiseLayerParameters writes this same 2e-6 into the density profiles of the defect
    // levels; the two must be changed together.
    m.thickness = 2e-6;
    m.thicknessUnit = 0.0;
    m.tunnelingInLayer = 0;
    // The numbers after the quantity are valueA, valueB, par1, par2, par3, left and right. Here
    // the pure values and the ends are all 4.5, so the profile starts out uniform.
    SetMaterialProfile(m.chi, QUANTITY_CHI, 4.5, 4.5, 1.0, 1.0, 1.0, 4.5, 4.5);
    SetMaterialProfile(m.Eg, QUANTITY_EG, 1.2, 1.2, 0.5, 1.0, 1.0, 1.2, 1.2);
    SetMaterialProfile(m.eps, QUANTITY_EPS, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0);
    SetMaterialProfile(m.Nc, QUANTITY_NC, 1e25, 1e25, 10.0, 10.0, 10.0, 1e25, 1e25);
    SetMaterialProfile(m.Nv, QUANTITY_NV, 1e25, 1e25, 10.0, 10.0, 10.0, 1e25, 1e25);
    SetMaterialProfile(m.Nd, QUANTITY_ND, 1e21, 1e21, 10.0, 10.0, 10.0, 1e21, 1e21);
    SetMaterialProfile(m.Na, QUANTITY_NA, 1e21, 1e21, 10.0, 10.0, 10.0, 1e21, 1e21);
    // This has to come after the calls above, since SetMaterialProfile replaces the whole record
    // and would wipe a gradedOn set earlier.
    m.Nd.gradedOn = 2;
    m.Na.gradedOn = 2;
    SetMaterialProfile(m.mu_n, QUANTITY_MU_N, 0.005, 0.005, 0.001, 1.0, 1.0, 0.005, 0.005);
    SetMaterialProfile(m.mu_p, QUANTITY_MU_P, 0.005, 0.005, 0.001, 1.0, 1.0, 0.005, 0.005);
    SetMaterialProfile(m.m_e, QUANTITY_ME, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
    SetMaterialProfile(m.m_h, QUANTITY_MH, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
    SetMaterialProfile(m.v_th_n, QUANTITY_VTH_N, 1e5, 1e5, 10.0, 10.0, 10.0, 1e5, 1e5);
    SetMaterialProfile(m.v_th_p, QUANTITY_VTH_P, 1e5, 1e5, 10.0, 10.0, 10.0, 1e5, 1e5);
    SetMaterialProfile(m.K_rad, QUANTITY_KRAD, 0.0, 0.0, 10.0, 10.0, 10.0, 1e25, 1e25);
    SetMaterialProfile(m.c_n_auger, QUANTITY_CN_AUGER, 0.0, 0.0, 10.0, 10.0, 10.0, 1e25, 1e25);
    SetMaterialProfile(m.c_p_auger, QUANTITY_CP_AUGER, 0.0, 0.0, 10.0, 10.0, 10.0, 1e25, 1e25);
    SetMaterialProfile(m.absorption.profile, QUANTITY_ABSORPTION, 1200.0, 1200.0, 250.0, 250.0, 0.0, 1.2, 1.2);
    m.absorption.A_pureA = 1e7;
    m.absorption.B_pureA = 0.0;
    m.absorption.A_pureB = 1e7;
    m.absorption.B_pureB = 0.0;
    m.absorption.sourcePureA = 0;
    m.absorption.sourcePureB = 0;
    m.absorption.filePureA.clear();
    m.absorption.filePureB.clear();
}

// Resets a layer in every slot, used or not, so that a defect added later starts from defaults. It
// also writes to the shared panel table: initialising even a loose working record with index 2
// resets the panel types kept for layer 2.
void InitialiseLayerParameters(LayerParameters& layer, int layerIndex, int newLayer)
{
    layer.srhteller = 0;
    layer.name.clear();
    layer.layernumber = layerIndex;
    layer.newLayer = newLayer;
    for (int d = 0; d < MAX_BULK_DEFECTS; ++d) {
        // The index may lie outside the table for a layer that has no place in a cell; the layer
        // is then still initialised and the panel table is left alone.
        if (layerIndex >= 0 && layerIndex < MAX_LAYERS) {
            temppaneltype[layerIndex][d] = DEFPANEL_SINGLELEVEL;
        }
        for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
            BulkRecombinationParameters& level = layer.srh[d][k];
            InitialiseBulkRecombinationParameters(level, layerIndex, d);
            level.Nt.quantity = QUANTITY_NT;
            level.Nt.layer = layerIndex;
            // Written here because the thickness update at the end covers only defects in use, and
            // srhteller is 0 by then.
            level.Nt.thickness = 2e-6;
        }
    }
    for (MetaStableDefectParameters& t : layer.metadefect) {
        InitialiseMetaStableDefectParameters(t, layerIndex);
    }
    InitialiseMaterialParameters(layer.material);
    layer.compositionMode = 0;
    layer.gradingTarget = 0;
    layer.gradingOnPosition = 0;
    Profile& c = layer.composition;
    // The pure values span 0 to 1 while both ends are 0, so the layer starts with composition 0
    // throughout.
    SetMaterialProfile(c, QUANTITY_COMPOSITION, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    // The composition is graded over the position in the layer, as every definition file gives it:
    // a new layer's line reads back as it was written.
    c.gradedOn = 1;
    // With both flags 0, a scaled copy of the composition leaves par1 and par2 as they are.
    c.par1Scales = c.par2Scales = 0;
    c.fileState = 0;
    c.logInterpolation = 0;
    c.relativePositions = 1;
    // Must follow the material and composition set-up: those calls replace the profile records and
    // with them the thickness and layer index stored inside.
    UpdateThicknessInProfiles_Layer(layer);
    layer.layerOption = 0;
    layer.layerFunction = 0;
}

void InitialiseInterfaceParameters(InterfaceParameters& interface, int interfaceIndex)
{
    interface.interfacenumber = interfaceIndex;
    for (int d = 0; d < MAX_INTERFACE_DEFECTS; ++d) {
        InitialiseInterfaceRecombinationParameters(interface.ifdefect[d], interfaceIndex, d);
    }
    interface.interfacename.clear();
    interface.intrabandTunneling = 0;
    interface.relativeHoleMass = 1.0;
    interface.relativeElectronMass = 1.0;
    // All defect records above hold defaults although none is counted yet, so raising this count
    // brings in a defect that is already filled.
    interface.numberOfDefects = 0;
}

void InitialiseContactParameters(ContactParameters& contact, int side)
{
    contact.Fi_m = 5.0;
    contact.barrier = 0.2;
    contact.bandbending = 0.0;
    // Only -1 selects the left contact; another value gives the right one, whose two numbers are
    // those of the left exchanged.
    if (side == -1) {
        contact.Sn = 1e3;
        contact.Sp = 1e5;
    } else {
        contact.Sn = 1e5;
        contact.Sp = 1e3;
    }
    contact.flatband = 1;
    contact.recalculate = 1;
    contact.filterOn = 0;
    contact.wavelengthIndependent = 0;
    contact.filterTransmission = 1;
    contact.filterValue = 0.0;
    contact.filterfile.clear();
    contact.tunnelingToContact = 0;
    contact.relativeHoleMass = 1.0;
    contact.relativeElectronMass = 1.0;
}

// Fills every layer and interface up to the capacity while numberOfLayers stays 0, so a layer
// taken into use later already has its index and defaults. Run on a working copy, it still resets
// the shared panel types of all layers.
void InitialiseCellDefinition(CellParameters& cell)
{
    cell.voltageAppliedTo = -1;
    cell.cellReference = 1;
    cell.voltageSign = 1;
    cell.currentSign = 1;
    InitialiseContactParameters(cell.leftContact, -1);
    InitialiseContactParameters(cell.rightContact, +1);
    cell.numberOfLayers = 0;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        InitialiseLayerParameters(cell.layer[i], i, 1);
    }
    for (int i = 0; i < MAX_INTERFACES; ++i) {
        InitialiseInterfaceParameters(cell.interface[i], i);
    }
}

// Resets both optical records of every level in every layer, including those beyond the counts in
// use. The settings and file names are lost as well, so capture cannot be switched on again by the
// flag alone.
void SwitchOffOpticalCapture(CellParameters& cell)
{
    for (LayerParameters& layer : cell.layer)
        for (auto& defect : layer.srh)
            for (BulkRecombinationParameters& level : defect) {
                InitialiseOpticalCaptureProperties(level.optCaptElectrons);
                InitialiseOpticalCaptureProperties(level.optCaptHoles);
            }
}

// Releases the tables of the defect levels only; their settings, file names and laws stay. A level
// under the point table law is left with 0 points, which CopyProfile handles as an empty table.
void FreeCellDefinition(CellParameters& cell)
{
    for (LayerParameters& layer : cell.layer) {
        for (auto& defect : layer.srh) {
            for (BulkRecombinationParameters& level : defect) {
                AllocateOpticalCaptureProperties(level.optCaptHoles, 0);
                AllocateOpticalCaptureProperties(level.optCaptElectrons, 0);
                // The arrays are tested as well as the count, because memory can still be held
                // when the count is 0.
                if (level.Nt.nlist > 0 || !level.Nt.xlist.empty() || !level.Nt.ylist.empty()) {
                    ReleasePointTable(level.Nt);
                }
            }
        }
    }
}

// Copies all layer slots and not just the first numberOfLayers, so nothing of the destination's
// earlier device remains in the unused ones.
void CopyCellParameters(CellParameters& destination, const CellParameters& source)
{
    if (&destination == &source) {
        return;
    }
    destination.numberOfLayers = source.numberOfLayers;
    destination.voltageAppliedTo = source.voltageAppliedTo;
    destination.cellReference = source.cellReference;
    destination.voltageSign = source.voltageSign;
    destination.currentSign = source.currentSign;
    destination.leftContact = source.leftContact;
    destination.rightContact = source.rightContact;
    destination.interface = source.interface;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerParameters& d = destination.layer[i];
        const LayerParameters& s = source.layer[i];
        d.name = s.name;
        d.layernumber = s.layernumber;
        d.material = s.material;
        d.srhteller = s.srhteller;
        d.composition = s.composition;
        d.gradingTarget = s.gradingTarget;
        d.gradingOnPosition = s.gradingOnPosition;
        d.compositionMode = s.compositionMode;
        d.layerOption = s.layerOption;
        d.layerFunction = s.layerFunction;
        for (int j = 0; j < MAX_BULK_DEFECTS; ++j) {
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                // All defect and level slots are copied whatever srhteller says, which costs time
                // but lets the count be raised later without meeting old contents.
                CopyBulkRecombinationParameters(d.srh[j][k], s.srh[j][k]);
            }
        }
        d.metadefect = s.metadefect;
        // newLayer is the destination's own.
    }
}
