#include "documents/KorvaneLexer.h"

#include <QColor>
#include <QSet>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace kv {

namespace {

// Lines at least this long are coloured from near an edit; shorter ones whole.
constexpr long LongLine = 4096;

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

// The style of each listed word, in lower case; a word on two lists takes the first.
const std::unordered_map<std::string_view, KorvaneLexer::Style>& listedWords()
{
    static const auto map = [] {
        std::unordered_map<std::string_view, KorvaneLexer::Style> words;
        const std::pair<const QSet<QByteArray>*, KorvaneLexer::Style> lists[] = {
            {&keywordWords(), KorvaneLexer::Keyword},
            {&solverWords(), KorvaneLexer::Solver},
            {&functionWords(), KorvaneLexer::Function},
        };
        for (const auto& [list, style] : lists) {
            for (const QByteArray& word : *list)
                words.emplace(std::string_view(word.constData(), size_t(word.size())), style);
        }
        return words;
    }();
    return map;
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
    styleSpan(text, length, styles.data(), nullptr);
    return styles;
}

int KorvaneLexer::styleSpan(const char* text, int length, char* out, const StopAt& stopAt)
{
    std::memset(out, Default, size_t(length));
    auto fill = [out](int from, int to, Style style) { std::memset(out + from, style, size_t(to - from)); };

    // The continuation mark is the last '&' before blanks and a comment.
    int lastCode = -1;
    int i = 0;
    while (i < length) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '!') {
            // A comment that was one before runs on to the end of the line as it did.
            if (stopAt && stopAt(i, true)) {
                fill(i, i + 1, Comment);
                length = i + 1;
                break;
            }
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
            // No listed word is longer than this; the rest need no lookup.
            constexpr int LongestWord = 10;
            if (j - i <= LongestWord) {
                char lower[LongestWord];
                for (int k = i; k < j; ++k)
                    lower[k - i] = char(std::tolower(static_cast<unsigned char>(text[k])));
                const auto& words = listedWords();
                const auto listed = words.find(std::string_view(lower, size_t(j - i)));
                if (listed != words.end())
                    fill(i, j, listed->second);
            }
            lastCode = j - 1;
            i = j;
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++i;
            // After a blank outside text and comment nothing before matters any more,
            // unless a continuation mark waits to learn whether code follows it.
            if (stopAt && (lastCode < 0 || text[lastCode] != '&') && stopAt(i, false))
                return i;
            continue;
        }
        if (c < 0x80 && std::strchr("+-*/=<>(),;'", c))
            out[i] = char(Operator);
        lastCode = i;
        ++i;
    }
    if (lastCode >= 0 && text[lastCode] == '&')
        out[lastCode] = char(Continuation);
    return length;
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

void KorvaneLexer::setEditor(QsciScintilla* editor)
{
    if (QsciScintilla* old = this->editor())
        disconnect(old, &QsciScintillaBase::SCN_MODIFIED, this, nullptr);
    QsciLexerCustom::setEditor(editor);
    forgetStyles();
    if (editor) {
        connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
                [this](int position, int type, const char*, int length) {
                    noteChange(position, type, length);
                    if (type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
                        styleEditedLongLine();
                });
    }
}

void KorvaneLexer::forgetStyles()
{
    m_editLo = m_editHi = -1;
    m_styledEnd = 0;
    m_length = editor() ? editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) : 0;
}

void KorvaneLexer::noteChange(long position, int type, long length)
{
    if (type & QsciScintillaBase::SC_MOD_INSERTTEXT) {
        m_length += length;
        if (m_styledEnd > position)
            m_styledEnd += length;
        if (m_editLo < 0) {
            m_editLo = position;
            m_editHi = position + length;
        } else {
            m_editLo = std::min(m_editLo, position);
            if (m_editHi > position)
                m_editHi += length;
            m_editHi = std::max(m_editHi, position + length);
        }
    } else if (type & QsciScintillaBase::SC_MOD_DELETETEXT) {
        m_length -= length;
        if (m_styledEnd > position)
            m_styledEnd = std::max(position, m_styledEnd - length);
        if (m_editLo < 0) {
            m_editLo = m_editHi = position;
        } else {
            m_editLo = std::min(m_editLo, position);
            if (m_editHi > position)
                m_editHi = std::max(position, m_editHi - length);
            m_editHi = std::max(m_editHi, position);
        }
    }
}

long KorvaneLexer::resumePoint(long start, long lineStart) const
{
    QsciScintilla* sci = editor();
    auto charAt = [sci](long pos) {
        return char(sci->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(pos)));
    };
    auto styleAt = [sci](long pos) {
        return baseStyle(int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos))));
    };
    // Back to just after a blank styled as no token: there the styling can start afresh.
    constexpr long Farthest = 4096;
    const long limit = std::max(lineStart, start - Farthest);
    long p = start;
    while (p > limit && !(isBlank(charAt(p - 1)) && styleAt(p - 1) == Default))
        --p;
    if (p == limit && p != lineStart)
        return lineStart;
    // A continuation mark before those blanks may stop being one, or become one.
    long q = p;
    while (q > lineStart && isBlank(charAt(q - 1)))
        --q;
    if (q > lineStart && charAt(q - 1) == '&')
        p = q - 1;
    return p;
}

// The control lays an edited line out as soon as the edit is made, and again once the line
// is coloured; on a long line each costs more than anything else a key does. So a long
// line whose styles before the edit all hold is coloured at once, before it is laid out.
void KorvaneLexer::styleEditedLongLine()
{
    QsciScintilla* sci = editor();
    if (m_editLo < 0)
        return;
    const long line = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(m_editLo));
    const long lineStart = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineEnd = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    if (lineEnd - lineStart < LongLine || m_editHi > lineEnd
        || sci->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED) < lineStart)
        return;
    styleText(int(lineStart), int(lineEnd));
    // The line end keeps the plain style it had, so the control need not ask again.
    const long next = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
    bool plainEnd = sci->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED) == lineEnd;
    for (long pos = lineEnd; plainEnd && pos < next; ++pos)
        plainEnd = sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)) == Default;
    if (plainEnd && next > lineEnd)
        sci->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(next));
}

void KorvaneLexer::styleText(int start, int end)
{
    QsciScintilla* sci = editor();
    if (!sci || end <= start)
        return;
    if (sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) != m_length)
        forgetStyles(); // replaced behind the change notices
    // Styles never carry from one line to the next, so work whole lines from start's.
    const long firstLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    const long from = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long to = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
    const long firstEnd = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(firstLine));

    // A long line edited since it was coloured is coloured from near the edit, and only
    // until its styles meet those it had: past the edit, from a point where no token is
    // open in either, the same text takes the same styles. Short lines are coloured whole.
    const bool meet = m_editLo >= from && start <= m_editLo && m_editHi <= firstEnd && firstEnd <= m_styledEnd
                      && firstEnd - from >= LongLine;
    // Styles before the first edit still hold (the control asks from the start of its line).
    // Within a comment the styling starts right at the edit: the rest of the line is comment.
    const long edit = m_editLo;
    const bool inComment = meet && edit > from
        && baseStyle(int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(edit - 1))))
               == Comment;
    const long begin = !meet ? from : inComment ? edit : resumePoint(edit, from);

    // Only this range is made contiguous, so typing in a large file stays quick.
    const auto* range = reinterpret_cast<const char*>(sci->SendScintilla(
        QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(begin), to - begin));
    if (!range && to > begin)
        return;

    QByteArray styles(to - begin, char(Default));
    long styledTo = to;
    for (long line = firstLine; line <= lastLine; ++line) {
        const long lineStart = line == firstLine
            ? begin
            : sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long lineEnd = line == firstLine
            ? firstEnd
            : sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        if (line == firstLine && meet && inComment) {
            // All of the rest of the line is comment; past the edit it was comment before.
            const long old = std::clamp(m_editHi, lineStart, lineEnd);
            const bool wasComment = old == lineEnd
                || baseStyle(int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                                    static_cast<unsigned long>(old)))) == Comment;
            const long stop = wasComment ? old : lineEnd;
            std::memset(styles.data() + (lineStart - begin), Comment, size_t(stop - lineStart));
            if (stop < lineEnd)
                styledTo = stop;
            continue;
        }
        StopAt stopAt;
        if (line == firstLine && meet) {
            const long editHi = m_editHi;
            stopAt = [sci, lineStart, editHi](int index, bool comment) {
                // The byte looked at must be one of the old text, styled as it was.
                const long pos = lineStart + index - (comment ? 0 : 1);
                if (pos < editHi)
                    return false;
                const int old = baseStyle(
                    int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos))));
                return old == (comment ? Comment : Default);
            };
        }
        const int done = styleSpan(range + (lineStart - begin), int(lineEnd - lineStart),
                                   styles.data() + (lineStart - begin), stopAt);
        // The rest of the line keeps its styles; the lines after it are coloured as usual.
        if (lineStart + done < lineEnd)
            styledTo = lineStart + done;
    }

    auto send = [&](long pos, long length) {
        QByteArray part = styles.mid(pos - begin, length);
        cutLongRuns(range + (pos - begin), part);
        sci->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(pos));
        sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(part.size()),
                           part.constData());
    };
    if (styledTo == to) {
        cutLongRuns(range, styles);
        sci->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(begin));
        sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()),
                           styles.constData());
    } else {
        send(begin, styledTo - begin);
        if (lastLine > firstLine)
            send(firstEnd, to - firstEnd);
        else
            sci->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(to));
    }

    m_styledEnd = std::max(m_styledEnd, to);
    if (m_editHi <= to)
        m_editLo = m_editHi = -1;
}

} // namespace kv
