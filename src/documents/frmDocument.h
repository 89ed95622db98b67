#pragma once

#include <QString>
#include <optional>
#include <QWidget>

#include "documents/CodeText.h"
#include "services/CodeDocument.h"

class QsciScintilla;

namespace kv {

struct Context;

// One code file in an MDI child window. The text lives in `rtfText`, a Scintilla control
// kept in UTF-8 with our own Windows-1252 decoding in front of it, so every byte of the
// file survives a load and a save.
class frmDocument : public QWidget, public CodeDocument
{
    Q_OBJECT

public:
    explicit frmDocument(Context& ctx, QWidget* parent = nullptr);
    ~frmDocument() override;

    QString Filename() const override { return m_fileName; }
    void setFilename(const QString& name) override;
    QString FilePath() const override;

    bool IsDirty() const override { return m_isDirty; }
    void setIsDirty(bool dirty) override;
    bool IsEmpty() const override;
    bool CanSave() const override { return m_isDirty; }
    bool CanCopy() const override;
    bool CanCut() const override { return CanCopy(); }
    bool CanPaste() const override;
    bool CanPrint() const override { return !IsEmpty(); }

    void Copy() override;
    void Cut() override;
    void Paste() override;
    void PrintDoc() override;

    void LoadFile(const QString& path) override;
    void SaveFile(const QString& path) override;
    QString AskFilename(DialogMode mode) override;
    void writeAnsFile() override;

    // For a caption that names no file (the featured demo's description): Save then asks
    // for a name in this folder, proposing this file name, instead of writing the caption.
    void setSaveProposal(const QString& dir, const QString& fileName) override;

    QString dialogInitialDir() const override { return m_dialogDir; }
    void setDialogInitialDir(const QString& dir) override { m_dialogDir = dir; }

    QString text() const override;
    void setText(const QString& text) override;

    // The closing prompt; true when the window may close. A window it let go is clean,
    // so closing it afterwards asks nothing more.
    bool QueryUnload();

    QsciScintilla* rtfText() const { return m_rtfText; }

    // When the document is clean and its file was changed on disk by another program since
    // it was loaded or saved, offers to load it again. Runs when the window becomes active.
    void CheckFileOnDisk();

    // Selection in characters, as the program counts them (the control counts UTF-8 bytes).
    int SelStart() const;
    int SelLength() const;
    QString SelText() const;
    void setSelection(int start, int length);

    // The document's find operation (findInText's rule, the selection taken from the
    // control) on the control's own text, without copying it; -1 when not found.
    int findText(const QString& what, std::optional<int> startIndex) const;

    // True while the control wraps its lines. Wrapping is the window's behaviour; it is
    // left off only while no line reaches the wrap width, where it would change nothing
    // on screen and only cost time on a large file.
    bool wrapsLines() const;

    QSize sizeHint() const override;

    // Caret to the start of a line (1-based), shown in the middle of the window.
    void goToLine(int line);
    // Caret line and column, 1-based; the column counts characters.
    int caretLine() const;
    int caretColumn() const;

signals:
    void dirtyChanged(bool dirty);
    void caretMoved();
    // The whole text was replaced by a load, which raises no change notice of the control.
    void loaded();

private slots:
    void updateUi();
    void makeRoomForLongLine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QByteArrayView utf8View() const;
    QByteArray utf8Text() const;
    void setUtf8Text(const QByteArray& utf8);
    // The lines an edit left from position to position + length are measured again: an
    // insert may widen them, and lines joined by a delete make one wider line.
    void measureEditedLines(int position, int length);
    void updateWrap();
    void fitPositionCache();
    int wrapWidth() const;
    double cellWidth() const;
    int charsToBytes(int chars) const;
    int bytesToChars(int bytes) const;
    int twipsToPixelsX(int twips) const;
    int twipsToPixelsY(int twips) const;
    void arrange();
    void setUpEditor();
    void fitLineNumberMargin();
    bool writeCodeFile();

    // What the file on disk held when the document last loaded or saved it.
    struct DiskState
    {
        bool known = false;
        qint64 size = -1;
        qint64 modified = 0;
        size_t hash = 0;
        bool operator==(const DiskState&) const = default;
    };
    DiskState diskStateOf(const QString& dosPath, bool hashed) const;
    static size_t contentHash(QByteArrayView contents);
    // Notes the file as it is on disk now, its contents hashed by contentHash.
    void noteDiskState(const QString& dosPath, size_t contentsHash);
    // Quick: size and time first, the contents only when those moved (enough to offer a
    // reload). Contents: always the contents, before the file is written over, since a
    // change may keep the size and have its time put back.
    enum class DiskCheck { Quick, Contents };
    bool changedOnDisk(const QString& dosPath, DiskCheck check) const;
    // Offers back the text a save cut short kept of the file just loaded.
    void offerKeptCopy(const QString& dosPath);
    // Asks before characters the code page cannot hold become '?'; false keeps the document unsaved.
    bool confirmCodePage(QByteArrayView utf8);

    Context& m_ctx;
    QsciScintilla* m_rtfText;
    QString m_fileName;
    QString m_fileDir; // folder of the document's file, kept so saves go back to it
    QString m_dialogDir;
    QString m_proposedDir;
    QString m_proposedName;
    // A name picked in the save dialog, remembered only once the file is written.
    QString m_pickedName;
    QString m_pickedDir;
    bool m_isDirty = false;
    QString m_diskPath; // full DOS path whose state m_disk holds
    DiskState m_disk;
    DiskState m_declinedReload; // a change the user chose not to load
    bool m_checkingDisk = false;
    // The kept copy whose text this window took back: removed once the window is saved.
    QString m_keptCopyId;
    // Cells of the widest line, never less than the truth: set by a load, raised by edits.
    codetext::LineWidths m_widths;
    bool m_loading = false;
    bool m_longLineCache = false;
    int m_lineNumberDigits = 0;
    long m_lastCaret = -1;
    // The very long line whose layout the control made with room to grow, and how long
    // it may grow before the control makes it again.
    long m_roomLine = -1;
    long m_roomLength = 0;
    bool m_roomPending = false;
};

} // namespace kv
