#pragma once
// What the language server knows about one document: pure functions of its text, built
// on the run-time's own lexer, parser and checker. Positions are the protocol's: lines
// and characters from 0, characters counted in UTF-16 units.

#include "korvane/Checker.h"
#include "korvane/Lexer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::ls {

struct Position {
    int line = 0;
    int character = 0;
    friend bool operator==(const Position &, const Position &) = default;
};

struct Range {
    Position start, end;
    friend bool operator==(const Range &, const Range &) = default;
};

enum class Severity { Error = 1, Warning = 2 };

// One finding of the check; the message is the one kvrun prints after "<file>(<line>): ".
struct Finding {
    Range range;
    Severity severity = Severity::Error;
    std::string message;   // UTF-8
};

enum class SymbolKind { Problem, Model, Find, Initiate };

struct OutlineSymbol {
    std::string name;      // "Model Swing", "Initiate Tavrun For Swing"
    SymbolKind kind = SymbolKind::Model;
    Range range;           // the whole block (a statement: its line)
    Range selection;       // the name
    std::vector<OutlineSymbol> children;
};

enum class CompletionKind { Keyword, Function, Solver, Model, Value, Parameter };

struct Completion {
    std::string label;
    CompletionKind kind = CompletionKind::Keyword;
    std::string detail;    // one line: a solver's description, a value's declaration
};

// The solvers a program may name, with their one-line descriptions (as the language
// reference gives them).
struct SolverInfo {
    const char *name;
    bool find;             // Find (optimisation) or Initiate (integration)
    const char *description;
};
const std::vector<SolverInfo> &solverTable();

// One analysed text. The text arrives as UTF-8 and is checked in the program's 8-bit
// code page, as kvrun reads the saved file; one UTF-16 unit is one byte here, so
// columns carry over unchanged.
class Document {
public:
    explicit Document(const std::string &utf8);

    const std::vector<Finding> &findings() const { return m_findings; }
    const std::vector<OutlineSymbol> &outline() const { return m_outline; }

    std::vector<Completion> complete(Position at) const;
    std::optional<std::string> hover(Position at) const;    // Markdown
    std::optional<Range> definition(Position at) const;
    int lineCount() const { return static_cast<int>(m_lineStarts.size()); }

private:
    struct Declaration {
        Range range;            // the name where it is declared
        std::string what;       // "Parameter", "Array", "value", "Do variable"
        int line = 0;           // from 1
    };

    std::string m_text;                       // 8-bit
    std::vector<std::size_t> m_lineStarts;
    std::vector<Token> m_tokens;
    CheckedProgram m_checked;
    std::vector<Finding> m_findings;
    std::vector<OutlineSymbol> m_outline;
    std::map<std::string, Declaration> m_values;   // by spelling (values keep their case)
    std::map<std::string, Declaration> m_models;   // lower-cased
    std::map<std::string, std::string> m_modelStates;   // lower-cased: "theta', omega'"

    Position position(std::size_t offset) const;
    std::size_t offset(Position p) const;
    Range tokenRange(const Token &t) const;
    Range lineRange(int line) const;                 // line from 1, blanks trimmed
    std::string lineText(int line) const;            // UTF-8, blanks trimmed
    const Token *nameToken(int line, const std::string &spelling, bool anyCase) const;
    const Token *tokenAt(Position at) const;
    Range rangeOf(int line, const std::string &message) const;
    void declare(const std::string &spelling, int line, const char *what);
    void walk(const Block &block, std::vector<OutlineSymbol> &children);
    std::size_t unitEnd(const Unit &unit) const;
};

} // namespace korvane::ls
