/*
 * Tests two functions for run output. parseErrorLine picks a file, line, optional column and
 * message out of one line of output. resolveErrorFile turns the parsed file into the path of an
 * existing file. The table covers the "file(line[,col]): message" and "file:line[:col]: message"
 * forms, plus lines that only look like them.
 */
#include "RunsTestSupport.h"

#include "runs/ErrorLines.h"

namespace kv::test {
namespace {

struct ErrorLineRow
{
    const char* name;
    QString text;
    bool link;
    QString file;
    int line;
    int column;
    QString message;
};

class ErrorLineForms : public ::testing::TestWithParam<ErrorLineRow>
{
};

TEST_P(ErrorLineForms, GiveFileAndLine)
{
    const ErrorLineRow& row = GetParam();
    const auto location = parseErrorLine(row.text);
    // A row without a link must give no location, and its other fields are not checked.
    ASSERT_EQ(location.has_value(), row.link) << row.text.toStdString();
    if (!row.link)
        return;
    EXPECT_EQ(location->file, row.file);
    EXPECT_EQ(location->line, row.line);
    EXPECT_EQ(location->column, row.column);
    EXPECT_EQ(location->message, row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorLineForms,
    ::testing::Values(
        ErrorLineRow{"RunTimeDosPath", QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv(12): 'g' is a Parameter and cannot be changed\r\n"),
                     true, QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv"), 12, 0,
                     QStringLiteral("'g' is a Parameter and cannot be changed")},
        ErrorLineRow{"BareName", QStringLiteral("bad.kv(4): no Model named Nowhere"), true, QStringLiteral("bad.kv"), 4, 0,
                     QStringLiteral("no Model named Nowhere")},
        ErrorLineRow{"FolderWithBlanks", QStringLiteral("c:\\my models\\fit.kv(7): text has no closing \""), true,
                     QStringLiteral("c:\\my models\\fit.kv"), 7, 0, QStringLiteral("text has no closing \"")},
        ErrorLineRow{"WholeFile", QStringLiteral("c:\\x\\gone.kv(0): cannot read the program: File not found"), true,
                     QStringLiteral("c:\\x\\gone.kv"), 0, 0, QStringLiteral("cannot read the program: File not found")},
        ErrorLineRow{"WithColumn", QStringLiteral("  model.kv(3,14): unexpected character '$'"), true, QStringLiteral("model.kv"), 3,
                     14, QStringLiteral("unexpected character '$'")},
        ErrorLineRow{"ColonsHostPath", QStringLiteral("/home/ann/models/orbit.kv:22:5: error: expected '='"), true,
                     QStringLiteral("/home/ann/models/orbit.kv"), 22, 5, QStringLiteral("error: expected '='")},
        ErrorLineRow{"ColonsDosPathNoColumn", QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\a.kv:9: bad"), true,
                     QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\a.kv"), 9, 0, QStringLiteral("bad")},
        ErrorLineRow{"FindReport", QStringLiteral("     s          =       1.188395"), false, {}, 0, 0, {}},
        ErrorLineRow{"Heading", QStringLiteral(" Program : c:\\bk-tools\\kv-win\\user\\test1.kv"), false, {}, 0, 0, {}},
        ErrorLineRow{"PrintedCall", QStringLiteral(" Value f(2): 14"), false, {}, 0, 0, {}},
        ErrorLineRow{"Time", QStringLiteral("Run of test1.kv at 10:42:07"), false, {}, 0, 0, {}},
        ErrorLineRow{"Empty", QString(), false, {}, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ErrorFileResolution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.layInstallation();
        // The install paths are computed from the program folder so resolution can search the user
        // folder, where Test1.kv is written with mixed case.
        env.state.paths = computeInstallPaths(env.system.programDir, QString()).value();
        env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.kv"), "x = 1\r\n");
    }
    // value() throws std::bad_optional_access when the line does not parse, so every line passed
    // here must be in a linked form.
    QString resolve(const QString& line) { return resolveErrorFile(*env.ctx, parseErrorLine(line).value()); }
    TestEnvironment env;
};

TEST_F(ErrorFileResolution, NamesTheExistingFileWhateverItsForm)
{
    const QString expected = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.kv");
    // Compared without case, since the returned path's case is not checked. A lowercase full path,
    // a bare name found in the user folder and the host path in colon form all resolve to the same
    // file.
    EXPECT_EQ(resolve(QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv(3): x")).compare(expected, Qt::CaseInsensitive), 0);
    EXPECT_EQ(resolve(QStringLiteral("test1.kv(3): x")).compare(expected, Qt::CaseInsensitive), 0);
    EXPECT_EQ(resolve(env.host(expected) + QStringLiteral(":3: x")).compare(expected, Qt::CaseInsensitive), 0);
}

TEST_F(ErrorFileResolution, AFileThatDoesNotExistGivesNothing)
{
    // A missing file in an existing folder and a path on an unknown drive both give an empty
    // string.
    EXPECT_TRUE(resolve(QStringLiteral("c:\\bk-tools\\kv-win\\user\\missing.kv(3): x")).isEmpty());
    EXPECT_TRUE(resolve(QStringLiteral("q:\\no\\drive.kv(3): x")).isEmpty());
}

} // namespace
} // namespace kv::test
