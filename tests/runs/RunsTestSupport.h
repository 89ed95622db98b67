#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "platform/FileSystem.h"
#include "runs/RunRequest.h"
#include "services/CodeDocument.h"
#include "documents/frmDocument.h"
#include "services/CommonFiles.h"
#include "services/InstallPaths.h"
#include "services/MainWindowPort.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt strings (found by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace kv::test {

// The main window as the run commands see it.
class FakeMainWindow : public MainWindowPort
{
public:
    short ChildFormType() const override { return document ? 1 : 0; }
    CodeDocument* activeDocument() const override { return document; }
    // New makes the window newDocument gives, which becomes the active one.
    CodeDocument* mnuFileNew_Click() override
    {
        if (newDocument)
            document = newDocument();
        return document;
    }
    void mnuFileSave_Click() override { ++fileSaves; }
    // Save As as the File menu does it: ask the active document for a name, then save.
    void mnuFileSaveAs_Click() override
    {
        ++fileSaveAs;
        if (!document)
            return;
        const QString path = document->AskFilename(DialogMode::Save);
        if (!path.isEmpty())
            document->SaveFile(path);
    }
    bool Start_Path() override { return true; }
    void showMainWindow() override {}
    void hideMainWindow() override {}
    void showStatus(const QString& message) override { statusMessages.append(message); }
    bool showOutputPane() override
    {
        ++outputPaneShown;
        return hasOutputPane;
    }
    QWidget* widget() override { return nullptr; }

    CodeDocument* document = nullptr;
    std::function<CodeDocument*()> newDocument;
    int fileSaves = 0;
    int fileSaveAs = 0;
    QStringList statusMessages;
    bool hasOutputPane = false;
    int outputPaneShown = 0;
};

// A temporary installation at C:\BK-Tools\KV-Win with the run request and a main window
// wired in. Launchers are recorded, not started, and need not exist.
class RunsHarness
{
public:
    RunsHarness()
    {
        env.layInstallation();
        setProgramDir(env.system.programDir);
        env.processes->allowMissingPrograms = true;
        env.ctx->main = &main;
        env.ctx->runs = &runs;
    }

    void setProgramDir(const QString& programDir)
    {
        env.system.programDir = programDir;
        env.state.paths = computeInstallPaths(programDir, QStringLiteral("1")).value();
    }

    // The launched command lines, in order.
    // The save dialog of a document: asserted to be the save dialog, answered with answer
    // (nullopt: cancelled).
    void expectSaveDialog(std::optional<QString> answer)
    {
        env.dialogs.expectFileDialogMatching(
            [](const FileDialogRequest& r) {
                EXPECT_EQ(r.kind, FileDialogKind::Save);
                EXPECT_EQ(r.title, QStringLiteral("Save KV Code File"));
            },
            std::move(answer));
    }

    QStringList startedCommandLines() const { return env.processes->commandLines(); }

    TestEnvironment env;
    FakeMainWindow main;
    RunRequest runs{*env.ctx};
    Context& ctx = *env.ctx;
    AppState& state = env.state;
};

inline const QString ProgramDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
inline const QString UserDir = QStringLiteral("C:\\BK-Tools\\KV-Win\\User");

} // namespace kv::test
