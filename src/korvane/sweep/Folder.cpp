/*
 * Keeps a sweep's files in its folder: the sweep.txt description written by `infoText` and read
 * back by `readInfo`, the POSIX shell script that runs one case, and each case's started, ended
 * and errors.txt files that `readCase` reads. The script writes "started" before kvrun and "ended"
 * after it, so the presence and content of those two files give a case's progress. All reads go
 * through `readSmall`, which makes a missing file and an unreadable file look the same as an empty
 * one. A "cancelled" file marks the whole sweep as cancelled.
 */
#include "Folder.h"

#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace korvane::sweep {

namespace {

// `readInfo` rejects a sweep.txt whose first line is not exactly this.
const char *const kVersionLine = "kvsweep sweep 1";

// One word for a POSIX shell, whatever it holds.
QByteArray shellWord(const QString &text)
{
    // Each embedded quote closes the quoted word, adds an escaped quote and reopens it: it's
    // becomes 'it'\''s'.
    QByteArray w = text.toLocal8Bit();
    w.replace('\'', "'\\''");
    return '\'' + w + '\'';
}

} // namespace

QByteArray readSmall(const QString &path)
{
    const kv::safefile::ReadResult r = kv::safefile::readRegular(path);
    // Any status other than Ok gives empty bytes, so callers treat empty as absent.
    return r.status == kv::safefile::ReadStatus::Ok ? r.bytes : QByteArray();
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    if (const int error = kv::safefile::writeFile(path, bytes))
        throw SweepError{"cannot write " + path.toStdString() + ": " + std::strerror(error)};
}

QByteArray infoText(const SweepInfo &info)
{
    QByteArray t = QByteArray(kVersionLine) + '\n';
    auto line = [&t](const char *key, const QString &value) { t += QByteArray(key) + '\t' + value.toUtf8() + '\n'; };
    line("program", info.program);
    line("csv", info.csv);
    line("cases", QString::number(info.cases));
    // For printed values the number comes before the name, so a name that contains tabs is rebuilt
    // whole by joining the fields from the fourth on.
    for (const Collected &c : info.collect)
        line("collect", c.kind == Collected::Kind::Final
                            ? QStringLiteral("final\t") + QString::fromStdString(c.name)
                            : QStringLiteral("printed\t%1\t").arg(c.nth) + QString::fromStdString(c.name));
    line("where", info.slurm ? QStringLiteral("slurm") : QStringLiteral("local"));
    if (info.slurm)
        line("partition", info.partition);
    else
        line("jobs", QString::number(info.jobs));
    line("kvrun", info.kvrun);
    if (info.maxSeconds > 0)
        line("max-seconds", QString::fromStdString(numberText(info.maxSeconds)));
    for (const SlurmJob &j : info.slurmJobs)
        line("job", QStringLiteral("%1\t%2\t%3").arg(j.id).arg(j.first).arg(j.count));
    line("started", info.started.toUTC().toString(Qt::ISODateWithMs));
    return t;
}

SweepInfo readInfo(const QString &folder)
{
    const QByteArray text = readSmall(folder + QStringLiteral("/sweep.txt"));
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines[0] != kVersionLine)
        throw SweepError{folder.toStdString() + " holds no sweep (its sweep.txt is missing or not of this version)"};
    SweepInfo info;
    // Unknown keys are ignored and a repeated key overwrites the earlier one, except collect and
    // job lines, which append.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = QString::fromUtf8(lines[i]).split(QLatin1Char('\t'));
        const QString key = f.value(0);
        if (key == QLatin1String("program"))
            info.program = f.value(1);
        else if (key == QLatin1String("csv"))
            info.csv = f.value(1);
        else if (key == QLatin1String("cases"))
            info.cases = f.value(1).toLongLong();
        else if (key == QLatin1String("collect") && f.value(1) == QLatin1String("final"))
            info.collect.push_back({Collected::Kind::Final, f.value(2).toStdString(), 1});
        else if (key == QLatin1String("collect") && f.value(1) == QLatin1String("printed"))
            info.collect.push_back({Collected::Kind::Printed, f.mid(3).join(QLatin1Char('\t')).toStdString(),
                                    f.value(2).toInt()});
        else if (key == QLatin1String("where"))
            info.slurm = f.value(1) == QLatin1String("slurm");
        else if (key == QLatin1String("jobs"))
            info.jobs = f.value(1).toInt();
        else if (key == QLatin1String("partition"))
            info.partition = f.value(1);
        else if (key == QLatin1String("kvrun"))
            info.kvrun = f.value(1);
        else if (key == QLatin1String("max-seconds"))
            info.maxSeconds = f.value(1).toDouble();
        else if (key == QLatin1String("job"))
            info.slurmJobs.push_back({f.value(1), f.value(2).toLongLong(), f.value(3).toLongLong()});
        else if (key == QLatin1String("started"))
            info.started = QDateTime::fromString(f.value(1), Qt::ISODateWithMs);
    }
    // A missing cases line parses as 0 and is rejected here too.
    if (info.cases < 1)
        throw SweepError{folder.toStdString() + "/sweep.txt names no cases"};
    return info;
}

void writeInfo(const QString &folder, const SweepInfo &info)
{
    writeWhole(folder + QStringLiteral("/sweep.txt"), infoText(info));
}

QStringList caseArguments(const Cases &cases, std::size_t row, const ParameterValues &fixed)
{
    QStringList words;
    // Fixed values come first, then the case row's own columns, each as the pair "--set"
    // "name=value".
    for (const auto &[name, value] : fixed)
        words << QStringLiteral("--set") << QString::fromStdString(name + "=" + numberText(value));
    for (std::size_t k = 0; k < cases.names.size(); ++k)
        words << QStringLiteral("--set") << QString::fromStdString(cases.names[k] + "=" + numberText(cases.rows[row][k]));
    return words;
}

QByteArray taskScript(const QString &folder, const SweepInfo &info)
{
    QByteArray s;
    s += "#!/bin/sh\n"
         "# One case of a Korvane sweep: kvrun on the case, its files in cases/<case>/.\n"
         "# task.sh FIRST [--set NAME=VALUE ...]: the case is FIRST plus Slurm's array task\n"
         "# id (none when run locally); without --set words they come from args.txt.\n";
    s += "folder=" + shellWord(folder) + "\n";
    s += "kvrun=" + shellWord(info.kvrun) + "\n";
    s += "shown=" + shellWord(info.program) + "\n";
    // The case is FIRST plus the array task id, and line n of args.txt gives the --set words when
    // none were passed; the $(sed ...) is unquoted so that it splits into words.
    s += "n=$(( $1 + ${SLURM_ARRAY_TASK_ID:-0} ))\n"
         "shift\n"
         "[ $# -gt 0 ] || set -- $(sed -n \"${n}{p;q}\" \"$folder/args.txt\")\n"
         "d=\"$folder/cases/$n\"\n"
         "mkdir -p \"$d\" || exit 1\n"
         "# The node's name without starting a program for it.\n"
         "read -r node < /proc/sys/kernel/hostname 2>/dev/null || node=$(uname -n)\n"
         "echo \"$$ $node\" > \"$d/started\"\n"
         "t0=$(date +%s%N)\n";
    // Timing is in nanoseconds from date +%N, and the ended file holds milliseconds.
    s += "\"$kvrun\"";
    if (info.maxSeconds > 0)
        s += " --max-seconds " + QByteArray::fromStdString(numberText(info.maxSeconds));
    s += " --out \"$d/out.txt\" --values \"$d/values.txt\" --shown-path \"$shown\" \"$@\" "
         "\"$folder/program.kv\" 2> \"$d/errors.txt\"\n"
         "rc=$?\n"
         "t1=$(date +%s%N)\n"
         "# One short write: a reader that comes between sees no end yet and looks again.\n"
         "echo \"$rc $(( (t1 - t0) / 1000000 )) $node\" > \"$d/ended\"\n"
         "exit $rc\n";
    return s;
}

QString caseFolder(const QString &folder, long long n)
{
    return folder + QStringLiteral("/cases/") + QString::number(n);
}

QString taskLog(const QString &folder, const SweepInfo &info, long long n)
{
    // A case inside a job's range [first, first + count) maps to that job's log, numbered from 1:
    // with first 101 and count 50, case 120 gives <id>_20.log. When no job holds the case, as in a
    // local run, the result is empty.
    for (const SlurmJob &j : info.slurmJobs)
        if (n >= j.first && n < j.first + j.count)
            return folder + QStringLiteral("/logs/%1_%2.log").arg(j.id).arg(n - j.first + 1);
    return {};
}

CaseState readCase(const QString &folder, long long n)
{
    const QString dir = caseFolder(folder, n);
    CaseState c;
    const QByteArray started = readSmall(dir + QStringLiteral("/started"));
    c.started = !started.isEmpty();
    c.pid = started.split(' ').value(0).trimmed().toLongLong();
    // The ended file needs at least the code and the milliseconds: "0 1534 node7" gives exit 0,
    // 1.534 s and host node7, while a half-written file still reads as not ended.
    const QList<QByteArray> ended = readSmall(dir + QStringLiteral("/ended")).trimmed().split(' ');
    if (ended.size() >= 2) {
        c.ended = true;
        c.exitCode = ended[0].toInt();
        c.seconds = ended[1].toDouble() / 1000.0;
        c.host = QString::fromLocal8Bit(ended.value(2));
    }
    // errors.txt is read only after the end, when kvrun has stopped writing it.
    if (c.ended)
        c.errors = QString::fromLocal8Bit(readSmall(dir + QStringLiteral("/errors.txt"))).trimmed();
    return c;
}

void markCancelled(const QString &folder)
{
    writeWhole(folder + QStringLiteral("/cancelled"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n');
}

bool isCancelled(const QString &folder)
{
    // Only the file's existence counts; its timestamp content is never read.
    return QFile::exists(folder + QStringLiteral("/cancelled"));
}

} // namespace korvane::sweep
