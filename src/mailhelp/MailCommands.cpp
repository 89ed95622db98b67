/*
 * Both e-mail commands end with a message that the service is retired. The batch-run command first
 * needs email.txt in the program folder; with no file it does nothing, and with an empty file it
 * says the e-mail program was not found.
 */
#include "mailhelp/MailCommands.h"

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"

namespace kv {

namespace {

// Reads the file's first line as Line Input would: an empty file has none.
void readFirstLine(Context& ctx, const QString& path)
{
    const QByteArray bytes = ctx.fs.readFile(path);
    // An empty file raises run-time error 62, as Line Input does at end of file; the caller turns
    // it into a message.
    if (bytes.isEmpty())
        throw RuntimeError(62, QStringLiteral("Input past end of file"));
}

} // namespace

void mnuKV_eMail_Click(Context& ctx)
{
    const QString programDir = ctx.state.paths.ProgramDir;
    const QString path = programDir + QStringLiteral("\\email.txt");
    try {
        // A missing file returns quietly, with no message at all.
        if (!mdlCommonFiles::FileExists(ctx, path))
            return;
        readFirstLine(ctx, path);
    } catch (const RuntimeError&) {
        ctx.dialogs.message(QStringLiteral("Can't find your e-Mail program."),
                            QStringLiteral("Your e-Mail program file was not found.\r\n"
                                           "Please 'manually' e-mail us your ")
                                + programDir + QStringLiteral("\\eMail.txt file."),
                            MsgIcon::Exclamation);
        return;
    }
    ctx.dialogs.message(QString(), QStringLiteral("Sorry, we retired!"), MsgIcon::Exclamation);
}

void mnuHelpEmail_Click(Context& ctx)
{
    ctx.dialogs.message(QString(), QStringLiteral("Sorry, we retired!!"), MsgIcon::Exclamation);
}

} // namespace kv
