/*
 * Maps a solver name written in a program to a new instance of the matching Find or Initiate
 * solver, comparing names without regard to case.
 */
#include "korvane/solvers/Catalogue.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace korvane::solvers {
namespace {

// Lowercases each byte. The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lowered(std::string_view name)
{
    std::string s(name);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// Each call returns a fresh solver owned by the caller. An unknown name yields null, which the
// caller must check.
std::unique_ptr<FindSolver> makeFindSolver(std::string_view name)
{
    const std::string n = lowered(name);
    if (n == "ambrel") return makeAmbrel();
    if (n == "corvend") return makeCorvend();
    if (n == "dusquin") return makeDusquin();
    if (n == "felmark") return makeFelmark();
    if (n == "grovane") return makeGrovane();
    if (n == "hestrel") return makeHestrel();
    if (n == "kelpin") return makeKelpin();
    if (n == "lomvar") return makeLomvar();
    if (n == "mirrak") return makeMirrak();
    if (n == "nostrel") return makeNostrel();
    if (n == "quillon") return makeQuillon();
    return nullptr;
}

// Same rules as makeFindSolver, for the five integrators.
std::unique_ptr<OdeSolver> makeOdeSolver(std::string_view name)
{
    const std::string n = lowered(name);
    if (n == "tavrun") return makeTavrun();
    if (n == "stepwick") return makeStepwick();
    if (n == "velloc") return makeVelloc();
    if (n == "wendrik") return makeWendrik();
    if (n == "rundel") return makeRundel();
    return nullptr;
}

} // namespace korvane::solvers
