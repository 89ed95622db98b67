/*
 * Parses comma-separated text into a header row plus data rows, and writes such a table back.
 * readCsv walks the string with a single index, reading one field at a time and ending a row at an
 * unquoted line break. It counts lines so that errors can name the line where the row began.
 * csvText writes each row through appendRow and appendField, which quote a field only when it
 * holds a separator, quote or line break.
 */
#include "platform/Csv.h"

namespace kv {

CsvTable readCsv(const std::string &text)
{
    CsvTable table;
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 1;
    bool haveHeader = false;
    while (i < text.size()) {
        CsvRow row;
        std::string field;
        bool rowDone = false;
        // The line the row starts on; the error reports this line even after line breaks inside
        // quotes have advanced line.
        const int rowLine = line;
        while (!rowDone) {
            field.clear();
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size())
                        throw CsvError{rowLine, "a quoted field is never closed"};
                    if (text[i] == '"') {
                        // Inside quotes, a doubled quote is one literal quote and a single quote
                        // ends the field. Example: "a""b" reads as a"b.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // A line break inside quotes stays part of the field but still counts toward
                    // line.
                    if (text[i] == '\n')
                        ++line;
                    field += text[i++];
                }
                // Anything between the closing quote and the separator is kept as written.
                while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    field += text[i++];
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    field += text[i++];
            }
            row.push_back(field);
            // A comma starts the next field of the same row, so a trailing comma yields one more
            // empty field.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // CR LF, a lone LF and a lone CR each end the row.
            if (i < text.size() && text[i] == '\r')
                ++i;
            if (i < text.size() && text[i] == '\n')
                ++i;
            // End of text also ends the row, so a last line with no line break is still kept.
            ++line;
            rowDone = true;
        }
        // A row made of one field holding only blanks and tabs, or nothing, counts as a blank
        // line. This holds for the first line too, in which case the next non-blank line becomes
        // the header.
        if (row.size() == 1 && row[0].find_first_not_of(" \t") == std::string::npos)
            continue;
        if (!haveHeader) {
            table.header = std::move(row);
            haveHeader = true;
        } else {
            table.rows.push_back(std::move(row));
        }
    }
    return table;
}

namespace {

void appendField(std::string &out, const std::string &field)
{
    // Example: a"b has a quote, so it is written as "a""b"; plain abc is written unchanged.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(std::string &out, const CsvRow &row)
{
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (k)
            out += ',';
        appendField(out, row[k]);
    }
    // Every row ends in CR LF, the last one included.
    out += "\r\n";
}

} // namespace

std::string csvText(const CsvTable &table)
{
    std::string out;
    appendRow(out, table.header);
    for (const CsvRow &row : table.rows)
        appendRow(out, row);
    return out;
}

} // namespace kv
