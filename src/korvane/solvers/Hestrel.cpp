// Hestrel: sequential quadratic programming (NLopt LD_SLSQP): each step solves a
// quadratic model with the constraints linearised, so active inequalities are met
// exactly at the answer.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/NloptFind.h"

namespace korvane::solvers {
namespace {

class Hestrel final : public FindSolver {
public:
    std::string name() const override { return "Hestrel"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        return solveWithNlopt(name(), NloptMethod{NLOPT_LD_SLSQP, true, NLOPT_NUM_ALGORITHMS, true}, problem, x0, limits);
    }
};

} // namespace

std::unique_ptr<FindSolver> makeHestrel() { return std::make_unique<Hestrel>(); }

} // namespace korvane::solvers
