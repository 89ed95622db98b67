/*
 * Builds a sweep's results table from what each case left in its folder: `collect` reads cases.csv
 * for the case numbers and parameters, `readCase` and `caseOutcome` turn the started/ended files
 * into a status, and only cases that are ok or not converged have their values.txt and out.txt
 * read for the collected columns. Final values come from values.txt by name. Printed values come
 * from `printedNumbers`, which splits the output into label-and-number pairs, and `printedValue`,
 * which picks the last match. `writeResults` and `plotText` then turn the finished table into a
 * CSV file or a two-column plot file.
 */
#include "Collect.h"

#include "korvane/Output.h"
#include "platform/Cp1252.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

namespace korvane::sweep {

namespace {

bool isNumberWord(const std::string &w)
{
    // A sign, then digits with an optional point and fraction or a point and digits, then an
    // optional E/e/D/d exponent: "1.5D-3" and ".5" match, "1e" and "." do not.
    static const std::regex number(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([EeDd][+-]?[0-9]+)?)");
    return std::regex_match(w, number);
}

// An empty map, as for a missing file, unless the first line is exactly the version line; a
// repeated name keeps its last value.
std::map<std::string, std::string> readValues(const QString &path)
{
    std::map<std::string, std::string> values;
    const QList<QByteArray> lines = readSmall(path).split('\n');
    if (lines.value(0) != "kvrun values 1")
        return values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype tab = lines[i].indexOf('\t');
        // The name runs up to the first tab and the value is the whole rest; a line that has no
        // tab, or that starts with one, is skipped.
        if (tab > 0)
            values[lines[i].left(tab).toStdString()] = lines[i].mid(tab + 1).toStdString();
    }
    return values;
}

std::string firstLine(const QString &text, int *more = nullptr)
{
    // Empty lines are skipped, so `more` counts only the further non-empty lines: "a\n\nb\nc"
    // gives "a" with more = 2.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (more)
        *more = lines.size() > 1 ? int(lines.size() - 1) : 0;
    return lines.value(0).trimmed().toStdString();
}

} // namespace

std::vector<PrintedNumber> printedNumbers(const std::string &output)
{
    std::vector<PrintedNumber> found;
    // The header above kvrun's first rule (version, program, levels) is not the program's.
    const std::size_t rule = output.find("\n ----");
    // The text is read from the line after the rule line; without a rule the whole output is read.
    std::istringstream lines(rule == std::string::npos ? output : output.substr(output.find('\n', rule + 1) + 1));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w, label;
        bool inText = false;
        int nth = 0;
        // Text words gather into the label and each number after it counts up `nth`; text after a
        // number starts a new label. "E = 1.2 3.4" gives ("E =", 1, "1.2") and ("E =", 2, "3.4").
        // A number with no text before it on its line is skipped, and the label starts fresh on
        // every line.
        while (words >> w) {
            if (isNumberWord(w)) {
                if (!label.empty()) {
                    found.push_back({label, ++nth, w});
                    inText = false;
                }
            } else {
                if (!inText) {
                    label.clear();
                    nth = 0;
                }
                label += (label.empty() ? "" : " ") + w;
                inText = true;
            }
        }
    }
    return found;
}

std::string printedValue(const std::vector<PrintedNumber> &numbers, const Collected &c)
{
    // Searching from the end makes a label printed many times give its last value.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        if (it->label == c.name && it->nth == c.nth)
            return it->text;
    return {};
}

CaseOutcome caseOutcome(const QString &folder, const SweepInfo &info, long long n, const CaseState &state, bool running)
{
    // A missing end file is read in this order: a cancelled sweep first, then a runner still
    // going, then never started; only a case that started and has no end and no runner left is an
    // error.
    if (!state.ended) {
        if (isCancelled(folder))
            return {"cancelled", {}};
        if (running)
            return {state.started ? "running" : "waiting", {}};
        if (!state.started)
            return {"not run", {}};
        // Started and never ended: the scheduler's log of the task may say why.
        const QString log = QString::fromLocal8Bit(readSmall(taskLog(folder, info, n)));
        const std::string why = firstLine(log);
        return {"error", why.empty() ? "the case ended without a result" : why};
    }
    int more = 0;
    const std::string first = firstLine(state.errors, &more);
    const std::string error = first + (more ? " (and " + std::to_string(more) + " more)" : "");
    // 3 is taken as not converged, 126 and 127 as the shell failing to start kvrun, and values
    // above 128 as 128 plus a signal number (137 gives signal 9). Other codes report the first
    // line of errors.txt plus a count of the rest, e.g. "bad input (and 2 more)".
    switch (state.exitCode) {
    case 0: return {"ok", {}};
    case 3: return {"not converged", {}};
    case 126:
    case 127:
        return {"error", "kvrun could not run" + (state.host.isEmpty() ? "" : " on " + state.host.toStdString()) +
                             ": " + (first.empty() ? "exit status " + std::to_string(state.exitCode) : first)};
    default:
        if (state.exitCode > 128)
            return {"error", "kvrun was ended by signal " + std::to_string(state.exitCode - 128)};
        return {"error", error.empty() ? "kvrun ended with exit status " + std::to_string(state.exitCode) : error};
    }
}

CsvTable collect(const QString &folder, const SweepInfo &info, bool running)
{
    CsvTable cases;
    try {
        cases = readCsv(readSmall(folder + QStringLiteral("/cases.csv")).toStdString());
    } catch (const CsvError &e) {
        throw SweepError{(folder + QStringLiteral("/cases.csv")).toStdString() + ": " + e.message};
    }
    CsvTable t;
    t.header = cases.header;   // case, the Parameters
    for (const Collected &c : info.collect) {
        // A heading twice (a final q and a printed "q =") gets a number.
        std::string h = c.heading();
        // Repeated headings are numbered from 2 up to the first free one: "q", "q (2)", "q (3)".
        for (int k = 2; std::find(t.header.begin(), t.header.end(), h) != t.header.end(); ++k)
            h = c.heading() + " (" + std::to_string(k) + ")";
        t.header.push_back(h);
    }
    for (const char *h : {"status", "time (s)", "error"})
        t.header.push_back(h);
    // Each row is the case's cases.csv row plus the collected, status, time and error cells,
    // pushed in the same order as the headings so the columns line up; the first cell must be the
    // case number.
    for (const CsvRow &caseRow : cases.rows) {
        const long long n = std::stoll(caseRow.at(0));
        const CaseState state = readCase(folder, n);
        const CaseOutcome outcome = caseOutcome(folder, info, n, state, running);
        CsvRow row = caseRow;
        std::map<std::string, std::string> values;
        std::vector<PrintedNumber> printed;
        if (outcome.counted()) {
            const QString dir = caseFolder(folder, n);
            values = readValues(dir + QStringLiteral("/values.txt"));
            // The output is Windows-1252, the labels UTF-8.
            printed = printedNumbers(kv::cp1252::decode(readSmall(dir + QStringLiteral("/out.txt"))).toStdString());
        }
        for (const Collected &c : info.collect) {
            // Cases that did not end well get blank cells, so every row has the same width.
            if (!outcome.counted())
                row.push_back({});
            else if (c.kind == Collected::Kind::Final)
                row.push_back(values.count(c.name) ? values[c.name] : std::string());
            else
                row.push_back(printedValue(printed, c));
        }
        row.push_back(outcome.status);
        row.push_back(state.ended ? formatG(state.seconds, 0, 6) : std::string());
        row.push_back(outcome.error);
        t.rows.push_back(std::move(row));
    }
    return t;
}

// The same bytes go to results.csv and, when one is named, to the CSV beside the program.
void writeResults(const QString &folder, const SweepInfo &info, const CsvTable &table)
{
    const QByteArray text = QByteArray::fromStdString(csvText(table));
    writeWhole(folder + QStringLiteral("/results.csv"), text);
    if (!info.csv.isEmpty())
        writeWhole(info.csv, text);
}

std::string plotText(const CsvTable &results, const std::string &x, const std::string &y)
{
    auto column = [&](const std::string &name) {
        const auto it = std::find(results.header.begin(), results.header.end(), name);
        if (it == results.header.end())
            throw SweepError{"the results have no column '" + name + "'"};
        return std::size_t(it - results.header.begin());
    };
    const std::size_t cx = column(x), cy = column(y), cs = column("status");
    std::vector<std::pair<double, double>> points;
    for (const CsvRow &r : results.rows) {
        // Rows too short for the columns, rows that did not end well and cells that do not parse
        // as numbers give no point.
        if (r.size() <= std::max({cx, cy, cs}) || (r[cs] != "ok" && r[cs] != "not converged"))
            continue;
        const std::optional<double> vx = parseNumber(r[cx]), vy = parseNumber(r[cy]);
        if (vx && vy)
            points.emplace_back(*vx, *vy);
    }
    // The stable sort keeps points with equal x in case order.
    std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // One word per heading: the viewer splits the heading at blanks.
    auto word = [](std::string s) {
        std::replace(s.begin(), s.end(), ' ', '_');
        // Blanks become underscores and the word is right-aligned in 14 columns; a word of 14 or
        // more characters gets one leading blank so headings stay apart: "time (s)" becomes six
        // blanks and "time_(s)".
        return s.size() < 14 ? std::string(14 - s.size(), ' ') + s : " " + s;
    };
    std::string text = word(x) + word(y) + "\r\n";
    for (const auto &[px, py] : points)
        text += formatG(px, 14, 6) + formatG(py, 14, 6) + "\r\n";
    return text;
}

} // namespace korvane::sweep
