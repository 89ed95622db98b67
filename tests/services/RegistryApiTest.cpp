/*
 * Tests the registry wrapper: typed reads and writes of values under ProgramKey and MakerKey, key
 * creation, and the helpers that store and fetch the current file and hand a plot over. Kinds are
 * numbered: 1 is text, 3 is binary and 4 is a 32-bit number, while kind 2 is refused. Text passes
 * through the Windows-1252 code page, and text or binary past its size limit reads back as the
 * caller's default, as does any missing key or value.
 */
#include <gtest/gtest.h>

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "services/RegistryApi.h"
#include "support/TestEnvironment.h"

using namespace kv;
using namespace kv::mdlRegistryAPI;
using kv::test::TestEnvironment;

namespace {

const RootKey HKCU = RootKey::CurrentUser;

QVariant readText(TestEnvironment& env, const QString& name)
{
    // Reads text with "default" as the fallback, so a failed read can be told apart from empty
    // text.
    return ReadValue(*env.ctx, HKCU, ProgramKey, name, 1, QStringLiteral("default"));
}

} // namespace

TEST(RegistryApi, TextReadsBackUnchangedThroughTheCodePage)
{
    TestEnvironment env;
    CreateKey(*env.ctx, HKCU, ProgramKey);
    // Every byte value from 1 to 255, plus quotes and backslashes, must survive the code page in
    // both directions.
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.append(char(b));
    const QString text = cp1252::decode(everyByte) + QStringLiteral("\"C:\\BK-Tools\\\"");

    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("fileIn"), 1, text);
    // Value names are matched regardless of case.
    EXPECT_EQ(readText(env, QStringLiteral("FILEIN")), QVariant(text));

    // Outside the code page a character is stored as '?', as the ANSI registry calls do.
    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("greek"), 1, QStringLiteral("\u03A9mega"));
    EXPECT_EQ(readText(env, QStringLiteral("greek")), QVariant(QStringLiteral("?mega")));
}

TEST(RegistryApi, TextMustFitTheBufferWithItsTerminatingZero)
{
    TestEnvironment env;
    CreateKey(*env.ctx, HKCU, ProgramKey);
    // A text of 1023 bytes plus its terminating zero fills the 1024-byte buffer; a euro sign is a
    // single code-page byte, so the euro rows behave the same, and empty text reads back as empty
    // rather than the default.
    struct Row { const char* name; QString text; QVariant read; } rows[] = {
        {"1023 bytes", QString(1023, QLatin1Char('x')), QString(1023, QLatin1Char('x'))},
        {"1024 bytes", QString(1024, QLatin1Char('x')), QStringLiteral("default")},
        {"1023 euro signs are 1023 bytes", QString(1023, QChar(0x20AC)), QString(1023, QChar(0x20AC))},
        {"1024 euro signs", QString(1024, QChar(0x20AC)), QStringLiteral("default")},
        {"empty text", QString(), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("v"), 1, row.text);
        EXPECT_EQ(readText(env, QStringLiteral("v")), row.read);
    }
}

TEST(RegistryApi, BinaryAndNumberValues)
{
    TestEnvironment env;
    CreateKey(*env.ctx, HKCU, ProgramKey);
    const QByteArray fits(4096, '\x7f');
    // Binary values up to 4096 bytes read back and 4097 bytes give the default; the number comes
    // back as a qint32, and a write of kind 2 stores nothing.
    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("fits"), 3, fits);
    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("big"), 3, QByteArray(4097, '\x01'));
    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("n"), 4, -7);
    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("other"), 2, QStringLiteral("ignored"));

    EXPECT_EQ(ReadValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("fits"), 3, QByteArray()), QVariant(fits));
    EXPECT_EQ(ReadValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("big"), 3, QByteArray("d")), QVariant(QByteArray("d")));
    EXPECT_EQ(ReadValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("n"), 4, 0), QVariant(qint32(-7)));
    EXPECT_EQ(ReadValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("missing"), 4, 99), QVariant(99));
    EXPECT_FALSE(env.registry->value(HKCU, ProgramKey, QStringLiteral("other")).has_value());
}

TEST(RegistryApi, AnUnsupportedKindRaises1001WhenTheKeyOpens)
{
    TestEnvironment env;
    // The key is opened before the kind is checked, so without the key kind 2 quietly returns the
    // default, and with it a RuntimeError 1001 is raised.
    EXPECT_EQ(ReadValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("x"), 2, QStringLiteral("d")),
              QVariant(QStringLiteral("d"))); // no key: the default, no error
    CreateKey(*env.ctx, HKCU, ProgramKey);
    try {
        ReadValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("x"), 2, QStringLiteral("d"));
        ADD_FAILURE() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 1001);
        EXPECT_EQ(e.description(), QStringLiteral("Unsupported value type"));
    }
}

TEST(RegistryApi, WritingToAMissingKeyCreatesNothing)
{
    TestEnvironment env;
    // WriteValue never creates a key; the missing key swallows the write.
    WriteValue(*env.ctx, HKCU, ProgramKey, QStringLiteral("FileIn"), 1, QStringLiteral("a.kv"));
    EXPECT_FALSE(KeyExists(*env.ctx, HKCU, ProgramKey));
    EXPECT_FALSE(KeyExists(*env.ctx, HKCU, MakerKey));
}

TEST(RegistryApi, CreateKeyTellsWhetherTheKeyExisted)
{
    TestEnvironment env;
    // CreateKey returns false when it had to make the key and true when it was already there;
    // making ProgramKey also makes MakerKey.
    EXPECT_FALSE(CreateKey(*env.ctx, HKCU, ProgramKey));
    EXPECT_TRUE(CreateKey(*env.ctx, HKCU, ProgramKey));
    EXPECT_TRUE(KeyExists(*env.ctx, HKCU, MakerKey));
}

TEST(RegistryApi, FetchWithoutTheProgramKeyLeavesTheStateAlone)
{
    TestEnvironment env;
    env.state.CodeFileName = QStringLiteral("ok");
    env.state.CodeFileDir = QStringLiteral("C:\\before");
    // Without ProgramKey both fields keep their old values; with the key but no values both are
    // set to empty.
    FetchCurrentFile(*env.ctx);
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("ok"));
    EXPECT_EQ(env.state.CodeFileDir, QStringLiteral("C:\\before"));

    // With the key but without the values both become empty.
    CreateKey(*env.ctx, HKCU, ProgramKey);
    FetchCurrentFile(*env.ctx);
    EXPECT_EQ(env.state.CodeFileName, QString());
    EXPECT_EQ(env.state.CodeFileDir, QString());
}

TEST(RegistryApi, StoreThenFetchTheCurrentFile)
{
    TestEnvironment env;
    // Storing creates the key and writes exactly two values, the folder as FileInPath and the name
    // as FileIn.
    StoreCurrentFile(*env.ctx, QStringLiteral("test1.kv"), QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    EXPECT_EQ(env.registry->valueNames(HKCU, ProgramKey),
              (QStringList{QStringLiteral("FileInPath"), QStringLiteral("FileIn")}));

    FetchCurrentFile(*env.ctx);
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("test1.kv"));
    EXPECT_EQ(env.state.CodeFileDir, QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
}

TEST(RegistryApi, PlotHandOverWritesTheMakerKey)
{
    TestEnvironment env;
    env.state.paths.ToolsBaseDir = QStringLiteral("C:\\BK-Tools");
    env.state.paths.ProgramSubDir = QStringLiteral("\\KV-Win");
    // ProgramPath is ToolsBaseDir followed by ProgramSubDir, "C:\\BK-Tools" plus "\\KV-Win"; the
    // active folder is stored as given, and ProgramKey is not created.
    PlotHandOver(*env.ctx, QStringLiteral("curvefit3l.plt"), QStringLiteral("c:\\bk-tools\\kv-win\\demos\\all\\answers"));

    EXPECT_EQ(env.registry->valueNames(HKCU, MakerKey),
              (QStringList{QStringLiteral("ActivePath"), QStringLiteral("ProgramPath"), QStringLiteral("fileIn")}));
    const auto text = [&](const QString& name) { return env.registry->value(HKCU, MakerKey, name)->text; };
    EXPECT_EQ(text(QStringLiteral("ActivePath")), QStringLiteral("c:\\bk-tools\\kv-win\\demos\\all\\answers"));
    EXPECT_EQ(text(QStringLiteral("ProgramPath")), QStringLiteral("C:\\BK-Tools\\KV-Win"));
    EXPECT_EQ(text(QStringLiteral("fileIn")), QStringLiteral("curvefit3l.plt"));
    EXPECT_FALSE(KeyExists(*env.ctx, HKCU, ProgramKey));
}
