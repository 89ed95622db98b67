/*
 * Checks RegistryStore against a user.reg kept in a temporary folder. Values of every kind must
 * survive a write and a fresh read, and the file must have an exact REGEDIT4 form with CR LF line
 * ends. Key and value names match without regard to case, and lines the store cannot read are
 * skipped on read but written back byte for byte. Further tests cover LF and CR LF files, changes
 * saved by another store or another process, a script import that adds and removes keys and values
 * across roots, a save that cannot succeed, and waiting for a lock another process holds.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/Registry.h"
#include "platform/RuntimeError.h"

using namespace kv;

namespace {

const QString kKey = QStringLiteral("Software\\Brannock\\KV-Win");

class RegistryTest : public ::testing::Test
{
protected:
    QString userReg() const { return m_dir.path() + QStringLiteral("/user.reg"); }

    // Plants bytes in user.reg directly, bypassing the store.
    void writeUserReg(const QByteArray& bytes)
    {
        QFile f(userReg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A missing or unreadable file reads as empty.
    QByteArray readUserReg() const
    {
        QFile f(userReg());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Reads through the fixture's store and returns text only. A missing value and a value of
    // another kind, such as a number, both give nullopt.
    std::optional<QString> text(const QString& key, const QString& name) const
    {
        const auto v = store.value(RootKey::CurrentUser, key, name);
        if (!v || v->kind != ValueKind::Text)
            return std::nullopt;
        return v->text;
    }

    // m_dir precedes store, so the folder exists when store is built from its path.
    QTemporaryDir m_dir;
    RegistryStore store{m_dir.path()};
};

} // namespace

TEST_F(RegistryTest, EveryValueSurvivesTheFileOnDisk)
{
    // Bytes 1 to 255, leaving out NUL, decoded through cp1252 into text. Quotes, backslashes, a
    // doubled backslash and a trailing backslash are then appended.
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.append(char(b));
    const QString allText = cp1252::decode(everyByte) + QStringLiteral(" \"quoted\" C:\\dir\\ \\\\ end\\");
    // All 256 byte values, NUL included, for the binary row.
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));

    // Besides the full ranges, the rows cover empty text, empty bytes, the default value (a null
    // name) and a negative number.
    struct Row { const char* name; QString valueName; RegistryValue value; } rows[] = {
        {"every code-page character, quotes, backslashes", QStringLiteral("text"), RegistryValue::fromText(allText)},
        {"empty text", QStringLiteral("empty"), RegistryValue::fromText(QString())},
        {"name with quote and backslash", QStringLiteral("a \"b\" \\c"), RegistryValue::fromText(QStringLiteral("v"))},
        {"default value", QString(), RegistryValue::fromText(QStringLiteral("default"))},
        {"number", QStringLiteral("n"), RegistryValue::fromNumber(-42)},
        {"every byte", QStringLiteral("bin"), RegistryValue::fromBytes(allBytes)},
        {"no bytes", QStringLiteral("nobin"), RegistryValue::fromBytes(QByteArray())},
    };
    // The key must exist first, since setValue on a missing key returns false.
    store.createKey(RootKey::CurrentUser, kKey);
    for (const Row& row : rows)
        ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, row.valueName, row.value)) << row.name;

    // A new store knows only the file, so each match proves the value survived the disk.
    RegistryStore fresh(m_dir.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fresh.value(RootKey::CurrentUser, kKey, row.valueName), row.value);
    }
}

TEST_F(RegistryTest, FileIsRegedit4WithCrLf)
{
    store.createKey(RootKey::CurrentUser, QStringLiteral("Software\\Brannock"));
    store.setValue(RootKey::CurrentUser, QStringLiteral("Software\\Brannock"), QStringLiteral("ActivePath"),
                   RegistryValue::fromText(QStringLiteral("C:\\BK-Tools\\\"x\"")));
    store.setValue(RootKey::CurrentUser, QStringLiteral("Software\\Brannock"), QString(),
                   RegistryValue::fromText(QStringLiteral("caf\u00e9")));
    store.createKey(RootKey::CurrentUser, kKey);
    store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("n"), RegistryValue::fromNumber(42));
    store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("b"), RegistryValue::fromBytes("\x01\x02\xff"));

    EXPECT_EQ(readUserReg(), QByteArray("REGEDIT4\r\n"
                                        "\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Brannock]\r\n"
                                        "\"ActivePath\"=\"C:\\\\BK-Tools\\\\\\\"x\\\"\"\r\n"
                                        "@=\"caf\xe9\"\r\n"
                                        "\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n"
                                        "\"n\"=dword:0000002a\r\n"
                                        "\"b\"=hex:01,02,ff\r\n"
                                        "\r\n"));
    // No lock file is left behind, and no system.reg is created, because only CurrentUser was
    // written.
    EXPECT_FALSE(QFileInfo::exists(userReg() + QStringLiteral(".lock")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/system.reg")));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase)
{
    // createKey returns false for a key it had to create, and true when the key was already there,
    // matched here despite different case.
    EXPECT_FALSE(store.createKey(RootKey::CurrentUser, kKey));
    EXPECT_TRUE(store.createKey(RootKey::CurrentUser, QStringLiteral("software\\BRANNOCK\\kv-win")));
    // Creating a key also created its parents. A shorter prefix such as Bran is no match, and the
    // same path under another root does not exist.
    EXPECT_TRUE(store.keyExists(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\brannock")));  // parents exist
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Bran")));
    EXPECT_FALSE(store.keyExists(RootKey::ClassesRoot, kKey));

    store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("fileIn"), RegistryValue::fromText(QStringLiteral("a.kv")));
    // The differently cased key and name reach the same value, which keeps its first spelling,
    // fileIn, and now holds b.kv.
    store.setValue(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\Brannock\\KV-WIN"), QStringLiteral("FileIn"),
                   RegistryValue::fromText(QStringLiteral("b.kv")));

    EXPECT_EQ(store.valueNames(RootKey::CurrentUser, kKey), QStringList{QStringLiteral("fileIn")});
    EXPECT_EQ(text(kKey, QStringLiteral("FILEIN")), QStringLiteral("b.kv"));
    // The first delete succeeds; the second finds nothing and returns false.
    EXPECT_TRUE(store.deleteValue(RootKey::CurrentUser, kKey, QStringLiteral("FileIn")));
    EXPECT_FALSE(store.deleteValue(RootKey::CurrentUser, kKey, QStringLiteral("FileIn")));
}

TEST_F(RegistryTest, WritingToAMissingKeyWritesNothing)
{
    // setValue on a key that was never created returns false and does not even create user.reg.
    EXPECT_FALSE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("x"), RegistryValue::fromNumber(1)));
    EXPECT_FALSE(QFileInfo::exists(userReg()));
    EXPECT_EQ(store.value(RootKey::CurrentUser, kKey, QStringLiteral("x")), std::nullopt);
}

TEST_F(RegistryTest, MalformedLinesAreSkippedAndTheRestKept)
{
    // head and tail frame each row's middle part: a good value before it and a Tail key after it.
    const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n\"good\"=\"1\"\r\n";
    const QByteArray tail = "\r\n[HKEY_CURRENT_USER\\Software\\Tail]\r\n\"last\"=\"2\"\r\n";
    QByteArray junk;
    // i=0 gives 11, i=1 gives 48 and i=7 gives 270-256=14. Because 37 is odd, the first 256 values
    // of i hit every byte value once, NUL, CR, LF, quotes and brackets included.
    for (int i = 0; i < 300; ++i)
        junk.append(char((i * 37 + 11) % 256)); // NULs, CRs, LFs, quotes, brackets, high bytes

    // Lines that cannot be read are passed over; lines of kinds we do not use are read
    // and kept; nothing of the rest is lost, and the next change writes every line back.
    struct Row { const char* name; QByteArray middle; QByteArray end; QStringList names; } rows[] = {
        {"broken line", "this is not a value\r\n\"also\"bad\r\n=\"x\"\r\n", tail, {"good"}},
        {"unknown escape kept as written", "\"tab\"=\"x\\ty\"\r\n", tail, {"good", "tab"}},
        {"other types kept", "\"expand\"=hex(2):41,00\r\n\"dw\"=dword:xyz\r\n\"hx\"=hex:1g\r\n", tail,
         {"good", "expand"}},
        {"text after the closing quote", "\"t\"=\"x\" y\r\n", tail, {"good"}},
        {"binary junk", junk + "\r\n", tail, {"good"}},
        {"broken key header drops its values", "[HKEY_CURRENT_USER\\Software\\Broken\r\n\"lost\"=\"x\"\r\n", tail,
         {"good"}},
        {"unknown root drops its values", "[HKEY_LOCAL_MACHINE\\Software]\r\n\"lost\"=\"x\"\r\n", tail, {"good"}},
        {"truncated file", "\r\n[HKEY_CURRENT_USER\\Software\\Tail]\r\n\"last\"=\"2\"\r\n\"cut\"=\"half a va", QByteArray(),
         {"good"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray original = head + row.middle + row.end;
        writeUserReg(original);
        EXPECT_EQ(text(kKey, QStringLiteral("good")), QStringLiteral("1"));
        EXPECT_EQ(text(QStringLiteral("Software\\Tail"), QStringLiteral("last")), QStringLiteral("2"));
        // Only readable values are listed. In "other types kept", the hex(2) value counts, while
        // dword:xyz and hex:1g do not. In "truncated file", Tail sits in the middle and the last
        // value is cut off mid-string.
        EXPECT_EQ(store.valueNames(RootKey::CurrentUser, kKey), row.names);
        // Software\Broken never exists, not even in the row whose header lacks its closing
        // bracket.
        EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Broken")));

        // The next change adds its line and keeps every other byte.
        ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("new"), RegistryValue::fromNumber(7)));
        // The new line appears exactly once. Removing it gives back the planted bytes, so every
        // junk, broken or foreign line was written back unchanged.
        QByteArray written = readUserReg();
        EXPECT_EQ(written.count("\"new\"=dword:00000007\r\n"), 1);
        EXPECT_EQ(written.replace("\"new\"=dword:00000007\r\n", ""), original);
        // A new store reading the rewritten file still finds both good values.
        RegistryStore fresh(m_dir.path());
        EXPECT_EQ(fresh.value(RootKey::CurrentUser, kKey, QStringLiteral("good")),
                  RegistryValue::fromText(QStringLiteral("1")));
        EXPECT_EQ(fresh.value(RootKey::CurrentUser, QStringLiteral("Software\\Tail"), QStringLiteral("last")),
                  RegistryValue::fromText(QStringLiteral("2")));
    }
}

TEST_F(RegistryTest, CrLfAndLfFilesBothRead)
{
    // The LF file ends with a hex list continued onto a second line. crlf is the same file with
    // every LF turned into CR LF.
    const QByteArray lf = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\n\"fileIn\"=\"a.kv\"\n"
                          "\"b\"=hex:01,02,\\\n  03\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    for (const auto& [name, bytes] : {std::pair{"LF", lf}, std::pair{"CR LF", crlf}}) {
        SCOPED_TRACE(name);
        writeUserReg(bytes);
        EXPECT_EQ(text(kKey, QStringLiteral("fileIn")), QStringLiteral("a.kv"));
        // In both forms the continued list reads as the three bytes 01 02 03.
        EXPECT_EQ(store.value(RootKey::CurrentUser, kKey, QStringLiteral("b")),
                  RegistryValue::fromBytes("\x01\x02\x03")); // a continued hex list
    }
}

TEST_F(RegistryTest, AChangeSavedByAnotherStoreIsSeen)
{
    // The key exists with no fileIn, and store has already read the file once.
    store.createKey(RootKey::CurrentUser, kKey);
    EXPECT_EQ(text(kKey, QStringLiteral("fileIn")), std::nullopt);

    // other writes through its own instance. store must see each new value on its next read, so it
    // cannot keep serving what it read earlier.
    RegistryStore other(m_dir.path());
    other.setValue(RootKey::CurrentUser, kKey, QStringLiteral("fileIn"), RegistryValue::fromText(QStringLiteral("a")));
    EXPECT_EQ(text(kKey, QStringLiteral("fileIn")), QStringLiteral("a"));
    other.setValue(RootKey::CurrentUser, kKey, QStringLiteral("fileIn"), RegistryValue::fromText(QStringLiteral("b")));
    EXPECT_EQ(text(kKey, QStringLiteral("fileIn")), QStringLiteral("b"));
}

TEST_F(RegistryTest, ImportMergesEachRootIntoItsFile)
{
    store.createKey(RootKey::CurrentUser, kKey);
    store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("kept"), RegistryValue::fromText(QStringLiteral("k")));
    store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("gone"), RegistryValue::fromText(QStringLiteral("g")));
    store.createKey(RootKey::CurrentUser, QStringLiteral("Software\\Old\\Sub"));

    const QString script = m_dir.path() + QStringLiteral("/re-start.reg");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script adds a RunOnce value and deletes "gone" with =-. It sets "KEPT", which differs
    // only in case from kept, removes Old along with its subkey Sub using the [- form, and sets a
    // ClassesRoot default value.
    f.write("REGEDIT4\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]\r\n"
            "\"KV-Win startup\"=\"C:\\\\BK-Tools\\\\KV-Win\\\\KV-Win.exe\"\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n\"gone\"=-\r\n\"KEPT\"=\"k2\"\r\n"
            "\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
            "\r\n[HKEY_CLASSES_ROOT\\.kv]\r\n@=\"KV.File\"\r\n");
    f.close();

    ASSERT_TRUE(store.importFile(script));
    EXPECT_EQ(text(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"), QStringLiteral("KV-Win startup")),
              QStringLiteral("C:\\BK-Tools\\KV-Win\\KV-Win.exe"));
    // Only kept remains, under its first spelling, now holding k2.
    EXPECT_EQ(store.valueNames(RootKey::CurrentUser, kKey), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(text(kKey, QStringLiteral("kept")), QStringLiteral("k2"));
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Old")));
    // The lookup uses .KV against .kv in the script, so ClassesRoot names also ignore case.
    EXPECT_EQ(store.value(RootKey::ClassesRoot, QStringLiteral(".KV"), QString()),
              RegistryValue::fromText(QStringLiteral("KV.File")));
    // ClassesRoot data goes to its own file, system.reg, apart from user.reg.
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + QStringLiteral("/system.reg")));

    // A script that does not exist imports nothing and returns false.
    EXPECT_FALSE(store.importFile(m_dir.path() + QStringLiteral("/missing.reg")));
}

TEST_F(RegistryTest, CreateKeyThatCannotBeSavedRaises1001)
{
    // Opening blocker for writing creates a regular file. The store is rooted at a path beneath
    // that file, where no folder or file can be created.
    QFile blocker(m_dir.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    RegistryStore broken(blocker.fileName() + QStringLiteral("/prefix"));
    try {
        broken.createKey(RootKey::CurrentUser, kKey);
        ADD_FAILURE() << "no error raised";
    } catch (const RuntimeError& e) {
        // The failure comes as a RuntimeError with the registry error number and this exact
        // description, not as a false return.
        EXPECT_EQ(e.number(), Err::Registry);
        EXPECT_EQ(e.description(), QStringLiteral("Unable to create the registry key"));
    }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // The registry_writer program must sit beside the test binary.
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/registry_writer");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << "build the registry_writer target: " << helper.toStdString();
    constexpr int count = 40;

    QProcess first;
    QProcess second;
    // Both writers are started before either is waited for, so their writes to the same folder
    // overlap. Each receives the folder, a tag and the count.
    first.start(helper, {m_dir.path(), QStringLiteral("first"), QString::number(count)});
    second.start(helper, {m_dir.path(), QStringLiteral("second"), QString::number(count)});
    for (QProcess* p : {&first, &second}) {
        // Each writer may take up to 120000 ms.
        ASSERT_TRUE(p->waitForFinished(120000)) << "the writer did not finish";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    // 2 × 40 = 80 names must be present, each value equal to its own name (first0 … second39), so
    // neither process lost the other's writes.
    RegistryStore fresh(m_dir.path());
    const QStringList names = fresh.valueNames(RootKey::CurrentUser, QStringLiteral("Software\\Race"));
    EXPECT_EQ(names.size(), 2 * count);
    for (const QString& tag : {QStringLiteral("first"), QStringLiteral("second")}) {
        for (int i = 0; i < count; ++i) {
            const QString name = tag + QString::number(i);
            EXPECT_EQ(fresh.value(RootKey::CurrentUser, QStringLiteral("Software\\Race"), name),
                      RegistryValue::fromText(name));
        }
    }
}

namespace {

// Holds <file>.lock the way another process's store does, for the guard's lifetime.
class HeldLock
{
public:
    explicit HeldLock(const QString& file)
        : m_fd(::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        // LOCK_NB makes flock fail at once when another holder has the lock, instead of waiting.
        // m_held is true only if both the open and the lock succeeded.
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() { release(); }
    // Closing the only descriptor releases the flock. Setting m_fd to -1 makes the destructor's
    // later call do nothing.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool held() const { return m_held; }

private:
    // The lock file's descriptor, or -1 when the open failed or after release.
    int m_fd;
    bool m_held = false;
};

} // namespace

// A change waits for a lock another process holds, telling that it waits, and for a
// bounded time; once that wait ran out, later changes fail at once without waiting, until
// a change takes the lock again.
TEST_F(RegistryTest, ALockHeldElsewhereIsWaitedForOnceVisiblyThenRefusedAtOnce)
{
    store.createKey(RootKey::CurrentUser, kKey);
    // The default wait is 10000 ms; the test cuts it to 50 ms to keep the waiting case short.
    EXPECT_EQ(store.lockWait(), RegistryStore::DefaultLockWaitMs);
    EXPECT_EQ(RegistryStore::DefaultLockWaitMs, 10000);
    store.setLockWait(50);
    QList<RegistryStore::LockWait> told;
    // A state is recorded only when it differs from the last one, so repeated Waiting reports
    // collapse into one entry.
    store.setLockWaitHandler([&told](RegistryStore::LockWait state) {
        if (told.isEmpty() || told.last() != state)
            told << state;
    });
    using W = RegistryStore::LockWait;
    // Turns either outcome of setValue into a bool: its own result, or false after a RuntimeError,
    // which must carry the registry error number.
    const auto set = [&](const char* name) {
        try {
            return store.setValue(RootKey::CurrentUser, kKey, QString::fromLatin1(name), RegistryValue::fromNumber(1));
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), Err::Registry);
            return false;
        }
    };

    HeldLock lock(userReg());
    ASSERT_TRUE(lock.held());
    // With the lock held, the first change waits the 50 ms while reporting Started, Waiting and
    // Ended, then fails and marks the store as refused.
    EXPECT_FALSE(set("first")); // waits, then gives up
    EXPECT_EQ(told, (QList<W>{W::Started, W::Waiting, W::Ended}));
    EXPECT_TRUE(store.lockRefused());
    told.clear();
    // While refused, the next change fails with no wait and no report.
    EXPECT_FALSE(set("second")); // no wait at all
    EXPECT_TRUE(told.isEmpty());

    // Once the lock is released, the next change takes it at once with no report, and the refused
    // state is cleared.
    lock.release();
    EXPECT_TRUE(set("third"));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(store.lockRefused());
    // Only third was stored; the refused changes wrote nothing.
    EXPECT_EQ(store.valueNames(RootKey::CurrentUser, kKey), QStringList{QStringLiteral("third")});

    // After a change has taken the lock again, a newly held lock is waited for in full once more.
    HeldLock again(userReg()); // free once: the next holder is waited for again
    ASSERT_TRUE(again.held());
    EXPECT_FALSE(set("fourth"));
    EXPECT_EQ(told, (QList<W>{W::Started, W::Waiting, W::Ended}));
}
