// The editor control alone, with none of KV-Win's code: no lexer, no wrapping, no status
// bar. The peer for typing in a large file. Built twice, against Debian's control
// (bare_control) and against the patched one KV-Win links (bare_control_patched), so the
// patches are measured apart from KV-Win's own work. See README.md.
//
//   bare_control type FILE KEYS [top|middle|end]   keys typed into the loaded text
#include <QApplication>
#include <QFile>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include <cstdio>

#include "BenchSupport.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || args.value(0) != QLatin1String("type") || args.value(2).toInt() <= 0) {
        std::fprintf(stderr, "usage: bare_control type FILE KEYS [top|middle|end]\n");
        return 2;
    }
    QFile file(args.value(1));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();

    QsciScintilla editor;
    editor.setUtf8(true);
    editor.resize(767, 433);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        std::fprintf(stderr, "bare_control: the window was not exposed\n");
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                         bytes.constData());
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    const long pos = bench::typingPosition(&editor, args.value(3));
    if (pos < 0)
        return 2;
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos));
    bench::Clock c;
    c.start();
    bench::untilQuiet(c);
    bench::typeKeys(&editor, args.value(2).toInt());
    std::printf("\n");
    return 0;
}
