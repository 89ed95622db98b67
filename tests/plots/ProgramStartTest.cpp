#include "PlotsTestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::plots {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

struct Ran
{
    bool finished = false;
    int code = -1;
    QString out;
    QString err;
};

// The real program, with an environment of our choosing. A memory ceiling stands guard, so
// a viewer that read a device without end would fail here rather than eat the machine;
// the wait only bounds a hang, it is never what is checked.
Ran runViewer(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!Sanitized) {
        p.setChildProcessModifier([] {
            const rlimit ceiling{rlim_t(1) << 31, rlim_t(1) << 31};
            ::setrlimit(RLIMIT_AS, &ceiling);
        });
    }
    p.start(QStringLiteral(PLOTS_PROGRAM), arguments);
    Ran ran;
    ran.finished = p.waitForFinished(60000);
    if (!ran.finished) {
        p.kill();
        p.waitForFinished();
    }
    ran.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(p.readAllStandardError());
    return ran;
}

QProcessEnvironment withoutDisplay()
{
    // A runtime folder of its own keeps the toolkit's warning about a missing one out of
    // the messages checked.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

// A FIFO is never waited on and a device never read: the export says what the name is and
// ends at once.
TEST(ViewerProgram, ReadsOnlyRegularFiles)
{
    QTemporaryDir dir;
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.plt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zero.plt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), dir.filePath("random.gif")));
    for (const char* name : {"fifo.plt", "zero.plt", "random.gif"}) {
        SCOPED_TRACE(name);
        const QString out = dir.filePath(QStringLiteral("out.png"));
        const Ran ran = runViewer({"--export", out, dir.filePath(QLatin1String(name))}, withoutDisplay());
        ASSERT_TRUE(ran.finished) << "the viewer waited on " << name;
        EXPECT_EQ(ran.code, 1) << ran.err.toStdString();
        EXPECT_EQ(ran.err, QStringLiteral("plots.exe: %1 is not a plot file but a device, a pipe or a socket; it is not read.\n")
                               .arg(QLatin1String(name)));
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Help and a misuse are answered without a display; a window without one is refused in words.
TEST(ViewerProgram, AnswersWithoutADisplay)
{
    const struct {
        const char* name;
        QStringList arguments;
        int code;
        QString out;  // start of the standard output
        QString err;  // start of the standard error
    } cases[] = {
        {"help", {"--help"}, 0, "Usage: plots.exe PATH", ""},
        {"unknown option", {"--colour", "x.plt"}, 2, "", "plots.exe: Unknown option --colour.\nUsage: plots.exe PATH"},
        {"bad scale", {"--export", "o.png", "x.plt", "--scale", "0"}, 2, "",
         "plots.exe: --scale wants a number from 0.25 to 20, not \"0\".\n"},
        {"a window", {"x.plt"}, 3, "",
         "plots.exe: there is no display to open the window on (DISPLAY is not set); --export writes a plot to a "
         "file without one.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = runViewer(c.arguments, withoutDisplay());
        ASSERT_TRUE(ran.finished);
        EXPECT_EQ(ran.code, c.code) << ran.err.toStdString();
        EXPECT_TRUE(c.out.isEmpty() ? ran.out.isEmpty() : ran.out.startsWith(c.out)) << ran.out.toStdString();
        EXPECT_TRUE(c.err.isEmpty() ? ran.err.isEmpty() : ran.err.startsWith(c.err)) << ran.err.toStdString();
    }
}

// The average difference of two images of one size, 0 to 255.
double difference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

// A large export at a scale is the window's picture enlarged: shrunk back it matches the
// plain export, where one without the scale (tiny text, thin lines) does not.
TEST(ViewerProgram, AScaledExportLooksLikeTheWindowEnlarged)
{
    QTemporaryDir dir;
    const QString plot = QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all/Answers/Pendulum.plt");
    const auto exportAs = [&](const QString& name, const QStringList& options) {
        const Ran ran = runViewer(QStringList{"--export", dir.filePath(name), plot} + options, withoutDisplay());
        EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
        return QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = exportAs("plain.png", {"--size", "600x400"});
    const QImage scaled = exportAs("scaled.png", {"--size", "1800x1200", "--scale", "3"});
    const QImage unscaled = exportAs("unscaled.png", {"--size", "1800x1200"});
    ASSERT_EQ(scaled.size(), QSize(1800, 1200));
    const auto shrunk = [](const QImage& i) { return i.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); };
    const double like = difference(shrunk(scaled), plain);
    const double unlike = difference(shrunk(unscaled), plain);
    EXPECT_LT(like * 3, unlike) << like << " " << unlike;
}

} // namespace
} // namespace kv::plots
