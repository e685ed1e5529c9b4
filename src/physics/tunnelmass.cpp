#include "physics/tunnelmass.h"

#include <cmath>

double ChooseTunnelMass(double m1, double m2, int mode)
{
    switch (mode) {
    case 1:
        return m2 >= m1 ? m2 : m1;
    case 2:
        return 0.5 * (m1 + m2);
    case 3:
        // Masses are positive; a non-positive product has no geometric mean, take the smaller.
        return m1 * m2 > 0.0 ? std::sqrt(m1 * m2) : (m2 >= m1 ? m1 : m2);
    case 4:
        return (m1 + m2) != 0.0 ? m1 * m2 / (m1 + m2) : 0.0;
    default:
        return m2 >= m1 ? m1 : m2;
    }
}
