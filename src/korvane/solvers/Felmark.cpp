// Felmark: limited-memory BFGS quasi-Newton with a line search (NLopt LD_LBFGS) on the
// exact gradient: the curvature is built up from successive gradients.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/NloptFind.h"

namespace korvane::solvers {
namespace {

class Felmark final : public FindSolver {
public:
    std::string name() const override { return "Felmark"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        return solveWithNlopt(name(), NloptMethod{NLOPT_LD_LBFGS, true}, problem, x0, limits);
    }
};

} // namespace

std::unique_ptr<FindSolver> makeFelmark() { return std::make_unique<Felmark>(); }

} // namespace korvane::solvers
