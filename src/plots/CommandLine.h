#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QTextStream;

namespace kv {
class FileSystem;
}

namespace kv::plots {

// plots.exe PATH                                   shows a plot file or a folder of plots
// plots.exe --export OUT.png|svg|pdf PATH [--size WxH]  writes the plot without a window
struct Arguments
{
    QString path;       // the words that are not options, joined by blanks
    QString exportFile; // set with --export
    QSize size{800, 600};
    bool help = false;
    QString error;      // a misuse of the options
};

Arguments parseArguments(const QStringList& words);

QString usageText();

// The export from the command line: 0 done, 1 nothing usable to export. Messages go to err.
int runExport(const Arguments& arguments, const FileSystem& fs, QTextStream& err);

} // namespace kv::plots
