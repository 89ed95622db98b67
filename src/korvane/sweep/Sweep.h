#pragma once
// A sweep as a plain value: which Parameters vary and how, what each case collects, and
// the list of cases that follows from it.

#include "korvane/Parameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sweep {

// Above this many cases a sweep runs only when asked twice; no sweep makes more than kMaxCases.
constexpr long long kAskAbove = 10000;
constexpr long long kMaxCases = 10000000;

struct SweepError {
    std::string message;
};

// How one Parameter varies.
struct Variation {
    enum class Kind { List, Range, LogRange, Random };
    Kind kind = Kind::List;
    std::string name;
    std::vector<double> values;   // List, Range, LogRange
    double from = 0, to = 0;      // Random
};

// "NAME=1,2,5" (List), "NAME=FROM:TO:COUNT" (Range, LogRange), "NAME=FROM:TO" (Random).
// Throws SweepError naming the option and what is wrong.
Variation parseVariation(Variation::Kind kind, std::string_view text);

// What each case collects.
struct Collected {
    enum class Kind { Final, Printed };
    Kind kind = Kind::Final;
    std::string name;   // Final: the value's name; Printed: the text before the number, blanks folded
    int nth = 1;        // Printed: which number after that text

    // The table's column heading: the name, or the text without its '=' or ':'.
    std::string heading() const;
    bool operator==(const Collected &) const = default;
};

// "NAME" (Final), "TEXT" or "TEXT#N" (Printed).
Collected parseCollected(Collected::Kind kind, std::string_view text);

struct SweepSpec {
    std::vector<Variation> vary;
    ParameterValues fixed;              // the same in every case
    std::vector<std::string> csvNames;  // cases from a table, with its rows
    std::vector<std::vector<double>> csvRows;
    long long draws = 0;                // random draws per point of the grid
    std::uint64_t seed = 1;
    std::vector<Collected> collect;
};

// Reads a table of cases (the heading names Parameters, each row is one case).
void readCasesTable(SweepSpec &spec, const std::string &csvText, const std::string &fileName);

// How many cases the sweep makes (table rows x every list and range x draws), or nothing
// when that is more than kMaxCases.
std::optional<long long> caseCount(const SweepSpec &spec);

// Checks the spec against the program's Parameters: each name is one, and is given once.
void checkNames(const SweepSpec &spec, const std::vector<ParameterDecl> &parameters);

struct Cases {
    std::vector<std::string> names;          // table columns first, then the varied ones, then random ones
    std::vector<std::vector<double>> rows;
};

// Every case in order: the table's rows slowest, then each list or range in the order
// given, then the draws. The draws come from a 64-bit Mersenne Twister seeded with the
// seed, 53 bits per value, so a seed gives the same cases on every machine.
Cases makeCases(const SweepSpec &spec);

} // namespace korvane::sweep
