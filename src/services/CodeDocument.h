#pragma once

#include <QString>

namespace kv {

enum class DialogMode { Open, Save };

// The members through which commands reach a code document window.
class CodeDocument
{
public:
    virtual ~CodeDocument() = default;

    virtual QString Filename() const = 0;
    virtual void setFilename(const QString& name) = 0;
    // The document's file on disk as a full DOS path: Filename when it holds a folder,
    // else the folder the document remembers for its file. Empty when it has none.
    virtual QString FilePath() const = 0;

    virtual bool IsDirty() const = 0;
    virtual void setIsDirty(bool dirty) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool CanSave() const = 0;
    virtual bool CanCopy() const = 0;
    virtual bool CanCut() const = 0;
    virtual bool CanPaste() const = 0;
    virtual bool CanPrint() const = 0;

    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Paste() = 0;
    virtual void PrintDoc() = 0;

    // Throws RuntimeError; text, caption and flag unchanged on failure.
    virtual void LoadFile(const QString& path) = 0;
    virtual void SaveFile(const QString& path) = 0;
    // The chosen path, empty when cancelled.
    virtual QString AskFilename(DialogMode mode) = 0;
    virtual void writeAnsFile() = 0;
    // The name and folder the next save dialog proposes, until a save succeeds.
    virtual void setSaveProposal(const QString& dir, const QString& fileName)
    {
        Q_UNUSED(dir);
        Q_UNUSED(fileName);
    }

    // The file dialog's initial folder, kept per window.
    virtual QString dialogInitialDir() const = 0;
    virtual void setDialogInitialDir(const QString& dir) = 0;

    // The text as the editor holds it (CR LF between lines).
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

} // namespace kv
