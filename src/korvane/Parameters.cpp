/*
 * Lists a program's Parameter statements and overrides their values. Both traversals visit a
 * statement before its body and then each branch block in turn, which yields source order and
 * reaches Parameters that the parser groups inside an always-true If. parameters keeps the first
 * statement for each spelling. setParameters first checks every given name against the checker's
 * symbols and, only if all are Parameters, replaces each matching statement's value expression
 * with a number literal.
 */
#include "Parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace korvane {

namespace {

void forEachStatement(const Block &block, const std::function<void(const Stmt &)> &visit)
{
    for (const auto &s : block) {
        visit(*s);
        forEachStatement(s->body, visit);
        for (const auto &branch : s->branches)
            forEachStatement(branch.second, visit);
    }
}

void forEachStatement(Block &block, const std::function<void(Stmt &)> &visit)
{
    for (auto &s : block) {
        visit(*s);
        forEachStatement(s->body, visit);
        for (auto &branch : s->branches)
            forEachStatement(branch.second, visit);
    }
}

} // namespace

std::vector<ParameterDecl> parameters(const Program &program)
{
    std::vector<ParameterDecl> list;
    std::set<std::string> seen;
    for (const Unit &u : program.units)
        forEachStatement(u.body, [&](const Stmt &s) {
            // Duplicates are found by spelling as written, so only the first statement of each
            // spelling is listed.
            if (s.kind == Stmt::Kind::Parameter && seen.insert(s.target.spelling).second)
                list.push_back({s.target.spelling, s.source, s.line});
        });
    return list;
}

std::optional<double> parseNumber(std::string_view text)
{
    // The language's number, with D for E as the old compilers wrote it.
    static const std::regex number(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([EeDd][+-]?[0-9]+)?)");
    const std::string s(text);
    if (!std::regex_match(s, number))
        return std::nullopt;
    std::string c = s;
    for (char &ch : c)
        if (ch == 'D' || ch == 'd')
            ch = 'e';
    const double v = std::strtod(c.c_str(), nullptr);
    // strtod gives infinity for an overflowing value such as "1e999", which is refused here.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string numberText(double value)
{
    char buf[64];
    // to_chars with no format yields the shortest text that reads back to the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::vector<std::string> setParameters(CheckedProgram &program, const ParameterValues &values)
{
    std::map<std::string, double> wanted;
    // A map keeps the last value given for a repeated name.
    for (const auto &[name, value] : values)
        wanted[name] = value;
    std::vector<std::string> unknown;
    for (const auto &[name, value] : values) {
        bool isParameter = false;
        for (const Symbol &sym : program.symbols)
            isParameter = isParameter || (sym.spelling == name && sym.isParameter);
        if (!isParameter && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
            unknown.push_back(name);
    }
    // Returning here before the rewrite keeps the program unchanged when any name is unknown.
    if (!unknown.empty())
        return unknown;
    for (Unit &u : program.program.units)
        forEachStatement(u.body, [&](Stmt &s) {
            if (s.kind != Stmt::Kind::Parameter)
                return;
            const auto it = wanted.find(s.target.spelling);
            if (it == wanted.end())
                return;
            // The new literal keeps the statement's line; the statement's recorded source text is
            // left as written.
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Number;
            e->line = s.line;
            e->number = it->second;
            s.value = std::move(e);
        });
    return unknown;
}

} // namespace korvane
