// The recorder's panels (set-up and results) and its result files.
#include <cmath>
#include <limits>

#include "app/panels.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "batch/batchtext.h"
#include "batch/recorder.h"
#include "batch/recordpanel.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/axisscaling.h"
#include "results/curvesources.h"
#include "results/header.h"
#include "results/panelhandles.h"
#include "results/resultout.h"
#include "results/resultpanels.h"

namespace {

// Lets the user build the list of items a batch will record, and shows and writes what was
// recorded. In the set-up panel five rings, each filled according to the choices in the rings
// before it, form one item that is checked and put into theRecorder. The results panel works from
// resultsofrecording, which holds its own item list: it pairs result elements with recorded steps,
// turns scalars into curves against a batch parameter and profiles into curves against position,
// and stores the curves in the elements. The same pairing feeds the text files and the curve
// export. Type flags must be set before the results panel is filled, since its save boxes follow
// them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Item type for which the abscissa ring is filled now. It is -1 when the ring has to be refilled
// at the next valid selection, whatever its type.
int rememberedType = -1;

int RecorderPanel() { return PanelHandle(PanelId::recordbatch); }

// The working item of the rings.
RecorderParameter RingItem()
{
    RecorderParameter it;
    // The rings and the fields run in parallel, so both arrays must keep the same order.
    const int rings[5] = {PANEL_RECORDBATCH_TYPE, PANEL_RECORDBATCH_PROPERTY, PANEL_RECORDBATCH_PLACE,
                          PANEL_RECORDBATCH_DEFECT, PANEL_RECORDBATCH_LEVEL};
    int* fields[5] = {&it.rectype, &it.recprop, &it.reclayer, &it.defect, &it.reclevel};
    for (int k = 0; k < 5; ++k) {
        int n = 0;
        GetNumListItems(RecorderPanel(), rings[k], &n);
        // An empty ring has no value to read; its field then stays -1, the code for not
        // applicable.
        if (n > 0) GetCtrlVal(RecorderPanel(), rings[k], fields[k]);
    }
    return it;
}

// Appends a line to a ring. The value, not the position, is what RingItem reads back, so the
// display order is free.
void Entry(int ring, const std::string& label, int value) { InsertListItem(RecorderPanel(), ring, -1, DisplayText(label), value); }

}  // namespace

// Rebuilds the visible list from theRecorder. Clearing loses the selected line, so a caller that
// needs a selection must set it afterwards, as PutItem does.
void RefreshRecordList()
{
    ClearListCtrl(RecorderPanel(), PANEL_RECORDBATCH_ITEMS);
    for (int i = 0; i < theRecorder.nrp; ++i) {
        // The recorder's rectext serves as scratch space here: each call overwrites the text of
        // the item before.
        MakeRecordText(theRecorder, i, nullptr);
        InsertListItem(RecorderPanel(), PANEL_RECORDBATCH_ITEMS, -1, DisplayText(theRecorder.rectext), i);
    }
}

// Fills one ring from the fields of the item that come before it in the order type, property,
// place, defect, level. Returns the number of entries, or -1 for an unset type or an unknown ring.
int PopulateRecordRing(const RecorderParameter& it, int ring, int panel)
{
    ClearListCtrl(panel, ring);
    // The ring may still be dimmed from a choice where it did not apply, so it is enabled before
    // new entries go in.
    SetCtrlAttribute(panel, ring, CtrlAttr::Dimmed, 0);
    const int layers = zonnecel.numberOfLayers;
    // A ring that does not apply gets one dimmed entry with value -1. RingItem then reads -1 for
    // that field, and the rings after it see that there is no choice here.
    auto none = [&] {
        ClearListCtrl(panel, ring);
        Entry(ring, "---", -1);
        SetCtrlAttribute(panel, ring, CtrlAttr::Dimmed, 1);
        return 1;
    };
    const char* absent = " (not present in current def-file)";
    const int t = it.rectype, p = it.recprop;
    if (ring == PANEL_RECORDBATCH_TYPE) {
        // The labels stand in the order of the type codes; the list below sets the order on
        // screen. Code 5, General properties, is therefore shown second although its label is
        // sixth.
        static const char* const labels[] = {"IV characteristics", "Energy Band Panel", "Generation Panel",
                                             "Occupations",        "AC Panel",          "General properties",
                                             "Interfaces",         "Cell defintion"};
        for (int c : {0, 5, 1, 7, 6, 2, 3, 4}) Entry(ring, labels[c], c);
        return 8;
    }
    if (t < 0 || t >= REC_TYPES) return -1;
    if (ring == PANEL_RECORDBATCH_PROPERTY) {
        int n = 0;
        // Runs through the property codes of all types; an empty ring label means that the
        // property does not belong to the chosen type.
        for (int c : RecorderKeyCodes(2)) {
            RecorderParameter q{t, c, -1, -1, -1};
            const std::string ringLabel = RecordPropertyRingLabel(t, c);
            if (ringLabel.empty()) continue;
            Entry(ring, ringLabel, c);
            ++n;
            (void)q;
        }
        return n;
    }
    if (ring == PANEL_RECORDBATCH_PLACE) {
        // These types and properties have no place. Cell definition items have one just for
        // properties 145, 149 and 150; generation items lack one for property 60 and from 69
        // upwards.
        if (t == 0 || t == 1 || t == 5 || (t == 2 && (p == 60 || p >= 69)) ||
            (t == 7 && p != 145 && p != 149 && p != 150))
            return none();
        if (t == 4) {
            Entry(ring, "Both real and imaginary part", REC_LAYER_BOTH);
            Entry(ring, "Real part", REC_LAYER_REAL);
            Entry(ring, "Imaginary part", REC_LAYER_IMAG);
            return 3;
        }
        if (t == 6) {
            for (int i = 0; i < MAX_INTERFACES; ++i) {
                // An interface lies between two layers, so a cell of 3 layers has interfaces 0 and
                // 1. Testing against layers - 1 first keeps the name lookup within the cell. The
                // other slots are still offered, marked as absent.
                const bool present = i < layers - 1 && !zonnecel.interface[i].interfacename.empty();
                Entry(ring, present ? zonnecel.interface[i].interfacename : Fmt("%s<interface %i%s", i + 1, absent), i);
            }
            return MAX_INTERFACES;
        }
        int n = 0;
        // All layers is a composite choice, which AddReplaceRecord hands to ExpandRecordItem
        // before anything is stored.
        if (t == 7) Entry(ring, "All layers", REC_LAYER_ALL), ++n;
        for (int i = 0; i < MAX_LAYERS; ++i, ++n)
            Entry(ring, i < layers ? zonnecel.layer[i].name : Fmt("%s<layer %i%s", i + 1, absent), i);
        return n;
    }
    const int place = it.reclayer;
    if (ring == PANEL_RECORDBATCH_DEFECT) {
        int n = 0;
        auto defects = [&](bool mark, int count, const char* what) {
            for (int d = 0; d < MAX_BULK_DEFECTS && d < count; ++d, ++n)
                Entry(ring, Fmt("%s<%s %i%s", what, d + 1, mark ? absent : ""), d);
        };
        // Property 150 offers the two metastable defects whatever the place, so this test has to
        // come before the tests on the place.
        if (t == 7 && p == 150) {
            Entry(ring, "Metastable 1", REC_DEFECT_METADEFECT1);
            Entry(ring, "Metastable 2", REC_DEFECT_METADEFECT2);
            return 2;
        }
        // Place -1 and the codes above 20 name no single layer. The real and imaginary parts (21
        // to 23) have no defect, while all layers (24) offers the full set of defect numbers
        // without absent marks, as there is no one layer to compare with.
        if (place == -1 || place > 20) {
            if (place != REC_LAYER_ALL) return none();
            defects(false, MAX_BULK_DEFECTS, "Defect");
        } else if (t == 6) {
            if (p != 120 && p != 121) return none();
            // An interface has three defects: only those are offered.
            for (int d = 0; d < MAX_INTERFACE_DEFECTS; ++d, ++n) {
                // The place is tested before the interface is read, so a slot beyond the present
                // cell is marked absent without looking at its defect count.
                const bool mark = place >= layers - 1 || d >= zonnecel.interface[place].numberOfDefects;
                Entry(ring, Fmt("%s<Defect %i%s", d + 1, mark ? absent : ""), d);
            }
        } else {
            if (t == 3) {
                Entry(ring, "Metastable 1", REC_DEFECT_METADEFECT1);
                Entry(ring, "Metastable 2", REC_DEFECT_METADEFECT2);
                // The two metastable entries count towards the returned number, together with the
                // bulk defects added below.
                n += 2;
            }
            for (int d = 0; d < MAX_BULK_DEFECTS; ++d, ++n) {
                // As with the interfaces, the layer is read just when it exists in the cell. With
                // srhteller 2, defects 0 and 1 are unmarked and the rest are marked absent.
                const bool mark = place >= layers || d >= zonnecel.layer[place].srhteller;
                Entry(ring, Fmt("%s<Defect %i%s", d + 1, mark ? absent : ""), d);
            }
        }
        // Reached for one layer as well as for all layers, so property 145 has the metastable
        // defects after the bulk ones in both cases.
        if (t == 7 && p == 145) {
            Entry(ring, "Metastable 1", REC_DEFECT_METADEFECT1);
            Entry(ring, "Metastable 2", REC_DEFECT_METADEFECT2);
            n += 2;
        }
        return n;
    }
    if (ring == PANEL_RECORDBATCH_LEVEL) {
        if (t == 7 && p == 150) {
            static const char* const process[] = {"TR", "EC", "EE", "HC", "HE"};
            // For property 150 the level field carries a process code instead of a level number:
            // EE, at k = 2, is stored as 22.
            for (int k = 0; k < 5; ++k) Entry(ring, process[k], 20 + k);
            return 5;
        }
        // A level needs a chosen bulk defect. Interface items, metastable occupations and cell
        // definition items other than property 149 have none.
        if (it.defect == -1 || t == 6 || (t == 7 && p != 149) || (t == 3 && it.defect >= REC_DEFECT_METADEFECT1))
            return none();
        for (int l = 0; l < MAX_DEFECT_LEVELS; ++l) {
            // The order of these tests matters: each one guards the index used by the next. A
            // place such as all layers (24), or a metastable defect (100), stops the chain before
            // the arrays are read and the level is marked absent.
            const bool mark = place >= layers || place < 0 || it.defect >= zonnecel.layer[place].srhteller ||
                              l >= zonnecel.layer[place].srh[it.defect][0].numberOfLevels;
            Entry(ring, Fmt("%s<Level %i%s", l + 1, mark ? absent : ""), l);
        }
        return MAX_DEFECT_LEVELS;
    }
    return -1;
}

// Refills the rings that come after the changed one. The type ring reaches all four others, the
// level ring none. A control of -1 refills all five, and that call passes whatever its event is.
int UpdateRecordRings(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED && control >= 0) return 0;
    const int order[5] = {PANEL_RECORDBATCH_TYPE, PANEL_RECORDBATCH_PROPERTY, PANEL_RECORDBATCH_PLACE,
                          PANEL_RECORDBATCH_DEFECT, PANEL_RECORDBATCH_LEVEL};
    int from = 0;
    for (int k = 0; k < 5; ++k)
        if (order[k] == control) from = k + 1;
    if (from == 5) return 0;
    for (int k = from; k < 5; ++k) {
        // The item is read again in each round, because the ring filled in the round before has
        // just been set to its first entry. Old values in the rings still to come are read too,
        // but do not affect the ring being filled.
        PopulateRecordRing(RingItem(), order[k], panel < 0 ? RecorderPanel() : RecorderPanel());
        // Earlier choices in the refilled rings are not restored: each of them goes back to its
        // first entry.
        SetCtrlIndex(RecorderPanel(), order[k], 0);
    }
    return 0;
}

int ShowRecord(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The rings depend on the cell in memory for their names and absent marks, so they are
    // refilled from the first one each time the panel opens.
    UpdateRecordRings(RecorderPanel(), -1, EVENT_COMMIT, nullptr, 0, 0);
    RefreshRecordList();
    HidePanel(PanelHandle(PanelId::actie));
    DisplayPanel(RecorderPanel());
    return 0;
}

namespace {

// Adds (or replaces with) one item at the selected line; returns false when the list is full.
bool PutItem(const RecorderParameter& item, int control)
{
    Recorder& r = theRecorder;
    // A replace needs no free place, so the message about a full list concerns the insertions.
    const bool insert = control != PANEL_RECORDBATCH_REPLACE;
    if (insert && r.nrp >= MAX_RECORDER_ITEMS) {
        MessagePopup("Too many recorder parameters defined",
                     Fmt("The number of recorder parameters is limited to %i.", MAX_RECORDER_ITEMS));
        return false;
    }
    int index = -1;
    GetCtrlIndex(RecorderPanel(), PANEL_RECORDBATCH_ITEMS, &index);
    // With no line to act on, every button appends, replace included. That is why the capacity is
    // tested again here: a replace has not passed the test above.
    if (r.nrp == 0 || index < 0) {
        if (r.nrp >= MAX_RECORDER_ITEMS) return false;
        index = r.nrp == 0 ? 0 : r.nrp;
        for (int i = r.nrp; i > index; --i) r.rp[i] = r.rp[i - 1];
        r.nrp++;
    } else if (control == PANEL_RECORDBATCH_INSERTAFTER) {
        ++index;
        for (int i = r.nrp; i > index; --i) r.rp[i] = r.rp[i - 1];
        r.nrp++;
    } else if (control == PANEL_RECORDBATCH_INSERTBEFORE) {
        // The selected item moves up with the tail and the new one takes its index.
        for (int i = r.nrp; i > index; --i) r.rp[i] = r.rp[i - 1];
        r.nrp++;
    }
    // A replace on a selected line comes here without any shift and overwrites that item.
    r.rp[index] = item;
    RefreshRecordList();
    // The refresh dropped the selection. Selecting the new item also lets the next part of a
    // composite choice go directly after it.
    SetCtrlIndex(RecorderPanel(), PANEL_RECORDBATCH_ITEMS, index);
    return true;
}

}  // namespace

// Stores the item shown in the rings, split into its parts when it is composite. The parts are
// checked one at a time, so those already stored stay when a later one is refused.
int AddReplaceRecord(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (control != PANEL_RECORDBATCH_REPLACE && control != PANEL_RECORDBATCH_INSERTAFTER &&
        control != PANEL_RECORDBATCH_INSERTBEFORE)
        return 0;
    const std::vector<RecorderParameter> parts = ExpandRecordItem(RingItem());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!RecordItemUsable(parts[k])) {
            MessagePopup("Recorder parameter", "This choice names no recordable result: " + RecordItemText(parts[k]));
            return 0;
        }
        // The further parts of a composite choice are added after the first (a replace inserts them).
        const int c = k == 0 ? control : (control == PANEL_RECORDBATCH_REPLACE ? PANEL_RECORDBATCH_INSERTAFTER : control);
        // After the first part, insert before turns into insert after, which keeps the parts in
        // order. With the list A B, B selected and the parts R and I, the list becomes A R B and
        // then A R I B.
        PutItem(parts[k], k == 0 || control != PANEL_RECORDBATCH_INSERTBEFORE ? c : PANEL_RECORDBATCH_INSERTAFTER);
    }
    return 0;
}

// Deletes the selected item or empties the list. Items at or beyond nrp stay in the array but no
// longer count. The type flags are not touched here; they are set when the panel is left.
int RemoveRecord(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    Recorder& r = theRecorder;
    if (control == PANEL_RECORDBATCH_REMOVEALL) {
        r.nrp = 0;
    } else if (control == PANEL_RECORDBATCH_REMOVE) {
        int index = -1;
        GetCtrlIndex(RecorderPanel(), PANEL_RECORDBATCH_ITEMS, &index);
        if (index < 0 || index >= r.nrp) return 0;
        // Closes the gap by moving the later items down one place, which keeps their order.
        for (int i = index; i + 1 < r.nrp; ++i) r.rp[i] = r.rp[i + 1];
        --r.nrp;
    }
    RefreshRecordList();
    return 0;
}

int ReturnFromRecordPanel(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The flags must be brought up to date first, because the test below relies on the one for
    // cell characteristics.
    SetRecorderTypeFlags(theRecorder);
    for (int i = 0; i < theRecorder.nrp; ++i)
        if (theRecorder.rp[i].rectype == REC_GENERAL && theRecorder.rp[i].recprop == 90 &&
            theRecorder.typeflag[REC_CELLCHAR]) {
            MessagePopup("Incompatibal list", "It is not possible to record the total current and the solar cell "
                                              "characteristics at the same time.\nYou should do the recording twice "
                                              "or record the total current in the EB-panel.");
            // The panel stays open, so the list has to be changed before the user can leave it
            // this way.
            return 0;
        }
    DimUnDimActionButtons();
    HidePanel(RecorderPanel());
    DisplayPanel(PanelHandle(PanelId::actie));
    return 0;
}

int LoadRecordSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup(GetProjectDir() + "/bdf", "*.srf", "*.VORNARecordFile; *.srf",
                        "Select a file with VORNA recorder settings", 0, 0, 0, 1, 1, &path) != 1)
        return -1;
    // The outcome is not looked at here: the list is redrawn from theRecorder in either case.
    SetRecordFromFile(path);
    RefreshRecordList();
    return 0;
}

int SaveRecordSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(GetProjectDir() + "/bdf", "*.srf", "*.srf; *.record", "Select a file to save the VORNA record settings",
                        1, 0, 0, 1, 1, &path) <= 0)
        return -1;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten("Saving the recorder settings", path);
        return -1;
    }
    SaveRecordSettingsInFile(f, 1);
    // Closing is checked too, since a file can still fail at that point after the writes
    // themselves went through.
    if (CloseFile(f) != 0) ReportFileNotWritten("Saving the recorder settings", path);
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Results panel.

namespace {

int RecordResultPanel() { return PanelHandle(PanelId::recresult); }

// Pairs a result element with the recorded step it belongs to. The element belongs to the results
// list, not to this pair; step counts from 0 and indexes recordsteps.
struct Element {
    DataListElement* e;
    int step;
};
// Walks the results list from the first recorded element and stops at the first one that is not
// recorded. The list is walked anew at each call, so no pointers are kept after the results list
// changes.
std::vector<Element> RecordedElements(RecordResults& r)
{
    std::vector<Element> v;
    int s = 0;
    // A step whose calculation failed before it gave results has no element: the elements after it
    // belong to the steps their own numbers say.
    for (DataListElement* e = FirstRecordedElement(r); e && e->recorded && s < r.nrecordsteps; e = e->next, ++s) {
        // Batch steps count from 1. If step 2 of 3 gave no element, the second element has
        // batchstep 3: s is 1, own is 2, and it is paired with step 2 counted from 0. A number
        // that would go back or fall outside the recording is replaced by the running s.
        const int own = e->batchstep - 1;
        v.push_back({e, own >= s && own < r.nrecordsteps ? own : s});
        s = v.back().step;
    }
    return v;
}

// Returns the value of the selected line, which PrepareRecresultpanel sets to the item's index in
// recorddef, or -1 when nothing is selected.
int SelectedItem()
{
    int index = -1, value = -1;
    GetCtrlIndex(RecordResultPanel(), PANEL_RECRESULT_ITEMS, &index);
    if (index >= 0) GetValueFromIndex(RecordResultPanel(), PANEL_RECRESULT_ITEMS, index, &value);
    return value;
}

// True for the types that give one number per step; the others give a profile along the mesh. This
// decides the abscissa, the plot and the layout of the files.
bool Scalar(int type) { return type == REC_CELLCHAR || type == REC_GENERAL || type == REC_INTERFACE; }

}  // namespace

// Builds the curves of the selected item in the result elements and draws them. A profile gives
// one curve per element; a scalar gives one for each combination of the batch parameters that do
// not step along the abscissa.
int plotRecords(RecordResults& r)
{
    DeleteGraphPlot(RecordResultPanel(), PANEL_RECRESULT_RESULTSGRAPH, -1);
    const int item = SelectedItem();
    if (item < 0 || item >= r.recorddef.nrp) return 0;
    const RecorderParameter it = r.recorddef.rp[item];
    const std::vector<Element> elements = RecordedElements(r);
    // Values of the abscissa ring: -2 is the position, -1 the definition file, and 0 upwards a row
    // of the batch.
    int x = -2;
    GetCtrlVal(RecordResultPanel(), PANEL_RECRESULT_XAXIS, &x);
    int absolute = 0;
    GetCtrlVal(RecordResultPanel(), PANEL_RECRESULT_ABSOLUTE, &absolute);
    // Just some of the elements carry a curve for a scalar, so the curves of the previous plot are
    // removed from all of them first.
    for (const Element& el : elements) {
        el.e->recordas.clear();
        el.e->recordplot.clear();
    }
    const Batch& b = r.batchdef;
    if (Scalar(it.rectype)) {
        if (x < -1 || x >= b.nbp) return 0;
        const int nx = x == -1 ? std::max(b.numberOfDeffiles, 1) : std::max(b.bp[x].numberOfSteps, 1);
        // A row flagged simultaneous steps together with the row before it. With x = 0, row 1
        // simultaneous and row 2 not, row 1 is tied to x and row 2 is not. For x = -1 the
        // definition file acts as the row before row 0.
        const auto tied = [&](int k) {
            // Row k steps with x through a chain of simultaneous rows.
            if (k < x) {
                for (int j = k + 1; j <= x; ++j)
                    if (!b.bp[j].simultaneous) return false;
                return true;
            }
            for (int j = x + 1; j <= k; ++j)
                if (!b.bp[j].simultaneous) return false;
            return true;
        };
        for (const Element& el : elements) {
            DataListElement* e = el.e;
            const int index = x == -1 ? e->deffileindex : e->batchparaindex[x];
            // A curve is kept in the element where the abscissa parameter is at its first value.
            // With 3 values of row 0, 2 independent values of row 1 and row 1 as abscissa, a full
            // recording has 6 elements, of which 3 carry a curve of 2 points.
            if (index != 0) continue;
            e->recordas.assign(nx, 0.0);
            e->recordplot.assign(nx, 0.0);
            int n = 0;
            for (const Element& fl : elements) {
                const DataListElement* f = fl.e;
                bool on = true;
                // When row 0 is simultaneous it steps along with the definition files, so the file
                // may not be required to be equal; the test on row 0 below then decides.
                if (e->deffilebatch && x != -1 && !b.bp[0].simultaneous) on = f->deffileindex == e->deffileindex;
                for (int k = 0; k < b.nbp && on; ++k)
                    if (k != x && !tied(k) && f->batchparaindex[k] != e->batchparaindex[k]) on = false;
                // The arrays hold nx points, so further matches are left out rather than written
                // past the end.
                if (!on || n >= nx) continue;
                e->recordas[n] = x == -1 ? n : f->batchparavalue[x];
                e->recordplot[n] = getRecordData(it, r.recordsteps[fl.step], nullptr);
                ++n;
            }
            // A recording stopped early has calculated only the first steps: the curve has those points,
            // not the others at (0, 0).
            e->recordas.resize(static_cast<std::size_t>(n));
            e->recordplot.resize(static_cast<std::size_t>(n));
        }
    } else {
        // The message appears once per plot, however many steps lack the data.
        bool told = false;
        for (const Element& el : elements) {
            RecordData data;
            getRecordData(it, r.recordsteps[el.step], &data);
            const std::vector<double>& mesh = r.recordsteps[el.step].meshx;
            if (!data.assigned && !told) {
                MessagePopup("Unassigned data", "Some of the data to be plotted have not been calculated.\nThis can be "
                                                "due to the recording of a property which is not present in all batch "
                                                "steps.\nUnassigned properties are set to a value NaN");
                told = true;
            }
            el.e->recordas = mesh;
            // Points without data stay NaN, which keeps the curve as long as its mesh even when
            // the slot is unassigned or shorter.
            el.e->recordplot.assign(mesh.size(), kNaN);
            if (data.assigned)
                for (std::size_t i = 0; i < mesh.size() && i < data.data.size(); ++i) el.e->recordplot[i] = data.data[i];
        }
    }
    // The axis shows the curves whenever any of them is not all within 1e-15 of zero.
    int flag = 0;
    int u = 0;
    for (const Element& el : elements) {
        DataListElement* e = el.e;
        if (e->recordas.empty()) continue;
        // A copy is plotted, so that the absolute values never replace the signed ones kept in
        // recordplot.
        std::vector<double> y = e->recordplot;
        if (absolute)
            for (double& v : y) v = std::fabs(v);
        SetAutoYaxisScalingWithPrecaution(RecordResultPanel(), PANEL_RECRESULT_RESULTSGRAPH, y.data(), static_cast<int>(y.size()), 1e-15,
                                          &flag);
        // The element keeps its curve's handle, so that the curve can be identified when clicked.
        e->plothandles[1] = PlotXY(RecordResultPanel(), PANEL_RECRESULT_RESULTSGRAPH, e->recordas.data(), y.data(),
                                   static_cast<int>(y.size()), 5, 0, 0, kleur[1 + (u % 15)]);
        e->recordpoints = static_cast<int>(y.size());
        ++u;
    }
    return 0;
}

int resultpropertyHasChanged(int, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    // PrepareRecresultpanel passes -1 to force a refill: a new recording can have other batch rows
    // although the item type is the same.
    if (eventData2 == -1) rememberedType = -1;
    RecordResults& r = resultsofrecording;
    const int item = SelectedItem();
    if (item < 0 || item >= r.recorddef.nrp) return 0;
    const RecorderParameter it = r.recorddef.rp[item];
    // Going from one item to another of the same type leaves the ring alone, so the chosen
    // abscissa is kept.
    if (control == PANEL_RECRESULT_ITEMS && it.rectype != rememberedType) {
        ClearListCtrl(RecordResultPanel(), PANEL_RECRESULT_XAXIS);
        if (Scalar(it.rectype)) {
            const DataListElement* first = FirstRecordedElement(r);
            if (first && first->deffilebatch) InsertListItem(RecordResultPanel(), PANEL_RECRESULT_XAXIS, -1, "Definition File", -1);
            for (int j = 0; j < r.batchdef.nbp; ++j) {
                std::string d;
                MakeBatchParasString(d, r.batchdef.bp[j], 0, zonnecel, 0);
                InsertListItem(RecordResultPanel(), PANEL_RECRESULT_XAXIS, -1, DisplayText(d), j);
            }
        } else {
            InsertListItem(RecordResultPanel(), PANEL_RECRESULT_XAXIS, -1, "x (um)", -2);
        }
        rememberedType = it.rectype;
    }
    // The ring has to be filled before this call, as plotRecords reads the abscissa from it.
    plotRecords(r);
    SetAxisName(RecordResultPanel(), PANEL_RECRESULT_RESULTSGRAPH, Axis::Y, DisplayText(RecordItemLabel(it)));
    int x = -2;
    GetCtrlVal(RecordResultPanel(), PANEL_RECRESULT_XAXIS, &x);
    // The micro sign is written as the single byte B5. The letter m may follow it directly because
    // it is no hexadecimal digit; one that is would become part of the escape.
    std::string name = x == -2 ? "distance [\xB5m]" : x == -1 ? "Definition file number" : "";
    if (x >= 0 && x < r.batchdef.nbp) name = BatchShortLabel(r.batchdef.bp[x], zonnecel);
    SetAxisName(RecordResultPanel(), PANEL_RECRESULT_RESULTSGRAPH, Axis::X, DisplayText(name));
    return 0;
}

// Fills the results panel from the recording's own item list, so later changes in the set-up panel
// do not alter what is shown here.
void PrepareRecresultpanel()
{
    RecordResults& r = resultsofrecording;
    ClearListCtrl(RecordResultPanel(), PANEL_RECRESULT_ITEMS);
    for (int i = 0; i < r.recorddef.nrp; ++i) {
        MakeRecordText(r.recorddef, i, nullptr);
        InsertListItem(RecordResultPanel(), PANEL_RECRESULT_ITEMS, -1, DisplayText(r.recorddef.rectext), i);
    }
    // The boxes are indexed by type code and must stay in the order of REC_TYPE_constant.
    const int boxes[REC_TYPES] = {PANEL_RECRESULT_SAVEIV,  PANEL_RECRESULT_SAVEEB,  PANEL_RECRESULT_SAVEGEN,
                                  PANEL_RECRESULT_SAVEOCC, PANEL_RECRESULT_SAVEAC,  PANEL_RECRESULT_SAVEGNR,
                                  PANEL_RECRESULT_SAVEIFR, PANEL_RECRESULT_SAVERCD};
    for (int t = 0; t < REC_TYPES; ++t) {
        // A type with no recorded item has nothing to save: its box is dimmed and cleared, while
        // the others start switched on.
        SetCtrlAttribute(RecordResultPanel(), boxes[t], CtrlAttr::Dimmed, r.recorddef.typeflag[t] ? 0 : 1);
        SetCtrlVal(RecordResultPanel(), boxes[t], static_cast<int>(r.recorddef.typeflag[t]));
    }
    if (r.recorddef.nrp > 0) SetCtrlIndex(RecordResultPanel(), PANEL_RECRESULT_ITEMS, 0);
    // Called directly to fill the abscissa ring and draw the first item.
    resultpropertyHasChanged(RecordResultPanel(), PANEL_RECRESULT_ITEMS, EVENT_VAL_CHANGED, nullptr, 0, -1);
}

int show_recresult_panel(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(panel);
    PrepareRecresultpanel();
    DisplayPanel(RecordResultPanel());
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Result files.

namespace {

// V16 writes the mesh, the recorded values and the batch values beside them; V10 serves the
// settings and the lines above the profile tables.
std::string V16(double v) { return ResultNumber("%f[w16p8e2]", v); }
std::string V10(double v) { return ResultNumber("%f[w10p3e2]", v); }

// Writes one line per batch parameter with a column per recorded element. Varied definition files
// take number 1, so the first batch row is then bp 2, as in the settings overview.
void WriteParameterBlok(int h, RecordResults& r)
{
    const std::vector<Element> elements = RecordedElements(r);
    const DataListElement* first = FirstRecordedElement(r);
    int n = 1;
    if (first && first->deffilebatch) {
        std::string line = "bp 1:";
        for (const Element& el : elements) line += "\t" + el.e->deffilename;
        ResultWriteLine(h, line);
        n = 2;
    }
    for (int k = 0; k < r.batchdef.nbp; ++k, ++n) {
        std::string line = Fmt("bp %i:", n);
        for (const Element& el : elements) line += "\t" + V10(el.e->batchparavalue[k]);
        ResultWriteLine(h, line);
    }
}

}  // namespace

// Checks that there is something to write before the output is opened, so no file is asked for in
// vain. The file then gets the header, the recorder and batch settings, the data in one of two
// layouts, and the failed steps.
void record_naar_file(int mode, int handle, int kind, RecordResults& r)
{
    DataListElement* first = FirstRecordedElement(r);
    if (r.nrecordsteps == 0 || first == nullptr) {
        MessagePopup("Function save results of recording", "No recording made yet: nothing to save or show");
        return;
    }
    if (kind < 0 || kind >= REC_TYPES) return;
    static const char* const patterns[] = {"*.iv", "*.eb", "*.gen", "*.occ", "*.ac", "*.gnr", "*.ifr", "*.rcd"};
    static const char* const names[] = {"IV-characteristics", "recorded EB-data",   "recorded generation data",
                                        "recorded occupation data", "recorded AC-data", "recorded properties",
                                        "recorded interface data",  "recorded CellDefinition-data"};
    // Header kind passed to WriteOutputHeader for each type. Like patterns and names it is indexed
    // by the type code, so the three tables must stay in step.
    static const int heads[] = {3, 0, 1, 7, 2, 8, 9, 11};
    ResultOutput out = OpenResultOutput(mode, handle, "results", patterns[kind],
                                        std::string("Select a file to save ") + names[kind],
                                        "Function save results of recording");
    if (!out.open) return;
    const int h = out.handle;
    WriteOutputHeader(h, first, heads[kind], 0, 0);
    if (kind == REC_CELLCHAR) {
        ResultWriteLine(h, "");
        // The voltage step is taken from the first two points of the first element's curve; with
        // fewer than two points there is no step and NaN is written.
        const double step = first->iv_as.size() >= 2 ? first->iv_as[1] - first->iv_as[0] : kNaN;
        ResultWriteLine(h, "Stepsize for IV-simulation:\t" + V10(step) + "\tV");
        ResultWriteLine(h, "");
    }
    ResultWriteLine(h, "");
    ResultWriteLine(h, "*** Overview of recorder settings ***");
    ResultWriteLine(h, "");
    // Indices of the items of this type, gathered while their texts are written. The tables below
    // use them in the same order.
    std::vector<int> items;
    for (int i = 0; i < r.recorddef.nrp; ++i)
        if (r.recorddef.rp[i].rectype == kind) {
            items.push_back(i);
            MakeRecordText(r.recorddef, i, nullptr);
            ResultWriteLine(h, r.recorddef.rectext);
        }
    ResultWriteLine(h, "");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "*** Overview of batch settings ***");
    ResultWriteLine(h, "");
    int n = 1;
    if (first->deffilebatch) ResultWriteLine(h, "batch parameter 1:\tDefinition files varied"), n = 2;
    for (int i = 0; i < r.batchdef.nbp; ++i, ++n) {
        const BatchParameter& row = r.batchdef.bp[i];
        // Keeps the part before the first colon. Without a colon find gives npos, and substr then
        // takes the whole text.
        const std::string name = first->batchparastrings[i].substr(0, first->batchparastrings[i].find(':'));
        if (row.fromList && row.listSaved)
            ResultWriteLine(h, Fmt("batch parameter %i:\t%s:\ttaken from a bdf-file:\t%s", n, name, row.listname));
        else if (row.fromList)
            ResultWriteLine(h, Fmt("bp %i:\t%s:\ttaken from an unsaved list", n, name));
        else
            ResultWriteLine(h, Fmt("batch parameter %i:\t%s:\tfrom\t", n, name) + V10(row.startvalue) + "\tto\t" +
                                   V10(row.stopvalue) + "\t" + (row.logarithmic ? "Logaritmic" : "Linear"));
    }
    ResultWriteLine(h, "");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "*** The recorded data ***");
    ResultWriteLine(h, "");
    const std::vector<Element> elements = RecordedElements(r);
    const int S = r.nrecordsteps;
    if (Scalar(kind)) {
        std::string head = "i";
        const int B = r.batchdef.nbp + (first->deffilebatch ? 1 : 0);
        for (int j = 1; j <= B; ++j) head += Fmt("\tbp %i", j);
        for (int i : items) head += "\t" + RecordItemLabel(r.recorddef.rp[i]);
        ResultWriteLine(h, head);
        for (int s = 0; s < S && s < static_cast<int>(elements.size()) + (S - static_cast<int>(elements.size())); ++s) {
            // With fewer elements than steps the table ends after the last element: with 5 steps
            // and 3 elements, 3 rows are written.
            const DataListElement* e = s < static_cast<int>(elements.size()) ? elements[s].e : nullptr;
            if (e == nullptr) break;
            const int step = elements[s].step;
            // The row shows the step's own number, so a step without an element leaves a gap, for
            // example 1 and then 3.
            std::string line = Fmt("%i", step + 1);
            if (e->deffilebatch) line += "\t" + e->deffilename;
            for (int j = 0; j < r.batchdef.nbp; ++j) {
                const BatchParameter& row = r.batchdef.bp[j];
                const int k = static_cast<int>(e->batchparavalue[j]);
                // For a row of file names the batch value is an index into the list of names. An
                // index outside that list is written as a number instead.
                if (row.valuesAreFileNames == 1 && k >= 0 && k < static_cast<int>(row.valuelistChartype.size()))
                    line += "\t" + row.valuelistChartype[k];
                else
                    line += "\t" + V16(e->batchparavalue[j]);
            }
            for (int i : items) line += "\t" + V16(getRecordData(r.recorddef.rp[i], r.recordsteps[step], nullptr));
            ResultWriteLine(h, line);
        }
    } else {
        // The table gets as many rows as the longest mesh. With meshes of 100 and 120 points P is
        // 120, and the last 20 rows of the first column stay 0.
        std::size_t P = 0;
        for (const RecordStep& st : r.recordsteps) P = std::max(P, st.meshx.size());
        ResultWriteLine(h, "* The mesh: x(um) *");
        ResultWriteLine(h, "");
        WriteParameterBlok(h, r);
        std::vector<std::vector<double>> table(P, std::vector<double>(S, 0.0));
        // Writes the table as it stands at the moment of the call, so the mesh and each item can
        // share one table. Row numbers start at 1.
        const auto rows = [&] {
            for (std::size_t i = 0; i < P; ++i) {
                std::string line = Fmt("%i", static_cast<int>(i) + 1);
                for (int s = 0; s < S; ++s) line += "\t" + V16(table[i][s]);
                ResultWriteLine(h, line);
            }
        };
        for (int s = 0; s < S; ++s)
            for (std::size_t i = 0; i < r.recordsteps[s].meshx.size(); ++i) table[i][s] = r.recordsteps[s].meshx[i];
        rows();
        for (int k = 0; k < 3; ++k) ResultWriteLine(h, "");
        int m = 1;
        for (int i : items) {
            // The table still holds the previous item or the mesh, which would remain visible
            // below a shorter profile.
            for (auto& row : table) std::fill(row.begin(), row.end(), 0.0);
            const RecorderParameter& it = r.recorddef.rp[i];
            std::string label;
            MakeRecordText(r.recorddef, i, &label);
            ResultWriteLine(h, "");
            ResultWriteLine(h, Fmt("* Parameter %i:\t%s *", m++, label));
            ResultWriteLine(h, "* " + r.recorddef.rectext + " *");
            ResultWriteLine(h, "");
            WriteParameterBlok(h, r);
            bool missing = false;
            for (int s = 0; s < S; ++s) {
                // A fresh slot for each step, so that nothing of the step before can be taken for
                // this one's data.
                RecordData d;
                getRecordData(it, r.recordsteps[s], &d);
                if (!d.assigned) {
                    missing = true;
                    // The whole column becomes NaN, which tells a missing profile from the zeros
                    // below a short one.
                    for (auto& row : table) row[s] = kNaN;
                    continue;
                }
                for (std::size_t k = 0; k < d.data.size() && k < P; ++k) table[k][s] = d.data[k];
            }
            rows();
            if (missing) {
                ResultWriteLine(h, "");
                ResultWriteLine(h, "Warning: not all the requested data could be recorded, and have been put to NaN");
            }
            for (int k = 0; k < 3; ++k) ResultWriteLine(h, "");
        }
    }
    // The steps whose calculation failed: their values above are not numbers or missing.
    bool failedHead = false;
    for (int s = 0; s < S; ++s) {
        if (r.recordsteps[s].failure.empty()) continue;
        if (!failedHead) {
            ResultWriteLine(h, "");
            ResultWriteLine(h, "*** Steps whose calculation failed ***");
            failedHead = true;
        }
        ResultWriteLine(h, Fmt("step %i of %i failed:\t%s", s + 1, S, r.recordsteps[s].failure));
    }
    CloseResultOutput(out);
}

// Gives the curve and results code access to this panel and the recording through hooks. The
// functions capture nothing and look up the panel and the global recording at each call, so they
// follow a new recording without being installed again.
void InstallRecorderPanelServices()
{
    curveSourceHooks.recordingAbscissa = [] {
        int x = -2;
        GetCtrlVal(PanelHandle(PanelId::recresult), PANEL_RECRESULT_XAXIS, &x);
        return x;
    };
    curveSourceHooks.recordingRowSimultaneous = [](int row) {
        const Batch& b = resultsofrecording.batchdef;
        // The row is checked against the capacity of the batch; a row outside it, such as the
        // codes -1 and -2, counts as not simultaneous.
        return row >= 0 && row < MAX_BATCH_PARAMETERS ? b.bp[row].simultaneous : 0;
    };
    curveSourceHooks.recordingItemLabel = [] {
        const int item = SelectedItem();
        RecordResults& r = resultsofrecording;
        return item >= 0 && item < r.recorddef.nrp ? DisplayText(RecordItemLabel(r.recorddef.rp[item])) : std::string();
    };
    curveSourceHooks.recordingAbscissaLabel = [] {
        std::string name;
        // Reads back the name that resultpropertyHasChanged gave to the axis.
        GetAxisName(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, Axis::X, &name);
        return name;
    };
    resultPanelWriters.record = [](int mode, int handle, int kind) {
        record_naar_file(mode, handle, kind, resultsofrecording);
    };
}

bool RecordedCurve(int mode, std::vector<double>& x, std::vector<double>& y, std::string& xname, std::string& yname,
                   std::string& error)
{
    RecordResults& r = resultsofrecording;
    // The mode is the item's index, counted from 0. On a wrong index x, y and the names stay as
    // they were and error is filled.
    if (mode < 0 || mode >= r.recorddef.nrp) {
        error = Fmt("Invalid mode number: mode (%i) should be positive and smaller than the number of records (%i)",
                    mode, r.recorddef.nrp);
        return false;
    }
    const RecorderParameter& it = r.recorddef.rp[mode];
    x.clear();
    y.clear();
    if (Scalar(it.rectype)) {
        for (const Element& el : RecordedElements(r)) {
            // The abscissa is the step number from 0, one less than the number in the files. Steps
            // without an element are skipped, so the values may have gaps.
            x.push_back(el.step);
            y.push_back(getRecordData(it, r.recordsteps[el.step], nullptr));
        }
        // A profile item gives the curve of the first recorded step. Without any steps x and y
        // stay empty, xname is left unchanged and the function still returns true.
        xname = "batch simulation no.";
    } else if (!r.recordsteps.empty()) {
        RecordData d;
        getRecordData(it, r.recordsteps[0], &d);
        x = r.recordsteps[0].meshx;
        y.assign(x.size(), kNaN);
        for (std::size_t i = 0; i < x.size() && i < d.data.size(); ++i) y[i] = d.data[i];
        xname = "distance(\xB5m)";
    }
    // The ordinate is named by the item's short text with its unit ("Voc (V)").
    std::string label;
    MakeRecordText(r.recorddef, mode, &label);
    // Trailing spaces are cut off: in "Voc (V)  " the last other character is at 6, so 7
    // characters are kept. An empty label or one of spaces gives npos and becomes an empty name.
    const std::size_t end = label.find_last_not_of(' ');
    yname = end == std::string::npos ? std::string() : label.substr(0, end + 1);
    return true;
}
