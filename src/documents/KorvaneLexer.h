#pragma once

#include <QFont>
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
    QFont m_font;
};

} // namespace kv
