// Loading and saving a large code file through the document window: decoding, line-end
// rule, the editor control, and the atomic write back.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "services/AppState.h"
#include "services/Context.h"

namespace {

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

struct Machine
{
    QTemporaryDir dir;
    kv::FileSystem fs{dir.path()};
    kv::RegistryStore registry{dir.path()};
    kv::SettingsStore settings{registry};
    kv::PosixProcessService processes{fs, registry};
    kv::RealSystemInfo system{QStringLiteral("C:\\BK-Tools\\KV-Win")};
    NoDialogs dialogs;
    kv::AppState state;
    kv::Context ctx{fs, registry, settings, processes, system, dialogs, state, nullptr, nullptr, {}};

    Machine() { QDir().mkpath(dir.path() + QStringLiteral("/drive_c/User")); }

    // C:\User\big.kv of about the given size; returns its bytes.
    QByteArray layCodeFile(qsizetype size)
    {
        const QByteArray line = "   Find a, b, c In model By Corvend To minimise (err**2)  ! \xe9\r\n";
        QByteArray bytes;
        bytes.reserve(size + line.size());
        while (bytes.size() < size)
            bytes += line;
        QFile f(dir.path() + QStringLiteral("/drive_c/User/big.kv"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return bytes;
    }
};

void loadFile(benchmark::State& state)
{
    Machine m;
    const QByteArray bytes = m.layCodeFile(state.range(0) * 1024 * 1024);
    // Shown at a window's size: lines wrap at the control's width, as they do for the user.
    kv::frmDocument doc(m.ctx);
    doc.resize(800, 600);
    doc.show();
    for (auto _ : state) {
        doc.LoadFile(QStringLiteral("C:\\User\\big.kv"));
        QApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(loadFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void saveFile(benchmark::State& state)
{
    Machine m;
    const QByteArray bytes = m.layCodeFile(state.range(0) * 1024 * 1024);
    kv::frmDocument doc(m.ctx);
    doc.LoadFile(QStringLiteral("C:\\User\\big.kv"));
    for (auto _ : state)
        doc.SaveFile(QStringLiteral("C:\\User\\copy.kv"));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(saveFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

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
