#pragma once

#include <QString>
#include <optional>

namespace kv {

// A line of run output that points into a code file.
struct ErrorLocation
{
    QString form;    // name of the form that matched
    QString file;    // as printed: a DOS path, a host path or a bare name
    int line = 0;    // 1-based; 0 when the file as a whole is meant
    int column = 0;  // 1-based; 0 when not given
    QString message;
};

// Every form of error line the compilers print, tried in table order:
//   <file>(<line>): <message>           the Korvane run-time
//   <file>(<line>,<column>): <message>
//   <file>:<line>:[<column>:] <message> outside compilers
std::optional<ErrorLocation> parseErrorLine(const QString& line);

} // namespace kv

namespace kv {

struct Context;

// The DOS path of the existing file an error line names, or empty. A bare or relative
// name is taken in the user folder, where runs start; a host path is mapped to its drive.
QString resolveErrorFile(Context& ctx, const ErrorLocation& location);

} // namespace kv
