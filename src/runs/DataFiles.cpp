#include "runs/DataFiles.h"

#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "runs/SubmitCommand.h"
#include "services/AppState.h"
#include "services/CodeDocument.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"
#include "services/RunPort.h"

namespace kv {

namespace {

const QString CodeFilter = QStringLiteral(
    "All Files (*.*)|*.*|Korvane (*.kv)|*.kv|KV Output (*.txt;*.out)|*.txt;*.out");
const QString DriveA = QStringLiteral("A:");

CodeDocument* activeDocument(Context& ctx)
{
    return ctx.main ? ctx.main->activeDocument() : nullptr;
}

// The document's own file; Filename alone may be the bare name after a save.
QString documentPath(const CodeDocument& doc)
{
    return doc.FilePath().isEmpty() ? doc.Filename() : doc.FilePath();
}

QString joinPath(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('\\')) ? dir + name : dir + QLatin1Char('\\') + name;
}

bool onDriveA(const QString& path)
{
    return path.startsWith(DriveA, Qt::CaseInsensitive);
}

// DOS folders name the same place whatever their case ("C:\BK-Tools" and "c:\bk-tools").
bool sameFolder(Context& ctx, QString a, QString b)
{
    const auto key = [&ctx](QString dir) {
        if (dir.size() == 2 && dir.at(1) == QLatin1Char(':'))
            dir += QLatin1Char('\\'); // "C:" split from "C:\x.kv" is the root, not C:'s current folder
        return ctx.fs.fullPath(dir).toLower();
    };
    return key(std::move(a)) == key(std::move(b));
}

// The data file must really be where the run will look for it: a copy that fails is
// reported and nothing is submitted. A different file already at dest is replaced only
// when the user agrees (question ends in replaceWith); declining submits nothing either.
bool copyDataFile(Context& ctx, const QString& source, const QString& dest, const QString& replaceWith)
{
    try {
        if (ctx.fs.exists(dest) && ctx.fs.readFile(dest) != ctx.fs.readFile(source)
            && ctx.dialogs.message(QStringLiteral("File '") + dest + QStringLiteral("' already exists!"),
                                   QStringLiteral("Okay to replace it with ") + replaceWith + QLatin1Char('?'),
                                   MsgIcon::Question, MsgButtons::YesNo)
                   != MsgAnswer::Yes)
            return false;
        ctx.fs.copyFile(source, dest);
        return true;
    } catch (const RuntimeError& e) {
        mdlCommonFiles::ShowUnexpectedError(ctx, QStringLiteral("mnuKV_Data_Click"), e.number(), e.description());
        return false;
    }
}

void submitWithData(Context& ctx)
{
    AppState& s = ctx.state;
    CodeDocument* doc = activeDocument(ctx);

    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = QStringLiteral("Submit KV Data File");
    request.filter = CodeFilter;
    request.filterIndex = 1;
    request.fileName = QStringLiteral("*");
    request.initialDir = doc ? doc->dialogInitialDir() : s.paths.UserDir;
    request.flags = OFN::FileMustExist;
    const std::optional<QString> chosen = ctx.dialogs.fileDialog(request);
    if (!chosen || chosen->isEmpty())
        return; // a user who cancels does not expect a run

    s.DataFileName = mdlCommonFiles::SplitPath(ctx, *chosen, s.DataFileDir);

    if (onDriveA(s.DataFileDir)) {
        if (!copyDataFile(ctx, *chosen, joinPath(s.paths.UserDir, s.DataFileName),
                          QStringLiteral("the file from A: Drive")))
            return;
        s.DataFileDir = s.paths.UserDir;
    }

    if (!doc) {
        mnuKV_Submit_Click(ctx); // without a document: the simulation program with the data file
        return;
    }

    s.CodeFileName = mdlCommonFiles::SplitPath(ctx, documentPath(*doc), s.CodeFileDir);

    if (!sameFolder(ctx, s.DataFileDir, s.CodeFileDir)) {
        if (ctx.dialogs.message(QStringLiteral("Data & Code files must be in same directory."),
                                QStringLiteral("Okay to move Data file into your Code directory?"),
                                MsgIcon::Question, MsgButtons::YesNo)
            != MsgAnswer::Yes) {
            ctx.dialogs.message(QString(),
                                QStringLiteral("Please merge your Data & Code files into the\r\n"
                                               "same sub-directory and then re-submit them."),
                                MsgIcon::None);
            return;
        }
        const QString source = joinPath(s.DataFileDir, s.DataFileName);
        if (!copyDataFile(ctx, source, joinPath(s.CodeFileDir, s.DataFileName),
                          QLatin1Char('\'') + source + QLatin1Char('\'')))
            return;
        s.DataFileDir = s.CodeFileDir;
    }

    mnuKV_Submit_Click(ctx);
}

// True when saving doc as target loses nothing: no such file yet, or it holds what the
// save would write anyway.
bool mayReplace(Context& ctx, const CodeDocument& doc, const QString& target)
{
    if (!ctx.fs.exists(target))
        return true;
    QByteArray saved = cp1252::encode(doc.text());
    saved.append("\r\n", 2);
    if (ctx.fs.readFile(target) == saved)
        return true;
    return ctx.dialogs.message(QStringLiteral("File '") + target + QStringLiteral("' already exists!"),
                               QStringLiteral("Okay to replace it with the file from A: Drive?"),
                               MsgIcon::Question, MsgButtons::YesNo)
        == MsgAnswer::Yes;
}

void submitFromA(Context& ctx)
{
    AppState& s = ctx.state;
    CodeDocument* doc = activeDocument(ctx);
    if (!doc)
        return;
    // No medium: the floppy prompt; Cancel there ends the command.
    if (!mdlCommonFiles::dirExists(ctx, DriveA))
        return;

    doc->setDialogInitialDir(DriveA);
    const QString path = doc->AskFilename(DialogMode::Open);
    if (path.isEmpty())
        return; // cancelled: nothing to run

    // Unsaved work in the active window stays there; the floppy's file gets a window of its own.
    if (doc->IsDirty()) {
        doc = ctx.main->mnuFileNew_Click();
        if (!doc)
            return;
        doc->setDialogInitialDir(DriveA);
    }
    doc->LoadFile(path);

    QString dir;
    const QString name = mdlCommonFiles::SplitPath(ctx, doc->Filename(), dir);
    if (name.isEmpty()) {
        ctx.dialogs.message(QString(), QStringLiteral("Unable to open file.  Try again?"), MsgIcon::None);
        return;
    }

    const QString userDir = s.paths.ProgramDir + QStringLiteral("\\user");
    const QString target = userDir + QLatin1Char('\\') + name;
    if (!mayReplace(ctx, *doc, target))
        return;
    doc->SaveFile(target);
    // A save that failed has said so; running would take whatever older file is there.
    if (ctx.fs.fullPath(documentPath(*doc)).compare(ctx.fs.fullPath(target), Qt::CaseInsensitive) != 0)
        return;

    s.CodeFileDir = userDir;
    s.DemoFlag.clear();
    if (ctx.runs)
        ctx.runs->RunCodeFile();
}

void outputToA(Context& ctx)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = QStringLiteral("Select File to be Copied to A: (Floppy Drive)");
    request.filter = CodeFilter;
    request.filterIndex = 3;
    request.fileName = QStringLiteral("*.out");
    request.initialDir = ctx.state.paths.ProgramDir + QStringLiteral("\\user");
    const std::optional<QString> chosen = ctx.dialogs.fileDialog(request);
    if (!chosen || chosen->isEmpty())
        throw RuntimeError(Err::DialogCancelled);

    const QString path = *chosen;
    if (!mdlCommonFiles::FileExists(ctx, path)) {
        ctx.dialogs.message(QStringLiteral("File '") + path + QStringLiteral("' is missing!"),
                            QStringLiteral("File not found."), MsgIcon::Exclamation);
        return;
    }
    // No medium: the floppy prompt first; Cancel there ends the command.
    if (!mdlCommonFiles::dirExists(ctx, DriveA))
        return;
    mdlCommonFiles::ShellCopy(ctx, path, QStringLiteral("a:"));
}

} // namespace

void mnuKV_Data_Click(Context& ctx)
{
    try {
        submitWithData(ctx);
    } catch (const RuntimeError&) {
        // The submit command reports what it must; anything else ends the command.
    }
}

void mnuKV_SubmitFromA_Click(Context& ctx)
{
    try {
        submitFromA(ctx);
    } catch (const RuntimeError&) {
        // No medium, a cancelled dialog, an unreadable file: the command just ends.
    }
}

void mnuKV_OutputToA_Click(Context& ctx)
{
    try {
        outputToA(ctx);
    } catch (const RuntimeError&) {
        ctx.dialogs.message(QString(), QStringLiteral("Command failed, not sure why."), MsgIcon::None);
    }
}

} // namespace kv
