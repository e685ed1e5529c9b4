// Metastable defect transitions: two bulk defects of a layer are the donor and the acceptor
// configuration of one metastable defect, sharing its total density. The fractions of the two
// configurations are iterated with the working point until the flows between them balance.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/batchrecords.h"
#include "model/calcrecords.h"

// Per transition slot: donor level f_t, donor level een_min_f_t, acceptor level f_t, acceptor
// level een_min_f_t, each over the whole mesh.
using MetaOccupations = std::array<std::array<std::vector<double>, 4>, MAX_METASTABLE>;
// Per transition slot: acceptor fraction, donor fraction, each over the whole mesh.
using MetaFractions = std::array<std::array<std::vector<double>, 2>, MAX_METASTABLE>;

// --- closed forms, on plain numbers

// Route rates and flows of one point. K_* are the single-carrier terms (electron emission
// from and hole capture by the acceptor configuration, electron capture by and hole emission
// from the donor configuration), Eact_* the activation energies (eV), processes 0 for two
// carriers of one kind. donorShare is the share of the donor defect in the state that
// transforms, acceptorShare that of the acceptor defect. Returns false (targets untouched)
// when no flow exists in either direction.
bool MetaTargetFractions(double K_EC, double K_HE, double K_EE, double K_HC, double Eact_EC,
                         double Eact_HE, double Eact_EE, double Eact_HC, double kT,
                         int electronProcess, int holeProcess, double donorShare,
                         double acceptorShare, double& F_A, double& F_D);

// The damped step: the smaller fraction (the donor one on a tie) moves its logarithm by the
// share `clamp` of the way to the logarithm of its target, the other is its complement.
// A smaller fraction of exactly 0 has no logarithm; it moves linearly by that share instead.
void MetaDampedStep(double& fAcceptor, double& fDonor, double F_A, double F_D, double clamp);

// |(new - old) / old|, and for old = 0 the change measured on the larger of the two values
// (0 when both are 0, else 1), so that the deviation stays finite.
double MetaRelativeChange(double newValue, double oldValue);

// --- the iteration on a solved state

// The donor and acceptor level (indices within their defects) of the active transition in
// slot t of layer l; false when the transition cannot act (a charge state outside 2..6, a
// defect index outside the layer's defects, the same defect twice, or a missing level type).
bool MetaLevelPair(const CalculationParameters& cp, int layer, int slot, int& donorLevel,
                   int& acceptorLevel, std::string* why = nullptr);

// Checks every active transition before a metastable iteration. Returns false, with a report
// through the error reporter naming the layer and the reason, when one cannot act.
bool CheckMetaTransitions(const CalculationParameters& cp);

// Makes the density profiles of both defects of every usable active transition point tables
// over the layer's mesh, each holding half the total density. Reports unusable transitions.
void SwitchDefectsToMetaDependence(CalculationVariables& cv);
void Get_Old_leveloccupations(CalculationVariables& cv, MetaOccupations& occupations);
void Update_Meta_Ratios(CalculationVariables& cv, MetaFractions& oldFractions, int damping);
double Bereken_MetaUpdate_afwijking(CalculationVariables& cv, const Mesh& savedMesh,
                                    const MetaOccupations& occupations, const MetaFractions& oldFractions);

// 1 when a layer of the short definition has a transition whose allowed flag is 1, else 0.
int CheckMETAModeShort(const ShortCellDefinition& definition);
