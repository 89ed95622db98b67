#include "demos/DemoCatalogue.h"

#include <cstddef>

namespace kv {

namespace {

// One row as it stands in the table below: Filename, Description, Levels, Solver.
struct RawRow
{
    // Base name with no extension. One name may sit in several tables: CannonAim, Trilaterate,
    // both guides and the solver demos do, and each copy is a separate row with its own text.
    const char* filename;
    const char* description;
    // Two characters. In every row below their sum equals the number of names in solver: "00" goes
    // with "", "10" and "01" with one name, "11" and "20" with two, "21" with three.
    const char* levels;
    // Names joined by "/" with no spaces. In the "11" and "21" rows, the last name is one that
    // stands alone in the "01" rows, and the names before it stand alone in "10" rows.
    const char* solver;
};

// The shipped catalogue. Each row names a file in <program dir>\demos\all (".kv", or
// ".txt" for the two guides "^..."); tests/demos/CatalogueDataTest.cpp keeps these rows,
// the catalogue's fixed counts and the files on disk in step. Rows in catalogue order.

constexpr RawRow kAlgRows[] = {
    {"CurveFit3L",    "Fit three Lorentzian peaks to a measured spectrum",    "10", "Corvend"},
    {"PlotStarter",   "Starter: root of a cubic, plotted with its curve",     "10", "Ambrel"},
    {"^FIND-stmt",    "'Find' statement Guide",                               "00", ""},
    {"ColourStarter", "Starter: colour plots of a family of damped waves",    "00", ""},
    {"CurveFit3Lb",   "Three Lorentzian peaks on a sloping baseline",         "10", "Mirrak"},
    {"AmbrelDemo",    "Ambrel: Newton solve of three nonlinear equations",    "10", "Ambrel"},
    {"CorvendDemo",   "Corvend: least-squares fit of a damped sine",          "10", "Corvend"},
    {"DusquinDemo",   "Dusquin: simplex search on a kinked objective",        "10", "Dusquin"},
    {"FelmarkDemo",   "Felmark: quasi-Newton minimum of a curved valley",     "10", "Felmark"},
    {"GrovaneDemo",   "Grovane: one-unknown maximum by golden sections",      "10", "Grovane"},
    {"QuillonDemo",   "Quillon: secant root of x = cos(x)",                   "10", "Quillon"},
    {"Quadratic2",    "Roots of two coupled quadratic equations",             "10", "Ambrel"},
    {"Kepler",        "Kepler's equation: eccentric anomaly of an orbit",     "10", "Quillon"},
    {"BookLadder",    "Book: Longest ladder carried round a corridor corner", "10", "Grovane"},
    {"BookCan",       "Book: Can of least metal holding one litre",           "10", "Felmark"},
    {"BookFence",     "Book: Largest field fenced along a straight river",    "10", "Grovane"},
    {"Colebrook",     "Friction factor of a rough pipe (Colebrook)",          "10", "Quillon"},
    {"ChemEquil",     "Equilibrium of two consecutive reactions",             "10", "Nostrel"},
    {"Rosenbrock",    "Minimum of the Rosenbrock banana valley",              "10", "Felmark"},
    {"BeamDesign",    "Lightest rectangular beam within stress limits",       "10", "Hestrel"},
    {"FuelBlend",     "Cheapest fuel blend meeting octane and vapour limits", "10", "Lomvar"},
    {"ExpDecayFit",   "Fit an exponential decay to counter readings",         "10", "Corvend"},
    {"LogisticFit",   "Logistic growth curve fitted to census counts",        "10", "Mirrak"},
    {"GaussFit2",     "Two overlapping Gaussian peaks fitted",                "10", "Corvend"},
    {"CubicFit",      "Least-squares cubic through scattered points",         "10", "Kelpin"},
    {"Circle3",       "Circle through three given points",                    "10", "Ambrel"},
    {"Intersect",     "Where a parabola meets an ellipse",                    "10", "Nostrel"},
    {"LoanRate",      "Interest rate of a loan from its monthly payment",     "10", "Quillon"},
    {"BookBubble",    "Book: Bubble point of a benzene-toluene mixture",      "10", "Ambrel"},
    {"FlashDrum",     "Isothermal flash of a four-component feed",            "10", "Nostrel"},
    {"Catenary",      "Sag of a cable hung between two posts",                "10", "Quillon"},
    {"NestedFit",     "Nested Finds: shape exponent outside, scales inside",  "20", "Grovane/Corvend"},
    {"Truss2Bar",     "Lightest two-bar truss carrying a load",               "10", "Hestrel"},
    {"Portfolio",     "Three-asset portfolio of least variance",              "10", "Lomvar"},
    {"BookTank",      "Book: Cheapest open-top tank of given volume",         "10", "Dusquin"},
    {"Trilaterate",   "Locate a transmitter from four range readings",        "10", "Kelpin"},
    {"TableSin",      "Table of sine, cosine and their sum",                  "00", ""},
    {"Units",         "Unit conversions printed as a table",                  "00", ""},
    {"AntoineFit",    "Antoine vapour-pressure constants fitted to data",     "10", "Mirrak"},
};

// 22 rows. Most name one solver from the "01" rows. The "11" rows add a "10" name before it, and
// SteadyState and BackEuler close the table with plain "10" rows.
constexpr RawRow kIVPRows[] = {
    {"Pendulum",     "Swinging pendulum at large angles",                       "01", "Tavrun"},
    {"TavrunDemo",   "Tavrun: fixed-step run of a mass on a spring and damper", "01", "Tavrun"},
    {"StepwickDemo", "Stepwick: adaptive steps through a sharp input pulse",    "01", "Stepwick"},
    {"RundelDemo",   "Rundel: an undamped oscillator that keeps its energy",    "01", "Rundel"},
    {"VellocDemo",   "Velloc: stiff kinetics, with Felmark fitting a rate",     "11", "Felmark/Velloc"},
    {"Predator",     "Predator and prey cycles (Lotka-Volterra)",               "01", "Wendrik"},
    {"Orbit2Body",   "Satellite on an elliptic orbit (two bodies)",             "01", "Rundel"},
    {"BookCooling",  "Book: Newton's law of cooling for a cup of coffee",       "01", "Tavrun"},
    {"SIRModel",     "Epidemic spread in an SIR model",                         "01", "Stepwick"},
    {"VanDerPol",    "Van der Pol oscillator, mildly stiff (mu = 5)",           "01", "Velloc"},
    {"StiffChem",    "Stiff kinetics of three species",                         "01", "Velloc"},
    {"Lorenz",       "Lorenz equations: the butterfly attractor",               "01", "Stepwick"},
    {"SpringMass",   "Two masses coupled by three springs",                     "01", "Tavrun"},
    {"RCcircuit",    "Charging an RC circuit through a switch",                 "01", "Wendrik"},
    {"Projectile",   "Projectile with quadratic air drag",                      "01", "Stepwick"},
    {"BookMixing",   "Book: Salt in a brine tank with inflow and outflow",      "01", "Tavrun"},
    {"Rocket",       "Vertical rocket flight with burn-out",                    "01", "Wendrik"},
    {"DrugDose",     "Elimination rate fitted to blood levels",                 "11", "Corvend/Stepwick"},
    {"BatchFit",     "Rate constants of A -> B -> C fitted to batch data",      "11", "Mirrak/Velloc"},
    {"LedgeThrow",   "Throw angle that lands a ball on a ledge (drag)",         "11", "Quillon/Stepwick"},
    {"SteadyState",  "Steady state of a stirred tank reactor",                  "10", "Ambrel"},
    {"BackEuler",    "Implicit Euler steps, each solved by a Find",             "10", "Quillon"},
};

// All 12 rows name two or three solvers. The three "21" rows list their two "10" names before the
// "01" one. CannonAim recurs word for word in the inverse-problem table.
constexpr RawRow kBVPRows[] = {
    {"Shooting",      "Shooting: y'' = -y with y(0) = 0 and y(1) = 1",               "11", "Ambrel/Tavrun"},
    {"BookBeam",      "Book: Deflection of a simply supported beam",                 "11", "Quillon/Stepwick"},
    {"Blasius",       "Blasius boundary layer on a flat plate",                      "11", "Ambrel/Stepwick"},
    {"CannonAim",     "Aim a cannon at a target 800 m away",                         "11", "Quillon/Stepwick"},
    {"HeatFin",       "Temperature along a fin with an insulated tip",               "11", "Quillon/Tavrun"},
    {"Bratu",         "Bratu problem: the lower of its two solutions",               "11", "Nostrel/Velloc"},
    {"Troesch",       "Troesch's problem, a hard shooting case",                     "11", "Nostrel/Velloc"},
    {"Catalyst",      "Reaction and diffusion in a catalyst slab",                   "11", "Ambrel/Velloc"},
    {"OrbitTransfer", "Launch speed that reaches a target radius",                   "11", "Ambrel/Rundel"},
    {"OptFin",        "Fin length with the best heat gain less material cost",       "21", "Grovane/Quillon/Tavrun"},
    {"CannonWall",    "Lowest muzzle speed that clears a ridge and hits the target", "21", "Hestrel/Ambrel/Stepwick"},
    {"BeamStiff",     "Beam stiffness EI fitted to measured sag",                    "21", "Felmark/Quillon/Stepwick"},
};

// Five rows. CannonAim and Trilaterate copy their rows from the boundary-value and algebraic
// tables with identical text.
constexpr RawRow kIPRows[] = {
    {"CrashSite",   "Glide path that ends at a known crash site",        "11", "Hestrel/Stepwick"},
    {"CannonAim",   "Aim a cannon at a target 800 m away",               "11", "Quillon/Stepwick"},
    {"HeatSource",  "Heater power recovered from measured temperatures", "11", "Mirrak/Tavrun"},
    {"Trilaterate", "Locate a transmitter from four range readings",     "10", "Kelpin"},
    {"LeakLocate",  "Locate a pipe leak from pressure readings",         "10", "Dusquin"},
};

constexpr RawRow kPDERows[] = {
    {"HeatRod",   "Heat flow along a rod by the method of lines",    "01", "Tavrun"},
    {"DiffFit",   "Diffusivity fitted to a measured profile",        "11", "Corvend/Stepwick"},
    {"ReactDiff", "Rate constant for a target centre concentration", "11", "Ambrel/Velloc"},
};

// A table of one row still goes through makeTab, where N is deduced as 1.
constexpr RawRow kStatRows[] = {
    {"Variance", "Total variance of a formula by exact partials", "00", ""},
};

// 18 rows in two groups. ^FIND-stmt heads the eleven "10" solver demos, Ambrel to Quillon in
// alphabetical order. ^Initiate-stmt heads the five "01"/"11" ones. The demos shared with the
// algebraic and initial-value tables repeat those tables' text.
constexpr RawRow kSolvRows[] = {
    {"^FIND-stmt",     "Solver Guide",                                            "00", ""},
    {"AmbrelDemo",     "Ambrel: Newton solve of three nonlinear equations",       "10", "Ambrel"},
    {"CorvendDemo",    "Corvend: least-squares fit of a damped sine",             "10", "Corvend"},
    {"DusquinDemo",    "Dusquin: simplex search on a kinked objective",           "10", "Dusquin"},
    {"FelmarkDemo",    "Felmark: quasi-Newton minimum of a curved valley",        "10", "Felmark"},
    {"GrovaneDemo",    "Grovane: one-unknown maximum by golden sections",         "10", "Grovane"},
    {"HestrelDemo",    "Hestrel: constrained minimum inside a disc",              "10", "Hestrel"},
    {"KelpinDemo",     "Kelpin: conjugate gradients on six unknowns",             "10", "Kelpin"},
    {"LomvarDemo",     "Lomvar: penalty method with an equality constraint",      "10", "Lomvar"},
    {"MirrakDemo",     "Mirrak: trust-region fit of a saturating curve",          "10", "Mirrak"},
    {"NostrelDemo",    "Nostrel: root-finding from a poor first guess",           "10", "Nostrel"},
    {"QuillonDemo",    "Quillon: secant root of x = cos(x)",                      "10", "Quillon"},
    {"^Initiate-stmt", "Integration Guide",                                       "00", ""},
    {"TavrunDemo",     "Tavrun: fixed-step run of a mass on a spring and damper", "01", "Tavrun"},
    {"StepwickDemo",   "Stepwick: adaptive steps through a sharp input pulse",    "01", "Stepwick"},
    {"VellocDemo",     "Velloc: stiff kinetics, with Felmark fitting a rate",     "11", "Felmark/Velloc"},
    {"WendrikDemo",    "Wendrik: long multistep run of a decay chain",            "01", "Wendrik"},
    {"RundelDemo",     "Rundel: an undamped oscillator that keeps its energy",    "01", "Rundel"},
};

// Five skeletons, then both guides. Their descriptions match the solvers table, while the
// algebraic table gives ^FIND-stmt the description "'Find' statement Guide".
constexpr RawRow kTempRows[] = {
    {"TmplAlgebra",    "Skeleton: algebraic equations solved by a Find",        "10", "Ambrel"},
    {"TmplBVP",        "Skeleton: boundary-value problem, pick your solvers",   "00", ""},
    {"TmplIVP",        "Skeleton: initial-value problem run by an Initiate",    "01", "Tavrun"},
    {"TmplApp",        "Skeleton: a complete application with data and report", "00", ""},
    {"TmplPDE",        "Skeleton: partial differential equation by lines",      "00", ""},
    {"^FIND-stmt",     "Solver Guide",                                          "00", ""},
    {"^Initiate-stmt", "Integration Guide",                                     "00", ""},
};

// N is deduced from the array reference, so a table's length needs no separate constant, and a row
// added above lengthens its tab with no other change.
template <std::size_t N>
CatalogueTab makeTab(const char* caption, const char* listName, const RawRow (&rows)[N])
{
    // Rows start empty and are filled in below. Every string here is ASCII, so fromUtf8 keeps it
    // as written.
    CatalogueTab tab{QString::fromUtf8(caption), QString::fromUtf8(listName), {}};
    // Reserving exactly N keeps the appends from reallocating. The cast turns the unsigned size_t
    // into Qt's signed size type.
    tab.rows.reserve(qsizetype(N));
    // Rows are appended in table order, and the fields go in the order of RawRow's members.
    for (const RawRow& r : rows)
        tab.rows.append({QString::fromUtf8(r.filename), QString::fromUtf8(r.description),
                         QString::fromUtf8(r.levels), QString::fromUtf8(r.solver)});
    return tab;
}

} // namespace

// The function-local static is built once, on the first call, with initialization that is
// thread-safe under C++11. Later calls skip the eight conversions.
const QList<CatalogueTab>& demoCatalogue()
{
    // Tab index order 0..7, as the browser's tab control holds them.
    static const QList<CatalogueTab> catalogue{
        makeTab("&Algebraic Equations", "ListViewAlg", kAlgRows),
        makeTab("&Initial Value Problems", "ListViewIVP", kIVPRows),
        makeTab("&Boundary Value Problems", "ListViewBVP", kBVPRows),
        makeTab("In&verse Problems", "ListViewIP", kIPRows),
        makeTab("&PDE", "ListViewPDE", kPDERows),
        makeTab("&Statistics", "ListViewStat", kStatRows),
        makeTab("S&olvers", "ListViewSolv", kSolvRows),
        makeTab("&Templates", "ListViewTemp", kTempRows),
    };
    // The reference stays valid for the rest of the program, because the list it names is never
    // rebuilt or changed.
    return catalogue;
}

QString plotStarterDemo()
{
    // This name matches the second row of the algebraic table, and colourStarterDemo's matches the
    // fourth. The first row there, CurveFit3L, is the FeaturedDemo constant.
    return QStringLiteral("PlotStarter");
}

QString colourStarterDemo()
{
    return QStringLiteral("ColourStarter");
}

} // namespace kv
