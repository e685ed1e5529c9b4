// Availability of batch-parameter keys on the summaries of the batch's definition files.
#include "batch/batchavail.h"

#include <algorithm>

#include "model/globals.h"
#include "model/quantities.h"
#include "physics/recombination_meta.h"

std::vector<ShortCellDefinition> cellinfo;
int deffilenumber_for_batch = 0;

namespace {

// Appends codes behind entry 0 (1000); refuses an append past the capacity.
struct ListBuilder {
    int* list;
    int capacity;
    int n = 0;
    bool full = false;
    ListBuilder(int* l, int cap) : list(l), capacity(cap)
    {
        // Filling the whole capacity lets isAvailable search past the last code, as an unused
        // entry matches no code from 0 up.
        std::fill(list, list + capacity, -1);
    }
    // Entry 0 is put even where a level turns out to have no codes, so a key that carries BP_ANY
    // at such a level still passes there. Without a summary the builders return before this call.
    void Start() { list[n++] = BP_ANY; }
    void Add(int code)
    {
        // Codes that no longer fit are dropped, while those already in the list stay.
        if (n >= capacity) {
            full = true;
            return;
        }
        list[n++] = code;
    }
    // An overflow overrides the builder's own answer and gives -1, the same value as a null
    // summary.
    int Status(int built) const { return full ? -1 : built; }
};

// A (law, graded-on) pair; a uniform pair counts as law 0.
struct Pair {
    int law;
    int gradedOn;
};
// gradedOn 2 marks a uniform quantity: law 4 with gradedOn 2 becomes law 0, for which PairRule
// offers nothing.
Pair PairOf(int law, int gradedOn) { return {gradedOn == 2 ? 0 : law, gradedOn}; }

// Candidates of the law rule, appended in the fixed order 1, 2, 5, 6, 3, 4, 7, 8.
void ApplyLawRule(ListBuilder& b, bool pureAB, bool leftRight, bool leftOnly, int law)
{
    // The flags choose the base codes and the law adds to them. With pureAB, law 4 gives 1, 2, 3,
    // 4, 7; with leftRight, law 8 gives 5, 6, 3. leftOnly drops 6.
    bool c1 = pureAB, c2 = pureAB, c5 = leftRight || leftOnly, c6 = leftRight && !leftOnly;
    bool c3 = false, c4 = false, c7 = false, c8 = false;
    switch (law) {
    case 2: case 5: case 7: case 9: c3 = c4 = true; break;
    case 4: c3 = c4 = c7 = true; break;
    case 8: c3 = true; break;
    // Law 12 withdraws the base codes, so 8 is its sole candidate.
    case 12: c1 = c2 = c5 = c6 = false; c8 = true; break;
    default: break;
    }
    for (auto [on, code] : {std::pair{c1, 1}, {c2, 2}, {c5, 5}, {c6, 6}, {c3, 3}, {c4, 4}, {c7, 7}, {c8, 8}})
        if (on) b.Add(code);
}

int PairRule(ListBuilder& b, const ShortLayer& L, Pair p)
{
    if (p.law == 0) return b.Status(0);
    // A quantity graded on 0 follows the layer's composition, so it has nothing to vary while the
    // composition is uniform. Any other gradedOn passes regardless of the composition.
    if (p.gradedOn == 0 && L.compositionLaw == 0) return b.Status(0);
    ApplyLawRule(b, p.gradedOn == 0, p.gradedOn != 0, false, p.law);
    return b.Status(1);
}

int LevelRule(ListBuilder& b, const ShortLayer& L, int d, int which)
{
    const int n = L.level[d][0].numberOfLevels;
    // With a single level there is nothing to choose between, so no level codes are offered.
    if (n <= 1) return b.Status(0);
    for (int k = 0; k < n && k < MAX_DEFECT_LEVELS; ++k) {
        const ShortLevel& lv = L.level[d][k];
        // which 0 takes every level, 1 those whose electron values come from a model, 2 the same
        // for holes. With three levels of which only the second has an electron model, which 1
        // adds just 102.
        const bool ok = which == 0   ? true
                        : which == 1 ? (lv.electronsEnabled == 1 && lv.electronsFromModel == 1)
                                     : (lv.holesEnabled == 1 && lv.holesFromModel == 1);
        if (ok) b.Add(101 + k);
    }
    return b.Status(1);
}

// The material profile of a level-2 code, as the summary keeps it; -1 when the code has none.
int ShortProfileIndex(int label2)
{
    const DeviceQuantity* q = QuantityOfBatchCode(QuantityRecord::Material, label2);
    return q ? q->shortSlot : -1;
}

}  // namespace

std::vector<const DeviceQuantity*> ListedLayerQuantities()
{
    std::vector<const DeviceQuantity*> rows;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == QuantityRecord::Material && q.batchListPlace > 0 && q.batchCode != BP_NONE) rows.push_back(&q);
    // Stable, so rows with equal places keep their order in the quantity table.
    std::stable_sort(rows.begin(), rows.end(), [](const DeviceQuantity* a, const DeviceQuantity* b) {
        return a->batchListPlace < b->batchListPlace;
    });
    return rows;
}

bool OfferedWithTunnelling(const DeviceQuantity& q) { return q.definitionPlace.run == DefinitionRun::TunnellingMasses; }

int MetaModeOfSummary(const ShortCellDefinition& s) { return CheckMETAModeShort(s); }

int AvailableBP1_Constants(const ShortCellDefinition* s, int* list)
{
    ListBuilder b(list, BP1_LIST_SIZE);
    if (s == nullptr) return -1;
    b.Start();
    for (int c : {7, 8, 10, 17, 18, 9, 21, 19, 22, 23, 20, 25}) b.Add(c);
    // The count comes from a summary, and the clamp keeps the loops inside its arrays. The layer
    // codes are the bare indices and must stay below 7, because 7 and 8 are the contacts.
    const int layers = std::clamp(s->numberOfLayers, 0, MAX_LAYERS);
    for (int l = 0; l < layers; ++l) b.Add(l);
    // There is one interface fewer than layers: three layers give at most 11 and 12, each only if
    // that interface is named.
    for (int i = 0; i < layers - 1; ++i)
        if (s->interface[i].named != 0) b.Add(11 + i);
    if (MetaModeOfSummary(*s)) b.Add(24);
    return b.Status(1);
}

int AvailableBP2_Constants(const ShortCellDefinition* s, int* list, int label1)
{
    ListBuilder b(list, BP2_LIST_SIZE);
    if (s == nullptr) return -1;
    b.Start();
    if (label1 >= 0 && label1 < MAX_LAYERS) {
        const ShortLayer& L = s->layer[label1];
        const bool graded = L.compositionLaw != 0;
        // Composition law 12 is offered under 29 in place of 20; a uniform layer gets neither.
        if (graded) b.Add(L.compositionLaw == 12 ? 29 : 20);
        b.Add(BP2_THICKNESS);
        b.Add(BP2_MATERIAL_FILE);
        const std::vector<const DeviceQuantity*> listed = ListedLayerQuantities();
        // The listed quantities are walked twice, so that the tunnelling ones come together after
        // BP2_TUNNEL_LAYER, and only in a layer that tunnels.
        for (const DeviceQuantity* q : listed)
            if (!OfferedWithTunnelling(*q)) b.Add(q->batchCode);
        if (L.tunnelingInLayer != 0) {
            b.Add(BP2_TUNNEL_LAYER);
            for (const DeviceQuantity* q : listed)
                if (OfferedWithTunnelling(*q)) b.Add(q->batchCode);
        }
        if (L.absorptionSourceA == 0) {
            b.Add(15);
            b.Add(16);
        } else {
            b.Add(27);
        }
        // The second absorption set and code 19 need both a graded composition and an absorption
        // law. Each set then offers two codes or one, by its own source.
        if (graded && L.absorptionLaw != 0) {
            if (L.absorptionSourceB == 0) {
                b.Add(17);
                b.Add(18);
            } else {
                b.Add(28);
            }
            b.Add(19);
        }
        // The code is the defect index itself. AvailableBP3_Constants reads every layer code below
        // MAX_BULK_DEFECTS as a defect, so no other code may be placed there.
        for (int d = 0; d < std::clamp(L.srhteller, 0, MAX_BULK_DEFECTS); ++d) b.Add(d);
        if (L.metadefect[0].allowmeta == 1) b.Add(30);
        if (L.metadefect[1].allowmeta == 1) b.Add(31);
        return b.Status(1);
    }
    if (label1 == 7 || label1 == 8) {
        const ShortContact& c = label1 == 7 ? s->leftContact : s->rightContact;
        b.Add(100);
        b.Add(101);
        if (c.flatband == 0) b.Add(102);
        if (c.tunnelingToContact != 0)
            for (int k : {107, 105, 106}) b.Add(k);
        if (c.filterOn != 0) {
            if (c.wavelengthIndependent != 0) {
                b.Add(103);
                b.Add(104);
            } else {
                b.Add(108);
            }
        }
        return b.Status(1);
    }
    if (label1 >= 11 && label1 <= 16) {
        const ShortInterface& f = s->interface[label1 - 11];
        // The context exists but has nothing to offer: status 0, with entry 0 still in the list.
        if (f.named == 0) return b.Status(0);
        for (int j = 0; j < std::clamp(f.numberOfDefects, 0, MAX_INTERFACE_DEFECTS); ++j) b.Add(200 + j);
        for (int k : {205, 203, 204}) b.Add(k);
        return b.Status(1);
    }
    if (label1 == 20) {
        b.Add(300);
        // This choice comes from the program's present setting, not from the summary, so it is the
        // same for every definition file.
        if (Generation_Mode == 0)
            for (int k : {301, 302, 303, 304, 305, 307}) b.Add(k);
        else
            for (int k : {301, 308, 306}) b.Add(k);
        return b.Status(1);
    }
    if (label1 == 25) {
        for (int k : {400, 403, 402, 401}) b.Add(k);
        return b.Status(1);
    }
    return b.Status(0);
}

int AvailableBP3_Constants(const ShortCellDefinition* s, int* list, int label1, int label2)
{
    ListBuilder b(list, BP3_LIST_SIZE);
    if (s == nullptr) return -1;
    b.Start();
    if (label1 >= 0 && label1 < MAX_LAYERS) {
        const ShortLayer& L = s->layer[label1];
        if (label2 >= 0 && label2 < MAX_BULK_DEFECTS) {
            const ShortLevel& first = L.level[label2][0];
            const int n = std::clamp(first.numberOfLevels, 0, MAX_DEFECT_LEVELS);
            // Only the first level's distribution decides whether 4 and 5 are offered, for the
            // defect as a whole.
            const bool spread = first.distribution != 0;
            b.Add(3);
            if (spread) b.Add(4);
            b.Add(2);
            if (spread) b.Add(5);
            b.Add(0);
            b.Add(1);
            auto any = [&](auto test) {
                for (int k = 0; k < n; ++k)
                    if (test(L.level[label2][k])) return true;
                return false;
            };
            // One level that qualifies is enough. Where one level takes its electron values from a
            // model and another does not, 7 to 10 and 29 are all offered; LevelRule later narrows
            // 7 to 10 to the levels with a model.
            if (any([](const ShortLevel& v) { return v.electronsEnabled != 0 && v.electronsFromModel != 0; }))
                for (int c : {7, 8, 9, 10}) b.Add(c);
            if (any([](const ShortLevel& v) { return v.electronsEnabled != 0 && v.electronsFromModel == 0; }))
                b.Add(29);
            if (any([](const ShortLevel& v) { return v.holesEnabled != 0 && v.holesFromModel != 0; }))
                for (int c : {11, 12, 13, 14}) b.Add(c);
            if (any([](const ShortLevel& v) { return v.holesEnabled != 0 && v.holesFromModel == 0; })) b.Add(30);
            return b.Status(1);
        }
        if (label2 == 30 || label2 == 31) {
            // An entry of EactComputed that is not 0 withdraws its code. The order of the codes
            // differs from that of the entries: entry 2 belongs to 32, entry 1 to 34 and entry 0
            // to 36.
            const auto& a = L.metadefect[label2 - 30].EactComputed;
            b.Add(31);
            if (a[2] == 0) b.Add(32);
            if (a[3] == 0) b.Add(33);
            if (a[1] == 0) b.Add(34);
            if (a[4] == 0) b.Add(35);
            if (a[0] == 0) b.Add(36);
            b.Add(37);
            return b.Status(1);
        }
        return b.Status(0);
    }
    if (label1 >= 11 && label1 <= 16) {
        // The interface's defects are 200 to 202; its other second-level codes, 203 to 205, have
        // no third level.
        if (label2 < 200 || label2 > 202) return b.Status(0);
        const bool spread = s->interface[label1 - 11].defect[label2 - 200].distribution != 0;
        b.Add(18);
        if (spread) b.Add(28);
        b.Add(17);
        if (spread) b.Add(19);
        for (int c : {15, 16, 22, 20, 21}) b.Add(c);
        return b.Status(1);
    }
    if (label1 == 20) {
        if (label2 == 304) {
            for (int c : {23, 24, 25}) b.Add(c);
            return b.Status(1);
        }
        if (label2 == 305) {
            b.Add(26);
            b.Add(27);
            return b.Status(1);
        }
        return b.Status(0);
    }
    return b.Status(0);
}

int AvailableBP4_Constants(const ShortCellDefinition* s, int* list, int label1, int label2, int label3)
{
    ListBuilder b(list, BP4_LIST_SIZE);
    if (s == nullptr) return -1;
    b.Start();
    // These three have a fourth level only in metastable mode, and it does not depend on the
    // second or third code.
    if (label1 == 10 || label1 == 17 || label1 == 20) {
        if (!MetaModeOfSummary(*s)) return b.Status(0);
        b.Add(10);
        b.Add(11);
        return b.Status(1);
    }
    if (label1 < 0 || label1 >= MAX_LAYERS) return b.Status(0);
    const ShortLayer& L = s->layer[label1];
    if (label2 == 40) {
        // A uniform composition (law 0) leaves only 1, law 10 leaves only 2, and every other law
        // gives 1, 2 and 12.
        if (L.compositionLaw != 10) b.Add(1);
        if (L.compositionLaw != 0) b.Add(2);
        if (L.compositionLaw != 0 && L.compositionLaw != 10) b.Add(12);
        return b.Status(1);
    }
    if (label2 == 20) {
        if (L.compositionLaw == 0 || L.compositionLaw == 10) return b.Status(0);
        // Law 11 counts as left only and offers just 5, while law 4 offers 5, 6, 3, 4, 7.
        ApplyLawRule(b, false, true, L.compositionLaw == 11, L.compositionLaw);
        return b.Status(1);
    }
    const int q = ShortProfileIndex(label2);
    // Material quantities with a place in the summary are answered here; a code without one gives
    // -1 and goes on to the tests below.
    if (q >= 0) {
        const ShortProfile& p = L.materialProfile[q];
        return PairRule(b, L, PairOf(p.law, p.gradedOn));
    }
    // Treated as graded on composition, so absorption has no law codes in a uniform layer.
    if (label2 == 19) return PairRule(b, L, {L.absorptionLaw, 0});
    if (label2 == 30 || label2 == 31) {
        if (label3 != 37) return b.Status(0);
        const ShortMetaDefect& m = L.metadefect[label2 - 30];
        return PairRule(b, L, PairOf(m.NtotalLaw, m.NtotalGradedOn));
    }
    if (label2 >= 0 && label2 < MAX_BULK_DEFECTS) {
        const ShortLevel& first = L.level[label2][0];
        // Codes 3 and 4 ask for the profile kept with the first level; the others ask for a level,
        // and are offered only the levels they apply to.
        switch (label3) {
        case 3:
        case 4: return PairRule(b, L, PairOf(first.NtLaw, first.NtGradedOn));
        case 0:
        case 1:
        case 2: return LevelRule(b, L, label2, 0);
        case 7: case 8: case 9: case 10: return LevelRule(b, L, label2, 1);
        case 11: case 12: case 13: case 14: return LevelRule(b, L, label2, 2);
        default: return b.Status(0);
        }
    }
    return b.Status(0);
}

int isAvailable(int code, const int* list, int n)
{
    for (int i = 0; i < n; ++i)
        if (list[i] == code) return 1;
    return 0;
}

int CheckAvailability(int allfiles, int label1, int label2, int label3, int label4)
{
    int r1 = 1, r2 = 1, r3 = 1, r4 = 1;
    int l1[BP1_LIST_SIZE], l2[BP2_LIST_SIZE], l3[BP3_LIST_SIZE], l4[BP4_LIST_SIZE];
    // With no summaries the loop still runs once on a null one. No list then holds a code, so an
    // ordinary key gives 0; with no pass at all the products would stay 1.
    const int count = cellinfo.empty() ? 1 : (allfiles ? static_cast<int>(cellinfo.size()) : 1);
    for (int f = 0; f < count; ++f) {
        const ShortCellDefinition* s = cellinfo.empty() ? nullptr : &cellinfo[f];
        AvailableBP1_Constants(s, l1);
        AvailableBP2_Constants(s, l2, label1);
        AvailableBP3_Constants(s, l3, label1, label2);
        AvailableBP4_Constants(s, l4, label1, label2, label3);
        // The products keep a level at 1 only while each summary asked offers its code. The
        // builders' statuses are not used: each judges its own level, so an unnamed interface may
        // still get third-level codes and is turned down at the first level.
        r1 *= isAvailable(label1, l1, BP1_LIST_SIZE);
        r2 *= isAvailable(label2, l2, BP2_LIST_SIZE);
        r3 *= isAvailable(label3, l3, BP3_LIST_SIZE);
        r4 *= isAvailable(label4, l4, BP4_LIST_SIZE);
    }
    return r1 * r2 * r3 * r4;
}

int CheckAvailability(int allfiles, const BatchParameterKey& key)
{
    return CheckAvailability(allfiles, key.label1, key.label2, key.label3, key.label4);
}
