// Names the definition file would not give back, typed into the editors as a person types them: a
// layer or interface name that holds a word which ends its section of the file wherever it stands, or
// that is longer than the file's reader keeps, is refused at Accept, the editor stays open with what was
// typed, and the cell keeps its names; a name that reads back is taken whole, UTF-8 and all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <filesystem>
#include <string>

#include "absorber_editor.h"
#include "model/errors.h"
#include "app/deffile_panels.h"
#include "model/globals.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "problemfile/deffile.h"
#include "problemfile/sectionwords.h"

namespace {

// Types a text as a person types it, keys the keyboard has not (a subscript two, a micro sign) coming as
// the characters a compose key or an input method sends.
void TypeAnyText(int panel, int control, const std::string& utf8)
{
    // Field looks the widget up by panel and control; the null check below leaves only this
    // helper, so the calling test goes on after the failure is recorded.
    auto* edit = Field<QLineEdit>(panel, control);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selects the old text, so that the first character typed replaces it instead of adding to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // The loop goes by UTF-16 units. The subscript two (U+2082) and the micro sign (U+00B5) are
    // one unit each; a character above U+FFFF would arrive as two separate key events.
    for (const QChar c : QString::fromStdString(utf8)) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Return commits the field, and Settle lets the program handle that before the next step looks
    // at it.
    QTest::keyClick(edit, Qt::Key_Return);
    Settle();
}

// The steps are queued first and carried out while the click on PANEL_ACTIE_SETPROBLEM near the
// end is handled. Each step pairs a condition with an action, and the refusal count in the
// conditions keeps a new name from being typed before the last Accept has been refused.
TEST_F(AbsorberEditor, ANameHoldingASectionWordIsRefusedAndTheCellKeepsItsNames)
{
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef),
              ifac = PanelHandle(PanelId::ifac);
    // With two layers there is an interface between them, which the second half of the test
    // renames.
    ASSERT_GE(zonnecel.numberOfLayers, 2);
    const std::string layerName = zonnecel.layer[0].name, interfaceName = zonnecel.interface[0].interfacename;
    const int before = InputRefusals();
    // Captured by reference, since the steps run long after they are queued: each refused Accept
    // raises it, and the next condition compares with the value of that moment. It must outlive
    // the steps.
    int expected = before;
    Hand hand;
    hand.then("open the absorber", [=] { return Usable(cell, PANEL_CELL_LAYER1); }, [=] { Click(cell, PANEL_CELL_LAYER1); });
    for (const char* word : EndsOf(DefSection::Layer).inside) {
        // The list of words may hold null entries, which name no word and get no step.
        if (word == nullptr) continue;
        hand.then(std::string("name the layer with \"") + word + "\"",
                  [=, &expected] { return InputRefusals() == expected && Usable(layer, PANEL_LAYERDEF_NAME); },
                  [=] { Type(layer, PANEL_LAYERDEF_NAME, QString("CdTe ") + word + " layer"); });
        hand.then("accept the layer", [=] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); }, [=, &expected] {
            // Raised before the click, so the next step waits until this very refusal has been
            // counted.
            ++expected;
            Click(layer, PANEL_LAYERDEF_ACCEPT);
        });
    }
    // Cancel drops the last refused text, so the layer should still have its old name when the
    // cell is accepted later.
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
    // Only the hyphen sets this name apart from the refused "CdS front contact": the two words no
    // longer stand there as the section word. No refusal is expected, so the count is not raised.
    hand.then("name the interface as it may be named",
              [=, &expected] { return InputRefusals() == expected && Usable(ifac, PANEL_IF_NAME); },
              [=] { Type(ifac, PANEL_IF_NAME, QString("CdS front-contact")); });
    hand.then("accept it", [=] { return Usable(ifac, PANEL_IF_ACCEPT); }, [=] { Click(ifac, PANEL_IF_ACCEPT); });
    // The interface editor closes only when its name is taken. Were it refused, this step would
    // never become possible and would be reported below as left over.
    hand.then("accept the cell", [=] { return !Shown(ifac) && Usable(cell, PANEL_CELL_ACCEPT); },
              [=] { Click(cell, PANEL_CELL_ACCEPT); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    // Six words of the layer section and three interface names make 9 refusals; a word added to
    // the layer's list changes this number.
    EXPECT_EQ(InputRefusals(), before + 9);
    EXPECT_EQ(zonnecel.layer[0].name, layerName);
    EXPECT_EQ(zonnecel.interface[0].interfacename, "CdS front-contact");
    // The old name was a different one, so the check above proves a change and not a name that was
    // there from the start.
    EXPECT_NE(interfaceName, "CdS front-contact");
}

// Each editor first gets a name that is too long, then one that fits, without being closed in
// between. The number of refusals is known beforehand here, so the conditions use before + 1 and
// before + 2 instead of a running count.
TEST_F(AbsorberEditor, ANameLongerThanTheFileKeepsIsRefusedAndAUtf8NameReadsBackWhole)
{
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef),
              ifac = PanelHandle(PanelId::ifac);
    ASSERT_GE(zonnecel.numberOfLayers, 2);
    const std::string longLayer = "CIGS absorber, co-evaporated three-stage, Ga";   // 44 characters
    const std::string longInterface = "CdTe absorber / CdS window";                   // 26
    // 39 characters, 42 bytes: as long as the file keeps, and never cut inside a character.
    const std::string utf8Layer = "Cu(In,Ga)Se\xE2\x82\x82 absorber \xC2\xB5-crystalline, 35";
    const std::string utf8Interface = "CdS / Cu(In,Ga)Se\xE2\x82\x82";   // 18 characters
    // The limit goes by characters, not bytes: the subscript two takes three bytes and the micro
    // sign two, so 39 characters make 39 + 2 + 1 = 42 bytes.
    ASSERT_EQ(CharacterCount(utf8Layer), 39u);
    const int before = InputRefusals();
    Hand hand;
    hand.then("open the absorber", [=] { return Usable(cell, PANEL_CELL_LAYER1); }, [=] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("type a long name", [=] { return Usable(layer, PANEL_LAYERDEF_NAME); },
              [=] { Type(layer, PANEL_LAYERDEF_NAME, QString::fromStdString(longLayer)); });
    hand.then("accept the layer", [=] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [=] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    // Waits for the first refusal, then types over the long name in the editor that stayed open.
    hand.then("type a name of UTF-8 characters, as long as the file keeps",
              [=] { return InputRefusals() == before + 1 && Usable(layer, PANEL_LAYERDEF_NAME); },
              [=] { TypeAnyText(layer, PANEL_LAYERDEF_NAME, utf8Layer); });
    hand.then("accept it", [=] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [=] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    hand.then("open the interface", [=] { return !Shown(layer) && Usable(cell, PANEL_CELL_INTERFACE1); },
              [=] { Click(cell, PANEL_CELL_INTERFACE1); });
    hand.then("type a long interface name", [=] { return Usable(ifac, PANEL_IF_NAME); },
              [=] { Type(ifac, PANEL_IF_NAME, QString::fromStdString(longInterface)); });
    hand.then("accept the interface", [=] { return Usable(ifac, PANEL_IF_ACCEPT); },
              [=] { Click(ifac, PANEL_IF_ACCEPT); });
    hand.then("type a short one", [=] { return InputRefusals() == before + 2 && Usable(ifac, PANEL_IF_NAME); },
              [=] { TypeAnyText(ifac, PANEL_IF_NAME, utf8Interface); });
    hand.then("accept it", [=] { return Usable(ifac, PANEL_IF_ACCEPT); }, [=] { Click(ifac, PANEL_IF_ACCEPT); });
    hand.then("accept the cell", [=] { return !Shown(ifac) && Usable(cell, PANEL_CELL_ACCEPT); },
              [=] { Click(cell, PANEL_CELL_ACCEPT); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_EQ(InputRefusals(), before + 2);
    // Counting refusals does not show their reason; one of the messages must quote the typed name
    // and give its length.
    bool toldLength = false;
    for (const PopupRequest& r : popups)
        if (r.message.find("\"" + longLayer + "\" has 44 characters") != std::string::npos) toldLength = true;
    EXPECT_TRUE(toldLength);
    EXPECT_EQ(zonnecel.layer[0].name, utf8Layer);
    EXPECT_EQ(zonnecel.interface[0].interfacename, utf8Interface);

    // Saved and loaded, the names come back as typed, and nothing is said.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vorna_names_" + std::to_string(::getpid()) + ".def")).string();
    const int f = OpenFile(path, FileAccess::Write);
    ASSERT_GT(f, 0);
    // A copy takes the accepted cell, so the global parameter set stays as it was.
    InputParameters saved = parameterset1;
    saved.cellParas = zonnecel;
    WriteDefinitionFile(f, saved, DefWriterKind::SaveProblem);
    CloseFile(f);
    // Counted afresh, because the two refusals above have already left their messages; loading
    // must add none.
    const int reportsBefore = InputRefusals();
    const std::size_t popupsBefore = popups.size();
    // Starts from initialised parameters, so the names compared below can only come from the file.
    InputParameters read;
    InitialiseInputParameters(read);
    InitialiseCellDefinition(read.cellParas);
    // EXPECT rather than ASSERT, so that the temporary file is removed even when loading fails.
    EXPECT_EQ(LoadProblemDefinition(path, read), 1);
    std::filesystem::remove(path);
    EXPECT_EQ(read.cellParas.layer[0].name, utf8Layer);
    EXPECT_EQ(read.cellParas.interface[0].interfacename, utf8Interface);
    EXPECT_EQ(InputRefusals(), reportsBefore);
    EXPECT_EQ(popups.size(), popupsBefore);
}

}  // namespace
