// Small operations on graded profiles and on parts of defect records shared by the editors,
// the definition-file readers and writers, the batch and the calculation set-up: conversion of
// evaluated values to per-centimetre units, which law parameters scale with the values,
// total/peak density scaling, short copies, and the two-way conversion between a defect's
// density profile and the older description of its spatial distribution.
#pragma once

#include "model/physical_constants.h"
#include "model/records.h"

// Factor from SI to the per-centimetre units of the panels for a quantity id (1 when none).
double QuantityFactor_m_To_cm(int quantity);
void Convert_m_To_cm_Units(const Profile& profile, double* values, int n);

void SetProfileScaleParameters(Profile& profile);
void ConvertTotalProfile_to_PeakProfile(Profile& profile, double f);
void ConvertPeakProfile_to_TotalProfile(Profile& profile, double f);
void CopyShortProfile(Profile& destination, Profile& source);
void CopyEtype(EnergyType& destination, const EnergyType& source);
void CopyAbsorption(Absorption& destination, const Absorption& source);

// The older description keeps Lkar in the length unit of its record (m in SI records, um in
// user units), while the exponential law's lengths are in um, the unit of the positions at
// which a profile is evaluated. lkarToMicrometre converts the first into the second: 1e6 for
// a level in SI units (the default), 1 for a level in user units.
void CopyNtProfile_to_VORNA27Data(BulkRecombinationParameters& level, double lkarToMicrometre = kMetreToMicrometre);
void CopyVORNA27Data_to_NtProfile(BulkRecombinationParameters& level, double lkarToMicrometre = kMetreToMicrometre);
