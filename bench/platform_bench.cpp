// Throughput of the layers every command passes through: code-page conversion of a
// large code file, path resolution against real folders, and registry reads.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "platform/Cp1252.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace {

QByteArray codeText(qsizetype bytes)
{
    // Each line carries two bytes outside ASCII and a CR LF ending, so the converters meet both on
    // every line.
    const QByteArray line = "   Find a, b, c In model By Quarrel To minimise (err**2)  ! \xe9\x99\r\n";
    QByteArray out;
    // The extra line of room lets the last append fit without reallocating. The result overshoots
    // bytes by less than one line.
    out.reserve(bytes + line.size());
    while (out.size() < bytes)
        out += line;
    return out;
}

void decode10MB(benchmark::State& state)
{
    // 10 MiB is built once, outside the timed loop, so only the decoding is measured.
    const QByteArray bytes = codeText(10 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::cp1252::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(decode10MB)->Unit(benchmark::kMillisecond);

void encode10MB(benchmark::State& state)
{
    // Encoding starts from the decoded text, so both benchmarks cover the same content.
    const QString text = kv::cp1252::decode(codeText(10 * 1024 * 1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::cp1252::encode(text));
    // QString::size counts UTF-16 units, so the reported rate is per character, not per encoded
    // byte.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(encode10MB)->Unit(benchmark::kMillisecond);

// A path whose every component differs in case from the folder on disk.
void resolveMixedCasePath(benchmark::State& state)
{
    // The folder and everything in it are removed when the benchmark function returns.
    QTemporaryDir dir;
    const QString deep = dir.path() + QStringLiteral("/drive_c/BK-Tools/KV-Win/demos/all/Answers");
    QDir().mkpath(deep);
    // 200 sibling files give the lookup a populated last folder to search, and DEMO150.OUT is
    // among them.
    for (int i = 0; i < 200; ++i) {
        QFile f(deep + QStringLiteral("/demo%1.out").arg(i));
        // Opening for writing creates an empty file, which is closed when f leaves scope.
        f.open(QIODevice::WriteOnly);
    }
    kv::FileSystem fs(dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(fs.shortPath(QStringLiteral("c:\\bk-tools\\kv-win\\DEMOS\\ALL\\answers\\DEMO150.OUT")));
}
BENCHMARK(resolveMixedCasePath)->Unit(benchmark::kMicrosecond);

void readRegistryValue(benchmark::State& state)
{
    QTemporaryDir dir;
    kv::RegistryStore reg(dir.path());
    // 300 keys are stored, each with its own fileIn text. The timed read uses a lower-case key
    // path and an upper-case value name, so each lookup matches case-insensitively.
    for (int i = 0; i < 300; ++i) {
        const QString key = QStringLiteral("Software\\Bench\\Key%1").arg(i);
        reg.createKey(kv::RootKey::CurrentUser, key);
        reg.setValue(kv::RootKey::CurrentUser, key, QStringLiteral("fileIn"),
                     kv::RegistryValue::fromText(QStringLiteral("c:\\bk-tools\\kv-win\\user\\x%1.kv").arg(i)));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.value(kv::RootKey::CurrentUser, QStringLiteral("software\\bench\\key150"),
                                           QStringLiteral("FILEIN")));
}
BENCHMARK(readRegistryValue)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object exists for the whole run, before any benchmark starts.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
