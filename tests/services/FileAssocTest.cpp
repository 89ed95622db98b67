/*
 * Tests the file association helpers against a file-backed simulated registry. CreateAssociation
 * writes under the classes root: the dotted extension's default value names the type, the type's
 * default value holds its description, shell\open\command holds the quoted program path followed
 * by %1, and DefaultIcon appears only when an icon file is given. GetAssociation reads an
 * extension's type back, and ReadRegistryValue is a general reader that falls back to a default. A
 * registry that cannot be written is passed over without any error reaching the caller.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "services/FileAssoc.h"
#include "support/TestEnvironment.h"

using namespace kv;
using kv::test::TestEnvironment;

namespace {

const RootKey HKCR = RootKey::ClassesRoot;

QString defaultValue(TestEnvironment& env, const QString& key)
{
    const auto value = env.registry->value(HKCR, key, QString());
    return value ? value->text : QStringLiteral("<none>");
}

} // namespace

TEST(FileAssoc, RegistersExtensionTypeAndOpenCommand)
{
    // With or without a trailing backslash the folder gets exactly one before the program name,
    // and an icon path gets ",0" appended as the icon index.
    struct Row { const char* name; QString dir; QString icon; QString command; QString iconValue; } rows[] = {
        {"directory without backslash gets one", QStringLiteral("c:\\windows"), QString(),
         QStringLiteral("\"c:\\windows\\notePad\" %1"), QStringLiteral("<none>")},
        {"trailing backslash not doubled", QStringLiteral("c:\\windows\\"), QString(),
         QStringLiteral("\"c:\\windows\\notePad\" %1"), QStringLiteral("<none>")},
        {"icon file", QStringLiteral("c:\\windows"), QStringLiteral("c:\\kv\\kv.ico"),
         QStringLiteral("\"c:\\windows\\notePad\" %1"), QStringLiteral("c:\\kv\\kv.ico,0")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh environment for each row keeps one row's keys out of the next.
        TestEnvironment env;
        FileAssoc::CreateAssociation(*env.ctx, QStringLiteral("KV"), row.dir, QStringLiteral("notePad"),
                                     QStringLiteral("Korvane"), row.icon);
        EXPECT_EQ(defaultValue(env, QStringLiteral(".KV")), QStringLiteral("notePad"));
        EXPECT_EQ(defaultValue(env, QStringLiteral("notePad")), QStringLiteral("Korvane"));
        EXPECT_EQ(defaultValue(env, QStringLiteral("notePad\\shell\\open\\command")), row.command);
        // The DefaultIcon key exists exactly when an icon file was given.
        EXPECT_EQ(env.registry->keyExists(HKCR, QStringLiteral("notePad\\DefaultIcon")), !row.icon.isEmpty());
        EXPECT_EQ(defaultValue(env, QStringLiteral("notePad\\DefaultIcon")), row.iconValue);
        // The user's own registry is not touched.
        EXPECT_FALSE(QFile::exists(env.registry->fileFor(RootKey::CurrentUser)));
    }
}

// Both extensions point at one type, and the second call replaces the type's description; "out"
// finds ".Out" because case is ignored.
TEST(FileAssoc, SecondExtensionSharesTheTypeAndOverwritesItsDescription)
{
    TestEnvironment env;
    FileAssoc::CreateAssociation(*env.ctx, QStringLiteral("KV"), QStringLiteral("c:\\windows"),
                                 QStringLiteral("notePad"), QStringLiteral("Korvane"), QString());
    FileAssoc::CreateAssociation(*env.ctx, QStringLiteral("Out"), QStringLiteral("c:\\windows"),
                                 QStringLiteral("notePad"), QStringLiteral("KV Output"), QString());
    EXPECT_EQ(defaultValue(env, QStringLiteral(".KV")), QStringLiteral("notePad"));
    EXPECT_EQ(defaultValue(env, QStringLiteral(".Out")), QStringLiteral("notePad"));
    EXPECT_EQ(defaultValue(env, QStringLiteral("notePad")), QStringLiteral("KV Output"));
    EXPECT_EQ(FileAssoc::GetAssociation(*env.ctx, QStringLiteral("out")), QStringLiteral("notePad"));
}

TEST(FileAssoc, ReadGivesTheTypeOrNothing)
{
    // Values are trimmed and blank-only text reads as empty; 254 characters read back, while 255
    // or more read as empty instead of being cut short.
    struct Row { const char* name; std::optional<QString> stored; QString read; } rows[] = {
        {"not registered", std::nullopt, QString()},
        {"registered", QStringLiteral("txtfile"), QStringLiteral("txtfile")},
        {"blanks trimmed", QStringLiteral("  txtfile "), QStringLiteral("txtfile")},
        {"only blanks", QStringLiteral("   "), QString()},
        {"254 characters fit the buffer", QString(254, QLatin1Char('t')), QString(254, QLatin1Char('t'))},
        {"255 characters do not", QString(255, QLatin1Char('t')), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment env;
        if (row.stored) {
            env.registry->createKey(HKCR, QStringLiteral(".kv"));
            env.registry->setValue(HKCR, QStringLiteral(".kv"), QString(), RegistryValue::fromText(*row.stored));
        }
        EXPECT_EQ(FileAssoc::GetAssociation(*env.ctx, QStringLiteral("KV")), row.read);
    }
}

// Falls back to the default when the key or the name is missing; the name "FILEIN" finds "fileIn",
// and the value " a.kv " comes back trimmed.
TEST(FileAssoc, GeneralReaderFallsBackToItsDefault)
{
    TestEnvironment env;
    const QString key = QStringLiteral("Software\\Brannock\\KV-Win");
    EXPECT_EQ(FileAssoc::ReadRegistryValue(*env.ctx, RootKey::CurrentUser, key, QStringLiteral("fileIn"),
                                           QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    env.registry->createKey(RootKey::CurrentUser, key);
    env.registry->setValue(RootKey::CurrentUser, key, QStringLiteral("fileIn"),
                           RegistryValue::fromText(QStringLiteral(" a.kv ")));
    EXPECT_EQ(FileAssoc::ReadRegistryValue(*env.ctx, RootKey::CurrentUser, key, QStringLiteral("FILEIN"),
                                           QStringLiteral("dflt")),
              QStringLiteral("a.kv"));
    EXPECT_EQ(FileAssoc::ReadRegistryValue(*env.ctx, RootKey::CurrentUser, key, QStringLiteral("other"),
                                           QStringLiteral("dflt")),
              QStringLiteral("dflt"));
}

TEST(FileAssoc, ARegistryThatCannotBeWrittenIsSkippedSilently)
{
    TestEnvironment env;
    // A folder where the file should be: no key can be saved.
    ASSERT_TRUE(QDir().mkpath(env.registry->fileFor(HKCR)));
    // The call returns normally with an icon requested, and nothing it tried to write can be read
    // back.
    FileAssoc::CreateAssociation(*env.ctx, QStringLiteral("KV"), QStringLiteral("c:\\windows"),
                                 QStringLiteral("notePad"), QStringLiteral("Korvane"), QStringLiteral("x.ico"));
    EXPECT_EQ(FileAssoc::GetAssociation(*env.ctx, QStringLiteral("KV")), QString());
}
