#include "PltReader.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Cp1252.h"

namespace kv::plots {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '\f' || c == '\v';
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

// One number in C notation, also with a leading '+' or a Fortran 'D' exponent.
bool parseNumber(const char* first, const char* last, double& value)
{
    if (first < last && *first == '+')
        ++first;
    if (first == last)
        return false;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last)
        return true;
    if (ec == std::errc::result_out_of_range && end == last) {
        // Beyond double's range: keep the sign, lose the magnitude.
        value = (*first == '-') ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    const auto d = std::find_if(first, last, [](char c) { return c == 'D' || c == 'd'; });
    if (d != last && d != first) {
        std::string copy(first, last);
        copy[std::size_t(d - first)] = 'E';
        auto [e2, ec2] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
        return ec2 == std::errc() && e2 == copy.data() + copy.size();
    }
    return false;
}

struct Field
{
    const char* begin;
    const char* end;
};

void splitFields(const char* p, const char* end, std::vector<Field>& fields)
{
    fields.clear();
    while (p < end) {
        while (p < end && isSeparator(*p))
            ++p;
        if (p == end)
            break;
        const char* start = p;
        while (p < end && !isSeparator(*p))
            ++p;
        fields.push_back({start, p});
    }
}

QString fieldText(const Field& f)
{
    QString text = cp1252::decode(QByteArray(f.begin, f.end - f.begin));
    if (text.size() > 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QString numbersText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 number") : QStringLiteral("%1 numbers").arg(n);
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
        if (end - p >= 3 && std::equal(p, p + 3, "\xEF\xBB\xBF"))
            p += 3;
        if (end > p && end[-1] == 0x1A)
            --end;
        m_rowEstimate = std::count(p, end, '\n') + 1;
        m_bytes = end - p;

        int lineNo = 0;
        while (p < end) {
            const char* lineStart = p;
            const char* eol = p;
            while (eol < end && *eol != '\n' && *eol != '\r')
                ++eol;
            ++lineNo;
            p = eol;
            // LF, CR LF and a lone CR all end a line.
            if (p < end && *p == '\r')
                ++p;
            if (p < end && *p == '\n' && (p == eol || *eol == '\r'))
                ++p;
            line(lineNo, lineStart, eol);
        }
        finish();
    }

private:
    void line(int lineNo, const char* begin, const char* end)
    {
        splitFields(begin, end, m_fields);
        if (m_fields.empty())
            return;
        const char first = *m_fields.front().begin;
        if (first == '#' || first == '!')
            return;
        m_sawText = true;
        PlotTable& table = m_result.table;

        if (m_width < 0) {
            m_width = qsizetype(m_fields.size());
            table.columns.assign(std::size_t(m_width), {});
            // Every number takes two bytes at least, so this never reserves more than the
            // file can fill, however wide its header.
            const qsizetype rows = std::min(m_rowEstimate, m_bytes / (2 * m_width) + 1);
            for (auto& column : table.columns)
                column.reserve(std::size_t(rows));
            if (!allNumbers()) {
                for (const Field& f : m_fields)
                    table.names.append(fieldText(f));
                return;
            }
            // No header: the columns are numbered and this row is data.
            m_numbered = true;
            for (qsizetype c = 1; c <= m_width; ++c)
                table.names.append(QStringLiteral("Column %1").arg(c));
        }

        if (qsizetype(m_fields.size()) != m_width) {
            problem(lineNo, QStringLiteral("%1, %2 %3")
                                .arg(numbersText(qsizetype(m_fields.size())),
                                     m_numbered ? QStringLiteral("the first row has")
                                                : QStringLiteral("the header has"))
                                .arg(m_width));
            return;
        }
        m_values.resize(m_fields.size());
        for (std::size_t c = 0; c < m_fields.size(); ++c) {
            if (!parseNumber(m_fields[c].begin, m_fields[c].end, m_values[c])) {
                QString text = fieldText(m_fields[c]);
                if (text.size() > 24)
                    text = text.left(21) + QStringLiteral("...");
                problem(lineNo, QStringLiteral("\"%1\" is not a number").arg(text));
                return;
            }
        }
        for (std::size_t c = 0; c < m_values.size(); ++c)
            table.columns[c].push_back(m_values[c]);
    }

    bool allNumbers()
    {
        double v = 0;
        return std::all_of(m_fields.begin(), m_fields.end(),
                           [&](const Field& f) { return parseNumber(f.begin, f.end, v); });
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
    qsizetype m_rowEstimate = 0;
    qsizetype m_bytes = 0;
    qsizetype m_width = -1;
    bool m_numbered = false;
    bool m_sawText = false;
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
