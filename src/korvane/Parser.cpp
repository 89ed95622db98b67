/*
 * Parses the token list into a Program of Problem and Model units holding nested statement blocks
 * and expression trees, by recursive descent. Parser owns the tokens and a cursor m_pos; each
 * parse method reads cur() and moves the cursor on. An error inside a statement throws
 * SyntaxError, which the nearest catch records in Diagnostics before skipStatement jumps to the
 * next End token, so one pass can report many errors until Diagnostics is full. m_open is a stack
 * of open blocks with their opening lines, pushed before and popped after each parseBlock, used to
 * report missing Ends and to tell whether an End belongs to an outer block. Expression nesting
 * depth and operator chain length are capped.
 */
#include "Parser.h"

#include "Lexer.h"

namespace korvane {

namespace {

// Thrown on the first error in a statement and turned into a diagnostic by the nearest catch.
struct SyntaxError {
    int line;
    std::string message;
};

// Blocks a statement may be inside; an End closes the innermost one.
enum class BlockKind { Unit, Do, If, Equations };

class Parser {
public:
    // Tokenizing in the initializer puts lexical errors into diag before any syntax error; m_src
    // is a reference, so the source must outlive the parser, as it does inside parse.
    Parser(const std::string &src, Diagnostics &diag)
        : m_src(src), m_diag(diag), m_tok(tokenize(src, diag))
    {
    }

    Program run()
    {
        Program prog;
        // Empty statements are skipped, and parsing stops early once Diagnostics is full.
        while (!at(Token::Kind::Eof)) {
            if (m_diag.full())
                break;
            if (at(Token::Kind::End)) {
                ++m_pos;
                continue;
            }
            const Token &t = cur();
            try {
                if (t.is("problem") || t.is("model")) {
                    prog.units.push_back(parseUnit());
                } else if (t.is("global")) {
                    auto s = parseGlobal();
                    // globalAll stays true once any Global statement lists All.
                    prog.globalAll = prog.globalAll || s;
                } else {
                    throw SyntaxError{t.line, "statement outside a Problem or Model block"};
                }
            } catch (const SyntaxError &e) {
                m_diag.add(e.line, e.message);
                skipStatement();
            }
        }
        return prog;
    }

private:
    const std::string &m_src;
    Diagnostics &m_diag;
    std::vector<Token> m_tok;
    std::size_t m_pos = 0;
    std::vector<std::pair<BlockKind, int>> m_open;   // open blocks and their lines
    // Saved and restored around each Equations block, so leaving an inner block does not clear an
    // outer one.
    bool m_inEquations = false;
    int m_depth = 0;                                  // expression nesting
    // Counts nested expr, Not, unary and power levels through Nest guards.
    static constexpr int kMaxDepth = 200;             // keeps the recursion on the stack
    // Limits the operators in one chain at one level, such as a + b + c …; each chain loop keeps
    // its own count.
    static constexpr int kMaxTerms = 2000;

    // Raises the depth on construction and lowers it on destruction; the constructor undoes its
    // own increment before throwing, because no destructor runs for an object whose constructor
    // throws.
    struct Nest {
        Parser &p;
        explicit Nest(Parser &parser) : p(parser)
        {
            if (++p.m_depth > kMaxDepth) {
                --p.m_depth;
                throw SyntaxError{p.cur().line, "the expression is nested too deeply"};
            }
        }
        ~Nest() { --p.m_depth; }
    };
    void countTerm(int &terms)
    {
        if (++terms > kMaxTerms)
            throw SyntaxError{cur().line, "the expression is too long; split it over several statements"};
    }

    const Token &cur() const { return m_tok[m_pos]; }
    // Indexes past the end are clamped to the last token, Eof, so looking ahead never overruns.
    const Token &peek(std::size_t k = 1) const
    {
        return m_tok[std::min(m_pos + k, m_tok.size() - 1)];
    }
    bool at(Token::Kind k) const { return cur().kind == k; }
    bool atEnd() const { return at(Token::Kind::End) || at(Token::Kind::Eof); }

    static std::string describe(const Token &t)
    {
        switch (t.kind) {
        case Token::Kind::End: return "the end of the statement";
        case Token::Kind::Eof: return "the end of the file";
        case Token::Kind::Text: return "text " + t.spelling;
        default: return "'" + t.spelling + "'";
        }
    }
    [[noreturn]] void fail(const std::string &what) const
    {
        // The message always names what was found, e.g. "expected '=', found 'x'".
        throw SyntaxError{cur().line, what + ", found " + describe(cur())};
    }
    void expectWord(const char *word, const char *where)
    {
        if (!cur().is(word))
            fail(std::string("expected ") + where);
        ++m_pos;
    }
    void expectOp(const char *op)
    {
        if (!cur().isOp(op))
            fail(std::string("expected '") + op + "'");
        ++m_pos;
    }
    void expectEndOfStatement()
    {
        // At Eof nothing is consumed, so the enclosing loop still sees Eof.
        if (!atEnd())
            fail("expected the end of the statement");
        if (at(Token::Kind::End))
            ++m_pos;
    }
    // Moves to the next End and consumes it; at Eof it stops.
    void skipStatement()
    {
        while (!atEnd())
            ++m_pos;
        if (at(Token::Kind::End))
            ++m_pos;
    }
    // Any Name token is accepted here, keywords and reserved words included; valueName adds the
    // reserved-word check.
    Target name(const char *what)
    {
        if (!at(Token::Kind::Name))
            fail(std::string("expected ") + what);
        Target t;
        t.name = cur().text;
        t.spelling = cur().spelling;
        ++m_pos;
        return t;
    }
    // A name that stands for a value: never one of the words reserved inside statements.
    Target valueName(const char *what)
    {
        const int line = cur().line;
        Target t = name(what);
        if (isReserved(t.name))
            throw SyntaxError{line, "'" + t.spelling + "' is a reserved word and cannot name a value"};
        return t;
    }
    std::string sourceFrom(std::size_t firstToken) const
    {
        // The span runs from firstToken to the last token consumed; if nothing was consumed,
        // firstToken alone is used.
        const std::size_t last = m_pos > firstToken ? m_pos - 1 : firstToken;
        return foldSource(m_src, m_tok[firstToken].begin, m_tok[last].end);
    }

    bool parseGlobal()
    {
        ++m_pos;
        bool all = false;
        do {
            Target t = name("'all' or names after Global");
            all = all || t.name == "all";
        } while (cur().isOp(",") && ++m_pos);
        expectEndOfStatement();
        return all;
    }

    Unit parseUnit()
    {
        Unit u;
        u.isProblem = cur().is("problem");
        u.line = cur().line;
        const char *kind = u.isProblem ? "problem" : "model";
        ++m_pos;
        Target t = name(u.isProblem ? "the Problem's name" : "the Model's name");
        u.name = t.name;
        u.spelling = t.spelling;
        expectEndOfStatement();
        // The unit goes on m_open before its body is parsed, because parseBlock reads the opening
        // line from the top of the stack.
        m_open.push_back({BlockKind::Unit, u.line});
        u.body = parseBlock(BlockKind::Unit, kind);
        m_open.pop_back();
        return u;
    }

    // Reads statements up to the End that closes this block (consumed) or an Else of
    // an If (not consumed). An End of an outer block is left for that block.
    Block parseBlock(BlockKind kind, const char *closer)
    {
        Block body;
        // Past 100 open blocks the rest of the file is abandoned by jumping to Eof, which ends
        // further recursion.
        if (m_open.size() > 100) {
            m_diag.add(cur().line, "blocks are nested too deeply");
            while (!at(Token::Kind::Eof))
                ++m_pos;
            return body;
        }
        const int openLine = m_open.back().second;
        while (true) {
            if (m_diag.full())
                return body;
            if (at(Token::Kind::End)) {
                ++m_pos;
                continue;
            }
            if (at(Token::Kind::Eof)) {
                m_diag.add(cur().line, std::string("'") + blockWord(kind, closer) + "' of line " +
                                           std::to_string(openLine) + " has no End " +
                                           capital(closer));
                return body;
            }
            const Token &t = cur();
            if (t.is("end") || t.is("enddo") || t.is("endif")) {
                // EndDo and EndIf name their block in one word; End takes the block from the next
                // token.
                std::string what = t.is("enddo") ? "do" : t.is("endif") ? "if" : peek().text;
                if (peek().kind != Token::Kind::Name && t.is("end")) {
                    m_diag.add(t.line, "End of what? Write End " + capital(closer));
                    skipStatement();
                    return body;
                }
                if (what == closer) {
                    // EndDo or EndIf is one token and End Do is two, so one or two tokens are
                    // consumed.
                    ++m_pos;
                    if (t.is("end"))
                        ++m_pos;
                    // End Problem / End Model may repeat the name.
                    if (kind == BlockKind::Unit && at(Token::Kind::Name))
                        ++m_pos;
                    // An error after a matching End is recorded here rather than thrown, so the
                    // block still counts as closed.
                    try {
                        expectEndOfStatement();
                    } catch (const SyntaxError &e) {
                        m_diag.add(e.line, e.message);
                        skipStatement();
                    }
                    return body;
                }
                // An End that belongs to an outer block reports this block as unclosed and is left
                // unconsumed, so the outer parseBlock closes on it. Example: an unclosed Do
                // reaching End Problem reports the Do and then closes the Problem.
                if (closesOuter(what)) {
                    m_diag.add(t.line, std::string("'") + blockWord(kind, closer) + "' of line " +
                                           std::to_string(openLine) + " has no End " + capital(closer));
                    return body;
                }
                // An End matching no open block is reported and skipped, and this block goes on.
                m_diag.add(t.line, "End " + capital(what) + " does not close an open block");
                skipStatement();
                continue;
            }
            // Else and ElseIf end an If branch without being consumed; the If case of
            // parseStatement reads them.
            if (kind == BlockKind::If && (t.is("else") || t.is("elseif")))
                return body;
            // A new Problem or Model means this block was never closed; the word is left for run
            // to start the new unit, and every enclosing block reports its own missing End in
            // turn.
            if (t.is("problem") || t.is("model")) {
                m_diag.add(t.line, std::string("'") + blockWord(kind, closer) + "' of line " +
                                       std::to_string(openLine) + " has no End " + capital(closer));
                return body;
            }
            try {
                if (StmtPtr s = parseStatement())
                    body.push_back(std::move(s));
            } catch (const SyntaxError &e) {
                m_diag.add(e.line, e.message);
                skipStatement();
            }
        }
    }

    static const char *blockWord(BlockKind kind, const char *closer)
    {
        switch (kind) {
        case BlockKind::Do: return "Do";
        case BlockKind::If: return "If";
        case BlockKind::Equations: return "Equations";
        default: return std::string(closer) == "problem" ? "Problem" : "Model";
        }
    }
    static std::string capital(std::string w)
    {
        if (!w.empty())
            w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        return w;
    }
    bool closesOuter(const std::string &what) const
    {
        // The last entry is the block now being parsed, so only enclosing blocks are checked.
        for (std::size_t k = 0; k + 1 < m_open.size(); ++k) {
            const BlockKind b = m_open[k].first;
            if ((b == BlockKind::Unit && (what == "problem" || what == "model")) ||
                (b == BlockKind::Do && what == "do") || (b == BlockKind::If && what == "if") ||
                (b == BlockKind::Equations && what == "equations"))
                return true;
        }
        return false;
    }

    StmtPtr parseStatement()
    {
        const Token &t = cur();
        const std::size_t first = m_pos;
        auto s = std::make_unique<Stmt>();
        s->line = t.line;
        if (t.kind != Token::Kind::Name)
            fail("expected a statement");
        if (t.is("global")) {
            fail("Global belongs before the Problem and Model blocks");
        } else if (t.is("parameter")) {
            ++m_pos;
            // One Parameter statement per name keeps the run-time simple.
            Block list;
            // Each name becomes its own Parameter statement whose source is only its value text;
            // several are wrapped in an If with a single branch whose condition is null, the same
            // shape as an Else branch.
            do {
                auto p = std::make_unique<Stmt>();
                p->kind = Stmt::Kind::Parameter;
                p->line = cur().line;
                p->target = valueName("a name after Parameter");
                expectOp("=");
                const std::size_t valueStart = m_pos;
                p->value = expr();
                p->source = sourceFrom(valueStart);   // the value as written, for front-ends
                list.push_back(std::move(p));
            } while (cur().isOp(",") && ++m_pos);
            expectEndOfStatement();
            if (list.size() == 1)
                return std::move(list.front());
            s->kind = Stmt::Kind::If;   // an always-true group
            s->branches.emplace_back(nullptr, std::move(list));
            return s;
        } else if (t.is("array")) {
            ++m_pos;
            s->kind = Stmt::Kind::Array;
            do {
                Target a = valueName("an array name");
                expectOp("(");
                a.index = expr();
                expectOp(")");
                s->arrays.push_back(std::move(a));
            } while (cur().isOp(",") && ++m_pos);
            expectEndOfStatement();
        } else if (t.is("data")) {
            ++m_pos;
            s->kind = Stmt::Kind::Data;
            s->target = valueName("an array name after Data");
            expectOp("/");
            // Only signed number literals are allowed, separated by commas and closed by '/'.
            // Example "Data a / 1, -2.5 /" gives 1 and -2.5; a comma just before the closing '/'
            // is accepted.
            while (!cur().isOp("/")) {
                double sign = 1;
                if (cur().isOp("-") || cur().isOp("+")) {
                    sign = cur().isOp("-") ? -1 : 1;
                    ++m_pos;
                }
                if (!at(Token::Kind::Number))
                    fail("expected a number in the Data list");
                auto e = std::make_unique<Expr>();
                e->line = cur().line;
                e->number = sign * cur().number;
                ++m_pos;
                s->values.push_back(std::move(e));
                if (cur().isOp(","))
                    ++m_pos;
                else if (!cur().isOp("/"))
                    fail("expected ',' or the closing '/' of the Data list");
            }
            ++m_pos;
            expectEndOfStatement();
        } else if (t.is("do")) {
            ++m_pos;
            s->kind = Stmt::Kind::Do;
            s->target = valueName("the loop variable after Do");
            expectOp("=");
            // Do v = first, last [, step]: first goes in value, and last and the optional step go
            // in values in that order.
            s->value = expr();
            expectOp(",");
            s->values.push_back(expr());
            if (cur().isOp(",")) {
                ++m_pos;
                s->values.push_back(expr());
            }
            expectEndOfStatement();
            m_open.push_back({BlockKind::Do, s->line});
            s->body = parseBlock(BlockKind::Do, "do");
            m_open.pop_back();
        } else if (t.is("if")) {
            s->kind = Stmt::Kind::If;
            // One If entry on m_open covers all its branches and is popped after the last one.
            m_open.push_back({BlockKind::If, s->line});
            ++m_pos;
            ExprPtr cond = expr();
            expectWord("then", "Then after the If condition");
            expectEndOfStatement();
            while (true) {
                // parseBlock returns at Else or ElseIf without consuming them, or after consuming
                // End If; in any case other than Else or ElseIf, the loop ends.
                Block b = parseBlock(BlockKind::If, "if");
                s->branches.emplace_back(std::move(cond), std::move(b));
                if (cur().is("elseif") || (cur().is("else") && peek().is("if"))) {
                    // "ElseIf" is one token and "Else If" is two.
                    m_pos += cur().is("elseif") ? 1 : 2;
                    cond = expr();
                    expectWord("then", "Then after the Else If condition");
                    expectEndOfStatement();
                    continue;
                }
                if (cur().is("else")) {
                    ++m_pos;
                    expectEndOfStatement();
                    Block e = parseBlock(BlockKind::If, "if");
                    s->branches.emplace_back(nullptr, std::move(e));
                    // A block after a second Else is parsed and thrown away, so parsing resumes
                    // after it.
                    if (cur().is("else")) {
                        m_diag.add(cur().line, "a second Else in one If");
                        skipStatement();
                        parseBlock(BlockKind::If, "if");
                    }
                }
                break;
            }
            m_open.pop_back();
        } else if (t.is("equations")) {
            ++m_pos;
            s->kind = Stmt::Kind::Equations;
            expectEndOfStatement();
            if (m_inEquations)
                m_diag.add(s->line, "an Equations block inside an Equations block");
            const bool was = m_inEquations;
            m_inEquations = true;
            m_open.push_back({BlockKind::Equations, s->line});
            s->body = parseBlock(BlockKind::Equations, "equations");
            m_open.pop_back();
            m_inEquations = was;
        } else if (t.is("call")) {
            ++m_pos;
            s->kind = Stmt::Kind::Call;
            Target m = name("a Model name after Call");
            s->model = m.name;
            s->modelSpelling = m.spelling;
            expectEndOfStatement();
        } else if (t.is("print")) {
            ++m_pos;
            // Print Table items are values only, with an optional Every value after them.
            if (cur().is("table")) {
                ++m_pos;
                s->kind = Stmt::Kind::PrintTable;
                do {
                    s->items.push_back(exprItem());
                } while (cur().isOp(",") && ++m_pos);
                if (cur().is("every")) {
                    ++m_pos;
                    s->every = expr();
                }
            } else {
                s->kind = Stmt::Kind::Print;
                // A bare Print keeps an empty item list; otherwise text items and value items may
                // mix.
                if (!atEnd()) {
                    do {
                        if (at(Token::Kind::Text)) {
                            Item it;
                            it.isText = true;
                            it.text = cur().text;
                            ++m_pos;
                            s->items.push_back(std::move(it));
                        } else {
                            s->items.push_back(exprItem());
                        }
                    } while (cur().isOp(",") && ++m_pos);
                }
            }
            expectEndOfStatement();
        } else if (t.is("plot")) {
            ++m_pos;
            s->kind = Stmt::Kind::Plot;
            do {
                s->items.push_back(exprItem());
            } while (cur().isOp(",") && ++m_pos);
            // The first item is the x values and each further item is a curve.
            if (s->items.size() < 2)
                fail("Plot needs the x values and at least one curve");
            // Title and Colour may follow in any order and repeat; a later Title replaces an
            // earlier one.
            while (!atEnd()) {
                if (cur().is("title")) {
                    ++m_pos;
                    if (!at(Token::Kind::Text))
                        fail("expected the title text after Title");
                    s->title = cur().text;
                    ++m_pos;
                } else if (cur().is("colour") || cur().is("color")) {
                    ++m_pos;
                    do {
                        s->colours.push_back(name("a colour name").spelling);
                    } while (cur().isOp(",") && ++m_pos);
                } else {
                    fail("expected Title, Colour or the end of the Plot statement");
                }
            }
            expectEndOfStatement();
        } else if (t.is("find")) {
            parseFind(*s);
        } else if (t.is("initiate")) {
            parseInitiate(*s);
        } else if (t.is("else") || t.is("elseif")) {
            fail("Else without If");
        } else {
            parseAssignment(*s);
        }
        // Statements that did not set their own source get the text of all the tokens they
        // consumed.
        if (s->source.empty())
            s->source = sourceFrom(first);
        return s;
    }

    Item exprItem()
    {
        Item it;
        const std::size_t first = m_pos;
        // Print reads text items itself before calling exprItem, so text reaching here is an
        // error.
        if (at(Token::Kind::Text))
            fail("expected a value, not text");
        it.expr = expr();
        it.source = sourceFrom(first);
        return it;
    }

    // Find names In Model By solver To Match r1, r2 … or To Minimize f or To Maximize f,
    // optionally followed by Such That constraints; goal is stored as 'm', '<' or '>'.
    void parseFind(Stmt &s)
    {
        const std::size_t first = m_pos;
        ++m_pos;
        s.kind = Stmt::Kind::Find;
        do {
            s.names.push_back(valueName("an unknown after Find"));
        } while (cur().isOp(",") && ++m_pos);
        expectWord("in", "In and the Model's name");
        Target m = name("the Model's name after In");
        s.model = m.name;
        s.modelSpelling = m.spelling;
        expectWord("by", "By and a solver's name");
        s.solver = name("a solver's name after By").spelling;
        expectWord("to", "To Match, To Minimize or To Maximize");
        if (cur().is("match")) {
            s.goal = 'm';
        } else if (cur().is("minimize") || cur().is("minimise")) {
            s.goal = '<';
        } else if (cur().is("maximize") || cur().is("maximise")) {
            s.goal = '>';
        } else {
            fail("expected Match, Minimize or Maximize after To");
        }
        ++m_pos;
        do {
            s.goals.push_back(valueName(s.goal == 'm' ? "a residual's name" : "the objective's name"));
        } while (s.goal == 'm' && cur().isOp(",") && ++m_pos);
        // source ends before Such That, whose text is kept apart in suchThatSource.
        s.source = sourceFrom(first);
        if (cur().is("such")) {
            const std::size_t st = m_pos;
            ++m_pos;
            expectWord("that", "That after Such");
            if (s.goal == 'm')
                throw SyntaxError{s.line, "Such That belongs to To Minimize or To Maximize"};
            do {
                Constraint c;
                // Each side is parsed with sum(), so the comparison is left for the constraint
                // rather than taken by compare(); strict and non-strict operators both map to the
                // same op.
                c.lhs = sum();
                if (cur().isOp("<=") || cur().isOp("<"))
                    c.op = '<';
                else if (cur().isOp(">=") || cur().isOp(">"))
                    c.op = '>';
                else if (cur().isOp("=") || cur().isOp("=="))
                    c.op = '=';
                else
                    fail("expected <=, >= or = in the constraint");
                ++m_pos;
                c.rhs = sum();
                s.constraints.push_back(std::move(c));
            } while (cur().isOp(",") && ++m_pos);
            s.suchThatSource = sourceFrom(st);
        }
        expectEndOfStatement();
    }

    // Initiate solver For Model Equations states Of variable Step step To end, read in that fixed
    // order.
    void parseInitiate(Stmt &s)
    {
        ++m_pos;
        s.kind = Stmt::Kind::Initiate;
        s.solver = name("a solver's name after Initiate").spelling;
        expectWord("for", "For and the Model's name");
        Target m = name("the Model's name after For");
        s.model = m.name;
        s.modelSpelling = m.spelling;
        expectWord("equations", "Equations and the states");
        do {
            s.names.push_back(valueName("a state after Equations"));
        } while (cur().isOp(",") && ++m_pos);
        expectWord("of", "Of and the independent variable");
        s.variable = valueName("the independent variable after Of");
        expectWord("step", "Step and the step size");
        s.step = expr();
        expectWord("to", "To and the end value");
        s.to = expr();
        expectEndOfStatement();
    }

    // target, an optional prime, an optional (index), then '=' and either Partial(value, variable)
    // In Model or a value. Example "y' = -k*y".
    void parseAssignment(Stmt &s)
    {
        s.kind = Stmt::Kind::Assign;
        s.target = valueName("a statement");
        if (cur().isOp("'")) {
            s.target.prime = true;
            ++m_pos;
        }
        if (cur().isOp("(")) {
            ++m_pos;
            s.target.index = expr();
            expectOp(")");
        }
        if (!cur().isOp("="))
            fail("expected '=' after '" + s.target.spelling + (s.target.prime ? "'" : "") + "'" +
                 (m_pos == 1 || true ? "" : ""));
        ++m_pos;
        // Partial counts only when '(' follows, and it is not a reserved word, so "x = partial +
        // 1" still reads partial as a value.
        if (cur().is("partial") && peek().isOp("(")) {
            s.kind = Stmt::Kind::Partial;
            m_pos += 2;
            s.names.push_back(valueName("the value to differentiate in Partial"));
            expectOp(",");
            s.names.push_back(valueName("the variable of Partial"));
            expectOp(")");
            expectWord("in", "In and the Model's name after Partial(...)");
            Target m = name("the Model's name");
            s.model = m.name;
            s.modelSpelling = m.spelling;
        } else {
            s.value = expr();
        }
        // The check comes after the value is parsed, so the error carries the statement's line and
        // the catch skips only what is left.
        if (s.target.prime && !m_inEquations)
            throw SyntaxError{s.line, "a derivative " + s.target.spelling +
                                          "' belongs in an Equations block"};
        expectEndOfStatement();
    }

    // Expressions: Or < And < Not < comparison < + - < * / < unary - < ** (right) < primary
    ExprPtr expr()
    {
        // Each expr, including each parenthesized group and call argument, counts one nesting
        // level toward kMaxDepth.
        Nest nest(*this);
        return orExpr();
    }
    ExprPtr node(Expr::Kind k, int line)
    {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->line = line;
        return e;
    }
    // The loop builds left-associative trees: a or b or c becomes Or(Or(a, b), c).
    ExprPtr orExpr()
    {
        ExprPtr l = andExpr();
        int terms = 0;
        while (cur().is("or")) {
            countTerm(terms);
            auto e = node(Expr::Kind::Or, cur().line);
            ++m_pos;
            e->args.push_back(std::move(l));
            e->args.push_back(andExpr());
            l = std::move(e);
        }
        return l;
    }
    ExprPtr andExpr()
    {
        ExprPtr l = notExpr();
        int terms = 0;
        while (cur().is("and")) {
            countTerm(terms);
            auto e = node(Expr::Kind::And, cur().line);
            ++m_pos;
            e->args.push_back(std::move(l));
            e->args.push_back(notExpr());
            l = std::move(e);
        }
        return l;
    }
    ExprPtr notExpr()
    {
        if (cur().is("not")) {
            // Not recurses, and each Not is one nesting level, so "not not x" is allowed.
            Nest nest(*this);
            auto e = node(Expr::Kind::Not, cur().line);
            ++m_pos;
            e->args.push_back(notExpr());
            return e;
        }
        return compare();
    }
    ExprPtr compare()
    {
        ExprPtr l = sum();
        // Op codes: 'l' is <=, 'g' is >=, 'n' is /= or <>, and both = and == become '='. The lexer
        // makes "<=" a single token, so checking "<" first cannot match it.
        static const std::pair<const char *, char> ops[] = {
            {"<", '<'}, {">", '>'}, {"<=", 'l'}, {">=", 'g'}, {"=", '='}, {"==", '='}, {"/=", 'n'}, {"<>", 'n'}};
        // At most one comparison is taken: in "a < b < c" the second "<" is left to the caller,
        // which then fails at the end of the statement.
        for (const auto &[text, op] : ops) {
            if (cur().isOp(text)) {
                auto e = node(Expr::Kind::Compare, cur().line);
                e->op = op;
                ++m_pos;
                e->args.push_back(std::move(l));
                e->args.push_back(sum());
                return e;
            }
        }
        return l;
    }
    ExprPtr sum()
    {
        ExprPtr l = product();
        int terms = 0;
        while (cur().isOp("+") || cur().isOp("-")) {
            countTerm(terms);
            auto e = node(Expr::Kind::Binary, cur().line);
            // op is the operator token's first character, '+' or '-'.
            e->op = cur().text[0];
            ++m_pos;
            e->args.push_back(std::move(l));
            e->args.push_back(product());
            l = std::move(e);
        }
        return l;
    }
    ExprPtr product()
    {
        ExprPtr l = unary();
        int terms = 0;
        while (cur().isOp("*") || cur().isOp("/")) {
            countTerm(terms);
            auto e = node(Expr::Kind::Binary, cur().line);
            e->op = cur().text[0];
            ++m_pos;
            e->args.push_back(std::move(l));
            e->args.push_back(unary());
            l = std::move(e);
        }
        return l;
    }
    ExprPtr unary()
    {
        // Unary minus binds looser than power, so "-2**2" is -(2**2); a unary plus adds no node.
        if (cur().isOp("-") || cur().isOp("+")) {
            Nest nest(*this);
            const bool neg = cur().isOp("-");
            const int line = cur().line;
            ++m_pos;
            ExprPtr operand = unary();
            if (!neg)
                return operand;
            auto e = node(Expr::Kind::Unary, line);
            e->op = '-';
            e->args.push_back(std::move(operand));
            return e;
        }
        return power();
    }
    ExprPtr power()
    {
        ExprPtr base = primary();
        // "**" and "^" both become op '^'; because the exponent goes through unary, which reaches
        // power again, 2**3**2 is 2**(3**2).
        if (cur().isOp("**") || cur().isOp("^")) {
            Nest nest(*this);
            auto e = node(Expr::Kind::Binary, cur().line);
            e->op = '^';
            ++m_pos;
            e->args.push_back(std::move(base));
            e->args.push_back(unary());   // right-associative; 2**-1 allowed
            return e;
        }
        return base;
    }
    ExprPtr primary()
    {
        const Token &t = cur();
        if (t.kind == Token::Kind::Number) {
            auto e = node(Expr::Kind::Number, t.line);
            e->number = t.number;
            ++m_pos;
            return e;
        }
        if (t.isOp("(")) {
            ++m_pos;
            ExprPtr e = expr();
            expectOp(")");
            return e;
        }
        // A name followed by '(' becomes a Call, with zero or more comma-separated arguments, as
        // in "f()".
        if (t.kind == Token::Kind::Name && !isReserved(t.text)) {
            auto e = node(Expr::Kind::Name, t.line);
            e->name = t.text;
            e->spelling = t.spelling;
            ++m_pos;
            if (cur().isOp("(")) {
                e->kind = Expr::Kind::Call;
                ++m_pos;
                if (!cur().isOp(")")) {
                    do {
                        e->args.push_back(expr());
                    } while (cur().isOp(",") && ++m_pos);
                }
                expectOp(")");
            }
            return e;
        }
        // fail always throws, so no value is returned here.
        fail("expected a value");
    }
    // Only words that can appear in the middle of a statement are reserved; words that begin
    // statements, such as Do or If, are recognized by their position in parseStatement.
    static bool isReserved(const std::string &w)
    {
        static const char *const words[] = {"then", "and", "or", "not", "every", "title", "colour", "color"};
        for (const char *r : words)
            if (w == r)
                return true;
        return false;
    }
};

} // namespace

// Diagnostics receives every lexical and syntax error, and the returned Program holds whatever
// parsed.
Program parse(const std::string &source, Diagnostics &diagnostics)
{
    Parser p(source, diagnostics);
    return p.run();
}

} // namespace korvane
