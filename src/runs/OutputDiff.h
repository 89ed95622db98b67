#pragma once

#include <QList>
#include <QString>

namespace kv {

// A number that moved between two runs' outputs on lines that are otherwise the same.
struct NumberMove
{
    int lineBefore = 0; // 1-based
    int lineAfter = 0;
    int index = 0;      // which number of the line, 1-based
    double before = 0;
    double after = 0;
    double relative = 0; // |after - before| / the larger magnitude
    QString text;        // the line as it is after
};

// A line one output has and the other has not.
struct LineChange
{
    enum Kind { OnlyBefore, OnlyAfter };
    Kind kind = OnlyBefore;
    int line = 0; // 1-based, in its own output
    QString text;
};

struct OutputDifference
{
    QList<NumberMove> numbers;
    QList<LineChange> lines;
    int sameLines = 0; // lines alike in words with every number within the tolerance

    bool same() const { return numbers.isEmpty() && lines.isEmpty(); }
};

// Compares two outputs line by line. Lines whose words match (numbers aside) are paired; in a
// pair each number is compared and named when it moved by more than the relative tolerance.
// The other lines are named as only in one output.
OutputDifference compareOutputs(const QString& before, const QString& after, double relativeTolerance);

// The comparison in words, for the user.
QString describeDifference(const OutputDifference& difference, const QString& beforeName, const QString& afterName,
                           double relativeTolerance);

} // namespace kv
