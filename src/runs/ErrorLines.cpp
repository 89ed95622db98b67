/*
 * Recognises lines of run output that point into a code file, and turns the file they name into
 * the DOS path of an existing file. parseErrorLine tries a fixed table of three regular
 * expressions in order and fills an ErrorLocation from the first one that matches.
 * resolveErrorFile then maps that location's file through the context's file system and returns
 * empty when the mapping fails or no file is there.
 */
#include "runs/ErrorLines.h"

#include <QList>
#include <QRegularExpression>

namespace kv {

namespace {

struct ErrorForm
{
    const char* name;
    QRegularExpression pattern; // captures file, line, and optionally column and message
};

// The file part names a code file: something with an extension, no brackets or colons
// beyond a drive letter's.
const QList<ErrorForm>& errorForms()
{
    static const QList<ErrorForm> forms = {
        {"bracketed",
         QRegularExpression(QStringLiteral(
             R"(^\s*(?<file>(?:[A-Za-z]:)?[^\s():][^():]*?\.\w+)\((?<line>\d+)\)\s*:\s*(?<message>.*)$)"))},
        {"bracketed with column",
         QRegularExpression(QStringLiteral(
             R"(^\s*(?<file>(?:[A-Za-z]:)?[^\s():][^():]*?\.\w+)\((?<line>\d+)\s*,\s*(?<column>\d+)\)\s*:\s*(?<message>.*)$)"))},
        {"colons",
         QRegularExpression(QStringLiteral(
             R"(^\s*(?<file>(?:[A-Za-z]:)?[^\s():][^():]*?\.\w+):(?<line>\d+):(?:(?<column>\d+):)?\s*(?<message>.*)$)"))},
    };
    return forms;
}

} // namespace

std::optional<ErrorLocation> parseErrorLine(const QString& text)
{
    QString line = text;
    // Trailing line ends are removed first, so that the message captures no stray carriage return.
    while (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    for (const ErrorForm& form : errorForms()) {
        const QRegularExpressionMatch m = form.pattern.match(line);
        if (!m.hasMatch())
            continue;
        ErrorLocation loc;
        loc.form = QString::fromUtf8(form.name);
        loc.file = m.captured(QStringLiteral("file")).trimmed();
        loc.line = m.captured(QStringLiteral("line")).toInt();
        // A group that did not take part captures an empty string, and toInt turns that into 0,
        // the "not given" value.
        loc.column = m.captured(QStringLiteral("column")).toInt();
        loc.message = m.captured(QStringLiteral("message"));
        return loc;
    }
    return std::nullopt;
}

} // namespace kv

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/Context.h"

namespace kv {

QString resolveErrorFile(Context& ctx, const ErrorLocation& location)
{
    const QString& file = location.file;
    if (file.isEmpty())
        return {};
    QString dos;
    try {
        // A leading '/' marks a host path, and a colon as the second character marks a
        // drive-qualified DOS path; anything else is joined to the user folder.
        if (file.startsWith(QLatin1Char('/')))
            dos = ctx.fs.toDos(file);
        else if (file.size() >= 2 && file.at(1) == QLatin1Char(':'))
            dos = ctx.fs.fullPath(file);
        else
            dos = ctx.fs.fullPath(ctx.state.paths.UserDir + QLatin1Char('\\') + file);
    } catch (const RuntimeError&) {
        // A name the file system cannot map counts as no file.
        return {};
    }
    // A name that resolves to a folder is rejected as well.
    if (!ctx.fs.exists(dos) || ctx.fs.isDirectory(dos))
        return {};
    return dos;
}

} // namespace kv
