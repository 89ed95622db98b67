#pragma once
// Collecting a sweep: reads what each case left in its folder and makes the results
// table, one row per case whatever became of it.

#include "platform/Csv.h"
#include "Folder.h"

#include <string>
#include <vector>

namespace korvane::sweep {

using kv::CsvError;
using kv::CsvRow;
using kv::CsvTable;
using kv::csvText;
using kv::readCsv;

// A number of a run's output and the text printed before it on its line (blanks
// folded): "Eccentric anomaly E =" 1st; a second number right after the first is its 2nd.
struct PrintedNumber {
    std::string label;
    int nth = 1;
    std::string text;   // as printed
};

// Every number of an output (UTF-8 text) that follows some text on its line, in order.
std::vector<PrintedNumber> printedNumbers(const std::string &output);

// The last number printed after that text, or empty.
std::string printedValue(const std::vector<PrintedNumber> &numbers, const Collected &c);

// The case's status and error in words, from what it left. running: the runner still
// has cases going, so a case without an end is waiting or running rather than lost.
struct CaseOutcome {
    std::string status;   // ok, not converged, error, cancelled, running, waiting, not run
    std::string error;
    bool failed() const { return status == "error"; }
    bool counted() const { return status == "ok" || status == "not converged"; }
};
CaseOutcome caseOutcome(const QString &folder, const SweepInfo &info, long long n, const CaseState &state, bool running);

// The table: case, the Parameters, the collected values, status, time (s), error.
CsvTable collect(const QString &folder, const SweepInfo &info, bool running);

// results.csv in the folder and the table beside the program.
void writeResults(const QString &folder, const SweepInfo &info, const CsvTable &table);

// A plot file (the layout of kvrun's) of column y against column x of the results, the
// rows that ended well sorted by x. Throws SweepError for a column the table lacks.
std::string plotText(const CsvTable &results, const std::string &x, const std::string &y);

} // namespace korvane::sweep
