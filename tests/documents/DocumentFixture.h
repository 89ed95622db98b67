/*
 * Shared setup for document window tests over a TestEnvironment that stands in for the file
 * system, the registry and scripted dialogs. Documents are made through FileCommands' File New, so
 * each one lands in the shown QMdiArea as a sub window. codeDialog builds the file dialog request
 * that tests queue on the scripted dialogs and expect the code to ask for.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"
#include "documents/FileCommands.h"
#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/RuntimeError.h"
#include "services/RegistryApi.h"

namespace kv::test {

// Compared as a whole against each file dialog request codeDialog builds; Open and Save requests
// carry the same value.
inline constexpr quint32 CodeDialogFlags = 0x40002 + 0x100000;
inline const QString CodeFilter =
    QStringLiteral("All Files (*.*)|*.*|Korvane (*.kv)|*.kv|KV Output (*.txt;*.out)|*.txt;*.out");
inline const QString ClosingText =
    QStringLiteral("The text in this window has been modified.\rDo you wish to save it?");

// Only the title and kind differ between Open and Save. The tests pass an empty initialDir when
// the window has no remembered folder.
inline FileDialogRequest codeDialog(FileDialogKind kind, const QString& initialDir)
{
    FileDialogRequest r;
    r.kind = kind;
    r.title = kind == FileDialogKind::Save ? QStringLiteral("Save KV Code File")
                                           : QStringLiteral("Open KV Code File");
    r.filter = CodeFilter;
    r.filterIndex = 2;
    r.fileName = QStringLiteral("*");
    r.initialDir = initialDir;
    r.flags = CodeDialogFlags;
    return r;
}

// A shown MDI area with the File commands on it, over a temporary prefix.
class DocumentFixture : public ::testing::Test
{
protected:
    // The area is shown so its documents can take focus and receive key clicks.
    void SetUp() override
    {
        area.resize(900, 700);
        area.show();
    }

    Context& ctx() { return *env.ctx; }
    ScriptedDialogs& dialogs() { return env.dialogs; }
    int windowCount() const { return area.subWindowList().size(); }
    frmDocument* newDocument() { return files.mnuFileNew_Click(); }

    // A document holding a file loaded from dosPath.
    frmDocument* documentWith(const QString& dosPath, const QByteArray& bytes)
    {
        env.writeFile(dosPath, bytes);
        frmDocument* doc = newDocument();
        // LoadFile raises RuntimeError on a failed load, so a bad path makes this helper throw
        // before returning.
        doc->LoadFile(dosPath);
        return doc;
    }

    // env comes first because files reads *env.ctx while it is built, and members start in
    // declaration order.
    TestEnvironment env;
    QMdiArea area;
    FileCommands files{*env.ctx, area};
};

} // namespace kv::test
