// The registry files under trouble: files that cannot be read, other encodings, lock files
// and temporary files left by dead writers, failed flushes, and .reg scripts of every form.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/Registry.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

using namespace kv;

namespace {

// The key most tests write under, a backslash path relative to RootKey::CurrentUser.
const QString kKey = QStringLiteral("Software\\Brannock\\KV-Win");

// Encodes text as little-endian UTF-16 behind the byte order mark FF FE, writing each QChar's low
// byte and then its high byte, so 'W' (0x0057) becomes 57 00. A character beyond the basic plane
// is already two QChars in a QString, so it comes out as two 16-bit units.
QByteArray utf16(const QString& text)
{
    QByteArray out("\xff\xfe", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// A process id that belonged to a process that has ended.
qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    // Returns the id the finished QProcess still reports, or the fixed id 999999 when it reports
    // zero.
    return p.processId() ? p.processId() : 999999;
}

// Each test gets its own temporary folder and a RegistryStore rooted there, so user.reg and every
// side file it makes live only in that folder.
class RegistryFilesTest : public ::testing::Test
{
protected:
    // Calls safefile::testing::reset after every test, which pairs with the failNext calls some
    // tests make.
    ~RegistryFilesTest() override { safefile::testing::reset(); }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString userReg() const { return path(QStringLiteral("user.reg")); }

    // Writes bytes straight through QFile, bypassing the store, so a test can plant any content,
    // including files the store must reject. The ASSERT returns only from this helper, not from
    // the calling test.
    void write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Reads a file back raw. A missing or unopenable file reads as empty, so a comparison against
    // an expected export fails visibly instead of throwing.
    QByteArray read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists every entry, hidden and system ones included, sorted by name, so a test sees each
    // lock, temporary or backup file a write left behind.
    QStringList folder() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }

    // m_dir is declared before store, so it is built first and store receives the path of a folder
    // that already exists. Swapping the two members would hand store the path of an unconstructed
    // QTemporaryDir.
    QTemporaryDir m_dir;
    RegistryStore store{m_dir.path()};
};

// A small REGEDIT4 export with CR LF ends and one key holding a text and a dword. Tests plant it
// and then compare the file against it byte for byte, to prove that a failed change left the file
// untouched.
const QByteArray kExport = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n"
                           "\"fileIn\"=\"test1.kv\"\r\n\"Top\"=dword:00000010\r\n\r\n";

} // namespace

// A file that cannot be read is never written over: the change fails as a registry error.
TEST_F(RegistryFilesTest, AFileThatCannotBeReadStopsEveryWrite)
{
    // Each row injects one failure: EMFILE when the file is opened, or EIO when it is read.
    struct Row { const char* name; safefile::testing::Step step; int error; } rows[] = {
        {"too many open files", safefile::testing::Step::Open, EMFILE},
        {"input/output error", safefile::testing::Step::Read, EIO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same planted export, so each comparison afterwards checks that
        // nothing was written.
        write(userReg(), kExport);
        // The failure is armed separately before each of the two changes, once for createKey and
        // once for setValue.
        safefile::testing::failNext(row.step, row.error);
        // createKey has to throw rather than return. Reaching ADD_FAILURE would mean the store
        // went on as if the unreadable file were empty.
        try {
            store.createKey(RootKey::CurrentUser, QStringLiteral("Software\\New"));
            ADD_FAILURE() << "no error raised";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), Err::Registry);
        }
        // The file still holds exactly kExport, so a failed read never led to the file being
        // rewritten from an empty tree.
        EXPECT_EQ(read(userReg()), kExport);
        safefile::testing::failNext(row.step, row.error);
        EXPECT_THROW(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("x"), RegistryValue::fromNumber(1)),
                     RuntimeError);
        EXPECT_EQ(read(userReg()), kExport);
    }
}

// A FIFO (or anything but a regular file) in the registry's place never blocks a read.
TEST_F(RegistryFilesTest, AFifoInPlaceOfTheFileNeitherHangsNorIsReplaced)
{
    // mkfifo puts a named pipe where user.reg belongs. Opening a FIFO for reading blocks until
    // some writer opens it, so a store that opened it like a regular file would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(userReg()).constData(), 0644), 0);
    // Reads report nothing, as if no file were there.
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, kKey));
    EXPECT_EQ(store.value(RootKey::CurrentUser, kKey, QStringLiteral("fileIn")), std::nullopt);
    // A change has to throw instead of replacing the pipe with a new regular file.
    EXPECT_THROW(store.createKey(RootKey::CurrentUser, kKey), RuntimeError);
    struct stat st {};
    // lstat does not follow links, so the check sees the entry itself and finds that it is still a
    // FIFO.
    ASSERT_EQ(::lstat(QFile::encodeName(userReg()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An export in UTF-16 with its byte order mark is read, and written back as UTF-16.
TEST_F(RegistryFilesTest, AUtf16ExportIsReadAndWrittenBackInItsOwnEncoding)
{
    // The version 5.00 header, a text with a character outside the code page, and a hex(2) value
    // whose data are UTF-16 bytes.
    const QString original = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                            "[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n"
                                            "\"fileIn\"=\"\u03a9mega.kv\"\r\n"
                                            "\"Path\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n\r\n");
    // Planted through utf16(), so the file starts with the byte order mark.
    write(userReg(), utf16(original));
    EXPECT_EQ(store.value(RootKey::CurrentUser, kKey, QStringLiteral("fileIn")),
              RegistryValue::fromText(QStringLiteral("\u03a9mega.kv")));
    ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(16)));

    QString expected = original;
    // The new line must become the last line of the key's section. The 36-character header is
    // followed by its own CR LF CR LF at index 36, so the search starts at 60 to skip it and finds
    // the blank line after the last value. Adding 2 places the insertion right after that value's
    // CR LF.
    expected.insert(expected.indexOf(QLatin1String("\r\n\r\n"), 60) + 2, QStringLiteral("\"Top\"=dword:00000010\r\n"));
    // The whole file must equal the UTF-16 encoding of that text, so the store kept the file's
    // encoding and every untouched line.
    EXPECT_EQ(read(userReg()), utf16(expected));
    // No .bak appears here, unlike TextOutsideTheCodePageReadsBackTheSameFromTheFile, where the
    // file changes encoding and its old bytes go to user.reg.bak.
    EXPECT_FALSE(QFileInfo::exists(userReg() + QStringLiteral(".bak")));
}

// Something that is not a registry file at all is kept aside, and the user told once.
TEST_F(RegistryFilesTest, AFileThatIsNoRegistryFileIsMovedAsideAndTheUserToldOnce)
{
    // Text with no REGEDIT header at all, planted where the registry file belongs.
    const QByteArray notes = "These are my notes, not a registry.\r\n";
    write(userReg(), notes);
    QStringList notices;
    // Every notice the store raises is collected so that they can be counted.
    store.setNoticeHandler([&](const QString& text) { notices << text; });

    // A read treats the file as holding no keys.
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, kKey));
    EXPECT_EQ(read(userReg()), notes); // reading alone moves nothing
    // createKey returns false here, which NamesAreCaseInsensitiveAndKeepTheirFirstCase shows is
    // its result for a key it had to create. Two writes follow the planted notes, yet exactly one
    // notice is expected.
    EXPECT_FALSE(store.createKey(RootKey::CurrentUser, kKey));
    EXPECT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(1)));

    // The notes survive unchanged in user.reg.bad, and user.reg is now a new REGEDIT4 export.
    EXPECT_EQ(read(userReg() + QStringLiteral(".bad")), notes);
    EXPECT_TRUE(read(userReg()).startsWith("REGEDIT4\r\n"));
    ASSERT_EQ(notices.size(), 1);
    // The notice names the file the notes went to, so the user can find them.
    EXPECT_TRUE(notices.first().contains(QStringLiteral("user.reg.bad"))) << notices.first().toStdString();
}

// Real exports keep every line a change does not touch, byte for byte.
TEST_F(RegistryFilesTest, ExportsRoundTripByteForByte)
{
    // Each row splits a planted export at the end of the kKey section. before ends with that
    // section's last line, and after holds everything that follows. The first row adds another
    // root before the key, a list continued over two lines, a '#' line and a HKEY_USERS section
    // after it. The second row has LF ends, a comment after a value and no final line end. The
    // third row uses bare CR.
    struct Row { const char* name; QByteArray before; QByteArray after; } rows[] = {
        {"typed values, a continued list, comments, a tab escape and another root",
         "REGEDIT4\r\n\r\n; exported by hand\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"a\"=\"b\"\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n"
         "\"Expand\"=hex(2):25,50,41,54,48,25,00\r\n"
         "\"Multi\"=hex(7):4c,69,6e,65,20,\\\r\n  63,6f,6e,63,61,74,00,00\r\n"
         "# not a comment to us, kept anyway\r\n"
         "\"Tabbed\"=\"a\\tb\"\r\n"
         "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n",
         "\r\n[HKEY_USERS\\.DEFAULT\\Keyboard Layout]\r\n\"x\"=dword:00000001\r\n"},
        {"LF line ends, no last line end",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\n\"fileIn\"=\"a.kv\" ;remembered\n",
         "\n[HKEY_CURRENT_USER\\Software\\Tail]\n\"t\"=hex:01,02"},
        {"CR-only line ends", "REGEDIT4\r\r[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\"fileIn\"=\"a.kv\"\r",
         "\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(userReg(), row.before + row.after);
        // The new line takes its line end from the file: CR LF if any appears, else LF if any
        // appears, else CR. The third row has neither CR LF nor LF, so it gets "\r".
        const QByteArray eol = row.before.contains("\r\n") ? "\r\n" : row.before.contains('\n') ? "\n" : "\r";
        ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(2)));
        // The first setValue adds Top exactly between before and after, with 2 written as
        // dword:00000002 and no other byte changed.
        EXPECT_EQ(read(userReg()), row.before + "\"Top\"=dword:00000002" + eol + row.after);
        // A rewritten value changes its own line only.
        ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(3)));
        EXPECT_EQ(read(userReg()), row.before + "\"Top\"=dword:00000003" + eol + row.after);
        // Deleting the value restores the planted bytes exactly.
        ASSERT_TRUE(store.deleteValue(RootKey::CurrentUser, kKey, QStringLiteral("Top")));
        EXPECT_EQ(read(userReg()), row.before + row.after);
    }
    // After the loop user.reg holds the third row, which has no Software\Tail key; only the second
    // row had one. The nullopt shows that the store read the latest file rather than keeping the
    // earlier key.
    EXPECT_EQ(store.value(RootKey::CurrentUser, QStringLiteral("Software\\Tail"), QStringLiteral("t")), std::nullopt);
}

// A comment the user wrote after a value stays when the program changes that value; a
// ';' inside the quotes is data, not a comment.
TEST_F(RegistryFilesTest, ACommentAfterAChangedValueStays)
{
    // Each row holds a planted value line, the new value and the line expected afterwards. In the
    // dword row, 0x0a is 10, and 20 becomes dword:00000014 while the tab and ";twips" stay. In the
    // escaped-quote row, the backslash escapes the quote in "a\";b", so the ';' is still inside
    // the string and only " ;note" is a comment.
    struct Row { const char* name; QByteArray before; RegistryValue value; QByteArray after; } rows[] = {
        {"text, blanks before the comment", "\"MainLeft\"=\"10\"  ; left edge", RegistryValue::fromText(QStringLiteral("20")),
         "\"MainLeft\"=\"20\"  ; left edge"},
        {"dword, a tab before the comment", "\"MainLeft\"=dword:0000000a\t;twips", RegistryValue::fromNumber(20),
         "\"MainLeft\"=dword:00000014\t;twips"},
        {"no comment", "\"MainLeft\"=\"10\"", RegistryValue::fromText(QStringLiteral("20")), "\"MainLeft\"=\"20\""},
        {"a ';' inside the text", "\"MainLeft\"=\"a;b\"", RegistryValue::fromText(QStringLiteral("c")),
         "\"MainLeft\"=\"c\""},
        {"an escaped quote before the comment", "\"MainLeft\"=\"a\\\";b\" ;note", RegistryValue::fromText(QStringLiteral("c")),
         "\"MainLeft\"=\"c\" ;note"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n";
        // Every row plants the same header and one value line, so the expected file is head, the
        // rewritten line and CR LF.
        write(userReg(), head + row.before + "\r\n");
        ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("MainLeft"), row.value));
        EXPECT_EQ(read(userReg()), head + row.after + "\r\n");
        // A new store reading the file must get the new value, so the kept comment does not leak
        // into the data.
        EXPECT_EQ(RegistryStore(m_dir.path()).value(RootKey::CurrentUser, kKey, QStringLiteral("MainLeft")), row.value);
    }
}

// Keys and values outside the code page read back from the file as they were stored.
TEST_F(RegistryFilesTest, TextOutsideTheCodePageReadsBackTheSameFromTheFile)
{
    // The subkey name and the text use characters outside the code page. The text also holds a
    // character beyond the basic plane, which QString stores as a surrogate pair.
    const QString key = kKey + QStringLiteral("\\\u6f22\u5b57");
    const QString text = QStringLiteral("C:\\\u03a9\\\U0001F600.kv");
    store.createKey(RootKey::CurrentUser, kKey);
    // First a value that fits the code page (é) is written, and that version of the file is saved
    // in before.
    store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Plain"), RegistryValue::fromText(QStringLiteral("caf\u00e9")));
    const QByteArray before = read(userReg());
    // createKey's result is not checked here; only the files and the reread matter.
    store.createKey(RootKey::CurrentUser, key);
    ASSERT_TRUE(store.setValue(RootKey::CurrentUser, key, QStringLiteral("\u03a9"), RegistryValue::fromText(text)));

    // A new store must find the key and both values, so the file alone carries them.
    RegistryStore fresh(m_dir.path());
    EXPECT_TRUE(fresh.keyExists(RootKey::CurrentUser, key));
    EXPECT_EQ(fresh.value(RootKey::CurrentUser, key, QStringLiteral("\u03a9")), RegistryValue::fromText(text));
    EXPECT_EQ(fresh.value(RootKey::CurrentUser, kKey, QStringLiteral("Plain")),
              RegistryValue::fromText(QStringLiteral("caf\u00e9")));
    // The file has been rewritten as UTF-16 behind a byte order mark.
    EXPECT_TRUE(read(userReg()).startsWith("\xff\xfeW\0i\0n\0"));
    // The code-page file as it stood before the switch is kept in user.reg.bak.
    EXPECT_EQ(read(userReg() + QStringLiteral(".bak")), before);
}

// A lock file whose writer died (even one left empty) never blocks a change.
TEST_F(RegistryFilesTest, ALockLeftByADeadWriterIsTakenOverAtOnce)
{
    // Two lock files are planted in turn: an empty one, and one naming an id from deadPid followed
    // by two more lines.
    for (const QByteArray& content : {QByteArray(), QByteArray::number(deadPid()) + "\nregistry_writer\nhost\n"}) {
        SCOPED_TRACE(content.isEmpty() ? "empty lock file" : "lock file of a dead process");
        write(userReg() + QStringLiteral(".lock"), content);
        // The second pass finds the key already present. setValue stores the lock content as text,
        // so the value differs per pass.
        store.createKey(RootKey::CurrentUser, kKey);
        EXPECT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("RunOnce"),
                                   RegistryValue::fromText(QString::fromLatin1(content))));
        // The change succeeded and the lock file is gone, so a stale lock is neither waited on nor
        // left behind.
        EXPECT_FALSE(QFileInfo::exists(userReg() + QStringLiteral(".lock")));
    }
}

// Temporary files of writers that were killed go when the folder is next written; a
// failed write leaves none and keeps the old file whole.
TEST_F(RegistryFilesTest, NoTemporaryFileOutlivesItsWriter)
{
    write(userReg(), kExport);
    // temporaryName gives the name a writer with the given process id uses beside user.reg. With
    // an id from deadPid, it names a writer that has ended.
    const QString leftover = safefile::testing::temporaryName(QStringLiteral("user.reg"), deadPid());
    write(path(leftover), "half");
    write(path(QStringLiteral("user.reg.aB3xYz")), "half"); // an older writer's form
    const QString mine = safefile::testing::temporaryName(QStringLiteral("user.reg"), 1); // init never dies
    write(path(mine), "alive");
    // Names only like an older writer's are left alone.
    const QStringList others{QStringLiteral("user.reg.ab_12x"), QStringLiteral("user.reg.ab.12x"),
                             QStringLiteral("user.reg.abcdefg"), QStringLiteral("user.reg.bak"),
                             QStringLiteral("xuser.reg.abcdef")};
    // Each kept name differs from the removed user.reg.aB3xYz in exactly one way: an underscore, a
    // dot, a seventh character, the bak suffix, or a letter before user.reg.
    for (const QString& name : others)
        write(path(name), "mine");

    // One successful write has to sweep away the ended writer's file and the older form, but not
    // the live writer's file.
    ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(1)));
    // What must remain is the five other names, the live writer's file and user.reg. Both lists
    // are sorted by name before they are compared.
    QStringList left = others + QStringList{mine, QStringLiteral("user.reg")};
    left.sort();
    EXPECT_EQ(folder(), left);
    // Clearing the rest lets the failure checks below expect user.reg alone.
    QFile::remove(path(mine));
    for (const QString& name : others)
        QFile::remove(path(name));

    // saved holds the file as written by the successful change, with Top at 1.
    const QByteArray saved = read(userReg());
    // A failure is injected at each stage of a save: ENOSPC while writing, and EIO at sync and at
    // rename.
    for (const auto step : {safefile::testing::Step::Write, safefile::testing::Step::Sync,
                            safefile::testing::Step::Rename}) {
        safefile::testing::failNext(step, step == safefile::testing::Step::Write ? ENOSPC : EIO);
        EXPECT_THROW(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(2)),
                     RuntimeError);
        // After each failure the file keeps the saved bytes.
        EXPECT_EQ(read(userReg()), saved);
        // The folder holds only user.reg, so neither a temporary file nor a lock file is left.
        EXPECT_EQ(folder(), QStringList{QStringLiteral("user.reg")});
    }
    // A new store still reads Top as 1, so none of the three failed changes took effect.
    RegistryStore fresh(m_dir.path());
    EXPECT_EQ(fresh.value(RootKey::CurrentUser, kKey, QStringLiteral("Top")), RegistryValue::fromNumber(1));
}

// regedit /s imports as the public regedit test suite expects (programs/regedit/tests/regedit.c
// in the Wine sources); each row names the case it comes from.
TEST_F(RegistryFilesTest, ImportAgreesWithThePublicRegeditTests)
{
    using V = std::optional<RegistryValue>;
    // Each helper wraps one RegistryValue factory in an optional. A check holding none expects the
    // value to be absent after the import.
    const auto text = [](const char* t) { return V(RegistryValue::fromText(QString::fromLatin1(t))); };
    const auto number = [](qint32 n) { return V(RegistryValue::fromNumber(n)); };
    const auto bytes = [](const QByteArray& b) { return V(RegistryValue::fromBytes(b)); };
    const auto typed = [](quint32 t, const QByteArray& b) { return V(RegistryValue::fromTyped(t, b)); };
    const V none;
    // concat and path contain NULs, so they are built with explicit lengths of 20 and 7 bytes; a
    // plain literal would end at the first NUL.
    const QByteArray concat("Line concatenation\0\0", 20);
    const QByteArray path("%PATH%\0", 7);

    struct Check { const char* name; V value; };
    // Each row gives a header, a body placed under one test key, and the values expected there. A
    // none check expects that line to be rejected while the other lines of the same body still
    // import.
    struct Row { const char* source; QByteArray header; QByteArray body; QList<Check> checks; } rows[] = {
        {"test_basic_import TestValue", "REGEDIT4\n\n", "\"TestValue\"=\"AValue\"\n", {{"TestValue", text("AValue")}}},
        {"test_basic_import TestValue2 (CR LF)", "REGEDIT4\r\n\r\n", "\"TestValue2\"=\"BValue\"\r\n",
         {{"TestValue2", text("BValue")}}},
        {"test_basic_import TestValue3", "Windows Registry Editor Version 5.00\n\n", "\"TestValue3\"=\"Value\"\n",
         {{"TestValue3", text("Value")}}},
        {"test_basic_import TestValue4 (CR only)", "REGEDIT4\r\r", "\"TestValue4\"=\"DValue\"\r",
         {{"TestValue4", text("DValue")}}},
        {"test_basic_import TestDword", "REGEDIT4\n\n", "\"TestDword\"=dword:00000017\n", {{"TestDword", number(0x17)}}},
        {"test_basic_import TestBinary", "REGEDIT4\n\n", "\"TestBinary\"=hex:aa,bb,cc,11\n",
         {{"TestBinary", bytes("\xaa\xbb\xcc\x11")}}},
        {"test_basic_import With=Equals", "REGEDIT4\n\n", "\"With=Equals\"=\"asdf\"\n", {{"With=Equals", text("asdf")}}},
        {"test_basic_import empty string and default", "REGEDIT4\n\n",
         "\"Empty string\"=\"\"\n\"\"=\"Default registry value\"\n\n",
         {{"Empty string", text("")}, {"", text("Default registry value")}}},
        {"test_basic_import Wine1-4 (comments, continued hex(7))", "REGEDIT4\n\n",
         "\"Wine1\"=dword:00000782\n\n\"Wine2\"=\"Test Value\"\n\"Wine3\"=hex(7):4c,69,6e,65,20,\\\n"
         "  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n#comment\n@=\"Test\"\n;comment\n\n\"Wine4\"=dword:12345678\n\n",
         {{"Wine1", number(0x782)}, {"Wine2", text("Test Value")}, {"Wine3", typed(7, concat)}, {"", text("Test")},
          {"Wine4", number(0x12345678)}}},
        {"test_basic_import Wine5 (no last newline)", "REGEDIT4\n\n", "\"Wine5\"=\"No newline\"",
         {{"Wine5", text("No newline")}}},
        {"test_basic_import Wine8a/b (short dwords)", "REGEDIT4\n\n", "\"Wine8a\"=dword:1\n\"Wine8b\"=dword:4444\n\n",
         {{"Wine8a", number(1)}, {"Wine8b", number(0x4444)}}},
        {"test_basic_import Wine9a-g (continuation without comma)", "REGEDIT4\n\n",
         "\"Wine9a\"=hex(2):4c,69,6e,65,00\n\"Wine9b\"=\"Value 1\"\n\"Wine9c\"=hex(2):4c,69,6e,65\\\n"
         "\"Wine9d\"=\"Value 2\"\n\"Wine9e\"=hex(2):4c,69,6e,65,\\\n\"Wine9f\"=\"Value 3\"\n\"Wine9g\"=\"Value 4\"\n\n",
         {{"Wine9a", typed(2, QByteArray("Line\0", 5))}, {"Wine9b", text("Value 1")}, {"Wine9c", none},
          {"Wine9d", text("Value 2")}, {"Wine9e", none}, {"Wine9f", none}, {"Wine9g", text("Value 4")}}},
        {"test_basic_import double/single quote", "REGEDIT4\n\n",
         "\"double\\\"quote\"=\"valid \\\"or\\\" not\"\n\"single'quote\"=dword:00000008\n\n",
         {{"double\"quote", text("valid \"or\" not")}, {"single'quote", number(8)}}},
        {"test_basic_import Wine12a-e (hex continuation and comments)", "REGEDIT4\n\n",
         "\"Wine12a\"=hex:11,22,33,44,55,66,77,88\n\"Wine12b\"=hex:11,22,33,44,\\\n  55,66,77,88\n"
         "\"Wine12c\"=hex:11,22,33,44,\\;comment\n  55,66,\\\n  77,88\n"
         "\"Wine12d\"=hex:11,22,33,44,\\;comment\n  55,66,\n  77,88\n"
         "\"Wine12e\"=hex:11,22,33,44,\\;comment\n  55,66,;comment\n  77,88\n",
         {{"Wine12a", bytes("\x11\x22\x33\x44\x55\x66\x77\x88")}, {"Wine12b", bytes("\x11\x22\x33\x44\x55\x66\x77\x88")},
          {"Wine12c", bytes("\x11\x22\x33\x44\x55\x66\x77\x88")}, {"Wine12d", bytes("\x11\x22\x33\x44\x55\x66")},
          {"Wine12e", bytes("\x11\x22\x33\x44\x55\x66")}}},
        {"test_basic_import Wine13a-l (type range)", "REGEDIT4\n\n",
         "\"Wine13a\"=hex(0):56,61,6c,75,65,00\n\"Wine13b\"=hex(10):56,61,6c,75,65,00\n"
         "\"Wine13h\"=hex(ffffffff):56,61,6c,75,65,00\n\"Wine13i\"=hex(100000000):56,61,6c,75,65,00\n"
         "\"Wine13j\"=hex(0x2):56,61,6c,75,65,00\n\"Wine13l\"=hex(x2):56,61,6c,75,65,00\n\n",
         {{"Wine13a", typed(0, QByteArray("Value\0", 6))}, {"Wine13b", typed(0x10, QByteArray("Value\0", 6))},
          {"Wine13h", typed(0xffffffff, QByteArray("Value\0", 6))}, {"Wine13i", none}, {"Wine13j", none},
          {"Wine13l", none}}},
        {"test_basic_import Wine14a/b (blanks before the backslash)", "REGEDIT4\n\n",
         "\"Wine14a\"=hex(7):4c,69,6e,65,20,  \\\n  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n"
         "\"Wine14b\"=hex(7):4c,69,6e,65,20,\t\\\n  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n\n",
         {{"Wine14a", typed(7, concat)}, {"Wine14b", typed(7, concat)}}},
        {"test_basic_import Wine15/16 (trailing comma, backslash after the colon)", "REGEDIT4\n\n",
         "\"Wine15\"=hex(2):25,50,41,54,48,25,00,\n\n\"Wine16\"=hex(2):\\\n  25,48,4f,4d,45,25,00\n\n",
         {{"Wine15", typed(2, path)}, {"Wine16", typed(2, QByteArray("%HOME%\0", 7))}}},
        {"test_basic_import Wine17c (backslash at the end of the file)", "REGEDIT4\n\n", "\"Wine17c\"=hex:11,22,33,44,55,\\",
         {{"Wine17c", bytes("\x11\x22\x33\x44\x55")}}},
        {"test_basic_import Wine17b (hex(2) at the end of the file)", "REGEDIT4\n\n",
         "\"Wine17b\"=hex(2):25,50,41,54,48,25,\\", {{"Wine17b", typed(2, path)}}},
        {"test_basic_import Wine17d (hex(7) at the end of the file)", "REGEDIT4\n\n",
         "\"Wine17d\"=hex(7):4c,69,6e,65,\\", {{"Wine17d", typed(7, QByteArray("Line\0", 5))}}},
        {"test_basic_import Wine20a-f (a NUL ends hex(7) data)", "REGEDIT4\n\n",
         "\"Wine20a\"=hex(7):4c,69,6e,65\n\"Wine20b\"=hex(7):4c,69,6e,65,\n\"Wine20c\"=hex(7):4c,69,6e,65,00\n"
         "\"Wine20d\"=hex(7):4c,69,6e,65,00,\n\"Wine20e\"=hex(7):4c,69,6e,65,00,00\n"
         "\"Wine20f\"=hex(7):4c,69,6e,65,00,00,\n\n",
         {{"Wine20a", typed(7, QByteArray("Line\0", 5))}, {"Wine20b", typed(7, QByteArray("Line\0", 5))},
          {"Wine20c", typed(7, QByteArray("Line\0", 5))}, {"Wine20d", typed(7, QByteArray("Line\0", 5))},
          {"Wine20e", typed(7, QByteArray("Line\0\0", 6))}, {"Wine20f", typed(7, QByteArray("Line\0\0", 6))}}},
        {"test_basic_import Wine21a-d (a NUL ends hex(2) data)", "REGEDIT4\n\n",
         "\"Wine21a\"=hex(2):25,50,41,54,48,25\n\"Wine21b\"=hex(2):25,50,41,54,48,25,\n"
         "\"Wine21c\"=hex(2):25,50,41,54,48,25,00\n\"Wine21d\"=hex(2):25,50,41,54,48,25,00,\n\n",
         {{"Wine21a", typed(2, path)}, {"Wine21b", typed(2, path)}, {"Wine21c", typed(2, path)},
          {"Wine21d", typed(2, path)}}},
        {"test_basic_import Wine22a-i (empty hex data of every type)", "REGEDIT4\n\n",
         "\"Wine22a\"=hex(1):\n\"Wine22b\"=hex(2):\n\"Wine22c\"=hex(3):\n\"Wine22d\"=hex(4):\n\"Wine22e\"=hex(7):\n"
         "\"Wine22f\"=hex(100):\n\"Wine22g\"=hex(abcd):\n\"Wine22h\"=hex:\n\"Wine22i\"=hex(0):\n\n",
         {{"Wine22a", typed(1, {})}, {"Wine22b", typed(2, {})}, {"Wine22c", typed(3, {})}, {"Wine22d", typed(4, {})},
          {"Wine22e", typed(7, {})}, {"Wine22f", typed(0x100, {})}, {"Wine22g", typed(0xabcd, {})},
          {"Wine22h", bytes({})}, {"Wine22i", typed(0, {})}}},
        {"test_import_with_whitespace Wine1a (blanks before the header)", "  REGEDIT4\n\n", "\"Wine1a\"=\"Value\"\n\n",
         {{"Wine1a", text("Value")}}},
        {"test_import_with_whitespace Wine1b (a tab before the header)", "\tREGEDIT4\n\n", "\"Wine1b\"=\"Value\"\n\n",
         {{"Wine1b", text("Value")}}},
        {"test_import_with_whitespace Wine1c (blanks and a tab before the header)", " \t REGEDIT4\n\n",
         "\"Wine1c\"=\"Value\"\n\n", {{"Wine1c", text("Value")}}},
        {"test_invalid_import Wine33a-f (embedded null characters)", "REGEDIT4\n\n",
         "\"Wine33a\"=\"\\0\n\"Wine33b\"=\"\\0\\0\n\"Wine33c\"=\"Value1\\0\n\"Wine33d\"=\"Value2\\0\\0\\0\\0\n"
         "\"Wine33e\"=\"Value3\\0Value4\n\"Wine33f\"=\"\\0Value4\n"
         "\"Wine33g\"=\"Value3\\0Value4\"\n\"Wine33h\"=\"\\0\"\n\n",
         {{"Wine33a", none}, {"Wine33b", none}, {"Wine33c", none}, {"Wine33d", none}, {"Wine33e", none},
          {"Wine33f", none}, {"Wine33g", none}, {"Wine33h", none}}},
        {"test_invalid_import missing quotes", "REGEDIT4\n\n",
         "\"TestNoEndQuote\"=\"Asdffdsa\n\"TestNoBeginQuote\"=Asdffdsa\"\n\"TestNoQuotes\"=Asdffdsa\n"
         "\"NameNoEndQuote=\"Asdffdsa\"\nNameNoBeginQuote\"=\"Asdffdsa\"\n\"MixedQuotes=Asdffdsa\"\n",
         {{"TestNoEndQuote", none}, {"TestNoBeginQuote", none}, {"TestNoQuotes", none}, {"NameNoEndQuote", none},
          {"NameNoBeginQuote", none}, {"MixedQuotes", none}}},
        {"test_invalid_import Test1 (REGEDIT3 header)", "REGEDIT3\n\n", "\"Test1\"=\"Value\"\n", {{"Test1", none}}},
        {"test_invalid_import Test2 (lower-case header)", "regedit4\n\n", "\"Test2\"=\"Value\"\n", {{"Test2", none}}},
        {"test_invalid_import Test4 (REGEDIT 4)", "REGEDIT 4\n\n", "\"Test4\"=\"Value\"\n", {{"Test4", none}}},
        {"test_invalid_import Test6 (REGEDIT4 FOO)", "REGEDIT4 FOO\n\n", "\"Test6\"=\"Value\"\n", {{"Test6", none}}},
        {"test_invalid_import Test8 (Version 4.00)", "Windows Registry Editor Version 4.00\n\n",
         "\"Test8\"=\"Value\"\n", {{"Test8", none}}},
        {"test_invalid_import Test12-14 (bad dwords)", "REGEDIT4\n\n",
         "\"Test12a\"=dword:\n\"Test12b\"=dword:hello\n\"Test12c\"=dword:123456789\n\"Test12d\"=dword:012345678\n"
         "\"Test13a\"=dword:12345678abc\n\"Test13b\"=dword:12345678 abc\n\"Test14a\"=dword:0x123\n"
         "\"Test14b\"=dword:123 456\n\n",
         {{"Test12a", none}, {"Test12b", none}, {"Test12c", none}, {"Test12d", none}, {"Test13a", none},
          {"Test13b", none}, {"Test14a", none}, {"Test14b", none}}},
        {"test_invalid_import Test15/16 (bad strings)", "REGEDIT4\n\n",
         "\"Test15a\"=\"foo\"bar\"\n\"Test15b\"=\"foo\"\"bar\"\n\"Test16a\"=\n\"Test16b\"=\\\"\n\n",
         {{"Test15a", none}, {"Test15b", none}, {"Test16a", none}, {"Test16b", none}}},
        {"test_invalid_import Test17 (names broken over lines)", "REGEDIT4\n\n",
         "\"Test\\\n17a\"=\"Value 1\"\n\"Test17b\"=\"Value 2\"\n\"Test\n\\17c\"=\"Value 3\"\n\n",
         {{"Test17a", none}, {"Test17b", text("Value 2")}, {"Test17c", none}}},
        {"test_invalid_import Test18 (continued dword and string)", "REGEDIT4\n\n",
         "\"Test18a\"=dword:1234\\\n5678\n\"Test18b\"=\"Test \\\nValue\"\n\n", {{"Test18a", none}, {"Test18b", none}}},
        {"test_invalid_import Test21a-f (broken hex continuations)", "REGEDIT4\n\n",
         "\"Test21a\"=hex:11,22,33,44\\\n,55,66,77,88\n\"Test21c\"=hex:11,22,33,44\\\n  55,66,77,88\n"
         "\"Test21d\"=hex:11,22,33,4\\\n4,55,66,77,88\n\"Test21f\"=hex:11,22,33,\\;comment\n  44,55,66,\\#comment\n  77,88\n\n",
         {{"Test21a", none}, {"Test21c", none}, {"Test21d", none}, {"Test21f", none}}},
        {"test_invalid_import Wine22a (a byte above ff)", "REGEDIT4\n\n", "\"Wine22a\"=hex(0):25,50,100,54,48,25,00\n\n",
         {{"Wine22a", none}}},
        {"test_invalid_import Wine23a/e/i (backslashes inside hex data)", "REGEDIT4\n\n",
         "\"Wine23a\"=hex(2):25,48\\,4f,4d,45,25,00\n\"Wine23e\"=hex(2):\\25,48,4f,4d,45,25,00\n"
         "\"Wine23i\"=hex(2):25,50,\\,41,54,48,25,00\n\n",
         {{"Wine23a", none}, {"Wine23e", none}, {"Wine23i", none}}},
        {"test_invalid_import Wine25a-j (what a continuation swallows)", "REGEDIT4\n\n",
         "\"Wine25a\"=hex(2):4c,69,6e,65,20,\\\n\"Wine25b\"=\"Test value\"\n"
         "\"Wine25c\"=hex(2):4c,69,6e,65,20,\\\n;comment\n\"Wine25d\"=\"Test value\"\n"
         "\"Wine25e\"=hex(2):4c,69,6e,65,20,\\\n#comment\n\"Wine25f\"=\"Test value\"\n"
         "\"Wine25g\"=hex(2):4c,69,6e,65,20,\\\n\n\"Wine25h\"=\"Test value\"\n"
         "\"Wine25i\"=hex(2):4c,69,6e,65,20\\\n\"Wine25j\"=\"Test value\"\n\n",
         {{"Wine25a", none}, {"Wine25b", none}, {"Wine25c", none}, {"Wine25d", none}, {"Wine25e", none},
          {"Wine25f", text("Test value")}, {"Wine25g", none}, {"Wine25h", none}, {"Wine25i", none},
          {"Wine25j", text("Test value")}}},
        {"test_invalid_import Wine28e (default value after a broken continuation)", "REGEDIT4\n\n",
         "\"Wine28e\"=hex(2):4c,69,6e,65,20\\\n@=\"Default value 5\"\n\n",
         {{"Wine28e", none}, {"", text("Default value 5")}}},
        {"test_invalid_import Wine29a (a lone backslash line)", "REGEDIT4\n\n",
         "\"Wine29a\"=hex:11,22,33,\\\n\\\n  44,55,66\n\n", {{"Wine29a", none}}},
        {"test_invalid_import Wine31 (no comma before the last backslash)", "REGEDIT4\n\n",
         "\"Wine31\"=hex(7):4c,69,6e,65,20\\", {{"Wine31", none}}},
        {"test_invalid_import Wine32a/b (empty items)", "REGEDIT4\n\n",
         "\"Wine32a\"=hex(7):4c,69,6e,65,20,\\\n  ,63,6f,6e,00,00\n\"Wine32b\"=hex(7):4c,69,6e,65,20,\\\n  63,,6f,00,00\n\n",
         {{"Wine32a", none}, {"Wine32b", none}}},
        {"test_comments Wine4 (comment after the data)", "REGEDIT4\n\n", "\"Wine4\"=\"Value 2\";comment\n",
         {{"Wine4", text("Value 2")}}},
        {"string escapes: \\0 refused (test_invalid_import Wine33), an escape regedit does not know kept", "REGEDIT4\n\n",
         "\"Nul\"=\"a\\0b\"\n\"Tab\"=\"a\\tb\"\n", {{"Nul", none}, {"Tab", text("a\\tb")}}},
    };

    const QString script = m_dir.path() + QStringLiteral("/script.reg");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        // Removing user.reg and opening a new store makes each row start from an empty registry,
        // so a value from an earlier row cannot satisfy a check.
        QFile::remove(userReg());
        RegistryStore fresh(m_dir.path());
        // The key line ends with the header's last byte: '\n' for LF and CR LF headers, and '\r'
        // for the CR-only header. "REGEDIT4\r\n\r\n" therefore gives a bare '\n' after the key
        // line.
        write(script, row.header + "[HKEY_CURRENT_USER\\Software\\Wine\\regedit_test]" + row.header.right(1) + row.body);
        const QByteArray header = row.header.trimmed();
        // Only these two headers, after surrounding blanks are trimmed, count as accepted. "
        // REGEDIT4" trims to REGEDIT4 and passes, while "REGEDIT 4", "regedit4" and "REGEDIT4 FOO"
        // fail. For those headers importFile must return false, and their checks all expect no
        // value.
        const bool headerOk = header == "REGEDIT4" || header == "Windows Registry Editor Version 5.00";
        EXPECT_EQ(fresh.importFile(script), headerOk);
        for (const Check& check : row.checks) {
            // Names are read as Latin-1. The empty name is the default value, which a script may
            // also write as @.
            EXPECT_EQ(fresh.value(RootKey::CurrentUser, QStringLiteral("Software\\Wine\\regedit_test"),
                                  QString::fromLatin1(check.name)),
                      check.value)
                << check.name;
        }
    }
}

// A header swallowed by a continuation is not created, and what follows it never lands
// in the key before it (test_invalid_import Wine24a/b).
TEST_F(RegistryFilesTest, ImportNeverPutsValuesInTheWrongKey)
{
    const QString script = path(QStringLiteral("script.reg"));
    // The first hex(2) value ends in a comma and a backslash, so the Subkey1 header on the next
    // line falls inside its continuation. The second has no comma before the backslash, so the
    // Subkey2 header after it is read as a header.
    write(script, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\regedit_test]\n"
                  "\"Wine24a\"=hex(2):4c,69,6e,65,20,\\\n[HKEY_CURRENT_USER\\Software\\Wine\\regedit_test\\Subkey1]\n"
                  "\"stray\"=\"x\"\n"
                  "[HKEY_CURRENT_USER\\Software\\Wine\\regedit_test]\n"
                  "\"Wine24b\"=hex(2):4c,69,6e,65,20\\\n[HKEY_CURRENT_USER\\Software\\Wine\\regedit_test\\Subkey2]\n"
                  "\"inside\"=\"y\"\n");
    // importFile succeeds even though parts of the script are rejected.
    ASSERT_TRUE(store.importFile(script));
    const QString key = QStringLiteral("Software\\Wine\\regedit_test");
    // Subkey1 is never created. Its stray value does not reach the parent either, which ends up
    // with no values at all.
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, key + QStringLiteral("\\Subkey1")));
    // Subkey2 exists and holds only its own value.
    EXPECT_TRUE(store.keyExists(RootKey::CurrentUser, key + QStringLiteral("\\Subkey2")));
    EXPECT_EQ(store.valueNames(RootKey::CurrentUser, key), QStringList());
    EXPECT_EQ(store.valueNames(RootKey::CurrentUser, key + QStringLiteral("\\Subkey2")),
              QStringList{QStringLiteral("inside")});
}

// A hex list the end of the file left open must not take the next line written after it.
TEST_F(RegistryFilesTest, AListLeftOpenAtTheEndTakesNoNewLine)
{
    // Two endings are tried: a hex list ending in ",\" at the very end of the file, and the same
    // list followed by CR LF, a blank line and a comment.
    for (const QByteArray& end : {QByteArray("\"x\"=hex:11,22,\\"), QByteArray("\"x\"=hex:11,22,\\\r\n\r\n;note\r\n")}) {
        SCOPED_TRACE(end.constData());
        write(userReg(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brannock\\KV-Win]\r\n" + end);
        // Top is added after the open list, so a reader that kept the list open would take the new
        // line as more list data.
        ASSERT_TRUE(store.setValue(RootKey::CurrentUser, kKey, QStringLiteral("Top"), RegistryValue::fromNumber(1)));
        // A further change adds a key after that, which is another line that must not be
        // swallowed.
        store.createKey(RootKey::CurrentUser, QStringLiteral("Software\\After"));
        RegistryStore fresh(m_dir.path());
        // A new store reads the list as just 11 22, and reads Top and the new key as written.
        EXPECT_EQ(fresh.value(RootKey::CurrentUser, kKey, QStringLiteral("x")), RegistryValue::fromBytes("\x11\x22"));
        EXPECT_EQ(fresh.value(RootKey::CurrentUser, kKey, QStringLiteral("Top")), RegistryValue::fromNumber(1));
        EXPECT_TRUE(fresh.keyExists(RootKey::CurrentUser, QStringLiteral("Software\\After")));
    }
}
