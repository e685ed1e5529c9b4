// Names the definition file would not give back, typed into the editors as a person types them: a
// layer or interface name that holds a word which ends a section of the file wherever it stands is
// refused at Accept, the editor stays open with what was typed, and the cell keeps its names.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "absorber_editor.h"
#include "model/errors.h"
#include "problemfile/sectionwords.h"

namespace {

TEST_F(AbsorberEditor, ANameHoldingASectionWordIsRefusedAndTheCellKeepsItsNames)
{
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef),
              ifac = PanelHandle(PanelId::ifac);
    ASSERT_GE(zonnecel.numberOfLayers, 2);
    const std::string layerName = zonnecel.layer[0].name, interfaceName = zonnecel.interface[0].interfacename;
    const int before = InputRefusals();
    int expected = before;
    Hand hand;
    hand.then("open the absorber", [=] { return Usable(cell, PANEL_CELL_LAYER1); }, [=] { Click(cell, PANEL_CELL_LAYER1); });
    for (const char* word : kWordsThatEndANamedSection) {
        hand.then(std::string("name the layer with \"") + word + "\"",
                  [=, &expected] { return InputRefusals() == expected && Usable(layer, PANEL_LAYERDEF_NAME); },
                  [=] { Type(layer, PANEL_LAYERDEF_NAME, QString("CdTe ") + word + " layer"); });
        hand.then("accept the layer", [=] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); }, [=, &expected] {
            ++expected;
            Click(layer, PANEL_LAYERDEF_ACCEPT);
        });
    }
    hand.then("cancel the layer, still open after the last refusal",
              [=, &expected] { return InputRefusals() == expected && Usable(layer, PANEL_LAYERDEF_CANCEL); },
              [=] { Click(layer, PANEL_LAYERDEF_CANCEL); });
    hand.then("open the interface", [=] { return !Shown(layer) && Usable(cell, PANEL_CELL_INTERFACE1); },
              [=] { Click(cell, PANEL_CELL_INTERFACE1); });
    for (const char* name : {"CdS front contact", "x spectrumfile", "x interface recombination"}) {
        hand.then(std::string("name the interface \"") + name + "\"",
                  [=, &expected] { return InputRefusals() == expected && Usable(ifac, PANEL_IF_NAME); },
                  [=] { Type(ifac, PANEL_IF_NAME, QString(name)); });
        hand.then("accept the interface", [=] { return Usable(ifac, PANEL_IF_ACCEPT); }, [=, &expected] {
            ++expected;
            Click(ifac, PANEL_IF_ACCEPT);
        });
    }
    hand.then("name the interface as it may be named",
              [=, &expected] { return InputRefusals() == expected && Usable(ifac, PANEL_IF_NAME); },
              [=] { Type(ifac, PANEL_IF_NAME, QString("CdS front-contact")); });
    hand.then("accept it", [=] { return Usable(ifac, PANEL_IF_ACCEPT); }, [=] { Click(ifac, PANEL_IF_ACCEPT); });
    hand.then("accept the cell", [=] { return !Shown(ifac) && Usable(cell, PANEL_CELL_ACCEPT); },
              [=] { Click(cell, PANEL_CELL_ACCEPT); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_EQ(InputRefusals(), before + 10);
    EXPECT_EQ(zonnecel.layer[0].name, layerName);
    EXPECT_EQ(zonnecel.interface[0].interfacename, "CdS front-contact");
    EXPECT_NE(interfaceName, "CdS front-contact");
}

}  // namespace
