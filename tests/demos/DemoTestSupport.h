#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "demos/frmDemo.h"
#include "documents/frmDocument.h"
#include "runs/RunRequest.h"
#include "services/CodeDocument.h"
#include "services/InstallPaths.h"
#include "services/MainWindowPort.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace kv::test {

inline const QString ProgramDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
inline const QString DemoDir = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all");
inline const QString AnswersDir = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\Answers");

// The main window as the demo browser sees it, holding real document windows.
class DemoMainWindow : public MainWindowPort
{
public:
    explicit DemoMainWindow(Context& ctx) : m_ctx(ctx) {}

    short ChildFormType() const override { return active ? 1 : 0; }
    CodeDocument* activeDocument() const override { return active; }
    CodeDocument* mnuFileNew_Click() override
    {
        documents.push_back(std::make_unique<frmDocument>(m_ctx));
        active = documents.back().get();
        active->setIsDirty(false);
        return active;
    }
    void mnuFileSave_Click() override {}
    void mnuFileSaveAs_Click() override {}
    bool Start_Path() override
    {
        ++startPaths;
        auto paths = computeInstallPaths(m_ctx.system.programDirectory(),
                                         m_ctx.system.environment(QStringLiteral("bnk-KV")));
        if (!paths)
            return false;
        m_ctx.state.paths = *paths;
        return true;
    }
    void showMainWindow() override { visible = true; }
    void hideMainWindow() override { visible = false; }
    void showStatus(const QString& message) override { statuses.append(message); }
    QWidget* widget() override { return &m_widget; }

    std::vector<std::unique_ptr<frmDocument>> documents;
    frmDocument* active = nullptr;
    bool visible = true;
    int startPaths = 0;
    QStringList statuses;

private:
    Context& m_ctx;
    QWidget m_widget;
};

// A temporary installation at C:\BK-Tools\KV-Win with the real run request, a main window
// holding real documents and the browser's owner. Files are laid by each test.
class DemoFixture : public ::testing::Test
{
protected:
    DemoFixture()
    {
        env.layInstallation();
        env.system.env.insert(QStringLiteral("bnk-KV"), QStringLiteral("C:\\BK-Tools\\bnk"));
        env.ctx->main = &main;
        env.ctx->runs = &runs;
    }

    ~DemoFixture() override
    {
        host.reset();
        env.ctx->main = nullptr;
        env.ctx->runs = nullptr;
    }

    // "Run a &Demo ...": the window the host shows.
    frmDemo& open()
    {
        host->Open();
        frmDemo* window = host->window();
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // The close box of the shown window; the destroyed window is gone once deletes ran.
    void closeByCloseBox(frmDemo& window)
    {
        window.windowHandle()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QPushButton& button(frmDemo& window, const char* name)
    {
        auto* b = window.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }
    static QTabWidget& tabs(frmDemo& window)
    {
        return *window.findChild<QTabWidget*>(QStringLiteral("ODE_tabs"));
    }
    static QTreeWidget& list(frmDemo& window, int tab) { return *window.lists().at(tab); }

    // Shows the tab and clicks the row named filename on its list.
    static void clickRow(frmDemo& window, int tab, const QString& filename)
    {
        tabs(window).setCurrentIndex(tab);
        QTreeWidget& l = list(window, tab);
        const auto found = l.findItems(filename, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        ASSERT_FALSE(found.isEmpty()) << filename.toStdString();
        l.scrollToItem(found.first());
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, l.visualItemRect(found.first()).center());
    }

    // Clicks the header of the 1-based column.
    static void clickHeader(frmDemo& window, int tab, int column)
    {
        QHeaderView* header = list(window, tab).header();
        const int section = column - 1;
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    static QStringList columnTexts(const QTreeWidget& l, int column)
    {
        QStringList texts;
        for (int i = 0; i < l.topLevelItemCount(); ++i)
            texts.append(l.topLevelItem(i)->text(column));
        return texts;
    }

    // A demo or answer file, with CR LF line ends.
    void layDemo(const QString& dosPath, const QByteArray& text = "Find x\r\n")
    {
        env.writeFile(dosPath, text);
    }

    // The plot viewer beside the program folder, executable.
    void layViewer()
    {
        env.writeFile(QStringLiteral("C:\\BK-Tools\\plots.exe"), "#!/bin/sh\n");
        QFile::setPermissions(env.host(QStringLiteral("C:\\BK-Tools\\plots.exe")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList startedCommandLines() const { return env.processes->commandLines(); }

    TestEnvironment env;
    DemoMainWindow main{*env.ctx};
    RunRequest runs{*env.ctx};
    std::unique_ptr<DemoBrowserHost> host = std::make_unique<DemoBrowserHost>(*env.ctx);
};

} // namespace kv::test
