// Corvend: least squares by Levenberg-Marquardt. With residuals (To Match) it is
// Eigen's port of MINPACK's lmder on the exact Jacobian. With one objective (a sum of
// squares written out in the model, To Minimize) only its gradient is known, so the
// same damping is applied to Newton steps on a Hessian taken from differences of exact
// gradients, as in Marquardt's method for general minimisation.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"
#include "korvane/solvers/Newton.h"

#include <unsupported/Eigen/LevenbergMarquardt>

#include <algorithm>
#include <cmath>

namespace korvane::solvers {
namespace {

// Residuals as Eigen's solver wants them; fewer residuals than unknowns are padded
// with zeros. A point where the model fails gets huge residuals, so the step is
// refused and the trust region shrinks, instead of ending the fit.
struct Residuals : Eigen::DenseFunctor<double> {
    Residuals(FindRun &run, int rows) : DenseFunctor(run.n(), rows), run(run) {}

    int operator()(const Vector &x, Vector &fvec)
    {
        if (run.outOfBudget())
            return -1;
        Vector r;
        fvec.setZero(values());
        if (!run.values(x, r, nullptr)) {
            fvec.setConstant(1e100);
            return 0;
        }
        fvec.head(r.size()) = r;
        run.consider(x, 0.5 * r.squaredNorm());
        return 0;
    }
    int df(const Vector &x, Matrix &fjac)
    {
        if (run.outOfBudget())
            return -1;
        Vector r;
        Matrix j;
        fjac.setZero(values(), inputs());
        if (!run.values(x, r, &j))
            return -1;
        fjac.topRows(j.rows()) = j;
        return 0;
    }
    FindRun &run;
};

FindResult fitResiduals(FindRun &run, const Vector &x0, const Limits &limits)
{
    const FindProblem &p = run.problem();
    Residuals residuals(run, std::max(p.m, p.n));
    Eigen::LevenbergMarquardt<Residuals> lm(residuals);
    lm.setMaxfev(std::max(1, limits.maxFunctionCalls));
    lm.setXtol(limits.tolerance);
    lm.setFtol(limits.tolerance);
    lm.setGtol(0);
    Vector x = x0, r;
    if (!run.values(x, r, nullptr))
        return run.fail(unevaluableStartMessage());
    run.iteration(0, x, 0.5 * r.squaredNorm());

    using namespace Eigen::LevenbergMarquardtSpace;
    Status status = lm.minimizeInit(x);
    for (int k = 1; status == NotStarted || status == Running; ++k) {
        if (run.iterationCapReached(k - 1))
            return run.finish(false, run.iterationCapMessage());
        status = lm.minimizeOneStep(x);
        if (run.haveBest())
            run.iteration(k, run.best(), run.bestMerit());
        if (run.bestMerit() == 0)
            return run.finish(true, "the residuals are zero");
    }
    switch (status) {
    case RelativeReductionTooSmall:
    case RelativeErrorTooSmall:
    case RelativeErrorAndReductionTooSmall:
    case FtolTooSmall:
    case XtolTooSmall:
    case GtolTooSmall:
        return run.finish(true, "the sum of squares no longer decreases");
    case CosinusTooSmall:
        return run.finish(true, "the residuals are orthogonal to the Jacobian's columns");
    case TooManyFunctionEvaluation:
        return run.finish(false, "call limit of " + std::to_string(limits.maxFunctionCalls) + " reached");
    case UserAsked:
        if (!run.budgetMessage().empty())
            return run.finish(false, run.budgetMessage());
        return run.finish(false, "the Jacobian could not be evaluated (a division by zero "
                                 "or an undefined value)");
    default:
        return run.finish(false, "the least-squares solver refused the problem");
    }
}

// Levenberg-Marquardt damping of Newton steps on one objective, with Nielsen's update
// of the damping parameter.
FindResult fitObjective(FindRun &run, const Vector &x0, const Limits &limits)
{
    Vector x = x0, g;
    double phi;
    if (!run.merit(x, phi, &g))
        return run.fail(unevaluableStartMessage());
    Matrix H;
    if (!run.meritHessian(x, g, H))
        return run.fail(unevaluableStartMessage());
    run.iteration(0, x, phi);
    double mu = 1e-3 * std::max(1e-12, H.diagonal().cwiseAbs().maxCoeff());
    double nu = 2;
    int k = 0;
    for (;;) {
        if (isStationary(g, x, phi, limits.tolerance) || newtonDecrementSmall(g, H, phi, limits.tolerance))
            return run.finishAt(x, phi, true, "the gradient is below the tolerance");
        if (run.iterationCapReached(k))
            return run.finish(false, run.iterationCapMessage());
        if (run.outOfBudget())
            return run.finish(false, run.budgetMessage());

        Vector scale = H.diagonal().cwiseAbs().cwiseMax(1e-12 * std::max(1.0, H.diagonal().cwiseAbs().maxCoeff()));
        Matrix A = H;
        A.diagonal() += mu * scale;
        Eigen::LLT<Matrix> llt(A);
        if (llt.info() != Eigen::Success) {
            mu *= nu;
            nu *= 2;
            if (mu > 1e30)
                return run.finish(false, "no descent step found: the curvature is undefined");
            continue;
        }
        Vector dx = llt.solve(-g);
        if (stepNegligible(dx, x, 1e-15)) {
            // Even tiny steps no longer lower the objective: rounding decides from here.
            if (isStationary(g, x, phi, std::sqrt(limits.tolerance))
                || newtonDecrementSmall(g, H, phi, std::sqrt(limits.tolerance)))
                return run.finishAt(x, phi, true, "the objective is at the rounding level");
            return run.finishAt(x, phi, false, "no step lowers the objective any further");
        }
        const double predicted = -(g.dot(dx) + 0.5 * dx.dot(H * dx));
        Vector xt = x + dx, gt;
        double phiT;
        double rho = -1;
        if (run.merit(xt, phiT, &gt) && predicted > 0)
            rho = (phi - phiT) / predicted;
        if (rho > 0) {
            Matrix Ht;
            if (!run.meritHessian(xt, gt, Ht)) {
                mu *= nu;
                nu *= 2;
                continue;
            }
            x = xt;
            phi = phiT;
            g = gt;
            H = Ht;
            mu *= std::max(1.0 / 3.0, 1.0 - std::pow(2 * rho - 1, 3));
            nu = 2;
            run.iteration(++k, x, phi);
        } else {
            mu *= nu;
            nu *= 2;
        }
    }
}

class Corvend final : public FindSolver {
public:
    std::string name() const override { return "Corvend"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));
        if (problem.goal == FindProblem::Goal::Match)
            return fitResiduals(run, x0, limits);
        return fitObjective(run, x0, limits);
    }
};

} // namespace

std::unique_ptr<FindSolver> makeCorvend() { return std::make_unique<Corvend>(); }

} // namespace korvane::solvers
