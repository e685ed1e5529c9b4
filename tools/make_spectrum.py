#!/usr/bin/env python3
"""Turn a column of the ASTM G173-03 reference spectra into a spectrum file.

A spectrum file holds one line per wavelength: the wavelength in nm and the
light power in W/m^2 carried by that wavelength's bin.  An inner point's bin
runs from the midpoint with its lower neighbour to the midpoint with its upper
neighbour; the first and last points have half bins.  The sum of the powers is
therefore the trapezoidal integral of the spectral irradiance.

usage: make_spectrum.py ASTMG173.csv COLUMN OUTPUT TITLE
       COLUMN is 1 (extraterrestrial), 2 (global tilt) or 3 (direct).
"""
import csv
import sys


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    source, column, output, title = argv[1], int(argv[2]), argv[3], argv[4]
    wl, irr = [], []
    with open(source, newline="") as f:
        for row in csv.reader(f):
            try:
                w, e = float(row[0]), float(row[column])
            except (ValueError, IndexError):
                continue
            wl.append(w)
            irr.append(e)
    if len(wl) < 2:
        sys.exit("no data in " + source)
    n = len(wl)
    power = []
    for i in range(n):
        upper = wl[i + 1] if i < n - 1 else wl[i]
        lower = wl[i - 1] if i > 0 else wl[i]
        power.append(irr[i] * 0.5 * (upper - lower))
    with open(output, "w", newline="\n") as f:
        f.write(title + "\n")
        f.write("made from the ASTM G173-03 reference spectra (%s column)\n"
                % ["", "extraterrestrial", "global tilt", "direct"][column])
        f.write("wavelength (nm)  power in the bin of the wavelength (W/m2)\n")
        f.write("total power %.3f W/m2\n" % sum(power))
        for w, p in zip(wl, power):
            f.write("%g\t%.6e\n" % (w, p))


if __name__ == "__main__":
    main(sys.argv)
