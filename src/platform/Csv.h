#pragma once
// Comma-separated tables as spreadsheets write them: a field with a comma, a quote or a
// line break stands in double quotes, a quote inside doubled; lines end in CR LF or LF.

#include <string>
#include <vector>

namespace kv {

using CsvRow = std::vector<std::string>;

struct CsvTable {
    CsvRow header;
    std::vector<CsvRow> rows;
};

struct CsvError {
    int line = 0;
    std::string message;
};

// The first line is the header; blank lines are skipped. A UTF-8 byte order mark at
// the start is dropped. Throws CsvError for a quote that is never closed.
CsvTable readCsv(const std::string &text);

// CR LF line ends, fields quoted only where they must be.
std::string csvText(const CsvTable &table);

} // namespace kv
