/*
 * Test-only solvers that the run-time's tests plug into RunSettings through plainFind and
 * plainOde. PlainOde walks a fixed grid from t0 to t1 with one RK4 step per point, hands each
 * state to the observer, and stops when the observer or the right-hand side says no. PlainFind
 * repeats evaluate, step and convergence check until the norm of the residual or gradient, or the
 * step itself, is tiny, or the iteration limit is reached. It then evaluates once more to report
 * the objective. Both factories ignore the solver name, so every Find and Initiate gets these
 * methods.
 */
#pragma once
// Small textbook methods that stand in for the solver library in the run-time's own
// tests, so that those tests check the language and not the numerics: classical RK4 at
// the fixed step for every Initiate, and Newton's method on the residuals (or on the
// gradient of the objective, from the exact Jacobian) for every Find.

#include "solvers/Solvers.h"

#include <Eigen/Dense>

#include <cmath>
#include <memory>
#include <string>

namespace korvane::testing {

class PlainOde : public solvers::OdeSolver {
public:
    std::string name() const override { return "plain RK4"; }
    solvers::OdeResult integrate(const solvers::OdeProblem &p, const solvers::Vector &y0,
                                 const solvers::OdeOptions &o, const solvers::OdeObserver &observe) override
    {
        solvers::OdeResult r;
        solvers::Vector y = y0, k1, k2, k3, k4;
        // E.g. t0 = 0, t1 = 1, step 0.3 gives 3 steps, and the last lands on t1 with h = 0.4; at
        // least one step is taken, even when t1 - t0 is under half a step.
        const long steps = std::lround((o.t1 - o.t0) / o.step);
        double t = o.t0;
        r.tReached = t;
        r.y = y;
        // An observer that refuses the initial state ends the run before any step, without marking
        // it completed; a failed right-hand side also returns uncompleted, while a refusal after a
        // step still completes.
        if (!observe(t, y))
            return r;
        for (long i = 1; i <= std::max(steps, 1L); ++i) {
            const double t2 = i == std::max(steps, 1L) ? o.t1 : o.t0 + i * o.step;
            const double h = t2 - t;
            if (!p.rhs(t, y, k1) || !p.rhs(t + h / 2, y + h / 2 * k1, k2) || !p.rhs(t + h / 2, y + h / 2 * k2, k3) ||
                !p.rhs(t + h, y + h * k3, k4))
                return r;
            r.rhsCalls += 4;
            y += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
            t = t2;
            ++r.steps;
            r.tReached = t;
            r.y = y;
            if (!observe(t, y))
                break;
        }
        r.completed = true;
        return r;
    }
};

class PlainFind : public solvers::FindSolver {
public:
    std::string name() const override { return "plain Newton"; }
    solvers::FindResult solve(const solvers::FindProblem &p, const solvers::Vector &x0,
                              const solvers::Limits &limits) override
    {
        solvers::FindResult r;
        r.x = x0;
        solvers::Vector f;
        solvers::Matrix J;
        for (r.iterations = 0; r.iterations < limits.maxIterations; ++r.iterations) {
            if (!p.evaluate(r.x, f, &J)) {
                r.message = "the model failed";
                return r;
            }
            ++r.jacobianCalls;
            // For Match the residuals are driven to zero; otherwise row 0 of J, the objective's
            // gradient, is.
            solvers::Vector g = p.goal == solvers::FindProblem::Goal::Match ? f : solvers::Vector(J.row(0).transpose());
            if (g.norm() < 1e-12) {
                r.converged = true;
                break;
            }
            solvers::Vector dx;
            if (p.goal == solvers::FindProblem::Goal::Match) {
                // The complete orthogonal decomposition gives the least-squares, minimum-norm
                // step, so more residuals than unknowns or a singular J still yields a step.
                dx = J.completeOrthogonalDecomposition().solve(-f);
            } else {
                // Newton on the gradient, its Jacobian by differences of exact gradients.
                solvers::Matrix H(p.n, p.n);
                for (int k = 0; k < p.n; ++k) {
                    solvers::Vector xh = r.x, fh;
                    solvers::Matrix Jh;
                    // Relative difference step: x = 250 gives h = 2.5e-4, x = 0.3 gives 1e-6.
                    const double h = 1e-6 * std::max(1.0, std::fabs(r.x[k]));
                    xh[k] += h;
                    p.evaluate(xh, fh, &Jh);
                    H.col(k) = (Jh.row(0).transpose() - g) / h;
                }
                dx = H.completeOrthogonalDecomposition().solve(-g);
            }
            r.x += dx;
            // The loop's increment is skipped by break, so the iteration that produced this step
            // is counted here.
            if (dx.norm() < 1e-13 * (1 + r.x.norm())) {
                r.converged = true;
                ++r.iterations;
                break;
            }
        }
        // One last evaluation without a Jacobian: 0.5·|f|² for Match, otherwise the objective
        // f[0].
        p.evaluate(r.x, f, nullptr);
        r.objective = p.goal == solvers::FindProblem::Goal::Match ? 0.5 * f.squaredNorm() : f[0];
        if (!r.converged)
            r.message = "iteration limit";
        return r;
    }
};

inline std::unique_ptr<solvers::FindSolver> plainFind(std::string_view) { return std::make_unique<PlainFind>(); }
inline std::unique_ptr<solvers::OdeSolver> plainOde(std::string_view) { return std::make_unique<PlainOde>(); }

} // namespace korvane::testing
