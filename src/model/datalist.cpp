/*
 * Keeps the simulation results as a singly linked list on the heap, reached through global
 * pointers to its first and current elements. A new result is first appended, which makes it
 * current, and then initialised with its settings, time stamp and "unset" markers. Elements stay
 * allocated until the whole list is cleared, which invalidates pointers to them held elsewhere.
 */
#include "model/datalist.h"

#include <fmt/core.h>

#include "platform/util.h"
#include "model/globals.h"

DataListElement* pointer_naar_eerste = nullptr;
DataListElement* pointer_naar_huidige = nullptr;
DataListElement* pointer_naar_curvefit_datalist = nullptr;

// Only minutes and seconds are padded: 5, 3, 2024, 9, 7, 4 gives "5-3-2024 at 9:07:04". An
// ordinary date needs at most 22 characters, so the cut at 30 acts only on out-of-range numbers.
std::string DataListTimeStamp(int day, int month, int year, int hours, int minutes, int seconds)
{
    std::string stamp = fmt::format("{}-{}-{} at {}:{:02d}:{:02d}", day, month, year, hours, minutes, seconds);
    if (stamp.size() > 30) {
        stamp.resize(30);
    }
    return stamp;
}

// Resetting the record also clears its link, so call this while the element is still the last in
// the list; otherwise its successors are cut off.
void InitialiseDataListElement(DataListElement& element, int simulationNumber, ActionSweeps sweeps,
                               WorkPoint workPoint)
{
    // The element may have been used before: start from a clean record so that no curve of
    // an earlier run survives in it.
    element = DataListElement{};
    element.next = nullptr;
    element.simulationnumber = simulationNumber;
    element.workpoint = std::move(workPoint);
    element.actions = sweeps;
    // The fresh record holds zeros here, which would not read as "no plot".
    element.plothandles.fill(-2);
    element.curvecolours.fill(0);

    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(hours, minutes, seconds);
    element.timestamp = DataListTimeStamp(day, month, year, hours, minutes, seconds);

    element.nbp = 0;
    for (int i = 0; i < MAX_BATCH_PARAMETERS; ++i) {
        element.batchparastrings[i].clear();
        element.batchparaindex[i] = -1;
        element.batchparavalue[i] = -1.0;
    }
    element.deffilebatch = 0;
    element.deffilename.clear();
    element.deffileindex = -1;
    element.recorded = 0;
    element.batchstep = 0;
    element.batchsteps = 0;

    element.nfitpara = 0;
    element.fitstep = 0;
    element.fitsteps = 0;
    for (int i = 0; i < MAX_FIT_PARAMETERS; ++i) {
        element.fitparastrings[i].clear();
        element.fitparavalue[i] = -1.0;
    }
    element.fitmeasurement = 0;
    element.fitmeasurementtype = -1;
    element.fitmeasurementfile.clear();
    element.fixedpara = 0;
    element.fixedparastring.clear();
}

// Empties the curves only: counts such as nrecpoints, plot handles and settings keep their values.
// A curve array added to the struct must be added to this list too.
void FreeDataListElement(DataListElement& e)
{
    for (std::vector<double>* a :
         {&e.iv_as,     &e.ivcurrent, &e.rec_v_as,  &e.ivleftcontact, &e.ivrightcontact, &e.ivifr,
          &e.ivbulk,    &e.recSRH,    &e.recRadiative, &e.recAuger, &e.TotalRec,      &e.TotalGen,
          &e.cv_as,     &e.cvcap,     &e.cvcon,     &e.cvMott,        &e.cvW,            &e.cvN,
          &e.cf_as,     &e.cfcap,     &e.cfcon,     &e.cfZre,         &e.cfZim,          &e.cfZmagn,
          &e.cfZphase,  &e.qe_as,     &e.hv_as,     &e.qe,            &e.recordplot,     &e.recordas,
          &e.AS_plot,   &e.AS_as,     &e.AS_Et,     &e.AS_Nt,         &e.AS_deriv}) {
        // Swapping with a temporary gives the memory back; clear() would keep the capacity.
        std::vector<double>().swap(*a);
    }
}

DataListElement* AppendDataListElement()
{
    auto* element = new DataListElement{};
    if (pointer_naar_eerste == nullptr) {
        pointer_naar_eerste = element;
    } else {
        // The new element goes to the end of the list; the current element is normally the
        // last one already.
        DataListElement* last = pointer_naar_huidige != nullptr ? pointer_naar_huidige : pointer_naar_eerste;
        // Walking to the tail keeps later elements linked when the current one is not the last.
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = element;
    }
    pointer_naar_huidige = element;
    return element;
}

void ClearDataList()
{
    DataListElement* element = pointer_naar_eerste;
    while (element != nullptr) {
        // The link must be read before the element is deleted.
        DataListElement* next = element->next;
        FreeDataListElement(*element);
        delete element;
        element = next;
    }
    pointer_naar_eerste = nullptr;
    pointer_naar_huidige = nullptr;
}
