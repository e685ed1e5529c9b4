// The words by which the reader of a definition file finds where its sections end.
//
// A section ends at a line that holds one of these words anywhere, so a name or a file name that
// the writers put into a section (a layer, interface or material name, the file of an absorption,
// a filter, a grading or an optical capture) and that holds one ends that section on its own line:
// what follows is read as another section, and the cell loaded is not the one written. Every road
// that names something the definition file writes judges the name here, and the reader reports a
// section cut by such a line.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace section_word {
inline constexpr const char* kFrontContact = "front contact";
inline constexpr const char* kSpectrumFile = "spectrumfile";
inline constexpr const char* kWorkingPoint = "working point";
inline constexpr const char* kBulkDefects = "srhrecombination";
inline constexpr const char* kMetastable = "Metastable properties";
inline constexpr const char* kInterface = "interface properties";
inline constexpr const char* kInterfaceDefects = "interface recombination";
}  // namespace section_word

// The words found anywhere in a line that end a section holding names or file names (the reader's
// other words stand at the start of a line, or end only the numerical settings, which hold none).
inline constexpr std::array<const char*, 7> kWordsThatEndANamedSection = {
    section_word::kFrontContact, section_word::kSpectrumFile,  section_word::kWorkingPoint,
    section_word::kBulkDefects,  section_word::kMetastable,    section_word::kInterface,
    section_word::kInterfaceDefects};

// The first of those words that `line` holds at another place than its start (case ignored), or
// null: the line is a key line whose text cut the section it stood in.
const char* SectionWordInsideLine(const std::string& line);

// Why a name (or file name) that the definition file would write cannot be read back: it holds a
// section word, named in the text; nullopt when it reads back. `what` says what is named ("The
// layer name", "The absorption file name").
std::optional<std::string> NameSectionWordFault(const std::string& name, const std::string& what);
