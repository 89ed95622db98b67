/*
 * Declares factory functions that each return a solver the caller owns through a unique_ptr. There
 * are eleven behind the FindSolver interface and five behind OdeSolver, and the caller picks one
 * by its maker.
 */
#pragma once
// One maker per solver; Registry.cpp maps the names a program uses onto them.

#include "korvane/solvers/Solvers.h"

namespace korvane::solvers {

std::unique_ptr<FindSolver> makeAmbrel();
std::unique_ptr<FindSolver> makeCorvend();
std::unique_ptr<FindSolver> makeDusquin();
std::unique_ptr<FindSolver> makeFelmark();
std::unique_ptr<FindSolver> makeGrovane();
std::unique_ptr<FindSolver> makeHestrel();
std::unique_ptr<FindSolver> makeKelpin();
std::unique_ptr<FindSolver> makeLomvar();
std::unique_ptr<FindSolver> makeMirrak();
std::unique_ptr<FindSolver> makeNostrel();
std::unique_ptr<FindSolver> makeQuillon();

// The makers from here down return the OdeSolver interface rather than FindSolver, so they cannot
// be used where a Find solver is expected.
std::unique_ptr<OdeSolver> makeTavrun();
std::unique_ptr<OdeSolver> makeStepwick();
std::unique_ptr<OdeSolver> makeVelloc();
std::unique_ptr<OdeSolver> makeWendrik();
std::unique_ptr<OdeSolver> makeRundel();

} // namespace korvane::solvers
