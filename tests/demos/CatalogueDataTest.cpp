// The shipped catalogue against its fixed shape, and against the demo files
// that the sample installation carries.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "demos/DemoCatalogue.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Root of the demos inside the test installation, built at compile time from
// KVWIN_INSTALLATION_DIR; the stored answers sit in its Answers subfolder.
const QString demoDir = QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all");
const QString answersDir = demoDir + QStringLiteral("/Answers");

bool isGuide(const CatalogueRow& row)
{
    // A row counts as a guide only on an exact, case-sensitive match of its filename with one of
    // the two guide names.
    return row.Filename == FindGuide || row.Filename == InitiateGuide;
}

QString fileOf(const CatalogueRow& row)
{
    // Guides are stored as .txt text and every other row as a .kv program; for example, a row
    // named Orbit maps to Orbit.kv.
    return row.Filename + (isGuide(row) ? QStringLiteral(".txt") : QStringLiteral(".kv"));
}

QByteArray readAll(const QString& path)
{
    // Returns an empty array both for a file that cannot be opened and for an empty file; callers
    // that need content assert that it is non-empty.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// --------------------------------------------------------------- per-tab table

struct GuideAt
{
    int row; // 1-based, catalogue order
    const char* filename;
    const char* description;
};

struct TabCase
{
    const char* name;
    int index;
    const char* caption;
    const char* listName;
    // Expected number of rows on the tab.
    int rows;
    // Expected number of rows for each Levels string, compared as a whole map.
    std::map<QString, int> levels;
    // Guide rows expected on this tab; all other rows must not be guides.
    std::vector<GuideAt> guides;
};

const std::vector<TabCase>& tabCases()
{
    // Expected shape of each tab, where index is the tab's position in demoCatalogue(). Each
    // levels map adds up to the tab's row count, e.g. Algebraic has 34+4+1 = 39. All rows together
    // give 107, and the guide entries give 1+2+2 = 5, matching the whole-catalogue test.
    static const std::vector<TabCase> cases = {
        {"Algebraic", 0, "&Algebraic Equations", "ListViewAlg", 39, {{"10", 34}, {"00", 4}, {"20", 1}},
         {{3, "^FIND-stmt", "'Find' statement Guide"}}},
        {"InitialValue", 1, "&Initial Value Problems", "ListViewIVP", 22, {{"01", 16}, {"11", 4}, {"10", 2}}, {}},
        {"BoundaryValue", 2, "&Boundary Value Problems", "ListViewBVP", 12, {{"11", 9}, {"21", 3}}, {}},
        {"Inverse", 3, "In&verse Problems", "ListViewIP", 5, {{"11", 3}, {"10", 2}}, {}},
        {"PDE", 4, "&PDE", "ListViewPDE", 3, {{"11", 2}, {"01", 1}}, {}},
        {"Statistics", 5, "&Statistics", "ListViewStat", 1, {{"00", 1}}, {}},
        {"Solvers", 6, "S&olvers", "ListViewSolv", 18, {{"10", 11}, {"01", 4}, {"00", 2}, {"11", 1}},
         {{1, "^FIND-stmt", "Solver Guide"}, {13, "^Initiate-stmt", "Integration Guide"}}},
        {"Templates", 7, "&Templates", "ListViewTemp", 7, {{"00", 5}, {"10", 1}, {"01", 1}},
         {{6, "^FIND-stmt", "Solver Guide"}, {7, "^Initiate-stmt", "Integration Guide"}}},
    };
    return cases;
}

class CatalogueDataTab : public ::testing::TestWithParam<TabCase>
{
protected:
    const CatalogueTab& tab() const { return demoCatalogue().at(GetParam().index); }
};

TEST_P(CatalogueDataTab, HasItsCaptionListAndRowCount)
{
    const TabCase& c = GetParam();
    // The catalogue size is asserted first, so a short catalogue fails here with a message rather
    // than through at() in tab().
    ASSERT_EQ(demoCatalogue().size(), 8);
    EXPECT_EQ(tab().caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(tab().listName, QString::fromUtf8(c.listName));
    EXPECT_EQ(tab().rows.size(), c.rows);
}

TEST_P(CatalogueDataTab, HasItsLevelsCounts)
{
    // std::map equality needs both the same keys and the same counts, so an unexpected Levels
    // value also fails the test.
    std::map<QString, int> counted;
    for (const CatalogueRow& row : tab().rows)
        ++counted[row.Levels];
    EXPECT_EQ(counted, GetParam().levels);
}

TEST_P(CatalogueDataTab, HasItsGuideRowsAndNoOthers)
{
    const TabCase& c = GetParam();
    QSet<int> guideRows;
    // Each guide is checked at its 1-based position: its name, description, "00" levels and empty
    // solver.
    for (const GuideAt& g : c.guides) {
        SCOPED_TRACE(g.filename);
        ASSERT_LE(g.row, tab().rows.size());
        const CatalogueRow& row = tab().rows.at(g.row - 1);
        EXPECT_EQ(row.Filename, QString::fromUtf8(g.filename));
        EXPECT_EQ(row.Description, QString::fromUtf8(g.description));
        EXPECT_EQ(row.Levels, QStringLiteral("00"));
        EXPECT_TRUE(row.Solver.isEmpty());
        guideRows.insert(g.row);
    }
    // Every other row must not start with '^', the mark that only guide names carry in this
    // catalogue.
    for (int i = 0; i < tab().rows.size(); ++i) {
        if (!guideRows.contains(i + 1)) {
            EXPECT_FALSE(tab().rows.at(i).Filename.startsWith(QLatin1Char('^'))) << "row " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tabs, CatalogueDataTab, ::testing::ValuesIn(tabCases()),
                         [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ whole catalogue

struct SolverSets
{
    QStringList optimisation; // in Solvers-tab order
    QStringList integration;
};

// The Solvers tab names every solver once: single optimisation solvers after "^FIND-stmt",
// single integration solvers (the last name of each row) after "^Initiate-stmt".
SolverSets solversFromSolversTab()
{
    SolverSets s;
    // Index 6 is the Solvers tab. Rows before the first guide have no group and are skipped. After
    // a guide, each row adds the last name of its Solver field, so a row with "A/B" counts as
    // solver B.
    const QList<CatalogueRow>& rows = demoCatalogue().at(6).rows;
    QStringList* group = nullptr;
    for (const CatalogueRow& row : rows) {
        if (row.Filename == FindGuide)
            group = &s.optimisation;
        else if (row.Filename == InitiateGuide)
            group = &s.integration;
        else if (group)
            group->append(row.Solver.split(QLatin1Char('/')).last());
    }
    return s;
}

TEST(CatalogueData, Has107RowsOfWhichFiveAreGuides)
{
    int rows = 0, guides = 0;
    for (const CatalogueTab& tab : demoCatalogue()) {
        // 107 rows in total, of which five are guides: one on Algebraic and two each on Solvers
        // and Templates.
        rows += tab.rows.size();
        for (const CatalogueRow& row : tab.rows)
            guides += isGuide(row) ? 1 : 0;
    }
    EXPECT_EQ(rows, 107);
    EXPECT_EQ(guides, 5);
}

TEST(CatalogueData, TwelveNamesStandOnTwoTabsAndNinetyDemosInAll)
{
    // Each name is counted once per tab through a set, so tabsOf holds the number of tabs a name
    // appears on. 107 rows minus 5 guides leaves 102 rows, which is 90 distinct demos plus 12 that
    // stand on a second tab.
    QHash<QString, int> tabsOf;
    for (const CatalogueTab& tab : demoCatalogue()) {
        QSet<QString> onThisTab;
        for (const CatalogueRow& row : tab.rows) {
            EXPECT_FALSE(onThisTab.contains(row.Filename)) << qPrintable(row.Filename) << " twice on "
                                                          << qPrintable(tab.listName);
            onThisTab.insert(row.Filename);
        }
        for (const QString& name : onThisTab)
            ++tabsOf[name];
    }
    int onTwo = 0, demos = 0;
    for (auto it = tabsOf.cbegin(); it != tabsOf.cend(); ++it) {
        if (it.key() == FindGuide || it.key() == InitiateGuide)
            continue;
        ++demos;
        EXPECT_LE(it.value(), 2) << qPrintable(it.key());
        onTwo += it.value() == 2 ? 1 : 0;
    }
    EXPECT_EQ(onTwo, 12);
    EXPECT_EQ(demos, 90);
    // The Find guide appears on three tabs (Algebraic, Solvers, Templates) and the Initiate guide
    // on two.
    EXPECT_EQ(tabsOf.value(FindGuide), 3);
    EXPECT_EQ(tabsOf.value(InitiateGuide), 2);
}

TEST(CatalogueData, ANameOnTwoTabsIsTheSameRowOnBoth)
{
    // The first row seen for a name is the reference, and any later row with that name must match
    // it field by field.
    QHash<QString, CatalogueRow> first;
    for (const CatalogueTab& tab : demoCatalogue()) {
        for (const CatalogueRow& row : tab.rows) {
            if (isGuide(row))
                continue;
            auto it = first.constFind(row.Filename);
            if (it == first.cend()) {
                first.insert(row.Filename, row);
                continue;
            }
            SCOPED_TRACE(row.Filename.toStdString());
            EXPECT_EQ(row.Description, it->Description);
            EXPECT_EQ(row.Levels, it->Levels);
            EXPECT_EQ(row.Solver, it->Solver);
        }
    }
}

TEST(CatalogueData, EveryRowKeepsTheFieldRules)
{
    // Only these six Levels strings are allowed; the ASSERT stops a row with any other value
    // before its digits are read.
    static const QSet<QString> levels{"00", "01", "10", "11", "20", "21"};
    const SolverSets solvers = solversFromSolversTab();
    for (const CatalogueTab& tab : demoCatalogue()) {
        for (const CatalogueRow& row : tab.rows) {
            SCOPED_TRACE((tab.listName + QLatin1Char(' ') + row.Filename).toStdString());
            EXPECT_GE(row.Filename.size(), 1);
            EXPECT_LE(row.Filename.size(), 20);
            EXPECT_FALSE(row.Filename.contains(QLatin1Char(' ')));
            EXPECT_FALSE(row.Description.isEmpty());
            EXPECT_LE(row.Description.size(), 62);
            ASSERT_TRUE(levels.contains(row.Levels)) << qPrintable(row.Levels);

            // "Levels" digits: nested Find levels, then nested Initiate levels. The Solver
            // field names one solver per level, optimisation solvers first.
            const int finds = row.Levels.at(0).digitValue();
            const int initiates = row.Levels.at(1).digitValue();
            // A "00" row uses no solver, so its Solver field must be empty.
            if (finds + initiates == 0) {
                EXPECT_TRUE(row.Solver.isEmpty());
                continue;
            }
            const QStringList names = row.Solver.split(QLatin1Char('/'));
            ASSERT_GE(names.size(), 1);
            // At most three names, matching the highest allowed levels "21".
            ASSERT_LE(names.size(), 3);
            // The name count must equal the digit sum; for example, levels "11" needs two names,
            // the first from the optimisation set and the second from the integration set.
            ASSERT_EQ(names.size(), finds + initiates) << qPrintable(row.Solver);
            for (int i = 0; i < names.size(); ++i) {
                const QStringList& expected = i < finds ? solvers.optimisation : solvers.integration;
                EXPECT_TRUE(expected.contains(names.at(i))) << qPrintable(names.at(i));
            }
        }
    }
}

TEST(CatalogueData, SomeRowsReCreateTextbookExamples)
{
    int books = 0;
    for (const CatalogueTab& tab : demoCatalogue())
        for (const CatalogueRow& row : tab.rows)
            books += row.Description.startsWith(QStringLiteral("Book: ")) ? 1 : 0;
    // Counts rows whose description starts with "Book: " exactly; the prefix is case-sensitive.
    EXPECT_GE(books, 3);
}

TEST(CatalogueData, FeaturedDemoLeadsTheAlgebraicTabAndALongerNameFollows)
{
    const QList<CatalogueRow>& alg = demoCatalogue().at(0).rows;
    ASSERT_FALSE(alg.isEmpty());
    // The featured demo must lead the Algebraic tab, and another name there must start with it, so
    // prefix matching of the featured name has a real case in the catalogue.
    EXPECT_EQ(alg.first().Filename, FeaturedDemo);
    bool longerName = false;
    for (const CatalogueRow& row : alg)
        longerName = longerName || (row.Filename.startsWith(FeaturedDemo) && row.Filename != FeaturedDemo);
    EXPECT_TRUE(longerName);
}

TEST(CatalogueData, StarterDemosAreTwoDifferentAlgebraicDemos)
{
    QSet<QString> alg;
    for (const CatalogueRow& row : demoCatalogue().at(0).rows)
        alg.insert(row.Filename);
    EXPECT_TRUE(alg.contains(plotStarterDemo())) << qPrintable(plotStarterDemo());
    EXPECT_TRUE(alg.contains(colourStarterDemo())) << qPrintable(colourStarterDemo());
    // Both starter demos must be Algebraic rows, and they must differ from each other.
    EXPECT_NE(plotStarterDemo(), colourStarterDemo());
}

TEST(CatalogueData, SolversTabShowsEachSolverOnceInItsGroup)
{
    // Solvers tab layout: row 0 is the Find guide, rows 1 to 11 hold eleven distinct single
    // optimisation solvers with levels "10", row 12 is the Initiate guide, and rows 13 to 17 hold
    // five distinct integration solvers.
    const QList<CatalogueRow>& rows = demoCatalogue().at(6).rows;
    ASSERT_EQ(rows.size(), 18);
    ASSERT_EQ(rows.at(0).Filename, FindGuide);
    ASSERT_EQ(rows.at(12).Filename, InitiateGuide);

    QSet<QString> optimisation;
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(rows.at(i).Filename.toStdString());
        EXPECT_EQ(rows.at(i).Levels, QStringLiteral("10"));
        EXPECT_FALSE(rows.at(i).Solver.contains(QLatin1Char('/')));
        optimisation.insert(rows.at(i).Solver);
    }
    EXPECT_EQ(optimisation.size(), 11);

    QSet<QString> integration;
    for (int i = 13; i <= 17; ++i) {
        SCOPED_TRACE(rows.at(i).Filename.toStdString());
        // Integration rows may carry an optimisation solver in front as well, so only the second
        // Levels digit and the last solver name are checked.
        EXPECT_EQ(rows.at(i).Levels.at(1), QLatin1Char('1'));
        integration.insert(rows.at(i).Solver.split(QLatin1Char('/')).last());
    }
    EXPECT_EQ(integration.size(), 5);
    // No solver name may belong to both groups.
    EXPECT_TRUE((optimisation & integration).isEmpty());
}

// ------------------------------------------------------------------ files on disk

TEST(CatalogueDataFiles, EveryRowHasItsFileAndEveryCodeFileARow)
{
    // A two-way check: every catalogued row has its file, and every .kv or .txt file on disk
    // belongs to some row.
    QSet<QString> catalogued;
    for (const CatalogueTab& tab : demoCatalogue()) {
        for (const CatalogueRow& row : tab.rows) {
            catalogued.insert(fileOf(row));
            EXPECT_TRUE(QFileInfo(demoDir + QLatin1Char('/') + fileOf(row)).isFile()) << qPrintable(fileOf(row));
        }
    }
    const QStringList onDisk = QDir(demoDir).entryList({QStringLiteral("*.kv"), QStringLiteral("*.txt")}, QDir::Files);
    for (const QString& name : onDisk)
        EXPECT_TRUE(catalogued.contains(name)) << qPrintable(name) << " is in no tab";
}

// Windows-1252 leaves five byte values unassigned; text files also carry no control
// characters but tab, and every line ends in CR LF.
void expectAnsiCrLf(const QString& path)
{
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(path);
    EXPECT_TRUE(bytes.endsWith("\r\n")) << qPrintable(path);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        // Each CR must be followed by LF and each LF preceded by CR. Together with the endsWith
        // check, this means every line, the last included, ends in CR LF.
        if (b == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes.at(i + 1) == '\n') << qPrintable(path) << ": lone CR at " << i;
        } else if (b == '\n') {
            ASSERT_TRUE(i > 0 && bytes.at(i - 1) == '\r') << qPrintable(path) << ": bare LF at " << i;
        } else {
            // Tab is the only byte below 0x20 allowed outside line ends.
            ASSERT_FALSE(b < 0x20 && b != '\t') << qPrintable(path) << ": control byte at " << i;
            ASSERT_FALSE(b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
                << qPrintable(path) << ": byte " << int(b) << " is not Windows-1252";
        }
    }
}

TEST(CatalogueDataFiles, CodeFilesAndGuidesAreWindows1252WithCrLf)
{
    const QStringList files = QDir(demoDir).entryList({QStringLiteral("*.kv"), QStringLiteral("*.txt")}, QDir::Files);
    // 92 files, because each guide is one file however many tabs list it.
    ASSERT_EQ(files.size(), 92); // 90 demos and the two guides
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        expectAnsiCrLf(demoDir + QLatin1Char('/') + name);
    }
}

TEST(CatalogueDataFiles, StoredAnswersAreWindows1252WithCrLf)
{
    const QStringList files =
        QDir(answersDir).entryList({QStringLiteral("*.out"), QStringLiteral("*.plt")}, QDir::Files);
    // An empty Answers folder would make the loop below pass vacuously, so at least one file is
    // required.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        expectAnsiCrLf(answersDir + QLatin1Char('/') + name);
    }
}

TEST(CatalogueDataFiles, GuidesNameEverySolverOfTheirStatement)
{
    const SolverSets solvers = solversFromSolversTab();
    // Guides are read as raw bytes, and solver names are compared through toLatin1.
    const QByteArray find = readAll(demoDir + QStringLiteral("/^FIND-stmt.txt"));
    const QByteArray initiate = readAll(demoDir + QStringLiteral("/^Initiate-stmt.txt"));
    for (const QString& s : solvers.optimisation)
        EXPECT_TRUE(find.contains(s.toLatin1())) << qPrintable(s);
    for (const QString& s : solvers.integration)
        EXPECT_TRUE(initiate.contains(s.toLatin1())) << qPrintable(s);
}

TEST(CatalogueDataFiles, AnswersCoverEveryBranchOfViewAnswer)
{
    // Tests for a file named after the demo with the given extension in the Answers folder.
    auto has = [](const QString& base, const char* ext) {
        return QFileInfo(answersDir + QLatin1Char('/') + base + QLatin1String(ext)).isFile();
    };
    QSet<QString> demos;
    for (const CatalogueTab& tab : demoCatalogue())
        for (const CatalogueRow& row : tab.rows)
            if (!isGuide(row))
                demos.insert(row.Filename);

    // outs counts demos with a stored .out, and the flags record that each case handled by the
    // view code occurs at least once: .out with both .gif and .plt, with only one of them, with
    // neither, and a demo with no .out at all.
    int outs = 0;
    bool gifAndPlt = false, pltOnly = false, gifOnly = false, noPlot = false, noOut = false;
    for (const QString& d : demos) {
        const bool out = has(d, ".out"), gif = has(d, ".gif"), plt = has(d, ".plt");
        outs += out ? 1 : 0;
        noOut = noOut || !out;
        if (!out)
            continue;
        gifAndPlt = gifAndPlt || (gif && plt);
        pltOnly = pltOnly || (!gif && plt);
        gifOnly = gifOnly || (gif && !plt);
        noPlot = noPlot || (!gif && !plt);
    }
    EXPECT_GE(outs, 70);
    EXPECT_TRUE(gifAndPlt && pltOnly && gifOnly && noPlot && noOut);
    EXPECT_TRUE(has(FeaturedDemo, ".out") && has(FeaturedDemo, ".gif") && has(FeaturedDemo, ".plt"));
    EXPECT_FALSE(has(FindGuide, ".out"));
    EXPECT_FALSE(has(InitiateGuide, ".out"));

    // Every stored answer belongs to a catalogued demo.
    for (const QFileInfo& f : QDir(answersDir).entryInfoList(QDir::Files))
        EXPECT_TRUE(demos.contains(f.completeBaseName())) << qPrintable(f.fileName());
}

} // namespace
} // namespace kv
