// The rows of the table of device quantities (model/quantities.h), one QUANTITY_ROW(handle, row)
// each, in the table's order. This list is the only place a row is written: the table is built
// from the rows and the handles (QuantityRow::thickness) from their names, so code reaches a row by
// a handle the compiler checks, never by a name string. Included with QUANTITY_ROW defined; the
// row expressions use the constructors of model/quantities.cpp.
//
// A row whose value is a graded profile with an id of its own is written
// PROFILE_ROW(handle, NAME, id, slot, row): its profile id QUANTITY_NAME = id (the number the
// profile, the grading editor and the per-quantity switches know it by) and, when slot is SHORT,
// its place SHORT_NAME in the short summary of a cell the batch judges availability by (NO_SHORT:
// none). The enums of both are generated from these rows (model/records.h, model/batchrecords.h);
// an includer that leaves PROFILE_ROW undefined sees such a row as a QUANTITY_ROW.
//
// A graded material quantity the layer editor shows is wrapped in Edited(row, LAYER_FIELDS(K),
// texts): its pure-A and pure-B fields and law ring are the layer panel's controls KA, KB and KLAW
// (the doping adds the ring that grades it on position), so the editor finds them through the
// row, and the texts say how its grading editor shows it.
// A layer profile whose grading file the check of referenced files examines is wrapped in
// Checked(row, place, text): the text names its missing file, the place orders the layer's lines.
// A material quantity the batch set-up lists for a layer is wrapped in Listed(row, place): its
// place in that list. A row with a batch code names its keyword in the batch's files in
// Batch(row, keyword, texts...) or, where the batch shows no texts of its own, Keyword(row, word).
// A graded quantity of a layer with a grading editor is wrapped in GradingNamed(row, name): how
// the list of open editors names that editor.
#ifndef PROFILE_ROW
#define PROFILE_ROW(handle, name, id, slot, ...) QUANTITY_ROW(handle, __VA_ARGS__)
#define QUANTITY_ROWS_PLAIN_PROFILE_ROW
#endif

QUANTITY_ROW(thickness,
    Batch(Written(Thickness(), kThicknessLine), "thickness",
          "thickness[\xB5m]", "thickness[\xB5m]", "thickness[\xB5m]"))
// The permittivities of two layers are divided by their sum at an interface, the effective
// densities of states by each other for the intrinsic level.
PROFILE_ROW(eps, EPS, 12, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("eps", "eps", "", 1.0, POS, &M::eps, &C::eps_profile, BP2_EPS, "epsilon"), kRelativeLine),
          {BEFORE_MASSES, 3}, {BEFORE_DOPING, 3}), "dielectric permittivity",
          "dielectric permittivity (relative)", "dielectric permittivity (relative)", "epsilon relative"),
           LAYER_FIELDS(EPS),
           UnitlessLabels(Fixed4("epsilon", "-", "epsilon"))), 4, "Epsilon grading file"), 3),
    "dielectric constant eps(y)"))
PROFILE_ROW(chi, CHI, 11, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("chi", "chi", "eV", 1.0, ANY, &M::chi, &C::chi_profile, BP2_CHI, "chi"), kEnergyProfileLine),
          {BEFORE_MASSES, 4}, {BEFORE_DOPING, 4}), "electron affinity",
          "electron affinity[eV]", "electron affinity[eV]", "Chi[eV]"),
           LAYER_FIELDS(CHI),
           Fixed4("electron affinity", "eV", "Chi")), 3, "Chi grading file"), 2),
    "electron affinity Chi(y)"))
PROFILE_ROW(Eg, EG, 10, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Exact(Graded("Eg", "Eg", "eV", 1.0, POS, &M::Eg, &C::Eg_profile, BP2_EG, "Eg")), kEnergyProfileLine),
          {BEFORE_MASSES, 5}, {BEFORE_DOPING, 5}), "bandgap",
          "band gap[eV]", "band gap[eV]", "band gap[eV]"),
           LAYER_FIELDS(EG),
           Fixed4("band gap Eg", "eV", "Eg")), 2, "Eg grading file"), 1),
    "band gap Eg(y)"))
PROFILE_ROW(Nc, NC, 13, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Exact(Graded("Nc", "Nc", "/cm3", FACTOR_DENSITY, POS, &M::Nc, &C::Nc_profile, BP2_NC, "NC")),
            kDensityOfStatesLine),
          {BEFORE_MASSES, 6}, {BEFORE_DOPING, 6}), "NC",
          "CB effective density of states[1/cm\xB3]", "CB effective density of states[1/cm3]", "NC[1/cm3]"),
           LAYER_FIELDS(NC),
           Scientific3("eff density of states NC", "1/cm3", "NC")), 5, "NC grading file"), 4),
    "eff. density of states NC(y)"))
PROFILE_ROW(Nv, NV, 14, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Exact(Graded("Nv", "Nv", "/cm3", FACTOR_DENSITY, POS, &M::Nv, &C::Nv_profile, BP2_NV, "NV")),
            kDensityOfStatesLine),
          {BEFORE_MASSES, 7}, {BEFORE_DOPING, 7}), "NV",
          "VB effective density of states[1/cm\xB3]", "VB effective density of states[1/cm3]", "NV[1/cm3]"),
           LAYER_FIELDS(NV),
           Scientific3("eff density of states NV", "1/cm3", "NV")), 6, "NV grading file"), 5),
    "eff. density of states NV(y)"))
PROFILE_ROW(mu_n, MU_N, 17, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("mu_n", "mu_n", "cm2/Vs", FACTOR_MOBILITY, POS, &M::mu_n, &C::mu_n_profile, BP2_MU_N, "mun"),
            kMobilityLine),
          {BEFORE_MASSES, 8}, {BEFORE_DOPING, 8}), "mu n",
          "electron mobility[cm\xB2/Vs]", "electron mobility[cm\xB2/Vs]", "mobility (elec)[cm2/Vs]"),
           LAYER_FIELDS(MUN),
           Fixed4("electron mobility", "cm2/Vs", "mu_n")), 7, "mu_n grading file"), 8),
    "electron mobility mu_n(y)"))
PROFILE_ROW(mu_p, MU_P, 18, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("mu_p", "mu_p", "cm2/Vs", FACTOR_MOBILITY, POS, &M::mu_p, &C::mu_p_profile, BP2_MU_P, "mup"),
            kMobilityLine),
          {BEFORE_MASSES, 9}, {BEFORE_DOPING, 9}), "mu p",
          "hole mobility[cm\xB2/Vs]", "hole mobility[cm\xB2/Vs]", "mobility (hole)[cm2/Vs]"),
           LAYER_FIELDS(MUP),
           Fixed4("hole mobility", "cm2/Vs", "mu_p")), 8, "mu_p grading file"), 9),
    "hole mobility mu_p(y)"))
PROFILE_ROW(Na, NA, 20, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Exact(Graded("Na", "Na", "/cm3", FACTOR_DENSITY, NN, &M::Na, &C::Na_profile, BP2_NA, "NA")), kDopingLine),
          {AFTER_MASSES, 4}, {DOPING, 2}), "NA",
          "shallow acceptor density[1/cm\xB3]", "shallow acceptor density[1/cm\xB3]", "acceptor density [1/cm3]"),
           LAYER_FIELDS(NA),
           Scientific3("shallow doping NA", "1/cm3", "NA"), PANEL_LAYERDEF_NAGRADEDON), 16, "NA grading file"), 16),
    "shallow acceptors NA(y) or NA(x)"))
PROFILE_ROW(Nd, ND, 19, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Exact(Graded("Nd", "Nd", "/cm3", FACTOR_DENSITY, NN, &M::Nd, &C::Nd_profile, BP2_ND, "ND")), kDopingLine),
          {AFTER_MASSES, 5}, {DOPING, 1}), "ND",
          "shallow donor density[1/cm\xB3]", "shallow donor density[1/cm\xB3]", "donor density [1/cm3]"),
           LAYER_FIELDS(ND),
           Scientific3("shallow doping ND", "1/cm3", "ND"), PANEL_LAYERDEF_NDGRADEDON), 17, "ND grading file"), 15),
    "shallow donors ND(y) or ND(x)"))
PROFILE_ROW(v_th_n, VTH_N, 15, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("v_th_n", "v_th_n", "cm/s", FACTOR_VELOCITY, POS, &M::v_th_n, &C::v_th_n_profile, BP2_VTH_N,
                   "vthn"),
            kThermalVelocityLine),
          {BEFORE_MASSES, 1}, {BEFORE_DOPING, 1}), "vth_n",
          "electron thermal velocity[cm/s]", "electron thermal velocity[cm/s]", "v_th (elec)[cm/s]"),
           LAYER_FIELDS(VTHN),
           Scientific3("thermal velocity vth_n", "cm/s", "v_th_n")), 11, "v_thn grading file"), 6),
    "thermal v electrons: vth_n(y)"))
PROFILE_ROW(v_th_p, VTH_P, 16, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("v_th_p", "v_th_p", "cm/s", FACTOR_VELOCITY, POS, &M::v_th_p, &C::v_th_p_profile, BP2_VTH_P,
                   "vthp"),
            kThermalVelocityLine),
          {BEFORE_MASSES, 2}, {BEFORE_DOPING, 2}), "vth_p",
          "hole thermal velocity[cm/s]", "hole thermal velocity[cm/s]", "v_th (hole)[cm/s]"),
           LAYER_FIELDS(VTHP),
           Scientific3("thermal velocity vth_p", "cm/s", "v_th_p")), 12, "v_thp grading file"), 7),
    "thermal v holes: vth_p(y)"))
// The tunnelling masses, relative to the free electron mass.
PROFILE_ROW(m_e, ME, 25, NO_SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("m_e", "Relative electron mass", "", 1.0, POS, &M::m_e, &C::m_e_profile, BP2_MASS_E_LAYER,
                   "tunneling.me"),
            kLayerMassLine),
          {MASSES, 1}, {AFTER_TUNNELLING, 1}), "Rel. Mass Elect. in layer",
          "Relative Mass of Electrons", "Relative Mass of Electrons", "rel.mass elec."),
           LAYER_FIELDS(ME),
           Scientific3("relative electrons mass", "-", "mass_n")), 9, "m_e grading file"), 10),
    "relative electron mass mass_n(y)"))
PROFILE_ROW(m_h, MH, 26, NO_SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("m_h", "Relative hole mass", "", 1.0, POS, &M::m_h, &C::m_h_profile, BP2_MASS_H_LAYER,
                   "tunneling.mh"),
            kLayerMassLine),
          {MASSES, 2}, {AFTER_TUNNELLING, 2}), "Rel. Mass Holes in layer",
          "Relative Mass of Holes", "Relative Mass of Holes", "rel.mass hole"),
           LAYER_FIELDS(MH),
           Scientific3("relative holes mass", "-", "mass_p")), 10, "m_h grading file"), 11),
    "relative holes mass mass_p(y)"))
PROFILE_ROW(K_rad, KRAD, 22, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("K_rad", "K_rad", "cm3/s", FACTOR_KRAD, NN, &M::K_rad, &C::K_rad_profile, BP2_KRAD, "radiative"),
            kRadiativeLine),
          {AFTER_MASSES, 1}, {AFTER_TUNNELLING, 3}), "C radiative",
          "radiative recombination[cm\xB3/s]", "radiative recombination coefficient[cm\xB3/s]", "rad. rec. coef.[cm3/s]"),
           LAYER_FIELDS(KRAD),
           Scientific3("radiative recombination coefficient", "cm\xc2\xb3/s", "K")), 13, "R_b_to_b grading file"), 12),
    "radiative rec. rate K(y)"))
PROFILE_ROW(c_n_auger, CN_AUGER, 23, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("c_n_auger", "c_n_auger", "cm6/s", FACTOR_AUGER, NN, &M::c_n_auger, &C::c_n_auger_profile,
                   BP2_AUGER_N, "Augern"),
            kAugerLine),
          {AFTER_MASSES, 2}, {AFTER_TUNNELLING, 4}), "C Auger_n",
          "Auger electron capture[cm6/s]", "Auger capture coefficient (electrons)[cm6/s]", "Auger elec. capt.[cm6/s]"),
           LAYER_FIELDS(AUGN),
           LabelledAs(Scientific3("Auger capture coefficient for electrons", "cm^6/s", "c_n"), "c_n(Auger)")), 14, "Auger C_n grading file"), 13),
    "auger electron capture c_n(y)"))
PROFILE_ROW(c_p_auger, CP_AUGER, 24, SHORT,
    GradingNamed(Listed(Checked(Edited(Batch(Lines(Written(Graded("c_p_auger", "c_p_auger", "cm6/s", FACTOR_AUGER, NN, &M::c_p_auger, &C::c_p_auger_profile,
                   BP2_AUGER_P, "Augerp"),
            kAugerLine),
          {AFTER_MASSES, 3}, {AFTER_TUNNELLING, 5}), "C Auger_p",
          "Auger hole capture[cm6/s]", "Auger capture coefficient (holes)[cm6/s]", "Auger hole capt.[cm6/s]"),
           LAYER_FIELDS(AUGP),
           LabelledAs(Scientific3("Auger capture coefficient for holes", "cm^6/s", "c_p"), "c_p(Auger)")), 15, "Auger C_p grading file"), 14),
    "auger hole capture c_p(y)"))
QUANTITY_ROW(absorption,
    Absorption())
// The layer's composition y of the pure materials A (y = 0) and B (y = 1), and the absorption:
// the wavelength of its edge (the band gap) over the composition, and the constants A and B of
// its model, alpha = sqrt(hv - Eg) (A + B / hv), for either pure material. Light is only
// absorbed, so neither constant may be negative; the edge is divided by.
PROFILE_ROW(composition, COMPOSITION, 0, NO_SHORT,
    GradingNamed(Checked(Batch(Written(Composition(), kCompositionLine), "composition",
          "composition...", "composition profile", "composition"), 1, "Composition grading file"),
    "composition y(x)"))
PROFILE_ROW(absorption_grading, ABSORPTION, 30, NO_SHORT,
    GradingNamed(Batch(Written(AbsorptionEdge(), kAbsorptionEdgeLine), "absorption interpolation",
          "absorption interpolation", "absorption profile", "lambda value [nm]"),
    "opt. absorpt. alpha(y,lambda)"))
QUANTITY_ROW(A_pureA,
    Batch(Written(AbsorptionConstant("A_pureA", "A", "/(cm sqrt(eV))", &Absorption::A_pureA, BP2_ABS_A_PUREA, "absorption.A"),
            kAbsorptionALine), "pureA absorption constant A",
          "pure A (y=0) abs. const. A[1/cm eV^\xBD]", "pure A constant A[1/cm eV^\xBD]", "abs cte A [1/cm eV^\xBD]"))
QUANTITY_ROW(B_pureA,
    Batch(Written(AbsorptionConstant("B_pureA", "B", "sqrt(eV)/cm", &Absorption::B_pureA, BP2_ABS_B_PUREA, "absorption.B"),
            kAbsorptionBLine), "pureA absorption constant B",
          "pure A (y=0) abs. const. B[eV^\xBD /cm]", "pure A constant B[eV^\xBD /cm]", "abs cte B [eV^\xBD /cm]"))
QUANTITY_ROW(A_pureB,
    Batch(Written(AbsorptionConstant("A_pureB", "pure B material (y=1), A", "/(cm sqrt(eV))", &Absorption::A_pureB,
                               BP2_ABS_A_PUREB),
            kAbsorptionALine), "pureB absorption constant A",
          "pure B (y=1) abs. const. A[1/cm eV^\xBD]", "pure B constant A[1/cm eV^\xBD]", "abs cte A [1/cm eV^\xBD]"))
QUANTITY_ROW(B_pureB,
    Batch(Written(AbsorptionConstant("B_pureB", "pure B material (y=1), B", "sqrt(eV)/cm", &Absorption::B_pureB,
                               BP2_ABS_B_PUREB),
            kAbsorptionBLine), "pureB absorption constant B",
          "pure B (y=1) abs. const. B[eV^\xBD /cm]", "pure B constant B[eV^\xBD /cm]", "abs cte B [eV^\xBD /cm]"))

// A surface recombination velocity of 0 makes a contact blocking for that carrier.
QUANTITY_ROW(contact_Sn,
    Batch(Written(Contact("Sn", "Sn", "cm/s", FACTOR_VELOCITY, NN, &ContactParameters::Sn, BP2_SN, "sn"),
            kSurfaceVelocityLine), "S_n",
          "Surf. Rec. Vel. Electrons[cm/s]", "Surf. Rec. Vel. Electrons[cm/s]", "surf.rec.vel.elec.[cm/s]"))
QUANTITY_ROW(contact_Sp,
    Batch(Written(Contact("Sp", "Sp", "cm/s", FACTOR_VELOCITY, NN, &ContactParameters::Sp, BP2_SP, "sp"),
            kSurfaceVelocityLine), "S_p",
          "Surf. Rec. Vel. Holes[cm/s]", "Surf. Rec. Vel. Holes[cm/s]", "surf.rec.vel.hole[cm/s]"))
QUANTITY_ROW(contact_Fi_m,
    Batch(Written(Contact("Fi_m", "Fi_m", "eV", 1.0, ANY, &ContactParameters::Fi_m, BP2_WORKFUNCTION, "work"),
            kWorkFunctionLine), "Workfunction",
          "Metal work function[eV]", "Metal work function[eV]", "work function[eV]"))
QUANTITY_ROW(contact_m_e,
    Batch(Written(Contact("m_e", "Relative electron mass", "", 1.0, POS, &ContactParameters::relativeElectronMass,
                    BP2_MASS_E_CONTACT, "tunneling.me"),
            kContactMassLine), "Rel. Mass Elect. at contact",
          "Relative Mass of Electrons", "Relative Mass of Electrons", "rel.mass elec."))
QUANTITY_ROW(contact_m_h,
    Batch(Written(Contact("m_h", "Relative hole mass", "", 1.0, POS, &ContactParameters::relativeHoleMass,
                    BP2_MASS_H_CONTACT, "tunneling.mh"),
            kContactMassLine), "Rel. Mass Holes at contact",
          "Relative Mass of Holes", "Relative Mass of Holes", "rel.mass hole"))
// The wavelength-independent transmission or reflection of a contact's optical filter, a
// fraction; the batch may give its complement instead.
QUANTITY_ROW(contact_filter,
    Keyword(Written(Contact("filter", "filter value", "", 1.0, FRACTION, &ContactParameters::filterValue, BP2_FILTER,
                    "optical.value"),
            kFilterLine), "filter R or T"))
QUANTITY_ROW(contact_filter_complement,
    Keyword(DeviceQuantity{"filter complement", "filter complement", "", 1.0, FRACTION, R::Contact, BP2_FILTER_COMPLEMENT}, "filter (1-T) or (1-R)"))

// Capture cross sections may be 0 one at a time (a level that captures one carrier only);
// the readers and set refuse a level left without any capture on their own.
PROFILE_ROW(defect_Nt, NT, 21, NO_SHORT,
    GradingNamed(Batch(Written(TotalDensity(), kDefectDensityLine), "Nt total",
          "total defect density [1/cm\xB3]", "total defect density [1/cm\xB3]", "Nt (total) [1/cm3]"),
    "defect density Nt(y) or Nt(x)"))
QUANTITY_ROW(defect_sigma_n,
    Batch(Written(Level("sigma_n", "sigma_n", "cm2", FACTOR_CROSS_SECTION, NN, &B::sigma_n, BP3_SIGMA_N,
                  "capture.electron"),
            kCrossSectionLine), "sigma_n",
          "capt. cross sect. electrons[cm\xB2]", "capt. cross sect. electrons[cm\xB2]", "elec. cross sect.[cm2]"))
QUANTITY_ROW(defect_sigma_p,
    Batch(Written(Level("sigma_p", "sigma_p", "cm2", FACTOR_CROSS_SECTION, NN, &B::sigma_p, BP3_SIGMA_P, "capture.hole"),
            kCrossSectionLine), "sigma_p\t",
          "capt. cross sect. holes[cm\xB2]", "capt. cross sect. holes[cm\xB2]", "hole cross sect.[cm2]"))
// The energy of a level from its reference, and the width of a distribution (its peak
// density is the total over this width, so a distribution's width must be more than 0; a
// single level has none and takes 0).
QUANTITY_ROW(defect_Et,
    Keyword(Written(Energy(R::BulkDefect, "Et", "Et", ANY, &EnergyType::Et, BP3_ET, "Et"), kLevelEnergyLine), "energy level Et"))
QUANTITY_ROW(defect_Echar,
    Keyword(Written(WidthOfDistribution(Energy(R::BulkDefect, "Echar", "Ekar", POS, &EnergyType::Ekar, BP3_EKAR, "Echar")),
            kWidthLine), "characteristic energy Ekar"))
// The correlation energy of a defect's two levels; a negative one (negative U) is as real as
// a positive one.
QUANTITY_ROW(defect_Ecor,
    Written(Energy(R::BulkDefect, "Ecor", "Correlation energy", ANY, &EnergyType::Ecor, BP_NONE, nullptr),
            kLevelEnergyLine))
// The optical and charge-state cross sections of a defect, and its older density lines: the
// decay length of an exponential density (divided by), derived from the density profile and
// shown by no editor, and the densities at the two sides.
QUANTITY_ROW(defect_sigma_opt,
    DeviceQuantity{"sigma_opt", "sigma_opt", "cm2", FACTOR_CROSS_SECTION, NN, R::BulkDefect})
QUANTITY_ROW(defect_Lkar,
    Written(NotEdited(Level("Lkar", "Lkar", "um", FACTOR_LENGTH, POS, &B::Lkar)), kOlderLengthLine))
// The model of a level's optical capture cross section of either carrier, 9.3e-21 (Eeff/E0)^2
// / (n m*/m0) sqrt(Eth) (hv - Eth)^(3/2) / hv^3 up to the largest photon energy Emax: the
// refractive index, the mass ratio and Emax are divided by, the field ratio is squared.
QUANTITY_ROW(defect_optical_n_electrons,
    Batch(Written(OpticalCapture("n (electrons)", "optical capture of electrons, n", "", POS, &B::optCaptElectrons,
                           &OpticalCaptureProperties::n, BP3_OPT_N_E),
            kOpticalCaptureLine), "Luckovsky n_e",
          "n (opt. capt. of el.)", "n (opt. capt. of el.)", "n (elec--IPV)"))
QUANTITY_ROW(defect_optical_mass_electrons,
    Batch(Written(OpticalCapture("m*/m0 (electrons)", "optical capture of electrons, m*/m0", "", POS, &B::optCaptElectrons,
                           &OpticalCaptureProperties::mRatio, BP3_OPT_M_E),
            kOpticalCaptureLine), "Luckovsky m_e",
          "eff. mass of el. (opt. capt. of el.) (rel.)", "eff. mass of el. (opt. capt. of el.) (rel.)", "eff. mass elec.(IPV)"))
QUANTITY_ROW(defect_optical_field_electrons,
    Batch(Written(OpticalCapture("Eeff/E0 (electrons)", "optical capture of electrons, Eeff/E0", "", NN,
                           &B::optCaptElectrons, &OpticalCaptureProperties::EeffRatio, BP3_OPT_FIELD_E),
            kOpticalCaptureLine), "Luckovsky eff field ratio_e",
          "eff. field ratio (opt. capt. of el.)", "eff. field ratio (opt. capt. of el.)", "eff. field ratio elec.(IPV)"))
QUANTITY_ROW(defect_optical_Emax_electrons,
    Batch(Written(OpticalCapture("Emax (electrons)", "optical capture of electrons, Emax (eV)", "eV", POS,
                           &B::optCaptElectrons, &OpticalCaptureProperties::Emax, BP3_OPT_CUTOFF_E),
            kOpticalCaptureLine), "Luckovsky cutoff E_e",
          "cut off energy (opt. capt. of el.)[eV]", "cut off energy (opt. capt. of el.)[eV]", "cut off elec(IPV)[eV]"))
QUANTITY_ROW(defect_optical_n_holes,
    Batch(Written(OpticalCapture("n (holes)", "optical capture of holes, n", "", POS, &B::optCaptHoles,
                           &OpticalCaptureProperties::n, BP3_OPT_N_H),
            kOpticalCaptureLine), "Luckovsky n_h",
          "n (opt. capt. of hol.)", "n (opt. capt. of hol.)", "n (hole--IPV)"))
QUANTITY_ROW(defect_optical_mass_holes,
    Batch(Written(OpticalCapture("m*/m0 (holes)", "optical capture of holes, m*/m0", "", POS, &B::optCaptHoles,
                           &OpticalCaptureProperties::mRatio, BP3_OPT_M_H),
            kOpticalCaptureLine), "Luckovsky m_h",
          "eff. mass of hol. (opt. capt. of hol.) (rel.)", "eff. mass of hol. (opt. capt. of hol.) (rel.)", "eff. mass hole(IPV)"))
QUANTITY_ROW(defect_optical_field_holes,
    Batch(Written(OpticalCapture("Eeff/E0 (holes)", "optical capture of holes, Eeff/E0", "", NN, &B::optCaptHoles,
                           &OpticalCaptureProperties::EeffRatio, BP3_OPT_FIELD_H),
            kOpticalCaptureLine), "Luckovsky eff field ratio_h",
          "eff. field ratio (opt. capt. of hol.)", "eff. field ratio (opt. capt. of hol.)", "eff. field ratio hole(IPV)"))
QUANTITY_ROW(defect_optical_Emax_holes,
    Batch(Written(OpticalCapture("Emax (holes)", "optical capture of holes, Emax (eV)", "eV", POS, &B::optCaptHoles,
                           &OpticalCaptureProperties::Emax, BP3_OPT_CUTOFF_H),
            kOpticalCaptureLine), "Luckovsky cutoff E_h",
          "cut off energy (opt. capt. of hol.)[eV]", "cut off energy (opt. capt. of hol.)[eV]", "cut off hole(IPV)[eV]"))
QUANTITY_ROW(defect_Nleft,
    Written(Level("Nleft", "Nleft", "/cm3", FACTOR_DENSITY, NN, &B::Nleft), kOlderDensityLine))
QUANTITY_ROW(defect_Nright,
    Written(Level("Nright", "Nright", "/cm3", FACTOR_DENSITY, NN, &B::Nright), kOlderDensityLine))

QUANTITY_ROW(meta_Ntotal,
    Batch(Written(TransitionDensity(), kTransitionDensityLine), "Meta Nt total",
          "total metastable defect density [1/cm\xB3]", "total metastable defect density [1/cm\xB3]", "meta defect density[1/cm3]"))
QUANTITY_ROW(meta_sigma_acc_n,
    Written(Transition("sigma_acc_n", "sigma_acc_n", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_acc_n),
            kCrossSectionLine))
QUANTITY_ROW(meta_sigma_acc_p,
    Written(Transition("sigma_acc_p", "sigma_acc_p", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_acc_p),
            kCrossSectionLine))
QUANTITY_ROW(meta_sigma_don_n,
    Written(Transition("sigma_don_n", "sigma_don_n", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_don_n),
            kCrossSectionLine))
QUANTITY_ROW(meta_sigma_don_p,
    Written(Transition("sigma_don_p", "sigma_don_p", "cm2", FACTOR_CROSS_SECTION, NN, &T::sigma_don_p),
            kCrossSectionLine))
// The activation energies of the transition's processes and the attempt frequency.
QUANTITY_ROW(meta_E_EE,
    Batch(Written(Transition("E_EE", "Eact_EE", "eV", 1.0, ANY, &T::Eact_EE, BP3_META_E_EE, "E_EE"), kActivationEnergyLine), "Meta E EE",
          "E (EE) [eV]", "E (EE) [eV]", "E (EE) [eV]"))
QUANTITY_ROW(meta_E_HC,
    Batch(Written(Transition("E_HC", "Eact_HC", "eV", 1.0, ANY, &T::Eact_HC, BP3_META_E_HC, "E_HC"), kActivationEnergyLine), "Meta E HC",
          "E (HC) [eV]", "E (HC) [eV]", "E (HC) [eV]"))
QUANTITY_ROW(meta_E_EC,
    Batch(Written(Transition("E_EC", "Eact_EC", "eV", 1.0, ANY, &T::Eact_EC, BP3_META_E_EC, "E_EC"), kActivationEnergyLine), "Meta E EC",
          "E (EC) [eV]", "E (EC) [eV]", "E (EC) [eV]"))
QUANTITY_ROW(meta_E_HE,
    Batch(Written(Transition("E_HE", "Eact_HE", "eV", 1.0, ANY, &T::Eact_HE, BP3_META_E_HE, "E_HE"), kActivationEnergyLine), "Meta E HE",
          "E (HE) [eV]", "E (HE) [eV]", "E (HE) [eV]"))
QUANTITY_ROW(meta_E_TR,
    Batch(Written(Transition("E_TR", "Eact_TR", "eV", 1.0, ANY, &T::Eact_TR, BP3_META_E_TR, "E_TR"), kActivationEnergyLine), "Meta E TR",
          "E (TR) [eV]", "E (TR) [eV]", "E (TR) [eV]"))
QUANTITY_ROW(meta_PhononFrequency,
    Written(Transition("PhononFrequency", "Phonon frequency", "Hz", 1.0, POS, &T::PhononFrequency), kFrequencyLine))
// The fraction of the transition's defects in the acceptor configuration at the start.
QUANTITY_ROW(meta_initialacceptorconfiguration,
    Written(Transition("initialacceptorconfiguration", "initialacceptorconfiguration", "", 1.0, FRACTION,
                       &T::initialacceptorconfiguration),
            kInitialFractionLine))

// An interface defect's density is a sheet density, given as its peak (N) or its total. Its
// cross sections are held for either side; set and the batch give both sides one value and
// read the right side back.
QUANTITY_ROW(ifdefect_N,
    Batch(Written(IfDefect("N", "N", "/cm2", FACTOR_SHEET_DENSITY, NN, &I::N, BP3_IF_NT_PEAK, "Npeak"), kSheetDensityLine), "IF Nt peak",
          "peak defect density [1/cm\xB2 eV]", "peak defect density [1/cm\xB2" "eV]", "peak density [1/cm\xB2" "eV]"))
QUANTITY_ROW(ifdefect_sigma_n,
    Written(IfDefect("sigma_n", "sigma_nleft", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_nleft),
            kInterfaceCrossSectionLine))
QUANTITY_ROW(ifdefect_sigma_p,
    Written(IfDefect("sigma_p", "sigma_pleft", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_pleft),
            kInterfaceCrossSectionLine))
QUANTITY_ROW(ifdefect_sigma_nright,
    Batch(Written(IfDefect("sigma_nright", "sigma_nright", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_nright,
                     BP3_IF_SIGMA_N, "capture.electron"),
            kInterfaceCrossSectionLine), "IF sigma_n",
          "capt. cross sect. electrons [cm\xB2]", "capt. cross sect. electrons[cm\xB2]", "elec. cross sect.[cm2]"))
QUANTITY_ROW(ifdefect_sigma_pright,
    Batch(Written(IfDefect("sigma_pright", "sigma_pright", "cm2", FACTOR_CROSS_SECTION, NN, &I::sigma_pright,
                     BP3_IF_SIGMA_P, "capture.hole"),
            kInterfaceCrossSectionLine), "IF sigma_p\t",
          "capt. cross sect. holes [cm\xB2]", "capt. cross sect. holes[cm\xB2]", "hole cross sect.[cm2]"))
QUANTITY_ROW(ifdefect_Ntotal,
    Batch(IfDefect("Ntotal", "Ntot", "/cm2", FACTOR_SHEET_DENSITY, NN, &I::Ntot, BP3_IF_NT_TOTAL, "Ntotal"), "IF Nt total",
          "total defect density [1/cm\xB2]", "total density [1/cm\xB2]", "total density [1/cm2]"))
QUANTITY_ROW(ifdefect_Et,
    Keyword(Written(Energy(R::InterfaceDefect, "Et", "Et", ANY, &EnergyType::Et, BP3_IF_ET, "Et"), kInterfaceEnergyLine), "IF energylevel Et"))
QUANTITY_ROW(ifdefect_Echar,
    Keyword(Written(WidthOfDistribution(
                Energy(R::InterfaceDefect, "Echar", "Ekar", POS, &EnergyType::Ekar, BP3_IF_EKAR, "Echar")),
            kInterfaceEnergyLine), "IF characteristic energy Ekar"))
QUANTITY_ROW(ifdefect_m_e,
    Batch(Written(IfDefect("m_e", "Relative electron mass", "", 1.0, POS, &I::relativeElectronMass, BP3_IF_M_E,
                     "tunneling.me"),
            kInterfaceMassLine), "m_e",
          "Relative Mass of Electrons", "Relative Mass of Electrons", "rel.mass elec."))
QUANTITY_ROW(ifdefect_m_h,
    Batch(Written(IfDefect("m_h", "Relative hole mass", "", 1.0, POS, &I::relativeHoleMass, BP3_IF_M_H, "tunneling.mh"),
            kInterfaceMassLine), "m_h",
          "Relative Mass of Holes", "Relative Mass of Holes", "rel.mass hole"))

QUANTITY_ROW(interface_m_e,
    Batch(Written(Interface("m_e", "Relative electron mass", &InterfaceParameters::relativeElectronMass, BP2_MASS_E_IF,
                      "IBtunneling.me"),
            kInterfaceMassLine), "Rel. Mass Electrons at IF",
          "Relative Mass of Electrons", "Relative Mass of Electrons", "rel.mass elec."))
QUANTITY_ROW(interface_m_h,
    Batch(Written(Interface("m_h", "Relative hole mass", &InterfaceParameters::relativeHoleMass, BP2_MASS_H_IF,
                      "IBtunneling.mh"),
            kInterfaceMassLine), "Rel. Mass Holes at IF",
          "Relative Mass of Holes", "Relative Mass of Holes", "rel.mass hole"))

// The working point; the batch keeps per cm2 where the working point keeps per m2.
QUANTITY_ROW(wp_T,
    Batch(Working("T", "temperature", "K", 1.0, ValueRange::Temperature, &WorkPoint::temperature, BP1_TEMPERATURE), "T",
          "T [K]", "temperature [K]", "temperature [K]"))
QUANTITY_ROW(wp_V,
    Batch(Working("V", "voltage", "V", 1.0, ValueRange::Bias, &WorkPoint::voltage, BP1_VOLTAGE), "V",
          "V [V] (for C-f and QE)", "voltage [V]", "voltage [V]"))
QUANTITY_ROW(wp_f,
    Batch(Working("f", "frequency", "Hz", 1.0, ValueRange::Frequency, &WorkPoint::frequency, BP1_FREQUENCY), "f",
          "f [Hz] (for CV)", "frequency [Hz]", "frequency [Hz]"))
QUANTITY_ROW(wp_Rs,
    Batch(Written(Working("Rs", "Rs [Ohm.m2]", "Ohm.cm2", kSquareCentimetreToSquareMetre, NN,
                    &WorkPoint::seriesResistance, BP1_RS),
            kWorkingPointLine), "Rs",
          "Rs [Ohm.cm2]", "Rs [Ohm.cm2]", "Rs [Ohm.cm2]"))
QUANTITY_ROW(wp_Gsh,
    Batch(Written(Working("Gsh", "Gsh [S/m2]", "S/cm2", kPerSquareCentimetreToPerSquareMetre, NN,
                    &WorkPoint::shuntConductance, BP1_GSH),
            kWorkingPointLine), "Gsh",
          "Gsh [S/cm2]", "Gsh [S/cm2]", "Gsh [S/cm2]"))
// The shunt as a resistance, which the action panel keeps as the inverse of the conductance.
QUANTITY_ROW(wp_Rsh,
    Batch(Working("Rsh", "Rsh", "Ohm.cm2", kSquareCentimetreToSquareMetre, NN, nullptr, BP1_RSH), "Rsh",
          "Rsh [Ohm.cm2]", "Rsh [Ohm.cm2]", "Rsh [Ohm.cm2]"))
// The internal reflection at the front of the cell and its complement, the transmission.
QUANTITY_ROW(wp_Rfront,
    Batch(Written(Working("Rfront", "internal Rfront", "", 1.0, FRACTION, nullptr, BP1_RFRONT), kFrontReflectionLine), "internal Rfront",
          "internal reflectance at front", "internal reflectance", "internal reflectance"))
QUANTITY_ROW(wp_Tfront,
    Batch(Written(Working("Tfront", "internal Tfront", "", 1.0, FRACTION, nullptr, BP1_TFRONT), kFrontTransmissionLine), "internal Tfront",
          "internal transmission at front", "internal transmission", "internal transmission"))

#ifdef QUANTITY_ROWS_PLAIN_PROFILE_ROW
#undef PROFILE_ROW
#undef QUANTITY_ROWS_PLAIN_PROFILE_ROW
#endif
