/*
 * Checks RealSystemInfo and SettingsStore. Version texts are packed into a number, the version and
 * named variables are read from the process environment at each call, dates follow the system
 * locale, and settings land as text values under the current user's registry key for the program
 * and section.
 */
#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "support/EnvGuard.h"
#include "support/TestEnvironment.h"

using namespace kv;
using kv::test::EnvGuard;
using kv::test::TestEnvironment;

TEST(SystemInfo, VersionIsPackedLikeGetVersion)
{
    // Major goes in the low byte and the written minor in the next: "4.10" gives 4 + 10·256 =
    // 0x0A04 and "4.90" gives 90 = 0x5A, so "5.01" and "5.1" both give minor 1. Unreadable text, a
    // minor above 255 and empty text all fall back to 0x0105.
    struct Row { const char* name; QString text; quint32 packed; } rows[] = {
        {"Windows 98", QStringLiteral("4.10"), 0x0A04},
        {"Windows 95", QStringLiteral("4.0"), 0x0004},
        {"Windows Me", QStringLiteral("4.90"), 0x5A04},
        {"Windows XP", QStringLiteral("5.01"), 0x0105},
        {"XP written short", QStringLiteral("5.1"), 0x0105},
        {"unreadable", QStringLiteral("ninety-eight"), 0x0105},
        {"minor out of range", QStringLiteral("4.300"), 0x0105},
        {"empty", QString(), 0x0105},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RealSystemInfo::packVersion(row.text), row.packed);
    }
}

TEST(SystemInfo, VersionAndEnvironmentComeFromTheProcessEnvironment)
{
    RealSystemInfo info(QStringLiteral("C:\\BK-Tools\\KV-Win"));
    {
        // An empty KVWIN_WINVER gives the same 0x0105 fallback.
        EnvGuard winver("KVWIN_WINVER", QByteArray());
        EXPECT_EQ(info.version(), 0x0105u);
    }
    {
        // The same object now reports 4.10, so the variable is read when version is called, not
        // when the object is built.
        EnvGuard winver("KVWIN_WINVER", "4.10");
        EXPECT_EQ(info.version(), 0x0A04u);
    }
    EnvGuard solver("bnk-KV", "c:\\bk-tools\\solvers");
    EXPECT_EQ(info.environment(QStringLiteral("bnk-KV")), QStringLiteral("c:\\bk-tools\\solvers"));
    // A variable that is not set gives an empty string.
    EXPECT_EQ(info.environment(QStringLiteral("KVWIN_SURELY_UNSET")), QString());
    EXPECT_EQ(info.programDirectory(), QStringLiteral("C:\\BK-Tools\\KV-Win"));
}

TEST(SystemInfo, GeneralDateIsShortDateAndLongTime)
{
    RealSystemInfo info({});
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 7));
    // The expected texts are built from the system locale, so the test holds under any regional
    // settings.
    const QLocale locale = QLocale::system();
    EXPECT_EQ(info.shortDate(when.date()), locale.toString(when.date(), QLocale::ShortFormat));
    EXPECT_EQ(info.generalDate(when), locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                                          + locale.toString(when.time(), QLocale::LongFormat));
}

TEST(SettingsStore, KeepsTextsUnderTheVbProgramSettingsKey)
{
    TestEnvironment env;
    EXPECT_EQ(env.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"), QStringLiteral("MainLeft"),
                                QStringLiteral("1000")),
              QStringLiteral("1000"));

    env.settings->save(QStringLiteral("KV-Win"), QStringLiteral("Settings"), QStringLiteral("MainLeft"),
                       QStringLiteral("1234"));

    const QString key = QStringLiteral("Software\\VB and VBA Program Settings\\KV-Win\\Settings");
    EXPECT_EQ(SettingsStore::keyPath(QStringLiteral("KV-Win"), QStringLiteral("Settings")), key);
    EXPECT_EQ(env.registry->value(RootKey::CurrentUser, key, QStringLiteral("MainLeft")),
              RegistryValue::fromText(QStringLiteral("1234")));
    // A new store over the same registry finds the value even with app, section and key names in
    // other letter case.
    SettingsStore fresh(*env.registry);
    EXPECT_EQ(fresh.get(QStringLiteral("kv-win"), QStringLiteral("settings"), QStringLiteral("mainleft")),
              QStringLiteral("1234"));
}
