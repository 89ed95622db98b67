#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "platform/Dialogs.h"

namespace kv::test {

// Dialog double: every request is recorded and answered from the test's script, in order.
// A request the script did not expect (wrong kind, or any field different) fails the test
// with a readable diff and is answered with Cancel / nullopt / false.
// Unused expectations fail the test when the double is destroyed (or at verify()).
class ScriptedDialogs : public DialogService
{
public:
    ~ScriptedDialogs() override;

    // Expect a message box with exactly these fields (title after the default-title rule).
    // `before` runs before answering (e.g. insert the floppy).
    ScriptedDialogs& expectMessage(const QString& title, const QString& text, MsgIcon icon,
                                   MsgButtons buttons, MsgAnswer answer,
                                   std::function<void()> before = {});
    // The same with every field given, the default button among them.
    ScriptedDialogs& expectMessage(const MessageRequest& expected, MsgAnswer answer, std::function<void()> before = {});
    // Expect a file dialog; the request must equal `expected` field by field.
    // answer nullopt = the user cancels. `before` runs before answering (e.g. make a file).
    ScriptedDialogs& expectFileDialog(const FileDialogRequest& expected,
                                      std::optional<QString> answer,
                                      std::function<void()> before = {});
    // Expect a file dialog and check it with a callback instead of field equality.
    ScriptedDialogs& expectFileDialogMatching(std::function<void(const FileDialogRequest&)> check,
                                              std::optional<QString> answer);
    ScriptedDialogs& expectPrintDialog(std::function<void(const PrintRequest&)> check, bool accept);
    // The same, and `operate` may set up the printer as the user would in the dialog
    // (choose a PDF file, for example).
    ScriptedDialogs& expectPrintDialogOn(std::function<void(const PrintRequest&, QPrinter&)> operate, bool accept);
    // Expect a modal form whose objectName is formName; `operate` drives its real
    // controls (type, click) and the result of exec() is the form's result afterwards.
    ScriptedDialogs& expectForm(const QString& formName, std::function<void(QDialog&)> operate);

    // Fails the test for every expectation left unused, then forgets them.
    void verify();
    bool allUsed() const { return m_script.empty(); }

    // Everything asked so far, in order, as readable lines ("message: title | text | icon | buttons").
    const QStringList& log() const { return m_log; }
    int requestCount() const { return m_log.size(); }

    std::optional<QString> fileDialog(const FileDialogRequest& request) override;
    bool printDialog(const PrintRequest& request, QPrinter& printer) override;
    int execForm(QDialog& form) override;

protected:
    MsgAnswer showMessage(const MessageRequest& request) override;

private:
    struct MessageStep { MessageRequest expected; MsgAnswer answer; std::function<void()> before; };
    struct FileStep {
        std::optional<FileDialogRequest> expected;
        std::function<void(const FileDialogRequest&)> check;
        std::optional<QString> answer;
        std::function<void()> before;
    };
    struct PrintStep {
        std::function<void(const PrintRequest&)> check;
        bool accept;
        std::function<void(const PrintRequest&, QPrinter&)> operate;
    };
    struct FormStep { QString name; std::function<void(QDialog&)> operate; };
    using Step = std::variant<MessageStep, FileStep, PrintStep, FormStep>;

    static QString describeStep(const Step& step);
    // Fails the test for a request the script did not expect.
    void unexpected(const QString& actual, const QString& why);

    std::deque<Step> m_script;
    QStringList m_log;
};

QString describe(const MessageRequest& r);
QString describe(const FileDialogRequest& r);

} // namespace kv::test
