// Lomvar: augmented Lagrangian penalties (NLopt AUGLAG) for equality and inequality
// constraints, each penalised subproblem minimised by limited-memory BFGS on exact
// gradients.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/NloptFind.h"

namespace korvane::solvers {
namespace {

class Lomvar final : public FindSolver {
public:
    std::string name() const override { return "Lomvar"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        return solveWithNlopt(name(), NloptMethod{NLOPT_AUGLAG, true, NLOPT_LD_LBFGS, true}, problem, x0, limits);
    }
};

} // namespace

std::unique_ptr<FindSolver> makeLomvar() { return std::make_unique<Lomvar>(); }

} // namespace korvane::solvers
