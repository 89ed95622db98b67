// kvsweep: runs a Korvane program over many values of its Parameters, each case a kvrun
// of its own, on this machine's cores or as one Slurm job array, and collects one table.
// docs/sweeps.md describes the commands and the sweep folder.

#include "Collect.h"
#include "Runners.h"
#include "korvane/Checker.h"
#include "korvane/Parser.h"
#include "platform/Cp1252.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <set>

using namespace korvane;
using namespace korvane::sweep;

namespace {

// Exit statuses: 0 every case ended well, 1 some case failed or was cancelled,
// 64 a misused command line or a sweep that cannot be, 69 the cluster refused.
constexpr int kUsage = 64;
constexpr int kUnavailable = 69;

// Printed to stderr on misuse and to stdout for --help; main dispatches each command it lists.
const char *const kUsageText =
    "usage: kvsweep run [CASES] [COLLECT] [WHERE] [--folder DIR] [--csv FILE] [--yes] [--check]\n"
    "                   [--detach] [--max-seconds N] program.kv\n"
    "         CASES:   --list NAME=V1,V2,...  --range NAME=FROM:TO:COUNT  --logrange NAME=FROM:TO:COUNT\n"
    "                  --random NAME=FROM:TO --draws N [--seed S]  --cases FILE.csv  --set NAME=VALUE\n"
    "         COLLECT: --collect NAME (a final value)  --printed 'TEXT[#N]' (a printed number)\n"
    "         WHERE:   [--jobs N] | --slurm PARTITION --shared FOLDER [--kvrun PATH]\n"
    "       kvsweep watch FOLDER | cancel FOLDER | collect FOLDER | resume FOLDER\n"
    "       kvsweep plot FOLDER X Y [--out FILE.plt]\n"
    "       kvsweep describe program.kv [--output FILE]\n";

// Prints the optional message, then the whole usage text, to stderr, and gives kUsage so a caller
// can return it straight away as the exit status.
int usage(const std::string &message = {})
{
    if (!message.empty())
        std::fprintf(stderr, "kvsweep: %s\n", message.c_str());
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Like usage, but without the usage text. The status defaults to kUsage; watch passes kUnavailable
// when the cluster is at fault.
int fail(const std::string &message, int status = kUsage)
{
    std::fprintf(stderr, "kvsweep: %s\n", message.c_str());
    return status;
}

// The path of this executable, handed to runnerFor together with the sweep info.
QString kvsweepProgram() { return QCoreApplication::applicationFilePath(); }

QByteArray readProgram(const QString &path)
{
    // Reads any regular file whole: run also reads the --cases table through it. Any status but Ok
    // becomes a SweepError naming the path, which main turns into exit 64.
    const kv::safefile::ReadResult r = kv::safefile::readRegular(path);
    if (r.status != kv::safefile::ReadStatus::Ok)
        throw SweepError{"cannot read " + path.toStdString()};
    return r.bytes;
}

// Parses and checks the program; throws with its errors, each on a line of its own.
CheckedProgram checkedProgram(const QString &path, const QByteArray &bytes)
{
    Diagnostics diag;
    CheckedProgram prog;
    prog.program = parse(bytes.toStdString(), diag);
    // Checking runs only on a program that parsed without errors, so the checker never sees a
    // partial tree. Parse and check errors share diag.
    if (diag.empty())
        check(prog, diag);
    if (!diag.empty()) {
        std::string text = "the program has errors; mend them first:";
        for (const Diagnostic &d : diag.items())
            text += "\n" + path.toStdString() + "(" + std::to_string(d.line) + "): " + d.message;
        throw SweepError{text};
    }
    return prog;
}

// The first "<base>-sweep<N>" free both as a folder in parent and as <csvDir>/<name>.csv;
// the folder is made here, so two sweeps started at once never share one.
QString claimFolder(const QString &parent, const QString &base, const QString &csvDir, QString *csv)
{
    // Tries sweep1, sweep2 and so on in turn. For example, with heat-sweep1.csv already beside the
    // program and no heat-sweep2 folder, the result is <parent>/heat-sweep2 with csv
    // <csvDir>/heat-sweep2.csv.
    for (int n = 1; n < 100000; ++n) {
        const QString name = base + QStringLiteral("-sweep%1").arg(n);
        const QString path = QDir(parent).absoluteFilePath(name);
        if (QFile::exists(QDir(csvDir).absoluteFilePath(name + QStringLiteral(".csv"))))
            continue;
        // A failing mkdir, as when another sweep made the same folder first, moves on to the next
        // number; if every number fails, the loop ends in the error below.
        if (QDir().exists(path) || !QDir().mkdir(path))
            continue;
        // A csv given by --csv is kept; only an empty one takes the folder's name.
        if (csv->isEmpty())
            *csv = QDir(csvDir).absoluteFilePath(name + QStringLiteral(".csv"));
        return path;
    }
    throw SweepError{"cannot make a sweep folder in " + parent.toStdString()};
}

// What is known of each case: 0 not ended, 1 ended well, 2 failed. An ended case never
// changes, so a watch reads each case's files until it has ended and then no more.
using EndedCases = std::vector<signed char>;

// Prints one "progress" line: cases ended, the total, cases running now, cases failed, and seconds
// left. With known, outcomes persist between calls, so each ended case is judged once; without it,
// every call reads every case afresh.
void printProgress(const QString &folder, const SweepInfo &info, bool running, EndedCases *known = nullptr)
{
    EndedCases local;
    EndedCases &k = known ? *known : local;
    // Index 0 is unused, so case numbers 1 to cases index k directly; resize keeps the outcomes
    // already known.
    k.resize(std::size_t(info.cases) + 1, 0);
    long long ended = 0, active = 0, failed = 0;
    for (long long n = 1; n <= info.cases; ++n) {
        if (!k[std::size_t(n)]) {
            const CaseState s = readCase(folder, n);
            // A case counts as running only while running is true, so the final line after finish
            // shows none running.
            if (s.ended)
                k[std::size_t(n)] = caseOutcome(folder, info, n, s, running).failed() ? 2 : 1;
            else if (s.started && running)
                ++active;
        }
        ended += k[std::size_t(n)] != 0;
        failed += k[std::size_t(n)] == 2;
    }
    const qint64 elapsed = info.started.isValid() ? info.started.msecsTo(QDateTime::currentDateTimeUtc()) : 0;
    // The time so far is scaled by the cases still to end per case ended: 40 of 100 ended after
    // 120 s gives 120 * 60 / 40 = 180. With none ended there is no rate, shown as "-"; with all
    // ended it shows 0.
    const QString left = ended > 0 && ended < info.cases
                             ? QString::number(qRound64(double(elapsed) / 1000.0 * double(info.cases - ended) / double(ended)))
                             : (ended == info.cases ? QStringLiteral("0") : QStringLiteral("-"));
    std::printf("progress ended=%lld total=%lld running=%lld failed=%lld left=%s\n", ended, info.cases, active, failed,
                left.toLatin1().constData());
    // Flushed so a program reading the piped output sees each line as soon as it is printed.
    std::fflush(stdout);
}

// Collects, writes the tables and says where: "done <csv>". The exit status follows the rows.
int finish(const QString &folder, const SweepInfo &info)
{
    // Collects with running false, as the sweep is over here; main's collect command passes the
    // runner's answer instead. The last progress line then counts no case as running.
    const CsvTable table = collect(folder, info, false);
    writeResults(folder, info, table);
    printProgress(folder, info, false);
    // The csv is the one given or claimed; an empty one falls back to results.csv in the folder.
    std::printf("done %s\n", (info.csv.isEmpty() ? folder + QStringLiteral("/results.csv") : info.csv).toLocal8Bit().constData());
    std::fflush(stdout);
    // The status is read from the third column from the end of each row. Any row with something
    // other than "ok" or "not converged" there makes the exit 1.
    const std::size_t status = table.header.size() - 3;
    for (const CsvRow &r : table.rows)
        if (r[status] != "ok" && r[status] != "not converged")
            return 1;
    return 0;
}

// A case the cluster could not start kvrun for, if any: then no case will run.
std::optional<std::string> kvrunMissing(const QString &folder, const SweepInfo &info)
{
    for (long long n = 1; n <= info.cases; ++n) {
        const CaseState s = readCase(folder, n);
        // Exit codes 126 and 127 are the shell's "cannot execute" and "not found". The first such
        // case stops the sweep, naming its node and the text kvrun gave, folded onto one line.
        if (s.ended && (s.exitCode == 126 || s.exitCode == 127))
            return "the cluster could not run kvrun: on " + (s.host.isEmpty() ? std::string("a node") : s.host.toStdString()) +
                   ", \"" + info.kvrun.toStdString() + "\" answered: " + s.errors.simplified().toStdString();
    }
    return std::nullopt;
}

// Polls the runner until it reports nothing active, printing progress each round, then finishes.
// When a poll throws, active stays true, so the sweep is taken as still running.
int watch(const QString &folder)
{
    SweepInfo info = readInfo(folder);
    std::unique_ptr<Runner> runner = runnerFor(info, kvsweepProgram());
    // Counts failed polls in a row; any poll that answers resets it.
    int troubles = 0;
    EndedCases known;
    for (;;) {
        bool active = true;
        try {
            active = runner->active(folder, info);
            troubles = 0;
        } catch (const SweepError &e) {
            // A scheduler that does not answer for a minute is reported, not waited for.
            if (++troubles == 1)
                std::fprintf(stderr, "kvsweep: %s\n", e.message.c_str());
            // Sixty failed polls in a row end the watch with 69; they are 1 s apart on Slurm and
            // 250 ms apart locally.
            if (troubles >= 60)
                return fail(e.message, kUnavailable);
        }
        // Only a Slurm sweep is checked for a kvrun that could not start; a local sweep checks
        // that kvrun is executable before it begins.
        if (info.slurm) {
            if (const auto missing = kvrunMissing(folder, info)) {
                try {
                    // A failing cancel is ignored, so the table is still collected and the kvrun
                    // error still reported.
                    runner->cancel(folder, info);
                } catch (const SweepError &) {
                }
                // The status of finish is dropped: the exit is 69 whatever the rows say.
                finish(folder, info);
                return fail(*missing, kUnavailable);
            }
        }
        if (!active)
            return finish(folder, info);
        printProgress(folder, info, true, &known);
        QThread::msleep(info.slurm ? 1000 : 250);
    }
}

// Everything run reads off the command line. jobs 0 means take the machine's thread count;
// maxSeconds 0 means none was given.
struct RunOptions {
    SweepSpec spec;
    QString program, folder, csv, partition, shared, kvrun;
    int jobs = 0;
    double maxSeconds = 0;
    bool slurm = false, yes = false, check = false, detach = false;
};

// Parses the options, checks the program and the sweep against it, and makes the sweep folder with
// its input files. It then either runs the cases here and finishes, or hands them to a runner and
// watches or detaches. Each error is a SweepError thrown to main.
int run(const QStringList &args)
{
    RunOptions o;
    // Returns the option's value and moves i past it, so the loop never reads it as an option; an
    // option in last place has no value and throws.
    auto value = [&](int &i) -> QString {
        if (i + 1 >= args.size())
            throw SweepError{args[i].toStdString() + " needs a value"};
        return args[++i];
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--list"))
            o.spec.vary.push_back(parseVariation(Variation::Kind::List, value(i).toStdString()));
        else if (a == QLatin1String("--range"))
            o.spec.vary.push_back(parseVariation(Variation::Kind::Range, value(i).toStdString()));
        else if (a == QLatin1String("--logrange"))
            o.spec.vary.push_back(parseVariation(Variation::Kind::LogRange, value(i).toStdString()));
        else if (a == QLatin1String("--random"))
            o.spec.vary.push_back(parseVariation(Variation::Kind::Random, value(i).toStdString()));
        else if (a == QLatin1String("--draws") || a == QLatin1String("--seed") || a == QLatin1String("--jobs")) {
            const QString v = value(i);
            bool ok = false;
            const qulonglong n = v.toULongLong(&ok);
            // --seed takes any whole number, even 0; --draws and --jobs must lie between 1 and
            // kMaxCases. Text that is not a whole number fails toULongLong.
            if (!ok || (a != QLatin1String("--seed") && (n < 1 || n > qulonglong(kMaxCases))))
                throw SweepError{(a + QLatin1Char(' ') + v).toStdString() + ": give a whole number" +
                                 (a == QLatin1String("--seed") ? "" : " from 1")};
            if (a == QLatin1String("--draws"))
                o.spec.draws = (long long)n;
            else if (a == QLatin1String("--seed"))
                o.spec.seed = n;
            else
                o.jobs = int(std::min<qulonglong>(n, 4096));
        } else if (a == QLatin1String("--cases")) {
            const QString file = value(i);
            // The cases table is read through readProgram, so it too must be a readable regular
            // file; readCasesTable works on the spec from its text.
            readCasesTable(o.spec, readProgram(file).toStdString(), file.toStdString());
        } else if (a == QLatin1String("--set")) {
            const QString v = value(i);
            // --set is parsed as a one-value list, so NAME=V1,V2 is refused here rather than
            // swept.
            const Variation one = parseVariation(Variation::Kind::List, v.toStdString());
            if (one.values.size() != 1)
                throw SweepError{"--set " + v.toStdString() + ": give one value; --list takes several"};
            o.spec.fixed.emplace_back(one.name, one.values[0]);
        } else if (a == QLatin1String("--collect"))
            o.spec.collect.push_back(parseCollected(Collected::Kind::Final, value(i).toStdString()));
        else if (a == QLatin1String("--printed"))
            o.spec.collect.push_back(parseCollected(Collected::Kind::Printed, value(i).toStdString()));
        else if (a == QLatin1String("--slurm")) {
            o.slurm = true;
            o.partition = value(i);
        } else if (a == QLatin1String("--shared"))
            o.shared = value(i);
        else if (a == QLatin1String("--kvrun"))
            o.kvrun = value(i);
        else if (a == QLatin1String("--folder"))
            o.folder = value(i);
        else if (a == QLatin1String("--csv"))
            o.csv = QFileInfo(value(i)).absoluteFilePath();
        else if (a == QLatin1String("--max-seconds")) {
            const QString v = value(i);
            const std::optional<double> s = parseNumber(v.toStdString());
            if (!s || *s <= 0)
                throw SweepError{"--max-seconds " + v.toStdString() + ": give a number of seconds above 0"};
            o.maxSeconds = *s;
        } else if (a == QLatin1String("--yes"))
            o.yes = true;
        else if (a == QLatin1String("--check"))
            o.check = true;
        else if (a == QLatin1String("--detach"))
            o.detach = true;
        else if (a.startsWith(QLatin1String("--")))
            throw SweepError{"unknown option " + a.toStdString()};
        else if (!o.program.isEmpty() || i + 1 != args.size())
            throw SweepError{"give one program, after the options"};
        else
            o.program = a;
    }
    if (o.program.isEmpty())
        throw SweepError{"give the program to sweep"};
    if (o.slurm && o.shared.isEmpty())
        throw SweepError{"--slurm needs --shared FOLDER, a folder every node of the cluster sees"};
    if (!o.slurm && !o.shared.isEmpty())
        throw SweepError{"--shared goes with --slurm PARTITION"};
    if (o.slurm && o.jobs)
        throw SweepError{"--jobs is for a sweep on this machine; Slurm decides how many cases run at once"};

    // The info keeps the absolute path; errors still show the path as given.
    const QString program = QFileInfo(o.program).absoluteFilePath();
    const QByteArray source = readProgram(program);
    CheckedProgram prog = checkedProgram(o.program, source);
    checkNames(o.spec, parameters(prog.program));
    // Each --collect name must be a symbol of the checked program that is not an array; --printed
    // entries are not checked here.
    for (const Collected &c : o.spec.collect) {
        if (c.kind != Collected::Kind::Final)
            continue;
        const bool plain = std::any_of(prog.symbols.begin(), prog.symbols.end(),
                                       [&](const Symbol &s) { return s.spelling == c.name && !s.isArray; });
        if (!plain)
            throw SweepError{"--collect " + c.name + ": the program has no plain value named '" + c.name + "'"};
    }
    const std::optional<long long> count = caseCount(o.spec);
    // caseCount gives nothing when the sweep would exceed kMaxCases.
    if (!count)
        throw SweepError{"the sweep makes more than " + std::to_string(kMaxCases) + " cases, more than one sweep runs"};
    // --check stops after counting, before any folder is made, and prints "cases N".
    if (o.check) {
        std::printf("cases %lld\n", *count);
        return 0;
    }
    if (*count > kAskAbove && !o.yes)
        throw SweepError{"the sweep makes " + std::to_string(*count) + " cases; give --yes to run that many"};

    SweepInfo info;
    info.program = program;
    info.cases = *count;
    info.collect = o.spec.collect;
    info.slurm = o.slurm;
    info.partition = o.partition;
    // With no --jobs, a local run uses the ideal thread count, never below 1.
    info.jobs = o.jobs ? o.jobs : std::max(1, QThread::idealThreadCount());
    info.maxSeconds = o.maxSeconds;
    info.kvrun = QFileInfo(o.kvrun.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/kvrun") : o.kvrun)
                     .absoluteFilePath();
    // kvrun defaults to the file beside kvsweep. Only a local sweep checks that it is executable;
    // a Slurm sweep finds out from the exit codes that kvrunMissing reads.
    if (!o.slurm && !QFileInfo(info.kvrun).isExecutable())
        throw SweepError{"kvrun is missing: " + info.kvrun.toStdString()};
    info.csv = o.csv;
    const QFileInfo programInfo(program);
    QString folder;
    if (!o.folder.isEmpty()) {
        folder = QFileInfo(o.folder).absoluteFilePath();
        // A given --folder may already exist only if it is empty; mkpath then makes it, with any
        // missing parents.
        if (QDir(folder).exists() && !QDir(folder).isEmpty())
            throw SweepError{"--folder " + o.folder.toStdString() + " is not empty; a sweep starts in a folder of its own"};
        if (!QDir().mkpath(folder))
            throw SweepError{"cannot make the folder " + folder.toStdString()};
        // Its csv, unless one was given, is named after the folder and put beside the program.
        if (info.csv.isEmpty())
            info.csv = programInfo.absolutePath() + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".csv");
    } else {
        // Without --folder, a Slurm sweep goes in the shared folder and a local one beside the
        // program; in both cases the csv goes beside the program.
        const QString parent = o.slurm ? o.shared : programInfo.absolutePath();
        if (!QDir(parent).exists())
            throw SweepError{"the folder " + parent.toStdString() + " does not exist"};
        folder = claimFolder(parent, programInfo.completeBaseName(), programInfo.absolutePath(), &info.csv);
    }

    // From here on a folder exists, and the catch removes it on any SweepError.
    try {
        const Cases cases = makeCases(o.spec);
        CsvTable table;
        table.header.push_back("case");
        table.header.insert(table.header.end(), cases.names.begin(), cases.names.end());
        QByteArray argsText;
        // Row r becomes case r+1 in cases.csv and one line of kvrun arguments in args.txt;
        // caseArguments also receives the --set values.
        for (std::size_t r = 0; r < cases.rows.size(); ++r) {
            CsvRow row{std::to_string(r + 1)};
            for (double v : cases.rows[r])
                row.push_back(numberText(v));
            table.rows.push_back(std::move(row));
            argsText += caseArguments(cases, r, o.spec.fixed).join(QLatin1Char(' ')).toUtf8() + '\n';
        }
        writeWhole(folder + QStringLiteral("/program.kv"), source);
        writeWhole(folder + QStringLiteral("/cases.csv"), QByteArray::fromStdString(csvText(table)));
        writeWhole(folder + QStringLiteral("/args.txt"), argsText);
        writeWhole(folder + QStringLiteral("/task.sh"), taskScript(folder, info));
        // task.sh is made executable for owner and group, and its other permissions are kept.
        QFile::setPermissions(folder + QStringLiteral("/task.sh"),
                              QFile::permissions(folder + QStringLiteral("/task.sh")) | QFile::ExeOwner | QFile::ExeGroup);
        QDir(folder).mkpath(QStringLiteral("cases"));
        // Stamped just before the info is written, so the estimates of time left count from here.
        info.started = QDateTime::currentDateTimeUtc();
        writeInfo(folder, info);
        // An attached local sweep runs in this process, printing progress each time runLocal calls
        // back, and its exit status follows the rows.
        if (!o.slurm && !o.detach) {
            std::printf("folder %s\n", folder.toLocal8Bit().constData());
            std::fflush(stdout);
            EndedCases known;
            runLocal(folder, info, [&] { printProgress(folder, info, true, &known); });
            return finish(folder, info);
        }
        runnerFor(info, kvsweepProgram())->start(folder, info);
    } catch (const SweepError &) {
        // A sweep that never started leaves nothing behind.
        QDir(folder).removeRecursively();
        throw;
    }
    std::printf("folder %s\n", folder.toLocal8Bit().constData());
    std::fflush(stdout);
    // A detached sweep returns 0 once its runner has started it; otherwise the watch decides the
    // exit status.
    return o.detach ? 0 : watch(folder);
}

// Prints a tab-separated listing on stdout: a version line, then one "parameter" line per
// Parameter with its value decoded from Windows-1252 and its line number. Next comes one "final"
// line per non-array symbol that is not a Parameter, and, with --output, the numbers a run's
// output printed.
int describe(const QStringList &args)
{
    QString program, output;
    for (int i = 0; i < args.size(); ++i) {
        // --output with nothing after it is not read as an option: it is taken as the program if
        // none has come yet, and otherwise falls to usage.
        if (args[i] == QLatin1String("--output") && i + 1 < args.size())
            output = args[++i];
        else if (program.isEmpty())
            program = args[i];
        else
            return usage();
    }
    if (program.isEmpty())
        return usage();
    const CheckedProgram prog = checkedProgram(program, readProgram(program));
    std::string text = "kvsweep describe 1\n";
    std::set<std::string> parameterNames;
    for (const ParameterDecl &p : parameters(prog.program)) {
        text += "parameter\t" + p.spelling + "\t" + kv::cp1252::decode(QByteArray::fromStdString(p.value)).toStdString() +
                "\t" + std::to_string(p.line) + "\n";
        parameterNames.insert(p.spelling);
    }
    for (const Symbol &s : prog.symbols)
        if (!s.isArray && !parameterNames.count(s.spelling))
            text += "final\t" + s.spelling + "\n";
    if (!output.isEmpty()) {
        const std::vector<PrintedNumber> numbers =
            printedNumbers(kv::cp1252::decode(readSmall(output)).toStdString());
        // Each text once, in the order first printed, with the number it last printed.
        std::set<std::pair<std::string, int>> written;
        for (const PrintedNumber &p : numbers)
            if (written.insert({p.label, p.nth}).second)
                text += "printed\t" + std::to_string(p.nth) + "\t" + p.label + "\t" +
                        printedValue(numbers, {Collected::Kind::Printed, p.label, p.nth}) + "\n";
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

int plot(const QStringList &args)
{
    // Takes the folder, then X, then Y; --out may come anywhere among them.
    QString folder, x, y, out;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (folder.isEmpty())
            folder = args[i];
        else if (x.isEmpty())
            x = args[i];
        else if (y.isEmpty())
            y = args[i];
        else
            return usage();
    }
    if (y.isEmpty())
        return usage();
    readInfo(folder);
    // Plots from results.csv, so the sweep must have been collected first.
    const CsvTable results = readCsv(readSmall(folder + QStringLiteral("/results.csv")).toStdString());
    const std::string text = plotText(results, x.toStdString(), y.toStdString());
    if (out.isEmpty()) {
        // Named after what it shows, since the viewer titles a plot with its file's name.
        QString name = y + QStringLiteral("_against_") + x;
        // Every character other than an ASCII letter, digit or "_" becomes "_": Y "T max" against
        // X "k" gives T_max_against_k.plt.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
        out = folder + QLatin1Char('/') + name + QStringLiteral(".plt");
    }
    // Plot files are Windows-1252, as kvrun's.
    writeWhole(out, kv::cp1252::encode(QString::fromStdString(text)));
    std::printf("plot %s\n", out.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument picks the command. run, describe and plot take the rest; watch, collect,
    // cancel and resume take exactly one folder, made absolute.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("run"))
            return run(args);
        if (command == QLatin1String("describe"))
            return describe(args);
        if (command == QLatin1String("plot"))
            return plot(args);
        if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
            std::fputs(kUsageText, stdout);
            return 0;
        }
        // --help is answered before this check, so it needs no folder.
        if (args.size() != 1)
            return usage();
        const QString folder = QFileInfo(args[0]).absoluteFilePath();
        if (command == QLatin1String("watch"))
            return watch(folder);
        if (command == QLatin1String("collect")) {
            const SweepInfo info = readInfo(folder);
            // Collect may run while the sweep still goes on; the runner's answer tells collect
            // whether cases may still be running.
            const CsvTable table = collect(folder, info, runnerFor(info, kvsweepProgram())->active(folder, info));
            writeResults(folder, info, table);
            std::printf("done %s\n", info.csv.toLocal8Bit().constData());
            return 0;
        }
        if (command == QLatin1String("cancel")) {
            const SweepInfo info = readInfo(folder);
            runnerFor(info, kvsweepProgram())->cancel(folder, info);
            // Cancels, then collects what has ended; any failed row makes the exit 1.
            return finish(folder, info) == 0 ? 0 : 1;
        }
        if (command == QLatin1String("resume")) {
            const SweepInfo info = readInfo(folder);
            // A Slurm sweep cannot be resumed here; the exit is 64.
            if (info.slurm)
                return fail("a Slurm sweep goes on by itself; watch it with kvsweep watch");
            // Runs the local sweep again in the same folder, with no progress callback.
            runLocal(folder, info, {});
            return finish(folder, info);
        }
        return usage("unknown command " + command.toStdString());
    } catch (const SweepError &e) {
        // Messages that start with "sbatch" or contain "answered" are taken as the cluster's and
        // give 69; all others give 64.
        return fail(e.message, e.message.rfind("sbatch", 0) == 0 || e.message.find("answered") != std::string::npos
                                   ? kUnavailable
                                   : kUsage);
    }
}
