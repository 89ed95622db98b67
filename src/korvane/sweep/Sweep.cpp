/*
 * Turns the pieces of a sweep given on the command line into values, and from those into its list
 * of cases. parseVariation and parseCollected each read one option and throw SweepError naming
 * that option; readCasesTable fills the spec from CSV text. caseCount predicts how many rows there
 * will be without making them, checkNames tests every name against the program's Parameters, and
 * makeCases builds the rows in the same column order as the names.
 */
#include "Sweep.h"

#include "platform/Csv.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <set>

namespace korvane::sweep {

namespace {

// Returns the option's spelling, used only to begin error messages.
const char *optionName(Variation::Kind kind)
{
    switch (kind) {
    case Variation::Kind::List: return "--list";
    case Variation::Kind::Range: return "--range";
    case Variation::Kind::LogRange: return "--logrange";
    case Variation::Kind::Random: return "--random";
    }
    return "";
}

// Trims only blanks and tabs; a string of nothing but those becomes empty.
std::string trim(std::string_view s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Always returns at least one part, each trimmed. '1, 2,,5' gives 1, 2, an empty part and 5, and a
// trailing separator adds an empty last part, which number() then rejects.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(trim(std::string_view(s).substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

bool isName(const std::string &s)
{
    static const std::regex name("[A-Za-z_][A-Za-z0-9_]*");
    return std::regex_match(s, name);
}

// Adds where the text came from to a parse failure, for example "--list x=1,a: 'a' is not a
// number".
double number(const std::string &text, const std::string &where)
{
    const std::optional<double> v = parseNumber(text);
    if (!v)
        throw SweepError{where + ": '" + text + "' is not a number"};
    return *v;
}

} // namespace

Variation parseVariation(Variation::Kind kind, std::string_view text)
{
    const std::string where = std::string(optionName(kind)) + " " + std::string(text);
    const std::size_t eq = text.find('=');
    Variation v;
    v.kind = kind;
    // Without '=' the name is empty and fails isName, so both mistakes get the same usage message.
    v.name = trim(text.substr(0, eq == std::string_view::npos ? 0 : eq));
    if (eq == std::string_view::npos || !isName(v.name))
        throw SweepError{where + ": give NAME=" +
                         (kind == Variation::Kind::List     ? std::string("V1,V2,...")
                          : kind == Variation::Kind::Random ? std::string("FROM:TO")
                                                            : std::string("FROM:TO:COUNT"))};
    const std::string rest(text.substr(eq + 1));
    if (kind == Variation::Kind::List) {
        for (const std::string &part : split(rest, ','))
            v.values.push_back(number(part, where));
        return v;
    }
    const std::vector<std::string> parts = split(rest, ':');
    const std::size_t wanted = kind == Variation::Kind::Random ? 2 : 3;
    if (parts.size() != wanted)
        throw SweepError{where + ": give " + (wanted == 2 ? "FROM:TO" : "FROM:TO:COUNT")};
    const double from = number(parts[0], where), to = number(parts[1], where);
    if (kind == Variation::Kind::Random) {
        v.from = from;
        v.to = to;
        return v;
    }
    const std::optional<double> c = parseNumber(parts[2]);
    // The count is checked to be whole and within 1..kMaxCases before conversion, so 2.5, 0 or
    // 1e20 are refused rather than truncated or overflowed.
    if (!c || *c < 1 || *c != std::floor(*c) || *c > double(kMaxCases))
        throw SweepError{where + ": the count must be a whole number from 1 to " + std::to_string(kMaxCases)};
    const long long count = static_cast<long long>(*c);
    if (kind == Variation::Kind::LogRange && (from <= 0 || to <= 0))
        throw SweepError{where + ": a logarithmic range needs FROM and TO above 0"};
    v.values.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        // k is the number of steps, and value i weighs FROM by k-i and TO by i. For 0:1:5, k=4 and
        // i=1 give (0*3+1*1)/4 = 0.25. The log form weighs the exponents, so 1:1000:4 gives 1, 10,
        // 100, 1000. A COUNT of 1 gives FROM alone.
        const double k = double(count - 1), a = k - double(i), b = double(i);
        // Weighted ends rather than a step added up, so 0.1:3:10 gives 0.4222222222222222
        // and 1e-2:1e2:5 gives 0.1, 1 and 10 exactly.
        double x = count == 1 ? from
                   : kind == Variation::Kind::Range ? (from * a + to * b) / k
                                                    : std::pow(10.0, (std::log10(from) * a + std::log10(to) * b) / k);
        // The ends exactly as given.
        if (i == 0)
            x = from;
        else if (i == count - 1)
            x = to;
        v.values.push_back(x);
    }
    return v;
}

// A Final heading is the name as is. A Printed heading drops trailing '=', ':' and blanks, keeping
// the whole text if nothing else would be left, and adds " #N" for any number but the first:
// 'Energy =' with nth 2 gives 'Energy #2'.
std::string Collected::heading() const
{
    if (kind == Kind::Final)
        return name;
    std::string h = name;
    while (!h.empty() && (h.back() == '=' || h.back() == ':' || h.back() == ' '))
        h.pop_back();
    if (h.empty())
        h = name;
    return nth == 1 ? h : h + " #" + std::to_string(nth);
}

Collected parseCollected(Collected::Kind kind, std::string_view text)
{
    Collected c;
    c.kind = kind;
    if (kind == Collected::Kind::Final) {
        c.name = trim(text);
        if (!isName(c.name))
            throw SweepError{"--collect " + std::string(text) + ": give the name of a value of the program"};
        return c;
    }
    std::string t(text);
    // The greedy (.*) takes a '#digits' only where it ends the text, so 'a#1#2' reads as text
    // 'a#1' with number 2. Text without one keeps nth 1.
    static const std::regex nth("(.*)#([0-9]+)");
    std::smatch m;
    if (std::regex_match(t, m, nth)) {
        c.nth = std::stoi(m[2].str());
        t = m[1].str();
    }
    // Blanks folded, as the output's columns of blanks are not part of the text.
    std::string folded;
    // Leading blanks are dropped and inner runs of blanks become one space, so '  Total
    // energy:\t#2' gives 'Total energy:' with nth 2.
    for (char ch : t) {
        if (ch == ' ' || ch == '\t') {
            if (!folded.empty() && folded.back() != ' ')
                folded += ' ';
        } else {
            folded += ch;
        }
    }
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    c.name = folded;
    // Text left empty after folding is refused, and so is '#0'.
    if (c.name.empty() || c.nth < 1)
        throw SweepError{"--printed " + std::string(text) + ": give the text printed before the number, "
                         "and #N after it for the N-th number after that text"};
    return c;
}

void readCasesTable(SweepSpec &spec, const std::string &csvText, const std::string &fileName)
{
    kv::CsvTable t;
    try {
        t = kv::readCsv(csvText);
    } catch (const kv::CsvError &e) {
        throw SweepError{fileName + "(" + std::to_string(e.line) + "): " + e.message};
    }
    if (t.header.empty() || t.rows.empty())
        throw SweepError{fileName + ": no cases (the first line names the Parameters, each further line is a case)"};
    for (std::string &h : t.header) {
        h = trim(h);
        if (!isName(h))
            throw SweepError{fileName + "(1): '" + h + "' is not a Parameter's name"};
    }
    // Replaces any earlier table: the names are set and old rows cleared before the new rows are
    // read.
    spec.csvNames = t.header;
    spec.csvRows.clear();
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::string where = fileName + "(" + std::to_string(r + 2) + ")";
        if (t.rows[r].size() != t.header.size())
            throw SweepError{where + ": " + std::to_string(t.rows[r].size()) + " values, the heading names " +
                             std::to_string(t.header.size())};
        std::vector<double> row;
        for (const std::string &field : t.rows[r])
            row.push_back(number(trim(field), where));
        spec.csvRows.push_back(std::move(row));
    }
}

std::optional<long long> caseCount(const SweepSpec &spec)
{
    // Counts in long double so a product too large for long long fails the limit test instead of
    // overflowing. A missing table counts as one row, and Random kinds add a factor only through
    // draws: 3 rows, a 4-value list, a 5-value range and 10 draws give 600.
    long double n = spec.csvNames.empty() ? 1 : static_cast<long double>(spec.csvRows.size());
    for (const Variation &v : spec.vary)
        if (v.kind != Variation::Kind::Random)
            n *= static_cast<long double>(v.values.size());
    if (spec.draws > 0)
        n *= static_cast<long double>(spec.draws);
    if (n > static_cast<long double>(kMaxCases))
        return std::nullopt;
    return static_cast<long long>(n);
}

void checkNames(const SweepSpec &spec, const std::vector<ParameterDecl> &parameters)
{
    std::string known;
    for (const ParameterDecl &p : parameters)
        known += (known.empty() ? "" : ", ") + p.spelling;
    std::set<std::string> seen;
    // One seen set covers table columns, varied names and fixed names together, so a name in any
    // two of them is refused.
    auto check = [&](const std::string &name) {
        const bool isParameter = std::any_of(parameters.begin(), parameters.end(),
                                             [&](const ParameterDecl &p) { return p.spelling == name; });
        if (!isParameter)
            throw SweepError{"the program has no Parameter named '" + name + "' (its Parameters: " +
                             (known.empty() ? "none" : known) + ")"};
        if (!seen.insert(name).second)
            throw SweepError{"the Parameter " + name + " is given more than once"};
    };
    for (const std::string &n : spec.csvNames)
        check(n);
    for (const Variation &v : spec.vary)
        check(v.name);
    for (const auto &f : spec.fixed)
        check(f.first);
    // --random and --draws must come together, and something besides the fixed values must vary.
    const bool random = std::any_of(spec.vary.begin(), spec.vary.end(),
                                    [](const Variation &v) { return v.kind == Variation::Kind::Random; });
    if (random && spec.draws < 1)
        throw SweepError{"--random needs --draws N, the number of draws"};
    if (!random && spec.draws > 0)
        throw SweepError{"--draws needs a Parameter given with --random"};
    if (spec.csvNames.empty() && spec.vary.empty())
        throw SweepError{"nothing varies: give --list, --range, --logrange, --random or --cases"};
}

Cases makeCases(const SweepSpec &spec)
{
    Cases cases;
    std::vector<const Variation *> grid, random;
    for (const Variation &v : spec.vary)
        (v.kind == Variation::Kind::Random ? random : grid).push_back(&v);
    cases.names = spec.csvNames;
    for (const Variation *v : grid)
        cases.names.push_back(v->name);
    for (const Variation *v : random)
        cases.names.push_back(v->name);

    const std::size_t tableRows = spec.csvNames.empty() ? 1 : spec.csvRows.size();
    const long long draws = random.empty() ? 1 : spec.draws;
    // A single generator serves the whole sweep, so draws carry on across table rows and grid
    // points instead of repeating.
    std::mt19937_64 generator(spec.seed);
    std::vector<std::size_t> at(grid.size(), 0);
    // The last list or range varies fastest; false once every combination was made.
    auto next = [&] {
        // Steps like an odometer: the last index advances, wrapping to 0 and carrying to the left.
        // With a={1,2} and b={10,20,30} the points run (1,10), (1,20), (1,30), (2,10) and so on. A
        // full wrap leaves every index at 0, which is where the next table row starts; with no
        // grid it returns false at once.
        for (std::size_t g = grid.size(); g-- > 0;) {
            if (++at[g] < grid[g]->values.size())
                return true;
            at[g] = 0;
        }
        return false;
    };
    for (std::size_t r = 0; r < tableRows; ++r) {
        // do-while, so the all-zero combination is used before the first call to next().
        do {
            for (long long d = 0; d < draws; ++d) {
                std::vector<double> row;
                if (!spec.csvNames.empty())
                    row = spec.csvRows[r];
                for (std::size_t g = 0; g < grid.size(); ++g)
                    row.push_back(grid[g]->values[at[g]]);
                for (const Variation *v : random) {
                    // The top 53 bits, scaled by 2^-53, give u in [0, 1), so a value can equal
                    // FROM but never reaches TO.
                    const double u = static_cast<double>(generator() >> 11) * 0x1.0p-53;
                    row.push_back(v->from + (v->to - v->from) * u);
                }
                cases.rows.push_back(std::move(row));
            }
        } while (next());
    }
    return cases;
}

} // namespace korvane::sweep
