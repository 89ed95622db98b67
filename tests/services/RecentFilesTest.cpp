/*
 * Tests the recent-file list kept in the settings store. Entries are newest first, re-adding a
 * file under any case moves it to the top in its new spelling, and at most Limit entries stay.
 * Each change is written at once to RecentFileN values under KV-Win/Settings unless saves are
 * held; held changes are written on release or when the list is destroyed. A new store over the
 * same files reads the list back.
 */
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "services/RecentFiles.h"
#include "support/TestEnvironment.h"

namespace kv::test {
namespace {

QString file(int n)
{
    return QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\model%1.kv").arg(n);
}

TEST(RecentFiles, NewestFirstDuplicatesMoveUpAndEightAreKept)
{
    TestEnvironment env;
    RecentFiles recent(*env.settings);
    EXPECT_TRUE(recent.files().isEmpty());

    recent.add(file(1));
    recent.add(file(2));
    recent.add(file(3));
    EXPECT_EQ(recent.files(), (QStringList{file(3), file(2), file(1)}));

    // DOS names ignore case: the same file in other letters moves to the top as given.
    recent.add(file(1).toUpper());
    EXPECT_EQ(recent.files(), (QStringList{file(1).toUpper(), file(3), file(2)}));

    // Nine more adds bring twelve distinct files; keeping Limit of them leaves model12 down to
    // model5, which makes Limit 8.
    for (int n = 4; n <= 12; ++n)
        recent.add(file(n));
    ASSERT_EQ(recent.files().size(), RecentFiles::Limit);
    EXPECT_EQ(recent.files().first(), file(12));
    EXPECT_EQ(recent.files().last(), file(5));

    // Removal also ignores case.
    recent.remove(file(8).toLower());
    EXPECT_FALSE(recent.files().contains(file(8), Qt::CaseInsensitive));
    EXPECT_EQ(recent.files().size(), RecentFiles::Limit - 1);
}

TEST(RecentFiles, KeptInTheSettingsStoreBesideThePlacement)
{
    TestEnvironment env;
    {
        RecentFiles recent(*env.settings);
        recent.add(file(1));
        recent.add(file(2));
    }
    EXPECT_EQ(env.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"), QStringLiteral("RecentFile1")), file(2));
    EXPECT_EQ(env.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"), QStringLiteral("RecentFile2")), file(1));

    // A new program run (a new store over the same files) reads them back.
    RegistryStore registry(env.prefix());
    SettingsStore settings(registry);
    RecentFiles again(settings);
    EXPECT_EQ(again.files(), (QStringList{file(2), file(1)}));
    again.remove(file(2));
    // The third list shows the removal was already saved.
    RecentFiles third(settings);
    EXPECT_EQ(third.files(), (QStringList{file(1)}));
}

TEST(RecentFiles, HeldChangesAreWrittenOnceReleasedOrAtTheEnd)
{
    TestEnvironment env;
    auto stored = [&](int slot) {
        return env.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"),
                                 QStringLiteral("RecentFile%1").arg(slot));
    };
    {
        RecentFiles recent(*env.settings);
        recent.add(file(1));
        recent.holdSaves();
        recent.add(file(2));
        recent.add(file(3));
        recent.remove(file(1));
        EXPECT_EQ(recent.files(), (QStringList{file(3), file(2)}));
        // While held, the store still shows the state from before holdSaves.
        EXPECT_EQ(stored(1), file(1));
        EXPECT_EQ(stored(2), QString());

        recent.releaseSaves();
        EXPECT_EQ(stored(1), file(3));
        EXPECT_EQ(stored(2), file(2));
        // Release writes the whole current list, and slots past its end read as empty.
        EXPECT_EQ(stored(3), QString());

        // Held again and never released: nothing is lost when the list goes.
        recent.holdSaves();
        recent.add(file(4));
        EXPECT_EQ(stored(1), file(3));
    }
    // Destruction wrote the held add, shifting the earlier entries down one slot.
    EXPECT_EQ(stored(1), file(4));
    EXPECT_EQ(stored(2), file(3));
    EXPECT_EQ(stored(3), file(2));
}

} // namespace
} // namespace kv::test
