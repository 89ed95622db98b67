/*
 * Adds language-server support to the main window through one LanguageSupport object, parented to
 * the window. That object owns a LanguageClient for the server program, an Outline dock with its
 * tree, and two shortcut actions. Each time a document window becomes active, follow() gives the
 * document one CodeAssist, keeps it in m_assists until the document is destroyed, and routes its
 * caret messages to the status bar and its outline to the tree. Outline replies arrive through a
 * callback and are dropped if the tree, the assist or the active document changed in the meantime.
 * Choosing a tree entry moves the active document to that entry's line.
 */
#include "shell/Wiring.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHash>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "documents/frmDocument.h"
#include "language/CodeAssist.h"
#include "language/LanguageClient.h"
#include "platform/FileSystem.h"
#include "services/Context.h"
#include "shell/frmMain.h"

namespace kv {

namespace {

// The server lives beside the program; KVWIN_KVLS names another one.
QString serverProgram()
{
    // An unset or empty variable falls back to "kvls" in the application's own folder.
    const QString named = qEnvironmentVariable("KVWIN_KVLS");
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/kvls") : named;
}

// Everything the language server adds to the main window, one per window.
class LanguageSupport : public QObject
{
public:
    // The client is built in the initializer list, so it already exists when the connections
    // below, including the one to its started signal, are made.
    LanguageSupport(frmMain& main, Context& ctx)
        : QObject(&main), m_main(main), m_ctx(ctx), m_client(new LanguageClient(serverProgram(), {}, this)),
          m_area(main.mdiArea()), m_status(main.statusBar())
    {
        setObjectName(QStringLiteral("languageSupport"));
        m_dock = new QDockWidget(QStringLiteral("Outline"), &main);
        m_dock->setObjectName(QStringLiteral("dockOutline"));
        m_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        m_tree = new QTreeWidget(m_dock);
        m_tree->setObjectName(QStringLiteral("treeOutline"));
        m_tree->setHeaderHidden(true);
        m_dock->setWidget(m_tree);
        main.addDockWidget(Qt::RightDockWidgetArea, m_dock);
        // The dock starts hidden; its first show sizes it, and every show refreshes the outline.
        m_dock->hide();
        connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
            if (!visible)
                return;
            // A narrow column at first: the documents keep most of the window.
            if (!m_sized) {
                m_sized = true;
                // A quarter of the window, but at least 160 pixels: a 1000-pixel window gives 250,
                // while a 500-pixel window gives 160 rather than 125.
                m_main.resizeDocks({m_dock}, {qMax(160, m_main.width() / 4)}, Qt::Horizontal);
            }
            refreshOutline();
        });
        // Both a single click and activation jump, so one click on an entry is enough.
        connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { jumpTo(item); });
        connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { jumpTo(item); });

        QAction* toggle = m_dock->toggleViewAction();
        toggle->setObjectName(QStringLiteral("mnuWindowOutline"));
        toggle->setText(QStringLiteral("O&utline"));
        placeAfterOutputPane(main, toggle);

        // Keys of today's editors, beside the menus (whose items stay as they are).
        auto* complete = new QAction(QStringLiteral("Complete Word"), &main);
        complete->setObjectName(QStringLiteral("actCompleteWord"));
        // Because the action is added to the main window, its shortcut works wherever focus is
        // inside that window; with no document or no assist the action does nothing.
        complete->setShortcut(QKeySequence(QStringLiteral("Ctrl+Space")));
        connect(complete, &QAction::triggered, this, [this] {
            if (CodeAssist* assist = activeAssist())
                assist->complete();
        });
        main.addAction(complete);
        auto* definition = new QAction(QStringLiteral("Go to Definition"), &main);
        definition->setObjectName(QStringLiteral("actGoToDefinition"));
        definition->setShortcut(QKeySequence(Qt::Key_F12));
        connect(definition, &QAction::triggered, this, [this] {
            if (CodeAssist* assist = activeAssist())
                assist->goToDefinition();
        });
        main.addAction(definition);

        // follow() also runs when activation leaves every document, because activeDocument() then
        // yields null and the status line and outline are cleared.
        connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, [this] { follow(); });
        // Once the server is running, the outline is asked for again.
        connect(m_client, &LanguageClient::started, this, [this] { refreshOutline(); });
    }

    LanguageClient* client() const { return m_client; }

private:
    frmDocument* activeDocument() const
    {
        // Only through pointers that know when the window is going: the area signals
        // while the main window is being taken down.
        if (!m_area)
            return nullptr;
        // activeSubWindow() is null while the main window itself is not active, for example while
        // focus is in a dialog, so the current sub-window stands in for it.
        QMdiSubWindow* child = m_area->activeSubWindow();
        if (!child)
            child = m_area->currentSubWindow();
        return child ? qobject_cast<frmDocument*>(child->widget()) : nullptr;
    }

    CodeAssist* activeAssist() const
    {
        frmDocument* doc = activeDocument();
        return doc ? m_assists.value(doc) : nullptr;
    }

    // A document with a file is named by the URI of its host path; an empty path, or a path with
    // no host form, falls through to the untitled name.
    QString uriOf(frmDocument* doc) const
    {
        const QString path = doc->FilePath();
        if (!path.isEmpty()) {
            const QString host = m_ctx.fs.toHost(path);
            if (!host.isEmpty())
                return LanguageClient::uriFor(host);
        }
        // A document without a file yet has a name of its own for the server.
        return QStringLiteral("untitled:Document%1").arg(reinterpret_cast<quintptr>(doc));
    }

    void follow()
    {
        frmDocument* doc = activeDocument();
        // An assist is made only once per document, and only while the client is available; a
        // document activated before that gets one the next time follow() runs with the client up.
        if (doc && !m_assists.contains(doc) && m_client->available()) {
            // The URI callback can outlive the document, so it returns an empty string once the
            // guard is null.
            QPointer<frmDocument> guard(doc);
            auto* assist = new CodeAssist(*doc->rtfText(), *m_client,
                                          [this, guard] { return guard ? uriOf(guard) : QString(); }, doc);
            m_assists.insert(doc, assist);
            // Dropping the entry on destruction keeps m_assists free of dead keys; the assist
            // itself is a child of the document and goes with it.
            connect(doc, &QObject::destroyed, this, [this, doc] { m_assists.remove(doc); });
            connect(doc, &frmDocument::loaded, assist, &CodeAssist::resend);
            // dirtyChanged(false) follows a save, so the server is sent the text again under the
            // file's current URI.
            connect(doc, &frmDocument::dirtyChanged, assist, [assist](bool dirty) {
                if (!dirty)
                    assist->resend();   // saved, perhaps under another name
            });
            // An assist whose document is not the active one stays silent, so the status line and
            // the outline always belong to the active document.
            connect(assist, &CodeAssist::caretLineMessage, this, [this, assist](const QString& message) {
                if (activeAssist() == assist)
                    showCaretMessage(message);
            });
            connect(assist, &CodeAssist::findingsShown, this, [this, assist] {
                if (activeAssist() == assist)
                    refreshOutline();
            });
        }
        // The status line speaks for the document now active, not for the one before it.
        CodeAssist* active = activeAssist();
        showCaretMessage(active ? active->caretMessage() : QString());
        refreshOutline();
    }

    // This field is cleared only if it still shows our last message; a message someone else posted
    // in between is left in place.
    void showCaretMessage(const QString& message)
    {
        if (!m_status)
            return;
        // Only a message of ours is taken back; another stays until it is replaced.
        if (!message.isEmpty())
            m_status->showMessage(message);
        else if (!m_shown.isEmpty() && m_status->currentMessage() == m_shown)
            m_status->clearMessage();
        // The message is remembered so that a later empty message knows which text it may clear.
        m_shown = message;
    }

    void refreshOutline()
    {
        // While the dock is hidden no request is sent; the next show refreshes it.
        if (!m_dock || !m_tree || m_dock->isHidden())
            return;
        CodeAssist* assist = activeAssist();
        if (!assist) {
            m_tree->clear();
            if (!m_client->available()) {
                // The note has no item flags, so it cannot be selected, and jumpTo() ignores it.
                auto* note = new QTreeWidgetItem(m_tree, {QStringLiteral("kvls, the Korvane language server, was not found beside the program.")});
                note->setFlags(Qt::NoItemFlags);
            }
            return;
        }
        QPointer<QTreeWidget> tree(m_tree);
        QPointer<CodeAssist> from(assist);
        // The reply comes later, so it is used only if the tree and assist still exist and that
        // assist still belongs to the active document.
        assist->requestOutline([this, tree, from](const QList<OutlineEntry>& entries) {
            if (!tree || !from || activeAssist() != from)
                return;
            tree->clear();
            QTreeWidgetItem* parent = nullptr;
            for (const OutlineEntry& e : entries) {
                // The tree has only two levels: depth 0 entries become top-level parents, and any
                // deeper entry goes under the latest of them. Depths 0, 1, 2, 0 give A, then B and
                // C both under A, then D at the top. A deeper entry that comes before any depth 0
                // entry is placed at the top.
                QTreeWidgetItem* item = e.depth == 0 || !parent ? new QTreeWidgetItem(tree, {e.name})
                                                                : new QTreeWidgetItem(parent, {e.name});
                // The stored line is zero-based; jumpTo() adds one for the one-based goToLine().
                item->setData(0, Qt::UserRole, e.line);
                if (e.depth == 0)
                    parent = item;
            }
            tree->expandAll();
        });
    }

    void jumpTo(QTreeWidgetItem* item)
    {
        frmDocument* doc = activeDocument();
        // Disabled items, such as the not-found note, do not move the caret.
        if (!doc || !item || !(item->flags() & Qt::ItemIsEnabled))
            return;
        doc->goToLine(item->data(0, Qt::UserRole).toInt() + 1);
        doc->rtfText()->setFocus();
    }

    frmMain& m_main;
    Context& m_ctx;
    LanguageClient* m_client;
    QPointer<QMdiArea> m_area;
    QPointer<QStatusBar> m_status;
    QPointer<QDockWidget> m_dock;
    QPointer<QTreeWidget> m_tree;
    // Each document mapped to its own assist; entries are removed when the document is destroyed.
    QHash<frmDocument*, CodeAssist*> m_assists;
    // The last caret message this object put on the status bar.
    QString m_shown;
    // Set after the first show, so a width the user later gives the dock is not overridden.
    bool m_sized = false;
};

} // namespace

// The object is not kept here; its parent, the main window, owns it and deletes it.
void wireLanguageSupport(frmMain& main, Context& ctx)
{
    new LanguageSupport(main, ctx);
}

} // namespace kv
