// Velloc: variable-order (1 to 5) backward-difference formulas for stiff systems, from
// SUNDIALS CVODE, with Newton iterations on a dense Jacobian (the exact one when the
// program supplies it). The program's Step is the largest step; CVODE chooses the first
// one from the tolerances (a stiff transient at the start may need one far shorter than
// the Step) and smaller ones wherever the solution needs them, and never steps past t1,
// where the model may not be defined.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"
#include "korvane/solvers/OdeRun.h"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <cmath>
#include <memory>

namespace korvane::solvers {
namespace {

struct Sundials {
    OdeRun &run;
    SUNContext context = nullptr;
    N_Vector y = nullptr;
    SUNMatrix A = nullptr;
    SUNLinearSolver solver = nullptr;
    void *cvode = nullptr;
    std::string libraryMessage;
    int failures = 0; // of the equations during the current step

    explicit Sundials(OdeRun &run) : run(run) {}
    ~Sundials()
    {
        if (cvode)
            CVodeFree(&cvode);
        if (solver)
            SUNLinSolFree(solver);
        if (A)
            SUNMatDestroy(A);
        if (y)
            N_VDestroy(y);
        if (context)
            SUNContext_Free(&context);
    }
    Sundials(const Sundials &) = delete;
    Sundials &operator=(const Sundials &) = delete;
};

Eigen::Map<Vector> view(N_Vector v)
{
    return Eigen::Map<Vector>(N_VGetArrayPointer(v), Eigen::Index(N_VGetLength(v)));
}

int rhs(realtype t, N_Vector y, N_Vector ydot, void *data)
{
    auto &s = *static_cast<Sundials *>(data);
    if (s.run.options().deadline > 0 && steadyNow() >= s.run.options().deadline) {
        s.run.stop("time limit reached at t = " + timeText(t));
        return -1;
    }
    Vector f;
    if (!s.run.rhs(t, view(y), f)) {
        // Recoverable: CVODE retries with a smaller step, and gives up after a few.
        ++s.failures;
        s.run.stop(s.run.evaluationFailure(t));
        return 1;
    }
    view(ydot) = f;
    return 0;
}

int jacobian(realtype t, N_Vector y, N_Vector, SUNMatrix J, void *data, N_Vector, N_Vector, N_Vector)
{
    auto &s = *static_cast<Sundials *>(data);
    Matrix jac;
    if (!s.run.jacobian(t, view(y), jac))
        return 1;
    const sunindextype n = SUNDenseMatrix_Rows(J);
    for (sunindextype j = 0; j < n; ++j) {
        realtype *col = SUNDenseMatrix_Column(J, j);
        for (sunindextype i = 0; i < n; ++i)
            col[i] = jac(i, j);
    }
    return 0;
}

void keepMessage(int, const char *, const char *function, char *msg, void *data)
{
    auto &s = *static_cast<Sundials *>(data);
    s.libraryMessage = std::string(function) + ": " + msg;
}

void explain(OdeRun &run, const Sundials &s, int flag, double t)
{
    if (flag == CV_RHSFUNC_FAIL || flag == CV_FIRST_RHSFUNC_ERR || flag == CV_REPTD_RHSFUNC_ERR
        || flag == CV_UNREC_RHSFUNC_ERR) {
        if (run.stopMessage().empty())
            run.stop("the equations could not be evaluated near t = " + timeText(t));
    } else if (flag == CV_TOO_MUCH_ACC)
        run.stop("the tolerances asked for are beyond the precision of numbers at t = " + timeText(t));
    else if (flag == CV_ERR_FAILURE || flag == CV_CONV_FAILURE) {
        realtype h = 0;
        CVodeGetCurrentStep(s.cvode, &h);
        run.stop(std::string(flag == CV_ERR_FAILURE ? "the error test failed again and again"
                                                    : "the corrector did not converge")
                 + " at t = " + timeText(t) + " with steps down to " + timeText(std::abs(h))
                 + ": the solution may have a singularity or a jump there");
    }
    else
        run.stop("the stiff solver stopped at t = " + timeText(t) + ": " + s.libraryMessage);
}

class Velloc final : public OdeSolver {
public:
    std::string name() const override { return "Velloc"; }

    OdeResult integrate(const OdeProblem &problem, const Vector &y0, const OdeOptions &options,
                        const OdeObserver &observer) override
    {
        OdeRun run(problem, options, observer);
        if (auto why = run.checkRequest(y0); !why.empty())
            return run.failed(why, options.t0, y0);

        Sundials s(run);
        const int n = problem.n;
        if (SUNContext_Create(nullptr, &s.context) != 0 || !(s.y = N_VNew_Serial(n, s.context))
            || !(s.A = SUNDenseMatrix(n, n, s.context))
            || !(s.solver = SUNLinSol_Dense(s.y, s.A, s.context))
            || !(s.cvode = CVodeCreate(CV_BDF, s.context)))
            return run.failed("not enough memory for the stiff solver", options.t0, y0);
        view(s.y) = y0;
        CVodeSetErrHandlerFn(s.cvode, keepMessage, &s);
        if (CVodeInit(s.cvode, rhs, options.t0, s.y) != CV_SUCCESS
            || CVodeSetUserData(s.cvode, &s) != CV_SUCCESS
            || CVodeSStolerances(s.cvode, options.relTol, options.absTol) != CV_SUCCESS
            || CVodeSetLinearSolver(s.cvode, s.solver, s.A) != CV_SUCCESS
            || CVodeSetMaxStep(s.cvode, std::abs(options.step)) != CV_SUCCESS
            || CVodeSetStopTime(s.cvode, options.t1) != CV_SUCCESS
            || CVodeSetJacFn(s.cvode, jacobian) != CV_SUCCESS)
            return run.failed("the stiff solver refused the problem: " + s.libraryMessage,
                              options.t0, y0);

        // One step at a time, so that the step cap and the deadline are kept, and a
        // solution creeping up to where the equations end is caught: failures of the
        // equations that CVODE steps around are normal now and then, not 50 of them
        // without a clean stretch of 50 steps between.
        realtype tNow = options.t0;
        int recentFailures = 0, cleanSteps = 0;
        auto advance = [&](double &t, Vector &y, double tEnd) {
            const double dir = run.direction();
            while (dir * (tNow - tEnd) < 0) {
                if (!run.takeStep(tNow))
                    return false;
                s.failures = 0;
                const realtype before = tNow;
                const int flag = CVode(s.cvode, tEnd, s.y, &tNow, CV_ONE_STEP);
                if (flag < 0) {
                    explain(run, s, flag, tNow);
                    return false;
                }
                if (!run.noteStepLength(before, tNow)) {
                    t = tNow;
                    y = view(s.y);
                    return false;
                }
                cleanSteps = s.failures > 0 ? 0 : cleanSteps + 1;
                recentFailures = cleanSteps >= 50 ? 0 : recentFailures + s.failures;
                if (recentFailures >= 50) {
                    if (run.stopMessage().rfind("the solution grew", 0) != 0)
                        run.stop("the equations could not be evaluated beyond t = " + timeText(tNow)
                                 + " (a division by zero or an undefined value)");
                    t = tNow;
                    y = view(s.y);
                    return false;
                }
            }
            if (CVodeGetDky(s.cvode, tEnd, 0, s.y) != CV_SUCCESS) {
                run.stop("the stiff solver could not interpolate at t = " + timeText(tEnd));
                return false;
            }
            y = view(s.y);
            t = tEnd;
            return run.checkFinite(tEnd, y);
        };
        return integrateByOutputs(run, y0, advance);
    }
};

} // namespace

std::unique_ptr<OdeSolver> makeVelloc() { return std::make_unique<Velloc>(); }

} // namespace korvane::solvers
