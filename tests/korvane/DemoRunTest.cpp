// Every shipped demo runs to its normal end.

#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <set>

namespace {

QString demoDir() { return QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all"); }

std::string readDemo(const QString &name)
{
    QFile f(demoDir() + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll().toStdString();
}

korvane::RunSettings settings(const std::string &path)
{
    korvane::RunSettings s;
    s.programPath = path;
    // The program's own time limit: these check answers, not speed (a checking build on a
    // busy machine runs several times slower); the test timeout catches a hang.
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    return s;
}

class DemoRun : public ::testing::TestWithParam<std::string> {};

// Demos whose solver does not yet find the answer from the demo's first guess: they
// run to their end and say so. When one converges, take it off this list.
const std::set<std::string> kNotConverging = {};

TEST_P(DemoRun, RunsToItsNormalEnd)
{
    const std::string name = GetParam();
    const korvane::RunOutcome o = korvane::runProgram(readDemo(QString::fromStdString(name + ".kv")), settings(name + ".kv"));
    EXPECT_TRUE(o.errors.empty()) << o.text;
    if (kNotConverging.count(name)) {
        EXPECT_EQ(o.status, korvane::RunOutcome::Status::NotConverged) << o.text;
        EXPECT_NE(o.text.find(" End of " + name + "; a Find did not converge (see above).\r\n"), std::string::npos)
            << o.text;
        return;
    }
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
    EXPECT_NE(o.text.find(" Normal end of " + name + ".\r\n"), std::string::npos) << o.text;
}

std::vector<std::string> demos()
{
    std::vector<std::string> out;
    for (const QString &f : QDir(demoDir()).entryList({QStringLiteral("*.kv")}, QDir::Files, QDir::Name))
        out.push_back(f.chopped(3).toStdString());
    return out;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DemoRun, ::testing::ValuesIn(demos()),
                         [](const auto &info) { return info.param; });

} // namespace
