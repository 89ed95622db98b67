// Faulty programs: every error is reported as <file>(<line>): <message>, several at
// once, and nothing is run.

#include "PlainSolvers.h"
#include "korvane/Run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// One table row: name becomes the test's suffix, and errors lists the expected messages in the
// exact order they must be reported.
struct BadProgram {
    const char *name;
    const char *source;
    std::vector<std::string> errors;
};

// "bad.kv" is the file name that starts every message; the plain solvers keep the numerics out,
// and maxSeconds caps any run that does get through.
korvane::RunOutcome runText(const std::string &source)
{
    korvane::RunSettings s;
    s.programPath = "bad.kv";
    s.maxSeconds = 20;
    s.findSolver = korvane::testing::plainFind;
    s.odeSolver = korvane::testing::plainOde;
    return korvane::runProgram(source, s);
}

class ParserErrors : public ::testing::TestWithParam<BadProgram> {};

// Checks the status, the exact ordered error list, each message as a whole line of the report, and
// the notice that nothing was run.
TEST_P(ParserErrors, ReportsEachErrorWithItsLine)
{
    const BadProgram &p = GetParam();
    const korvane::RunOutcome o = runText(p.source);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::CompileErrors) << o.text;
    EXPECT_EQ(o.errors, p.errors) << o.text;
    for (const auto &e : p.errors)
        EXPECT_NE(o.text.find("\r\n" + e + "\r\n"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("nothing was run."), std::string::npos) << o.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParserErrors,
    ::testing::Values(
        BadProgram{"MissingEquals", "Global all\nProblem P\n  x 1\n  y = 2 +\nEnd Problem\n",
                   {"bad.kv(3): expected '=' after 'x', found '1'",
                    "bad.kv(4): expected a value, found the end of the statement"}},
        BadProgram{"UnclosedDo", "Global all\nProblem P\n  Do i = 1, 3\n    x = i\nEnd Problem\n",
                   {"bad.kv(5): 'Do' of line 3 has no End Do"}},
        BadProgram{"NoEndProblem", "Global all\nProblem P\n  x = 1\n",
                   {"bad.kv(4): 'Problem' of line 2 has no End Problem"}},
        BadProgram{"StrayCharacterAndText", "Global all\nProblem P\n  x = 1 $ 2\n  Print \"open\nEnd Problem\n",
                   {"bad.kv(3): unexpected character '$'", "bad.kv(3): expected the end of the statement, found '2'",
                    "bad.kv(4): text has no closing \""}},
        BadProgram{"FindPhases", "Global all\nProblem P\n  x = 1\n  Find x In M By Ambrel To Reach r\nEnd Problem\n"
                                 "Model M\n  r = x - 2\nEnd Model\n",
                   {"bad.kv(4): expected Match, Minimize or Maximize after To, found 'Reach'"}},
        BadProgram{"UnknownModelAndSolvers",
                   "Global all\nProblem P\n  x = 1 ; t = 0\n  Find x In Nowhere By Tavrun To Match r\n"
                   "  Initiate Ambrel For M Equations x Of t Step 0.1 To 1\nEnd Problem\n"
                   "Model M\n  Equations\n    x' = -x\n  End Equations\nEnd Model\n",
                   {"bad.kv(4): no Model named Nowhere",
                    "bad.kv(4): Tavrun integrates (Initiate); Find needs an optimisation solver",
                    "bad.kv(5): Ambrel is an optimisation solver (Find); Initiate needs an integration solver"}},
        BadProgram{"ParameterChanged", "Global all\nProblem P\n  Parameter g = 9.81\n  g = 10\nEnd Problem\n",
                   {"bad.kv(4): 'g' is a Parameter and cannot be changed"}},
        BadProgram{"ArraysAndFunctions",
                   "Global all\nProblem P\n  Array u(3)\n  x = u + 1\n  y = foo(2)\n  z = sin(1, 2)\nEnd Problem\n",
                   {"bad.kv(4): 'u' is an array: give an element, u(i)",
                    "bad.kv(5): 'foo' is neither an array (declare it with Array) nor a function",
                    "bad.kv(6): the function sin takes 1 argument"}},
        BadProgram{"MissingEquation",
                   "Global all\nProblem P\n  x = 1 ; v = 0 ; t = 0\n"
                   "  Initiate Tavrun For M Equations x, v Of t Step 0.1 To 1\nEnd Problem\n"
                   "Model M\n  Equations\n    x' = v\n  End Equations\nEnd Model\n",
                   {"bad.kv(4): Model M has no equation v' = ..."}},
        BadProgram{"DerivativeOutsideEquations", "Global all\nProblem P\n  x' = 1\nEnd Problem\n",
                   {"bad.kv(3): a derivative x' belongs in an Equations block"}},
        BadProgram{"ModelCallsItself", "Global all\nProblem P\n  Call A\nEnd Problem\nModel A\n  Call B\nEnd Model\n"
                                       "Model B\n  Call A\nEnd Model\n",
                   {"bad.kv(9): Model A calls itself (directly or through others)"}},
        BadProgram{"StrayEndAndElse", "Global all\nProblem P\n  Else\n  End Do\n  x = 1\nEnd Problem\n",
                   {"bad.kv(3): Else without If, found 'Else'", "bad.kv(4): End Do does not close an open block"}},
        BadProgram{"ContinuationInTheMiddle", "Global all\nProblem P\n  x = 1 & + 2\nEnd Problem\n",
                   {"bad.kv(3): '&' continues a statement only at the end of a line"}},
        BadProgram{"NoProblem", "Global all\nModel M\n  x = 1\nEnd Model\n", {"bad.kv(1): the program has no Problem block"}},
        BadProgram{"OutsideABlock", "Global all\nx = 1\nProblem P\nEnd Problem\n",
                   {"bad.kv(2): statement outside a Problem or Model block"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Deep nesting and long expressions are refused before they can exhaust the stack.
TEST(ParserRobustness, DeepNestingAndLongExpressionsAreReported)
{
    // 100000 '(' with no ')' must give exactly one error, the depth limit, and no follow-up
    // complaints about missing ')'.
    const std::string deep = "Global all\nProblem P\n  x = " + std::string(100000, '(') + "1\nEnd Problem\n";
    korvane::RunOutcome o = runText(deep);
    ASSERT_EQ(o.errors.size(), 1u) << o.text;
    EXPECT_EQ(o.errors[0], "bad.kv(3): the expression is nested too deeply");

    // 100000 additions keep the nesting flat, so only the length limit can refuse this one.
    std::string sum = "Global all\nProblem P\n  x = 1";
    for (int i = 0; i < 100000; ++i)
        sum += " + 1";
    o = runText(sum + "\nEnd Problem\n");
    ASSERT_EQ(o.errors.size(), 1u) << o.text;
    EXPECT_EQ(o.errors[0], "bad.kv(3): the expression is too long; split it over several statements");

    std::string blocks = "Global all\nProblem P\n";
    for (int i = 0; i < 5000; ++i)
        blocks += "Do i = 1, 2\n";
    o = runText(blocks);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::CompileErrors);
    EXPECT_NE(std::find(o.errors.begin(), o.errors.end(), "bad.kv(103): blocks are nested too deeply"), o.errors.end())
        << o.text;
}

// Forty Models, each reaching the next one twice: the nesting count visits each once.
TEST(ParserRobustness, AWebOfModelsIsCountedOnce)
{
    // The Call sits under an If that is false at run time (x = 1), so no Model runs; the nesting
    // count comes from the program text.
    std::string text = "Global all\nProblem P\n  x = 1\n  If x > 2 Then\n    Call M0\n  End If\n  Print x\nEnd Problem\n";
    for (int i = 0; i < 40; ++i) {
        const std::string next = "M" + std::to_string(i + 1);
        text += "Model M" + std::to_string(i) + "\n";
        // Each of M0..M38 reaches the next twice, by Call and by Find, so following every route
        // would mean 2^39 paths from M0 to M39.
        if (i < 39)
            text += "  Call " + next + "\n  Find x In " + next + " By Quillon To Match x\n";
        text += "End Model\n";
    }
    // M39 calls nothing, so M40 is declared but never reached.
    text += "Model M40\nEnd Model\n";
    const korvane::RunOutcome o = runText(text);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
    // The header reports the nesting count and the Find's solver.
    EXPECT_NE(o.text.find(" Levels  : 90    Solver: Quillon\r\n"), std::string::npos) << o.text;
}

// Whatever bytes arrive, the run ends with a report: no crash, no hang.
TEST(ParserRobustness, RandomAndTruncatedProgramsEndWithAReport)
{
    // A valid program with CRLF endings, a '!' comment, a '&' continuation, Parameter, Array, Do
    // and Find, used as the seed that is cut and mutated.
    const std::string demo = "Global all\r\nProblem P\r\n  Parameter n = 3\r\n  Array u(n)\r\n"
                             "  Do i = 1, n\r\n    u(i) = i**2 ! squares\r\n  End Do\r\n  s = 1 ; t = 0\r\n"
                             "  Find s In M By Ambrel To Match r\r\n  Print \"s =\", s, u(2)\r\nEnd Problem\r\n"
                             "Model M\r\n  r = s*s - 2 &\r\n    + 0\r\nEnd Model\r\n";
    // Fixed seed: every run tries the same 300 texts, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // Punctuation, keyword letters and two bytes outside ASCII, so insertions form both plausible
    // tokens and stray bytes.
    const std::string alphabet = "()=,'&!;/*-+\"\n abcxyz019.EeDoEndIfThenProblemModel\x80\xff";
    for (int round = 0; round < 300; ++round) {
        // A prefix of any length from empty to the whole program.
        std::string text = demo.substr(0, rng() % (demo.size() + 1));
        for (int k = 0; k < 6; ++k) {
            // An empty text takes its insertion at 0, which avoids taking a remainder by zero.
            const std::size_t at = text.empty() ? 0 : rng() % text.size();
            text.insert(at, 1, alphabet[rng() % alphabet.size()]);
        }
        const korvane::RunOutcome o = runText(text);
        // Every report contains " ----", whatever the outcome; the mutated text is printed on
        // failure.
        EXPECT_NE(o.text.find(" ----"), std::string::npos) << text;
    }
}

} // namespace
