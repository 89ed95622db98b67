#pragma once
// The syntax tree of a Korvane program. Names are kept lower-cased for lookup and as
// written for output; every node knows its line.

#include <memory>
#include <string>
#include <vector>

namespace korvane {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum class Kind { Number, Name, Call, Unary, Binary, Compare, And, Or, Not };
    Kind kind = Kind::Number;
    int line = 0;
    double number = 0;
    std::string name;        // Name / Call: lower-cased
    std::string spelling;    // as written
    char op = 0;             // Unary '-', Binary + - * / ^; Compare: < > l(<=) g(>=) = n(/=)
    std::vector<ExprPtr> args;
    int slot = -1;           // variable slot, set by the checker (Name, and Call of an array)
    int function = -1;       // built-in function, set by the checker (Call)
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// Left side of an assignment: a name, an element x(i), or a derivative y' / u'(i).
struct Target {
    std::string name;
    std::string spelling;
    int slot = -1;
    bool prime = false;
    ExprPtr index;
};

// A Print item: text or an expression.
struct Item {
    bool isText = false;
    std::string text;
    ExprPtr expr;
    std::string source;      // the expression as written (table and plot headings)
};

// A Such That constraint: lhs op rhs with op '<' (<=, <), '>' (>=, >) or '='.
struct Constraint {
    ExprPtr lhs, rhs;
    char op = '=';
};

struct Stmt {
    enum class Kind {
        Assign, Parameter, Array, Data, Do, If, Call, Partial, Print, PrintTable, Plot,
        Find, Initiate, Equations, Global
    };
    Kind kind = Kind::Assign;
    int line = 0;
    std::string source;      // the statement's text, blanks folded (Find reports); Parameter: its value

    // Assign / Parameter (one each) / Partial (target = Partial(of, by) In model)
    Target target;
    ExprPtr value;

    // Array: names with sizes
    std::vector<Target> arrays;   // target.index holds the size
    // Data: one name, values
    std::vector<ExprPtr> values;

    // Do: variable target.name, from value, to/step in values[0..1]
    Block body;
    // If: branches (cond, block); a null cond is Else
    std::vector<std::pair<ExprPtr, Block>> branches;

    // Call / Find / Initiate / Partial: the model (lower-cased) and as written
    std::string model, modelSpelling;
    std::string solver;           // as written
    // Find: unknowns; Initiate: states; Partial: [of, by]
    std::vector<Target> names;
    // Find goal: 'm' Match, '<' Minimize, '>' Maximize; residuals or objective
    char goal = 'm';
    std::vector<Target> goals;
    std::vector<Constraint> constraints;
    std::string suchThatSource;
    // Initiate: independent variable, Step, To
    Target variable;
    ExprPtr step, to;

    // Print / Print Table / Plot
    std::vector<Item> items;
    ExprPtr every;
    std::string title;
    std::vector<std::string> colours; // Plot: the colour names as written, one a curve
};

struct Unit {
    bool isProblem = false;
    std::string name, spelling;
    int line = 0;
    Block body;
};

struct Program {
    std::vector<Unit> units;
    bool globalAll = false;
};

} // namespace korvane
