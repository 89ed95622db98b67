#include "services/CommonFiles.h"

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/RuntimeError.h"
#include "platform/SystemInfo.h"
#include "services/Context.h"

namespace kv::mdlCommonFiles {

namespace {

// A find-first lookup with the existence checks' error handling: the floppy prompt
// repeats the lookup on OK; every other error answers false after its message.
bool lookUp(Context& ctx, const QString& pattern, const QString& shownPath, const QString& routine)
{
    const QString title = QStringLiteral("In '") + routine + QStringLiteral("' routine ...");
    while (true) {
        try {
            return ctx.fs.findFirst(pattern, FileSystem::Normal).has_value();
        } catch (const RuntimeError& e) {
            switch (e.number()) {
            case Err::DiskNotReady:
                if (ctx.dialogs.message(title, QStringLiteral("Put a floppy disk in the drive and cloce the drive door."),
                                        MsgIcon::Exclamation, MsgButtons::OKCancel)
                    == MsgAnswer::OK)
                    continue;
                return false;
            case Err::DeviceUnavailable:
                ctx.dialogs.message(title, QStringLiteral("This drive or path does not exist: ") + shownPath,
                                    MsgIcon::Exclamation, MsgButtons::OK);
                return false;
            case Err::DialogCancelled:
                return false;
            default:
                ShowUnexpectedError(ctx, routine, e.number(), e.description());
                if (ctx.closeMainWindow)
                    ctx.closeMainWindow();
                return false;
            }
        }
    }
}

} // namespace

QString formatErrorNumber(int number)
{
    return number >= 0 ? QLatin1Char(' ') + QString::number(number) : QString::number(number);
}

void ShowUnexpectedError(Context& ctx, const QString& routine, int number, const QString& description)
{
    ctx.dialogs.message(QStringLiteral("In '") + routine + QStringLiteral("' routine ..."),
                        QStringLiteral("Unexpected error #") + formatErrorNumber(number)
                            + QStringLiteral(" occured: ") + description,
                        MsgIcon::Critical, MsgButtons::OK);
}

bool FileExists(Context& ctx, const QString& path)
{
    return lookUp(ctx, path, path, QStringLiteral("FileExists"));
}

bool dirExists(Context& ctx, const QString& path)
{
    // The device "nul" is found in every existing folder.
    return lookUp(ctx, path + QStringLiteral("\\nul"), path, QStringLiteral("dirExists"));
}

QString ShortPath(Context& ctx, const QString& path)
{
    // GetShortPathNameA is offered 164 characters; a longer result does not fit and is no answer.
    constexpr int offered = 164;
    const QString shortForm = ctx.fs.shortPath(path);
    return shortForm.size() > offered ? QString() : shortForm;
}

QString SplitPath(Context& ctx, const QString& path, QString& dir)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0) {
        dir = ctx.fs.currentDirectory();
        return path;
    }
    dir = path.left(cut);
    return path.mid(cut + 1);
}

QString CommandLineWord(Context& ctx, const QString& path)
{
    if (!path.contains(QLatin1Char(' ')))
        return path;
    // A folder named with its trailing backslash keeps it.
    const bool trailing = path.endsWith(QLatin1Char('\\'));
    const QString bare = trailing ? path.chopped(1) : path;
    QString word = ShortPath(ctx, bare);
    if (word.isEmpty()) {
        const qsizetype cut = bare.lastIndexOf(QLatin1Char('\\'));
        const QString folder = cut > 0 ? ShortPath(ctx, bare.left(cut)) : QString();
        word = folder.isEmpty() ? bare : folder + bare.mid(cut);
    }
    return trailing ? word + QLatin1Char('\\') : word;
}

void ShellCopy(Context& ctx, const QString& source, const QString& dest)
{
    const QString shortSource = ShortPath(ctx, source);
    if (shortSource.isEmpty()) {
        ctx.dialogs.message(QString(), QLatin1Char('"') + source + QStringLiteral("\" is not a valid file name."),
                            MsgIcon::None, MsgButtons::OK);
        return;
    }
    // A destination not there yet keeps its name, behind its folder's short form when
    // the folder's name would split the command line.
    const QString shortDest = ShortPath(ctx, dest);
    ctx.processes.start(QStringLiteral("COMMAND.COM /C COPY ") + shortSource + QLatin1Char(' ')
                            + (shortDest.isEmpty() ? CommandLineWord(ctx, dest) : shortDest),
                        WindowState::Hidden);
}

QString GetWindowsVer(Context& ctx)
{
    const quint32 version = ctx.system.version();
    const uint major = version & 0xFF;
    const uint minor = (version >> 8) & 0xFF;
    // major + minor / 100 in "Fixed" format, computed in hundredths so 5.01 stays 5.01.
    const uint hundredths = major * 100 + minor;
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace kv::mdlCommonFiles
