// The full bulk recombination sum of a solved state: 1000 mesh points, one layer holding a
// defect of four levels (the chain of charge states) or of one level (its closed form) with a
// Gaussian energy distribution of seven points, plus radiative and Auger terms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/defects.h"
#include "physics/recombination_bulk.h"

namespace {

// A state written in by hand rather than solved, in normalised values. cv holds a plain pointer to
// cp, so the two must live together; cp is declared first and is therefore destroyed last.
struct State {
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();

    explicit State(int levels) {
        constexpr int N = MAX_MESH_POINTS, energies = 7;
        cv->cp = cp.get();
        cp->number_of_layers = 1;
        cp->defectdiscretisations = energies;
        SizeMesh(cv->mesh, N);
        SizeToMesh(*cv);
        cv->mesh.first_point[0] = 0;
        cv->mesh.last_point[0] = N - 1;
        cv->u0 = cv->v0 = 1.0;
        for (int i = 0; i < N; ++i) {
            // Runs from -5 at the first point to just under 5 at the last. The two exponentials
            // stored below must stay those of this same psi.
            const double psi = 10.0 * (i / double(N) - 0.5);
            cv->psi[i] = psi;
            cv->exp_psi[i] = std::exp(psi);
            cv->exp_min_psi[i] = std::exp(-psi);
            cv->u[i] = 3.0;
            cv->v[i] = 2.0;
            cv->mat.n_coef_x[i] = cv->mat.p_coef_x[i] = 1e-4;
            cv->mat.K_rad_x[i] = 1.0;
            cv->mat.c_n_auger_x[i] = cv->mat.c_p_auger_x[i] = 1e-3;
        }
        cp->srhteller[0] = 1;
        for (int k = 0; k < levels; ++k) {
            auto& par = cp->srh[0][0][k];
            par.numberOfLevels = levels;
            // Only the first level carries the defect's type, the others hold 0; each energy
            // record below copies the value of its level.
            par.aard = k == 0 ? DEFLEVTYPE_2PLUS_PLUS : 0;
            par.energy.distribution = ENERGYDISTR_GAUSS;
            auto& records = cv->rdata[0][0][k];
            records.assign(energies, RecData{});
            for (int m = 0; m < energies; ++m) {
                RecData& r = records[m];
                r.n_levels = levels;
                r.aard = par.aard;
                for (PointValues* a : {&r.Nt, &r.c_n, &r.c_p, &r.e_n, &r.e_p}) a->resize(N);
                // For four levels g is 4, 3/2, 2/3 and 1/4 in turn; for a single level it is 1.
                const double g = double(levels - k) / double(k + 1);
                // Spreads the levels a decade apart and the energies 0.3 decade apart, from 1e-8
                // (k = 0, m = 0) to about 6.3e-4 (k = 3, m = 6).
                const double n1 = 1e-8 * std::pow(10.0, k + 0.3 * m);
                for (int i = 0; i < N; ++i) {
                    r.Nt[i] = 1.0;
                    r.c_n[i] = 1.0;
                    r.c_p[i] = 0.5;
                    // g and n1 cancel in the product e_n * e_p, which is c_n * c_p * 1e-8 = 5e-9
                    // for every level and energy. The 1e-8 equals n_coef_x * p_coef_x, so changing
                    // those coefficients means changing it here and in n1 too.
                    r.e_n[i] = r.c_n[i] * n1 / g;
                    r.e_p[i] = r.c_p[i] * g * 1e-8 / n1;
                }
                r.f_t.assign(N, 0.5);
                r.een_min_f_t.assign(N, 0.5);
                r.g_n_max.assign(N, 0.0);
                r.g_p_max.assign(N, 0.0);
            }
        }
        for (int m = 0; m < energies; ++m) cp->srh_energy_axis[0][0][0].dE[m] = 0.05;
    }
};

void BM_BulkRecombinationSum(benchmark::State& s) {
    // Built once per call, outside the timed loop; each pass then sums over the same state.
    State st(int(s.range(0)));
    for (auto _ : s) {
        totale_rdcbijdrage_multilevel(*st.cv);
        benchmark::DoNotOptimize(st.cv->rec_total.R[500]);
    }
    s.SetItemsProcessed(s.iterations() * MAX_MESH_POINTS);
}
// The argument is the number of levels: 4 times the chain of charge states, 1 the closed form.
BENCHMARK(BM_BulkRecombinationSum)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
