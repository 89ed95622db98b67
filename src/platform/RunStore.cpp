/*
 * Keeps each run of a code file in a folder of its own under one root. begin makes the folder and
 * writes the code and a record that says the run is going; finish copies in the output and the
 * plots, rewrites the record with the time, result and exit code, then prunes. Records are CP1252
 * text, a header line then "key = value" lines, and readRunRecord parses them back; runs() lists
 * every folder whose record parses, newest first. Each file goes through safefile::writeFile, and
 * prune removes the oldest folders while their total size is over the limit.
 */
#include "RunStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Cp1252.h"
#include "SafeFile.h"

namespace kv {

namespace {

const QString RecordName = QStringLiteral("run.txt");
const QString Header = QStringLiteral("KV-Win run record ");
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// A folder name from the code file's: letters, digits, '-' and '_' only, so no tool and no
// command line ever needs to quote it.
QString plainName(const QString& name)
{
    QString plain;
    for (const QChar c : name) {
        if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') || c == QLatin1Char('_'))
            plain += c;
        else
            plain += QLatin1Char('_');
    }
    // Every character that is not an ASCII letter or digit, '-' or '_' becomes '_', and the result
    // is cut to 40 characters; for example "Drag Test" becomes "Drag_Test".
    return plain.left(40);
}

// Copies a file whole, or not at all.
QString copyInto(const QString& from, const QString& folder, qint64 limit)
{
    // Returns an empty string when the copy is kept; otherwise it returns a phrase naming the
    // file, which finish joins into its report. The limit applies to each file on its own.
    const safefile::ReadResult read = safefile::readRegular(from, limit);
    if (read.status != safefile::ReadStatus::Ok) {
        return read.status == safefile::ReadStatus::TooLarge
                   ? QStringLiteral("%1 is too large to keep").arg(QFileInfo(from).fileName())
                   : QStringLiteral("%1 could not be read").arg(QFileInfo(from).fileName());
    }
    const int error = safefile::writeFile(QDir(folder).filePath(QFileInfo(from).fileName()), read.bytes);
    return error == 0 ? QString()
                      : QStringLiteral("%1 could not be kept: %2").arg(QFileInfo(from).fileName(),
                                                                      QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString RunRecord::codeName() const
{
    // Cuts at the last backslash or slash, whichever comes later. When there is neither, cut is -1
    // and the whole string is kept: "C:\KV\TEST.BAS" gives "TEST.BAS", and "TEST.BAS" stays as it
    // is.
    const qsizetype cut = std::max(codeFile.lastIndexOf(QLatin1Char('\\')), codeFile.lastIndexOf(QLatin1Char('/')));
    return codeFile.mid(cut + 1);
}

QString RunRecord::codePath() const
{
    return QDir(folder).filePath(codeName());
}

QString RunRecord::outputPath() const
{
    return QDir(folder).filePath(QLatin1String(RunStore::OutputName));
}

QStringList RunRecord::plotPaths() const
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        if (name.endsWith(QLatin1String(".plt"), Qt::CaseInsensitive))
            paths.append(dir.filePath(name));
    return paths;
}

QString RunRecord::label() const
{
    return QStringLiteral("run %1").arg(started.toString(QStringLiteral("HH:mm:ss")));
}

std::optional<RunRecord> readRunRecord(const QString& hostFolder)
{
    // The record is read only up to 64 KiB. A missing, oversized or unreadable run.txt makes the
    // folder not count as a run.
    const safefile::ReadResult read = safefile::readRegular(QDir(hostFolder).filePath(RecordName), 1 << 16);
    if (read.status != safefile::ReadStatus::Ok)
        return std::nullopt;
    // Splits on either CRLF or LF, so a record saved with either line ending reads the same.
    const QStringList lines = cp1252::decode(read.bytes).split(QRegularExpression(QStringLiteral("\r?\n")));
    if (lines.isEmpty() || !lines.first().startsWith(Header))
        return std::nullopt;
    RunRecord record;
    record.folder = QDir(hostFolder).absolutePath();
    for (const QString& line : lines.mid(1)) {
        // Skips a line with no " = " or with an empty key; the value starts after the
        // three-character separator.
        const qsizetype eq = line.indexOf(QLatin1String(" = "));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 3);
        if (key == QLatin1String("code"))
            record.codeFile = value;
        else if (key == QLatin1String("started"))
            record.started = QDateTime::fromString(value, TimeFormat);
        else if (key == QLatin1String("seconds"))
            record.seconds = value.toDouble();
        else if (key == QLatin1String("result"))
            record.result = value;
        else if (key == QLatin1String("exit"))
            record.exitCode = value.toInt();
        // Keys a later version adds are passed over.
    }
    // A record needs a code file and a valid start time. Missing seconds, result or exit keep
    // their defaults (-1, empty, 0).
    if (record.codeFile.isEmpty() || !record.started.isValid())
        return std::nullopt;
    return record;
}

int writeRunRecord(const RunRecord& record)
{
    // One value a line: a line break in a value would start another key.
    const auto oneLine = [](QString v) { return v.replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" ")); };
    // The header carries Version, but readRunRecord checks only that the line starts with the
    // header text.
    QString text = Header + QString::number(RunRecord::Version) + QStringLiteral("\r\n");
    text += QStringLiteral("code = %1\r\n").arg(oneLine(record.codeFile));
    text += QStringLiteral("started = %1\r\n").arg(record.started.toString(TimeFormat));
    // Writes one decimal place, so 12.345 is written as "12.3". Any negative value is written as
    // -1, the marker for a run still going.
    text += QStringLiteral("seconds = %1\r\n").arg(record.seconds < 0 ? QStringLiteral("-1")
                                                                       : QString::number(record.seconds, 'f', 1));
    text += QStringLiteral("result = %1\r\n").arg(oneLine(record.result));
    text += QStringLiteral("exit = %1\r\n").arg(record.exitCode);
    return safefile::writeFile(QDir(record.folder).filePath(RecordName), cp1252::encode(text));
}

RunStore::RunStore(QString hostRoot, qint64 limitBytes) : m_root(std::move(hostRoot)), m_limit(limitBytes) {}

QList<RunRecord> RunStore::runs() const
{
    QList<RunRecord> list;
    const QDir dir(m_root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (auto record = readRunRecord(dir.filePath(name)))
            list.append(*record);
    }
    // Newest first; the folder's name (which starts with the time) breaks ties.
    std::sort(list.begin(), list.end(), [](const RunRecord& a, const RunRecord& b) {
        // When two start times are equal, the folder names are compared, also in descending order.
        if (a.started != b.started)
            return a.started > b.started;
        return QFileInfo(a.folder).fileName() > QFileInfo(b.folder).fileName();
    });
    return list;
}

std::optional<RunRecord> RunStore::begin(const QString& codeFileDos, const QByteArray& code, const QDateTime& started,
                                         QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<RunRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    RunRecord record;
    record.codeFile = codeFileDos;
    // Drops the milliseconds so the time matches the second-level TimeFormat; 15:02:11.734 becomes
    // 15:02:11, the same value the record reads back.
    record.started = started.addMSecs(-started.time().msec());
    record.result = QStringLiteral("running");
    if (!QDir().mkpath(m_root))
        return fail(QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(m_root)));
    // The folder name is "yyyyMMdd-HHmmss-" followed by the plain stem of the code file's name;
    // for example "A B.bas" gives a name ending in "-A_B".
    const QString base = record.started.toString(QStringLiteral("yyyyMMdd-HHmmss-"))
                         + plainName(QFileInfo(record.codeName()).completeBaseName());
    // Tries base, then base-2, base-3 and so on until a name is free. If mkdir still fails, the
    // run is refused rather than given a folder it shares.
    QString name = base;
    // Two runs in one second get folders of their own.
    for (int n = 2; QFileInfo::exists(QDir(m_root).filePath(name)); ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    record.folder = QDir(m_root).filePath(name);
    if (!QDir(m_root).mkdir(name))
        return fail(QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(record.folder)));
    // The code is written before the record. If either write fails, the whole folder is removed so
    // no half-made run is listed.
    int e = safefile::writeFile(record.codePath(), code);
    if (e == 0)
        e = writeRunRecord(record);
    if (e != 0) {
        QDir(record.folder).removeRecursively();
        return fail(QStringLiteral("The run could not be kept: %1.").arg(QString::fromLocal8Bit(std::strerror(e))));
    }
    return record;
}

QString RunStore::finish(RunRecord& record, const QString& hostOutput, const QStringList& hostPlots, double seconds,
                         const QString& result, int exitCode)
{
    QStringList problems;
    // When there is no output path, or the file at that path does not exist, nothing is kept and
    // no problem is reported.
    if (!hostOutput.isEmpty() && QFileInfo::exists(hostOutput)) {
        // The output keeps its own name in the run's folder whatever it was called.
        const safefile::ReadResult read = safefile::readRegular(hostOutput, m_limit);
        if (read.status == safefile::ReadStatus::Ok) {
            if (const int e = safefile::writeFile(record.outputPath(), read.bytes))
                problems.append(QStringLiteral("the output could not be kept: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
        } else {
            // Any failed read, including a file over the limit, is reported without a reason.
            problems.append(QStringLiteral("the output could not be kept"));
        }
    }
    for (const QString& plot : hostPlots) {
        const QString problem = copyInto(plot, record.folder, m_limit);
        if (!problem.isEmpty())
            problems.append(problem);
    }
    // The caller's record is updated even when some copies failed, so it matches what was written
    // to run.txt.
    record.seconds = seconds;
    record.result = result;
    record.exitCode = exitCode;
    if (const int e = writeRunRecord(record))
        problems.append(QStringLiteral("its record could not be written: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
    // Runs after the record is written, so this run's size is counted in the total while its
    // folder is passed over.
    prune(record.folder);
    return problems.join(QStringLiteral("; "));
}

qint64 RunStore::folderSize(const QString& hostFolder)
{
    qint64 size = 0;
    // Hidden and system files, and those in subfolders, are counted too, so leftover side files
    // add to the size.
    QDirIterator it(hostFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

int RunStore::prune(const QString& keepFolder)
{
    // runs() is newest first, so walking from the end visits the oldest run first. Folders without
    // a readable record are neither counted nor removed.
    QList<RunRecord> all = runs();
    qint64 total = 0;
    QList<qint64> sizes;
    for (const RunRecord& r : std::as_const(all)) {
        sizes.append(folderSize(r.folder));
        total += sizes.last();
    }
    int removed = 0;
    // Oldest first, and never the run just kept.
    for (qsizetype i = all.size() - 1; i >= 0 && total > m_limit; --i) {
        // The kept folder's size stays in the total. For example, with a 200 MiB limit and runs of
        // 150 (kept, newest), 60 and 30 MiB, the total is 240: removing the 30 leaves 210, and
        // removing the 60 leaves 150, which fits.
        if (QDir(all.at(i).folder) == QDir(keepFolder))
            continue;
        // A folder that cannot be removed leaves the total as it was, and the walk goes on to
        // newer runs.
        if (QDir(all.at(i).folder).removeRecursively()) {
            total -= sizes.at(i);
            ++removed;
        }
    }
    return removed;
}

} // namespace kv
