#pragma once
// A program's Parameters from outside: which there are, and values given on the command
// line (kvrun --set, the sweeps) in place of the program's own.

#include "Checker.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

struct ParameterDecl {
    std::string spelling;   // the name as written (names of values keep their case)
    std::string value;      // the value's expression as written
    int line = 0;
};

// Every Parameter of the program once, in the order of the source.
std::vector<ParameterDecl> parameters(const Program &program);

// A number as written in a program, with an optional sign: 2, -0.5, .5, 1e3, 1.5D3.
// Nothing for any other text and for a number too large to hold.
std::optional<double> parseNumber(std::string_view text);

// The shortest text that reads back as the same number ("0.1", "1e+30", "-2").
std::string numberText(double value);

using ParameterValues = std::vector<std::pair<std::string, double>>;

// Every Parameter statement of a named Parameter takes the given value instead of its
// own expression (a later value of the same name wins). Returns the names that are not
// Parameters of the program; nothing is changed then.
std::vector<std::string> setParameters(CheckedProgram &program, const ParameterValues &values);

} // namespace korvane
