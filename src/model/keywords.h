// The lines of the files whose value is one of a list of words.
//
// A grading file's header keys ("interpolation: lin"), a defect's type and energy distribution,
// an optical filter's kind and the like take a word from a fixed list. Each such line is one row
// here: the key that begins it, its words and how a reader finds the word in the line. The
// readers take the word by the row's rule and judge the line by it, so a word not on the list or
// a key without a word is reported the same way in every file; the reference of the guide lists
// the rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a reader finds the word of a line in the text after its key.
enum class WordMatch {
    Anywhere,   // each word is sought anywhere in the line, case ignored; the last of the list
                // found decides ("doubleacceptor" over "acceptor", which it contains)
    Begins,     // the value begins with a word, case ignored; a longer word still matches
                // ("interpolation: linear" is lin)
    FirstWord,  // the first blank-separated word of the value is a word of the list (case ignored)
};

// Whether a grading file of the profile id `quantity` (QUANTITY_NC ...) that names no interpolation
// interpolates on a logarithmic scale: the quantities that span decades. The "interpolation" row's
// text for the reference is written from the same table.
bool LogarithmicByDefault(int quantity);

// The lines with a word for a value.
enum class KeywordKey {
    GradingInterpolation,
    GradingPosition,
    GradingRange,
    DefectType,
    EnergyDistribution,
    SpatialProfile,
    LevelType,
    TailType,
    OpticalFilter,
    AbsorptionModel,
    IlluminationSide,
};

struct KeywordLine {
    KeywordKey id = KeywordKey::DefectType;
    const char* files = "";            // the files that hold the line, for the reference
    std::vector<const char*> keys;     // the keys that begin the line (the first is the one written)
    std::vector<const char*> words;    // the words the line takes, in the order the readers seek them
    WordMatch match = WordMatch::Anywhere;
    const char* meaning = "";          // what the word sets, and what stands when no word is read
};

// Every line with a word for a value, one row each.
const std::vector<KeywordLine>& KeywordLines();
const KeywordLine& KeywordLineOf(KeywordKey key);

// The index in the row's words of the word the value gives by the row's rule, or -1 when it
// gives none. `value` is the text after the key's colon (the whole line for Anywhere rows
// serves as well: no key holds a word of its own list).
int KeywordWordIndex(const KeywordLine& row, std::string_view value);
// The same for the row of `key`: what a reader of a line takes as the line's word.
int KeywordWordOf(KeywordKey key, std::string_view value);
// The energy distribution a tail type's word gives (the index of the word in its row):
// ENERGYDISTR_VBTAIL or ENERGYDISTR_CBTAIL, -1 for none.
int TailTypeDistribution(int word);

// What is wrong with the word of a line.
enum class WordFault {
    None,       // a word of the list
    Empty,      // nothing but blanks after the key
    NotOnList,  // a word the list does not hold
};
WordFault JudgeKeywordWord(const KeywordLine& row, std::string_view value);

// The text after the first colon of a line, or, on a line without one, after its first `keyLength`
// characters.
std::string_view KeywordValueOf(std::string_view line, std::size_t keyLength);

// The report on a faulty word, without the place: "\"type\" takes one of the words neutral, ...;
// the line gives \"doner\"." (or "... gives none").
std::string WordFaultText(const KeywordLine& row, std::string_view value, WordFault fault);

// The words of a row joined for a text: "neutral, acceptor, donor".
std::string KeywordWordsText(const KeywordLine& row);
