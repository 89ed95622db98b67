// The document window on large code files, one scenario per process so each has its
// own memory figures. Every timed step runs until the program is idle (CPU quiet), not
// one pass of the event loop, and each scenario also times its floor in the same process.
// Prints key=value figures; scripts/bench collects them. See bench/README.md.
//
//   bench_document make FILE MEGABYTES [one-line]   lay a code file (CR LF lines)
//   bench_document open FILE                        load until idle; memory per file byte
//   bench_document open FILE plain                  the same with the colouring off (no lexer)
//   bench_document type FILE KEYS [top|middle|end]  keys typed into the text (the middle)
//   bench_document find FILE NEEDLE                 case-insensitive Find near the end
//   bench_document save FILE                        save, against a raw write with fsync
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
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

using bench::Clock;
using bench::cpuMs;
using bench::median;
using bench::NoDialogs;
using bench::Settled;
using bench::untilQuiet;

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
};

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return -1;
}

// Starts the peak resident size afresh, so VmHWM tells the peak of what follows.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString dosPath(const QString& hostPath)
{
    return QStringLiteral("Z:") + QFileInfo(hostPath).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A window the size of the main window's first document.
struct ShownDocument
{
    Machine machine;
    kv::frmDocument doc{machine.ctx};
    double loadCallMs = 0; // LoadFile itself, before the control's background work
    ShownDocument()
    {
        doc.resize(767, 433);
        doc.show();
        if (!QTest::qWaitForWindowExposed(&doc))
            std::fprintf(stderr, "bench_document: the window was not exposed\n");
        Clock c;
        c.start();
        untilQuiet(c);
    }
    // Loads until the program is idle again; answers the time taken.
    Settled load(const QString& hostPath)
    {
        Clock c;
        c.start();
        doc.LoadFile(dosPath(hostPath));
        loadCallMs = c.wallMs();
        return untilQuiet(c);
    }
};

int make(const QString& path, double megabytes, bool oneLine)
{
    const qsizetype size = static_cast<qsizetype>(megabytes * 1024 * 1024);
    QByteArray bytes;
    bytes.reserve(size + 128);
    bool needleLaid = false;
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "   x" + QByteArray::number(i % 997) + " = a" + QByteArray::number(i % 13) + " * (b + "
                 + QByteArray::number(i % 101) + ".5) - c";
        bytes += (i % 3 == 0) ? "  ! r\xe9sum\xe9" : "  ! Find a, b In model";
        bytes += oneLine ? " " : "\r\n";
        // The word Find looks for, a few lines before the end.
        if (!oneLine && !needleLaid && size - bytes.size() < 4096) {
            bytes += "   Call Zanzibar(q)\r\n";
            needleLaid = true;
        }
    }
    bytes += "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return 1;
    return 0;
}

int open(const QString& path, bool plain)
{
    const qint64 size = QFileInfo(path).size();
    ShownDocument shown;
    QsciScintilla* editor = shown.doc.rtfText();
    if (plain) {
        // Without its lexer the control falls back to its own font: keep the document's,
        // so both runs lay out the same lines.
        const QFont font = editor->font();
        editor->setLexer(nullptr);
        editor->setFont(font);
    }
    // The floor: the same file read whole, as raw bytes.
    std::vector<double> reads, readCpu;
    for (int i = 0; i < 3; ++i) {
        Clock c;
        c.start();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        reads.push_back(c.wallMs());
        readCpu.push_back(c.cpu());
    }
    const long before = statusKb("VmRSS");
    resetPeak();
    const Settled s = shown.load(path);
    const long after = statusKb("VmRSS");
    const long peak = statusKb("VmHWM");
    std::printf("bytes=%lld load_ms=%.1f load_cpu_ms=%.1f load_call_ms=%.1f read_ms=%.2f read_cpu_ms=%.2f "
                "rss_after_per_byte=%.2f rss_peak_per_byte=%.2f wrapped=%d ",
                static_cast<long long>(size), s.wallMs, s.cpuMs, shown.loadCallMs, median(reads), median(readCpu),
                (after - before) * 1024.0 / double(size), (peak - before) * 1024.0 / double(size),
                shown.doc.wrapsLines() ? 1 : 0);
    // How much the lexer coloured to show the first page, then the jump to the last one,
    // which makes it colour everything before it.
    const long styled = editor->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    Clock c;
    c.start();
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    const Settled end = untilQuiet(c);
    std::printf("lexer=%d styled_bytes=%ld end_ms=%.1f end_cpu_ms=%.1f\n", editor->lexer() ? 1 : 0, styled,
                end.wallMs, end.cpuMs);
    return 0;
}

int type(const QString& path, int keys, const QString& where)
{
    ShownDocument shown;
    shown.load(path);
    QsciScintilla* editor = shown.doc.rtfText();
    const long pos = bench::typingPosition(editor, where);
    if (pos < 0)
        return 2;
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos));
    Clock c;
    c.start();
    untilQuiet(c);
    bench::typeKeys(editor, keys);
    std::printf("wrapped=%d\n", shown.doc.wrapsLines() ? 1 : 0);
    return 0;
}

// The floor for Find: a flat case-insensitive scan of the same text, byte by byte.
qsizetype flatScan(QByteArrayView text, QByteArrayView lowerNeedle)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* q = reinterpret_cast<const unsigned char*>(lowerNeedle.data());
    const qsizetype n = text.size();
    const qsizetype m = lowerNeedle.size();
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && (p[i + k] | ((p[i + k] >= 'A' && p[i + k] <= 'Z') ? 0x20 : 0)) == q[k])
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

int find(const QString& path, const QString& needle)
{
    ShownDocument shown;
    shown.load(path);
    QsciScintilla* editor = shown.doc.rtfText();
    const auto* data = static_cast<const char*>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const QByteArrayView text(data, editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const QByteArray lower = needle.toLower().toUtf8();
    std::vector<double> finds, scans;
    int found = -1;
    qsizetype scanned = -1;
    for (int i = 0; i < 7; ++i) {
        // As the Find command does: search from the selection, then select the hit.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        Clock c;
        c.start();
        found = shown.doc.findText(needle, std::nullopt);
        shown.doc.setSelection(found, static_cast<int>(needle.size()));
        finds.push_back(c.wallMs());
        c.start();
        scanned = flatScan(text, lower);
        scans.push_back(c.wallMs());
    }
    std::printf("find_ms=%.2f scan_ms=%.2f found=%d scanned=%lld\n", median(finds), median(scans), found,
                static_cast<long long>(scanned));
    return found >= 0 ? 0 : 1;
}

// The floor for a save: the same number of bytes written raw and synced to disk.
double rawWrite(const QString& path, const QByteArray& bytes)
{
    Clock c;
    c.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    return c.wallMs();
}

int save(const QString& path)
{
    ShownDocument shown;
    shown.load(path);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const QString dir = QFileInfo(path).absolutePath();
    std::vector<double> saves, writes;
    for (int i = 0; i < 3; ++i) {
        writes.push_back(rawWrite(dir + QStringLiteral("/raw-copy.kv"), bytes));
        Clock c;
        c.start();
        shown.doc.SaveFile(dosPath(dir + QStringLiteral("/saved-copy.kv")));
        saves.push_back(c.wallMs());
    }
    QFile::remove(dir + QStringLiteral("/raw-copy.kv"));
    const bool ok = QFileInfo(dir + QStringLiteral("/saved-copy.kv")).size() == bytes.size() + 2;
    QFile::remove(dir + QStringLiteral("/saved-copy.kv"));
    std::printf("save_ms=%.1f write_ms=%.1f saved=%d\n", median(saves), median(writes), ok ? 1 : 0);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Laying a file needs no display.
    if (argc >= 4 && std::string(argv[1]) == "make") {
        QCoreApplication app(argc, argv);
        return make(QString::fromLocal8Bit(argv[2]), std::atof(argv[3]), argc >= 5 && std::string(argv[4]) == "one-line");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString scenario = args.value(0);
    const QString file = args.value(1);
    if (scenario == QLatin1String("open") && args.size() >= 2)
        return open(file, args.value(2) == QLatin1String("plain"));
    if (scenario == QLatin1String("type") && args.size() >= 3 && args.value(2).toInt() > 0)
        return type(file, args.value(2).toInt(), args.value(3));
    if (scenario == QLatin1String("find") && args.size() >= 3)
        return find(file, args.value(2));
    if (scenario == QLatin1String("save") && args.size() >= 2)
        return save(file);
    std::fprintf(stderr, "usage: bench_document make|open|type|find|save FILE [...]\n");
    return 2;
}
