#include "PlotsTestSupport.h"

#include <QSet>
#include <cmath>

#include "plots/PlotView.h"
#include "plots/PltReader.h"

namespace kv::plots {
namespace {

// A file as the viewer reads it, and what the axes must show: at least the given span
// and not much more, so no sane value is squeezed into a corner.
struct AutoscaleRow
{
    const char* name;
    QByteArray file;
    QCPRange x;
    QCPRange y;
    QString note;
};

void PrintTo(const AutoscaleRow& row, std::ostream* os)
{
    *os << row.name;
}

class AutoscaleTable : public ::testing::TestWithParam<AutoscaleRow>
{
};

TEST_P(AutoscaleTable, AxesHoldTheFiniteValuesAndTheRestIsNamed)
{
    const AutoscaleRow& row = GetParam();
    const PltReadResult read = readPlt(row.file);
    ASSERT_TRUE(read.usable()) << read.fatal.toStdString();
    PlotView view;
    view.resize(800, 600);
    view.setTable(read.table, QStringLiteral("T"));

    const QCPRange x = view.xAxis->range();
    const QCPRange y = view.yAxis->range();
    EXPECT_LE(x.lower, row.x.lower) << x.lower << " " << x.upper;
    EXPECT_GE(x.upper, row.x.upper) << x.lower << " " << x.upper;
    EXPECT_LE(x.size(), 1.2 * row.x.size()) << x.lower << " " << x.upper;
    EXPECT_LE(y.lower, row.y.lower) << y.lower << " " << y.upper;
    EXPECT_GE(y.upper, row.y.upper) << y.lower << " " << y.upper;
    EXPECT_LE(y.size(), 1.2 * row.y.size()) << y.lower << " " << y.upper;
    EXPECT_EQ(view.specialValuesNote(), row.note);

    // Home after a zoom gives the same ranges again.
    view.xAxis->scaleRange(0.1);
    view.yAxis->moveRange(7);
    view.showAll();
    EXPECT_EQ(view.xAxis->range(), x);
    EXPECT_EQ(view.yAxis->range(), y);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AutoscaleTable,
    ::testing::Values(
        AutoscaleRow{"InfinityAtTheEnd", "t y\n0 0\n1 50\n2 100\n3 inf\n", {0, 3}, {0, 100},
                     "Not drawn, marked at the edge: y 1 infinite"},
        AutoscaleRow{"MinusInfinity", "t y\n0 -5\n1 5\n2 -inf\n", {0, 2}, {-5, 5},
                     "Not drawn, marked at the edge: y 1 infinite"},
        AutoscaleRow{"NaNIsAGap", "t y\n0 1\n1 nan\n2 3\n", {0, 2}, {1, 3}, "Not drawn, marked at the edge: y 1 missing"},
        AutoscaleRow{"NearTheLargestDouble", "t y\n0 1\n1 1e300\n2 3\n", {0, 2}, {1, 3},
                     "Not drawn, marked at the edge: y 1 too large"},
        AutoscaleRow{"BlowUpBesideASaneCurve", "t a b\n0 0 1\n1 1e300 2\n2 inf 3\n3 -1e308 4\n", {0, 3}, {0, 4},
                     "Not drawn, marked at the edge: a 1 infinite, 2 too large"},
        AutoscaleRow{"UnderflowIsZero", "t y\n0 1e-400\n1 2\n", {0, 1}, {0, 2}, ""},
        AutoscaleRow{"InfiniteX", "t y\n0 1\n1 2\ninf 3\n", {0, 1}, {1, 2}, "Not drawn, marked at the edge: t 1 infinite"},
        AutoscaleRow{"DecimalCommas", "t;y\n0;1,5\n2;2,5\n", {0, 2}, {1.5, 2.5}, ""},
        AutoscaleRow{"APathThatBlowsUp", "x z\n0 0\n2 1\n1 2\n1 inf\n", {0, 2}, {0, 2},
                     "Not drawn, marked at the edge: z 1 infinite"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of many columns: every curve is drawn and can be reached, no two of the first
// 160 look alike, and neither the legend nor the axis label tries to name them all.
TEST(WideTable, EveryCurveIsDrawnAndTold)
{
    PlotTable t;
    t.names.append(QStringLiteral("t"));
    t.columns.push_back({0, 1, 2});
    for (int c = 1; c <= 200; ++c) {
        t.names.append(QStringLiteral("y%1").arg(c));
        t.columns.push_back({0, double(c), double(2 * c)});
    }
    PlotView view;
    view.resize(900, 700);
    view.setTable(t, QString());
    ASSERT_EQ(view.curveCount(), 200);
    EXPECT_EQ(view.curveName(199), QStringLiteral("y200"));
    EXPECT_TRUE(view.isCurveVisible(199));

    QSet<QString> looks;
    for (int c = 0; c < 160; ++c) {
        const CurveStyle s = view.curve(c)->style();
        looks.insert(QStringLiteral("%1 %2 %3").arg(s.colour.name()).arg(int(s.line)).arg(int(s.marker)));
    }
    EXPECT_EQ(looks.size(), 160);
    // The ninth curve is not the first again.
    EXPECT_NE(view.curve(8)->style(), view.curve(0)->style());

    EXPECT_FALSE(view.legend->visible());
    EXPECT_EQ(view.yAxis->label(), QStringLiteral("y1, ..., y200 (200 curves)"));
    // Every curve is in view.
    EXPECT_GE(view.yAxis->range().upper, 400);

    // Asked for, the legend shows; outside the plot it takes room of its own beside it.
    view.setLegendPlace(LegendPlace::Outside);
    view.replot();
    EXPECT_TRUE(view.legend->visible());
    EXPECT_GE(view.legendRect().left(), view.axisRect()->rect().right());
}

} // namespace
} // namespace kv::plots
