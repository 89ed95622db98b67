#pragma once
// What the language server brings to one editor control: mistakes underlined with a
// mark in the margin, their message on hover and for the caret's line, completion in the
// control's own list, the definition of a name, and the document's outline.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "language/LanguageClient.h"

class QsciScintilla;

namespace kv {

struct OutlineEntry
{
    QString name;
    int line = 0;   // from 0
    int depth = 0;  // 0 for a Problem or Model, 1 for a Find or Initiate in it
};

class CodeAssist : public QObject
{
    Q_OBJECT

public:
    // Indicators and markers of the control this class owns.
    static constexpr int ErrorIndicator = 20;
    static constexpr int WarningIndicator = 21;
    static constexpr int ErrorMarker = 20;
    static constexpr int WarningMarker = 21;
    static constexpr int MarkerMargin = 1;
    // How long the text rests before the server hears of a change.
    static constexpr int SendDelayMs = 150;

    // uri names the document as it is now (it changes when the file is saved under a name).
    CodeAssist(QsciScintilla& editor, LanguageClient& client, std::function<QString()> uri, QObject* parent = nullptr);
    ~CodeAssist() override;

    const QList<LanguageFinding>& findings() const { return m_findings; }
    // The message for the caret's line, as last told by caretLineMessage.
    const QString& caretMessage() const { return m_caretMessage; }
    // The message of a finding at a position of the control (bytes), or empty.
    QString findingAt(int position) const;
    // The message of the first finding on a line (from 0), or empty.
    QString findingOnLine(int line) const;

    // Asks for completions at the caret and shows them in the control's list.
    void complete();
    // Moves the caret to the definition of the name at the caret.
    void goToDefinition();
    // Asks for the outline; done is called with it when the reply comes.
    void requestOutline(std::function<void(const QList<OutlineEntry>&)> done);

    QsciScintilla& editor() const { return m_editor; }

    // Tells the server now: after a load (which raises no change notice) or a save under
    // another name.
    void resend();

signals:
    // The findings were drawn (also when there are none).
    void findingsShown();
    // The message for the caret's line, or empty when it has none.
    void caretLineMessage(const QString& message);

private:
    void sendText();
    void show(const QList<LanguageFinding>& findings);
    int positionOf(int line, int character) const;
    QJsonObject here() const;
    void caretMoved();
    void hover(int position);

    QsciScintilla& m_editor;
    QPointer<LanguageClient> m_client;
    std::function<QString()> m_uri;
    QString m_sentUri;
    QTimer m_sendTimer;
    QList<LanguageFinding> m_findings;
    QString m_caretMessage;
    int m_completionPrefix = 0;
};

} // namespace kv
