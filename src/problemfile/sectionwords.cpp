#include "problemfile/sectionwords.h"

#include <cstddef>
#include <string_view>

#include "model/quantities.h"
#include "platform/numbertext.h"

using namespace section_word;

namespace {

// Each section and the lines that end it. A layer without bulk defects is followed directly by its
// metastable transitions, so their header ends the layer's own lines too; the header of a layer's
// next transition ends the one before.
constexpr SectionEnds kSectionEnds[] = {
    {DefSection::BackContact, {}, {kLayer, kFrontContact, kRightContact}},
    {DefSection::Layer,
     {kBulkDefects, kInterface, kInterfaceDefects, kFrontContact, kSpectrumFile, kMetastable},
     {kLayer}},
    {DefSection::BulkDefects, {kMetastable, kInterfaceDefects, kInterface, kFrontContact, kSpectrumFile}, {kLayer}},
    {DefSection::Metastable, {kMetastable, kInterface, kInterfaceDefects, kFrontContact, kSpectrumFile}, {kLayer}},
    {DefSection::Interface, {kInterfaceDefects, kFrontContact, kSpectrumFile}, {kLayer}},
    {DefSection::InterfaceDefects, {kFrontContact, kSpectrumFile}, {kLayer}},
    {DefSection::FrontContact, {kSpectrumFile, kWorkingPoint}, {}},
    {DefSection::WorkingPoint, {kSpectrumFile}, {}},
};

constexpr std::array<const char*, 7> kInsideWords = {kFrontContact, kSpectrumFile, kWorkingPoint, kBulkDefects,
                                                     kMetastable,   kInterface,    kInterfaceDefects};

// The first `inside` end word of the section that `text` holds from position `from` on, or null.
const char* InsideWordFrom(DefSection section, std::string_view text, std::size_t from)
{
    if (from >= text.size()) return nullptr;
    for (const char* word : EndsOf(section).inside)
        if (word != nullptr && ContainsNoCase(text.substr(from), word)) return word;
    return nullptr;
}

// Where the first end word of the section stands in `text` (case ignored); npos when none.
std::size_t FirstWordAt(DefSection section, std::string_view text)
{
    std::size_t first = std::string_view::npos;
    for (const char* word : EndsOf(section).inside) {
        if (word == nullptr) continue;
        const std::string_view w(word);
        for (std::size_t at = 0; at + w.size() <= text.size() && at < first; ++at)
            if (BeginsWithNoCase(text.substr(at), w)) {
                first = at;
                break;
            }
    }
    return first;
}

}  // namespace

const SectionEnds& EndsOf(DefSection section)
{
    for (const SectionEnds& ends : kSectionEnds)
        if (ends.section == section) return ends;
    return kSectionEnds[0];
}

const char* SectionEndIn(DefSection section, std::string_view line)
{
    if (const char* word = InsideWordFrom(section, line, 0)) return word;
    for (const char* word : EndsOf(section).atStart)
        if (word != nullptr && BeginsWithNoCase(line, word)) return word;
    return nullptr;
}

const char* SectionWordInsideLine(DefSection section, std::string_view line)
{
    return InsideWordFrom(section, line, 1);
}

const std::array<const char*, 7>& WordsThatEndASectionInsideALine() { return kInsideWords; }

std::optional<std::string> NameReadBackFault(std::string_view name, const NameSlot& slot, const std::string& what)
{
    const std::string quoted = what + " \"" + std::string(name) + "\"";
    const std::string after = "\nSaved, the name would not load back; it is not taken.";
    // A word that ends the section first: no shorter name of the same words would read back.
    if (const char* word = InsideWordFrom(slot.section, name, 0))
        return quoted + " holds \"" + word +
               "\", a word that ends a section of a definition file wherever it stands: saved, the name would not "
               "load back. A name must not hold \"" +
               word + "\".";
    if (slot.maxCharacters > 0 && CharacterCount(name) > static_cast<std::size_t>(slot.maxCharacters))
        return quoted + " has " + std::to_string(CharacterCount(name)) +
               " characters; a definition file gives back at most " + std::to_string(slot.maxCharacters) +
               " of it." + after;
    if (name.find_first_of("\r\n") != std::string_view::npos) return quoted + " holds a line break." + after;
    if (!name.empty() && IsSpaceOrTab(name.front()))
        return quoted + " begins with a blank, which the reader of a definition file passes over." + after;
    if (slot.fileName && !name.empty() && IsSpaceOrTab(name.back()))
        return quoted + " ends with a blank, which the reader of a definition file drops." + after;
    if (slot.onProfileLine) {
        // The reader of a profile line ends the file's name at the first tab or "[" (where the unit begins).
        if (name.find('\t') != std::string_view::npos)
            return quoted + " holds a tab, where the reader of its line ends the name." + after;
        if (name.find('[') != std::string_view::npos)
            return quoted + " holds \"[\", where the reader of its line ends the name (the unit begins with it)." +
                   after;
    }
    return std::nullopt;
}

std::string NameAsKept(std::string_view written, const NameSlot& slot)
{
    std::string_view kept = written;
    if (slot.maxCharacters > 0) kept = FirstCharacters(kept, static_cast<std::size_t>(slot.maxCharacters));
    const std::size_t word = FirstWordAt(slot.section, kept);
    if (word != std::string_view::npos) {
        kept = kept.substr(0, word);
        while (!kept.empty() && IsSpaceOrTab(kept.back())) kept.remove_suffix(1);
    }
    return std::string(kept);
}

NameSlot GradingFileSlot(const DeviceQuantity* quantity)
{
    if (quantity == &Quantity(QuantityRow::composition)) return {DefSection::Layer, 0, true, false};
    if (quantity == &Quantity(QuantityRow::defect_Nt)) return {DefSection::BulkDefects, 0, true, true};
    if (quantity == &Quantity(QuantityRow::meta_Ntotal)) return {DefSection::Metastable, 0, true, true};
    return {DefSection::Layer, 0, true, true};
}
