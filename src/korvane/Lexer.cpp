/*
 * Turns Korvane source bytes into a flat token list for the parser, and rebuilds a statement's
 * text from byte offsets for echoing. tokenize walks the string once with a cursor i that it
 * shares with the push lambda, which stamps each token with the current line and the span from its
 * start b to i. Statement ends are explicit End tokens, made at line ends and semicolons and never
 * placed first or twice in a row. Bad input is reported to Diagnostics and scanning goes on.
 * foldSource applies the same line-end rule as tokenize.
 */
#include "Lexer.h"

#include <cctype>
#include <cstdlib>

namespace korvane {

namespace {

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// A line ends at LF, at CR LF, and at a CR alone (as old Macintosh editors write).
bool lineEndAt(const std::string &src, std::size_t i)
{
    // A CR followed by LF is not itself a line end, so CR LF counts once, at the LF; the CR is
    // then skipped as a blank. Example "a\r\nb": at i=1 the CR is not an end, at i=2 the LF is.
    return src[i] == '\n' || (src[i] == '\r' && (i + 1 >= src.size() || src[i + 1] != '\n'));
}

std::string lower(std::string s)
{
    // Each char goes through unsigned char because passing a negative char value to tolower is
    // undefined.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::vector<Token> tokenize(const std::string &src, Diagnostics &diag)
{
    std::vector<Token> out;
    int line = 1;
    const std::size_t n = src.size();
    // A UTF-8 byte-order mark some editors put before the text is no part of it.
    std::size_t i = src.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // end is taken from i at the moment of the call, so callers must move i past the token before
    // calling push.
    auto push = [&](Token::Kind kind, std::string text, std::string spelling, std::size_t b) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.spelling = std::move(spelling);
        t.line = line;
        t.begin = b;
        t.end = i;
        out.push_back(std::move(t));
    };
    auto endStatement = [&](std::size_t b) {
        // No End is made at the start or after another End, so blank lines and ";;" add nothing.
        if (!out.empty() && out.back().kind != Token::Kind::End)
            push(Token::Kind::End, "", "", b);
    };

    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (lineEndAt(src, i)) {
            endStatement(i);
            ++i;
            ++line;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '!') {
            // The line end itself is left for the next pass, so a comment never hides the end of
            // its statement.
            while (i < n && !lineEndAt(src, i))
                ++i;
            continue;
        }
        if (c == ';') {
            endStatement(i);
            ++i;
            continue;
        }
        // A continuation consumes the rest of the line, including one line end, without making an
        // End, and counts the line. Example "x = 1 & ! note\n + 2" lexes as the single statement x
        // = 1 + 2.
        if (c == '&') {
            // Only blanks and a comment may follow on the line.
            std::size_t j = i + 1;
            // A CR that is the first half of CR LF is skipped like a blank; a lone CR is a line
            // end and stops the scan.
            while (j < n && (src[j] == ' ' || src[j] == '\t' || (src[j] == '\r' && !lineEndAt(src, j))))
                ++j;
            if (j < n && !lineEndAt(src, j) && src[j] != '!') {
                diag.add(line, "'&' continues a statement only at the end of a line");
                // A misplaced '&' is reported and dropped, and the rest of the line is lexed
                // normally.
                ++i;
                continue;
            }
            while (j < n && !lineEndAt(src, j))
                ++j;
            // At the end of the input there is no line end to consume.
            if (j < n) {
                ++j;
                ++line;
            }
            i = j;
            continue;
        }
        const std::size_t b = i;
        if (c == '"') {
            ++i;
            while (i < n && src[i] != '"' && !lineEndAt(src, i))
                ++i;
            // An unclosed text stops at the line end, which is left in place to end the statement;
            // the token still carries everything after the quote.
            if (i >= n || src[i] != '"') {
                diag.add(line, "text has no closing \"");
                push(Token::Kind::Text, src.substr(b + 1, i - b - 1), src.substr(b, i - b), b);
                continue;
            }
            ++i;
            push(Token::Kind::Text, src.substr(b + 1, i - b - 2), src.substr(b, i - b), b);
            continue;
        }
        // A number may start with its point, as in ".5".
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
            while (i < n && std::isdigit(static_cast<unsigned char>(src[i])))
                ++i;
            if (i < n && src[i] == '.') {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(src[i])))
                    ++i;
            }
            // An exponent letter is taken only when digits follow it (after an optional sign);
            // otherwise "1e" stops before the e, which then starts a name and is reported below.
            if (i < n && (src[i] == 'e' || src[i] == 'E' || src[i] == 'd' || src[i] == 'D')) {
                std::size_t j = i + 1;
                if (j < n && (src[j] == '+' || src[j] == '-'))
                    ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) {
                    while (j < n && std::isdigit(static_cast<unsigned char>(src[j])))
                        ++j;
                    i = j;
                }
            }
            std::string spelling = src.substr(b, i - b);
            std::string digits = spelling;
            for (char &ch : digits)
                if (ch == 'd' || ch == 'D')
                    ch = 'e';
            Token t;
            push(Token::Kind::Number, digits, spelling, b);
            // Example "1.5D3": spelling stays "1.5D3", digits becomes "1.5e3", and strtod gives
            // 1500.
            out.back().number = std::strtod(digits.c_str(), nullptr);
            if (i < n && isNameStart(static_cast<unsigned char>(src[i])))
                diag.add(line, "a number runs into the name after it: '" + spelling + src[i] + "'");
            continue;
        }
        if (isNameStart(c)) {
            while (i < n && isNameChar(static_cast<unsigned char>(src[i])))
                ++i;
            std::string spelling = src.substr(b, i - b);
            // text is lower-cased so keywords and names compare without regard to case; spelling
            // keeps the source form for messages.
            push(Token::Kind::Name, lower(spelling), spelling, b);
            continue;
        }
        // Two-character operators are tried first so "<=" is not split into "<" and "=".
        static const char *const twoChar[] = {"**", "<=", ">=", "==", "/=", "<>"};
        bool matched = false;
        for (const char *op : twoChar) {
            if (i + 1 < n && src[i] == op[0] && src[i + 1] == op[1]) {
                i += 2;
                push(Token::Kind::Op, op, op, b);
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (std::string("+-*/()=<>,'^").find(static_cast<char>(c)) != std::string::npos) {
            ++i;
            push(Token::Kind::Op, std::string(1, static_cast<char>(c)), std::string(1, static_cast<char>(c)), b);
            continue;
        }
        // The byte is skipped after the report; printable ASCII is shown as itself, other bytes by
        // their decimal code.
        ++i;
        if (c >= 0x20 && c < 0x7f)
            diag.add(line, std::string("unexpected character '") + static_cast<char>(c) + "'");
        else
            diag.add(line, "unexpected character (code " + std::to_string(c) + ")");
    }
    // The closing End ends a last statement that has no line end; the Eof token sits at offset n.
    endStatement(n);
    Token eof;
    eof.kind = Token::Kind::Eof;
    eof.line = line;
    eof.begin = eof.end = n;
    out.push_back(eof);
    return out;
}

// Outside quotes, '&' and '!' drop everything up to the line end, and the loop's ++i then steps
// over the line end too; blanks outside quotes fold to one and trailing blanks go. Example "x = 1
// &  ! more\n   + 2" gives "x = 1 + 2".
std::string foldSource(const std::string &src, std::size_t begin, std::size_t end)
{
    std::string r;
    bool inText = false;
    for (std::size_t i = begin; i < end && i < src.size(); ++i) {
        char c = src[i];
        // Each quote toggles inText, so blanks and '&' or '!' inside text are kept as written.
        if (c == '"')
            inText = !inText;
        if (!inText && (c == '&' || c == '!')) {
            while (i < end && !lineEndAt(src, i))
                ++i;
            c = ' ';
        }
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
        if (c == ' ' && !inText && (r.empty() || r.back() == ' '))
            continue;
        r += c;
    }
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

} // namespace korvane
