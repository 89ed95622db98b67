/*
 * Turns a SweepRequest into kvsweep command-line words, reads kvsweep's describe and progress text
 * back into plain structs, and runs kvsweep as a child process. The short commands (describe,
 * count, start, plot) go through call, which blocks until the process ends or its timeout passes
 * and then returns an Answer. A sweep is followed by one background `kvsweep watch` process held
 * in m_watcher. readWatcher splits that process's stdout into lines, emitting progressed for each
 * progress line and keeping the text after "done " as the CSV that finished later carries. cancel
 * starts a separate process that is not waited for, and the watcher reports the end.
 */
#include "sweeps/SweepTool.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kv {

namespace {

// Strips every space, so a value text such as "1, 2, 5" becomes the single argument "1,2,5"; tabs
// and other whitespace are kept.
QString compact(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    return t;
}

} // namespace

// Rows become options in row order. A Fixed row adds nothing, so that parameter is not passed to
// kvsweep at all. Example: a List row named k with values "1, 2, 5" gives the two words "--list"
// and "k=1,2,5".
QStringList sweepArguments(const SweepRequest& r)
{
    QStringList a;
    for (const SweepRequest::Row& row : r.rows) {
        const QString spec = row.name + QLatin1Char('=') + compact(row.values);
        switch (row.kind) {
        case SweepRequest::Kind::Fixed: break;
        case SweepRequest::Kind::List: a << QStringLiteral("--list") << spec; break;
        case SweepRequest::Kind::Range: a << QStringLiteral("--range") << spec; break;
        case SweepRequest::Kind::LogRange: a << QStringLiteral("--logrange") << spec; break;
        case SweepRequest::Kind::Random: a << QStringLiteral("--random") << spec; break;
        }
    }
    if (!r.casesFile.isEmpty())
        a << QStringLiteral("--cases") << r.casesFile;
    // --seed is sent only together with --draws; when draws is zero or below, neither word appears
    // and the seed is not passed.
    if (r.draws > 0)
        a << QStringLiteral("--draws") << QString::number(r.draws) << QStringLiteral("--seed") << QString::number(r.seed);
    for (const QString& f : r.finals)
        a << QStringLiteral("--collect") << f;
    for (const QString& p : r.printed)
        a << QStringLiteral("--printed") << p;
    // The cluster and local options exclude each other: when slurm is set, jobs is never sent.
    // --slurm and --shared are always passed with their values, even when those values are empty;
    // --kvrun is passed only when a node path is given.
    if (r.slurm) {
        a << QStringLiteral("--slurm") << r.partition << QStringLiteral("--shared") << r.shared;
        if (!r.nodeKvrun.isEmpty())
            a << QStringLiteral("--kvrun") << r.nodeKvrun;
    } else if (r.jobs > 0) {
        // A jobs count of zero or less sends no --jobs at all.
        a << QStringLiteral("--jobs") << QString::number(r.jobs);
    }
    return a;
}

QString SweepDescription::Printed::collectText() const
{
    // The first occurrence uses the bare label, and later ones append the count. For example,
    // label "x =" with nth 3 gives "x =#3".
    return nth == 1 ? label : label + QStringLiteral("#%1").arg(nth);
}

// Reads describe's output as tab-separated lines, where the first field picks the record kind;
// lines of other kinds, or with too few fields, are skipped. A printed line carries its occurrence
// number before the label, so field 1 goes to nth and fields 2 and 3 go to label and value. A
// non-numeric number field becomes 0 through toInt.
SweepDescription parseDescription(const QString& text)
{
    SweepDescription d;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("parameter") && f.size() >= 4)
            d.parameters.append({f[1], f[2], f[3].toInt()});
        else if (f[0] == QLatin1String("final") && f.size() >= 2)
            d.finals << f[1];
        else if (f[0] == QLatin1String("printed") && f.size() >= 4)
            d.printed.append({f[2], f.value(3), f[1].toInt()});
    }
    return d;
}

bool parseProgress(const QString& line, SweepProgress& p)
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression re(QStringLiteral(
        "^progress ended=(\\d+) total=(\\d+) running=(\\d+) failed=(\\d+) left=(\\d+|-)$"));
    // Only the exact shape matches after trimming, e.g. "progress ended=3 total=10 running=2
    // failed=0 left=-". On a mismatch, p is left untouched.
    const QRegularExpressionMatch m = re.match(line.trimmed());
    if (!m.hasMatch())
        return false;
    p.ended = m.captured(1).toLongLong();
    p.total = m.captured(2).toLongLong();
    p.running = m.captured(3).toLongLong();
    p.failed = m.captured(4).toLongLong();
    // A "-" in the left field means the time left is not known yet and maps to -1.
    p.secondsLeft = m.captured(5) == QLatin1String("-") ? -1 : m.captured(5).toLongLong();
    return true;
}

SweepTool::SweepTool(QString kvsweepPath, QObject* parent) : QObject(parent), m_program(std::move(kvsweepPath)) {}

SweepTool::~SweepTool()
{
    // Only the watcher ends with the window; the sweep goes on.
    if (m_watcher) {
        // Disconnecting first keeps the finished handler from running on an object being
        // destroyed. Only the watch process is killed, and the wait for it is capped at two
        // seconds.
        m_watcher->disconnect(this);
        m_watcher->kill();
        m_watcher->waitForFinished(2000);
    }
}

bool SweepTool::exists() const
{
    return QFileInfo(m_program).isExecutable();
}

// Blocks the calling thread until the process ends. The Answer is ok only for a normal exit with
// code 0, and out holds stdout even when the call fails.
SweepTool::Answer SweepTool::call(const QStringList& args, int timeoutMs)
{
    Answer a;
    QProcess p;
    p.start(m_program, args);
    if (!p.waitForStarted()) {
        a.error = QStringLiteral("%1 could not be started: %2").arg(m_program, p.errorString());
        return a;
    }
    // On timeout, the process is killed and reaped before returning, so no child outlives the
    // call. The message states the timeout in whole seconds, e.g. 30000 ms gives 30.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        a.error = QStringLiteral("%1 gave no answer within %2 seconds.").arg(m_program).arg(timeoutMs / 1000);
        return a;
    }
    a.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    a.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!a.ok) {
        // Its messages without the program's name in front.
        QStringList lines;
        // Usage text and its indented continuation lines are dropped, and the nine-character
        // "kvsweep: " prefix is cut from the remaining lines. The lines are then joined with CR
        // LF.
        for (QString line : err.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("usage:")) || line.startsWith(QLatin1String("      ")))
                continue;
            if (line.startsWith(QLatin1String("kvsweep: ")))
                line = line.mid(9);
            lines << line;
        }
        a.error = lines.join(QStringLiteral("\r\n"));
        if (a.error.isEmpty())
            a.error = QStringLiteral("kvsweep ended with exit status %1.").arg(p.exitCode());
    }
    return a;
}

SweepTool::Answer SweepTool::describe(const QString& program, const QString& output)
{
    QStringList args{QStringLiteral("describe"), program};
    // --output is passed only when a non-empty value is given.
    if (!output.isEmpty())
        args << QStringLiteral("--output") << output;
    return call(args, 30000);
}

SweepTool::Answer SweepTool::count(const SweepRequest& request)
{
    Answer a = call(QStringList{QStringLiteral("run")} + sweepArguments(request) +
                        QStringList{QStringLiteral("--check"), request.program},
                    60000);
    // Only the text after the first space of the trimmed answer is kept; if the answer has no
    // space, out becomes empty.
    if (a.ok)
        a.out = a.out.trimmed().section(QLatin1Char(' '), 1);
    return a;
}

SweepTool::Answer SweepTool::start(const SweepRequest& request)
{
    // --yes and --detach let kvsweep launch the sweep and return without waiting for it; the
    // longest timeout of the short commands applies here.
    Answer a = call(QStringList{QStringLiteral("run")} + sweepArguments(request) +
                        QStringList{QStringLiteral("--yes"), QStringLiteral("--detach"), request.program},
                    120000);
    if (a.ok)
        a.out = a.out.trimmed().section(QLatin1Char(' '), 1);
    return a;
}

SweepTool::Answer SweepTool::plot(const QString& folder, const QString& x, const QString& y)
{
    Answer a = call({QStringLiteral("plot"), folder, x, y}, 30000);
    if (a.ok)
        a.out = a.out.trimmed().section(QLatin1Char(' '), 1);
    return a;
}

void SweepTool::cancel(const QString& folder)
{
    // Not waited for: ending a cluster's jobs takes a while, and the watcher tells the end.
    auto* p = new QProcess(this);
    // The process deletes itself once it ends. As a child of this object, it is also destroyed
    // along with the tool if it is still running then.
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(m_program, {QStringLiteral("cancel"), folder});
}

void SweepTool::watch(const QString& folder)
{
    // An earlier watcher is dropped without emitting finished for it. The partial line and CSV are
    // cleared so the new folder's output starts fresh.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->kill();
        m_watcher->deleteLater();
    }
    m_pending.clear();
    m_csv.clear();
    m_watcher = new QProcess(this);
    connect(m_watcher, &QProcess::readyReadStandardOutput, this, &SweepTool::readWatcher);
    connect(m_watcher, &QProcess::finished, this, [this] {
        // Remaining output is read first so a final "done" line is not lost. Exit codes 0 and 1
        // both count as a normal end; any other code, or a crash, turns stderr into the error
        // text, with a fallback message when stderr is empty.
        readWatcher();
        QProcess* w = m_watcher;
        QString error;
        if (w->exitStatus() != QProcess::NormalExit || (w->exitCode() != 0 && w->exitCode() != 1)) {
            for (QString line : QString::fromLocal8Bit(w->readAllStandardError()).trimmed().split(QLatin1Char('\n')))
                error += (error.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                         (line.startsWith(QLatin1String("kvsweep: ")) ? line.mid(9) : line);
            if (error.isEmpty())
                error = QStringLiteral("kvsweep watch ended without an answer.");
        }
        // m_watcher is cleared before emitting, so watching() is already false inside handlers of
        // finished, and those handlers may start a new watch.
        m_watcher = nullptr;
        w->deleteLater();
        emit finished(m_csv, error);
    });
    m_watcher->start(m_program, {QStringLiteral("watch"), folder});
}

bool SweepTool::watching() const
{
    return m_watcher != nullptr;
}

void SweepTool::readWatcher()
{
    if (!m_watcher)
        return;
    // Bytes are buffered until a newline, so a line split across two reads is decoded only once it
    // is complete; a trailing partial line waits for the next call.
    m_pending += m_watcher->readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
        SweepProgress p;
        if (parseProgress(line, p))
            emit progressed(p);
        else if (line.startsWith(QLatin1String("done ")))
            m_csv = line.mid(5);
    }
}

} // namespace kv
