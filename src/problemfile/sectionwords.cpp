#include "problemfile/sectionwords.h"

#include <cctype>
#include <string_view>

#include "platform/numbertext.h"

namespace {

// The first word of the list that `text` holds from position `from` on, or null.
const char* WordFrom(std::string_view text, std::size_t from) {
    if (from >= text.size()) return nullptr;
    for (const char* word : kWordsThatEndANamedSection)
        if (ContainsNoCase(text.substr(from), word)) return word;
    return nullptr;
}

}  // namespace

const char* SectionWordInsideLine(const std::string& line) { return WordFrom(line, 1); }

std::optional<std::string> NameSectionWordFault(const std::string& name, const std::string& what) {
    const char* word = WordFrom(name, 0);
    if (word == nullptr) return std::nullopt;
    return what + " \"" + name + "\" holds \"" + word +
           "\", a word that ends a section of a definition file wherever it stands: saved, the name would not "
           "load back. A name must not hold \"" + word + "\".";
}
