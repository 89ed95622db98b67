// The plot viewer's window on a long path (x going back and forth), one scenario per
// process. Every timed step runs until the program is idle, and the floor, a plain read of
// the same file, is timed in the same process. Prints key=value figures for scripts/bench.
//
//   bench_plotview make FILE ROWS     lay a path of ROWS rows (two columns, CR LF)
//   bench_plotview open FILE          open it in the window, then wheel steps in and out
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Settle.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "plots/PlotView.h"
#include "plots/ViewerWindow.h"

namespace {

class NoDialogs : public kv::DialogService
{
public:
    std::optional<QString> fileDialog(const kv::FileDialogRequest&) override { return std::nullopt; }
    bool printDialog(const kv::PrintRequest&, QPrinter&) override { return false; }
    int execForm(QDialog&) override { return 0; }

protected:
    kv::MsgAnswer showMessage(const kv::MessageRequest&) override { return kv::MsgAnswer::Cancel; }
};

int make(const QString& path, long rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    QByteArray text = "             x             z\r\n";
    text.reserve(rows * 30 + 64);
    char line[96];
    for (long i = 0; i < rows; ++i) {
        // A spiral with a wobble: x runs back and forth, so it is a path, not a function.
        const double t = i * 5e-5;
        std::snprintf(line, sizeof line, "%14.6g%14.6g\r\n", std::sin(t) * t + 0.01 * std::sin(900 * t),
                      std::cos(1.01 * t) * t);
        text += line;
    }
    return f.write(text) == text.size() ? 0 : 1;
}

int open(const QString& path)
{
    // The floor: the file's bytes read into memory.
    bench::Clock c;
    c.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();
    const double readCpu = c.cpu(), readWall = c.wallMs();

    kv::FileSystem fs(QFileInfo(path).absolutePath());
    NoDialogs dialogs;
    kv::plots::ViewerWindow window(fs, dialogs);
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "bench_plotview: the window was not exposed\n");
    c.start();
    bench::untilQuiet(c);

    c.start();
    window.showFiles({QFileInfo(path).absoluteFilePath()});
    const bench::Settled opened = bench::untilQuiet(c);
    if (window.page() != kv::plots::ViewerWindow::Page::Plot) {
        std::fprintf(stderr, "bench_plotview: %s\n", qPrintable(window.messageText()));
        return 1;
    }

    kv::plots::PlotView* plot = window.plotView();
    const QPointF at = plot->axisRect()->rect().center();
    std::vector<double> wheelCpu, wheelWall;
    for (int step = 0; step < 6; ++step) {
        QWheelEvent wheel(at, plot->mapToGlobal(at), {}, {0, step % 2 ? -120 : 120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        c.start();
        QApplication::sendEvent(plot, &wheel);
        const bench::Settled s = bench::untilQuiet(c);
        wheelCpu.push_back(s.cpuMs);
        wheelWall.push_back(s.wallMs);
    }
    std::printf("bytes=%lld rows=%lld read_ms=%.2f read_cpu_ms=%.2f open_ms=%.1f open_cpu_ms=%.1f "
                "wheel_ms=%.1f wheel_cpu_ms=%.1f\n",
                static_cast<long long>(bytes.size()), static_cast<long long>(plot->table().rowCount()), readWall,
                readCpu, opened.wallMs, opened.cpuMs, bench::median(wheelWall), bench::median(wheelCpu));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0)
        return make(QString::fromLocal8Bit(argv[2]), std::atol(argv[3]));
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("open"))
        return open(args[2]);
    std::fprintf(stderr, "usage: bench_plotview make FILE ROWS | open FILE\n");
    return 2;
}
