// Structure operations by script: layers added, duplicated, split and removed, and the defects of
// a layer or an interface added, duplicated and removed, on the committed device through the
// same operations the structure editors use; afterwards the editors' copies and panels follow.
#include <algorithm>
#include <string>

#include "editors/editors.h"
#include "editors/structureops.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/limits.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "script/script.h"
#include "script/script_internal.h"

using namespace script_detail;

namespace {

// The plain number title covers a bad layer or interface number and the refusals of layer
// operations; the defect title covers a bad defect number and the refusals of defect operations.
// Limits that are already reached carry a title of their own, written at the check.
constexpr const char* kNumberTitle = "Error whilst processing set/get command in script";
constexpr const char* kDefectTitle = "Error whilst processing set command in script";

// Reports and nothing more: the caller has to return itself, before it touches the device or the
// editors' copies.
void Refuse(const std::string& title, const std::string& text)
{
    ReportCommandFailure(title, text + "\n" + ScriptPlace());
}

// Runs after a layer command has changed zonnecel. The copy comes first, so current_cell already
// agrees with zonnecel when the panel is prepared from it.
void CellFollows()
{
    current_cell = zonnecel;
    prepare_celldef_panel(zonnecel);
}

// The reason an editor operation gave when it refused (it changed nothing).
bool Done(const StructureOutcome& outcome, const std::string& title, const std::string& echo)
{
    // A false result tells the caller to leave at once, so that a refused operation does not reach
    // the lines that copy the device to the editors.
    if (outcome) return true;
    Refuse(title, echo + "\n" + outcome.refusal);
    return false;
}

}  // namespace

// Checks run from the outside in: first the layer number, then the limit of the chosen operation,
// then the operation itself on zonnecel. The keyword is looked for in the second part; the third
// part matters to a split alone.
void AddDuplicateSplitRemoveLayer(const std::string& first, const std::string& second, const std::string& third,
                                  const std::string& value)
{
    const int layers = zonnecel.numberOfLayers;
    const int n = FirstInteger(first);
    const std::string echo = "Script command: set " + first + "." + second + " " + value;
    // Layer numbers in scripts start at 1. With 3 layers, 1 to 3 pass and the message for 4 says
    // "< 4". The test comes before the keyword is read, so "add" needs the number of an existing
    // layer too.
    if (n < 1 || n > layers) {
        Refuse(kNumberTitle, echo + "\n" + Fmt("Layer number %i should be positive and < %i", n, layers + 1));
        return;
    }
    const std::string full = Fmt("The maximum number of layers = %i is allready in use", MAX_LAYERS);
    if (Begins(second, "remove")) {
        // The cell has to keep at least one layer, so the last one cannot be removed.
        if (layers <= 1) {
            Refuse("Error whilst processing set.layer.REMOVE command in script: one cannot delete the one and only layer",
                   echo + "\nThe cell structure has only one layer");
            return;
        }
        // The editor operations count layers from 0, hence n - 1.
        if (!Done(remove_layer_from_cell(zonnecel, n - 1), kNumberTitle, echo)) return;
    } else if (Begins(second, "duplicate")) {
        if (layers >= MAX_LAYERS) {
            Refuse("Error whilst processing set.layer.DUPLICATE command in script: no room to duplicate a layer",
                   echo + "\n" + full);
            return;
        }
        if (!Done(duplicate_layer_in_cell(zonnecel, n - 1), kNumberTitle, echo)) return;
    } else if (Begins(second, "add")) {
        if (layers >= MAX_LAYERS) {
            Refuse("Error whilst processing set.layer.ADD command in script: no room to add a layer", echo + "\n" + full);
            return;
        }
        // current_layer serves as the buffer for the new layer, so what it held before is
        // replaced. The old count is passed as position, which is the zero-based index just past
        // the last layer; n plays no part in where the layer goes.
        FreshLayer(current_layer, layers);
        current_layer.name = "default layer";
        if (!Done(add_layer_to_cell(zonnecel, current_layer, layers), kNumberTitle, echo)) return;
    } else if (Begins(second, "split")) {
        const char* title = "Error whilst processing set.layer.SPLIT command in script: no room to split a layer";
        if (layers >= MAX_LAYERS) {
            Refuse(title, echo + "\n" + full);
            return;
        }
        // The present thickness turns a thickness given by the script into a fraction, so it is
        // read before the split changes the layer.
        const double d = zonnecel.layer[static_cast<std::size_t>(n - 1)].material.thickness;
        const bool left = Begins(third, "leftfraction") || Begins(third, "leftthickness");
        const bool byThickness = Begins(third, "leftthickness") || Begins(third, "rightthickness");
        const bool known = left || Begins(third, "rightfraction") || Begins(third, "rightthickness");
        // A split needs a number and a known way to read it; anything else is refused. A number that
        // runs into text is the number it begins with, reported.
        const WrittenNumber given = NumberAtStart(value);
        const bool read = NumberTaken(given);
        const double x = given.value;
        if (known && read && given.Misspelt()) {
            const ScriptValueUnit unit(byThickness ? "um" : "");
            ReportTakenNumber("Error whilst processing set.layer.SPLIT command in script",
                              echo + "\n" + ScriptTakenNumberText(given));
        }
        // Written as !(d > 0.0), the test also catches a thickness that is not a number. It
        // protects the division by d below; the fraction forms do not divide and so do not need
        // it.
        if (!known || !read || (byThickness && !(d > 0.0))) {
            Refuse("Error whilst processing set.layer.SPLIT command in script",
                   echo + "\nThe split needs leftfraction, rightfraction, leftthickness or rightthickness and a number");
            return;
        }
        // The operation wants the fraction counted from the left. For a layer of thickness 2,
        // "rightthickness" with 0.5 gives a share of 0.25 and a fraction of 0.75; "leftfraction"
        // with 0.25 is passed on as it is.
        const double share = byThickness ? x / d : x;
        const double fraction = left ? share : 1.0 - share;
        // A share outside the layer is pulled to its edge: "leftthickness" 3 on a layer of 2 gives
        // 1.5, which becomes 1.0.
        if (!Done(split_layer_in_cell(zonnecel, n - 1, std::clamp(fraction, 0.0, 1.0), 0), kNumberTitle, echo)) return;
    } else {
        // An unknown keyword ends here without a report, and neither the device nor the editors'
        // copies change.
        return;
    }
    CellFollows();
}

// Works on one defect of one layer, both counted from 1 in the script. The layer is changed in
// place inside zonnecel, and the editors' copies are made from it afterwards.
void AddDuplicateRemoveDefect(const std::string& first, const std::string& second, const std::string& third)
{
    const int layers = zonnecel.numberOfLayers;
    const int n = FirstInteger(first);
    if (n < 1 || n > layers) {
        Refuse(kNumberTitle, "Script command: set " + first + "." + second + "\n" +
                                 Fmt("Layer number %i should be positive and < %i", n, layers + 1));
        return;
    }
    // A reference, not a copy: the operations below change the committed device directly. The
    // index is valid because n was checked just before.
    LayerParameters& layer = zonnecel.layer[static_cast<std::size_t>(n - 1)];
    const int defects = layer.srhteller;
    const int m = FirstInteger(second);
    const std::string echo = "Script command: set " + first + "." + second + "." + third + " ";
    // "add" works on a layer without defects; remove and duplicate need a defect that exists.
    const bool add = Begins(third, "add") && !Begins(third, "remove") && !Begins(third, "duplicate");
    // With 2 defects, "add" accepts 1 to 3 and the other words 1 to 2. With none, "add" accepts
    // just 1 and the others are refused whatever the number.
    if (m < 1 || m > (add ? defects + 1 : defects)) {
        Refuse(kDefectTitle, echo + "\n" + Fmt("Defect number %i out of range (should be >0 and <= %i)", m, defects));
        return;
    }
    if (Begins(third, "remove")) {
        if (!Done(remove_defect_from_layer(layer, m - 1), kDefectTitle, echo)) return;
    } else if (Begins(third, "duplicate")) {
        if (defects >= MAX_BULK_DEFECTS) {
            Refuse("Error whilst processing set layer.defect.DUPLICATE in script",
                   echo + "\nNo room for duplicating a defect:\n" +
                       Fmt("the maximum number of defects = %i is used allready", defects));
            return;
        }
        if (!Done(duplicate_defect_in_layer(layer, m - 1), kDefectTitle, echo)) return;
    } else if (Begins(third, "add")) {
        if (defects >= MAX_BULK_DEFECTS) {
            Refuse("Error whilst processing set layer.defect.ADD in script",
                   echo + "\n" + Fmt("the maximum number of defects = %i is used allready", defects));
            return;
        }
        // The defect number is not handed over; for "add" it has served its purpose in the range
        // check.
        if (!Done(add_defect_to_layer(layer), kDefectTitle, echo)) return;
    } else {
        return;
    }
    // Three copies have to agree with the device: the whole cell, this layer's entry in
    // current_layers and the single current_layer. They are set before the panels are prepared.
    current_cell = zonnecel;
    current_layers[static_cast<std::size_t>(n - 1)] = layer;
    current_layer = layer;
    prepare_layerdef_panel(layer, n - 1);
    prepare_celldef_panel(zonnecel);
}

// Follows the same steps as the defect command for layers, with an interface in place of the layer
// and its own limit, MAX_INTERFACE_DEFECTS.
void AddDuplicateRemoveIFDefect(const std::string& first, const std::string& second, const std::string& third)
{
    const int layers = zonnecel.numberOfLayers;
    const int n = FirstInteger(first);
    // There is one interface fewer than there are layers: 3 layers give interfaces 1 and 2, and a
    // single layer gives none, so each number is refused then.
    if (n < 1 || n > layers - 1) {
        Refuse(kNumberTitle, "Script command: set " + first + "." + second + "\n" +
                                 Fmt("Interface number %i should be positive and < %i", n, layers));
        return;
    }
    InterfaceParameters& iface = zonnecel.interface[static_cast<std::size_t>(n - 1)];
    const int defects = iface.numberOfDefects;
    const int m = FirstInteger(second);
    const std::string echo = "Script command: set " + first + "." + second + "." + third + " ";
    const bool add = Begins(third, "add");
    // "add" may name the place just after the last defect; "duplicate" and "remove" need a defect
    // that exists.
    if (m < 1 || m > (add ? defects + 1 : defects)) {
        Refuse(kDefectTitle, echo + "\n" + Fmt("IF-Defect number %i out of range (should be >0 and <= %i)", m, defects));
        return;
    }
    if (Begins(third, "remove")) {
        if (!Done(remove_defect_from_interface(iface, m - 1), kDefectTitle, echo)) return;
    } else if (Begins(third, "duplicate")) {
        if (defects >= MAX_INTERFACE_DEFECTS) {
            Refuse("Error whilst processing set interface.IFdefect.DUPLICATE in script",
                   echo + "\nNo room for duplicating an IFdefect:\n" +
                       Fmt("the maximum number of IFdefects = %i is used allready", defects));
            return;
        }
        if (!Done(duplicate_defect_in_interface(iface, m - 1), kDefectTitle, echo)) return;
    } else if (Begins(third, "add")) {
        if (defects >= MAX_INTERFACE_DEFECTS) {
            Refuse("Error whilst processing set interface.IFdefect.ADD in script",
                   echo + "\n" + Fmt("the maximum number of IFdefects = %i is used allready", defects));
            return;
        }
        if (!Done(add_defect_to_interface(iface), kDefectTitle, echo)) return;
    } else {
        return;
    }
    // Reached after a successful operation alone. Just the entry of the changed interface is
    // renewed in current_interfaces, next to the cell and current_interface.
    current_cell = zonnecel;
    current_interfaces[static_cast<std::size_t>(n - 1)] = iface;
    current_interface = iface;
    prepare_interfacedef_panel(iface, n - 1);
    prepare_celldef_panel(zonnecel);
}
