// Initiate: the states of a Model laid out as one vector for an integration solver,
// the equations as its right-hand side (with sensitivities along when a Find or
// Partial differentiates through the integration), the exact Jacobian, and the stored
// steps for Print Table and Plot.
#include "Runtime.h"

#include <cmath>
#include <limits>

namespace korvane {

using solvers::Matrix;
using solvers::Vector;

class Runtime::Integration {
public:
    Integration(Runtime &rt, const Stmt &s);
    void run(solvers::OdeSolver &solver);

private:
    // One place of the state vector: a scalar state (index -1) or an array element.
    struct Place {
        int slot = 0;
        int index = -1;
    };

    Runtime &rt;
    const Stmt &s;
    const Unit *model;
    // Holds the per-slot offset of each state (-1 for any other slot), one derivative and one
    // assigned flag per place; runEquations installs it as rt.m_ode while the Model body runs, so
    // the primed assignments land in deriv.
    OdeContext ctx;
    std::vector<Place> places;
    int n = 0;          // states
    int D = 0;          // sensitivity directions carried along
    // Layout of the solver's vector: the n state values first, then the D sensitivities of state k
    // at n + k * D + j. With n = 2 and D = 3, direction 2 of state 1 sits at 2 + 3 + 2 = 7, and N
    // = 8.
    int N = 0;          // n * (1 + D): the solver's vector
    Var &tv;
    double t0 = 0, t1 = 0, step = 0;
    bool haveError = false, needNumeric = false;
    RunError odeError;
    // Set in run; when false, observe stores nothing.
    bool record = false;

    void layOutStates();
    void readInterval();
    Dual &state(int k);
    Vector startVector();
    void load(double t, const Vector &y);
    void runEquations();
    void keepError(const RunError &e, double t);
    bool rhs(double t, const Vector &y, Vector &dydt);
    bool jacobian(double t, const Vector &y, Matrix &jac);
    std::vector<bool> positions() const;
    void startTrace();
    bool observe(double t, const Vector &y);
    [[noreturn]] void fail(const std::string &message) const { rt.fail(s.line, message); }
    std::string solverName() const { return "Initiate By " + solverSpelling(s.solver); }
};

Runtime::Integration::Integration(Runtime &rt, const Stmt &s)
    : rt(rt), s(s), model(rt.m_prog.models.at(s.model)), tv(rt.m_vars[s.variable.slot])
{
    // Order matters: layOutStates fixes n, and N needs both n and the direction count.
    layOutStates();
    readInterval();
    D = rt.m_dirs;
    N = n * (1 + D);
}

// States and their places in the state vector.
void Runtime::Integration::layOutStates()
{
    // Non-state slots keep -1, which positions() uses to ignore names that are not states.
    ctx.offset.assign(rt.m_vars.size(), -1);
    for (const auto &st : s.names) {
        const Var &v = rt.m_vars[st.slot];
        const bool isArray = rt.m_prog.symbols[st.slot].isArray;
        if (isArray) {
            if (!v.allocated)
                fail("the array state " + st.spelling + " has no size yet");
        } else if (!v.set) {
            fail("the state " + st.spelling + " needs its initial value before the Initiate");
        }
        // A state's offset is its first place: a scalar followed by an array of size 3 gives
        // offsets 0 and 1, places 1 to 3, and n = 4.
        ctx.offset[st.slot] = n;
        if (isArray) {
            for (std::size_t i = 0; i < v.a.size(); ++i)
                places.push_back(Place{st.slot, static_cast<int>(i)});
        } else {
            places.push_back(Place{st.slot, -1});
        }
        n = static_cast<int>(places.size());
    }
    ctx.deriv.assign(n, Dual(0.0));
    ctx.assigned.assign(n, 0);
}

void Runtime::Integration::readInterval()
{
    if (!tv.set)
        fail("the independent variable " + s.variable.spelling + " needs its start value");
    t0 = tv.s.v;
    step = rt.evalValue(*s.step);
    t1 = rt.evalValue(*s.to);
    // Written as a negation so that a NaN step fails too.
    if (!(step > 0) || !std::isfinite(step))
        fail("Step must be greater than zero, not " + formatG(step, 0, 6));
    if (!std::isfinite(t1) || t1 < t0)
        fail("To (" + formatG(t1, 0, 6) + ") lies before the start " + s.variable.spelling + " = " + formatG(t0, 0, 6));
    // The small subtraction keeps a ratio that rounding pushes just above a whole number from
    // counting an extra step: 0 to 1 by 0.1 gives 10, not 11.
    const double steps = std::ceil((t1 - t0) / step - 1e-6);
    if (steps > solvers::kMaxOdeSteps)
        fail("Step " + formatG(step, 0, 6) + " would need " + formatG(steps, 0, 10) + " steps, more than the step limit of " +
             std::to_string(solvers::kMaxOdeSteps) + " of an Initiate");
}

Dual &Runtime::Integration::state(int k)
{
    const Place &p = places[k];
    Var &v = rt.m_vars[p.slot];
    if (p.index < 0)
        return v.s;
    if (static_cast<std::size_t>(p.index) < v.a.size())
        return v.a[p.index];
    static Dual none;   // the Model made the array smaller: nothing to write to
    return none;
}

Vector Runtime::Integration::startVector()
{
    Vector y0 = Vector::Zero(N);
    for (int k = 0; k < n; ++k) {
        const Dual &d = state(k);
        y0[k] = d.v;
        for (int j = 0; j < D; ++j)
            y0[n + k * D + j] = d.d(j);
    }
    return y0;
}

void Runtime::Integration::load(double t, const Vector &y)
{
    // The independent variable carries no gradient.
    tv.s = Dual(t);
    tv.set = true;
    for (int k = 0; k < n; ++k) {
        Dual &d = state(k);
        d.v = y[k];
        // Every state gets exactly D gradient entries; with no directions the gradient is cleared,
        // so the values stay exact constants.
        if (D > 0) {
            d.g.assign(D, 0.0);
            for (int j = 0; j < D; ++j)
                d.g[j] = y[n + k * D + j];
        } else {
            d.g.clear();
        }
    }
}

void Runtime::Integration::runEquations()
{
    // Reset on each pass, so a state the Model leaves unwritten this time shows as unassigned with
    // a zero derivative.
    std::fill(ctx.assigned.begin(), ctx.assigned.end(), 0);
    std::fill(ctx.deriv.begin(), ctx.deriv.end(), Dual(0.0));
    // The outer context is put back also when the body throws, so an Initiate nested in a Model
    // leaves the enclosing integration intact.
    OdeContext *outer = rt.m_ode;
    rt.m_ode = &ctx;
    try {
        rt.execBlock(model->body);
    } catch (...) {
        rt.m_ode = outer;
        throw;
    }
    rt.m_ode = outer;
    // Only scalar states must be given a derivative; an unwritten array element keeps a derivative
    // of zero.
    for (int k = 0; k < n; ++k)
        if (!ctx.assigned[k] && places[k].index < 0)
            fail("Model " + s.modelSpelling + " gave no value to " + rt.m_prog.symbols[places[k].slot].spelling + "'");
}

// An error in the equations says at which point of the integration it came.
void Runtime::Integration::keepError(const RunError &e, double t)
{
    haveError = true;
    odeError = e;
    // A limit error is kept as it is, without the point of the integration.
    if (e.limit)
        return;
    odeError.message += (e.placed ? ", " : " at ") + s.variable.spelling + " = " + formatG(t, 0, 6);
    odeError.placed = true;
}

bool Runtime::Integration::rhs(double t, const Vector &y, Vector &dydt)
{
    // Errors are not thrown through the solver: they are stored, false stops the solver, and run
    // rethrows them afterwards.
    try {
        load(t, y);
        runEquations();
        dydt.resize(N);
        for (int k = 0; k < n; ++k) {
            const Dual &d = ctx.deriv[k];
            dydt[k] = d.v;
            for (int j = 0; j < D; ++j)
                dydt[n + k * D + j] = d.d(j);
        }
        return true;
    } catch (const RunError &e) {
        keepError(e, t);
        return false;
    } catch (const NeedNumeric &) {
        needNumeric = true;
        return false;
    }
}

// d rhs / d y by seeding the states; with sensitivities along, the same block stands
// for every column group (the second-order terms are left out, which only slows an
// implicit solver's corrector, never its answer).
bool Runtime::Integration::jacobian(double t, const Vector &y, Matrix &jac)
{
    // All variables are saved because stripping gradients and seeding change them; they are
    // restored on success as well, so this call leaves no trace.
    const std::vector<Var> saved = rt.m_vars;
    const int dirs = rt.m_dirs;
    auto restore = [&]() {
        rt.m_vars = saved;
        rt.m_dirs = dirs;
    };
    try {
        load(t, y);
        rt.stripGradients();
        // The gradients here run over the n states, not over the outer directions.
        rt.m_dirs = n;
        for (int k = 0; k < n; ++k) {
            Dual &d = state(k);
            d = Dual::seed(d.v, k, n);
        }
        runEquations();
        // With n = 2 and D = 1, the Jacobian entry for states 0 and 1 is written at (0, 1) and
        // again at (2, 3).
        jac.setZero(N, N);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j) {
                const double v = ctx.deriv[k].d(j);
                jac(k, j) = v;
                for (int b = 0; b < D; ++b)
                    jac(n + k * D + b, n + j * D + b) = v;
            }
    } catch (const RunError &e) {
        restore();
        keepError(e, t);
        return false;
    } catch (const NeedNumeric &) {
        restore();
        haveError = true;
        // NeedNumeric here means the equations sit under a minimising Find, which cannot supply
        // these derivatives.
        odeError = RunError{s.line, solverName() + " needs derivatives of the equations, which a Find that minimises cannot give"};
        return false;
    }
    restore();
    return true;
}

// x' = v with v another state: x is a position (for the symplectic solver). Empty when
// there is none.
std::vector<bool> Runtime::Integration::positions() const
{
    std::vector<bool> position(N, false);
    bool any = false;
    std::function<void(const Block &)> scan = [&](const Block &b) {
        for (const auto &st : b) {
            // Only a primed scalar target whose whole right side is a single name counts, so x' =
            // v marks x, but x' = 2 * v does not.
            if (st->kind == Stmt::Kind::Assign && st->target.prime && !st->target.index &&
                st->value->kind == Expr::Kind::Name) {
                const int from = ctx.offset[st->target.slot];
                const int to = st->value->slot >= 0 ? ctx.offset[st->value->slot] : -1;
                // The source must itself be a scalar state, and the target must have a place among
                // the first n entries.
                if (from >= 0 && to >= 0 && !rt.m_prog.symbols[st->value->slot].isArray && from < n) {
                    position[from] = true;
                    any = true;
                }
            }
            // Bodies and branches are scanned too, so equations inside conditionals count.
            scan(st->body);
            for (const auto &br : st->branches)
                scan(br.second);
        }
    };
    scan(model->body);
    // An empty result tells the solver the system has no position states.
    if (!any)
        return {};
    // The sensitivities of a position are positions too.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < D; ++j)
            position[n + k * D + j] = position[k];
    return position;
}

// The stored steps: every value that has one, a row per output point.
void Runtime::Integration::startTrace()
{
    Trace &tr = rt.m_trace;
    tr = Trace();
    // Each variable gets a column range in a row: width 1 for a scalar, the element count for an
    // allocated array; unallocated arrays keep offset -1 and take no columns.
    tr.offset.assign(rt.m_vars.size(), -1);
    tr.width.assign(rt.m_vars.size(), 0);
    int w = 0;
    for (std::size_t k = 0; k < rt.m_vars.size(); ++k) {
        const bool isArray = rt.m_prog.symbols[k].isArray;
        if (isArray && !rt.m_vars[k].allocated)
            continue;
        const int width = isArray ? static_cast<int>(rt.m_vars[k].a.size()) : 1;
        tr.offset[k] = w;
        tr.width[k] = width;
        w += width;
    }
    tr.rowWidth = w;
    // Names the column that holds the independent variable.
    tr.tSlot = s.variable.slot;
    rt.m_haveTrace = true;
}

bool Runtime::Integration::observe(double t, const Vector &y)
{
    // Without recording, the observer only stops the solver once an equation error has been
    // stored.
    if (!record)
        return !haveError;
    try {
        load(t, y);
        // The equations are run again at the output point, so the values the Model computes beside
        // the derivatives match that point before the snapshot.
        runEquations();
        rt.snapshot();
        return true;
    } catch (const RunError &e) {
        keepError(e, t);
        return false;
    }
}

void Runtime::Integration::run(solvers::OdeSolver &solver)
{
    const Vector y0 = startVector();
    solvers::OdeProblem problem;
    problem.n = N;
    problem.rhs = [this](double t, const Vector &y, Vector &dydt) { return rhs(t, y, dydt); };
    problem.jacobian = [this](double t, const Vector &y, Matrix &jac) { return jacobian(t, y, jac); };
    problem.position = positions();

    // Steps are stored only without sensitivities, and during a Find only on its final run.
    record = D == 0 && (rt.m_findDepth == 0 || rt.m_finalRun);
    if (record)
        startTrace();
    const solvers::OdeObserver observer = [this](double t, const Vector &y) { return observe(t, y); };

    solvers::OdeOptions opts;
    opts.t0 = t0;
    opts.t1 = t1;
    opts.step = step;
    opts.deadline = rt.m_opt.deadline;
    solvers::OdeResult res;
    // A zero-length interval skips the solver, and the observer sees the start point once.
    if (t1 == t0) {
        res.completed = true;
        res.tReached = t0;
        res.y = y0;
        observer(t0, y0);
    } else {
        res = solver.integrate(problem, y0, opts, observer);
    }
    rt.m_lastSteps = res.steps;
    rt.m_lastRhsCalls = res.rhsCalls;
    // The end state is written back to the variables only when the solver returned a full vector.
    if (res.y.size() == N)
        load(res.tReached, res.y);
    // Checked in order: limit errors first, then the request for numeric derivatives, then stored
    // equation errors, and an incomplete run last.
    rt.rethrowLimit();
    if (needNumeric)
        throw NeedNumeric{};
    if (haveError)
        throw odeError;
    if (!res.completed) {
        // Throws if the deadline has passed; otherwise the general stop message below is used.
        rt.checkDeadline(s.line);   // the solver stopped at the deadline
        fail(solverName() + " stopped at " + s.variable.spelling + " = " + formatG(res.tReached, 0, 6) +
             (res.message.empty() ? "" : ": " + res.message));
    }
    // Values the Model works out beside the equations, at the end point.
    runEquations();
}

void Runtime::doInitiate(const Stmt &s)
{
    // The solver comes from an optional factory keyed by the solver's name.
    auto solver = m_opt.odeSolver ? m_opt.odeSolver(s.solver) : nullptr;
    if (!solver)
        fail(s.line, "the integration solver " + s.solver + " is not available");
    Integration(*this, s).run(*solver);
}

} // namespace korvane
