#pragma once
// For the scenario programs: wall and CPU time from a start, the event loop run until the
// process is idle (CPU quiet), not one pass of it, and a dialog service that asks nothing.
// See README.md.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/Dialogs.h"

namespace bench {

// Nothing here asks the user anything.
class NoDialogs : public kv::DialogService
{
public:
    std::optional<QString> fileDialog(const kv::FileDialogRequest&) override { return std::nullopt; }
    bool printDialog(const kv::PrintRequest&, QPrinter&) override { return false; }
    int execForm(QDialog&) override { return 0; }

protected:
    kv::MsgAnswer showMessage(const kv::MessageRequest&) override { return kv::MsgAnswer::Cancel; }
};

inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Clock
{
    QElapsedTimer wall;
    double cpu0 = 0;
    void start()
    {
        cpu0 = cpuMs();
        wall.start();
    }
    double wallMs() const { return wall.nsecsElapsed() / 1e6; }
    double cpu() const { return cpuMs() - cpu0; }
};

struct Settled
{
    double wallMs;
    double cpuMs;
};

// Runs the event loop until the process has used under 1 % of a core for quietMs, and
// answers the wall and CPU time, since the clock's start, at which that quiet began.
inline Settled untilQuiet(const Clock& clock, double quietMs = 300)
{
    struct Sample
    {
        double wall;
        double cpu;
    };
    std::vector<Sample> samples{{clock.wallMs(), clock.cpu()}};
    Settled settled{};
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const Sample now{clock.wallMs(), clock.cpu()};
        samples.push_back(now);
        auto it = std::lower_bound(samples.begin(), samples.end(), now.wall - quietMs,
                                   [](const Sample& s, double ms) { return s.wall < ms; });
        if (it == samples.begin())
            return;
        if (now.cpu - it->cpu < quietMs * 0.01) {
            settled = {it->wall, it->cpu};
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return settled;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Where keys are typed: "top" (line 10), "middle" or "end" (the third line from the end)
// of the text by lines, four bytes into the line; in a text of one long line, its start,
// middle or end. "grow": at the end of the middle line, so the keys lengthen it. Answers
// the position, -1 for an unknown name.
inline long typingPosition(QsciScintillaBase* editor, const QString& where)
{
    const long lines = editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const bool oneLine = lines < 3;
    long line = -1;
    if (where == QLatin1String("top"))
        line = oneLine ? 0 : std::min(9L, lines - 1);
    else if (where == QLatin1String("middle") || where == QLatin1String("grow") || where.isEmpty())
        line = oneLine ? 0 : lines / 2;
    else if (where == QLatin1String("end"))
        line = oneLine ? 0 : lines - 3;
    if (line < 0)
        return -1;
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    if (where == QLatin1String("grow") || (oneLine && where == QLatin1String("end")))
        return end;
    if (oneLine && where != QLatin1String("top"))
        return start + (end - start) / 2;
    return std::min(end, start + 4);
}

// Types `keys` letters at the caret of a shown control; each key is timed from its press
// until the control has painted after it (wall and CPU), and until the program is quiet
// again (CPU). Prints key_ms, key_max_ms, key_shown_cpu_ms, key_cpu_ms and key_cpu_max_ms
// (medians and slowest); with BENCH_EACH_KEY set, every key on stderr.
inline void typeKeys(QsciScintillaBase* editor, int keys)
{
    // A key is shown once the control has painted after it.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    editor->viewport()->installEventFilter(&counter);

    std::vector<double> shownMs, shownCpu, cpu;
    for (int k = 0; k < keys; ++k) {
        Clock key;
        key.start();
        const int paints = counter.paints;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        while (counter.paints == paints && key.wallMs() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        shownMs.push_back(key.wallMs());
        shownCpu.push_back(key.cpu());
        cpu.push_back(untilQuiet(key).cpuMs);
    }
    editor->viewport()->removeEventFilter(&counter);
    if (qEnvironmentVariableIsSet("BENCH_EACH_KEY"))
        for (size_t k = 0; k < shownMs.size(); ++k)
            std::fprintf(stderr, "key %zu: %.1f ms shown, %.1f ms CPU until quiet\n", k + 1, shownMs[k], cpu[k]);
    std::printf("key_ms=%.1f key_max_ms=%.1f key_shown_cpu_ms=%.1f key_cpu_ms=%.1f key_cpu_max_ms=%.1f ",
                median(shownMs), *std::max_element(shownMs.begin(), shownMs.end()), median(shownCpu), median(cpu),
                *std::max_element(cpu.begin(), cpu.end()));
}

} // namespace bench
