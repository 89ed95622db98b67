// The plot viewer on a run of 10^6 rows: reading the file, parsing it, the first drawing
// and a zoomed redraw. parse_vs_read is the parse time over the time to read the bytes;
// run it on an idle machine, e.g. bench_plots --benchmark_repetitions=5.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

#include "plots/PlotFiles.h"
#include "plots/PlotView.h"
#include "plots/PltReader.h"

namespace {

constexpr int Rows = 1'000'000;
const QSize Screen(1200, 800);

// A file in the stored answers' form: right-aligned columns, CR LF.
QString millionRowFile(bool path)
{
    static QTemporaryDir dir;
    const QString name = dir.filePath(path ? QStringLiteral("path.plt") : QStringLiteral("run.plt"));
    if (QFile::exists(name))
        return name;
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    QByteArray text = path ? "             x             z\r\n" : "             t         theta         omega\r\n";
    text.reserve(Rows * 44);
    char line[96];
    for (int i = 0; i < Rows; ++i) {
        const double t = i * 1e-4;
        if (path)
            std::snprintf(line, sizeof line, "%14.6g%14.6g\r\n", std::sin(t) * t, std::cos(1.01 * t) * t);
        else
            std::snprintf(line, sizeof line, "%14.6g%14.6g%14.6g\r\n", t, 2.5 * std::cos(t) + 0.1 * std::sin(97 * t),
                          -2.5 * std::sin(t));
        text += line;
    }
    f.write(text);
    return name;
}

QByteArray readAll(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void readVersusParse(benchmark::State& state)
{
    const QString name = millionRowFile(false);
    double readMs = 0, parseMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray bytes = readAll(name);
        readMs += t.nsecsElapsed() / 1e6;
        t.restart();
        benchmark::DoNotOptimize(kv::plots::readPlt(bytes));
        parseMs += t.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["read_ms"] = readMs / n;
    state.counters["parse_ms"] = parseMs / n;
    state.counters["parse_vs_read"] = parseMs / readMs;
}
BENCHMARK(readVersusParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window does when the file is chosen: load, hand to the plot, draw once.
void openAndDraw(benchmark::State& state)
{
    const QString name = millionRowFile(state.range(0) != 0);
    for (auto _ : state) {
        kv::plots::LoadedFile loaded = kv::plots::loadPlotFile(name);
        kv::plots::PlotView view;
        view.resize(Screen);
        view.setTable(std::move(loaded.table), loaded.title);
        benchmark::DoNotOptimize(view.toPixmap(Screen.width(), Screen.height()));
    }
}
BENCHMARK(openAndDraw)->Arg(0)->Arg(1)->ArgNames({"path"})->Unit(benchmark::kMillisecond)->UseRealTime();

// One wheel step on the whole range and one deep in: each is a redraw.
void zoomRedraw(benchmark::State& state)
{
    kv::plots::PlotView view;
    view.resize(Screen);
    view.setTable(kv::plots::loadPlotFile(millionRowFile(state.range(0) != 0)).table, QString());
    view.toPixmap(Screen.width(), Screen.height());
    const QCPRange full = view.xAxis->range();
    bool deep = false;
    for (auto _ : state) {
        view.xAxis->setRange(deep ? QCPRange(full.center(), full.center() + full.size() / 100) : full);
        deep = !deep;
        benchmark::DoNotOptimize(view.toPixmap(Screen.width(), Screen.height()));
    }
}
BENCHMARK(zoomRedraw)->Arg(0)->Arg(1)->ArgNames({"path"})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
