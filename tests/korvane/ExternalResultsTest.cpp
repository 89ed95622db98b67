// The demos whose answers are known outside this project, against the published digits.

#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string demoText(const char *name)
{
    QFile f(QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all/") + QLatin1String(name) +
            QStringLiteral(".kv"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

korvane::RunOutcome run(const std::string &source)
{
    korvane::RunSettings s;
    s.programPath = "x.kv";
    // The program's own time limit: these check answers, not speed (a checking build on a
    // busy machine runs several times slower); the test timeout catches a hang.
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    korvane::RunOutcome o = korvane::runProgram(source, s);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
    return o;
}

struct Known {
    const char *demo;
    const char *value;
    double expected;
    double tolerance;
};

class PublishedValue : public ::testing::TestWithParam<Known> {};

TEST_P(PublishedValue, IsReproduced)
{
    const Known &k = GetParam();
    const korvane::RunOutcome o = run(demoText(k.demo));
    ASSERT_TRUE(o.values.count(k.value)) << o.text;
    EXPECT_NEAR(o.values.at(k.value), k.expected, k.tolerance) << o.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PublishedValue,
    ::testing::Values(
        // Blasius boundary layer: wall shear f''(0) = 0.332057 (Howarth's tabulation);
        // the demo's far boundary at eta = 8 moves the sixth digit by 2e-6.
        Known{"Blasius", "s", 0.332057, 3e-6},
        // Kepler's equation E - e sin E = M is met to rounding: residual below 1e-12.
        Known{"Kepler", "r", 0.0, 1e-12},
        // Rosenbrock's banana function has its one minimum at (1, 1), value 0.
        Known{"Rosenbrock", "x", 1.0, 1e-6}, Known{"Rosenbrock", "y", 1.0, 1e-6},
        // Troesch's problem, lambda = 1: y'(0) = 0.8452027 (the standard test value).
        Known{"Troesch", "s", 0.8452027, 1e-5},
        // Bratu's problem, lambda = 1, lower branch, in closed form
        // y = -2 ln(cosh((x - 1/2) theta/2)/cosh(theta/4)), theta = sqrt(2) cosh(theta/4):
        // y'(0) = theta tanh(theta/4) = 0.5493527, y(1/2) = 2 ln cosh(theta/4) = 0.1405392.
        Known{"Bratu", "s", 0.5493527, 1e-5}, Known{"Bratu", "yMid", 0.1405392, 1e-5},
        // Shooting y'' = -y, y(0) = 0, y(1) = 1: y'(0) = 1/sin(1) exactly.
        Known{"Shooting", "s", 1.0 / std::sin(1.0), 1e-8},
        // The last line of the unit table: 100 degrees C is 212 F; F runs -40..160.
        Known{"Units", "F", 160.0, 0.0},
        // y = x^2 - 1 on x^2/4 + y^2 = 1: with u = x^2, u/4 + (u - 1)^2 = 1 gives
        // u = 7/4, so the right crossing is x = sqrt(7)/2, y = 3/4 (worked out by hand).
        Known{"Intersect", "x", std::sqrt(7.0) / 2, 1e-10}, Known{"Intersect", "y", 0.75, 1e-10}),
    [](const auto &info) { return std::string(info.param.demo) + "_" + info.param.value; });

// Van der Pol's limit cycle for mu = 5 has the period 11.6122 (found by the relaxation
// oscillation's classical numerical tables; reproduced independently to 1e-6).
// Blasius with the far boundary at eta = 12, where the finite domain no longer shows.
TEST(ExternalResults, BlasiusFarOut)
{
    std::string text = demoText("Blasius");
    const std::size_t at = text.find("Step 0.02 To 8");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 14, "Step 0.02 To 12");
    EXPECT_NEAR(run(text).values.at("s"), 0.3320573, 5e-7);
}

TEST(ExternalResults, VanDerPolPeriod)
{
    const korvane::RunOutcome o =
        run("Global all\nProblem P\n  Parameter mu = 5\n  x = 2 ; v = 0 ; t = 0\n"
            "  Initiate Velloc For Osc Equations x, v Of t Step 0.002 To 60\n  Plot t, x\nEnd Problem\n"
            "Model Osc\n  Equations\n    x' = v\n    v' = mu*(1 - x**2)*v - x\n  End Equations\nEnd Model\n");
    ASSERT_EQ(o.plots.size(), 1u);
    std::vector<double> ups;
    const auto &rows = o.plots[0].rows;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1][1] < 0 && rows[i][1] >= 0)
            ups.push_back(rows[i - 1][0] + (rows[i][0] - rows[i - 1][0]) * (-rows[i - 1][1]) / (rows[i][1] - rows[i - 1][1]));
    ASSERT_GE(ups.size(), 4u);
    EXPECT_NEAR(ups.back() - ups[ups.size() - 2], 11.6122, 2e-3);
}

// The glide path in closed form: with psi = psi0 + w t the plane is at
//   x = V/w (sin(psi0 + w T) - sin psi0) + wind T,  y = V/w (cos psi0 - cos(psi0 + w T))
// after T = h0/sink. The heading and turn rate the demo finds must put it on the wreck,
// inside the allowed turn rates.
TEST(ExternalResults, CrashSiteGlidePathEndsAtTheWreck)
{
    const korvane::RunOutcome o = run(demoText("CrashSite"));
    const double V = 60, sink = 5, h0 = 1500, wind = -6, xC = -7400, yC = 14900;
    const double T = h0 / sink;
    const double psi0 = o.values.at("psi0"), w = o.values.at("w");
    ASSERT_GT(std::fabs(w), 1e-9) << o.text;
    EXPECT_LE(std::fabs(w), 0.02);
    const double x = V / w * (std::sin(psi0 + w * T) - std::sin(psi0)) + wind * T;
    const double y = V / w * (std::cos(psi0) - std::cos(psi0 + w * T));
    EXPECT_LT(std::hypot(x - xC, y - yC), 1e-3) << o.text;
    EXPECT_NE(o.text.find(" Hestrel converged in "), std::string::npos) << o.text;
}

// The lightest truss in closed form: at the stress limit Area = P L / (2 h sMax), so
// Weight = rho P (s^2 + h^2) / (h sMax), least at h = s: Area = 2.357e-4 m^2, Weight = 5.2333 kg.
// A bar of negative area must not pass for the optimum.
TEST(ExternalResults, Truss2BarIsTheLightestTrussAtTheStressLimit)
{
    const korvane::RunOutcome o = run(demoText("Truss2Bar"));
    EXPECT_NEAR(o.values.at("h"), 1.0, 1e-4) << o.text;
    EXPECT_NEAR(o.values.at("Area"), 50.0e3 * std::sqrt(2.0) / (2 * 150.0e6), 1e-8) << o.text;
    EXPECT_NEAR(o.values.at("Weight"), 7850 * 50.0e3 * 2 / 150.0e6, 1e-4) << o.text;
    EXPECT_NE(o.text.find(" Hestrel converged in "), std::string::npos) << o.text;
}

// A symplectic step keeps the energy of a Kepler orbit: a circular orbit (GM = 1,
// r = 1, period 2 pi) over 100 periods drifts by less than 1e-6.
TEST(ExternalResults, RundelKeepsTheEnergyOfAnOrbit)
{
    const korvane::RunOutcome o =
        run("Global all\nProblem P\n  x = 1 ; y = 0 ; vx = 0 ; vy = 1 ; t = 0\n"
            "  Initiate Rundel For Gravity Equations x, y, vx, vy Of t Step 0.002 To 200*pi\n"
            "  Plot t, E\nEnd Problem\n"
            "Model Gravity\n  r = sqrt(x**2 + y**2)\n  Equations\n    x' = vx\n    y' = vy\n"
            "    vx' = -x/r**3\n    vy' = -y/r**3\n  End Equations\n  E = 0.5*(vx**2 + vy**2) - 1/sqrt(x**2 + y**2)\n"
            "End Model\n");
    ASSERT_EQ(o.plots.size(), 1u);
    double worst = 0;
    for (const auto &row : o.plots[0].rows)
        worst = std::max(worst, std::fabs(row[1] + 0.5));
    EXPECT_LT(worst, 1e-6);
}

// The stiff demo's equations with Robertson's rate constants (0.04, 1e4, 3e7), the
// classic stiff test: at t = 40, y1 = 0.7158271, y2 = 9.185535e-6, y3 = 0.2841637
// (reference values of the stiff test-set literature). Velloc gets there in a few
// hundred steps of at most 0.5; Tavrun fails at that step and needs 80000 of 0.0005.
TEST(ExternalResults, StiffDemoTakesFarFewerStepsWithVelloc)
{
    std::string text = demoText("StiffChem");
    auto replace = [&](const std::string &from, const std::string &to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("k1 = 0.04, k2 = 10, k3 = 300", "k1 = 0.04, k2 = 1e4, k3 = 3e7");
    replace("Step 0.005 To 40", "Step 0.5 To 40");
    const korvane::RunOutcome implicitRun = run(text);
    EXPECT_NEAR(implicitRun.values.at("y1"), 0.7158271, 1e-6);
    EXPECT_NEAR(implicitRun.values.at("y2"), 9.185535e-6, 1e-10);
    EXPECT_NEAR(implicitRun.values.at("y3"), 0.2841637, 1e-6);

    replace("Initiate Velloc", "Initiate Tavrun");
    korvane::RunSettings s;
    s.programPath = "x.kv";
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    EXPECT_EQ(korvane::runProgram(text, s).status, korvane::RunOutcome::Status::RunError);

    replace("Step 0.5 To 40", "Step 0.0005 To 40");
    const korvane::RunOutcome explicitRun = run(text);
    EXPECT_NEAR(explicitRun.values.at("y1"), 0.7158271, 1e-6);
    EXPECT_GT(implicitRun.lastSteps, 0);
    EXPECT_LT(implicitRun.lastSteps * 50, explicitRun.lastSteps)
        << implicitRun.lastSteps << " against " << explicitRun.lastSteps;
}

} // namespace
