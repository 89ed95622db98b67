#pragma once
// Checks a parsed program before it runs: one Problem, Models that exist, solvers by
// their names, arrays used as arrays, no Parameter changed, no Model that calls itself.
// It also binds every name to its storage slot and every call to its function.

#include "Ast.h"
#include "Diagnostics.h"

#include <map>
#include <string>
#include <vector>

namespace korvane {

struct Symbol {
    std::string name, spelling;
    bool isArray = false;
    bool isParameter = false;
};

enum class Function {
    Sin, Cos, Tan, Exp, Log, Log10, Sqrt, Abs, Asin, Acos, Atan, Atan2, Sinh, Cosh, Tanh, Min, Max
};

struct CheckedProgram {
    Program program;
    std::vector<Symbol> symbols;
    std::map<std::string, const Unit *> models;
    const Unit *problem = nullptr;
    int findLevels = 0;       // deepest nesting of Find
    int initiateLevels = 0;   // deepest nesting of Initiate
    std::vector<std::string> solvers;   // in the order the program reaches them
};

// The solver names the language knows, as spelled in the guides.
bool isFindSolver(const std::string &name);
bool isOdeSolver(const std::string &name);
std::string solverSpelling(const std::string &name);

// Fills checked.symbols and the slots; reports into diagnostics.
void check(CheckedProgram &checked, Diagnostics &diagnostics);

} // namespace korvane
