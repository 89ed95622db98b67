#pragma once

#include <QList>
#include <QString>

namespace kv {

// One demo of the catalogue: Filename (base name in the demo folder, no extension;
// "^" marks a guide), Description, Levels (two digits), Solver (names joined by "/").
struct CatalogueRow
{
    QString Filename;
    QString Description;
    QString Levels;
    QString Solver;
};

struct CatalogueTab
{
    QString caption;  // with its accelerator, e.g. "&Algebraic Equations"
    QString listName; // ListViewAlg ...
    QList<CatalogueRow> rows; // catalogue order
};

// The shipped catalogue, tabs in tab index order 0..7 (Algebraic Equations ... Templates).
const QList<CatalogueTab>& demoCatalogue();

// The first row of the Algebraic Equations tab.
inline const QString FeaturedDemo = QStringLiteral("CurveFit3L");
inline const QString FindGuide = QStringLiteral("^FIND-stmt");
inline const QString InitiateGuide = QStringLiteral("^Initiate-stmt");

// The two reference starter demos named on the Algebraic Equations tab.
QString plotStarterDemo();
QString colourStarterDemo();

} // namespace kv
