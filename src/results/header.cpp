/*
 * Writes the text that precedes saved results: what was simulated, from which files, and under
 * which light, temperature, voltage and sign convention, followed on request by the batch or fit
 * parameters. The conditions come from the present working point or from the copy in a
 * simulation's list element; either is first brought into one local WorkPoint, so most later lines
 * are common to both. Output goes line by line to the handle the caller passes. A separate helper
 * builds placeholder rows that depend on the global ActionListMode.
 */
#include "results/header.h"

#include <algorithm>
#include <cmath>

#include "results/panelhandles.h"
#include "model/version.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/records.h"
#include "model/remarks.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/currents.h"
#include "results/resultout.h"
#include "model/globals.h"
#include "panel_ids.h"

// Printed as the calculation time in headers of the working point, which have no list element to
// take a time stamp from.
std::string LastWorkPointSimulationDate;

namespace {

// Indexed directly by the header type, so the order is fixed: a title inserted in the middle would
// shift those after it to the wrong type.
const char* const kHeaderTitles[] = {
    "Simulation of energy band diagrammes",
    "Simulation of generation - recombination profiles",
    "Simulation of ac-band diagrammes at the dc-working point",
    "Simulation of I-V curves",
    "Simulation of C-V curves",
    "Simulation of C-f curves",
    "Simulation of QE curves",
    "Simulation of Occupation probability of deep defects",
    "Simulation of general properties in a batch",
    "Simulation of interface properties in a batch",
    "Simulation of Admittance Spectroscopy",
    "Grading data during simulation",
    "Curve fitting results",
};

void Line(int handle, const std::string& text) { ResultWriteLine(handle, text); }

std::string Num(const char* item, double value) { return ResultNumber(item, value); }

}  // namespace

// With fromWorkPoint set, element may be null, as each later use of it is guarded by that flag.
// Otherwise a null element is reported before anything has been written.
void WriteOutputHeader(int handle, const DataListElement* element, int type, short withBatchInfo,
                       short fromWorkPoint) {
    WorkPoint w;
    if (fromWorkPoint) {
        w = wp;
    } else {
        if (!element) {
            VORNAErrorMessage("Function WriteOutputHeader():", "No simulation list was found!");
            return;
        }
        w = element->workpoint;
    }

    Line(handle, VERSION);
    // A type outside the table gives a header without a title line; the rest is still written.
    if (type >= 0 && type < static_cast<int>(std::size(kHeaderTitles))) Line(handle, kHeaderTitles[type]);
    if (type == HEADER_ADMITTANCE) {
        double frequency = 0.0;
        // This frequency is read from the panel control when the header is written; it is not part
        // of w.
        GetCtrlVal(PanelHandle(PanelId::AS), PANEL_AS_NU0, &frequency);
        Line(handle, "Attempt to escape frequency (Hz):\t " + Num("%f[w16p8e2]", frequency));
    }

    if (!fromWorkPoint) {
        // The first match wins: a recorded element is named a recording even if it has batch
        // parameters too, and a batch goes before a fit. The fit step counts from 0 and is printed
        // from 1, so step 0 of 5 reads "1 of 5"; the batch step is printed as stored.
        if (element->recorded == 1)
            Line(handle, "Results of a batch recording");
        else if (element->nbp > 0 || element->deffilebatch == 1)
            Line(handle, Fmt("Batch simulation #\t%i\tstep\t%i\tof\t%i", element->simulationnumber,
                             element->batchstep, element->batchsteps));
        else if (element->nfitpara > 0)
            Line(handle, Fmt("Curve fitting simulation #\t%i\tstep\t%i\tof\t%i", element->simulationnumber,
                             element->fitstep + 1, element->fitsteps));
        else
            Line(handle, Fmt("Single shot simulation #\t%i", element->simulationnumber));
        Line(handle, "Calculation started : \t" + element->timestamp);
    } else {
        Line(handle, "Workpoint calculation: \t" + LastWorkPointSimulationDate);
    }
    Line(handle, "");

    Line(handle, "problem definition file :\t" + w.problemname);
    {
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        // Date and time are looked up by file name at the moment of writing, not taken from the
        // stored working point.
        GetVORNAFileDate(w.problemname, month, day, year);
        GetVORNAFileTime(w.problemname, hours, minutes, seconds);
        Line(handle, "last saved: \t" + FormatDateLong(day, month, year, hours, minutes, seconds));
    }
    Line(handle, "");

    if (w.dark == 1) {
        Line(handle, "Calculation in dark");
    } else {
        Line(handle, "Calculation under illumination");
        if (w.generationFromFile == 1) {
            Line(handle, "Optical generation data G(x) read from file:");
            Line(handle, "Input file with G(x) data :\t");
            Line(handle, w.generationFile + "  last saved: \t" + FileDateText(w.generationFile, false));
            Line(handle, "Transmission of attenuation filter:\t" + Num("%f[w12p4e2]", w.attenuation) + "\t%");
            // The ideal light current the results were computed with: an element's is the one its
            // collection efficiency used (its I-V sweep stores it); the working point's is that of
            // the generation on the mesh of the present solved state.
            const double ideal = fromWorkPoint
                                     ? FileIdealLightCurrent(generatieparameters.idealLightCurrent, w.attenuation)
                                     : w.genFilePower;
            Line(handle, "Ideal light current from optical generation\t" + Num("%f[w10p4]", ideal) + "\tmA/cm2");
            // The attenuation is a percentage, hence the 0.01: a transmission of 25 % leaves 10 of
            // an ideal 40 mA/cm2.
            Line(handle, "Ideal light current after attenuation\t" + Num("%f[w10p4]", 0.01 * w.attenuation * ideal) +
                             "\tmA/cm2");
        } else {
            Line(handle, "Optical generation from internal VORNA calculation");
            Line(handle, w.illuminatedFrom == 1 ? "Illumination from the right" : "Illumination from the left");
            Line(handle, "spectrum file :\t");
            Line(handle, w.spectrumFile + "  last saved: \t" + FileDateText(w.spectrumFile, true));
            if (w.cutoffOn == 1) {
                Line(handle, "Spectrum cut-off applied\t");
                Line(handle, "short wavelength cut-off\t" + Num("%f[w8p2]", w.cutoffShort) + "\tnm");
                Line(handle, "long  wavelength cut-off\t" + Num("%f[w8p2]", w.cutoffLong) + "\tnm");
            }
            Line(handle, "Neutral density filter: ND\t" + Num("%f[w8p4]", w.neutralDensity));
            // The density is a power of ten: ND 2 transmits 0.01. Unlike the attenuation of a
            // generation file, this is printed as a fraction and not in percent.
            Line(handle, "Transmission of ND filter:\t" + Num("%f[w12p4e2]", std::pow(10.0, -w.neutralDensity)));
            // The powers are held in W/m2, and 0.1 turns them into mW/cm2: 1000 becomes 100.
            Line(handle, "Power from spectrum:\t" + Num("%f[w10p4]", 0.1 * w.lampPower) + "\tmW/cm2");
            if (w.cutoffOn == 1)
                Line(handle, "Power after cut-off filters\t" + Num("%f[w10p4]", 0.1 * w.powerAfterCutoff) + "\tmW/cm2");
            Line(handle, "Incident power on solar cell structure\t" + Num("%f[w10p4]", 0.1 * w.powerInCell) +
                             "\tmW/cm2");
        }
    }
    Line(handle, "");

    Line(handle, "Working point conditions");
    Line(handle, "Temperature\t" + Num("%f[w8p2]", w.temperature) + "\tK");
    // The sign follows the voltage convention of the cell: a stored 0.5 with sign -1 is printed as
    // -0.5, as in the text of the generation panel.
    Line(handle, "Workpoint bias voltage\t" + Num("%f[w10p4]", w.voltage * zonnecel.voltageSign) + "\tVolt");
    Line(handle, "Frequency\t" + Num("%f[w12p4e2]", w.frequency) + "\tHz");
    Line(handle, "");

    if (w.referencesShown == 1) {
        const bool right = w.voltageAppliedTo == 1;
        Line(handle, right ? "Voltage reference convention: voltage referred to left contact, voltage V applied to "
                             "right contact"
                           : "Voltage reference convention: voltage referred to right contact, voltage V applied "
                             "to left contact");
        // The current is described at the contact to which V is applied, so this side must follow
        // the voltage convention above.
        const char* side = right ? "right" : "left";
        // The sign of the power follows from the current direction. With current counted on
        // entering, 0.5 V and -30 mA/cm2 mean 15 mW/cm2 generated; counted on leaving, the same
        // state has +30 mA/cm2 and the formula loses its minus.
        if (w.cellReference == 1)
            Line(handle, Fmt("Current reference convention: current positive when entering the %s contact\n"
                             "Power generated by the cell: = -V*I; power consumed by the cell = +V*I",
                             side));
        else
            Line(handle, Fmt("Current reference convention: current positive when leaving the %s contact\n"
                             "Power generated by the cell: = +V*I; power consumed by the cell = -V*I",
                             side));
    }
    Line(handle, "");

    if (withBatchInfo && !fromWorkPoint) WriteBatchInfo(handle, element);
}

// Writes one block at most: batch parameters take precedence and return before the fit is looked
// at. An element with neither, or a null one, writes nothing.
void WriteBatchInfo(int handle, const DataListElement* e)
{
    if (e == nullptr) return;
    // The stored count is capped at the array size before it serves as a loop bound.
    const int rows = std::min(e->nbp, MAX_BATCH_PARAMETERS);
    // A batch from a definition file gets its block even when it has no parameter rows of its own.
    if (rows > 0 || e->deffilebatch == 1) {
        ResultWriteLine(handle, "**Batch parameters**");
        if (e->deffilebatch == 1) ResultWriteLine(handle, "Definition file:\t" + e->deffilename);
        for (int i = 0; i < rows; ++i) ResultWriteLine(handle, e->batchparastrings[i]);
        ResultWriteLine(handle, "");
        return;
    }
    const int fits = std::min(e->nfitpara, MAX_FIT_PARAMETERS);
    if (fits > 0) {
        ResultWriteLine(handle, "**Curve fitting parameters**");
        for (int i = 0; i < fits; ++i) ResultWriteLine(handle, e->fitparastrings[i]);
        ResultWriteLine(handle, e->fitmeasurementfile);
        // A fixed parameter is mentioned only inside the fit block, so without fit parameters it
        // does not appear.
        if (e->fixedpara == 1) {
            ResultWriteLine(handle, "**Fixed parameter for this measurement**");
            ResultWriteLine(handle, e->fixedparastring);
        }
        ResultWriteLine(handle, "");
    }
}

std::string FillerRow(int columns) {
    // Modes other than 1 and 2 have no filler; they give an empty string, as does a column count
    // of 0 or less.
    const char* field = ActionListMode == 1 ? "0.0" : ActionListMode == 2 ? " " : nullptr;
    if (!field || columns <= 0) return {};
    // The first field is set before the loop, so tabs stand only between fields: three columns in
    // mode 1 give 0.0, tab, 0.0, tab, 0.0, and the caller has to add any separator that follows.
    std::string row = field;
    for (int c = 1; c < columns; ++c) {
        row += '\t';
        row += field;
    }
    return row;
}
