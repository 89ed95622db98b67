#pragma once
// KV-Win's side of kvsweep, the program that runs sweeps: the sweep as the dialog holds
// it, the words of kvsweep's command line it makes, and kvsweep's answers read back.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kv {

// What the dialog sets up, as plain values.
struct SweepRequest
{
    enum class Kind { Fixed, List, Range, LogRange, Random };
    struct Row
    {
        QString name;
        Kind kind = Kind::Fixed;
        QString values; // List: "1, 2, 5"; ranges: "FROM : TO : COUNT"; Random: "FROM : TO"
    };
    QString program;           // host path
    QList<Row> rows;
    QString casesFile;         // host path of a table of cases, or empty
    long long draws = 0;
    qulonglong seed = 1;
    QStringList finals;        // final values to collect
    QStringList printed;       // printed texts ("TEXT" or "TEXT#N")
    bool slurm = false;
    int jobs = 0;
    QString partition, shared, nodeKvrun;
};

// kvsweep run's words for the request (without "run" and the trailing ones).
QStringList sweepArguments(const SweepRequest& request);

// What kvsweep describe says of a program.
struct SweepDescription
{
    struct Parameter
    {
        QString name, value;
        int line = 0;
    };
    struct Printed
    {
        QString label, value;
        int nth = 1;
        QString collectText() const; // "TEXT" or "TEXT#N", as --printed takes it
    };
    QList<Parameter> parameters;
    QStringList finals;
    QList<Printed> printed;
};
SweepDescription parseDescription(const QString& text);

struct SweepProgress
{
    long long ended = 0, total = 0, running = 0, failed = 0;
    long long secondsLeft = -1; // -1: not known yet
};
// One "progress ..." line of kvsweep; false for any other line.
bool parseProgress(const QString& line, SweepProgress& progress);

// Runs kvsweep for the dialog. The answers of the short commands are waited for; a
// sweep is followed by `kvsweep watch` in the background.
class SweepTool : public QObject
{
    Q_OBJECT

public:
    explicit SweepTool(QString kvsweepPath, QObject* parent = nullptr);
    ~SweepTool() override;

    QString program() const { return m_program; }
    bool exists() const;

    struct Answer
    {
        bool ok = false;
        QString out;
        QString error; // kvsweep's message, or why it could not run
    };
    Answer describe(const QString& program, const QString& output);
    // The number of cases, or the reason the request cannot be run.
    Answer count(const SweepRequest& request);
    // Starts the sweep detached; out is its folder.
    Answer start(const SweepRequest& request);
    Answer plot(const QString& folder, const QString& x, const QString& y);
    // Ends the sweep's cases; the watcher reports the end.
    void cancel(const QString& folder);

    // Follows a sweep's folder until it ends.
    void watch(const QString& folder);
    bool watching() const;

signals:
    void progressed(const SweepProgress& progress);
    // csv: the results table; error: what kvsweep said when the sweep could not go on.
    void finished(const QString& csv, const QString& error);

private:
    Answer call(const QStringList& args, int timeoutMs);
    void readWatcher();

    QString m_program;
    QPointer<QProcess> m_watcher;
    QByteArray m_pending;
    QString m_csv;
};

} // namespace kv
