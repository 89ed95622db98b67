/*
 * Checks a parsed Korvane program and reports every error it finds to Diagnostics without
 * stopping. It first registers the Problem and the Models by lower-cased name. A declaration pass
 * then marks array and Parameter names on shared symbol slots, so uses that come before a
 * declaration in the text are judged the same way. A binding pass sets slots and built-in
 * functions on every expression and target and checks each statement's rules. Finally it reports
 * Models that call themselves, and from the Problem measures how deeply Find and Initiate nest,
 * gathering the solver names used. All of this happens in one call of check.
 */
#include "Checker.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <numbers>
#include <set>

namespace korvane {

namespace {

// These are the spellings solverSpelling returns. The lookups against them ignore case.
const char *const kFindSolvers[] = {"Ambrel", "Corvend", "Dusquin", "Felmark", "Grovane", "Hestrel",
                                    "Kelpin", "Lomvar", "Mirrak", "Nostrel", "Quillon"};
const char *const kOdeSolvers[] = {"Tavrun", "Stepwick", "Velloc", "Wendrik", "Rundel"};

// Each byte is cast to unsigned char before tolower, which keeps the call defined for bytes above
// 127.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct FunctionInfo {
    const char *name;
    Function f;
    int minArgs, maxArgs;
};
// ln is a second name for Log. For min and max, 99 is the only upper bound on the argument count
// the checker applies.
const FunctionInfo kFunctions[] = {
    {"sin", Function::Sin, 1, 1},     {"cos", Function::Cos, 1, 1},     {"tan", Function::Tan, 1, 1},
    {"exp", Function::Exp, 1, 1},     {"log", Function::Log, 1, 1},     {"ln", Function::Log, 1, 1},
    {"log10", Function::Log10, 1, 1}, {"sqrt", Function::Sqrt, 1, 1},   {"abs", Function::Abs, 1, 1},
    {"asin", Function::Asin, 1, 1},   {"acos", Function::Acos, 1, 1},   {"atan", Function::Atan, 1, 1},
    {"atan2", Function::Atan2, 2, 2}, {"sinh", Function::Sinh, 1, 1},   {"cosh", Function::Cosh, 1, 1},
    {"tanh", Function::Tanh, 1, 1},   {"min", Function::Min, 2, 99},    {"max", Function::Max, 2, 99},
};

// Matches exactly, so the name must already be lower-cased, as Expr::name is; nullptr means it is
// not a built-in.
const FunctionInfo *findFunction(const std::string &name)
{
    for (const auto &f : kFunctions)
        if (name == f.name)
            return &f;
    return nullptr;
}

class Checker {
public:
    Checker(CheckedProgram &c, Diagnostics &d) : m_c(c), m_d(d) {}

    void run()
    {
        Program &p = m_c.program;
        for (Unit &u : p.units) {
            if (u.isProblem) {
                // Only the first Problem is kept; each later one is reported and then ignored.
                if (m_c.problem)
                    m_d.add(u.line, "a second Problem block; a program has one");
                else
                    m_c.problem = &u;
            } else {
                // models is keyed by the lower-cased name, so two Models whose names differ only
                // in case count as duplicates.
                if (m_c.models.count(u.name))
                    m_d.add(u.line, "a second Model named " + u.spelling);
                else
                    m_c.models[u.name] = &u;
            }
        }
        if (!m_c.problem && m_d.empty())
            m_d.add(1, "the program has no Problem block");

        // Declarations first, so any order of use is bound alike.
        for (Unit &u : p.units)
            declare(u.body);
        // bindBlock reads m_unit to tell whether an Equations block sits in the Problem.
        for (Unit &u : p.units) {
            m_unit = &u;
            bindBlock(u.body, false);
        }
        findCycles();
        if (m_c.problem) {
            // Levels are measured only from the Problem's body. A Model it never reaches adds
            // nothing, though findCycles still checks that Model.
            const auto [finds, initiates] = depths(m_c.problem->body);
            m_c.findLevels = finds;
            m_c.initiateLevels = initiates;
        }
    }

private:
    CheckedProgram &m_c;
    Diagnostics &m_d;
    std::map<std::string, int> m_slots;
    const Unit *m_unit = nullptr;

    // A new slot is made the first time a spelling is seen, starting with isArray and isParameter
    // false. The slot number is the symbol's index. Slots are shared by all units, so an x in a
    // Model and an x in the Problem are one symbol.
    int slot(const std::string &name, const std::string &spelling)
    {
        // Names of values keep their case: e and E are two values.
        auto it = m_slots.find(spelling);
        if (it != m_slots.end())
            return it->second;
        const int s = static_cast<int>(m_c.symbols.size());
        m_c.symbols.push_back({name, spelling, false, false});
        m_slots[spelling] = s;
        return s;
    }

    // Walks into Do bodies and If branches too, so an Array or Parameter nested anywhere marks its
    // name for the whole program.
    void declare(Block &b)
    {
        for (auto &s : b) {
            if (s->kind == Stmt::Kind::Array) {
                for (auto &a : s->arrays) {
                    Symbol &sym = m_c.symbols[slot(a.name, a.spelling)];
                    sym.isArray = true;
                }
            } else if (s->kind == Stmt::Kind::Parameter) {
                m_c.symbols[slot(s->target.name, s->target.spelling)].isParameter = true;
            }
            declare(s->body);
            for (auto &br : s->branches)
                declare(br.second);
        }
    }

    // Arguments are bound first, so errors inside them are reported even when this call returns
    // early further down.
    void bindExpr(Expr &e)
    {
        for (auto &a : e.args)
            bindExpr(*a);
        if (e.kind == Expr::Kind::Name) {
            // A name with the lower-cased form pi becomes the constant only while its exact
            // spelling has no slot. Once anything spelt that way has been declared or assigned, it
            // is a variable.
            if (e.name == "pi" && !m_slots.count(e.spelling)) {
                e.kind = Expr::Kind::Number;
                e.number = std::numbers::pi;
                return;
            }
            e.slot = slot(e.name, e.spelling);
            // A bare array name is an error in an ordinary expression; bindItem is the path that
            // lets one stand as a whole array.
            if (m_c.symbols[e.slot].isArray)
                m_d.add(e.line, "'" + e.spelling + "' is an array: give an element, " + e.spelling + "(i)");
            else if (findFunction(e.name) && !m_slots.count(e.spelling))
                m_d.add(e.line, "the function " + e.spelling + " needs its argument in brackets");
        } else if (e.kind == Expr::Kind::Call) {
            // A declared array wins over a built-in of the same spelling. For example, after Array
            // max, max(1) is an element.
            auto it = m_slots.find(e.spelling);
            if (it != m_slots.end() && m_c.symbols[it->second].isArray) {
                e.slot = it->second;
                if (e.args.size() != 1)
                    m_d.add(e.line, "the array " + e.spelling + " takes one index");
                return;
            }
            if (const FunctionInfo *f = findFunction(e.name)) {
                // The Function enum value is stored as an int.
                e.function = static_cast<int>(f->f);
                const int n = static_cast<int>(e.args.size());
                // For example, atan2 with three arguments gives "takes 2 arguments", max with one
                // gives "takes at least 2 arguments", and sin with none gives "takes 1 argument".
                if (n < f->minArgs || n > f->maxArgs)
                    m_d.add(e.line, "the function " + e.spelling + " takes " +
                                        (f->minArgs == f->maxArgs ? std::to_string(f->minArgs)
                                                                  : "at least " + std::to_string(f->minArgs)) +
                                        (f->maxArgs == 1 ? " argument" : " arguments"));
                return;
            }
            if (e.name == "partial")
                m_d.add(e.line, "Partial stands alone on the right of '=': d = Partial(F, x) In Model");
            else
                m_d.add(e.line, "'" + e.spelling + "' is neither an array (declare it with Array) nor a function");
        }
    }

    // A name that may stand for a whole array (Plot, Print Table, states).
    void bindItem(Expr &e)
    {
        // A bare name here is bound without bindExpr's array check, so it may stand for a whole
        // array. pi is sent on to bindExpr, where it can become the constant.
        if (e.kind == Expr::Kind::Name && e.name != "pi") {
            e.slot = slot(e.name, e.spelling);
            return;
        }
        bindExpr(e);
    }

    // use finishes the message, as in "cannot be a Do variable".
    void bindScalarTarget(Target &t, int line, const char *use)
    {
        t.slot = slot(t.name, t.spelling);
        const Symbol &s = m_c.symbols[t.slot];
        if (s.isArray)
            m_d.add(line, "'" + t.spelling + "' is an array and cannot be " + use);
        else if (s.isParameter)
            m_d.add(line, "'" + t.spelling + "' is a Parameter and cannot be " + use);
    }

    void requireModel(const Stmt &s)
    {
        // A name that matches the Problem gets its own message, because the Problem is not in
        // models.
        if (!m_c.models.count(s.model)) {
            if (m_c.problem && m_c.problem->name == s.model)
                m_d.add(s.line, "the Problem " + s.modelSpelling + " cannot be called; name a Model");
            else
                m_d.add(s.line, "no Model named " + s.modelSpelling);
        }
    }

    void bindBlock(Block &b, bool inEquations)
    {
        for (auto &sp : b) {
            Stmt &s = *sp;
            switch (s.kind) {
            case Stmt::Kind::Assign:
            case Stmt::Kind::Parameter: {
                // The test compares the exact spelling, and a slot is still made for the name
                // afterwards.
                if (s.target.spelling == "pi")
                    m_d.add(s.line, "pi is built in and cannot be changed");
                s.target.slot = slot(s.target.name, s.target.spelling);
                const Symbol &sym = m_c.symbols[s.target.slot];
                // An indexed target must name an array; an unindexed target must not.
                if (s.target.index) {
                    bindExpr(*s.target.index);
                    if (!sym.isArray)
                        m_d.add(s.line, "'" + s.target.spelling + "' is not an array (declare it with Array)");
                } else if (sym.isArray) {
                    m_d.add(s.line, "'" + s.target.spelling + "' is an array: give an element, " +
                                        s.target.spelling + "(i)");
                }
                // Only a Parameter statement may set a Parameter, so a plain assignment to one is
                // reported.
                if (s.kind == Stmt::Kind::Assign && sym.isParameter)
                    m_d.add(s.line, "'" + s.target.spelling + "' is a Parameter and cannot be changed");
                if (s.value)
                    bindExpr(*s.value);
                (void)inEquations;
                break;
            }
            // Each size expression is bound as an ordinary expression, and a name already declared
            // as a Parameter cannot also be an array.
            case Stmt::Kind::Array:
                for (auto &a : s.arrays) {
                    a.slot = slot(a.name, a.spelling);
                    if (m_c.symbols[a.slot].isParameter)
                        m_d.add(s.line, "'" + a.spelling + "' is a Parameter and cannot be an array");
                    bindExpr(*a.index);
                }
                break;
            case Stmt::Kind::Data:
                s.target.slot = slot(s.target.name, s.target.spelling);
                if (!m_c.symbols[s.target.slot].isArray)
                    m_d.add(s.line, "Data fills an array; declare " + s.target.spelling + " with Array");
                break;
            case Stmt::Kind::Do:
                // The loop variable must be a plain, changeable value. The from, to and step
                // expressions are bound, and the body keeps the caller's inEquations.
                bindScalarTarget(s.target, s.line, "a Do variable");
                bindExpr(*s.value);
                for (auto &v : s.values)
                    bindExpr(*v);
                bindBlock(s.body, inEquations);
                break;
            case Stmt::Kind::If:
                for (auto &br : s.branches) {
                    if (br.first)
                        bindExpr(*br.first);
                    bindBlock(br.second, inEquations);
                }
                break;
            // Equations blocks belong only in a Model. Their bodies are bound with inEquations
            // true, which nested Do and If statements pass on.
            case Stmt::Kind::Equations:
                if (m_unit && m_unit->isProblem)
                    m_d.add(s.line, "an Equations block belongs in a Model");
                bindBlock(s.body, true);
                break;
            case Stmt::Kind::Call:
                requireModel(s);
                break;
            case Stmt::Kind::Partial:
                requireModel(s);
                // The Partial target must be a changeable scalar. The of and by names must not be
                // arrays.
                bindScalarTarget(s.target, s.line, "set by Partial");
                for (auto &n : s.names) {
                    n.slot = slot(n.name, n.spelling);
                    if (m_c.symbols[n.slot].isArray)
                        m_d.add(s.line, "Partial takes plain values, not the array " + n.spelling);
                }
                break;
            case Stmt::Kind::Print:
                for (auto &it : s.items)
                    if (!it.isText)
                        bindExpr(*it.expr);
                break;
            case Stmt::Kind::PrintTable:
            case Stmt::Kind::Plot:
                for (auto &it : s.items)
                    bindItem(*it.expr);
                if (s.every)
                    bindExpr(*s.every);
                break;
            case Stmt::Kind::Find: {
                requireModel(s);
                // A solver of the wrong kind gets a pointed message. For example, Find with Tavrun
                // is told that Tavrun integrates.
                if (!isFindSolver(s.solver))
                    m_d.add(s.line, isOdeSolver(s.solver)
                                        ? s.solver + " integrates (Initiate); Find needs an optimisation solver"
                                        : "no Find solver named " + s.solver);
                // Duplicates are found by spelling, the same key the slots use, so x and X are two
                // separate unknowns.
                std::set<std::string> seen;
                for (auto &n : s.names) {
                    bindScalarTarget(n, s.line, "an unknown of Find");
                    if (!seen.insert(n.spelling).second)
                        m_d.add(s.line, "'" + n.spelling + "' is named twice as an unknown");
                }
                // Goals are refused only when they are arrays; a Parameter or a value never
                // assigned is accepted.
                for (auto &g : s.goals) {
                    g.slot = slot(g.name, g.spelling);
                    if (m_c.symbols[g.slot].isArray)
                        m_d.add(s.line, "'" + g.spelling + "' is an array; Find needs plain values");
                }
                for (auto &c : s.constraints) {
                    bindExpr(*c.lhs);
                    bindExpr(*c.rhs);
                }
                break;
            }
            case Stmt::Kind::Initiate: {
                requireModel(s);
                if (!isOdeSolver(s.solver))
                    m_d.add(s.line, isFindSolver(s.solver)
                                        ? s.solver + " is an optimisation solver (Find); Initiate needs an integration solver"
                                        : "no Initiate solver named " + s.solver);
                // The independent variable must be a changeable scalar. The states after it are
                // bound without an array check, so an array may be a state.
                bindScalarTarget(s.variable, s.line, "the independent variable");
                std::set<std::string> seen;
                for (auto &n : s.names) {
                    n.slot = slot(n.name, n.spelling);
                    if (m_c.symbols[n.slot].isParameter)
                        m_d.add(s.line, "'" + n.spelling + "' is a Parameter and cannot be a state");
                    if (!seen.insert(n.spelling).second)
                        m_d.add(s.line, "'" + n.spelling + "' is named twice as a state");
                    if (n.spelling == s.variable.spelling)
                        m_d.add(s.line, "'" + n.spelling + "' is the independent variable and cannot be a state");
                }
                bindExpr(*s.step);
                bindExpr(*s.to);
                // Only for a Model that exists, since requireModel has already reported a missing
                // one. Each state needs a primed assignment, such as y' = ..., somewhere in the
                // Model.
                auto it = m_c.models.find(s.model);
                if (it != m_c.models.end()) {
                    std::set<std::string> primed;
                    bool hasEquations = false;
                    collectPrimes(it->second->body, primed, hasEquations);
                    if (!hasEquations)
                        m_d.add(s.line, "Model " + s.modelSpelling + " has no Equations block");
                    else
                        for (auto &n : s.names)
                            if (!primed.count(n.spelling))
                                m_d.add(s.line, "Model " + s.modelSpelling + " has no equation " + n.spelling +
                                                    "' = ...");
                }
                break;
            }
            case Stmt::Kind::Global:
                break;
            }
        }
    }

    // Looks through the whole Model body, nested blocks included, not only inside Equations
    // blocks. A primed assignment outside Equations therefore still counts.
    static void collectPrimes(const Block &b, std::set<std::string> &primed, bool &hasEquations)
    {
        for (auto &s : b) {
            if (s->kind == Stmt::Kind::Equations)
                hasEquations = true;
            if (s->kind == Stmt::Kind::Assign && s->target.prime)
                primed.insert(s->target.spelling);
            collectPrimes(s->body, primed, hasEquations);
            for (auto &br : s->branches)
                collectPrimes(br.second, primed, hasEquations);
        }
    }

    // Gathers, in text order, every statement that names a Model, reaching into Do bodies and If
    // branches.
    static void calls(const Block &b, std::vector<const Stmt *> &out)
    {
        for (auto &s : b) {
            if (s->kind == Stmt::Kind::Call || s->kind == Stmt::Kind::Find || s->kind == Stmt::Kind::Initiate ||
                s->kind == Stmt::Kind::Partial)
                out.push_back(s.get());
            calls(s->body, out);
            for (auto &br : s->branches)
                calls(br.second, out);
        }
    }

    void findCycles()
    {
        // Depth-first search; a Model met again on the current path calls itself.
        std::map<std::string, int> state;   // 1 on the path, 2 done
        // A Model absent from state reads as 0, meaning not yet visited.
        std::function<void(const Unit &)> visit = [&](const Unit &u) {
            state[u.name] = 1;
            std::vector<const Stmt *> cs;
            calls(u.body, cs);
            for (const Stmt *s : cs) {
                auto it = m_c.models.find(s->model);
                if (it == m_c.models.end())
                    continue;
                const int st = state[s->model];
                // The error is reported at the calling statement's line. The search does not enter
                // a Model already on the path, so it always ends.
                if (st == 1)
                    m_d.add(s->line, "Model " + it->second->spelling + " calls itself (directly or through others)");
                else if (st == 0)
                    visit(*it->second);
            }
            state[u.name] = 2;
        };
        // Every Model is a starting point, so cycles among Models the Problem never calls are
        // found too.
        for (auto &[name, unit] : m_c.models)
            if (state[name] == 0)
                visit(*unit);
    }

    // Deepest nesting of Find and of Initiate below a block; each Model is worked out
    // once, so a web of Models calling each other costs no more than their number.
    std::map<std::string, std::pair<int, int>> m_depth;
    std::set<std::string> m_busy;

    // Each statement counts 1 for its own Find or Initiate, plus the deepest nesting in the Model
    // it names; the block takes the maximum over its statements. For example, suppose the Problem
    // runs Find in A, A runs Initiate in B, and B calls nothing. Then B gives (0,0), A gives (0,1)
    // and the Problem gives (1,1).
    std::pair<int, int> depths(const Block &b)
    {
        std::vector<const Stmt *> cs;
        calls(b, cs);
        int finds = 0, initiates = 0;
        for (const Stmt *s : cs) {
            int f = 0, i = 0;
            if (s->kind == Stmt::Kind::Find || s->kind == Stmt::Kind::Initiate) {
                // Each solver's canonical spelling is listed once, in the order first met. A name
                // that matches no solver is kept as written.
                const std::string name = solverSpelling(s->solver);
                if (std::find(m_c.solvers.begin(), m_c.solvers.end(), name) == m_c.solvers.end())
                    m_c.solvers.push_back(name);
                (s->kind == Stmt::Kind::Find ? f : i) = 1;
            }
            auto it = m_c.models.find(s->model);
            // m_busy skips a Model already being measured on the current path, so a cycle adds
            // nothing instead of recursing forever.
            if (it != m_c.models.end() && !m_busy.count(s->model)) {
                auto memo = m_depth.find(s->model);
                std::pair<int, int> below;
                if (memo != m_depth.end()) {
                    below = memo->second;
                } else {
                    // The Model is marked busy around its own measurement, and the result is then
                    // stored, so later statements naming it reuse that result.
                    m_busy.insert(s->model);
                    below = depths(it->second->body);
                    m_busy.erase(s->model);
                    m_depth[s->model] = below;
                }
                f += below.first;
                i += below.second;
            }
            finds = std::max(finds, f);
            initiates = std::max(initiates, i);
        }
        return {finds, initiates};
    }
};

} // namespace

// Matches ignoring case, so "ambrel" and "AMBREL" both count as a Find solver.
bool isFindSolver(const std::string &name)
{
    const std::string l = lower(name);
    return std::any_of(std::begin(kFindSolvers), std::end(kFindSolvers),
                       [&](const char *s) { return lower(s) == l; });
}

bool isOdeSolver(const std::string &name)
{
    const std::string l = lower(name);
    return std::any_of(std::begin(kOdeSolvers), std::end(kOdeSolvers),
                       [&](const char *s) { return lower(s) == l; });
}

// Returns the listed spelling, so "tavrun" becomes "Tavrun". A name in neither list comes back
// unchanged.
std::string solverSpelling(const std::string &name)
{
    const std::string l = lower(name);
    for (const char *s : kFindSolvers)
        if (lower(s) == l)
            return s;
    for (const char *s : kOdeSolvers)
        if (lower(s) == l)
            return s;
    return name;
}

// The results are written into checked, the errors into diagnostics, and nothing is returned.
void check(CheckedProgram &checked, Diagnostics &diagnostics)
{
    Checker c(checked, diagnostics);
    c.run();
}

} // namespace korvane
