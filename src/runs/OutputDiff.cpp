/*
 * Compares two runs' outputs so that numbers which drifted show apart from text that changed.
 * split turns each output into lines carrying their text, their words with every number replaced
 * by one mark, and their numbers parsed in order. pairLines matches lines by those words: it keeps
 * the common head and tail and aligns the middle by a longest common subsequence. compareOutputs
 * checks the numbers of each pair against a relative tolerance and lists the unpaired lines, and
 * describeDifference renders the result for the user.
 */
#include "runs/OutputDiff.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

// Numbers as the run-time prints them: 12, -0.5, 1.78614, -8.88178E-16, 1.0D+01.
const QRegularExpression& numberPattern()
{
    // The lookarounds keep digits inside names or longer tokens from counting: in "x2 = 1.0D+01"
    // only 1.0D+01 matches, not the 2 of x2.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![A-Za-z_\d.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[EeDd][-+]?\d+)?(?![A-Za-z_\d]))"));
    return pattern;
}

struct Line
{
    QString text;
    QString words; // the line with each number replaced by one mark
    std::vector<double> numbers;
};

QList<Line> split(const QString& output)
{
    QList<Line> lines;
    QStringList texts = output.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line end would leave an empty last piece, so "a\nb\n" gives two lines, not three.
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    for (const QString& text : std::as_const(texts)) {
        Line line{text, {}, {}};
        qsizetype at = 0;
        for (auto it = numberPattern().globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // Every number becomes the same mark, so "t= 1.5" and "t= 1.6" have equal words and
            // can be paired.
            line.words += text.mid(at, m.capturedStart() - at) + QChar(0x2022);
            at = m.capturedEnd();
            QString number = m.captured();
            number.replace(QLatin1Char('D'), QLatin1Char('E')).replace(QLatin1Char('d'), QLatin1Char('e'));
            line.numbers.push_back(number.toDouble());
        }
        line.words += text.mid(at);
        // Whitespace is collapsed, so a number printed wider, which shifts the columns, does not
        // stop two lines from pairing.
        line.words = line.words.simplified();
        lines.append(line);
    }
    return lines;
}

// Pairs of line indexes whose words match, in order (the longest such chain).
std::vector<std::pair<int, int>> pairLines(const QList<Line>& a, const QList<Line>& b)
{
    const int n = int(a.size()), m = int(b.size());
    int head = 0;
    while (head < n && head < m && a[head].words == b[head].words)
        ++head;
    int tail = 0;
    // The tail is limited to what the head left, so head and tail never claim the same line.
    while (tail < n - head && tail < m - head && a[n - 1 - tail].words == b[m - 1 - tail].words)
        ++tail;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < head; ++i)
        pairs.emplace_back(i, i);
    const int rows = n - head - tail, cols = m - head - tail;
    // The table holds (rows+1)*(cols+1) ints, so two middles of 2000 lines each still fit under
    // the bound; larger middles take the cheap path.
    if (std::int64_t(rows) * cols <= 4'000'000) {
        // The middle by the longest common subsequence.
        std::vector<int> table(std::size_t(rows + 1) * std::size_t(cols + 1), 0);
        const auto at = [&](int i, int j) -> int& { return table[std::size_t(i) * std::size_t(cols + 1) + std::size_t(j)]; };
        // Filled from the bottom right: at(i, j) is the longest common run of the middles from i
        // and j onward.
        for (int i = rows - 1; i >= 0; --i)
            for (int j = cols - 1; j >= 0; --j)
                at(i, j) = a[head + i].words == b[head + j].words ? at(i + 1, j + 1) + 1
                                                                  : std::max(at(i + 1, j), at(i, j + 1));
        // Walks forward, taking equal lines and otherwise stepping past the line whose removal
        // keeps the longer common run; on a tie the line of a is dropped.
        for (int i = 0, j = 0; i < rows && j < cols;) {
            if (a[head + i].words == b[head + j].words) {
                pairs.emplace_back(head + i, head + j);
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    } else {
        // Too long to compare every line with every other: matching lines in step.
        for (int i = 0; i < std::min(rows, cols); ++i)
            if (a[head + i].words == b[head + i].words)
                pairs.emplace_back(head + i, head + i);
    }
    // The tail pairs are added last, so the pairs stay increasing in both indexes.
    for (int i = tail; i > 0; --i)
        pairs.emplace_back(n - i, m - i);
    return pairs;
}

} // namespace

OutputDifference compareOutputs(const QString& before, const QString& after, double relativeTolerance)
{
    const QList<Line> a = split(before);
    const QList<Line> b = split(after);
    OutputDifference difference;
    // These flags mark which lines were paired, so that the rest can be listed as only in one
    // output.
    std::vector<bool> pairedA(std::size_t(a.size()), false), pairedB(std::size_t(b.size()), false);
    for (const auto& [i, j] : pairLines(a, b)) {
        pairedA[std::size_t(i)] = pairedB[std::size_t(j)] = true;
        bool moved = false;
        // Numbers are compared by position, up to the shorter of the two lists.
        for (std::size_t k = 0; k < a[i].numbers.size() && k < b[j].numbers.size(); ++k) {
            const double x = a[i].numbers[k], y = b[j].numbers[k];
            const double scale = std::max(std::abs(x), std::abs(y));
            // The change is scaled by the larger magnitude: 1.0 against 1.01 gives 0.01 / 1.01 ≈
            // 0.0099. Two zeros give 0.
            const double relative = scale == 0 ? 0 : std::abs(y - x) / scale;
            // A comparison with NaN is false, so the isnan test is what catches a number that
            // turned into NaN; two NaNs count as alike.
            if (relative > relativeTolerance || (std::isnan(x) != std::isnan(y))) {
                difference.numbers.append({i + 1, j + 1, int(k) + 1, x, y, relative, b[j].text});
                moved = true;
            }
        }
        // A pair counts as the same only if none of its numbers moved.
        if (!moved)
            ++difference.sameLines;
    }
    for (int i = 0; i < a.size(); ++i)
        if (!pairedA[std::size_t(i)])
            difference.lines.append({LineChange::OnlyBefore, i + 1, a[i].text});
    for (int j = 0; j < b.size(); ++j)
        if (!pairedB[std::size_t(j)])
            difference.lines.append({LineChange::OnlyAfter, j + 1, b[j].text});
    return difference;
}

QString describeDifference(const OutputDifference& d, const QString& beforeName, const QString& afterName,
                           double relativeTolerance)
{
    // Numbers are shown to 10 significant digits, so small moves stay visible.
    const auto number = [](double v) { return QString::number(v, 'g', 10); };
    QStringList text;
    text << QStringLiteral("%1 against %2, numbers compared within a relative %3.")
                .arg(beforeName, afterName, QString::number(relativeTolerance, 'g', 3));
    if (d.same()) {
        text << QStringLiteral("The outputs are the same.");
        return text.join(QLatin1Char('\n'));
    }
    if (!d.numbers.isEmpty()) {
        text << QString() << QStringLiteral("%1 number(s) moved:").arg(d.numbers.size());
        for (const NumberMove& m : d.numbers)
            text << QStringLiteral("  line %1: %2 -> %3 (by %4)    %5")
                        .arg(m.lineAfter)
                        .arg(number(m.before), number(m.after), QString::number(m.relative, 'g', 3), m.text.trimmed());
    }
    // Indexed by LineChange::Kind, where OnlyBefore is 0 and OnlyAfter is 1.
    QStringList only[2];
    for (const LineChange& c : d.lines)
        only[c.kind].append(QStringLiteral("  line %1: %2").arg(c.line).arg(c.text));
    if (!only[LineChange::OnlyBefore].isEmpty())
        text << QString() << QStringLiteral("%1 line(s) only in %2:").arg(only[0].size()).arg(beforeName) << only[0];
    if (!only[LineChange::OnlyAfter].isEmpty())
        text << QString() << QStringLiteral("%1 line(s) only in %2:").arg(only[1].size()).arg(afterName) << only[1];
    return text.join(QLatin1Char('\n'));
}

} // namespace kv
