/*
 * Checks FileSystem, which turns DOS paths (drive letters, backslashes, any letter case, STEM~N
 * aliases) into host paths and back: a drive maps to drive_x under the prefix, A: to a folder of
 * its own and Z: to the host root. Each test builds a TestEnvironment, which provides a prefix and
 * its FileSystem as env.fs. Failures surface as RuntimeError numbers, and errorOf turns them into
 * ints, giving 0 when nothing is thrown. The tests cover path folding, per-drive current folders,
 * lookup of existing names, short aliases, errors, writing and copying, and how the prefix is
 * found.
 */
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "support/EnvGuard.h"
#include "support/Errors.h"
#include "support/TestEnvironment.h"

using namespace kv;
using kv::test::EnvGuard;
using kv::test::TestEnvironment;

namespace {

using kv::test::errorOf;

} // namespace

// fullPath upper-cases the drive, turns slashes into backslashes, drops a trailing backslash and
// folds dots. A dot-dot at the root stays at the root, so C:\..\x gives C:\x. A drive with no
// current folder set, such as A:, resolves to its root.
TEST(FileSystem, FullPathFillsInDriveAndFoldersAndFoldsDots)
{
    TestEnvironment env;
    env.makeDir(QStringLiteral("C:\\work"));
    // The folder must exist first: changing to a missing folder raises PathNotFound, as the error
    // test shows. Relative rows then resolve against it, so b.kv gives C:\work\b.kv.
    env.fs->changeDirectory(QStringLiteral("C:\\work"));
    struct Row { const char* name; QString in; QString out; } rows[] = {
        {"absolute", QStringLiteral("C:\\a\\b.kv"), QStringLiteral("C:\\a\\b.kv")},
        {"lower-case drive", QStringLiteral("c:\\a"), QStringLiteral("C:\\a")},
        {"relative to current folder", QStringLiteral("b.kv"), QStringLiteral("C:\\work\\b.kv")},
        {"rooted on current drive", QStringLiteral("\\x\\y"), QStringLiteral("C:\\x\\y")},
        {"other drive's current folder is its root", QStringLiteral("a:"), QStringLiteral("A:\\")},
        {"dot and dot-dot", QStringLiteral("C:\\a\\.\\b\\..\\c"), QStringLiteral("C:\\a\\c")},
        {"dot-dot above the root", QStringLiteral("C:\\..\\x"), QStringLiteral("C:\\x")},
        {"forward slashes", QStringLiteral("C:/a/b"), QStringLiteral("C:\\a\\b")},
        {"trailing backslash", QStringLiteral("C:\\a\\"), QStringLiteral("C:\\a")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(env.fs->fullPath(row.in), row.out);
    }
}

// The two files differ only in case, so a case-insensitive lookup alone could not choose between
// them. An exact match therefore wins.
TEST(FileSystem, ComponentsResolveExactlyFirstThenInAnyCase)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), "x");
    env.writeFile(QStringLiteral("C:\\Mixed\\same.kv"), "lower");
    env.writeFile(QStringLiteral("C:\\Mixed\\SAME.kv"), "upper");

    // Every component here is named in lower case, yet each resolves to the host's mixed-case
    // name.
    EXPECT_EQ(env.fs->toHost(QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv")),
              env.prefix() + QStringLiteral("/drive_c/BK-Tools/KV-Win/User/Test1.KV"));
    EXPECT_EQ(env.fs->toHost(QStringLiteral("C:\\Mixed\\SAME.kv")), env.prefix() + QStringLiteral("/drive_c/Mixed/SAME.kv"));
    EXPECT_EQ(env.fs->toHost(QStringLiteral("C:\\Mixed\\same.kv")), env.prefix() + QStringLiteral("/drive_c/Mixed/same.kv"));
    // What does not exist keeps the case given, so new files are made as named.
    EXPECT_EQ(env.fs->toHost(QStringLiteral("c:\\bk-tools\\New\\File.KV")),
              env.prefix() + QStringLiteral("/drive_c/BK-Tools/New/File.KV"));
    // MIXED\Same.KV matches neither file exactly, so either may be found. Both hold five bytes
    // ("lower" and "upper"), so the size check holds either way.
    EXPECT_EQ(env.fs->readFile(QStringLiteral("C:\\MIXED\\Same.KV")).size(), 5); // one of the two, either way
}

TEST(FileSystem, DrivesMapToPrefixFoldersAndBack)
{
    TestEnvironment env;
    QTemporaryDir floppy;
    FileSystem fs(env.prefix(), floppy.path());
    env.addDrive(QLatin1Char('D'));

    EXPECT_EQ(fs.toHost(QStringLiteral("A:\\x.kv")), floppy.path() + QStringLiteral("/x.kv"));
    EXPECT_EQ(fs.toHost(QStringLiteral("Z:\\etc")), QStringLiteral("/etc"));
    EXPECT_EQ(fs.toHost(QStringLiteral("D:\\")), env.prefix() + QStringLiteral("/drive_d"));

    struct Row { const char* name; QString host; QString dos; } rows[] = {
        {"file on C:", env.prefix() + QStringLiteral("/drive_c/BK-Tools/x.kv"), QStringLiteral("C:\\BK-Tools\\x.kv")},
        {"drive root", env.prefix() + QStringLiteral("/drive_d"), QStringLiteral("D:\\")},
        {"A: elsewhere", floppy.path() + QStringLiteral("/x.kv"), QStringLiteral("A:\\x.kv")},
        {"outside the prefix", QStringLiteral("/home/user/a.kv"), QStringLiteral("Z:\\home\\user\\a.kv")},
        {"host root", QStringLiteral("/"), QStringLiteral("Z:\\")},
        {"prefix itself is not a drive", env.prefix(), QStringLiteral("Z:") + QString(env.prefix()).replace(QLatin1Char('/'), QLatin1Char('\\'))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs.toDos(row.host), row.dos);
    }
}

TEST(FileSystem, DriveErrorsAndMissingFiles)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\dir\\file.kv"), "x");
    // Creates a plain file named drive_d, so D: exists but is not a folder.
    QFile(env.prefix() + QStringLiteral("/drive_d")).open(QIODevice::WriteOnly); // a drive that is a file

    // A missing drive folder gives DeviceUnavailable, except on A:, which gives DiskNotReady. A
    // missing last component gives FileNotFound and a missing folder above it gives PathNotFound.
    // Wildcards are refused anywhere but the last component.
    struct Row { const char* name; std::function<void()> op; int error; } rows[] = {
        {"drive without folder", [&] { env.fs->toHost(QStringLiteral("Q:\\x")); }, Err::DeviceUnavailable},
        {"A: without its folder", [&] { env.fs->toHost(QStringLiteral("A:\\x")); }, Err::DiskNotReady},
        {"drive folder is a file", [&] { env.fs->findFirst(QStringLiteral("D:\\x")); }, Err::PathFileAccess},
        {"wildcard in a folder", [&] { env.fs->findFirst(QStringLiteral("C:\\d*\\file.kv")); }, Err::BadFileName},
        {"read a missing file", [&] { env.fs->readFile(QStringLiteral("C:\\dir\\none.kv")); }, Err::FileNotFound},
        {"read in a missing folder", [&] { env.fs->readFile(QStringLiteral("C:\\none\\x.kv")); }, Err::PathNotFound},
        {"read a folder", [&] { env.fs->readFile(QStringLiteral("C:\\dir")); }, Err::PathFileAccess},
        {"write in a missing folder", [&] { env.fs->writeFile(QStringLiteral("C:\\none\\x.kv"), "x"); }, Err::PathNotFound},
        {"remove a missing file", [&] { env.fs->removeFile(QStringLiteral("C:\\dir\\none.kv")); }, Err::FileNotFound},
        {"make an existing folder", [&] { env.fs->makeDirectory(QStringLiteral("C:\\dir")); }, Err::PathFileAccess},
        {"change to a missing folder", [&] { env.fs->changeDirectory(QStringLiteral("C:\\none")); }, Err::PathNotFound},
        {"current drive without folder", [&] { env.fs->setCurrentDrive(QLatin1Char('Q')); }, Err::DeviceUnavailable},
        {"missing folder finds nothing", [&] { EXPECT_FALSE(env.fs->findFirst(QStringLiteral("C:\\none\\x.kv"))); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf(row.op), row.error);
    }
    // Beyond the number, DeviceUnavailable carries this description text.
    try {
        env.fs->toHost(QStringLiteral("Q:\\x"));
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Device unavailable"));
    }
}

TEST(FileSystem, FindFirstKeepsToTheAttributeRule)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\d\\Test1.KV"), "x");
    env.writeFile(QStringLiteral("C:\\d\\.hidden.kv"), "x");
    env.makeDir(QStringLiteral("C:\\d\\Sub"));
    // Allowed-attribute masks: Normal finds only visible plain files, Directory also lets folders
    // match, and Hidden also lets dot-files match.
    const int normal = FileSystem::Normal;
    const int withDirs = FileSystem::Directory;
    const int withHidden = FileSystem::Hidden;

    // The found name is the host's own spelling, such as Test1.KV for test1.kv. A nul name is
    // found in an existing folder or a drive root in any case, but not in a missing folder or
    // below a file. *.* returns Test1.KV because the hidden file and Sub are skipped.
    struct Row { const char* name; QString pattern; int allowed; std::optional<QString> found; } rows[] = {
        {"plain file in any case", QStringLiteral("C:\\d\\test1.kv"), normal, QStringLiteral("Test1.KV")},
        {"folder is not a plain file", QStringLiteral("C:\\d\\sub"), normal, std::nullopt},
        {"folder when folders are allowed", QStringLiteral("C:\\d\\sub"), withDirs, QStringLiteral("Sub")},
        {"dot file is hidden", QStringLiteral("C:\\d\\.hidden.kv"), normal, std::nullopt},
        {"dot file when hidden allowed", QStringLiteral("C:\\d\\.HIDDEN.kv"), withHidden, QStringLiteral(".hidden.kv")},
        {"nul in an existing folder", QStringLiteral("C:\\d\\nul"), normal, QStringLiteral("nul")},
        {"NUL in a drive root", QStringLiteral("C:\\NUL"), normal, QStringLiteral("nul")},
        {"nul in a missing folder", QStringLiteral("C:\\none\\nul"), normal, std::nullopt},
        {"nul below a file", QStringLiteral("C:\\d\\Test1.KV\\nul"), normal, std::nullopt},
        {"wildcard in any case", QStringLiteral("C:\\d\\*.kv"), normal, QStringLiteral("Test1.KV")},
        {"question mark", QStringLiteral("C:\\d\\test?.*"), normal, QStringLiteral("Test1.KV")},
        {"star dot star skips hidden and folders", QStringLiteral("C:\\d\\*.*"), normal, QStringLiteral("Test1.KV")},
        {"no match", QStringLiteral("C:\\d\\*.out"), normal, std::nullopt},
        {"empty pattern", QString(), normal, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(env.fs->findFirst(row.pattern, row.allowed), row.found);
    }
}

// shortPath only describes what exists. Any failure (a missing file, an alias nobody holds, a
// drive without a folder, A: without its folder, an empty path) gives an empty string rather than
// an error.
TEST(FileSystem, ShortPathIsTheLowerCasedShortFormOfWhatExists)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\Program Files\\X.kv"), "x");
    // Makes the relative row, X.kv, resolve inside Program Files.
    env.fs->changeDirectory(QStringLiteral("C:\\Program Files"));
    struct Row { const char* name; QString in; QString out; } rows[] = {
        {"existing file", QStringLiteral("C:\\Program Files\\X.kv"), QStringLiteral("c:\\progra~1\\x.kv")},
        {"named in another case", QStringLiteral("c:\\PROGRAM FILES\\x.KV"), QStringLiteral("c:\\progra~1\\x.kv")},
        {"named by its alias", QStringLiteral("C:\\PROGRA~1\\X.KV"), QStringLiteral("c:\\progra~1\\x.kv")},
        {"relative", QStringLiteral("X.kv"), QStringLiteral("c:\\progra~1\\x.kv")},
        {"folder", QStringLiteral("C:\\Program Files"), QStringLiteral("c:\\progra~1")},
        {"drive root", QStringLiteral("C:\\"), QStringLiteral("c:\\")},
        {"missing file", QStringLiteral("C:\\Program Files\\Y.kv"), QString()},
        {"alias nobody holds", QStringLiteral("C:\\PROGRA~2\\X.kv"), QString()},
        {"drive without folder", QStringLiteral("Q:\\x.kv"), QString()},
        {"A: without medium", QStringLiteral("A:\\x.kv"), QString()},
        {"empty", QString(), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(env.fs->shortPath(row.in), row.out);
    }
}

// Every entry of one folder, and the short name each gets there: short names stay, the
// others get STEM~N.EXT with N free among the folder's names.
TEST(FileSystem, LongNamesGetAliasesThatNoTwoEntriesShare)
{
    // A name already valid as a short name stays, lower-cased. Any other name loses blanks and
    // dots, has signs a short name cannot hold (and non-ASCII) turned into _, is cut to six
    // characters and takes ~N. Its type is the part after the last dot, cut to three characters. N
    // counts names with the same stem in code-unit order and skips values whose result is already
    // a real name in the folder.
    TestEnvironment env;
    struct Row { const char* name; QString longName; QString shortName; } rows[] = {
        {"short name stays", QStringLiteral("Test1.KV"), QStringLiteral("test1.kv")},
        {"short name without type", QStringLiteral("x"), QStringLiteral("x")},
        {"short name with allowed signs", QStringLiteral("a_b-c$.k~v"), QStringLiteral("a_b-c$.k~v")},
        {"blank in the name", QStringLiteral("my file.kv"), QStringLiteral("myfile~3.kv")},
        {"same stem sorts later", QStringLiteral("my file2.kv"), QStringLiteral("myfile~4.kv")},
        {"what looks like an alias is a short name", QStringLiteral("myfile~1.kv"), QStringLiteral("myfile~1.kv")},
        {"blank folder name", QStringLiteral("Program Files"), QStringLiteral("progra~1")},
        {"name too long", QStringLiteral("CurveFit3L.kv"), QStringLiteral("curvef~1.kv")},
        {"type too long", QStringLiteral("report.html"), QStringLiteral("report~1.htm")},
        {"several dots", QStringLiteral("data.backup.txt"), QStringLiteral("databa~1.txt")},
        {"leading dot", QStringLiteral(".profile"), QStringLiteral("profil~1")},
        {"sign a short name cannot hold", QStringLiteral("a+b.kv"), QStringLiteral("a_b~1.kv")},
        {"non-ASCII", QString::fromUtf8("\xCE\xA9mega plot.plt"), QStringLiteral("_megap~1.plt")},
        {"only blanks before the type", QStringLiteral("  .dat"), QStringLiteral("_~1.dat")},
        {"blank in the type", QStringLiteral("ab.k v"), QStringLiteral("ab~1.kv")},
        {"first of ten alike", QStringLiteral("long name 1.kv"), QStringLiteral("longna~1.kv")},
        {"second in code-unit order", QStringLiteral("long name 10.kv"), QStringLiteral("longna~2.kv")},
        {"ninth", QStringLiteral("long name 8.kv"), QStringLiteral("longna~9.kv")},
        {"tenth needs a shorter stem", QStringLiteral("long name 9.kv"), QStringLiteral("longn~10.kv")},
    };
    // Each file holds its row's name, so a read through the alias shows which file was opened.
    for (const Row& row : rows)
        env.writeFile(QStringLiteral("C:\\names\\") + row.longName, row.name);
    // Completes the ten alike: "long name 1", "10", then 2 to 8 take ~1 to ~9. The tenth needs two
    // digits, so its stem is cut to five characters to keep eight in all: longn~10.
    for (int i = 2; i <= 7; ++i)
        env.writeFile(QStringLiteral("C:\\names\\long name %1.kv").arg(i), "x");
    // Sorts before "my file.kv" ('M' < 'm'), so it takes ~2 (~1 is a name of the folder).
    env.writeFile(QStringLiteral("C:\\names\\My File.KV"), "upper");

    // Collects the short forms to prove that no two entries share one.
    QSet<QString> seen;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString shortForm = env.fs->shortPath(QStringLiteral("C:\\names\\") + row.longName);
        EXPECT_EQ(shortForm, QStringLiteral("c:\\names\\") + row.shortName);
        EXPECT_FALSE(seen.contains(shortForm));
        seen.insert(shortForm);
        // ... and the short form leads back to the same file.
        EXPECT_EQ(env.fs->toHost(shortForm), env.prefix() + QStringLiteral("/drive_c/names/") + row.longName);
        // Upper-casing the alias still opens the same file, because aliases match in any case.
        EXPECT_EQ(env.fs->readFile(shortForm.toUpper()), QByteArray(row.name));
    }
    // myfile~1.kv is a real name in the folder, so My File.KV, first in code-unit order, takes ~2,
    // my file.kv takes ~3 and my file2.kv takes ~4.
    EXPECT_EQ(env.fs->shortPath(QStringLiteral("C:\\names\\My File.KV")), QStringLiteral("c:\\names\\myfile~2.kv"));
    // The same folder gives the same aliases every time.
    EXPECT_EQ(env.fs->shortPath(QStringLiteral("C:\\names\\my file.kv")), QStringLiteral("c:\\names\\myfile~3.kv"));
}

// An alias resolves component by component, in any case, wherever a DOS path is taken.
TEST(FileSystem, AliasesLeadBackToTheLongNames)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\my models\\sub folder\\my file.kv"), "code");
    // Every form in the rows must reach this host path, however much of it is aliased.
    const QString host = env.prefix() + QStringLiteral("/drive_c/my models/sub folder/my file.kv");
    struct Row { const char* name; QString dos; } rows[] = {
        {"all aliases", QStringLiteral("C:\\MYMODE~1\\SUBFOL~1\\MYFILE~1.KV")},
        {"lower case", QStringLiteral("c:\\mymode~1\\subfol~1\\myfile~1.kv")},
        {"aliases and long names mixed", QStringLiteral("c:\\mymode~1\\Sub Folder\\myfile~1.kv")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(env.fs->toHost(row.dos), host);
        EXPECT_EQ(env.fs->readFile(row.dos), QByteArray("code"));
        // findFirst answers with the long name, not with the alias it was given.
        EXPECT_EQ(env.fs->findFirst(row.dos), std::optional<QString>(QStringLiteral("my file.kv")));
        // The parent folder, named through aliases as well, is seen as a folder.
        EXPECT_TRUE(env.fs->isDirectory(row.dos.left(row.dos.lastIndexOf(QLatin1Char('\\')))));
    }
    // An alias nobody holds is a new name, kept as given.
    EXPECT_EQ(env.fs->toHost(QStringLiteral("C:\\MYMODE~1\\MYFILE~9.KV")),
              env.prefix() + QStringLiteral("/drive_c/my models/MYFILE~9.KV"));
}

// Each drive keeps its own current folder, and the host working directory follows only the current
// drive's folder.
TEST(FileSystem, CurrentDirectoryIsPerDriveAndTheHostFollows)
{
    TestEnvironment env;
    env.makeDir(QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    env.addDrive(QLatin1Char('D'));
    env.makeDir(QStringLiteral("D:\\data"));

    EXPECT_EQ(env.fs->currentDrive(), QLatin1Char('C'));
    EXPECT_EQ(env.fs->currentDirectory(), QStringLiteral("C:\\"));

    // The host directory gets the real case of each component even though the folder is named in
    // lower case.
    env.fs->changeDirectory(QStringLiteral("c:\\bk-tools\\kv-win\\user"));
    EXPECT_EQ(QDir::currentPath(), env.prefix() + QStringLiteral("/drive_c/BK-Tools/KV-Win/User"));

    // Another drive's folder changes without moving the host working directory...
    env.fs->changeDirectory(QStringLiteral("D:\\data"));
    EXPECT_EQ(env.fs->currentDirectory(QLatin1Char('D')), QStringLiteral("D:\\data"));
    EXPECT_EQ(QDir::currentPath(), env.prefix() + QStringLiteral("/drive_c/BK-Tools/KV-Win/User"));
    // ...until that drive becomes current.
    env.fs->setCurrentDrive(QLatin1Char('d'));
    EXPECT_EQ(env.fs->currentDirectory(), QStringLiteral("D:\\data"));
    EXPECT_EQ(QDir::currentPath(), env.prefix() + QStringLiteral("/drive_d/data"));
    // c:x.kv resolves against C:'s remembered folder while D: is current. That folder comes back
    // in the case it was given to changeDirectory, not the host's case.
    EXPECT_EQ(env.fs->fullPath(QStringLiteral("c:x.kv")), QStringLiteral("C:\\bk-tools\\kv-win\\user\\x.kv"));
}

TEST(FileSystem, WriteReplacesTheWholeFileAndCopyKeepsPermissions)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\d\\a.kv"), "a much longer old content");
    // The new text is shorter than the old, so a leftover tail would show. The lower-case file is
    // found through D\A.KV.
    env.fs->writeFile(QStringLiteral("C:\\D\\A.KV"), "new");
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\d\\a.kv")), QByteArray("new"));
    EXPECT_EQ(QDir(env.host(QStringLiteral("C:\\d"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.kv")}); // no temporary left behind

    env.writeFile(QStringLiteral("C:\\d\\run.pif"), "#!/bin/sh\n");
    QFile::setPermissions(env.host(QStringLiteral("C:\\d\\run.pif")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The copy must carry the owner-execute bit of the source.
    env.fs->copyFile(QStringLiteral("C:\\d\\run.pif"), QStringLiteral("C:\\d\\copy.pif"));
    EXPECT_TRUE(QFileInfo(env.host(QStringLiteral("C:\\d\\copy.pif"))).isExecutable());

    env.fs->makeDirectory(QStringLiteral("C:\\d\\New"));
    EXPECT_TRUE(env.fs->isDirectory(QStringLiteral("c:\\D\\new")));
    // The mixed-case name removes the lower-case copy, and exists then reports it gone.
    env.fs->removeFile(QStringLiteral("C:\\d\\COPY.pif"));
    EXPECT_FALSE(env.fs->exists(QStringLiteral("C:\\d\\copy.pif")));
}

TEST(FileSystem, PrefixDiscovery)
{
    TestEnvironment env;
    const QString exeDir = env.prefix() + QStringLiteral("/drive_c/BK-Tools/KV-Win");
    {
        // With KVWIN_PREFIX empty, the prefix comes from the executable's folder: exeDir lies in
        // the prefix's drive_c, so the prefix is returned.
        EnvGuard prefix("KVWIN_PREFIX", QByteArray());
        EXPECT_EQ(FileSystem::discoverPrefix(exeDir), env.prefix());
        // /usr/bin is inside no prefix, so the result falls back to XDG_DATA_HOME with /kv-win
        // added.
        EnvGuard data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(FileSystem::discoverPrefix(QStringLiteral("/usr/bin")), QStringLiteral("/srv/data/kv-win"));
    }
    {
        // A non-empty KVWIN_PREFIX is returned as is, even though exeDir lies inside another
        // prefix.
        EnvGuard prefix("KVWIN_PREFIX", "/opt/kv");
        EXPECT_EQ(FileSystem::discoverPrefix(exeDir), QStringLiteral("/opt/kv"));
    }
}
