/*
 * Builds an editor's picture of one source text for hover, completion, outline and
 * go-to-definition. The constructor converts UTF-8 to one byte per UTF-16 unit and records where
 * each line starts. It then tokenizes, runs the checker, turns its diagnostics into ranged
 * findings, and walks each unit to fill the outline, the table of declared names and the table of
 * Models with their primed states. Every later query maps an editor position (zero-based line,
 * UTF-16 column) to a byte offset through the line starts, finds the token there, and looks it up
 * in those tables.
 */
#include "Analysis.h"

#include "korvane/Run.h"
#include "platform/Cp1252.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <regex>

namespace korvane::ls {

namespace {

// Lowers byte by byte, so non-ASCII bytes are handled only as far as std::tolower does in the
// current locale.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns bytes of the one-byte text back into UTF-8 for messages and line text sent to the client.
std::string toUtf8(const std::string &bytes)
{
    return kv::cp1252::decode(QByteArray::fromStdString(bytes)).toStdString();
}

// One byte per UTF-16 unit, so a column in one is a column in the other. A leading
// byte-order mark becomes a blank, which the lexer passes over as it would the mark.
std::string to8bit(const std::string &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    std::string out(static_cast<std::size_t>(text.size()), '?');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A byte-order mark is blanked only at index 0; a later U+FEFF goes through byteFor like
        // any other character.
        if (c == 0xFEFF && i == 0)
            out[0] = ' ';
        else if (c < 0x80)
            out[static_cast<std::size_t>(i)] = static_cast<char>(c);
        else if (const int b = kv::cp1252::byteFor(c); b >= 0)
            out[static_cast<std::size_t>(i)] = static_cast<char>(b);
    }
    return out;
}

// Letters, digits and underscore, the same set the name patterns in rangeOf accept.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Offered as keyword completions exactly as spelled, including the two-word entries.
const char *const kKeywords[] = {
    "Problem", "Model", "End", "Global all", "Parameter", "Array", "Data", "Do", "If", "Then", "Else",
    "ElseIf", "Call", "Find", "In", "By", "To", "Match", "Minimize", "Maximize", "Such That", "Initiate",
    "For", "Equations", "Of", "Step", "Print", "Print Table", "Plot", "Every", "Title", "Colour",
    "Partial", "And", "Or", "Not"};
// Only these are offered after "End".
const char *const kBlocks[] = {"Problem", "Model", "Do", "If", "Equations"};
const char *const kFunctions[] = {"sin",   "cos",  "tan",  "exp",   "log",  "ln",   "log10", "sqrt", "abs",
                                  "asin",  "acos", "atan", "atan2", "sinh", "cosh", "tanh",  "min",  "max"};

} // namespace

// The bool is true for a Find (optimisation) solver and false for an Initiate (integration)
// solver. Completion and hover both read this table, which is built once on first call.
const std::vector<SolverInfo> &solverTable()
{
    static const std::vector<SolverInfo> table = {
        {"Ambrel", true, "damped Newton"},
        {"Corvend", true, "least squares"},
        {"Dusquin", true, "simplex, no derivatives"},
        {"Felmark", true, "quasi-Newton"},
        {"Grovane", true, "golden section, one unknown"},
        {"Hestrel", true, "sequential quadratic steps with inequality constraints"},
        {"Kelpin", true, "conjugate gradients"},
        {"Lomvar", true, "augmented penalties"},
        {"Mirrak", true, "trust-region Gauss-Newton"},
        {"Nostrel", true, "continuation"},
        {"Quillon", true, "secant"},
        {"Tavrun", false, "fixed-step fourth-order"},
        {"Stepwick", false, "adaptive embedded pair"},
        {"Velloc", false, "implicit backward differences, stiff"},
        {"Wendrik", false, "multistep predictor-corrector"},
        {"Rundel", false, "symplectic leapfrog"},
    };
    return table;
}

Document::Document(const std::string &utf8) : m_text(to8bit(utf8))
{
    m_lineStarts.push_back(0);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const char c = m_text[i];
        // "\n", "\r\n" and a lone "\r" each end a line; for "\r\n" only the '\n' adds a start. For
        // example, "a\r\nb" gives starts {0, 3}.
        if (c == '\n' || (c == '\r' && (i + 1 >= m_text.size() || m_text[i + 1] != '\n')))
            m_lineStarts.push_back(i + 1);
    }
    // The lexer's own diagnostics are dropped here; only the checker's findings are reported.
    Diagnostics lexed;
    m_tokens = tokenize(m_text, lexed);

    bool cut = false;
    const std::vector<Diagnostic> found = checkSource(m_text, m_checked, &cut);
    for (const Diagnostic &d : found)
        m_findings.push_back({rangeOf(d.line, d.message), Severity::Error, toUtf8(d.message)});
    // When the checker stopped early, one warning goes on the line of the last error it did
    // report.
    if (cut && !found.empty())
        m_findings.push_back({lineRange(found.back().line), Severity::Warning, "more errors may follow; mend these first"});

    for (const Unit &u : m_checked.program.units) {
        OutlineSymbol sym;
        sym.kind = u.isProblem ? SymbolKind::Problem : SymbolKind::Model;
        sym.name = (u.isProblem ? "Problem " : "Model ") + u.spelling;
        const Token *name = nameToken(u.line, u.spelling, true);
        sym.selection = name ? tokenRange(*name) : lineRange(u.line);
        // u.line is 1-based, so it is lowered and clamped before indexing the line starts. The
        // range runs to the offset unitEnd returns.
        sym.range = {position(m_lineStarts[std::clamp(u.line - 1, 0, lineCount() - 1)]), position(unitEnd(u))};
        // Only the first Model of a given name is recorded; a later one with the same name still
        // gets an outline entry.
        if (!u.isProblem && !m_models.count(u.name)) {
            m_models[u.name] = {sym.selection, "Model", u.line};
            std::string states;
            // Collects the primed targets assigned inside an Equations block or anything nested in
            // it, skipping one whose primed spelling already appears in the list. Branches keep
            // the flag their parent statement was given.
            std::function<void(const Block &, bool)> primes = [&](const Block &b, bool inEquations) {
                for (const auto &s : b) {
                    if (inEquations && s->kind == Stmt::Kind::Assign && s->target.prime &&
                        states.find(s->target.spelling + "'") == std::string::npos)
                        states += (states.empty() ? "" : ", ") + s->target.spelling + "'";
                    primes(s->body, inEquations || s->kind == Stmt::Kind::Equations);
                    for (const auto &br : s->branches)
                        primes(br.second, inEquations);
                }
            };
            primes(u.body, false);
            m_modelStates[u.name] = states;
        }
        // walk fills m_values and adds this unit's Find and Initiate entries as its outline
        // children.
        walk(u.body, sym.children);
        m_outline.push_back(std::move(sym));
    }
}

std::size_t Document::unitEnd(const Unit &u) const
{
    // The line of its "End Problem" / "End Model", else up to the next block.
    auto it = std::lower_bound(m_tokens.begin(), m_tokens.end(), u.line,
                               [](const Token &t, int line) { return t.line < line; });
    for (bool statementStart = false; it != m_tokens.end(); ++it) {
        if (it->kind == Token::Kind::End) {
            statementStart = true;
            continue;
        }
        // Lines are 1-based here, so m_lineStarts[line] is the start of the following line and the
        // range covers the whole End line. On the last line it runs to the end of the text.
        if (statementStart && it->is("end") && it + 1 != m_tokens.end() &&
            (it[1].is("problem") || it[1].is("model"))) {
            const int line = it->line;
            return line < lineCount() ? m_lineStarts[static_cast<std::size_t>(line)] : m_text.size();
        }
        // A new Problem or Model on a later line ends this unit at the start of that line.
        if (statementStart && (it->is("problem") || it->is("model")) && it->line > u.line)
            return m_lineStarts[static_cast<std::size_t>(it->line - 1)];
        statementStart = false;
    }
    return m_text.size();
}

void Document::declare(const std::string &spelling, int line, const char *what)
{
    // The first declaration of a name wins; later ones, and empty spellings, are ignored.
    if (spelling.empty() || m_values.count(spelling))
        return;
    // The match is case-sensitive, so the range falls on the token spelled exactly as declared,
    // else on the whole line.
    const Token *t = nameToken(line, spelling, false);
    m_values[spelling] = {t ? tokenRange(*t) : lineRange(line), what, line};
}

void Document::walk(const Block &block, std::vector<OutlineSymbol> &children)
{
    // Nested bodies and branches are walked into the same children list, so Finds and Initiates
    // inside Do or If blocks appear flat under their unit.
    for (const auto &sp : block) {
        const Stmt &s = *sp;
        switch (s.kind) {
        case Stmt::Kind::Parameter:
            declare(s.target.spelling, s.line, "Parameter");
            break;
        case Stmt::Kind::Assign:
            // Assignments to primed states declare nothing.
            if (!s.target.prime)
                declare(s.target.spelling, s.line, "value");
            break;
        case Stmt::Kind::Array:
            for (const auto &a : s.arrays)
                declare(a.spelling, s.line, "Array");
            break;
        case Stmt::Kind::Do:
            declare(s.target.spelling, s.line, "Do variable");
            break;
        case Stmt::Kind::Partial:
            declare(s.target.spelling, s.line, "value");
            break;
        case Stmt::Kind::Find:
        case Stmt::Kind::Initiate: {
            OutlineSymbol sym;
            const bool find = s.kind == Stmt::Kind::Find;
            sym.kind = find ? SymbolKind::Find : SymbolKind::Initiate;
            if (find) {
                std::string unknowns;
                for (const auto &n : s.names)
                    unknowns += (unknowns.empty() ? "" : ", ") + n.spelling;
                sym.name = "Find " + unknowns + " In " + s.modelSpelling;
            } else {
                sym.name = "Initiate " + solverSpelling(s.solver) + " For " + s.modelSpelling;
            }
            sym.range = sym.selection = lineRange(s.line);
            children.push_back(std::move(sym));
            break;
        }
        default:
            break;
        }
        walk(s.body, children);
        for (const auto &br : s.branches)
            walk(br.second, children);
    }
}

Position Document::position(std::size_t offset) const
{
    offset = std::min(offset, m_text.size());
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(it - m_lineStarts.begin()) - 1;
    return {static_cast<int>(line), static_cast<int>(offset - m_lineStarts[line])};
}

std::size_t Document::offset(Position p) const
{
    // Lines before the text map to 0 and lines past it to the text's end. The character is clamped
    // to the line's end before its line break.
    if (p.line < 0)
        return 0;
    if (p.line >= lineCount())
        return m_text.size();
    const std::size_t start = m_lineStarts[static_cast<std::size_t>(p.line)];
    std::size_t end = p.line + 1 < lineCount() ? m_lineStarts[static_cast<std::size_t>(p.line) + 1] : m_text.size();
    while (end > start && (m_text[end - 1] == '\n' || m_text[end - 1] == '\r'))
        --end;
    return std::min(start + static_cast<std::size_t>(std::max(p.character, 0)), end);
}

Range Document::tokenRange(const Token &t) const
{
    return {position(t.begin), position(t.end)};
}

Range Document::lineRange(int line) const
{
    // Takes a 1-based line, clamped into the text. The result is trimmed of trailing whitespace,
    // including the line break, and of leading blanks and tabs.
    const int l = std::clamp(line - 1, 0, lineCount() - 1);
    std::size_t b = m_lineStarts[static_cast<std::size_t>(l)];
    std::size_t e = l + 1 < lineCount() ? m_lineStarts[static_cast<std::size_t>(l) + 1] : m_text.size();
    while (e > b && std::isspace(static_cast<unsigned char>(m_text[e - 1])))
        --e;
    while (b < e && (m_text[b] == ' ' || m_text[b] == '\t'))
        ++b;
    return {position(b), position(e)};
}

std::string Document::lineText(int line) const
{
    const Range r = lineRange(line);
    const std::size_t b = offset(r.start), e = offset(r.end);
    return toUtf8(m_text.substr(b, e - b));
}

const Token *Document::nameToken(int line, const std::string &spelling, bool anyCase) const
{
    // Searches from the first token on the line up to the end of that statement. With anyCase, the
    // token's text is compared with the lowered spelling; without it, the spelling must match
    // exactly.
    auto it = std::lower_bound(m_tokens.begin(), m_tokens.end(), line,
                               [](const Token &t, int l) { return t.line < l; });
    const std::string l = lower(spelling);
    for (; it != m_tokens.end() && it->kind != Token::Kind::End && it->kind != Token::Kind::Eof; ++it)
        if (it->kind == Token::Kind::Name && (anyCase ? it->text == l : it->spelling == spelling))
            return &*it;
    return nullptr;
}

const Token *Document::tokenAt(Position at) const
{
    const std::size_t off = offset(at);
    // upper_bound finds the first token beginning after the offset. Looking back two tokens covers
    // a caret just after a name: in "x+" with the caret between them, one back is '+' (not a Name)
    // and two back is x, whose end equals the offset.
    auto it = std::upper_bound(m_tokens.begin(), m_tokens.end(), off,
                               [](std::size_t o, const Token &t) { return o < t.begin; });
    // The token that holds the position, or ends right at it (the caret after a word).
    for (int back = 1; back <= 2 && it - back >= m_tokens.begin(); ++back) {
        const Token &t = *(it - back);
        if (t.kind == Token::Kind::Name && off >= t.begin && off <= t.end)
            return &t;
    }
    return nullptr;
}

// Where on its line a message points: the name or character it quotes, else the line.
Range Document::rangeOf(int line, const std::string &message) const
{
    static const std::regex quoted("'([A-Za-z_][A-Za-z0-9_]*)'");
    // Message forms that name a Model or solver are tried first, then a leading solver name, then
    // any quoted name. The first match decides.
    static const std::regex named("(?:no Model named|no Find solver named|no Initiate solver named|a second Model named) ([A-Za-z_][A-Za-z0-9_]*)");
    std::smatch m;
    std::string word;
    static const std::regex solver("^([A-Za-z_][A-Za-z0-9_]*) (?:integrates|is an optimisation solver)");
    if (std::regex_search(message, m, named) || std::regex_search(message, m, solver) ||
        std::regex_search(message, m, quoted))
        word = m[1];
    if (!word.empty())
        if (const Token *t = nameToken(line, word, true))
            return tokenRange(*t);
    const Range whole = lineRange(line);
    std::optional<char> c;
    // The quoted character comes right after the 22-byte prefix "unexpected character '"; in the
    // "(code " form the number starts at byte 27. The first such byte within the line's trimmed
    // span is marked.
    if (message.rfind("'&' continues", 0) == 0)
        c = '&';
    else if (message.rfind("unexpected character '", 0) == 0)
        c = message[22];
    else if (message.rfind("unexpected character (code ", 0) == 0)
        c = static_cast<char>(std::atoi(message.c_str() + 27));
    if (c) {
        const std::size_t b = offset(whole.start), e = offset(whole.end);
        const std::size_t at = m_text.find(*c, b);
        if (at != std::string::npos && at < e)
            return {position(at), position(at + 1)};
    }
    return whole;
}

std::vector<Completion> Document::complete(Position at) const
{
    // The words before the caret on its line, without the word being typed.
    const std::size_t off = offset(at);
    const std::size_t start = m_lineStarts[static_cast<std::size_t>(std::clamp(at.line, 0, lineCount() - 1))];
    // e backs over the word being typed, pe over the separators before it (never past a line
    // break), and pb over the previous word.
    std::size_t e = off;
    while (e > start && isNameChar(m_text[e - 1]))
        --e;
    std::size_t pe = e;
    while (pe > start && !isNameChar(m_text[pe - 1]) && m_text[pe - 1] != '\n')
        --pe;
    std::size_t pb = pe;
    while (pb > start && isNameChar(m_text[pb - 1]))
        --pb;
    const std::string before = lower(m_text.substr(start, e - start));
    const std::string previous = lower(m_text.substr(pb, pe - pb));
    // afterBlank requires a separator between the previous word and the caret's word. For example,
    // "Initiate St" yields previous "initiate" and only integration solvers.
    const bool afterBlank = pe < e;

    std::vector<Completion> out;
    auto solvers = [&](bool find, bool integrate) {
        for (const SolverInfo &s : solverTable())
            if ((s.find && find) || (!s.find && integrate))
                out.push_back({s.name, CompletionKind::Solver,
                               std::string(s.find ? "Find solver: " : "Initiate solver: ") + s.description});
    };
    auto models = [&] {
        for (const Unit &u : m_checked.program.units)
            if (!u.isProblem && std::none_of(out.begin(), out.end(), [&](const Completion &c) { return lower(c.label) == u.name; }))
                out.push_back({u.spelling, CompletionKind::Model, "Model, line " + std::to_string(u.line)});
    };
    if (afterBlank && previous == "initiate") {
        solvers(false, true);
        return out;
    }
    if (afterBlank && previous == "by") {
        // After "By" on a line containing the word Find, only Find solvers are offered; elsewhere
        // both kinds are.
        const bool inFind = std::regex_search(before, std::regex("\\bfind\\b"));
        solvers(true, !inFind);
        return out;
    }
    if (afterBlank && (previous == "in" || previous == "for" || previous == "call")) {
        models();
        return out;
    }
    if (afterBlank && previous == "end") {
        for (const char *b : kBlocks)
            out.push_back({b, CompletionKind::Keyword, ""});
        return out;
    }
    // With no keyword context, every keyword, function, declared name, Model and solver is
    // offered.
    for (const char *k : kKeywords)
        out.push_back({k, CompletionKind::Keyword, ""});
    for (const char *f : kFunctions)
        out.push_back({f, CompletionKind::Function, "function"});
    for (const auto &[spelling, d] : m_values)
        out.push_back({spelling, d.what == std::string("Parameter") ? CompletionKind::Parameter : CompletionKind::Value,
                       d.what + ", line " + std::to_string(d.line)});
    models();
    solvers(true, true);
    return out;
}

std::optional<std::string> Document::hover(Position at) const
{
    const Token *t = tokenAt(at);
    if (!t)
        return std::nullopt;
    // A value's name before a Model's: "Call Swing" names the Model, "Swing = 1" a value.
    if (auto v = m_values.find(t->spelling); v != m_values.end())
        return "**" + t->spelling + "**: " + v->second.what + ", line " + std::to_string(v->second.line) +
               "\n\n```\n" + lineText(v->second.line) + "\n```";
    // Models are keyed by lowered text, and the first Model unit with that name supplies the
    // spelling shown.
    if (auto m = m_models.find(t->text); m != m_models.end()) {
        const Unit *u = nullptr;
        for (const Unit &unit : m_checked.program.units)
            if (!unit.isProblem && unit.name == t->text && !u)
                u = &unit;
        std::string text = "**Model " + (u ? u->spelling : t->spelling) + "**, line " + std::to_string(m->second.line);
        // at() cannot throw here, because each m_models entry was added together with its
        // m_modelStates entry.
        const std::string &states = m_modelStates.at(t->text);
        if (!states.empty())
            text += "\n\nEquations: " + states;
        return text;
    }
    // Solver names are matched case-insensitively against the token's text.
    for (const SolverInfo &s : solverTable())
        if (lower(s.name) == t->text)
            return "**" + std::string(s.name) + "**: " + s.description + "\n\n" +
                   (s.find ? "Find solver (optimisation): Find <unknowns> In <Model> By " + std::string(s.name) + " To ..."
                           : "Initiate solver (integration): Initiate " + std::string(s.name) +
                                 " For <Model> Equations <states> Of <t> Step <dt> To <end>");
    return std::nullopt;
}

std::optional<Range> Document::definition(Position at) const
{
    const Token *t = tokenAt(at);
    if (!t)
        return std::nullopt;
    // After Call, In or For the word names a Model.
    const bool modelPlace = t != m_tokens.data() && ((t - 1)->is("call") || (t - 1)->is("in") || (t - 1)->is("for"));
    // A Model wins only right after Call, In or For. Otherwise a declared value of that spelling
    // wins, and a Model is the fallback.
    auto m = m_models.find(t->text);
    if (modelPlace && m != m_models.end())
        return m->second.range;
    if (auto v = m_values.find(t->spelling); v != m_values.end())
        return v->second.range;
    if (m != m_models.end())
        return m->second.range;
    return std::nullopt;
}

} // namespace korvane::ls
