/*
 * Connects a QScintilla editor to a language server client. Edits reach the server after a typing
 * pause, as an open or change of the whole text, and the findings that come back are drawn as
 * squiggles and margin markers. Hover, completion, go-to-definition and outline requests are sent
 * on demand. The server's document is the URI last opened, m_sentUri: every request names it, and
 * findings for any other URI are dropped. Before asking, completion, definition and outline flush
 * a pending send, and hover always sends, so the server answers on the text as it now is.
 */
#include "language/CodeAssist.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <Qsci/qsciscintilla.h>

namespace kv {

namespace {

using Sci = QsciScintillaBase;

// The hover text without its Markdown marks: a call tip shows plain text.
QString plain(QString markdown)
{
    markdown.remove(QStringLiteral("```\n"));
    markdown.remove(QStringLiteral("\n```"));
    markdown.remove(QStringLiteral("**"));
    return markdown;
}

// Words after which a typed space asks the server for completions; they are compared with the
// lower-cased text before the caret.
const char* const kCompleteAfter[] = {"initiate", "by", "for", "in", "call"};

} // namespace

// Sets the look of indicators, markers and the completion list, wires edits, caret moves, dwell
// and typed characters to the methods below, and then sends the text at once, so the server holds
// the document before any request.
CodeAssist::CodeAssist(QsciScintilla& editor, LanguageClient& client, std::function<QString()> uri, QObject* parent)
    : QObject(parent), m_editor(editor), m_client(&client), m_uri(std::move(uri))
{
    editor.SendScintilla(Sci::SCI_INDICSETSTYLE, ErrorIndicator, Sci::INDIC_SQUIGGLE);
    editor.SendScintilla(Sci::SCI_INDICSETFORE, ErrorIndicator, 0x0000d0L);   // BGR: red
    editor.SendScintilla(Sci::SCI_INDICSETSTYLE, WarningIndicator, Sci::INDIC_SQUIGGLE);
    editor.SendScintilla(Sci::SCI_INDICSETFORE, WarningIndicator, 0x0080e0L);  // orange
    editor.markerDefine(QsciScintilla::Circle, ErrorMarker);
    editor.setMarkerBackgroundColor(QColor(0xd0, 0x00, 0x00), ErrorMarker);
    editor.setMarkerForegroundColor(QColor(0xa0, 0x00, 0x00), ErrorMarker);
    editor.markerDefine(QsciScintilla::Circle, WarningMarker);
    editor.setMarkerBackgroundColor(QColor(0xe0, 0x80, 0x00), WarningMarker);
    editor.setMarginType(MarkerMargin, QsciScintilla::SymbolMargin);
    // The margin shows only the two markers defined here.
    editor.setMarginMarkerMask(MarkerMargin, (1 << ErrorMarker) | (1 << WarningMarker));
    editor.setMarginWidth(MarkerMargin, 14);
    // A hover fires once the mouse has rested 500 ms.
    editor.SendScintilla(Sci::SCI_SETMOUSEDWELLTIME, 500);
    // The list keeps the server's order: solvers as the reference lists them.
    editor.SendScintilla(Sci::SCI_AUTOCSETORDER, 2 /* SC_ORDER_CUSTOM */);
    editor.SendScintilla(Sci::SCI_AUTOCSETIGNORECASE, 1);

    // Each textChanged restarts this single-shot timer, so the text goes out once, after typing
    // has paused for SendDelayMs.
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setInterval(SendDelayMs);
    connect(&m_sendTimer, &QTimer::timeout, this, &CodeAssist::sendText);
    connect(&editor, &QsciScintilla::textChanged, &m_sendTimer, qOverload<>(&QTimer::start));
    // The control's own caret notice is off in the document window (it costs too much on a
    // long line); its screen update is the moment to look at the caret.
    connect(&editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & Sci::SC_UPDATE_SELECTION)
            caretMoved();
    });
    connect(&client, &LanguageClient::findings, this, [this](const QString& uri, const QList<LanguageFinding>& list) {
        // Findings for a URI other than the one last sent belong to another document and are
        // ignored.
        if (uri == m_sentUri)
            show(list);
    });
    connect(&editor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int, int) { hover(position); });
    connect(&editor, &QsciScintillaBase::SCN_DWELLEND, this,
            [this](int, int, int) { m_editor.SendScintilla(Sci::SCI_CALLTIPCANCEL); });
    connect(&editor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) {
        if (ch != ' ')
            return;
        // "Initiate " and the like: what may follow is a short list worth offering.
        // A few characters before the caret are enough, and stay cheap on a long line.
        const long caret = m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long line = m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
        const long lineStart = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        // At most 16 characters, lower-cased, so "Initiate " matches "initiate". The pattern needs
        // a word that ends in exactly one space at the caret.
        const QString before = m_editor.text(static_cast<int>(qMax(lineStart, caret - 16)), static_cast<int>(caret)).toLower();
        static const QRegularExpression lastWord(QStringLiteral("([a-z_][a-z0-9_]*) $"));
        const QRegularExpressionMatch m = lastWord.match(before);
        if (!m.hasMatch())
            return;
        for (const char* word : kCompleteAfter)
            if (m.captured(1) == QLatin1String(word)) {
                complete();
                return;
            }
    });
    connect(&editor, &QsciScintilla::userListActivated, this, [this](int id, const QString& text) {
        // Only list 1, the one complete shows, is handled. The chosen label replaces the word part
        // that lies before the caret.
        if (id != 1)
            return;
        const long caret = m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long start = m_editor.SendScintilla(Sci::SCI_WORDSTARTPOSITION, caret, 1L);
        m_editor.SendScintilla(Sci::SCI_SETSEL, start, caret);
        m_editor.replaceSelectedText(text);
    });
    sendText();
}

CodeAssist::~CodeAssist()
{
    // Closes the document on the server only if one was opened.
    if (m_client && !m_sentUri.isEmpty())
        m_client->close(m_sentUri);
}

// The first send, and any send after m_uri's answer changes, closes the old document and opens the
// new one with the full text. Later sends pass the full text as a change.
void CodeAssist::sendText()
{
    if (!m_client)
        return;
    const QString uri = m_uri();
    if (uri != m_sentUri) {
        if (!m_sentUri.isEmpty())
            m_client->close(m_sentUri);
        m_sentUri = uri;
        m_client->open(uri, m_editor.text());
        return;
    }
    m_client->change(uri, m_editor.text());
}

void CodeAssist::resend()
{
    // Stopping the timer drops a pending timed send, so the same text is not sent twice.
    m_sendTimer.stop();
    sendText();
}

// Turns a protocol line and character into an editor position, clamped. A line past the last gives
// the document length, and a character of 0 or less gives the line start. A count that runs past
// the line end gives the line end, and so does a result of 0, which Scintilla gives when the count
// leaves the document.
int CodeAssist::positionOf(int line, int character) const
{
    const int lines = static_cast<int>(m_editor.SendScintilla(Sci::SCI_GETLINECOUNT));
    if (line >= lines)
        return static_cast<int>(m_editor.SendScintilla(Sci::SCI_GETLENGTH));
    const long start = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = m_editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    if (character <= 0)
        return static_cast<int>(start);
    const long at = m_editor.SendScintilla(Sci::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start),
                                           static_cast<long>(character));
    return static_cast<int>(at == 0 || at > end ? end : at);
}

void CodeAssist::show(const QList<LanguageFinding>& findings)
{
    // Every call clears all indicators and markers before drawing the new list, so findings the
    // server no longer reports disappear.
    m_findings = findings;
    const long length = m_editor.SendScintilla(Sci::SCI_GETLENGTH);
    for (int indicator : {ErrorIndicator, WarningIndicator}) {
        m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, indicator);
        m_editor.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    m_editor.markerDeleteAll(ErrorMarker);
    m_editor.markerDeleteAll(WarningMarker);
    for (const LanguageFinding& f : findings) {
        int from = positionOf(f.line, f.startCharacter);
        int to = positionOf(f.endLine, f.endCharacter);
        if (to <= from) {
            // An empty range (the end of a line) still shows: the line's last character.
            to = from;
            // Widened back by one character, but never before the start of the finding's line.
            from = qMax(static_cast<int>(m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(f.line))),
                        static_cast<int>(m_editor.SendScintilla(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(to))));
        }
        m_editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, f.warning ? WarningIndicator : ErrorIndicator);
        m_editor.SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), static_cast<long>(to - from));
        // Each finding marks only its first line in the margin.
        m_editor.markerAdd(f.line, f.warning ? WarningMarker : ErrorMarker);
    }
    // The message for the caret's line may have changed with the new list.
    caretMoved();
    emit findingsShown();
}

QString CodeAssist::findingAt(int position) const
{
    // The first finding whose range holds position, both ends included. An empty range still
    // covers the one position after its start.
    for (const LanguageFinding& f : m_findings) {
        const int from = positionOf(f.line, f.startCharacter);
        const int to = positionOf(f.endLine, f.endCharacter);
        if (position >= from && position <= qMax(to, from + 1))
            return f.message;
    }
    return {};
}

QString CodeAssist::findingOnLine(int line) const
{
    // Matches only the line a finding starts on, not the later lines of its range.
    for (const LanguageFinding& f : m_findings)
        if (f.line == line)
            return f.message;
    return {};
}

void CodeAssist::caretMoved()
{
    const long caret = m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
    const QString message = findingOnLine(line);
    // Emits only on a change, so moving within a line, or to a line with the same message, emits
    // nothing. An empty message means the line has no finding.
    if (message == m_caretMessage)
        return;
    m_caretMessage = message;
    emit caretLineMessage(message);
}

QJsonObject CodeAssist::here() const
{
    // The control counts bytes of UTF-8; the protocol counts UTF-16 units.
    const long caret = m_editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
    const long start = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const int character = static_cast<int>(m_editor.SendScintilla(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), caret));
    return {{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), m_sentUri}}},
            {QStringLiteral("position"), QJsonObject{{QStringLiteral("line"), line}, {QStringLiteral("character"), character}}}};
}

void CodeAssist::hover(int position)
{
    // A finding under the mouse wins and shows at once. Otherwise the server is asked, and its
    // answer shows later, as plain text, only if it has text.
    if (position < 0)
        return;
    const QString message = findingAt(position);
    if (!message.isEmpty()) {
        m_editor.SendScintilla(Sci::SCI_CALLTIPSHOW, static_cast<unsigned long>(position), message.toUtf8().constData());
        return;
    }
    if (!m_client)
        return;
    sendText();   // the server answers on the text as it is
    const long line = m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const int character = static_cast<int>(m_editor.SendScintilla(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), static_cast<long>(position)));
    const QJsonObject params{{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), m_sentUri}}},
                             {QStringLiteral("position"), QJsonObject{{QStringLiteral("line"), static_cast<int>(line)},
                                                                      {QStringLiteral("character"), character}}}};
    // The callback holds a QPointer, so an editor destroyed before the answer comes is not
    // touched.
    QPointer<QsciScintilla> editor(&m_editor);
    m_client->request(QStringLiteral("textDocument/hover"), params, [editor, position](const QJsonValue& result) {
        const QString text = result.toObject().value(QStringLiteral("contents")).toObject().value(QStringLiteral("value")).toString();
        if (editor && !text.isEmpty())
            editor->SendScintilla(Sci::SCI_CALLTIPSHOW, static_cast<unsigned long>(position), plain(text).toUtf8().constData());
    });
}

void CodeAssist::complete()
{
    if (!m_client)
        return;
    // A pending timed send goes out first, so the completion is computed on the current text.
    if (m_sendTimer.isActive()) {
        m_sendTimer.stop();
        sendText();
    }
    QPointer<QsciScintilla> editor(&m_editor);
    m_client->request(QStringLiteral("textDocument/completion"), here(), [editor](const QJsonValue& result) {
        if (!editor)
            return;
        // The typed word is read when the answer comes, not when it was asked for, so characters
        // typed meanwhile narrow the list.
        const long caret = editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long start = editor->SendScintilla(Sci::SCI_WORDSTARTPOSITION, caret, 1L);
        const QString typed = editor->text(static_cast<int>(start), static_cast<int>(caret));
        QStringList labels;
        for (const QJsonValue& item : result.toObject().value(QStringLiteral("items")).toArray()) {
            const QString label = item.toObject().value(QStringLiteral("label")).toString();
            // Labels keep the server's order, are filtered by prefix regardless of case, and each
            // appears only once.
            if (label.startsWith(typed, Qt::CaseInsensitive) && !labels.contains(label))
                labels.append(label);
        }
        // With no matching label nothing is shown.
        if (!labels.isEmpty())
            editor->showUserList(1, labels);
    });
}

void CodeAssist::goToDefinition()
{
    if (!m_client)
        return;
    if (m_sendTimer.isActive()) {
        m_sendTimer.stop();
        sendText();
    }
    // The answer is dropped if this CodeAssist is gone by then.
    QPointer<CodeAssist> self(this);
    m_client->request(QStringLiteral("textDocument/definition"), here(), [self](const QJsonValue& result) {
        // An array answer uses its first location. A location in another document is ignored, and
        // the caret does not move.
        QJsonObject location = result.isArray() ? result.toArray().first().toObject() : result.toObject();
        if (!self || location.value(QStringLiteral("uri")).toString() != self->m_sentUri)
            return;
        const QJsonObject start = location.value(QStringLiteral("range")).toObject().value(QStringLiteral("start")).toObject();
        const int pos = self->positionOf(start.value(QStringLiteral("line")).toInt(), start.value(QStringLiteral("character")).toInt());
        self->m_editor.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(pos));
        self->m_editor.SendScintilla(Sci::SCI_SCROLLCARET);
    });
}

// Flattens the server's symbol tree, depth first, into entries of name, the line where the
// selection range starts, and depth, counted from 0 at the top. The entries go to done; with no
// client, done is never called.
void CodeAssist::requestOutline(std::function<void(const QList<OutlineEntry>&)> done)
{
    if (!m_client)
        return;
    if (m_sendTimer.isActive()) {
        m_sendTimer.stop();
        sendText();
    }
    m_client->request(QStringLiteral("textDocument/documentSymbol"),
                      {{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), m_sentUri}}}},
                      [done = std::move(done)](const QJsonValue& result) {
                          QList<OutlineEntry> entries;
                          // add calls itself through the std::function it captures by reference,
                          // which a plain lambda cannot do.
                          std::function<void(const QJsonArray&, int)> add = [&](const QJsonArray& symbols, int depth) {
                              for (const QJsonValue& v : symbols) {
                                  const QJsonObject s = v.toObject();
                                  const QJsonObject start = s.value(QStringLiteral("selectionRange")).toObject().value(QStringLiteral("start")).toObject();
                                  entries.append({s.value(QStringLiteral("name")).toString(), start.value(QStringLiteral("line")).toInt(), depth});
                                  add(s.value(QStringLiteral("children")).toArray(), depth + 1);
                              }
                          };
                          add(result.toArray(), 0);
                          done(entries);
                      });
}

} // namespace kv
