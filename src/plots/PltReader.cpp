#include "PltReader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Cp1252.h"

namespace kv::plots {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes no text file holds: controls other than blanks and line ends.
bool looksBinary(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype n = bytes.size();
    if (n > 0 && p[n - 1] == 0x1A) // the DOS end-of-file mark
        --n;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            return true;
    }
    return false;
}

// The power of ten of a number's first significant digit ("0.05e3" is 1); the number has
// at least one digit other than zero.
long long leadingPowerOfTen(const char* first, const char* last)
{
    if (first < last && (*first == '-' || *first == '+'))
        ++first;
    long long integerDigits = 0;
    long long fractionDigits = 0;
    long long significant = 0; // 1-based place of the first digit other than zero
    bool inFraction = false;
    bool significantInFraction = false;
    const char* p = first;
    for (; p < last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        const long long place = inFraction ? ++fractionDigits : ++integerDigits;
        if (*p != '0' && significant == 0) {
            significant = place;
            significantInFraction = inFraction;
        }
    }
    long long power = significantInFraction ? -significant : integerDigits - significant;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+'))
            ++p;
        long long exponent = 0;
        for (; p < last && isDigit(*p); ++p)
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1'000'000'000);
        power += negative ? -exponent : exponent;
    }
    return power;
}

// One number in C notation, also with a leading '+', a Fortran 'D' exponent, or (for a
// file written with decimal commas) a comma before the decimals.
bool parseNumber(const char* first, const char* last, double& value, bool decimalComma)
{
    if (first < last && *first == '+')
        ++first;
    if (first == last)
        return false;
    std::string copy;
    const bool rewrite = std::any_of(first, last, [&](char c) {
        return c == 'D' || c == 'd' || (decimalComma && c == ',');
    });
    if (rewrite) {
        copy.assign(first, last);
        for (char& c : copy) {
            if (c == 'D' || c == 'd')
                c = 'E';
            else if (c == ',')
                c = '.';
        }
        // "nan" and "inf" hold no D; a word such as "done" is no number either way.
        first = copy.data();
        last = copy.data() + copy.size();
    }
    auto [end, ec] = std::from_chars(first, last, value);
    if (end != last)
        return false;
    if (ec == std::errc::result_out_of_range) {
        // Beyond double's range: too large is infinite, too small is zero, with the sign.
        const double sign = *first == '-' ? -1.0 : 1.0;
        value = leadingPowerOfTen(first, last) < 0 ? std::copysign(0.0, sign) : sign * HUGE_VAL;
        return true;
    }
    return ec == std::errc();
}

struct Field
{
    const char* begin;
    const char* end;
};

// Splits a line at runs of blanks and of the separator characters given.
void splitFields(const char* p, const char* end, const char* separators, std::vector<Field>& fields)
{
    const auto separates = [separators](char c) { return isBlank(c) || std::strchr(separators, c) != nullptr; };
    fields.clear();
    while (p < end) {
        while (p < end && separates(*p))
            ++p;
        if (p == end)
            break;
        const char* start = p;
        while (p < end && !separates(*p))
            ++p;
        fields.push_back({start, p});
    }
}

// Text of a header name or a title: UTF-8 when the file says so by its mark or is valid
// UTF-8 beyond ASCII, otherwise Windows-1252 as the run-time writes it.
QString decodeText(const char* begin, const char* end, bool utf8File)
{
    const QByteArray bytes(begin, end - begin);
    const bool ascii = std::all_of(begin, end, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8File || !utf8.hasError())
            return text;
    }
    return cp1252::decode(bytes);
}

QString numbersText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 number") : QStringLiteral("%1 numbers").arg(n);
}

struct Line
{
    int number;
    const char* begin;
    const char* end;
};

// Calls f(line) for every line; LF, CR LF and a lone CR all end one.
template <typename F>
void forEachLine(const char* p, const char* end, F&& f)
{
    int lineNo = 0;
    while (p < end) {
        const char* lineStart = p;
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        ++lineNo;
        p = eol;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n' && (p == eol || *eol == '\r'))
            ++p;
        if (!f(Line{lineNo, lineStart, eol}))
            return;
    }
}

bool isCommentOrBlank(const Line& line)
{
    const char* p = line.begin;
    while (p < line.end && isBlank(*p))
        ++p;
    return p == line.end || *p == '#' || *p == '!';
}

// How the file writes its numbers, told from its first lines. A semicolon in the first
// line says a spreadsheet wrote it; commas inside numbers with blanks between them, in
// rows that then have as many numbers as the header has names, say decimal commas.
NumberLayout detectLayout(const char* begin, const char* end)
{
    constexpr int SampledRows = 20;
    std::vector<Field> fields;
    NumberLayout layout = NumberLayout::Plain;
    qsizetype width = -1; // names in the header, or numbers in the first row
    bool headerless = false;
    bool innerCommas = false;
    bool commaSeparated = false; // a row whose commas make the count right
    int sampled = 0;
    forEachLine(begin, end, [&](const Line& line) {
        if (isCommentOrBlank(line))
            return true;
        if (width < 0) {
            if (std::find(line.begin, line.end, ';') != line.end) {
                layout = NumberLayout::Semicolons;
                return false;
            }
            splitFields(line.begin, line.end, ",", fields);
            double v = 0;
            headerless = std::all_of(fields.begin(), fields.end(),
                                     [&](const Field& f) { return parseNumber(f.begin, f.end, v, false); });
            if (!headerless) {
                width = qsizetype(fields.size());
                return true;
            }
            // Without a header the blank-separated count of the first row decides.
            splitFields(line.begin, line.end, "", fields);
            width = qsizetype(fields.size());
            if (width < 2)
                return false;
        }
        splitFields(line.begin, line.end, "", fields);
        bool commas = false;
        for (const Field& f : fields) {
            if (*f.begin == ',' || f.end[-1] == ',') {
                commaSeparated = true; // "0, 1, 2": commas between numbers
                return false;
            }
            const char* comma = std::find(f.begin, f.end, ',');
            if (comma != f.end && isDigit(comma[-1]) && comma + 1 < f.end && isDigit(comma[1]))
                commas = true;
            double v = 0;
            if (!parseNumber(f.begin, f.end, v, true))
                return true; // prose: a problem whichever way the numbers are written
        }
        if (qsizetype(fields.size()) != width) {
            commaSeparated = commaSeparated || commas;
            return !commas;
        }
        innerCommas = innerCommas || commas;
        return ++sampled < SampledRows;
    });
    if (layout == NumberLayout::Plain && innerCommas && !commaSeparated && sampled > 0)
        layout = NumberLayout::DecimalComma;
    return layout;
}

class Reader
{
public:
    explicit Reader(PltReadResult& result) : m_result(result) {}

    void problem(int line, QString text)
    {
        ++m_result.problemCount;
        if (m_result.problems.size() < PltReadResult::MaxListedProblems)
            m_result.problems.append({line, std::move(text)});
    }

    void run(const QByteArray& bytes)
    {
        if (looksBinary(bytes)) {
            m_result.fatal = QStringLiteral("The file holds binary data, not rows of numbers.");
            return;
        }
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        if (end - p >= 3 && std::equal(p, p + 3, "\xEF\xBB\xBF")) {
            p += 3;
            m_utf8 = true;
        }
        if (end > p && end[-1] == 0x1A)
            --end;
        m_rowEstimate = std::count(p, end, '\n') + 1;
        m_bytes = end - p;
        m_result.layout = detectLayout(p, end);
        m_decimalComma = m_result.layout != NumberLayout::Plain;
        m_separators = m_result.layout == NumberLayout::Semicolons ? ";" : m_decimalComma ? "" : ",";
        forEachLine(p, end, [this](const Line& l) {
            line(l);
            return true;
        });
        finish();
    }

private:
    void line(const Line& l)
    {
        if (m_width < 0 && metadata(l))
            return;
        splitFields(l.begin, l.end, m_separators, m_fields);
        if (m_fields.empty())
            return;
        const char first = *m_fields.front().begin;
        if (first == '#' || first == '!')
            return;
        m_sawText = true;
        PlotTable& table = m_result.table;

        if (m_width < 0) {
            // Names are split as the run-time writes them, commas too, whatever the numbers use.
            if (m_result.layout == NumberLayout::DecimalComma && !allNumbers())
                splitFields(l.begin, l.end, ",", m_fields);
            m_width = qsizetype(m_fields.size());
            table.columns.assign(std::size_t(m_width), {});
            // Every number takes two bytes at least, so this never reserves more than the
            // file can fill, however wide its header.
            const qsizetype rows = std::min(m_rowEstimate, m_bytes / (2 * m_width) + 1);
            for (auto& column : table.columns)
                column.reserve(std::size_t(rows));
            if (!allNumbers()) {
                for (const Field& f : m_fields)
                    table.names.append(name(f));
                return;
            }
            // No header: the columns are numbered and this row is data.
            m_numbered = true;
            for (qsizetype c = 1; c <= m_width; ++c)
                table.names.append(QStringLiteral("Column %1").arg(c));
        }

        // A word says more than a count: prose among the rows is named by its first word.
        m_values.resize(m_fields.size());
        for (std::size_t c = 0; c < m_fields.size(); ++c) {
            if (!parseNumber(m_fields[c].begin, m_fields[c].end, m_values[c], m_decimalComma)) {
                QString text = name(m_fields[c]);
                if (text.size() > 24)
                    text = text.left(21) + QStringLiteral("...");
                problem(l.number, QStringLiteral("\"%1\" is not a number").arg(text));
                return;
            }
        }
        if (qsizetype(m_fields.size()) != m_width) {
            problem(l.number, QStringLiteral("%1, %2 %3")
                                  .arg(numbersText(qsizetype(m_fields.size())),
                                       m_numbered ? QStringLiteral("the first row has")
                                                  : QStringLiteral("the header has"))
                                  .arg(m_width));
            return;
        }
        for (std::size_t c = 0; c < m_values.size(); ++c)
            table.columns[c].push_back(m_values[c]);
    }

    // "# Title: ..." and "# Colour: Red, Blue" before the header: the run's own choices.
    bool metadata(const Line& l)
    {
        static const QRegularExpression pattern(QStringLiteral(R"(^\s*#\s*(Title|Colou?r)\s*:\s*(.*?)\s*$)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const char* p = l.begin;
        while (p < l.end && isBlank(*p))
            ++p;
        if (p == l.end || *p != '#')
            return false;
        const auto m = pattern.match(decodeText(l.begin, l.end, m_utf8));
        if (!m.hasMatch())
            return false;
        if (m.captured(1).compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0) {
            m_result.table.title = m.captured(2);
        } else {
            QStringList colours = m.captured(2).split(QLatin1Char(','));
            for (QString& c : colours)
                c = c.trimmed();
            colours.removeAll(QString());
            m_result.table.colours = colours;
        }
        return true;
    }

    QString name(const Field& f) const
    {
        QString text = decodeText(f.begin, f.end, m_utf8);
        if (text.size() > 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        return text;
    }

    bool allNumbers()
    {
        double v = 0;
        return std::all_of(m_fields.begin(), m_fields.end(),
                           [&](const Field& f) { return parseNumber(f.begin, f.end, v, m_decimalComma); });
    }

    void finish()
    {
        PlotTable& table = m_result.table;
        if (!m_sawText) {
            m_result.fatal = QStringLiteral("The file is empty.");
            return;
        }
        if (table.rowCount() == 0) {
            m_result.fatal = m_result.problemCount == 0
                                 ? QStringLiteral("The file has a header but no rows of numbers.")
                                 : QStringLiteral("No row of the file could be read.");
            return;
        }
        for (auto& column : table.columns)
            column.shrink_to_fit();
        if (m_width == 1) {
            // A single column is drawn against the row number.
            std::vector<double> rows(table.columns.front().size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i] = double(i + 1);
            table.columns.insert(table.columns.begin(), std::move(rows));
            table.names.prepend(QStringLiteral("row"));
        }
    }

    PltReadResult& m_result;
    std::vector<Field> m_fields;
    std::vector<double> m_values;
    const char* m_separators = ",";
    qsizetype m_rowEstimate = 0;
    qsizetype m_bytes = 0;
    qsizetype m_width = -1;
    bool m_numbered = false;
    bool m_sawText = false;
    bool m_utf8 = false;
    bool m_decimalComma = false;
};

} // namespace

PltReadResult readPlt(const QByteArray& bytes)
{
    PltReadResult result;
    Reader(result).run(bytes);
    return result;
}

QString plotTitleFromOutput(const QString& outputText, const QStringList& names)
{
    static const QRegularExpression plotLine(
        QStringLiteral(R"(^[ \t]*Plot[ \t]+(.*?)[ \t]*\([ \t]*\d+[ \t]+points?[ \t]*\)[ \t]*(.*?)[ \t]*$)"),
        QRegularExpression::MultilineOption);
    QString firstTitle;
    int plots = 0;
    for (auto it = plotLine.globalMatch(outputText); it.hasNext();) {
        const auto m = it.next();
        QStringList listed = m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& name : listed)
            name = name.trimmed();
        const QString title = m.captured(2).trimmed();
        if (listed.size() == names.size()
            && std::equal(listed.begin(), listed.end(), names.begin(),
                          [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }))
            return title;
        if (plots++ == 0)
            firstTitle = title;
    }
    // One plot in the run: its title, even when the columns were renamed since.
    return plots == 1 ? firstTitle : QString();
}


QString PltProblem::describe() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(text) : text;
}

bool PlotTable::xAscending() const
{
    if (columns.empty())
        return true;
    double last = -HUGE_VAL;
    for (double x : columns.front()) {
        if (std::isnan(x))
            continue;
        if (x < last)
            return false;
        last = x;
    }
    return true;
}

} // namespace kv::plots
