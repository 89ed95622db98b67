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

// The output text, where a line naming a code file and a line is a link.
class OutputView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit OutputView(QWidget* parent = nullptr);

    // The error location of the text line at a point of the viewport, if it is one.
    std::optional<ErrorLocation> locationAt(const QPoint& viewportPos) const;

signals:
    void errorLineActivated(const ErrorLocation& location);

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

    // Reads the file again now (the watcher calls it a moment after each change).
    void reload();

signals:
    void errorLineActivated(const ErrorLocation& location);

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
    bool m_waitingForRun = false;
    Signature m_beforeRun;
};

} // namespace kv
