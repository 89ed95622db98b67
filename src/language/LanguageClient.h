#pragma once
// The program's side of the language server kvls: one process for the whole program,
// started on first use and started again when it dies, spoken to without ever waiting
// for it. Documents are sent whole; replies come back to the callback of each request.

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>

namespace kv {

struct LanguageFinding
{
    int line = 0;           // from 0
    int startCharacter = 0; // UTF-16 units from the line's start
    int endLine = 0;
    int endCharacter = 0;
    bool warning = false;
    QString message;
};

class LanguageClient : public QObject
{
    Q_OBJECT

public:
    using Reply = std::function<void(const QJsonValue& result)>;

    LanguageClient(QString program, QStringList arguments, QObject* parent = nullptr);
    ~LanguageClient() override;

    QString program() const { return m_program; }
    // False when the program is missing or cannot be run.
    bool available() const;

    void open(const QString& uri, const QString& text);
    void change(const QString& uri, const QString& text);
    void close(const QString& uri);
    // A reply that never comes (the server died) is dropped with the process.
    void request(const QString& method, const QJsonObject& params, Reply reply);

    int starts() const { return m_starts; }
    QProcess* process() const { return m_process; }

    static QString uriFor(const QString& hostPath);

signals:
    void findings(const QString& uri, const QList<kv::LanguageFinding>& findings);
    // The server came up (again); its outline and findings are on their way.
    void started();

private:
    void start();
    void send(const QJsonObject& message);
    void readReplies();
    void handle(const QJsonObject& message);
    void died();

    struct Open
    {
        QString text;
        int version = 0;
    };

    QString m_program;
    QStringList m_arguments;
    QProcess* m_process = nullptr;
    QByteArray m_in;
    int m_nextId = 1;
    int m_starts = 0;
    int m_quickDeaths = 0;
    bool m_closing = false;
    QHash<int, Reply> m_pending;
    QHash<QString, Open> m_open;
};

} // namespace kv
