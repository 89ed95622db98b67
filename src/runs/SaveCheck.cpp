#include "runs/SaveCheck.h"

#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CodeDocument.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"
#include "services/RunPort.h"

namespace kv {

namespace {

bool askToSave(Context& ctx, const QString& title, const QString& name)
{
    return ctx.dialogs.message(title, QStringLiteral("Okay to save '") + name + QStringLiteral("' now?"),
                               MsgIcon::Question, MsgButtons::OKCancel)
        == MsgAnswer::OK;
}

// True when the document is clean afterwards.
bool saveThroughDialog(CodeDocument& doc)
{
    const QString name = doc.AskFilename(DialogMode::Save);
    if (!name.isEmpty())
        doc.SaveFile(name);
    return !doc.IsDirty();
}

void checkSaveAndRun(Context& ctx)
{
    CodeDocument* doc = ctx.main ? ctx.main->activeDocument() : nullptr;
    if (!doc)
        return;

    AppState& s = ctx.state;
    auto currentPath = [&s] { return s.CodeFileDir + QLatin1Char('\\') + s.CodeFileName; };
    const QString fullPath = currentPath();

    if (!s.CodeFileName.isEmpty() && mdlCommonFiles::FileExists(ctx, fullPath)) {
        if (doc->IsDirty()) {
            if (!askToSave(ctx, QStringLiteral("File is modified from last save."), fullPath)
                || !saveThroughDialog(*doc))
                return;
        }
    } else {
        if (!askToSave(ctx, QStringLiteral("Code -not- saved!"), s.CodeFileName) || !saveThroughDialog(*doc))
            return;
    }

    // The save may have renamed the file; the type is taken from the name as it is now.
    const qsizetype dot = s.CodeFileName.lastIndexOf(QLatin1Char('.'));
    const QString type = (dot < 0 ? s.CodeFileName : s.CodeFileName.mid(dot)).toLower();
    if (type == QLatin1String(".kv")) {
        s.DemoFlag.clear();
        if (ctx.runs)
            ctx.runs->RunCodeFile();
        return;
    }

    // A save above has set the name and folder afresh.
    if (ctx.dialogs.message(QLatin1Char('\'') + currentPath() + QStringLiteral("' is non-existent!"),
                            QStringLiteral("Okay to save file with '.KV' fileType?"), MsgIcon::Exclamation,
                            MsgButtons::YesNo)
        != MsgAnswer::Yes)
        return;
    // Saving under the same name would keep the wrong type: offer the ".kv" name instead.
    doc->setSaveProposal(s.CodeFileDir, (dot < 0 ? s.CodeFileName : s.CodeFileName.left(dot)) + QStringLiteral(".kv"));
    ctx.main->mnuFileSaveAs_Click();
}

} // namespace

void CheckSaveAndRun(Context& ctx)
{
    try {
        checkSaveAndRun(ctx);
    } catch (const RuntimeError&) {
        // The command ends without a word; the user may simply submit again.
    }
}

} // namespace kv
