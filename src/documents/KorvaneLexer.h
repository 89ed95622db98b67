#pragma once

#include <QFont>
#include <functional>
#include <Qsci/qscilexercustom.h>

namespace kv {

// Colours Korvane code: comments, keywords, solver and function names, numbers, text
// and continuation marks. Colouring only; every style uses the document's own font.
// Scintilla asks for styles only for what it shows, so a large file opens as fast as
// without colours. Each line is styled on its own: text and comments end with the line.
class KorvaneLexer : public QsciLexerCustom
{
    Q_OBJECT

public:
    enum Style {
        Default = 0,
        Comment = 1,
        Keyword = 2,
        Solver = 3,
        Function = 4,
        Number = 5,
        Text = 6,
        Continuation = 7,
        Operator = 8,
    };
    // Each style has a twin that looks the same. Scintilla measures a line in pieces cut
    // where the style changes, and keeps the widths only of pieces shorter than 30 bytes;
    // a long run of one style (a comment a line long) would be measured afresh, all of it,
    // at every key. So the blanks after some words of a long run take the twin: the pieces
    // stay short and are cut by the words themselves, the same wherever the run was edited.
    static constexpr int TwinOffset = 16;
    static int baseStyle(int style) { return style >= TwinOffset ? style - TwinOffset : style; }

    explicit KorvaneLexer(const QFont& font, QObject* parent = nullptr);

    void setEditor(QsciScintilla* editor) override;
    // The text was replaced without change notices: no earlier style can be trusted.
    void forgetStyles();

    const char* language() const override { return "Korvane"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;

    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;

    // The styles of one line of code (bytes of UTF-8, without its line end), one per byte.
    static QByteArray styleLine(const char* text, int length);
    // Marks the blanks that cut the long runs of styles (bytes of UTF-8 and their styles).
    static void cutLongRuns(const char* text, QByteArray& styles);

private:
    // Asked, at a point where the styling could stop, whether it may: just after a blank
    // outside text and comment, or at the mark that starts a comment.
    using StopAt = std::function<bool(int index, bool comment)>;
    // Styles text[0, length) into out as a line from a point where no token is open;
    // answers how far it styled, which is less than length only when stopAt said so.
    static int styleSpan(const char* text, int length, char* out, const StopAt& stopAt);
    void noteChange(long position, int type, long length);
    void styleEditedLongLine();
    // Where colouring a long line edited since the last colouring may start, before start.
    long resumePoint(long start, long lineStart) const;

    QFont m_font;
    // What the change notices told since the last colouring: the span edited (-1 when
    // none), how far styles set earlier are still those of the text as it is, and the
    // length of the text, which tells whether a change went by unnoticed.
    long m_editLo = -1;
    long m_editHi = -1;
    long m_styledEnd = 0;
    long m_length = 0;
};

} // namespace kv
