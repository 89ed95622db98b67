// kvrun: runs a Korvane program.
//
//   kvrun [OPTION]... [--] program.kv
//       prints the run's output (or writes it to --out FILE); each Plot's data goes
//       beside the output as <program>.plt, <program>_2.plt, ... --set gives a
//       Parameter a value for this run; --values writes the final value of every plain
//       value to FILE.
//   kvrun [OPTION]... [--] BASE CODEDIR DRIVE TOOLSBASE [DATAFILE]
//       the launchers' form, with DOS paths: runs CODEDIR\BASE.kv and writes
//       ~kv-out.txt and BASE.plt into the User folder beside kvrun.
//   kvrun --check [--shown-path TEXT] [--] program.kv|-
//       reads and checks the program (standard input for "-") without running it.
//
// Options are listed in kOptions. Everything after "--" is a file name or a launcher
// word, so a file may be named like an option; a word that starts with "-" before it
// and is no option is a usage error (64), never a file name.

#include "korvane/Run.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// What the command line asks for.
struct Request {
    korvane::RunSettings settings;
    QString outFile, valuesFile;
    std::string shownPath;
    bool check = false;
    bool help = false;
    std::vector<QString> words;   // the program file, or the launchers' words
};

struct Option {
    const char *name;
    const char *value;   // the value's name in the usage text; null for a switch
    const char *help;
    // Takes the value (null for a switch); what is wrong with it, or empty.
    std::string (*apply)(Request &request, const char *value);
};

std::string seconds(const char *text, double &to)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= 0))
        return std::string("--max-seconds ") + text + ": '" + text + "' is not a number of seconds";
    to = v;
    return {};
}

// "--max-output 64", "--max-memory 2048": a size in MB; 0 for no limit.
std::string megabytes(const char *option, const char *text, double &to)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= 0) || !std::isfinite(v))
        return std::string(option) + " " + text + ": '" + text + "' is not a number of MB";
    to = v;
    return {};
}

std::string parseSet(const std::string &arg, korvane::ParameterValues &values);

const Option kOptions[] = {
    {"--max-seconds", "N", "stop the run after N seconds (600; 0: no limit)",
     [](Request &r, const char *v) { return seconds(v, r.settings.maxSeconds); }},
    {"--max-output", "MB", "stop the run when its output passes MB megabytes (64; 0: no limit)",
     [](Request &r, const char *v) { return megabytes("--max-output", v, r.settings.maxOutputMB); }},
    {"--max-memory", "MB", "stop the run when it needs more than MB megabytes of memory (2048; 0: no limit)",
     [](Request &r, const char *v) { return megabytes("--max-memory", v, r.settings.maxMemoryMB); }},
    {"--out", "FILE", "write the output to FILE, the plot files beside it",
     [](Request &r, const char *v) { return (r.outFile = QString::fromLocal8Bit(v), std::string()); }},
    {"--shown-path", "TEXT", "name the program TEXT in the header and the messages",
     [](Request &r, const char *v) { return (r.shownPath = v, std::string()); }},
    {"--stored-answer", nullptr, "mark the header as that of a stored demo answer",
     [](Request &r, const char *) { return (r.settings.storedAnswer = true, std::string()); }},
    {"--set", "NAME=VALUE", "give the Parameter NAME the value VALUE for this run",
     [](Request &r, const char *v) { return parseSet(v, r.settings.parameterValues); }},
    {"--values", "FILE", "write the final value of every plain value to FILE",
     [](Request &r, const char *v) { return (r.valuesFile = QString::fromLocal8Bit(v), std::string()); }},
    {"--check", nullptr, "read and check the program, list its errors, run nothing",
     [](Request &r, const char *) { return (r.check = true, std::string()); }},
    {"--help", nullptr, "show this text", [](Request &r, const char *) { return (r.help = true, std::string()); }},
};

int usage()
{
    std::string text = "usage: kvrun [OPTION]... [--] program.kv\n"
                       "       kvrun [OPTION]... [--] BASE CODEDIR DRIVE TOOLSBASE [DATAFILE]\n"
                       "       kvrun --check [--shown-path TEXT] [--] program.kv|-\n"
                       "options:\n";
    for (const Option &o : kOptions) {
        std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
        text += "  " + left + o.help + "\n";
    }
    text += "  --                    what follows is a file name or a launcher word\n";
    std::fputs(text.c_str(), stderr);
    return 64;
}

int usageError(const std::string &why)
{
    std::fprintf(stderr, "kvrun: %s\n", why.c_str());
    return usage();
}

// Reads the command line into request; an exit code when kvrun ends here, else -1.
int readCommandLine(int argc, char **argv, Request &request)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options || a.size() < 2 || a[0] != '-') {
            request.words.push_back(QString::fromLocal8Bit(argv[i]));
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        const std::string name = a == "-h" ? "--help" : a;
        const Option *option = nullptr;
        for (const Option &o : kOptions)
            if (name == o.name)
                option = &o;
        if (!option)
            return usageError("unknown option " + a);
        const char *value = nullptr;
        if (option->value) {
            if (i + 1 >= argc)
                return usageError(a + " needs a value");
            value = argv[++i];
        }
        if (const std::string wrong = option->apply(request, value); !wrong.empty()) {
            std::fprintf(stderr, "kvrun: %s\n", wrong.c_str());
            return 64;
        }
    }
    if (request.help) {
        usage();
        return 0;
    }
    if (request.words.empty() || (request.check && request.words.size() != 1))
        return usage();
    return -1;
}

// --check: the errors on standard output, one a line; 1 when there are any.
int checkOnly(const Request &request)
{
    const QString path = request.words[0];
    QByteArray bytes;
    if (path == QLatin1String("-")) {
        const std::string in{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        bytes = QByteArray::fromStdString(in);
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kvrun: cannot read %s\n", path.toLocal8Bit().constData());
            return 66;
        }
        bytes = f.readAll();
    }
    const std::string shown = request.shownPath.empty() ? path.toLocal8Bit().toStdString() : request.shownPath;
    const korvane::CheckReport report = korvane::checkProgram(bytes.toStdString(), shown);
    for (const auto &e : report.errors)
        std::printf("%s\n", e.c_str());
    if (report.cut)
        std::fprintf(stderr, "kvrun: more errors may follow; mend these first\n");
    return report.errors.empty() ? 0 : 1;
}

bool writeHost(const QString &path, const std::string &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return f.commit();
}

QString plotName(const QString &base, std::size_t k)
{
    return k == 0 ? base + QStringLiteral(".plt") : base + QStringLiteral("_%1.plt").arg(k + 1);
}

// "NAME=VALUE" of --set; what is wrong with it, or empty.
std::string parseSet(const std::string &arg, korvane::ParameterValues &values)
{
    static const std::regex name("[A-Za-z_][A-Za-z0-9_]*");
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || !std::regex_match(arg.substr(0, eq), name))
        return "--set " + arg + ": give NAME=VALUE, with NAME a Parameter of the program";
    const std::optional<double> v = korvane::parseNumber(arg.substr(eq + 1));
    if (!v)
        return "--set " + arg + ": '" + arg.substr(eq + 1) + "' is not a number";
    values.emplace_back(arg.substr(0, eq), *v);
    return {};
}

// The final values for --values: a version line, then "name<TAB>value" per plain value
// that has one, the value in its shortest exact form.
bool writeValues(const QString &path, const korvane::RunOutcome &o)
{
    std::string text = "kvrun values 1\n";
    for (const auto &[name, value] : o.values)
        if (!std::isnan(value))
            text += name + '\t' + korvane::numberText(value) + '\n';
    if (writeHost(path, text))
        return true;
    std::fprintf(stderr, "kvrun: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

// Before the output is written: a refused --set ends kvrun (64), and the final values go
// to --values' file (73 when it cannot be written). 0 to go on.
int refusedOrValues(const korvane::RunOutcome &o, const QString &valuesFile)
{
    if (o.status == korvane::RunOutcome::Status::BadSettings) {
        for (const auto &e : o.errors)
            std::fprintf(stderr, "kvrun: --set: %s\n", e.c_str());
        return 64;
    }
    if (!valuesFile.isEmpty() && o.status != korvane::RunOutcome::Status::CompileErrors && !writeValues(valuesFile, o))
        return 73;
    return 0;
}

int exitCode(const korvane::RunOutcome &o)
{
    switch (o.status) {
    case korvane::RunOutcome::Status::BadSettings: return 64;
    case korvane::RunOutcome::Status::Normal: return 0;
    case korvane::RunOutcome::Status::NotConverged: return 3;
    case korvane::RunOutcome::Status::CompileErrors: return 1;
    default: return 2;
    }
}

void reportErrors(const korvane::RunOutcome &o)
{
    for (const auto &e : o.errors)
        std::fprintf(stderr, "%s\n", e.c_str());
}

// The memory limit: the address space the process has now (libraries, the toolkit) and
// the limit's MB on top; an allocation beyond it fails, and the run stops with a message.
// (Not under AddressSanitizer, whose shadow memory needs the address space.)
#if defined(__SANITIZE_ADDRESS__)
#define KVRUN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVRUN_ADDRESS_SANITIZER 1
#endif
#endif
void limitMemory(double megabytes)
{
#ifdef KVRUN_ADDRESS_SANITIZER
    megabytes = 0;
#endif
    if (!(megabytes > 0))
        return;
    double base = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                base = line.mid(7).trimmed().split(' ').value(0).toDouble() * 1024;
    const double bytes = base + megabytes * 1048576.0;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    if (limit.rlim_max != RLIM_INFINITY && bytes >= double(limit.rlim_max))
        return;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_AS, &limit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Request request;
    request.settings.findSolver = korvane::solvers::makeFindSolver;
    request.settings.odeSolver = korvane::solvers::makeOdeSolver;
    if (const int code = readCommandLine(argc, argv, request); code >= 0)
        return code;
    if (request.check)
        return checkOnly(request);
    korvane::RunSettings &settings = request.settings;
    limitMemory(settings.maxMemoryMB);
    const QString &outFile = request.outFile;
    const QString &valuesFile = request.valuesFile;
    const std::string &shownPath = request.shownPath;
    const std::vector<QString> &words = request.words;

    if (words.size() == 1) {
        // A plain host path.
        const QString path = words[0];
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kvrun: cannot read %s\n", path.toLocal8Bit().constData());
            return 66;
        }
        const QByteArray bytes = f.readAll();
        settings.programPath = shownPath.empty() ? path.toLocal8Bit().toStdString() : shownPath;
        const korvane::RunOutcome o = korvane::runProgram(bytes.toStdString(), settings);
        if (const int stop = refusedOrValues(o, valuesFile))
            return stop;
        const QString base = QFileInfo(path).completeBaseName();
        QString dir = QDir::currentPath();
        if (!outFile.isEmpty()) {
            if (!writeHost(outFile, o.text)) {
                std::fprintf(stderr, "kvrun: cannot write %s\n", outFile.toLocal8Bit().constData());
                return 73;
            }
            dir = QFileInfo(outFile).absolutePath();
        } else {
            std::fwrite(o.text.data(), 1, o.text.size(), stdout);
        }
        for (std::size_t k = 0; k < o.plots.size(); ++k)
            writeHost(dir + QLatin1Char('/') + plotName(base, k), korvane::plotFileText(o.plots[k]));
        reportErrors(o);
        return exitCode(o);
    }

    // The launchers' form. A code folder with blanks arrives in several words, up to
    // the drive word, which repeats the folder's first two characters.
    const QString base = words[0];
    QString codeDir = words[1];
    std::size_t i = 2;
    const QString drive = codeDir.left(2).toLower();
    while (i < words.size() && words[i].toLower() != drive)
        codeDir += QLatin1Char(' ') + words[i++];
    const QString exeDir = QCoreApplication::applicationDirPath();
    try {
        kv::FileSystem fs(kv::FileSystem::discoverPrefix(exeDir), qEnvironmentVariable("KVWIN_DRIVE_A"));
        const QString codeFile = codeDir + QLatin1Char('\\') + base + QStringLiteral(".kv");
        const QString userDos = fs.toDos(exeDir) + QStringLiteral("\\User");
        if (!fs.isDirectory(userDos))
            fs.makeDirectory(userDos);
        settings.programPath = codeFile.toLower().toStdString();
        korvane::RunOutcome o;
        try {
            const QByteArray bytes = fs.readFile(codeFile);
            o = korvane::runProgram(bytes.toStdString(), settings);
        } catch (const kv::RuntimeError &e) {
            o.status = korvane::RunOutcome::Status::CompileErrors;
            o.errors.push_back(settings.programPath + "(0): cannot read the program: " + e.what());
            o.text = " Korvane\x99 5.12 compiler and run-time\r\n Program : " + settings.programPath + "\r\n" +
                     o.errors.back() + "\r\n";
        }
        if (const int stop = refusedOrValues(o, valuesFile))
            return stop;
        fs.writeFile(userDos + QStringLiteral("\\~kv-out.txt"), QByteArray::fromStdString(o.text));
        for (std::size_t k = 0; k < o.plots.size(); ++k)
            fs.writeFile(userDos + QLatin1Char('\\') + plotName(base, k),
                         QByteArray::fromStdString(korvane::plotFileText(o.plots[k])));
        reportErrors(o);
        return exitCode(o);
    } catch (const kv::RuntimeError &e) {
        std::fprintf(stderr, "kvrun: %s\n", e.what());
        return 74;
    }
}
