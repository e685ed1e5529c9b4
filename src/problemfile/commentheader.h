// The comment header that opens a settings file the user saves: the version line, the kind of
// file with the date and time of saving, the problem definition file that is loaded, and any
// remarks the user adds in the popup where the header can be edited. Every line is written
// behind "> ", so every reader of these files passes over the block as comments.
#pragma once

#include <string>
#include <vector>

// The header text as prepared for the popup, one entry per line: the version line; "VORNA ",
// the title, ", saved on ", a tab and the present date and time; then either
// "problem definition file loaded :", the problem name and its "last saved: " line, or
// "no problem definition file loaded ". Bounded to 2047 characters in all.
std::vector<std::string> PrepareCommentLines(const std::string& title);

// Shows the prepared header in the comment popup and waits for its confirming or cancelling
// control. On confirmation writes every line of the popup's text box behind "> ", then one
// empty line, at the file's present position; on cancel (and in a run where nothing can answer
// the popup) writes nothing. Must be called before anything else is written to the file.
void WriteCommentLinesInFile(int file, const std::string& title);
