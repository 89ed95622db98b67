#pragma once

#include <QDateTime>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "runs/ErrorLines.h"

class QFileSystemWatcher;
class QTimer;

namespace kv {

struct Context;

// The end of an output file, decoded from Windows-1252 with its line ends as '\n'.
struct OutputTail
{
    bool exists = false;
    QString text;
    qint64 leftOut = 0; // bytes before the tail that are not shown
};

// At most maxBytes from the end of the host file, cut at a line start.
OutputTail readOutputTail(const QString& hostPath, qint64 maxBytes);

// The plot file the n-th "Plot" line of a run's output stands for (n from 1): the run-time
// writes <program>.plt, <program>_2.plt, ... beside the output, the program named on the
// output's " Program : " line. Empty when the output names no program.
QString plotFileOfLine(const QString& outputText, int plotNumber);

// A " Plot x, y  (n points) ..." line of the run-time's output.
bool isPlotLine(const QString& line);

// The output text, where a line naming a code file and a line is a link, and so is a
// line telling of a plot.
class OutputView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit OutputView(QWidget* parent = nullptr);

    // The error location of the text line at a point of the viewport, if it is one.
    std::optional<ErrorLocation> locationAt(const QPoint& viewportPos) const;

    // The number (from 1) of the plot line at a point of the viewport, or 0.
    int plotNumberAt(const QPoint& viewportPos) const;

signals:
    void errorLineActivated(const ErrorLocation& location);
    void plotLineActivated(int plotNumber);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Shows the user folder's ~kv-out.txt and follows it as the run rewrites it.
class OutputPane : public QWidget
{
    Q_OBJECT

public:
    // Tails above this many bytes are cut, so megabytes of output stay quick to show.
    static constexpr qint64 MaxShownBytes = 512 * 1024;

    explicit OutputPane(Context& ctx, QWidget* parent = nullptr);
    ~OutputPane() override;

    OutputView* view() const { return m_view; }

    // Starts following the output file (DOS path); safe to call again with another.
    void setOutputFile(const QString& dosPath);
    QString outputFile() const { return m_dosPath; }

    // A run began: the pane is cleared and starts with a line naming the file and time;
    // the output file shows again once the run has written it.
    void beginRun(const QString& codeFile, const QDateTime& when);
    static QString runHeader(const QString& codeFile, const QDateTime& when);
    // Before the run's program starts: the file as it is now is the last run's, whatever
    // the run writes later and however soon.
    void prepareRun();
    // The run ended: its output is read once more, changed or not, unless the user
    // stopped it, when the last run's output is not shown as this one's.
    void endRun(bool stoppedByUser);
    static QString stoppedText() { return QStringLiteral("Stopped by the user."); }

    // Reads the file again now (the watcher calls it a moment after each change).
    void reload();

signals:
    void errorLineActivated(const ErrorLocation& location);
    // A plot line was clicked: the DOS path of its plot file.
    void plotActivated(const QString& plotFile);

private:
    struct Signature
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0;
        quint64 inode = 0;
        bool operator==(const Signature&) const = default;
    };
    Signature signature() const;
    void watch();
    void scheduleReload();

    Context& m_ctx;
    OutputView* m_view;
    QFileSystemWatcher* m_watcher;
    QTimer* m_reloadTimer;
    QString m_dosPath;
    QString m_hostPath;
    QString m_header;
    // Waiting: a run is going and has not written yet; Stopped: the user ended it first.
    enum class RunState { Idle, Waiting, Stopped };
    RunState m_run = RunState::Idle;
    bool m_prepared = false; // m_beforeRun was taken before the program started
    Signature m_beforeRun;
};

} // namespace kv
