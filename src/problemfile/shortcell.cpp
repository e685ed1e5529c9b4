/*
 * Condenses a full device into its short summary by walking the cell from the outside in: the
 * contacts, each layer with its graded quantities, metastable transitions and bulk defects, then
 * the interfaces. The two Summarise overloads take the switches of a contact and the law of a
 * profile; the numbers of a profile stay behind. Counts are copied as they stand, but clamped
 * before they bound a loop. Entries beyond the counts are not cleared, so they may hold data of an
 * earlier device.
 */
#include "problemfile/shortcell.h"

#include <algorithm>

#include "model/quantities.h"

namespace {

void Summarise(const ContactParameters& c, ShortContact& s) {
    s.flatband = c.flatband;
    s.filterOn = c.filterOn;
    s.wavelengthIndependent = c.wavelengthIndependent;
    s.filterTransmission = c.filterTransmission;
    s.tunnelingToContact = c.tunnelingToContact;
}

void Summarise(const Profile& p, ShortProfile& s) {
    s.law = p.law;
    s.gradedOn = p.gradedOn;
}

}  // namespace

void LongToShortCellDefinition(const CellParameters& cell, ShortCellDefinition& summary) {
    summary.numberOfLayers = cell.numberOfLayers;
    Summarise(cell.leftContact, summary.leftContact);
    Summarise(cell.rightContact, summary.rightContact);
    // The editors keep the counts within the capacities; bound them all the same.
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    for (int i = 0; i < layers; ++i) {
        const LayerParameters& l = cell.layer[i];
        const MaterialParameters& m = l.material;
        ShortLayer& s = summary.layer[i];
        s.compositionLaw = l.composition.law;
        s.srhteller = l.srhteller;
        // A negative shortSlot marks a quantity without a place in the summary; the test must come
        // first, since the slot is used as an index.
        for (const DeviceQuantity& q : DeviceQuantities())
            if (q.shortSlot >= 0) Summarise(*MaterialProfile(m, q), s.materialProfile[q.shortSlot]);
        s.absorptionLaw = m.absorption.profile.law;
        s.absorptionSourceA = m.absorption.sourcePureA;
        s.absorptionSourceB = m.absorption.sourcePureB;
        s.tunnelingInLayer = m.tunnelingInLayer;
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            const MetaStableDefectParameters& meta = l.metadefect[t];
            s.metadefect[t].allowmeta = meta.allowmeta;
            s.metadefect[t].EactComputed = meta.EactComputed;
            s.metadefect[t].NtotalLaw = meta.Ntotal.law;
            s.metadefect[t].NtotalGradedOn = meta.Ntotal.gradedOn;
        }
        const int defects = std::clamp(l.srhteller, 0, MAX_BULK_DEFECTS);
        for (int d = 0; d < defects; ++d) {
            // The first level holds the count for the whole defect. At 0 or less nothing of the
            // defect is written, its numberOfLevels in the summary included.
            const int levels = std::clamp(l.srh[d][0].numberOfLevels, 0, MAX_DEFECT_LEVELS);
            for (int k = 0; k < levels; ++k) {
                const BulkRecombinationParameters& r = l.srh[d][k];
                ShortLevel& sl = s.level[d][k];
                sl.numberOfLevels = r.numberOfLevels;
                sl.distribution = r.energy.distribution;
                sl.electronsEnabled = r.optCaptElectrons.enabled;
                sl.electronsFromModel = r.optCaptElectrons.fromModel;
                sl.holesEnabled = r.optCaptHoles.enabled;
                sl.holesFromModel = r.optCaptHoles.fromModel;
                sl.NtLaw = r.Nt.law;
                sl.NtGradedOn = r.Nt.gradedOn;
            }
        }
    }
    // Three layers give interfaces 0 and 1; with one layer or none the loop does not run.
    for (int i = 0; i < layers - 1; ++i) {
        const InterfaceParameters& f = cell.interface[i];
        ShortInterface& s = summary.interface[i];
        s.named = f.interfacename.empty() ? 0 : 1;
        s.numberOfDefects = f.numberOfDefects;
        s.intrabandTunneling = f.intrabandTunneling;
        const int defects = std::clamp(f.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
        for (int j = 0; j < defects; ++j) {
            s.defect[j].distribution = f.ifdefect[j].energy.distribution;
            s.defect[j].tunnelingToTrap = f.ifdefect[j].tunnelingToTrap;
        }
    }
}
