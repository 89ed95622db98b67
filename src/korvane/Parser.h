#pragma once
// Builds the syntax tree from the tokens. A faulty statement is reported and skipped,
// so one pass reports every error it can; the parser always ends.

#include "Ast.h"
#include "Diagnostics.h"

#include <string>

namespace korvane {

Program parse(const std::string &source, Diagnostics &diagnostics);

} // namespace korvane
