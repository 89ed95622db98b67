// kvrun: runs a Korvane program.
//
//   kvrun [--max-seconds N] [--out FILE] [--shown-path TEXT] [--stored-answer]
//         [--set NAME=VALUE]... [--values FILE] program.kv
//       prints the run's output (or writes it to FILE); each Plot's data goes beside
//       the output as <program>.plt, <program>_2.plt, ... --shown-path names the
//       program in the header and the messages; --stored-answer marks the header as
//       that of a stored demo answer. --set gives a Parameter a value for this run;
//       --values writes the final value of every plain value to FILE.
//   kvrun BASE CODEDIR DRIVE TOOLSBASE [DATAFILE]
//       the launchers' form, with DOS paths: runs CODEDIR\BASE.kv and writes
//       ~kv-out.txt and BASE.plt into the User folder beside kvrun.

#include "korvane/Run.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: kvrun [--max-seconds N] [--out FILE] [--shown-path TEXT] [--stored-answer]\n"
                 "             [--set NAME=VALUE]... [--values FILE] program.kv\n"
                 "       kvrun BASE CODEDIR DRIVE TOOLSBASE [DATAFILE]\n");
    return 64;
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

// "NAME=VALUE" of --set; false after saying what is wrong.
bool parseSet(const std::string &arg, korvane::ParameterValues &values)
{
    static const std::regex name("[A-Za-z_][A-Za-z0-9_]*");
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || !std::regex_match(arg.substr(0, eq), name)) {
        std::fprintf(stderr, "kvrun: --set %s: give NAME=VALUE, with NAME a Parameter of the program\n", arg.c_str());
        return false;
    }
    const std::optional<double> v = korvane::parseNumber(arg.substr(eq + 1));
    if (!v) {
        std::fprintf(stderr, "kvrun: --set %s: '%s' is not a number\n", arg.c_str(), arg.substr(eq + 1).c_str());
        return false;
    }
    values.emplace_back(arg.substr(0, eq), *v);
    return true;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    korvane::RunSettings settings;
    settings.findSolver = korvane::solvers::makeFindSolver;
    settings.odeSolver = korvane::solvers::makeOdeSolver;
    QString outFile, valuesFile;
    std::string shownPath;
    std::vector<QString> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--max-seconds" && i + 1 < argc) {
            char *end = nullptr;
            settings.maxSeconds = std::strtod(argv[++i], &end);
            if (!end || *end || settings.maxSeconds < 0)
                return usage();
        } else if (a == "--out" && i + 1 < argc) {
            outFile = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--shown-path" && i + 1 < argc) {
            shownPath = argv[++i];
        } else if (a == "--set" && i + 1 < argc) {
            if (!parseSet(argv[++i], settings.parameterValues))
                return 64;
        } else if (a == "--values" && i + 1 < argc) {
            valuesFile = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--stored-answer") {
            settings.storedAnswer = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            words.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    if (words.empty())
        return usage();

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
