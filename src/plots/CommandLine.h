#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QTextStream;

namespace kv {
class FileSystem;
}

namespace kv::plots {

// plots.exe PATH [--overlay PATH2 ...]            shows a plot file or a folder of plots
// plots.exe --export OUT.png|svg|pdf PATH [--size WxH] [--scale N]
//                                                  writes the plot without a window
struct Arguments
{
    QString path;        // the words that are not options, joined by blanks
    QStringList overlay; // more plot files drawn in the same plot (--overlay, one word each)
    QString exportFile;  // set with --export
    QSize size{800, 600};
    double scale = 1.0;  // text, lines and marks drawn this many times larger
    bool help = false;
    QString error;       // a misuse of the options
};

// Exit codes.
enum ExitCode { Done = 0, NothingUsable = 1, Misuse = 2, NoDisplay = 3 };

Arguments parseArguments(const QStringList& words);

QString usageText();

// Whether a window can be opened: a display, or a platform named in QT_QPA_PLATFORM.
bool haveDisplay();

// The export from the command line: 0 done, 1 nothing usable to export. Messages go to err.
int runExport(const Arguments& arguments, const FileSystem& fs, QTextStream& err);

} // namespace kv::plots
