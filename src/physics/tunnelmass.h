// The one rule by which every tunnelling mechanism combines two relative effective masses.
#pragma once

// mode (the TunnelMassChoice setting): 0 the smaller, 1 the larger, 2 the arithmetic mean,
// 3 the geometric mean, 4 the reduced mass; any other value as 0.
double ChooseTunnelMass(double m1, double m2, int mode);
