/*
 * Runs the language server as one child process and speaks JSON-RPC with it over standard input
 * and output, with Content-Length framing, blocking only in the destructor. Every open document is
 * kept whole with its version in m_open, so start can send all of them again to a fresh process;
 * open, change and request start the process when none is running. Each request has a rising id,
 * and its callback waits in m_pending until readReplies cuts a complete message out of m_in and
 * handle matches the id. Diagnostics become LanguageFinding lists on the findings signal, and died
 * clears the process state and schedules a restart.
 */
#include "language/LanguageClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

namespace kv {

namespace {

// A server that dies again and again within this long after its start is given up on.
constexpr int kQuickDeathMs = 2000;
// After five quick deaths in a row, available is false and start does nothing, so requests are
// dropped. Any run that lasts at least kQuickDeathMs sets the count back to zero.
constexpr int kMaxQuickDeaths = 5;

} // namespace

LanguageClient::LanguageClient(QString program, QStringList arguments, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

LanguageClient::~LanguageClient()
{
    // Set first, so a died reached during shutdown returns before counting or restarting.
    m_closing = true;
    QProcess* proc = m_process;
    if (!proc || proc->state() == QProcess::NotRunning)
        return;
    // Cuts the finished and error handlers, so ending the process below never reaches died.
    proc->disconnect(this);
    // Polite first: "exit" and the end of its input; killed if it does not end soon.
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), QStringLiteral("exit")}});
    proc->closeWriteChannel();
    // Waits at most 500 ms for a clean end, and 500 ms more after kill, so destruction blocks for
    // about one second at worst.
    if (!proc->waitForFinished(500)) {
        proc->kill();
        proc->waitForFinished(500);
    }
}

bool LanguageClient::available() const
{
    const QFileInfo info(m_program);
    // The file is checked on each call, so a program installed later becomes available without a
    // restart of this object.
    return info.isFile() && info.isExecutable() && m_quickDeaths < kMaxQuickDeaths;
}

QString LanguageClient::uriFor(const QString& hostPath)
{
    return QUrl::fromLocalFile(hostPath).toString(QUrl::FullyEncoded);
}

void LanguageClient::start()
{
    // Only one process at a time. When the program is unavailable, m_process stays null, and
    // callers test for that.
    if (m_process || !available())
        return;
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(m_arguments);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &LanguageClient::readReplies);
    QProcess* proc = m_process;
    // The lambda holds the process it was made for, so a late signal from a process that was
    // already replaced is ignored. A crash that raises both errorOccurred and finished reaches
    // died only once, because m_process is null after the first call.
    auto gone = [this, proc] {
        if (m_process == proc)
            died();
    };
    connect(m_process, &QProcess::finished, this, gone);
    connect(m_process, &QProcess::errorOccurred, this, [gone](QProcess::ProcessError error) {
        // A process that fails to start emits no finished signal, so this error has to count as a
        // death. Other errors, such as a failed write, do not end the process.
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            gone();
    });
    // Kept on the process itself; died reads it back to tell a quick death from a long run.
    m_process->setProperty("startedAt", QVariant::fromValue<qint64>(QDateTime::currentMSecsSinceEpoch()));
    ++m_starts;
    m_process->start();

    const int id = m_nextId++;
    // An empty callback is registered so handle can take and drop the initialize reply. The
    // notifications below are written at once, without waiting for that reply.
    m_pending.insert(id, [](const QJsonValue&) {});
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
          {QStringLiteral("id"), id},
          {QStringLiteral("method"), QStringLiteral("initialize")},
          {QStringLiteral("params"),
           QJsonObject{{QStringLiteral("processId"), QCoreApplication::applicationPid()},
                       {QStringLiteral("rootUri"), QJsonValue::Null},
                       {QStringLiteral("capabilities"), QJsonObject{}}}}});
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
          {QStringLiteral("method"), QStringLiteral("initialized")},
          {QStringLiteral("params"), QJsonObject{}}});
    // A new server knows nothing yet: every open document again.
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
        send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
              {QStringLiteral("method"), QStringLiteral("textDocument/didOpen")},
              {QStringLiteral("params"),
               QJsonObject{{QStringLiteral("textDocument"),
                            QJsonObject{{QStringLiteral("uri"), it.key()},
                                        {QStringLiteral("languageId"), QStringLiteral("korvane")},
                                        {QStringLiteral("version"), it->version},
                                        {QStringLiteral("text"), it->text}}}}}});
    // m_starts is 1 on the first start, so started is emitted only for restarts.
    if (m_starts > 1)
        emit started();
}

void LanguageClient::died()
{
    QProcess* old = m_process;
    // Nulled before anything else, so send and readReplies do nothing and the old process's lambda
    // no longer matches.
    m_process = nullptr;
    m_in.clear();
    // Callbacks for unanswered requests are dropped without being called. A partial message is
    // thrown away because the next process starts a new stream.
    m_pending.clear();
    const qint64 startedAt = old->property("startedAt").toLongLong();
    old->disconnect(this);
    // Deleted later because died runs inside a signal of this same process.
    old->deleteLater();
    if (m_closing)
        return;
    // Example: a death 800 ms after start raises the count from 0 to 1, and five such deaths make
    // available false. A death after 3 s resets the count to 0.
    if (QDateTime::currentMSecsSinceEpoch() - startedAt < kQuickDeathMs)
        ++m_quickDeaths;
    else
        m_quickDeaths = 0;
    // Started again on the next turn of the event loop, never from inside its own signal.
    if (!m_open.isEmpty())
        QTimer::singleShot(0, this, [this] { start(); });
}

void LanguageClient::send(const QJsonObject& message)
{
    if (!m_process)
        return;
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The length is in bytes of the UTF-8 body, not in characters; a 42-byte body goes after
    // "Content-Length: 42\r\n\r\n".
    m_process->write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void LanguageClient::open(const QString& uri, const QString& text)
{
    // operator[] creates the entry or reuses it, so opening a uri again replaces its text and
    // resets its version to 1.
    Open& doc = m_open[uri];
    doc.text = text;
    doc.version = 1;
    if (!m_process) {
        // If start cannot run, the document stays in m_open and is sent by a later start.
        start();   // sends every open document, this one too
        return;
    }
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
          {QStringLiteral("method"), QStringLiteral("textDocument/didOpen")},
          {QStringLiteral("params"),
           QJsonObject{{QStringLiteral("textDocument"),
                        QJsonObject{{QStringLiteral("uri"), uri},
                                    {QStringLiteral("languageId"), QStringLiteral("korvane")},
                                    {QStringLiteral("version"), doc.version},
                                    {QStringLiteral("text"), text}}}}}});
}

void LanguageClient::change(const QString& uri, const QString& text)
{
    // A change for a uri that was never opened is sent as an open with version 1.
    auto it = m_open.find(uri);
    if (it == m_open.end()) {
        open(uri, text);
        return;
    }
    it->text = text;
    // The version rises by one for each change even with no process running; start then sends the
    // latest text with that version.
    ++it->version;
    if (!m_process) {
        start();
        return;
    }
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
          {QStringLiteral("method"), QStringLiteral("textDocument/didChange")},
          {QStringLiteral("params"),
           QJsonObject{{QStringLiteral("textDocument"),
                        QJsonObject{{QStringLiteral("uri"), uri}, {QStringLiteral("version"), it->version}}},
                       {QStringLiteral("contentChanges"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}}}});
}

void LanguageClient::close(const QString& uri)
{
    // A uri that is not open sends nothing. Removing it also keeps a restart from opening it
    // again.
    if (!m_open.remove(uri))
        return;
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
          {QStringLiteral("method"), QStringLiteral("textDocument/didClose")},
          {QStringLiteral("params"), QJsonObject{{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), uri}}}}}});
}

void LanguageClient::request(const QString& method, const QJsonObject& params, Reply reply)
{
    if (!m_process)
        start();
    // The server is unavailable, so the reply is dropped and never called.
    if (!m_process)
        return;
    const int id = m_nextId++;
    m_pending.insert(id, std::move(reply));
    send({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
          {QStringLiteral("id"), id},
          {QStringLiteral("method"), method},
          {QStringLiteral("params"), params}});
}

void LanguageClient::readReplies()
{
    if (!m_process)
        return;
    // Output arrives in pieces of any size. Bytes gather in m_in, and the loop takes every
    // complete message, leaving a partial one for the next signal.
    m_in += m_process->readAllStandardOutput();
    for (;;) {
        const qsizetype headerEnd = m_in.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = -1;
        for (const QByteArray& line : m_in.left(headerEnd).split('\n')) {
            const QByteArray l = line.trimmed();
            // Header names match in any case. 15 is the length of "content-length:", so
            // "Content-Length: 120" gives 120.
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        if (length < 0) {
            // A header block with no length is dropped together with its four-byte separator.
            m_in.remove(0, headerEnd + 4);   // not ours to mend; go on after it
            continue;
        }
        // Example: headerEnd 20 and length 100 need 124 bytes in m_in; with fewer, the loop waits
        // for more.
        if (m_in.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = m_in.mid(headerEnd + 4, length);
        m_in.remove(0, headerEnd + 4 + length);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // The bytes are already removed, so a body that is not a JSON object is simply skipped.
        if (doc.isObject())
            handle(doc.object());
    }
}

void LanguageClient::handle(const QJsonObject& message)
{
    // An id without a method is a reply. A server request carries both, so it falls through and is
    // ignored unless it is publishDiagnostics.
    if (message.contains(QStringLiteral("id")) && !message.contains(QStringLiteral("method"))) {
        // take removes the callback, so each one runs at most once. An unknown id gives an empty
        // function, which is skipped; a reply without result passes an undefined value.
        const Reply reply = m_pending.take(message.value(QStringLiteral("id")).toInt());
        if (reply)
            reply(message.value(QStringLiteral("result")));
        return;
    }
    if (message.value(QStringLiteral("method")).toString() != QLatin1String("textDocument/publishDiagnostics"))
        return;
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    QList<LanguageFinding> list;
    for (const QJsonValue& v : params.value(QStringLiteral("diagnostics")).toArray()) {
        const QJsonObject d = v.toObject();
        const QJsonObject range = d.value(QStringLiteral("range")).toObject();
        const QJsonObject start = range.value(QStringLiteral("start")).toObject();
        const QJsonObject end = range.value(QStringLiteral("end")).toObject();
        LanguageFinding f;
        f.line = start.value(QStringLiteral("line")).toInt();
        f.startCharacter = start.value(QStringLiteral("character")).toInt();
        f.endLine = end.value(QStringLiteral("line")).toInt();
        f.endCharacter = end.value(QStringLiteral("character")).toInt();
        // Severity 1, or no severity at all, is an error; any other value is a warning.
        f.warning = d.value(QStringLiteral("severity")).toInt(1) != 1;
        f.message = d.value(QStringLiteral("message")).toString();
        list.append(f);
    }
    // An empty diagnostics array is still emitted, with the uri exactly as the server wrote it.
    emit findings(params.value(QStringLiteral("uri")).toString(), list);
}

} // namespace kv
