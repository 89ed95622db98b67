#include "documents/KorvaneLexer.h"

#include <QColor>
#include <QSet>
#include <Qsci/qsciscintilla.h>
#include <cctype>
#include <cstring>

namespace kv {

namespace {

QSet<QByteArray> wordSet(std::initializer_list<const char*> words)
{
    QSet<QByteArray> set;
    for (const char* w : words)
        set.insert(QByteArray(w).toLower());
    return set;
}

// From the demo programs, the two guides and the manual; compared without case.
const QSet<QByteArray>& keywordWords()
{
    static const QSet<QByteArray> set = wordSet({
        "Global", "All", "Problem", "Model", "End", "Equations", "Parameter", "Array", "Data",
        "Find", "In", "By", "To", "Match", "Minimize", "Maximize", "Such", "That", "Initiate",
        "For", "Of", "Step", "Print", "Table", "Every", "Plot", "Title", "Colour", "Color",
        "Do", "If", "Then", "Else", "ElseIf", "Call", "Partial", "And", "Or", "Not",
    });
    return set;
}

const QSet<QByteArray>& solverWords()
{
    static const QSet<QByteArray> set = wordSet({
        "Ambrel", "Corvend", "Dusquin", "Felmark", "Grovane", "Hestrel", "Kelpin", "Lomvar",
        "Mirrak", "Nostrel", "Quillon", "Tavrun", "Stepwick", "Velloc", "Wendrik", "Rundel",
    });
    return set;
}

const QSet<QByteArray>& functionWords()
{
    static const QSet<QByteArray> set = wordSet({
        "sin", "cos", "tan", "exp", "log", "log10", "ln", "sqrt", "abs", "atan", "atan2",
        "asin", "acos", "sinh", "cosh", "tanh", "min", "max", "pi",
    });
    return set;
}

bool isNameStart(unsigned char c)
{
    return std::isalpha(c) || c == '_';
}

bool isNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '_';
}

} // namespace

KorvaneLexer::KorvaneLexer(const QFont& font, QObject* parent) : QsciLexerCustom(parent), m_font(font)
{
    setDefaultFont(font);
    setFont(font, -1);
}

QString KorvaneLexer::description(int style) const
{
    if (style >= TwinOffset) {
        const QString base = style - TwinOffset <= Operator ? description(style - TwinOffset) : QString();
        return base.isEmpty() ? base : base + QStringLiteral(" (cut)");
    }
    switch (style) {
    case Default: return QStringLiteral("Default");
    case Comment: return QStringLiteral("Comment");
    case Keyword: return QStringLiteral("Keyword");
    case Solver: return QStringLiteral("Solver");
    case Function: return QStringLiteral("Function");
    case Number: return QStringLiteral("Number");
    case Text: return QStringLiteral("Text");
    case Continuation: return QStringLiteral("Continuation");
    case Operator: return QStringLiteral("Operator");
    }
    return {};
}

QColor KorvaneLexer::defaultColor(int style) const
{
    switch (baseStyle(style)) {
    case Comment: return QColor(0x2e, 0x7d, 0x32);
    case Keyword: return QColor(0x1a, 0x3f, 0xa8);
    case Solver: return QColor(0x8e, 0x24, 0xaa);
    case Function: return QColor(0x00, 0x69, 0x7c);
    case Number: return QColor(0xb3, 0x4a, 0x00);
    case Text: return QColor(0xa3, 0x15, 0x15);
    case Continuation: return QColor(0xd0, 0x00, 0x60);
    case Operator: return QColor(0x40, 0x40, 0x40);
    default: return QColor(Qt::black);
    }
}

QFont KorvaneLexer::defaultFont(int) const
{
    return m_font;
}

QColor KorvaneLexer::defaultPaper(int) const
{
    return QColor(Qt::white);
}

QByteArray KorvaneLexer::styleLine(const char* text, int length)
{
    QByteArray styles(length, char(Default));
    char* out = styles.data();
    auto fill = [out](int from, int to, Style style) { std::memset(out + from, style, size_t(to - from)); };

    // The continuation mark is the last '&' before blanks and a comment.
    int lastCode = -1;
    int i = 0;
    while (i < length) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '!') {
            fill(i, length, Comment);
            break;
        }
        if (c == '"') {
            int j = i + 1;
            while (j < length && text[j] != '"')
                ++j;
            j = qMin(length, j + 1);
            fill(i, j, Text);
            lastCode = j - 1;
            i = j;
            continue;
        }
        if (std::isdigit(c) || (c == '.' && i + 1 < length && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            int j = i;
            while (j < length && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
                ++j;
            // An exponent: E or D, an optional sign, digits.
            if (j < length && std::strchr("eEdD", text[j])) {
                int k = j + 1;
                if (k < length && (text[k] == '+' || text[k] == '-'))
                    ++k;
                if (k < length && std::isdigit(static_cast<unsigned char>(text[k]))) {
                    while (k < length && std::isdigit(static_cast<unsigned char>(text[k])))
                        ++k;
                    j = k;
                }
            }
            fill(i, j, Number);
            lastCode = j - 1;
            i = j;
            continue;
        }
        if (isNameStart(c)) {
            int j = i;
            while (j < length && isNameChar(static_cast<unsigned char>(text[j])))
                ++j;
            const QByteArray word = QByteArray(text + i, j - i).toLower();
            if (keywordWords().contains(word))
                fill(i, j, Keyword);
            else if (solverWords().contains(word))
                fill(i, j, Solver);
            else if (functionWords().contains(word))
                fill(i, j, Function);
            lastCode = j - 1;
            i = j;
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c < 0x80 && std::strchr("+-*/=<>(),;'", c))
            out[i] = char(Operator);
        lastCode = i;
        ++i;
    }
    if (lastCode >= 0 && text[lastCode] == '&')
        out[lastCode] = char(Continuation);
    return styles;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Runs this long are cut by Scintilla itself into pieces of about 100 bytes, too long
// to keep; shorter runs are measured whole, as any line is.
constexpr int LongRun = 300;
// A cut after about every third word, chosen by the word itself, so a cut stays where
// it was when text before it changes; and one at least every this many bytes.
constexpr int LongestPiece = 16;

unsigned wordHash(const char* text, int length)
{
    unsigned h = 2166136261u;
    for (int i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
}

} // namespace

void KorvaneLexer::cutLongRuns(const char* text, QByteArray& styles)
{
    const int n = int(styles.size());
    char* out = styles.data();
    int runStart = 0;
    while (runStart < n) {
        const char style = out[runStart];
        int runEnd = runStart + 1;
        while (runEnd < n && out[runEnd] == style)
            ++runEnd;
        if (runEnd - runStart >= LongRun && style < TwinOffset) {
            const char twin = char(style + TwinOffset);
            int piece = runStart;
            int i = runStart;
            while (i < runEnd) {
                const int word = i;
                while (i < runEnd && !isBlank(text[i]))
                    ++i;
                const int blanks = i;
                while (i < runEnd && isBlank(text[i]))
                    ++i;
                if (blanks == i || word == blanks)
                    continue;
                if (wordHash(text + word, blanks - word) % 3 == 0 || i - piece >= LongestPiece) {
                    std::memset(out + blanks, twin, size_t(i - blanks));
                    piece = i;
                }
            }
        }
        runStart = runEnd;
    }
}

void KorvaneLexer::styleText(int start, int end)
{
    QsciScintilla* sci = editor();
    if (!sci || end <= start)
        return;
    // Styles never carry from one line to the next, so work whole lines from start's.
    const long firstLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    const long from = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long to = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
    // Only this range is made contiguous, so typing in a large file stays quick.
    const auto* range = reinterpret_cast<const char*>(sci->SendScintilla(
        QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    if (!range && to > from)
        return;

    QByteArray styles;
    styles.reserve(to - from + 2);
    for (long line = firstLine; line <= lastLine; ++line) {
        const long lineStart = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long lineEnd = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        const long nextStart = line < lastLine
            ? sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
            : lineEnd;
        styles += styleLine(range + (lineStart - from), int(lineEnd - lineStart));
        styles += QByteArray(int(nextStart - lineEnd), char(Default));
    }
    cutLongRuns(range, styles);
    sci->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(from));
    sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()),
                       styles.constData());
}

} // namespace kv
