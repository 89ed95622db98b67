/*
 * Table test for compareOutputs, which compares two run outputs under a tolerance and returns the
 * numbers that moved and the lines only one side has. Each result is turned into text, so that the
 * moves, the one-sided lines and same() can be checked against the case.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "runs/OutputDiff.h"

namespace kv {
namespace {

// What changed between two runs' outputs: the numbers that moved beyond the tolerance,
// named with their lines, and the lines only one of them has.
TEST(OutputDiff, NamesTheMovedNumbersAndTheLinesOnlyOneRunHas)
{
    // The exponent case moves by about 8e-15, far below the 1e-6 tolerance, yet it is expected as
    // moved, so the tolerance is not applied as an absolute difference. The unchanged 1.0D+01
    // shows that Fortran's D exponent is read as part of the number.
    const struct {
        const char* name;
        QString before, after;
        double tolerance;
        // Moves are numbered by their line in the after text (lineAfter).
        QStringList moved; // "line N: before -> after"
        QStringList onlyBefore, onlyAfter;
    } cases[] = {
        {"the same", " x = 1.5\r\n Normal end.\r\n", " x = 1.5\r\n Normal end.\r\n", 1e-6, {}, {}, {}},
        {"a number beyond the tolerance", " theta     2.48941  -0.35392\r\n", " theta     2.49102  -0.35392\r\n", 1e-6,
         {"line 1: 2.48941 -> 2.49102"}, {}, {}},
        {"within the tolerance", " a = 1.0000001\r\n", " a = 1.0000002\r\n", 1e-6, {}, {}, {}},
        {"exponents and Fortran's D", " e = -8.88178E-16 f = 1.0D+01\r\n", " e = -8.88178E-15 f = 1.0D+01\r\n", 1e-6,
         {"line 1: -8.88178e-16 -> -8.88178e-15"}, {}, {}},
        {"a line added and one gone, the rest paired",
         " Korvane run\r\n Iteration 1  err 0.5\r\n Iteration 2  err 0.01\r\n Normal end.\r\n",
         " Korvane run\r\n Iteration 1  err 0.4\r\n Normal end.\r\n Warning: slow\r\n", 1e-6,
         {"line 2: 0.5 -> 0.4"}, {" Iteration 2  err 0.01"}, {" Warning: slow"}},
        {"names with digits are words", " u(6) = 3\r\n x2 = 4\r\n", " u(7) = 3\r\n x2 = 5\r\n", 1e-6,
         {"line 2: 4 -> 5", "line 1: 6 -> 7"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputDifference d = compareOutputs(c.before, c.after, c.tolerance);
        QStringList moved, onlyBefore, onlyAfter;
        for (const NumberMove& m : d.numbers)
            moved.append(QStringLiteral("line %1: %2 -> %3").arg(m.lineAfter).arg(m.before).arg(m.after));
        for (const LineChange& l : d.lines)
            (l.kind == LineChange::OnlyBefore ? onlyBefore : onlyAfter).append(l.text);
        moved.sort();
        QStringList expected = c.moved;
        expected.sort();
        EXPECT_EQ(moved.join('|').toStdString(), expected.join('|').toStdString());
        EXPECT_EQ(onlyBefore, c.onlyBefore);
        EXPECT_EQ(onlyAfter, c.onlyAfter);
        // same() must be true exactly when nothing moved and no line is one-sided.
        EXPECT_EQ(d.same(), c.moved.isEmpty() && c.onlyBefore.isEmpty() && c.onlyAfter.isEmpty());
    }
}

} // namespace
} // namespace kv
