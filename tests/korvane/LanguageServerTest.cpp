// The language server kvls: the analysis of one document on tables of programs, the
// framing on byte streams cut anywhere, and a conversation with kvls as a process,
// the protocol's error replies to bad input included.

#include "korvane/ls/Analysis.h"
#include "korvane/ls/Framing.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

using nlohmann::json;
using namespace korvane::ls;

namespace {

// Line 4 (line 3 from 0) holds the mistake.
const char *const kFaulty = "Global all\n"
                            "Problem Pendulum\n"
                            "   theta = 1 ; omega = 0 ; t = 0\n"
                            "   g = 9.81 *\n"
                            "   Initiate Tavrun For Swing Equations theta, omega Of t Step 0.01 To 1\n"
                            "End Problem\n"
                            "Model Swing\n"
                            "   Equations\n"
                            "      theta' = omega\n"
                            "      omega' = -g*sin(theta)\n"
                            "   End Equations\n"
                            "End Model\n";

std::string mended()
{
    std::string s = kFaulty;
    s.replace(s.find("9.81 *"), 6, "9.81");
    return s;
}

// Only the labels are kept, so the tests check which items are offered, not their details.
std::vector<std::string> labels(const std::vector<Completion> &items)
{
    std::vector<std::string> out;
    for (const auto &c : items)
        out.push_back(c.label);
    return out;
}

// --- the analysis -------------------------------------------------------------------

struct FindingRow {
    // The test checks only the first finding's range and message. count is the total number of
    // findings, so a row can expect follow-on findings without describing them.
    const char *name;
    std::string text;
    int line, from, to;          // the first finding's range on its line (from 0)
    const char *message;         // its message, as kvrun --check prints it after "(line): "
    std::size_t count;
};

void PrintTo(const FindingRow &r, std::ostream *os) { *os << r.name; }

class Findings : public ::testing::TestWithParam<FindingRow> {};

TEST_P(Findings, LineColumnAndMessage)
{
    const FindingRow &r = GetParam();
    const Document doc(r.text);
    ASSERT_EQ(doc.findings().size(), r.count);
    // A row expecting no findings leaves its line, columns and message unused.
    if (r.count == 0)
        return;
    const Finding &f = doc.findings().front();
    EXPECT_EQ(f.message, r.message);
    EXPECT_EQ(f.severity, Severity::Error);
    // Columns count from 0 and the end is exclusive. For kFaulty's "   g = 9.81 *", the range is 3
    // to 13: it starts at 'g' after three spaces and ends just past the '*', covering the whole
    // statement that ended too early.
    EXPECT_EQ(f.range, (Range{{r.line, r.from}, {r.line, r.to}}));
}

// Defines r so that a Find ... To Match r in the rows can name a real model, leaving only the
// mistake under test.
const std::string kModel = "Model M\n   r = x - 1\nEnd Model\n";

// Columns worked through: in "   Find x In Nowhere", "Nowhere" takes columns 13 to 20. In "   x =
// 1 # 2", '#' is column 9, and a second finding follows, so the count is 2. The CR LF row gets the
// same range as LF would, 3 to 9 for "   y = (x", so the CR is not counted as a column.
INSTANTIATE_TEST_SUITE_P(
    Kvls, Findings,
    ::testing::Values(
        FindingRow{"an_unfinished_sum_marks_its_line", kFaulty, 3, 3, 13,
                   "expected a value, found the end of the statement", 1},
        FindingRow{"the_mended_program_has_none", mended(), 0, 0, 0, "", 0},
        FindingRow{"a_missing_model_marks_its_name",
                   "Problem P\n   x = 1\n   Find x In Nowhere By Ambrel To Match r\nEnd Problem\n" + kModel, 2, 13, 20,
                   "no Model named Nowhere", 1},
        FindingRow{"a_quoted_name_is_the_range", "Problem P\n   Parameter a = 1\n   a = 2\nEnd Problem\n", 2, 3, 4,
                   "'a' is a Parameter and cannot be changed", 1},
        FindingRow{"a_bad_character_is_the_range", "Problem P\n   x = 1 # 2\nEnd Problem\n", 1, 9, 10,
                   "unexpected character '#'", 2},
        FindingRow{"a_wrong_solver_marks_its_name",
                   "Problem P\n   x = 1\n   Find x In M By Tavrun To Match r\nEnd Problem\n" + kModel, 2, 18, 24,
                   "Tavrun integrates (Initiate); Find needs an optimisation solver", 1},
        // A character of the code page outside text is one byte, as in the saved file.
        FindingRow{"a_code_page_letter_is_one_character", "Problem P\n   x\xC2\xB0 = 1\nEnd Problem\n", 1, 4, 5,
                   "unexpected character (code 176)", 1},
        FindingRow{"text_in_the_code_page_is_fine", "Problem P\n   Print \"20\xC2\xB0\x43\"\nEnd Problem\n", 0, 0, 0, "", 0},
        FindingRow{"a_byte_order_mark_is_passed_over", "\xEF\xBB\xBFProblem P\n   x = 1\nEnd Problem\n", 0, 0, 0, "", 0},
        FindingRow{"cr_lf_lines_count_alike", "Problem P\r\n   x = 1\r\n   y = (x\r\nEnd Problem\r\n", 2, 3, 9,
                   "expected ')', found the end of the statement", 1},
        FindingRow{"no_problem_block", "Model M\n   x = 1\nEnd Model\n", 0, 0, 7, "the program has no Problem block", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Forty broken statements must give 25 errors plus one closing warning, 26 findings in all. The
// warning sits on the same line as the 25th error, findings()[24].
TEST(KvlsAnalysis, TooManyErrorsEndWithTheRunTimesWarning)
{
    std::string text = "Problem P\n";
    for (int i = 0; i < 40; ++i)
        text += "   x = (\n";
    text += "End Problem\n";
    const Document doc(text);
    ASSERT_EQ(doc.findings().size(), 26u);
    EXPECT_EQ(doc.findings().back().severity, Severity::Warning);
    EXPECT_EQ(doc.findings().back().message, "more errors may follow; mend these first");
    EXPECT_EQ(doc.findings().back().range.start.line, doc.findings()[24].range.start.line);
}

// has and hasNot are checked by membership only, so neither the order of the items nor other items
// offered matter.
struct CompletionRow {
    const char *name;
    std::string text;            // "|" marks the caret
    std::vector<std::string> has, hasNot;
};

void PrintTo(const CompletionRow &r, std::ostream *os) { *os << r.name; }

class Completions : public ::testing::TestWithParam<CompletionRow> {};

// Removes the single '|' and returns where it stood as a 0-based line and column; the text must
// contain a '|'. Example: "ab\nc|d" becomes "ab\ncd", with at = 4. The last '\n' before it is at
// 2, so the line is 1 (one '\n' before 4) and the column is 4 - 2 - 1 = 1. When no '\n' comes
// before the caret, the column is at itself.
Position caret(std::string &text)
{
    const std::size_t at = text.find('|');
    text.erase(at, 1);
    const std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    return {line, static_cast<int>(lineStart == std::string::npos ? at : at - lineStart - 1)};
}

TEST_P(Completions, OfferWhatFitsTheCaret)
{
    CompletionRow r = GetParam();
    const Position at = caret(r.text);
    // The document is built from the text after caret() has removed the '|', so the marker never
    // reaches the analysis.
    const auto got = labels(Document(r.text).complete(at));
    for (const auto &l : r.has)
        EXPECT_NE(std::find(got.begin(), got.end(), l), got.end()) << l;
    for (const auto &l : r.hasNot)
        EXPECT_EQ(std::find(got.begin(), got.end(), l), got.end()) << l;
}

// Supplies one name of each kind a completion can offer (Parameter g, Array u, value theta, Model
// Swing). The '|' here is a placeholder line that withLine replaces.
const std::string kBody = "Global all\nProblem P\n   Parameter g = 9.81\n   Array u(3)\n   theta = 1\n|\nEnd Problem\n"
                          "Model Swing\n   Equations\n      theta' = -g\n   End Equations\nEnd Model\n";

// The inserted line brings its own '|'. That is the only one left in the text, so caret() finds
// the completion point inside the new line.
std::string withLine(const std::string &line)
{
    std::string s = kBody;
    s.replace(s.find('|'), 1, line);
    return s;
}

// The rows expect the keyword before the caret to choose the list: ODE solvers after Initiate,
// Find solvers after By, models after For and Call. They also expect the partial word to filter
// it, even in lower case, as "initiate Ste" keeps Stepwick and drops Quillon.
INSTANTIATE_TEST_SUITE_P(
    Kvls, Completions,
    ::testing::Values(
        CompletionRow{"after_initiate_the_ode_solvers", withLine("   Initiate |"),
                      {"Tavrun", "Stepwick", "Velloc", "Wendrik", "Rundel"}, {"Ambrel", "Print", "theta"}},
        CompletionRow{"after_initiate_while_typing", withLine("   initiate Ste|"), {"Stepwick"}, {"Quillon"}},
        CompletionRow{"after_by_in_a_find_the_find_solvers", withLine("   Find theta In Swing By |"),
                      {"Ambrel", "Quillon", "Hestrel"}, {"Tavrun"}},
        CompletionRow{"after_for_the_models", withLine("   Initiate Tavrun For |"), {"Swing"}, {"Tavrun", "P"}},
        CompletionRow{"after_call_the_models", withLine("   Call Sw|"), {"Swing"}, {"theta"}},
        CompletionRow{"after_end_the_blocks", withLine("   End |"), {"Problem", "Model", "Do", "If", "Equations"}, {"theta"}},
        CompletionRow{"a_statement_start_offers_everything", withLine("   |"),
                      {"Print", "Initiate", "sin", "theta", "g", "u", "Swing", "Ambrel"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Beyond the label, a solver item carries the description shown in the editor, and a solver kind.
TEST(KvlsAnalysis, SolverItemsCarryTheirDescription)
{
    std::string text = withLine("   Initiate |");
    const Position at = caret(text);
    const auto items = Document(text).complete(at);
    auto it = std::find_if(items.begin(), items.end(), [](const Completion &c) { return c.label == "Velloc"; });
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->detail, "Initiate solver: implicit backward differences, stiff");
    EXPECT_EQ(it->kind, CompletionKind::Solver);
}

// Each description is the language reference's own words: "Name (description)" or
// "Name (description; more)".
TEST(KvlsAnalysis, SolverDescriptionsAreTheReferences)
{
    // KVWIN_SOURCE_DIR comes from the build, so the test reads the reference document from the
    // source tree rather than the working directory.
    QFile f(QStringLiteral(KVWIN_SOURCE_DIR "/docs/korvane.md"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString reference = QString::fromUtf8(f.readAll());
    // Collapsing every whitespace run to one space lets a description wrapped across lines in the
    // markdown still match the single-line table entry.
    reference.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // Pins the table at 16 solvers, so adding one makes this test fail until its description also
    // appears in the reference.
    ASSERT_EQ(solverTable().size(), 16u);
    // Each name and description is regex-escaped, so punctuation in descriptions matches
    // literally. It must be followed by ')' or ';', so a description that is only the start of the
    // reference's wording does not pass.
    for (const SolverInfo &s : solverTable())
        EXPECT_TRUE(reference.contains(QRegularExpression(
            QRegularExpression::escape(QStringLiteral("%1 (%2").arg(QLatin1String(s.name), QLatin1String(s.description))) +
            QStringLiteral("[);]"))))
            << s.name;
}

// std::nullopt means the position must give no hover or no definition at all, not an empty one.
struct LookRow {
    const char *name;
    std::string text;            // "|" marks the caret
    std::optional<std::string> hover;
    std::optional<Range> definition;
};

void PrintTo(const LookRow &r, std::ostream *os) { *os << r.name; }

class Lookups : public ::testing::TestWithParam<LookRow> {};

TEST_P(Lookups, HoverAndDefinition)
{
    LookRow r = GetParam();
    const Position at = caret(r.text);
    const Document doc(r.text);
    EXPECT_EQ(doc.hover(at), r.hover);
    EXPECT_EQ(doc.definition(at), r.definition);
}

const std::string kLook = "Global all\n"
                          "Problem P\n"
                          "   Parameter g = 9.81\n"
                          "   theta = 1 ; t = 0\n"
                          "   Initiate Tavrun For Swing Equations theta Of t Step 0.1 To 1\n"
                          "   Find theta In Swing By Ambrel To Match r\n"
                          "End Problem\n"
                          "Model Swing\n"
                          "   Equations\n"
                          "      theta' = -g*theta\n"
                          "   End Equations\n"
                          "   r = theta\n"
                          "End Model\n";

// Puts the caret one character after the start of the nth occurrence (counting from 0), so it
// lands inside the word rather than at its edge. mark("Swing", 1) skips the Initiate line's Swing
// and marks the one in the Find line. The text must occur at least nth + 1 times.
std::string mark(const std::string &what, std::size_t nth = 0)
{
    std::string s = kLook;
    std::size_t at = s.find(what);
    while (nth-- > 0)
        at = s.find(what, at + 1);
    s.insert(at + 1, "|");
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Kvls, Lookups,
    ::testing::Values(
        LookRow{"a_solver", mark("Tavrun"),
                "**Tavrun**: fixed-step fourth-order\n\nInitiate solver (integration): Initiate Tavrun For <Model> "
                "Equations <states> Of <t> Step <dt> To <end>",
                std::nullopt},
        LookRow{"a_find_solver", mark("Ambrel"),
                "**Ambrel**: damped Newton\n\nFind solver (optimisation): Find <unknowns> In <Model> By Ambrel To ...",
                std::nullopt},
        LookRow{"a_model_used_by_initiate", mark("Swing"), "**Model Swing**, line 8\n\nEquations: theta'",
                Range{{7, 6}, {7, 11}}},
        LookRow{"a_model_used_by_find", mark("Swing", 1), "**Model Swing**, line 8\n\nEquations: theta'",
                Range{{7, 6}, {7, 11}}},
        LookRow{"a_parameter", mark("g*theta"), "**g**: Parameter, line 3\n\n```\nParameter g = 9.81\n```",
                Range{{2, 13}, {2, 14}}},
        LookRow{"a_value", mark("theta Of"), "**theta**: value, line 4\n\n```\ntheta = 1 ; t = 0\n```",
                Range{{3, 3}, {3, 8}}},
        LookRow{"a_keyword_has_neither", mark("Equations\n"), std::nullopt,
                std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KvlsAnalysis, OutlineListsProblemsModelsFindsAndInitiates)
{
    const Document doc(kLook);
    ASSERT_EQ(doc.outline().size(), 2u);
    const OutlineSymbol &p = doc.outline()[0];
    EXPECT_EQ(p.name, "Problem P");
    EXPECT_EQ(p.kind, SymbolKind::Problem);
    EXPECT_EQ(p.range.start.line, 1);
    ASSERT_EQ(p.children.size(), 2u);
    EXPECT_EQ(p.children[0].name, "Initiate Tavrun For Swing");
    EXPECT_EQ(p.children[0].kind, SymbolKind::Initiate);
    EXPECT_EQ(p.children[0].range.start.line, 4);
    EXPECT_EQ(p.children[1].name, "Find theta In Swing");
    EXPECT_EQ(p.children[1].kind, SymbolKind::Find);
    EXPECT_EQ(p.children[1].range.start.line, 5);
    const OutlineSymbol &m = doc.outline()[1];
    EXPECT_EQ(m.name, "Model Swing");
    EXPECT_EQ(m.kind, SymbolKind::Model);
    EXPECT_EQ(m.selection, (Range{{7, 6}, {7, 11}}));
    EXPECT_EQ(m.range.start.line, 7);
    EXPECT_GE(m.range.end.line, 12);
}

// --- the framing ---------------------------------------------------------------------

struct FramingRow {
    const char *name;
    std::string stream;
    // The frames expected in order: their kind, and the body for a Message (empty for the error
    // kinds).
    std::vector<std::pair<Frame::Kind, std::string>> frames;
};

void PrintTo(const FramingRow &r, std::ostream *os) { *os << r.name; }

class Framing : public ::testing::TestWithParam<FramingRow> {};

// Each stream is fed whole and cut at every byte; the frames are the same.
TEST_P(Framing, FramesWhereverTheStreamIsCut)
{
    const FramingRow &r = GetParam();
    // Cut 0 and cut size feed the whole stream at once with an empty feed beside it. Every other
    // cut splits a header, a separator or a body somewhere.
    for (std::size_t cut = 0; cut <= r.stream.size(); ++cut) {
        // A fresh reader per cut with a 64-byte body limit, so the 70-byte body in the table must
        // be reported as TooLarge and skipped.
        FrameReader reader(64);
        reader.feed(r.stream.data(), cut);
        reader.feed(r.stream.data() + cut, r.stream.size() - cut);
        std::vector<std::pair<Frame::Kind, std::string>> got;
        // Drains every frame the two feeds produced before comparing.
        while (reader.hasFrame()) {
            Frame f = reader.next();
            got.emplace_back(f.kind, f.body);
        }
        ASSERT_EQ(got, r.frames) << "cut at " << cut;
    }
}

// The rows expect header names to match in any case and other headers to be ignored. A header
// block with no usable length gives one MissingLength, even when it spans several bare JSON lines,
// as does a length that is not a plain number. Each row ends with a good message to show the
// reader recovers.
INSTANTIATE_TEST_SUITE_P(
    Kvls, Framing,
    ::testing::Values(
        FramingRow{"two_messages", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]",
                   {{Frame::Kind::Message, "{}"}, {Frame::Kind::Message, "[1]"}}},
        FramingRow{"other_headers_and_any_case",
                   "content-type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length: 2\r\n\r\n{}",
                   {{Frame::Kind::Message, "{}"}}},
        FramingRow{"a_header_block_without_length", "Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n{}",
                   {{Frame::Kind::MissingLength, ""}, {Frame::Kind::Message, "{}"}}},
        FramingRow{"bare_json_lines_are_reported_once", "{\"jsonrpc\":\"2.0\"}\r\n{}\r\nContent-Length: 2\r\n\r\n{}",
                   {{Frame::Kind::MissingLength, ""}, {Frame::Kind::Message, "{}"}}},
        FramingRow{"a_body_over_the_limit_is_passed_over",
                   "Content-Length: 70\r\n\r\n" + std::string(70, 'x') + "Content-Length: 2\r\n\r\n{}",
                   {{Frame::Kind::TooLarge, ""}, {Frame::Kind::Message, "{}"}}},
        FramingRow{"a_length_that_is_no_number", "Content-Length: 2x\r\n\r\nContent-Length: 2\r\n\r\n{}",
                   {{Frame::Kind::MissingLength, ""}, {Frame::Kind::Message, "{}"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A megabyte with no line end must produce no frame. Once the line ends, it counts as one
// MissingLength block, and the message after it still comes through whole.
TEST(KvlsFraming, AHeaderLineWithoutEndIsBounded)
{
    FrameReader reader(64);
    const std::string junk(1 << 20, 'j');
    reader.feed(junk.data(), junk.size());
    EXPECT_FALSE(reader.hasFrame());
    const std::string rest = "\r\nContent-Length: 2\r\n\r\n{}";
    reader.feed(rest.data(), rest.size());
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_EQ(reader.next().kind, Frame::Kind::MissingLength);
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_EQ(reader.next().body, "{}");
}

// --- kvls as a process ---------------------------------------------------------------

class Kvls {
public:
    // m_started records whether the process could start, and tests must check started() before
    // talking to it. By default the server is passed --debounce-ms 0.
    explicit Kvls(const QStringList &args = {QStringLiteral("--debounce-ms"), QStringLiteral("0")})
    {
        m_process.start(QStringLiteral(KVLS_PATH), args);
        m_started = m_process.waitForStarted();
    }
    // A test that fails before finish() still kills the server and waits for it, so no process
    // outlives the test.
    ~Kvls()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool started() const { return m_started; }
    // Writes the bytes unframed; BadInput uses it to send broken frames and headers that send()
    // could not produce.
    void raw(const std::string &bytes) { m_process.write(bytes.data(), static_cast<qint64>(bytes.size())); }
    void send(const json &message) { raw(frame(message.dump())); }
    // A request carries an id the reply will echo; notify below sends none, and the server sends
    // no reply.
    void request(int id, const char *method, const json &params)
    {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }
    void notify(const char *method, const json &params)
    {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    // The next message; null when none came (the wait only guards against a hang).
    json next()
    {
        // A single read may hold several frames, or part of one. The persistent reader keeps the
        // leftover bytes, so later calls return buffered frames before waiting again.
        while (!m_reader.hasFrame()) {
            if (!m_process.waitForReadyRead(60000))
                return nullptr;
            const QByteArray bytes = m_process.readAllStandardOutput();
            m_reader.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        // json::parse throws if the body is not valid JSON, which fails the test that called it.
        return json::parse(m_reader.next().body);
    }
    // The next message that answers `id` or is the notification `method`, skipping others.
    json nextOf(const json &id, const char *method = nullptr)
    {
        // A reply matches by id and having no "method", so a server request that happens to use
        // the same id is not taken for it. Notifications match by method. Every message skipped on
        // the way is dropped for good.
        for (json m = next(); !m.is_null(); m = next())
            if ((m.contains("id") && m["id"] == id && !m.contains("method")) || (method && m.value("method", "") == method))
                return m;
        return nullptr;
    }
    // Closing standard input is the server's end of input. The result is -1 when it does not exit
    // within the wait, -2 when it crashed, and otherwise its exit code.
    int finish()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

private:
    QProcess m_process;
    // A limit far above anything the server sends, so a large reply is never rejected by the
    // test's own reader.
    FrameReader m_reader{std::size_t(1) << 30};
    bool m_started = false;
};

const char *const kUri = "file:///home/user/models/pendulum.kv";

// The text document item of a didOpen; every process test refers to the same kUri unless it opens
// another document.
json textDocument(const std::string &text, int version)
{
    return {{"uri", kUri}, {"languageId", "korvane"}, {"version", version}, {"text", text}};
}

// Position parameters for hover, completion and definition, with a 0-based line and character.
json at(int line, int character)
{
    return {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", line}, {"character", character}}}};
}

TEST(KvlsProcess, Conversation)
{
    Kvls ls;
    ASSERT_TRUE(ls.started());
    ls.request(1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}});
    const json init = ls.nextOf(1);
    ASSERT_TRUE(init.contains("result")) << init.dump();
    // 1 is LSP's full-document sync, which is why the didChange below sends the whole mended text,
    // not an edit.
    EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["change"], 1);
    EXPECT_EQ(init["result"]["serverInfo"]["name"], "kvls");
    ls.notify("initialized", json::object());

    // id says what ends the step: the reply with that id, or, when it is null, the next
    // publishDiagnostics notification.
    struct Step {
        const char *name;
        std::function<void()> send;
        std::function<void(const json &)> expect;
        json id;                 // the reply awaited, or null for diagnostics
    };
    const std::vector<Step> steps = {
        {"open_with_an_error_on_line_4", [&] { ls.notify("textDocument/didOpen", {{"textDocument", textDocument(kFaulty, 1)}}); },
         [](const json &m) {
             const json &d = m["params"]["diagnostics"];
             ASSERT_EQ(d.size(), 1u) << m.dump();
             EXPECT_EQ(d[0]["range"]["start"]["line"], 3);
             EXPECT_EQ(d[0]["message"], "expected a value, found the end of the statement");
             EXPECT_EQ(d[0]["severity"], 1);
         },
         nullptr},
        {"changed_to_correct_the_diagnostics_clear",
         [&] {
             // A full replacement under version 2, as the full sync announced at initialize
             // requires.
             ls.notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                                 {"contentChanges", json::array({{{"text", mended()}}})}});
         },
         [](const json &m) {
             EXPECT_EQ(m["params"]["uri"], kUri);
             EXPECT_EQ(m["params"]["diagnostics"], json::array()) << m.dump();
         },
         nullptr},
        {"completion_after_initiate_lists_the_ode_solvers", [&] { ls.request(2, "textDocument/completion", at(4, 12)); },
         [](const json &m) {
             std::vector<std::string> got;
             for (const json &item : m["result"]["items"])
                 got.push_back(item["label"]);
             EXPECT_EQ(got, (std::vector<std::string>{"Tavrun", "Stepwick", "Velloc", "Wendrik", "Rundel"})) << m.dump();
             EXPECT_EQ(m["result"]["items"][0]["detail"], "Initiate solver: fixed-step fourth-order");
         },
         2},
        {"hover_on_a_solver", [&] { ls.request(3, "textDocument/hover", at(4, 14)); },
         [](const json &m) {
             EXPECT_EQ(m["result"]["contents"]["kind"], "markdown");
             EXPECT_EQ(m["result"]["contents"]["value"],
                       "**Tavrun**: fixed-step fourth-order\n\nInitiate solver (integration): Initiate Tavrun For "
                       "<Model> Equations <states> Of <t> Step <dt> To <end>");
         },
         3},
        {"definition_of_a_model", [&] { ls.request(4, "textDocument/definition", at(4, 25)); },
         [](const json &m) {
             EXPECT_EQ(m["result"]["uri"], kUri);
             EXPECT_EQ(m["result"]["range"],
                       json({{"start", {{"line", 6}, {"character", 6}}}, {"end", {{"line", 6}, {"character", 11}}}}));
         },
         4},
        {"document_symbols", [&] { ls.request(5, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}); },
         [](const json &m) {
             ASSERT_EQ(m["result"].size(), 2u) << m.dump();
             EXPECT_EQ(m["result"][0]["name"], "Problem Pendulum");
             EXPECT_EQ(m["result"][0]["children"][0]["name"], "Initiate Tavrun For Swing");
             EXPECT_EQ(m["result"][1]["name"], "Model Swing");
         },
         5},
        {"close_clears", [&] { ls.notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}}); },
         [](const json &m) { EXPECT_EQ(m["params"]["diagnostics"], json::array()); }, nullptr},
        {"shutdown", [&] { ls.request(6, "shutdown", nullptr); },
         [](const json &m) {
             // LSP requires shutdown's reply to carry a result that is null, rather than no result
             // at all.
             EXPECT_TRUE(m.contains("result"));
             EXPECT_TRUE(m["result"].is_null());
         },
         6},
        {"a_request_after_shutdown", [&] { ls.request(7, "textDocument/hover", at(0, 0)); },
         [](const json &m) { EXPECT_EQ(m["error"]["code"], -32600); }, 7},
    };
    // SCOPED_TRACE names the failing step. An ASSERT inside an expect lambda only leaves that
    // lambda, while the one here ends the whole conversation.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.send();
        const json m = ls.nextOf(s.id, s.id.is_null() ? "textDocument/publishDiagnostics" : nullptr);
        ASSERT_FALSE(m.is_null()) << "no answer";
        s.expect(m);
    }
    // exit after shutdown must end the server with code 0; EndOfInputWithoutShutdownEndsWithOne
    // covers the other way of stopping.
    ls.notify("exit", nullptr);
    EXPECT_EQ(ls.finish(), 0);
}

struct BadRow {
    const char *name;
    bool initialize;             // send initialize first
    std::string bytes;
    // Null where no id can be read from the input, as with unparsable JSON or a missing header.
    json id;                     // of the error reply
    int code;
};

void PrintTo(const BadRow &r, std::ostream *os) { *os << r.name; }

class BadInput : public ::testing::TestWithParam<BadRow> {};

// Each bad input has its error reply, and the server goes on answering afterwards.
TEST_P(BadInput, HasTheProtocolsErrorReplyAndTheServerGoesOn)
{
    const BadRow &r = GetParam();
    // A 4096-byte message limit, so the 100000-character body in the table is refused as too
    // large.
    Kvls ls({QStringLiteral("--max-message-bytes"), QStringLiteral("4096")});
    ASSERT_TRUE(ls.started());
    if (r.initialize) {
        ls.request(1, "initialize", {{"capabilities", json::object()}});
        ASSERT_TRUE(ls.nextOf(1).contains("result"));
    }
    ls.raw(r.bytes);
    // next(), not nextOf(): the error reply must be the very next message the server sends.
    const json m = ls.next();
    ASSERT_FALSE(m.is_null());
    EXPECT_EQ(m["jsonrpc"], "2.0");
    EXPECT_EQ(m["id"], r.id) << m.dump();
    EXPECT_EQ(m["error"]["code"], r.code) << m.dump();
    EXPECT_TRUE(m["error"]["message"].is_string());

    // A second valid request shows the server recovered: shutdown when already initialized,
    // initialize otherwise. Either must succeed.
    ls.request(99, r.initialize ? "shutdown" : "initialize", {{"capabilities", json::object()}});
    EXPECT_TRUE(ls.nextOf(99).contains("result"));
}

std::string framed(const std::string &body)
{
    return frame(body);
}

// The codes are the JSON-RPC and LSP ones: -32700 parse error, -32600 invalid request, -32601
// method not found, -32602 invalid params, -32002 server not initialized. A body of bare JSON with
// a blank line after it is read as unparsable, so its reply has a null id.
INSTANTIATE_TEST_SUITE_P(
    Kvls, BadInput,
    ::testing::Values(
        BadRow{"malformed_json", true, framed("{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": "), nullptr, -32700},
        BadRow{"a_missing_header", true, "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"shutdown\"}\r\n\r\n", nullptr,
               -32700},
        BadRow{"a_huge_message", true, framed("{\"x\": \"" + std::string(100000, 'x') + "\"}"), nullptr, -32600},
        BadRow{"an_unknown_method", true, framed(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/frobnicate"})"), 3,
               -32601},
        BadRow{"a_request_before_initialize", false,
               framed(R"({"jsonrpc":"2.0","id":"h","method":"textDocument/hover","params":{}})"), "h", -32002},
        BadRow{"not_json_rpc", true, framed(R"({"id":3,"method":"shutdown"})"), 3, -32600},
        BadRow{"missing_params", true, framed(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover"})"), 3, -32602},
        BadRow{"initialize_twice", true, framed(R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{}})"), 3,
               -32600}),
    [](const auto &info) { return std::string(info.param.name); });

// A 10 MB document is checked on the side: a request sent while it is being checked is
// answered before its diagnostics come.
TEST(KvlsProcess, ABigDocumentDoesNotHoldUpOtherReplies)
{
    // Numbered assignments are added until the text reaches 10 MiB (10u << 20 bytes). A single
    // unfinished "y = (" at the end means the big document must give exactly one finding.
    std::string big = "Global all\nProblem Big\n";
    for (int i = 0; big.size() < 10u << 20; ++i)
        big += "   x" + std::to_string(i) + " = " + std::to_string(i) + " * 2 + sin(" + std::to_string(i) + ")\n";
    big += "   y = (\nEnd Problem\n";
    Kvls ls;
    ASSERT_TRUE(ls.started());
    ls.request(1, "initialize", {{"capabilities", json::object()}});
    ASSERT_TRUE(ls.nextOf(1).contains("result"));
    ls.notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///big.kv"}, {"languageId", "korvane"},
                                                         {"version", 1}, {"text", big}}}});
    ls.notify("textDocument/didOpen", {{"textDocument", textDocument(kFaulty, 1)}});
    ls.request(2, "textDocument/completion", at(4, 12));

    const json first = ls.next();
    ASSERT_FALSE(first.is_null());
    // The completion for the small document must be the first message of all, ahead of the big
    // document's diagnostics, which are computed on the side.
    EXPECT_EQ(first.value("id", json()), 2) << first.dump().substr(0, 200);
    const json bigDiagnostics = ls.nextOf(nullptr, "textDocument/publishDiagnostics");
    // The small one may come first; the big one's findings follow.
    json found = bigDiagnostics;
    // Skips the small document's diagnostics, which may arrive before or after the big one's.
    while (!found.is_null() && found["params"]["uri"] != "file:///big.kv")
        found = ls.nextOf(nullptr, "textDocument/publishDiagnostics");
    ASSERT_FALSE(found.is_null());
    ASSERT_EQ(found["params"]["diagnostics"].size(), 1u);
    EXPECT_EQ(found["params"]["diagnostics"][0]["message"], "expected a value, found the end of the statement");
}

TEST(KvlsProcess, EndOfInputWithoutShutdownEndsWithOne)
{
    Kvls ls;
    ASSERT_TRUE(ls.started());
    ls.request(1, "initialize", {{"capabilities", json::object()}});
    ASSERT_TRUE(ls.nextOf(1).contains("result"));
    // Closing input with no shutdown or exit must end the server with exit code 1, not 0.
    EXPECT_EQ(ls.finish(), 1);
}

} // namespace
