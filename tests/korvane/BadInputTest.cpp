// Input a careless or foreign editor produces: reserved words used as names, a UTF-8
// byte-order mark, old Macintosh line ends (CR alone), and a run that blows up.

#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

namespace {

using Status = korvane::RunOutcome::Status;

// Each row runs its source as the file in.kv with the real solvers and must give this status and
// exactly these errors, in this order; every error text starts with in.kv and the line number,
// counted from one.
struct BadInput {
    const char *name;
    const char *source;
    Status status;
    std::vector<std::string> errors;
    const char *printed;   // a whole line the output must hold, or nullptr
};

// Gives gtest the row's name to show when a row fails, in place of a dump of the struct's bytes.
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreReportedOrReadAsMeant)
{
    // Every expectation below appends the whole output text, so a failing row shows what the
    // program printed.
    const BadInput &c = GetParam();
    korvane::RunSettings s;
    s.programPath = "in.kv";
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    const korvane::RunOutcome o = korvane::runProgram(c.source, s);
    EXPECT_EQ(o.status, c.status) << o.text;
    EXPECT_EQ(o.errors, c.errors) << o.text;
    if (c.printed) {
        // The expected text is searched for with CR LF on both sides, so it must be a whole line
        // of output, not part of one; the output therefore has to end its lines with CR LF even
        // when the source used CR alone or began with a byte-order mark.
        EXPECT_NE(o.text.find("\r\n" + std::string(c.printed) + "\r\n"), std::string::npos) << o.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    ::testing::Values(
        BadInput{"ReservedWordsAssigned", "Global all\nProblem P\n  Then = 1\n  and = 2\nEnd Problem\n",
                 Status::CompileErrors,
                 {"in.kv(3): 'Then' is a reserved word and cannot name a value",
                  "in.kv(4): 'and' is a reserved word and cannot name a value"},
                 nullptr},
        BadInput{"ReservedWordsDeclaredOrSought",
                 "Global all\nProblem P\n  Parameter Every = 1\n  Array Title(3)\n  x = 1\n"
                 "  Find Not In M By Ambrel To Match r\nEnd Problem\nModel M\n  r = x\nEnd Model\n",
                 Status::CompileErrors,
                 {"in.kv(3): 'Every' is a reserved word and cannot name a value",
                  "in.kv(4): 'Title' is a reserved word and cannot name a value",
                  "in.kv(6): 'Not' is a reserved word and cannot name a value"},
                 nullptr},
        BadInput{"ByteOrderMark", "\xEF\xBB\xBFGlobal all\r\nProblem P\r\n  x = 2\r\n  Print \"x =\", x\r\nEnd Problem\r\n",
                 Status::Normal, {}, " x =            2"},
        BadInput{"CarriageReturnLineEnds",
                 "Global all\rProblem P\r  x = 2 ! a comment\r  Print \"x =\", x, \"y\" &\r    , 3\rEnd Problem\r",
                 Status::Normal, {}, " x =            2 y            3"},
        BadInput{"CarriageReturnLineEndsNameTheLine", "Global all\rProblem P\r  x = 2\r  y = (x\rEnd Problem\r",
                 Status::CompileErrors, {"in.kv(4): expected ')', found the end of the statement"}, nullptr},
        BadInput{"BlowUpNamesTheTime",
                 "Global all\nProblem P\n  y = 1 ; t = 0\n  Initiate Tavrun For Blow Equations y Of t Step 0.01 To 2\n"
                 "End Problem\nModel Blow\n  Equations\n    y' = y**2\n  End Equations\nEnd Model\n",
                 Status::RunError, {"in.kv(8): the value of y' is infinite at t = 1.02"}, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
