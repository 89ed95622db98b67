/*
 * Runs a prepared sweep folder in one of two ways: a detached local `kvsweep resume` process, or
 * Slurm job arrays. It also lets a later process ask whether the sweep still runs, and cancel it.
 * The local runner keeps runner.pid, holding its process id and that process's start time from
 * /proc, so liveRunner can tell it from a reused id; runLocal writes the file on entry and removes
 * it on exit. runLocal turns SIGTERM, SIGINT and SIGHUP into a byte on a pipe that its event loop
 * reads, then kills each case's process group. The Slurm path records each accepted array in the
 * info at once, and active and cancel work from those job ids.
 */
#include "Runners.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/types.h>
#include <unistd.h>

namespace korvane::sweep {

namespace {

// Returns the word the way a POSIX shell would read it back, for the commandLine shown in messages
// only. Words made only of the listed characters stay bare; any other word is put in single
// quotes, with each quote closed, escaped and reopened, so it's becomes 'it'\''s'. An empty word
// fails the + in the pattern and becomes ''.
QString shellQuoted(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./=:%,+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString q = word;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The start time of a process (clock ticks since boot), so a reused process id is told apart.
QByteArray startTime(qint64 pid)
{
    const QByteArray stat = readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in field 2 is in parentheses and may hold blanks or ')', so fields are
    // counted from the last ')'. +2 skips the ')' and the blank after it, so index 22-3 = 19 is
    // the start time. A process that is gone gives an empty stat and an empty result.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    // Fields after the command's name: state is field 3, start time field 22.
    return stat.mid(close + 2).split(' ').value(22 - 3);
}

QString runnerPidFile(const QString &folder) { return folder + QStringLiteral("/runner.pid"); }

void writeRunnerPid(const QString &folder, qint64 pid)
{
    writeWhole(runnerPidFile(folder), QByteArray::number(pid) + ' ' + startTime(pid) + '\n');
}

// The local runner's process while it lives, else 0.
qint64 liveRunner(const QString &folder)
{
    // Returns 0 when runner.pid is missing, has no start time, or names an id whose start time has
    // changed or can no longer be read, so a stale file from a dead runner counts as no runner.
    const QList<QByteArray> f = readSmall(runnerPidFile(folder)).trimmed().split(' ');
    const qint64 pid = f.value(0).toLongLong();
    if (pid <= 0 || f.value(1).isEmpty() || startTime(pid) != f.value(1))
        return 0;
    return pid;
}

// Processes whose command line names something in the folder (task scripts, kvrun).
QList<qint64> processesOf(const QString &folder)
{
    // The trailing '/' lets only paths inside the folder match. A sibling folder whose name starts
    // the same does not match, nor does a command line that ends with the folder itself.
    const QByteArray needle = (folder + QLatin1Char('/')).toLocal8Bit();
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid())
            continue;
        QByteArray cmdline = readSmall(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // cmdline separates arguments with NUL bytes. Turned into blanks, they let the checks
        // below match watch or cancel as whole words, so a process following or cancelling this
        // folder is not itself killed.
        cmdline.replace('\0', ' ');
        if (cmdline.contains(needle) && !cmdline.contains(" watch ") && !cmdline.contains(" cancel "))
            found << pid;
    }
    return found;
}

// A self-pipe: onSignal writes to [1] and runLocal's event loop reads [0]. Both ends stay -1 until
// runLocal opens them.
int g_signalPipe[2] = {-1, -1};

// Only write(2) is called here, because it may be used inside a signal handler. If the
// non-blocking pipe is full the byte is dropped, but the bytes already waiting still wake the
// loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

class LocalRunner : public Runner {
public:
    explicit LocalRunner(QString kvsweep) : m_kvsweep(std::move(kvsweep)) {}

    void start(const QString &folder, SweepInfo &) override
    {
        QProcess p;
        p.setProgram(m_kvsweep);
        p.setArguments({QStringLiteral("resume"), folder});
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(folder + QStringLiteral("/runner.log"));
        p.setStandardErrorFile(folder + QStringLiteral("/runner.log"), QIODevice::Append);
        qint64 pid = 0;
        if (!p.startDetached(&pid))
            throw SweepError{"cannot start " + m_kvsweep.toStdString() + " resume: " + p.errorString().toStdString()};
        // Known at once, so a watcher started now sees the sweep running.
        writeRunnerPid(folder, pid);
    }

    bool active(const QString &folder, const SweepInfo &) override { return liveRunner(folder) != 0; }

    // Marks the folder first, so a resume started later launches nothing. It then sends SIGTERM to
    // the runner, whose handler kills each case's group and removes runner.pid, and waits for
    // that.
    void cancel(const QString &folder, const SweepInfo &) override
    {
        markCancelled(folder);
        if (const qint64 pid = liveRunner(folder)) {
            ::kill(pid_t(pid), SIGTERM);
            waitFor([&] { return liveRunner(folder) == 0; });
        }
        // Cases of a runner that was killed outright still run on their own.
        for (int round = 0; round < 50; ++round) {
            // Up to 50 rounds, 20 ms apart, of SIGKILL to every process still naming the folder.
            // This catches cases left behind when the runner was already gone or did not stop in
            // time.
            const QList<qint64> left = processesOf(folder);
            if (left.isEmpty())
                break;
            for (qint64 pid : left)
                ::kill(pid_t(pid), SIGKILL);
            QThread::msleep(20);
        }
    }

private:
    // Polls every 20 ms and gives up after 30 s, without telling the caller which of the two
    // happened.
    static void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000)
            QThread::msleep(20);
    }

    QString m_kvsweep;
};

class SlurmRunner : public Runner {
public:
    // Submits the cases as one or more arrays. Each accepted job is stored in info and written to
    // the folder before the next sbatch, so a later refusal or crash still leaves every submitted
    // job on record for cancel.
    void start(const QString &folder, SweepInfo &info) override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sbatch")).isEmpty())
            throw SweepError{"cannot submit the sweep: sbatch is not installed here or not on the PATH"};
        QDir(folder).mkpath(QStringLiteral("logs"));
        // Array indices run from 1 to count and Slurm needs them below MaxArraySize, hence the -1.
        // With the fallback of 1001 the chunk is 1000, so 2500 cases go out as (first 1, count
        // 1000), (1001, 1000) and (2001, 500).
        const long long chunk = maxArraySize() - 1;
        for (long long first = 1; first <= info.cases; first += chunk) {
            const long long count = std::min(chunk, info.cases - first + 1);
            // task.sh gets first-1 as FIRST and adds the array task id to it, so task 1 of the
            // second array above runs case 1000 + 1 = 1001. Logs are named %A_%a, that is
            // job_task.
            const QStringList args{QStringLiteral("--parsable"),
                                   QStringLiteral("--array=1-%1").arg(count),
                                   QStringLiteral("--partition=") + info.partition,
                                   QStringLiteral("--job-name=kvsweep"),
                                   QStringLiteral("--ntasks=1"),
                                   QStringLiteral("--chdir=") + folder,
                                   QStringLiteral("--output=") + folder + QStringLiteral("/logs/%A_%a.log"),
                                   folder + QStringLiteral("/task.sh"),
                                   QString::number(first - 1)};
            const CommandAnswer a = runCommand(QStringLiteral("sbatch"), args);
            // --parsable answers 'jobid' or 'jobid;cluster', so the id is the part before ';'. An
            // answer that does not start with a digit is taken as a refusal.
            const QString id = a.out.trimmed().section(QLatin1Char(';'), 0, 0);
            if (a.exitCode != 0 || id.isEmpty() || !id.front().isDigit()) {
                // Nothing half-submitted stays behind.
                if (!info.slurmJobs.empty())
                    cancel(folder, info);
                throw SweepError{"sbatch refused the sweep: \"" + a.commandLine.toStdString() + "\" answered: " +
                                 answerText(a).toStdString()};
            }
            info.slurmJobs.push_back({id, first, count});
            writeInfo(folder, info);
        }
    }

    // Asks squeue about every recorded job at once; any line in the answer means some task still
    // runs or waits.
    bool active(const QString &, const SweepInfo &info) override
    {
        const CommandAnswer a = runCommand(QStringLiteral("squeue"),
                                           {QStringLiteral("-h"), QStringLiteral("-o"), QStringLiteral("%i"),
                                            QStringLiteral("-j"), jobList(info)});
        if (a.exitCode == 0)
            return !a.out.trimmed().isEmpty();
        // A job the controller has already forgotten.
        if (a.err.contains(QLatin1String("Invalid job id")))
            return false;
        throw SweepError{"\"" + a.commandLine.toStdString() + "\" answered: " + answerText(a).toStdString()};
    }

    // Cancels all recorded jobs, then polls active every 200 ms for up to 60 s. It returns after
    // that time even if jobs remain, and it throws if scancel or squeue fails.
    void cancel(const QString &folder, const SweepInfo &info) override
    {
        markCancelled(folder);
        if (info.slurmJobs.empty())
            return;
        QStringList ids;
        for (const SlurmJob &j : info.slurmJobs)
            ids << j.id;
        const CommandAnswer a = runCommand(QStringLiteral("scancel"), ids);
        if (a.exitCode != 0)
            throw SweepError{"\"" + a.commandLine.toStdString() + "\" answered: " + answerText(a).toStdString()};
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && active(folder, info))
            QThread::msleep(200);
    }

private:
    static QString jobList(const SweepInfo &info)
    {
        QStringList ids;
        for (const SlurmJob &j : info.slurmJobs)
            ids << j.id;
        return ids.join(QLatin1Char(','));
    }

    // Joins standard error and then standard output, putting '; ' between lines, so a multi-line
    // answer fits one message. A silent failure reads 'exit status N'. When the program never
    // started, err already holds the reason.
    static QString answerText(const CommandAnswer &a)
    {
        if (!a.started)
            return a.err;
        const QString text = (a.err.trimmed() + QLatin1Char('\n') + a.out.trimmed()).trimmed();
        return text.isEmpty() ? QStringLiteral("exit status %1").arg(a.exitCode) : text.split(QLatin1Char('\n')).join(QStringLiteral("; "));
    }

    static long long maxArraySize()
    {
        const CommandAnswer a = runCommand(QStringLiteral("scontrol"), {QStringLiteral("show"), QStringLiteral("config")});
        static const QRegularExpression re(QStringLiteral("MaxArraySize\\s*=\\s*(\\d+)"));
        const QRegularExpressionMatch m = re.match(a.out);
        const long long n = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // Falls back to 1001 when scontrol fails, prints no MaxArraySize, or gives 0 or 1. A value
        // of 1 would make start's chunk 0, and its loop would never advance.
        return n > 1 ? n : 1001;
    }
};

} // namespace

// Runs the program directly, without a shell. If it cannot start, started stays false and err
// gives the reason. On a timeout it is killed and exitCode stays -1. A crash also gives -1, along
// with whatever output was read.
CommandAnswer runCommand(const QString &program, const QStringList &arguments, int timeoutMs)
{
    CommandAnswer a;
    QStringList words{program};
    for (const QString &w : arguments)
        words << shellQuoted(w);
    a.commandLine = words.join(QLatin1Char(' '));
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted()) {
        a.err = QStringLiteral("cannot start %1: %2").arg(program, p.errorString());
        return a;
    }
    a.started = true;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        a.err = QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000);
        return a;
    }
    a.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    a.err = QString::fromLocal8Bit(p.readAllStandardError());
    return a;
}

std::unique_ptr<Runner> localRunner(const QString &kvsweepProgram) { return std::make_unique<LocalRunner>(kvsweepProgram); }
std::unique_ptr<Runner> slurmRunner() { return std::make_unique<SlurmRunner>(); }

std::unique_ptr<Runner> runnerFor(const SweepInfo &info, const QString &kvsweepProgram)
{
    if (info.slurm)
        return slurmRunner();
    return localRunner(kvsweepProgram);
}

// Writes this process's own id even if the starter already did, so a resume run by hand also
// counts as the live runner.
bool runLocal(const QString &folder, const SweepInfo &info, const std::function<void()> &progress)
{
    writeRunnerPid(folder, QCoreApplication::applicationPid());
    // O_CLOEXEC keeps the pipe out of the task scripts. O_NONBLOCK lets the drain loop below stop
    // once the pipe is empty.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw SweepError{"cannot make a pipe for the signals"};
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);

    // Line n-1 holds case n's words; if the file is missing or too short, those cases get no
    // words.
    const QList<QByteArray> argLines = readSmall(folder + QStringLiteral("/args.txt")).split('\n');
    std::vector<long long> todo;
    for (long long n = 1; n <= info.cases; ++n)
        if (!readCase(folder, n).ended)
            todo.push_back(n);

    QEventLoop loop;
    std::map<QProcess *, long long> running;
    std::size_t next = 0;
    // In a folder already marked cancelled, launchMore starts nothing. The event loop is then
    // skipped and false is returned.
    bool cancelled = isCancelled(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // task.sh adds Slurm's array task id to FIRST, so an id inherited from a surrounding Slurm job
    // is removed to keep FIRST equal to the case number.
    env.remove(QStringLiteral("SLURM_ARRAY_TASK_ID"));

    std::function<void()> launchMore = [&] {
        while (!cancelled && running.size() < std::size_t(std::max(1, info.jobs)) && next < todo.size()) {
            const long long n = todo[next++];
            auto *p = new QProcess;
            QStringList args{folder + QStringLiteral("/task.sh"), QStringLiteral("0")};
            // Words given here spare each case a search of args.txt.
            const QString words = QString::fromUtf8(argLines.value(qsizetype(n - 1)));
            args += words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Case n: FIRST is n when no array task id is added.
            args[1] = QString::number(n);
            p->setProgram(QStringLiteral("/bin/sh"));
            p->setArguments(args);
            p->setProcessEnvironment(env);
            p->setStandardInputFile(QProcess::nullDevice());
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            // A group of its own, so Cancel ends the script and its kvrun together.
            p->setChildProcessModifier([] { ::setpgid(0, 0); });
            running[p] = n;
            // Refills the slot before testing running, so the loop quits only when no case runs
            // and none is left to start. deleteLater is used because the process is still emitting
            // this signal.
            QObject::connect(p, &QProcess::finished, p, [&, p] {
                running.erase(p);
                p->deleteLater();
                if (progress)
                    progress();
                launchMore();
                if (running.empty())
                    loop.quit();
            });
            // Handles only FailedToStart: then no finished signal comes and no script ran, so this
            // writes the case's errors.txt and ended files and frees the slot the same way.
            QObject::connect(p, &QProcess::errorOccurred, p, [&, p, n](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart)
                    return;
                const QString dir = caseFolder(folder, n);
                QDir().mkpath(dir);
                writeWhole(dir + QStringLiteral("/errors.txt"), ("cannot start /bin/sh: " + p->errorString()).toLocal8Bit());
                writeWhole(dir + QStringLiteral("/ended"), "127 0\n");
                running.erase(p);
                p->deleteLater();
                launchMore();
                if (running.empty())
                    loop.quit();
            });
            p->start();
        }
    };

    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &loop, [&] {
        char buf[16];
        // Reads every waiting byte, so several signals lead to one cancel and the notifier does
        // not fire again.
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        cancelled = true;
        markCancelled(folder);
        std::vector<QProcess *> left;
        for (const auto &r : running)
            left.push_back(r.first);
        for (QProcess *p : left) {
            // Disconnecting stops the finished and error handlers, which erase, deleteLater and
            // report progress, from running while these processes are killed and deleted here.
            p->disconnect();
            if (p->processId() > 0)
                ::kill(-pid_t(p->processId()), SIGKILL);
        }
        for (QProcess *p : left) {
            p->waitForFinished(10000);
            delete p;
        }
        running.clear();
        loop.quit();
    });

    launchMore();
    // When nothing was launched the loop is not entered, because no finished signal would ever
    // quit it.
    if (!running.empty())
        loop.exec();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    // Once the file is gone, liveRunner, and with it active, reports no runner.
    QFile::remove(runnerPidFile(folder));
    return !cancelled;
}

} // namespace korvane::sweep
