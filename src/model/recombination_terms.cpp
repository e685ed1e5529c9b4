#include "model/recombination_terms.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/samebits.h"

namespace {

using PointField = RecDCTerms::PointArray RecDCTerms::*;
constexpr PointField kAllBulk[] = {&RecDCTerms::Q,   &RecDCTerms::Q_psi, &RecDCTerms::Q_u,
                                   &RecDCTerms::Q_v, &RecDCTerms::R,     &RecDCTerms::R_psi,
                                   &RecDCTerms::R_u, &RecDCTerms::R_v};

using IfField = IFRDCTerms::InterfaceArray IFRDCTerms::*;
constexpr IfField kAllInterface[] = {
    &IFRDCTerms::Q_if,        &IFRDCTerms::Q_if_psi,    &IFRDCTerms::Rn_left,
    &IFRDCTerms::Rn_left_tot, &IFRDCTerms::Rn_left_uL,  &IFRDCTerms::Rn_left_uR,
    &IFRDCTerms::Rn_right,    &IFRDCTerms::Rn_right_tot, &IFRDCTerms::Rn_right_uL,
    &IFRDCTerms::Rn_right_uR, &IFRDCTerms::Rp_left,     &IFRDCTerms::Rp_left_tot,
    &IFRDCTerms::Rp_left_vL,  &IFRDCTerms::Rp_left_vR,  &IFRDCTerms::Rp_right,
    &IFRDCTerms::Rp_right_tot, &IFRDCTerms::Rp_right_vL, &IFRDCTerms::Rp_right_vR,
    &IFRDCTerms::Rn_left_vL,  &IFRDCTerms::Rn_left_vR,  &IFRDCTerms::Rn_right_vL,
    &IFRDCTerms::Rn_right_vR, &IFRDCTerms::Rp_left_uL,  &IFRDCTerms::Rp_left_uR,
    &IFRDCTerms::Rp_right_uL, &IFRDCTerms::Rp_right_uR, &IFRDCTerms::Q_if_uL,
    &IFRDCTerms::Q_if_uR,     &IFRDCTerms::Q_if_vL,     &IFRDCTerms::Q_if_vR};
static_assert(std::size(kAllInterface) == 30);

using IntervalField = IFRDCTerms::IntervalArray IFRDCTerms::*;
constexpr IntervalField kAllIntervals[] = {&IFRDCTerms::jn_trap, &IFRDCTerms::jp_trap};

int pointCount(int count) { return std::clamp(count, 0, kRecTermPoints); }
int interfaceCount(int layers) { return std::clamp(layers - 1, 0, kRecTermInterfaces); }
int intervalCount(int count) { return std::clamp(count - 1, 0, kRecTermIntervals); }

// Applies op(dst[i], a[i], b[i]) over the touched entries of every interface array.
template <class Op>
void forInterfaceEntries(const IFRDCTerms& a, const IFRDCTerms& b, IFRDCTerms& dst, int layers,
                         int count, Op op) {
    const int ni = interfaceCount(layers);
    for (IfField f : kAllInterface)
        for (int k = 0; k < ni; ++k) (dst.*f)[k] = op((a.*f)[k], (b.*f)[k]);
    const int nk = intervalCount(count);
    for (IntervalField f : kAllIntervals)
        for (int k = 0; k < nk; ++k) (dst.*f)[k] = op((a.*f)[k], (b.*f)[k]);
}

// Entries 0..N-1 of every interface table cleared. A clear of a count known when compiling is a few
// plain stores; one of a count known only when running is a call of the library's memset for each
// table, an entry or two each time, which costs several times more.
template <int N>
void clearInterfaces(IFRDCTerms& terms) {
#pragma GCC unroll 32
    for (IfField f : kAllInterface) std::fill_n((terms.*f).data(), N, 0.0);
}

template <int... N>
constexpr std::array<void (*)(IFRDCTerms&), sizeof...(N)> clearsOf(std::integer_sequence<int, N...>) {
    return {clearInterfaces<N>...};
}

// The clear of each count of interfaces, 0 to the capacity.
constexpr auto kClearInterfaces = clearsOf(std::make_integer_sequence<int, kRecTermInterfaces + 1>{});

}  // namespace

RecDCTerms& RecDCTerms::operator=(const RecDCTerms& other) {
    if (this == &other) return *this;
    // Past both reaches both records hold +0.
    const int n = std::max(reached, other.reached);
    for (PointField f : kAllBulk) std::copy_n((other.*f).begin(), n, (this->*f).begin());
    reached = other.reached;
    return *this;
}

void RecDCTerms::Reach(int count) { reached = std::max(reached, std::clamp(count, 0, kRecTermPoints)); }

void rec_dc_initialisatie(RecDCTerms& terms, int count) {
    const int n = pointCount(count);
    terms.Reach(n);
    for (PointField f : kAllBulk) std::fill_n((terms.*f).begin(), n, 0.0);
}

void tel_dc_termen_op(const RecDCTerms& a, const RecDCTerms& b, RecDCTerms& sum, int count) {
    const int n = pointCount(count);
    sum.Reach(n);
    for (PointField f : kAllBulk)
        for (int i = 0; i < n; ++i) (sum.*f)[i] = (a.*f)[i] + (b.*f)[i];
}

void maal_dc_termen(double factor, const RecDCTerms& a, RecDCTerms& product, int count) {
    const int n = pointCount(count);
    product.Reach(n);
    for (PointField f : kAllBulk)
        for (int i = 0; i < n; ++i) (product.*f)[i] = factor * (a.*f)[i];
}

void nulbijdrage(RecDCTerms& terms, int count) {
    const int n = pointCount(count);
    terms.Reach(n);
    for (PointField f : {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::R, &RecDCTerms::R_psi,
                         &RecDCTerms::R_u, &RecDCTerms::R_v})
        std::fill_n((terms.*f).begin(), n, 0.0);
}

void ifr_dc_initialisatie(IFRDCTerms& terms, int layers, int count) {
    // An interface table holds a few entries: writing them costs no more than reading them, while
    // the interval tables run the length of the mesh and are written only where they hold something.
    kClearInterfaces[interfaceCount(layers)](terms);
    const int nk = intervalCount(count);
    for (IntervalField f : kAllIntervals) ClearUnlessClear((terms.*f).data(), nk);
}

void tel_ifrdcbijdragen_op(const IFRDCTerms& a, const IFRDCTerms& b, IFRDCTerms& sum, int layers,
                           int count) {
    forInterfaceEntries(a, b, sum, layers, count, [](double x, double y) { return x + y; });
}

void maal_ifrdcbijdrage(double factor, const IFRDCTerms& a, IFRDCTerms& product, int layers,
                        int count) {
    forInterfaceEntries(a, a, product, layers, count,
                        [factor](double x, double) { return factor * x; });
}
