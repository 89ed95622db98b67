#include <gtest/gtest.h>

#include "platform/Dialogs.h"

using namespace kv;

TEST(QtDialogService, FilterPatternsAreWidenedToAnyCase)
{
    EXPECT_EQ(QtDialogService::qtNameFilters(QStringLiteral("Korvane (*.kv)|*.kv|All files (*.*)|*.*")),
              (QStringList{QStringLiteral("Korvane (*.kv) (*.[kK][vV])"), QStringLiteral("All files (*.*) (*.*)")}));
    EXPECT_EQ(QtDialogService::qtNameFilters(QStringLiteral("Output|*.out;*.txt")),
              QStringList{QStringLiteral("Output (*.[oO][uU][tT] *.[tT][xX][tT])")});
    EXPECT_EQ(QtDialogService::qtNameFilters(QString()), QStringList());
}
