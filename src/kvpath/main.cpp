// kvpath: DOS paths for the launcher scripts, mapped as KV-Win maps them.
//
//   kvpath DOSPATH          prints the host path: drives, any case and short-name aliases
//                           resolved; what does not exist is kept as given
//   kvpath --long DOSPATH   prints DOSPATH with every alias replaced by the lower-cased
//                           long name it stands for; all else stays as given
//
// The prefix is found as KV-Win finds it: $KVWIN_PREFIX, else the drive_c folder that
// holds kvpath. Exit 2 when the drive is not there, 64 on a wrong command line.

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kvpath [--long] DOSPATH\n");
    return 64;
}

void print(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text) + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// Walks the path from its drive; a component that names an entry in another way than the
// entry's own name (an alias) becomes that name.
QString longForm(const kv::FileSystem& fs, const QString& dosPath)
{
    QStringList parts = dosPath.split(QLatin1Char('\\'));
    if (parts.size() < 2 || parts.first().size() != 2 || parts.first().at(1) != QLatin1Char(':'))
        return dosPath;
    QString walked = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts.at(i).isEmpty() || parts.at(i) == QLatin1String(".") || parts.at(i) == QLatin1String(".."))
            break; // folded by the file service; no alias to look for beyond
        const QFileInfo entry(fs.toHost(walked + QLatin1Char('\\') + parts.at(i)));
        if (!entry.exists() && !entry.isSymLink())
            break;
        if (entry.fileName().compare(parts.at(i), Qt::CaseInsensitive) != 0)
            parts[i] = entry.fileName().toLower();
        walked += QLatin1Char('\\') + parts.at(i);
    }
    return parts.join(QLatin1Char('\\'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool longName = !args.isEmpty() && args.first() == QLatin1String("--long");
    if (longName)
        args.removeFirst();
    if (args.size() != 1 || args.first().isEmpty())
        return usage();

    try {
        const kv::FileSystem fs(kv::FileSystem::discoverPrefix(QCoreApplication::applicationDirPath()),
                                qEnvironmentVariable("KVWIN_DRIVE_A"));
        print(longName ? longForm(fs, args.first()) : fs.toHost(args.first()));
        return 0;
    } catch (const kv::RuntimeError& e) {
        std::fprintf(stderr, "kvpath: %s: %s\n", QFile::encodeName(args.first()).constData(), e.what());
        return 2;
    }
}
