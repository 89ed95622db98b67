// Dusquin: Nelder-Mead simplex search (NLopt LN_NELDERMEAD): only values of the
// objective, so kinks (abs, If) and noise do not mislead it.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/NloptFind.h"

namespace korvane::solvers {
namespace {

class Dusquin final : public FindSolver {
public:
    std::string name() const override { return "Dusquin"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        return solveWithNlopt(name(), NloptMethod{NLOPT_LN_NELDERMEAD, false}, problem, x0, limits);
    }
};

} // namespace

std::unique_ptr<FindSolver> makeDusquin() { return std::make_unique<Dusquin>(); }

} // namespace korvane::solvers
