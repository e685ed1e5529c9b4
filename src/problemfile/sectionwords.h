// The words by which the reader of a definition file (and of a material file) finds where its
// sections open and end, and the rule by which a name written into a section reads back.
//
// A section ends at a line that holds one of its end words anywhere (or, for a few, begins with
// one), so a name or a file name that the writers put into a section (a layer, interface or material
// name, the file of an absorption, a filter, a grading or an optical capture) and that holds one of
// that section's end words ends the section on its own line: what follows is read as another
// section, and the cell loaded is not the one written. The reader, the writers, the material-file
// reader and the judge of names all take the words from the table here, so a name is refused
// exactly when the reader would cut it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace section_word {
inline constexpr const char* kBackContact = "back contact";
inline constexpr const char* kLayer = "layer";
inline constexpr const char* kFrontContact = "front contact";
inline constexpr const char* kSpectrumFile = "spectrumfile";
inline constexpr const char* kWorkingPoint = "working point";
inline constexpr const char* kBulkDefects = "srhrecombination";
inline constexpr const char* kMetastable = "Metastable properties";
inline constexpr const char* kInterface = "interface properties";
inline constexpr const char* kInterfaceDefects = "interface recombination";
// Older files call the contacts so.
inline constexpr const char* kLeftContact = "left contact";
inline constexpr const char* kRightContact = "right contact";
}  // namespace section_word

// The sections of a definition file, in their order.
enum class DefSection { BackContact, Layer, BulkDefects, Metastable, Interface, InterfaceDefects, FrontContact, WorkingPoint };

// Where a section ends: at a line that holds one of `inside` anywhere, or begins with one of
// `atStart` (case ignored). Unused places are null.
struct SectionEnds {
    DefSection section;
    std::array<const char*, 6> inside;
    std::array<const char*, 3> atStart;
};

// The end words of a section.
const SectionEnds& EndsOf(DefSection section);
// The end word of the section that the line holds (an `inside` word first), or null: the line ends it.
const char* SectionEndIn(DefSection section, std::string_view line);
// The end word of the section that the line holds at another place than its start, or null: a key
// line whose text (a name or file name) cut the section it stood in.
const char* SectionWordInsideLine(DefSection section, std::string_view line);
// Every word that ends a section from inside a line, once each.
const std::array<const char*, 7>& WordsThatEndASectionInsideALine();

// ---- names that a definition file writes ----------------------------------------------------------

// How a name is written into a definition file and read back from it.
struct NameSlot {
    DefSection section;       // the section whose line holds it
    int maxCharacters = 0;    // the most characters the reader keeps (0: the whole rest of the line)
    bool fileName = false;    // the name of a file: blanks the reader drops at either end do not read back
    bool onProfileLine = false;   // a grading file named on its profile line, before the unit: the
                                  // reader ends it at the first tab or "["
};
inline constexpr NameSlot kLayerNameSlot{DefSection::Layer, 39};
inline constexpr NameSlot kInterfaceNameSlot{DefSection::Interface, 19};
inline constexpr NameSlot kAbsorptionFileSlot{DefSection::Layer, 0, true};
inline constexpr NameSlot kOpticalCaptureFileSlot{DefSection::BulkDefects, 0, true};
inline constexpr NameSlot kBackFilterFileSlot{DefSection::BackContact, 0, true};
inline constexpr NameSlot kFrontFilterFileSlot{DefSection::FrontContact, 0, true};
inline constexpr const NameSlot& FilterFileSlot(bool frontContact)
{
    return frontContact ? kFrontFilterFileSlot : kBackFilterFileSlot;
}
struct DeviceQuantity;
// The grading file of a quantity's profile: on the profile line of its section (a layer's, a bulk
// defect's density, a metastable transition's density); the composition's also on a line of its own,
// which the reader takes last. Null: a quantity of the layer.
NameSlot GradingFileSlot(const DeviceQuantity* quantity);

// Why a name (or file name without its folder) that the definition file would write in `slot` cannot
// be read back whole: it is longer than the reader keeps, holds an end word of its section, or holds
// what the reader of a file name ends it at; nullopt when it reads back. `what` says what is named
// ("The layer name", "The absorption file name").
std::optional<std::string> NameReadBackFault(std::string_view name, const NameSlot& slot, const std::string& what);

// The name as the reader of a definition file keeps it from the text after its key: at most the
// slot's characters, never cut inside a character, and ended before an end word of its section (the
// line ends the section there, so that part is no part of the name), blanks before the word dropped.
std::string NameAsKept(std::string_view written, const NameSlot& slot);
