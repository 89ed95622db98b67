#pragma once
// Korvane's lexical rules: case-insensitive names, "!" comments, "&" at a line's end
// continues it, ";" or a line end closes a statement, text in double quotes, and
// numbers with an optional exponent (E or D).

#include "Diagnostics.h"

#include <string>
#include <vector>

namespace korvane {

struct Token {
    enum class Kind { Name, Number, Text, Op, End, Eof };
    Kind kind = Kind::Eof;
    std::string text;       // Name: lower-cased; Op: the operator; Text: the contents
    std::string spelling;   // as written
    double number = 0;
    int line = 0;
    std::size_t begin = 0, end = 0;   // byte offsets in the source

    bool is(const char *word) const { return kind == Kind::Name && text == word; }
    bool isOp(const char *op) const { return kind == Kind::Op && text == op; }
};

// Splits source (8-bit text, CR LF or LF) into tokens; reports bad characters and
// unclosed texts and goes on after them. The list always ends with an Eof token.
std::vector<Token> tokenize(const std::string &source, Diagnostics &diagnostics);

// The source between two offsets with continuations and their comments removed and
// runs of blanks folded to one: how a statement is echoed in the output.
std::string foldSource(const std::string &source, std::size_t begin, std::size_t end);

} // namespace korvane
