#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace kv {

class FileSystem;

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class MsgAnswer { OK, Cancel, Yes, No };
// The button Enter presses. The second where the first answer would lose data.
enum class MsgDefault { Button1, Button2 };

struct MessageRequest
{
    QString title; // empty: the application title "KV-Win"
    QString text;  // line breaks kept as CR LF
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    MsgDefault defaultButton = MsgDefault::Button1;
    bool operator==(const MessageRequest&) const = default;
};

enum class FileDialogKind { Open, Save };

// Common dialog flags the program sets.
namespace OFN {
constexpr quint32 OverwritePrompt = 0x2;
// Without it an open dialog takes a name that does not exist; the caller reports it.
constexpr quint32 FileMustExist = 0x1000;
constexpr quint32 NoLongNames = 0x40000;
constexpr quint32 NoDereferenceLinks = 0x100000;
} // namespace OFN

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString filter;       // "desc|pattern|desc|pattern..."
    int filterIndex = 1;  // 1-based
    QString fileName;     // the file name box
    QString initialDir;   // DOS folder
    quint32 flags = 0;
    bool operator==(const FileDialogRequest&) const = default;
};

// Print dialog flags the program sets.
namespace PD {
constexpr quint32 Selection = 0x1; // the Selection choice is made when the dialog opens
constexpr quint32 PrintSetup = 0x40;
constexpr quint32 ReturnDC = 0x100;
} // namespace PD

struct PrintRequest
{
    QString title;
    quint32 flags = 0;    // PD_ flags
    bool setup = false;   // the printer set-up form
};

// Every modal thing the program shows goes through here, so tests can script it.
class DialogService
{
public:
    static QString applicationTitle() { return QStringLiteral("KV-Win"); }

    virtual ~DialogService() = default;

    // An empty title becomes the application title.
    MsgAnswer message(MessageRequest request)
    {
        if (request.title.isEmpty())
            request.title = applicationTitle();
        return showMessage(request);
    }
    MsgAnswer message(const QString& title, const QString& text, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::OK, MsgDefault defaultButton = MsgDefault::Button1)
    {
        return message(MessageRequest{title, text, icon, buttons, defaultButton});
    }

    // The chosen DOS path, or nullopt when cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest& request) = 0;
    // True when the user confirmed; printer set up from the choice.
    virtual bool printDialog(const PrintRequest& request, QPrinter& printer) = 0;
    // One of the program's own modal forms; returns QDialog::exec()'s result.
    virtual int execForm(QDialog& form) = 0;

protected:
    virtual MsgAnswer showMessage(const MessageRequest& request) = 0;
};

// Real Qt dialogs. File dialogs show host folders; paths are translated through fs.
class QtDialogService : public DialogService
{
public:
    QtDialogService(FileSystem& fs, QWidget* parent = nullptr) : m_fs(fs), m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    std::optional<QString> fileDialog(const FileDialogRequest& request) override;
    bool printDialog(const PrintRequest& request, QPrinter& printer) override;
    int execForm(QDialog& form) override;

    // "Korvane (*.kv)|*.kv" -> Qt name filters, patterns widened to match any case;
    // "*.*" lists every file, as on DOS.
    static QStringList qtNameFilters(const QString& filter);

protected:
    MsgAnswer showMessage(const MessageRequest& request) override;

private:
    // The DOS path the user chose: typed in DOS form (mapped through the drives, relative
    // to the folder shown) or picked; none, after saying why, when its folder is not there.
    std::optional<QString> chosenPath(const QString& title, const QString& typedDos, const QString& shownHostDir,
                                      const QString& selectedHost);

    FileSystem& m_fs;
    QWidget* m_parent;
    QSize m_fileDialogSize; // as the user last left it
};

} // namespace kv
