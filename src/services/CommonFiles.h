#pragma once

#include <QString>

namespace kv {

struct Context;

// File and path checks used by most commands.
namespace mdlCommonFiles {

// An existing ordinary file (not a folder, not hidden or system).
bool FileExists(Context& ctx, const QString& path);
// path: a folder without trailing backslash. Asks for a floppy when A: is not ready.
bool dirExists(Context& ctx, const QString& path);
// Lower-cased short form of an existing path; empty when it does not exist.
QString ShortPath(Context& ctx, const QString& path);
// Returns the name after the last backslash and sets dir to what stands before it;
// without a backslash the name is the whole path and dir the current directory.
QString SplitPath(Context& ctx, const QString& path, QString& dir);
// A path as one word of a command line: unchanged when it holds no blank, else its short
// form (a name that does not exist yet keeps its name behind its folder's short form).
QString CommandLineWord(Context& ctx, const QString& path);
// Copies source to dest through "COMMAND.COM /C COPY" (hidden, not waited for).
void ShellCopy(Context& ctx, const QString& source, const QString& dest);
// "4.10", "5.01": major + minor / 100 with two decimals.
QString GetWindowsVer(Context& ctx);

// " 53" for non-negative numbers, "-5" otherwise, as the error boxes print them.
QString formatErrorNumber(int number);

// The critical box of a routine that trapped an error it did not expect:
// "Unexpected error # 53 occured: File not found" under "In '<routine>' routine ...".
void ShowUnexpectedError(Context& ctx, const QString& routine, int number, const QString& description);

} // namespace mdlCommonFiles
} // namespace kv
