// What the error reporter keeps of the run besides its outcome: the reports given once in it, and the
// place in a script of the command whose reports are being made.
#pragma once

#include <string>

// A fault that every reading of a file finds again (a load, then each calculation stage that reads the
// file) is reported once in a run: true the first time `key` (the file and the cause, as the report
// words them) is met since the run began, false after. The store lives with the run's outcome.
bool ReportOnceInRun(const std::string& key);

// While a script runs one of its commands, every report that command gives names the command's place
// in the script ("script file NAME, line N"): a report whose text does not name it already gets it as
// its last line, wherever in the program the report is made (a reader, a check, a calculation stage).
// Scopes nest, as scripts run scripts; the innermost place is named.
class ReportsNameScriptLine {
public:
    explicit ReportsNameScriptLine(const std::string& place);
    ~ReportsNameScriptLine();
    ReportsNameScriptLine(const ReportsNameScriptLine&) = delete;
    ReportsNameScriptLine& operator=(const ReportsNameScriptLine&) = delete;

private:
    std::string outer_;
};
