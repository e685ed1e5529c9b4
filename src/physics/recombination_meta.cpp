/*
 * Iterates the shares of two bulk defects that act as the donor and acceptor configuration of one
 * metastable defect. Setup gives both defects tabulated density profiles holding half the total
 * each. Every pass then rebuilds the carrier densities from the solution, turns the transition
 * rates into target fractions, moves the stored fractions towards them and writes the resulting
 * densities to the defect profiles and the recombination records. The convergence measure compares
 * fractions and level occupations with the values saved earlier, so the occupations must be saved
 * before the records are recomputed. Mesh data, profiles, records and fractions are all shared
 * through the calculation variables.
 */
#include "physics/recombination_meta.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "model/defects.h"
#include "model/errors.h"
#include "physics/recombination_point.h"

bool MetaTargetFractions(double K_EC, double K_HE, double K_EE, double K_HC, double Eact_EC,
                         double Eact_HE, double Eact_EE, double Eact_HC, double kT,
                         int electronProcess, int holeProcess, double donorShare,
                         double acceptorShare, double& F_A, double& F_D) {
    // Each route takes two carriers. With K_EC = 2 and K_HE = 3 the prefactor is 4 for process 0
    // and 6 otherwise. In the mixed case the electron and hole routes share the same prefactor and
    // differ only in activation energy.
    const double R_EC = (electronProcess == 0 ? K_EC * K_EC : K_EC * K_HE) * SafeExp(-Eact_EC / kT);
    const double R_HE = (holeProcess == 0 ? K_HE * K_HE : K_HE * K_EC) * SafeExp(-Eact_HE / kT);
    const double R_EE = (electronProcess == 0 ? K_EE * K_EE : K_EE * K_HC) * SafeExp(-Eact_EE / kT);
    const double R_HC = (holeProcess == 0 ? K_HC * K_HC : K_HC * K_EE) * SafeExp(-Eact_HC / kT);
    // Only the part of a defect in the transforming state feeds the flow, so a donorShare of 0
    // stops the donor-to-acceptor direction however fast its routes are.
    const double W_DA = (R_HE + R_EC) * donorShare;
    const double W_AD = (R_EE + R_HC) * acceptorShare;
    const double W = W_DA + W_AD;
    // Written as a negation so that NaN is refused too. An infinite sum would make the divisions
    // below yield NaN or 0, so it is also refused and the caller keeps its present fractions.
    if (!(W > 0.0) || !std::isfinite(W)) return false;
    F_A = W_DA / W;
    F_D = W_AD / W;
    return true;
}

void MetaDampedStep(double& fAcceptor, double& fDonor, double F_A, double F_D, double clamp) {
    auto step = [clamp](double f, double target) {
        if (f <= 0.0) return f + clamp * (target - f);
        // This is a geometric step: f = 0.01 with target 0.04 and clamp 0.5 gives 0.01 * 4^0.5 =
        // 0.02, and the other fraction becomes 0.98. A target of 0 takes f to 0 at once for a
        // positive clamp; the linear branch is what lets it grow again later.
        return f * std::pow(target / f, clamp);
    };
    // The larger fraction is taken as the complement, which keeps the sum at 1. Its own target is
    // not used in that step.
    if (fDonor > fAcceptor) {
        fAcceptor = step(fAcceptor, F_A);
        fDonor = 1.0 - fAcceptor;
    } else {
        fDonor = step(fDonor, F_D);
        fAcceptor = 1.0 - fDonor;
    }
}

double MetaRelativeChange(double newValue, double oldValue) {
    if (oldValue != 0.0) return std::fabs((newValue - oldValue) / oldValue);
    return newValue == 0.0 ? 0.0 : 1.0;
}

namespace {

// The clamp keeps loops over layers within the fixed-size arrays, whatever count the parameters
// hold.
int layerCount(const CalculationParameters& cp) { return std::clamp(cp.number_of_layers, 0, MAX_LAYERS); }

// The first level (below the defect's level count) of the given type; -1 when there is none.
int findLevel(const CalculationParameters& cp, int layer, int defect, int type) {
    // The record of level 0 carries the level count for the whole defect.
    const int levels = std::clamp(cp.srh[layer][defect][0].numberOfLevels, 0, MAX_DEFECT_LEVELS);
    for (int k = 0; k < levels; ++k)
        if (cp.srh[layer][defect][k].aard == type) return k;
    return -1;
}

int levelCount(const CalculationParameters& cp, int layer, int defect) {
    return std::clamp(cp.srh[layer][defect][0].numberOfLevels, 0, MAX_DEFECT_LEVELS);
}

// Layer bounds in the present mesh; false when the layer has no inner point.
bool innerRange(const CalculationVariables& cv, int layer, int& first, int& last) {
    first = cv.mesh.first_point[layer];
    last = cv.mesh.last_point[layer];
    // At least one point must lie strictly between the bounds: first = 10 and last = 12 leave just
    // point 11. The callers rely on this when they copy inner values to the end points. Both
    // bounds are written even when the result is false.
    return first >= 0 && last < std::min(cv.mesh.n_points, MAX_MESH_POINTS) && last - first >= 2;
}

// The occupation arrays of the first energy point of a level, when they cover index d.
const RecData* firstRecord(const CalculationVariables& cv, int layer, int defect, int level) {
    // Only the presence of a record is tested; the length of its occupation arrays is left to
    // at(). The pointer refers into the record list itself, so it must not be kept across a resize
    // of that list.
    const auto& records = cv.rdata[layer][defect][level];
    return records.empty() ? nullptr : &records[0];
}

// An index outside the array reads as 0, so a short occupation array acts as an empty state: it
// adds no flow to the targets and, when the saved value is 0 as well, no change to the deviation.
double at(const std::vector<double>& a, int d) {
    return d >= 0 && d < static_cast<int>(a.size()) ? a[d] : 0.0;
}

// Calls visit(t, l, first, last, donor, acceptor) for every allowed transition whose layer has inner points
// and whose two levels have occupation records.
template <class Visit>
void ForEachRecordedTransition(const CalculationVariables& cv, Visit visit) {
    // The parameters are dereferenced without a test, so callers return early when cp is null.
    const CalculationParameters& cp = *cv.cp;
    for (int t = 0; t < MAX_METASTABLE; ++t)
        for (int l = 0; l < layerCount(cp); ++l) {
            const MetaStableDefectParameters& tr = cp.metastable[l][t];
            int dl, al, first, last;
            // The order of the tests matters: MetaLevelPair fills dl and al and confirms both
            // defect indices before they are used to index the records.
            if (tr.allowmeta == 0 || !MetaLevelPair(cp, l, t, dl, al) || !innerRange(cv, l, first, last))
                continue;
            const RecData* don = firstRecord(cv, l, tr.DonorDefect, dl);
            const RecData* acc = firstRecord(cv, l, tr.AcceptorDefect, al);
            if (!don || !acc) continue;
            visit(t, l, first, last, *don, *acc);
        }
}

// Makes p a point table on the M mesh points from `first` on (positions in um), with value(i) at point i.
template <class Value>
void SetMeshPointTable(Profile& p, const CalculationVariables& cv, int first, int M, Value value) {
    // followPresentMesh recognises a finished table by these same settings together with its
    // length and positions, so a change here has to be made there as well.
    p.law = 13;
    p.gradedOn = 1;
    p.nlist = M;
    p.xlist.assign(M, 0.0);
    p.ylist.assign(M, 0.0);
    for (int i = 0; i < M; ++i) {
        p.xlist[i] = cv.mesh.x_um[first + i];
        // The table counts from the start of the layer, while value() receives the index in the
        // whole mesh. With first = 20 and M = 5, entry 0 belongs to mesh point 20 and entry 4 to
        // point 24.
        p.ylist[i] = value(first + i);
    }
}

// Makes the density profile of a level a point table over the present mesh of its layer.
// Values already on that mesh are kept; a table made for another mesh is rebuilt from the
// densities of the recombination data, which were laid on the present mesh.
void followPresentMesh(CalculationVariables& cv, int layer, int defect, int level, int first, int last) {
    Profile& p = cv.cp->srh[layer][defect][level].Nt;
    const int M = last - first + 1;
    bool same = p.law == 13 && p.gradedOn == 1 && p.nlist == M && static_cast<int>(p.xlist.size()) == M &&
                static_cast<int>(p.ylist.size()) == M;
    // Exact comparison is right here because the positions were copied from x_um; one moved point
    // is enough to rebuild the table.
    for (int l = 0; same && l < M; ++l) same = p.xlist[l] == cv.mesh.x_um[first + l];
    if (same) return;
    const RecData* rd = firstRecord(cv, layer, defect, level);
    // The density of a record is indexed over the whole mesh, unlike its occupations, which count
    // from the first point of the layer. Without a record the table is filled with zeros.
    SetMeshPointTable(p, cv, first, M, [rd](int i) { return rd ? rd->Nt[i] : 0.0; });
}

}  // namespace

bool MetaLevelPair(const CalculationParameters& cp, int layer, int slot, int& donorLevel,
                   int& acceptorLevel, std::string* why) {
    // The reason is stored only when the caller asked for one; the routines of the iteration leave
    // `why` null and simply skip the transition.
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const MetaStableDefectParameters& t = cp.metastable[layer][slot];
    const int q = t.DonorChargeState;
    // Both the donor state q and the acceptor state q - 2 must exist: q from "-" (2) to "3+" (6).
    if (q < 2 || q > 6)
        return fail(fmt::format("the charge state of the donor configuration ({}) must lie between 2 and 6", q));
    // The defect indices are checked before findLevel uses them to index the level records.
    const int defects = std::clamp(cp.srhteller[layer], 0, MAX_BULK_DEFECTS);
    if (t.DonorDefect < 0 || t.DonorDefect >= defects || t.AcceptorDefect < 0 || t.AcceptorDefect >= defects)
        return fail("the donor or acceptor configuration is not a defect of the layer");
    if (t.DonorDefect == t.AcceptorDefect)
        return fail("the donor and acceptor configurations are the same defect");
    // The two configurations differ by two charges, so q = 4 on the donor side is paired with
    // state 2 on the acceptor side. Both outputs are assigned before either is tested, so after a
    // failure they may hold -1 and must not be used.
    donorLevel = findLevel(cp, layer, t.DonorDefect, GetDefectLevelFromChargeType(q, 1));
    acceptorLevel = findLevel(cp, layer, t.AcceptorDefect, GetDefectLevelFromChargeType(q - 2, 0));
    if (donorLevel < 0)
        return fail(fmt::format("defect {} has no level of type {}", t.DonorDefect + 1,
                                deflevTypeStrings[GetDefectLevelFromChargeType(q, 1)]));
    if (acceptorLevel < 0)
        return fail(fmt::format("defect {} has no level of type {}", t.AcceptorDefect + 1,
                                deflevTypeStrings[GetDefectLevelFromChargeType(q - 2, 0)]));
    return true;
}

bool CheckMetaTransitions(const CalculationParameters& cp) {
    bool ok = true;
    for (int t = 0; t < MAX_METASTABLE; ++t)
        for (int l = 0; l < layerCount(cp); ++l) {
            if (cp.metastable[l][t].allowmeta == 0) continue;
            int d, a;
            std::string why;
            // The scan goes on after a failure, so one call reports each unusable transition.
            if (!MetaLevelPair(cp, l, t, d, a, &why)) {
                VORNAErrorMessage("Metastable defects",
                                  fmt::format("Metastable transition {} of layer {} cannot be used: {}.",
                                              t + 1, l + 1, why));
                ok = false;
            }
        }
    return ok;
}

void SwitchDefectsToMetaDependence(CalculationVariables& cv) {
    if (!cv.cp) return;
    CalculationParameters& cp = *cv.cp;
    // Runs once before the iteration: a transition that cannot act is reported here, and every
    // routine of the iteration leaves it out.
    CheckMetaTransitions(cp);
    for (int t = 0; t < MAX_METASTABLE; ++t)
        for (int l = 0; l < layerCount(cp); ++l) {
            const MetaStableDefectParameters& tr = cp.metastable[l][t];
            int dl, al;
            if (tr.allowmeta == 0 || !MetaLevelPair(cp, l, t, dl, al)) continue;
            const int first = cv.mesh.first_point[l], last = cv.mesh.last_point[l];
            // The end points are included in the table, so inner points are not required here,
            // unlike in the iteration.
            if (first < 0 || last < first || last >= MAX_MESH_POINTS) continue;
            const int M = last - first + 1;
            const MetaRecData& mrd = cv.mrdata[l][t];
            // All level slots are filled, including those beyond the defect's level count.
            for (int defect : {tr.AcceptorDefect, tr.DonorDefect})
                for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                    Profile& p = cp.srh[l][defect][k].Nt;
                    // An even split is the starting guess: a total of 1e16 gives 5e15 to each
                    // defect, so the sum already equals the total density.
                    SetMeshPointTable(p, cv, first, M, [&mrd](int i) { return 0.5 * mrd.Nt[i]; });
                }
        }
}

void Get_Old_leveloccupations(CalculationVariables& cv, MetaOccupations& occupations) {
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    // Resetting first removes values of an earlier pass or mesh; points without a usable
    // transition then read as 0.
    for (auto& slot : occupations)
        for (auto& a : slot) a.assign(N, 0.0);
    if (!cv.cp) return;
    ForEachRecordedTransition(cv, [&](int t, int, int first, int last, const RecData& don, const RecData& acc) {
        for (int i = first + 1; i < last; ++i) {
            const int d = i - first;
            // One array per slot serves the whole device: each layer writes at its own mesh
            // indices i, while the records are read by the offset d within the layer.
            occupations[t][0][i] = at(don.f_t, d);
            occupations[t][1][i] = at(don.een_min_f_t, d);
            occupations[t][2][i] = at(acc.f_t, d);
            occupations[t][3][i] = at(acc.een_min_f_t, d);
        }
    });
}

void Update_Meta_Ratios(CalculationVariables& cv, MetaFractions& oldFractions, int damping) {
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    for (auto& slot : oldFractions)
        for (auto& a : slot) a.assign(N, 0.0);
    if (!cv.cp) return;
    CalculationParameters& cp = *cv.cp;
    const double kT = cp.kT;
    const double clamp = cp.convergence.clamp_meta;
    for (int t = 0; t < MAX_METASTABLE; ++t)
        for (int l = 0; l < layerCount(cp); ++l) {
            MetaRecData& mrd = cv.mrdata[l][t];
            int dl, al, first, last;
            if (mrd.active == 0 || !MetaLevelPair(cp, l, t, dl, al) || !innerRange(cv, l, first, last))
                continue;
            const MetaStableDefectParameters& tr = cp.metastable[l][t];
            const RecData* don = firstRecord(cv, l, tr.DonorDefect, dl);
            const RecData* acc = firstRecord(cv, l, tr.AcceptorDefect, al);
            const int M = last - first + 1;
            // The fraction arrays are not resized here; they must already cover the layer, since
            // they are indexed by d below.
            if (!don || !acc || static_cast<int>(mrd.fraction_acceptor.size()) < M ||
                static_cast<int>(mrd.fraction_donor.size()) < M)
                continue;
            const int donorLevels = levelCount(cp, l, tr.DonorDefect);
            const int acceptorLevels = levelCount(cp, l, tr.AcceptorDefect);
            // This must precede the point loop: the writes to ylist[d] below need a table with one
            // entry for each point of the present layer mesh.
            for (int k = 0; k < donorLevels; ++k) followPresentMesh(cv, l, tr.DonorDefect, k, first, last);
            for (int k = 0; k < acceptorLevels; ++k) followPresentMesh(cv, l, tr.AcceptorDefect, k, first, last);

            for (int i = first + 1; i < last; ++i) {
                const int d = i - first;
                double& fA = mrd.fraction_acceptor[d];
                double& fD = mrd.fraction_donor[d];
                // The old values are saved before the step and even when no target exists, in
                // which case the fraction stays put and its change counts as 0.
                oldFractions[t][0][i] = fA;
                oldFractions[t][1][i] = fD;
                const double n = cv.mat.n_coef_x[i] * cv.exp_psi[i] * (cv.u[i] + cv.u0);
                const double p = cv.mat.p_coef_x[i] * cv.exp_min_psi[i] * (cv.v[i] + cv.v0);
                double F_A, F_D;
                // Capture terms scale with the local carrier densities n and p, emission terms
                // with the band densities Nc_x and Nv_x. Light or bias therefore shifts the
                // balance through the capture terms and through the two occupation shares.
                if (MetaTargetFractions(mrd.c_n_don[i] * n, mrd.c_p_don[i] * cv.mat.Nv_x[i],
                                        mrd.c_n_acc[i] * cv.mat.Nc_x[i], mrd.c_p_acc[i] * p,
                                        mrd.Eact_EC[i], mrd.Eact_HE[i], mrd.Eact_EE[i], mrd.Eact_HC[i], kT,
                                        mrd.process_electrons, mrd.process_holes, at(don->een_min_f_t, d),
                                        at(acc->f_t, d), F_A, F_D)) {
                    if (damping == 1) {
                        MetaDampedStep(fA, fD, F_A, F_D, clamp);
                    } else {
                        // Without damping the targets are taken over in full; they already add up
                        // to 1.
                        fA = F_A;
                        fD = F_D;
                    }
                }
                // All levels of a defect describe the same centres, so each gets the same density.
                // Profile and record are written together to stay in step, the profile by layer
                // offset d and the record by mesh index i. This also happens when the fractions
                // did not move, so that both follow the present mesh.
                for (int k = 0; k < donorLevels; ++k) {
                    cp.srh[l][tr.DonorDefect][k].Nt.ylist[d] = fD * mrd.Nt[i];
                    if (!cv.rdata[l][tr.DonorDefect][k].empty()) cv.rdata[l][tr.DonorDefect][k][0].Nt[i] = fD * mrd.Nt[i];
                }
                for (int k = 0; k < acceptorLevels; ++k) {
                    cp.srh[l][tr.AcceptorDefect][k].Nt.ylist[d] = fA * mrd.Nt[i];
                    if (!cv.rdata[l][tr.AcceptorDefect][k].empty())
                        cv.rdata[l][tr.AcceptorDefect][k][0].Nt[i] = fA * mrd.Nt[i];
                }
            }
            // The layer's end points take the values of their inner neighbours.
            for (int defect : {tr.DonorDefect, tr.AcceptorDefect}) {
                const int levels = defect == tr.DonorDefect ? donorLevels : acceptorLevels;
                for (int k = 0; k < levels; ++k) {
                    auto& y = cp.srh[l][defect][k].Nt.ylist;
                    // innerRange guarantees M >= 3, so entries 1 and M - 2 are inner points that
                    // the loop above has set; for M = 3 they are the same point.
                    y[0] = y[1];
                    y[M - 1] = y[M - 2];
                    if (!cv.rdata[l][defect][k].empty()) {
                        auto& Nt = cv.rdata[l][defect][k][0].Nt;
                        Nt[first] = Nt[first + 1];
                        Nt[last] = Nt[last - 1];
                    }
                }
            }
        }
}

double Bereken_MetaUpdate_afwijking(CalculationVariables& cv, const Mesh& savedMesh,
                                    const MetaOccupations& occupations, const MetaFractions& oldFractions) {
    if (!cv.cp) return 0.0;
    const CalculationParameters& cp = *cv.cp;
    // The value returned for a changed mesh always exceeds the termination limit, so it cannot
    // pass for convergence: a limit of 0.01 gives 1000, a limit of 2000 gives 2200.
    const double large = std::max(1000.0, 1.1 * cp.convergence.termination_Meta_full);
    const Mesh& m = cv.mesh;
    // Saved and present values are compared index by index, which means something only while each
    // index stands for the same position.
    if (m.n_points != savedMesh.n_points) return large;
    for (int l = 0; l < layerCount(cp); ++l) {
        if (m.first_point[l] != savedMesh.first_point[l] || m.last_point[l] != savedMesh.last_point[l])
            return large;
        for (int k = std::max(m.first_point[l], 0); k < m.last_point[l] && k < MAX_MESH_POINTS; ++k)
            if (m.x[k] != savedMesh.x[k]) return large;
    }
    double D = 0.0;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    auto old = [N](const std::vector<double>& a, int i) {
        return i < N && i < static_cast<int>(a.size()) ? a[i] : 0.0;
    };
    ForEachRecordedTransition(cv, [&](int t, int l, int first, int last, const RecData& don, const RecData& acc) {
        const MetaRecData& mrd = cv.mrdata[l][t];
        for (int i = first + 1; i < last; ++i) {
            const int d = i - first;
            // The order follows the saved arrays: acceptor and donor fraction, then f_t and
            // een_min_f_t of the donor level and of the acceptor level.
            const double changes[6] = {MetaRelativeChange(at(mrd.fraction_acceptor, d), old(oldFractions[t][0], i)),
                                       MetaRelativeChange(at(mrd.fraction_donor, d), old(oldFractions[t][1], i)),
                                       MetaRelativeChange(at(don.f_t, d), old(occupations[t][0], i)),
                                       MetaRelativeChange(at(don.een_min_f_t, d), old(occupations[t][1], i)),
                                       MetaRelativeChange(at(acc.f_t, d), old(occupations[t][2], i)),
                                       MetaRelativeChange(at(acc.een_min_f_t, d), old(occupations[t][3], i))};
            // The result is the largest relative change at a single point, not an average. If the
            // fractions go from 0.98 and 0.02 to 0.96 and 0.04, the changes are about 0.02 and 1,
            // so the small fraction decides. With no recorded transition the deviation stays 0.
            for (double c : changes) D = std::max(D, c);
        }
    });
    return D;
}

// Only the flag is looked at; whether the transition can act is decided later by MetaLevelPair.
int CheckMETAModeShort(const ShortCellDefinition& definition) {
    const int layers = std::clamp(definition.numberOfLayers, 0, MAX_LAYERS);
    for (int l = 0; l < layers; ++l)
        for (int t = 0; t < MAX_METASTABLE; ++t)
            if (definition.layer[l].metadefect[t].allowmeta == 1) return 1;
    return 0;
}
