/*
 * Implements the scripted dialog double: expect* calls append typed steps to a queue, and each
 * request from the program is logged, matched against the front step and answered from it. A
 * request of a different kind from the front step leaves that step queued and gets the cancel-like
 * answer. A request whose fields differ consumes the step and also gets the cancel-like answer.
 * describe() and describeStep() turn requests and steps into one-line text for the log and failure
 * messages, and verify(), also run by the destructor, reports leftover steps.
 */
#include "ScriptedDialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace kv::test {

namespace {

QString iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QStringLiteral("no icon");
    case MsgIcon::Critical: return QStringLiteral("critical");
    case MsgIcon::Question: return QStringLiteral("question");
    case MsgIcon::Exclamation: return QStringLiteral("exclamation");
    case MsgIcon::Information: return QStringLiteral("information");
    }
    // Reached only for a value outside the listed enumerators, which then shows as an empty name.
    return {};
}

QString buttonsName(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return QStringLiteral("OK");
    case MsgButtons::OKCancel: return QStringLiteral("OK/Cancel");
    case MsgButtons::YesNo: return QStringLiteral("Yes/No");
    case MsgButtons::YesNoCancel: return QStringLiteral("Yes/No/Cancel");
    }
    return {};
}

// Quoted, with line breaks shown as escapes so a request reads on one line.
QString visible(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString describePrint(const PrintRequest& r)
{
    // Flags print in hex without padding, so no flags reads 0x0 and a value of 12 reads 0xc.
    return QStringLiteral("print dialog: %1 | title %2 | flags 0x%3")
        .arg(r.setup ? QStringLiteral("set-up") : QStringLiteral("print"), visible(r.title),
             QString::number(r.flags, 16));
}

QString describeForm(const QString& name)
{
    return QStringLiteral("form: %1").arg(name);
}

} // namespace

QString describe(const MessageRequest& r)
{
    // The default-button part is appended only for MsgDefault::Button2; any other default adds
    // nothing to the line.
    return QStringLiteral("message: %1 | %2 | %3 | %4%5")
        .arg(visible(r.title), visible(r.text), iconName(r.icon), buttonsName(r.buttons),
             r.defaultButton == MsgDefault::Button2 ? QStringLiteral(" | default: second") : QString());
}

QString describe(const FileDialogRequest& r)
{
    return QStringLiteral("file dialog: %1 | title %2 | filter %3 | index %4 | file %5 | folder %6 | flags 0x%7")
        .arg(r.kind == FileDialogKind::Open ? QStringLiteral("open") : QStringLiteral("save"), visible(r.title),
             visible(r.filter), QString::number(r.filterIndex), visible(r.fileName), visible(r.initialDir),
             QString::number(r.flags, 16));
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Destroying the double reports every step the test queued but the program never requested.
    verify();
}

QString ScriptedDialogs::describeStep(const Step& step)
{
    // std::visit with if constexpr picks the description by the step's alternative; the final
    // branch handles FormStep.
    return std::visit(
        [](const auto& s) -> QString {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, MessageStep>)
                return describe(s.expected);
            else if constexpr (std::is_same_v<T, FileStep>)
                return s.expected ? describe(*s.expected) : QStringLiteral("file dialog (checked by the test)");
            else if constexpr (std::is_same_v<T, PrintStep>)
                return QStringLiteral("print dialog (checked by the test)");
            else
                return describeForm(s.name);
        },
        step);
}

void ScriptedDialogs::unexpected(const QString& actual, const QString& why)
{
    // The failure shows the front step, the one the request was matched against.
    const QString expected = m_script.empty() ? QStringLiteral("nothing more") : describeStep(m_script.front());
    ADD_FAILURE() << "Unexpected dialog request (" << why.toStdString() << ")\n"
                  << "  expected: " << expected.toStdString() << "\n"
                  << "  actual:   " << actual.toStdString();
}

ScriptedDialogs& ScriptedDialogs::expectMessage(const QString& title, const QString& text, MsgIcon icon,
                                                MsgButtons buttons, MsgAnswer answer, std::function<void()> before)
{
    m_script.push_back(MessageStep{MessageRequest{title, text, icon, buttons}, answer, std::move(before)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectMessage(const MessageRequest& expected, MsgAnswer answer,
                                                std::function<void()> before)
{
    m_script.push_back(MessageStep{expected, answer, std::move(before)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFileDialog(const FileDialogRequest& expected, std::optional<QString> answer,
                                                   std::function<void()> before)
{
    m_script.push_back(FileStep{expected, {}, std::move(answer), std::move(before)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFileDialogMatching(std::function<void(const FileDialogRequest&)> check,
                                                           std::optional<QString> answer)
{
    // With no expected request, only the callback judges the dialog, and it runs after the step is
    // consumed.
    m_script.push_back(FileStep{std::nullopt, std::move(check), std::move(answer), {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectPrintDialog(std::function<void(const PrintRequest&)> check, bool accept)
{
    m_script.push_back(PrintStep{std::move(check), accept, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectPrintDialogOn(std::function<void(const PrintRequest&, QPrinter&)> operate,
                                                      bool accept)
{
    m_script.push_back(PrintStep{{}, accept, std::move(operate)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectForm(const QString& formName, std::function<void(QDialog&)> operate)
{
    m_script.push_back(FormStep{formName, std::move(operate)});
    return *this;
}

void ScriptedDialogs::verify()
{
    // Clearing after reporting keeps the destructor's verify() from reporting the same steps a
    // second time.
    for (const Step& step : m_script)
        ADD_FAILURE() << "Dialog expected but never requested: " << describeStep(step).toStdString();
    m_script.clear();
}

MsgAnswer ScriptedDialogs::showMessage(const MessageRequest& request)
{
    const QString actual = describe(request);
    m_log << actual;
    // A kind mismatch leaves the front step in place, so a later request of the right kind can
    // still use it.
    if (m_script.empty() || !std::holds_alternative<MessageStep>(m_script.front())) {
        unexpected(actual, QStringLiteral("not the next step of the script"));
        return MsgAnswer::Cancel;
    }
    // The step is copied out because pop_front destroys the queued one, while its answer and
    // callback are used afterwards.
    MessageStep step = std::get<MessageStep>(m_script.front());
    // A field mismatch consumes the step, so the script moves on to the next expectation.
    if (!(step.expected == request)) {
        unexpected(actual, QStringLiteral("fields differ"));
        m_script.pop_front();
        return MsgAnswer::Cancel;
    }
    m_script.pop_front();
    // before runs after the step is popped, so a dialog it causes is matched against the next
    // step.
    if (step.before)
        step.before();
    return step.answer;
}

std::optional<QString> ScriptedDialogs::fileDialog(const FileDialogRequest& request)
{
    const QString actual = describe(request);
    m_log << actual;
    if (m_script.empty() || !std::holds_alternative<FileStep>(m_script.front())) {
        unexpected(actual, QStringLiteral("not the next step of the script"));
        return std::nullopt;
    }
    FileStep step = std::get<FileStep>(m_script.front());
    // Steps without an expected value skip the field comparison and rely on their check callback.
    if (step.expected && !(*step.expected == request)) {
        unexpected(actual, QStringLiteral("fields differ"));
        m_script.pop_front();
        return std::nullopt;
    }
    m_script.pop_front();
    // The check reports through gtest expectations, so a failing check records a failure but the
    // scripted answer is still returned.
    if (step.check)
        step.check(request);
    if (step.before)
        step.before();
    return step.answer;
}

bool ScriptedDialogs::printDialog(const PrintRequest& request, QPrinter& printer)
{
    const QString actual = describePrint(request);
    m_log << actual;
    // Print steps have no field comparison; only the kind is checked before the step is consumed.
    if (m_script.empty() || !std::holds_alternative<PrintStep>(m_script.front())) {
        unexpected(actual, QStringLiteral("not the next step of the script"));
        return false;
    }
    PrintStep step = std::get<PrintStep>(m_script.front());
    m_script.pop_front();
    if (step.check)
        step.check(request);
    if (step.operate)
        step.operate(request, printer);
    return step.accept;
}

int ScriptedDialogs::execForm(QDialog& form)
{
    const QString actual = describeForm(form.objectName());
    m_log << actual;
    // A form step also needs its name to equal the form's objectName; a mismatch leaves the step
    // queued.
    if (m_script.empty() || !std::holds_alternative<FormStep>(m_script.front())
        || std::get<FormStep>(m_script.front()).name != form.objectName()) {
        unexpected(actual, QStringLiteral("not the next step of the script"));
        return QDialog::Rejected;
    }
    FormStep step = std::get<FormStep>(m_script.front());
    m_script.pop_front();
    // Shown (not exec'd) so its controls take real key and mouse events; accept() or
    // reject() inside `operate` sets the result exec() would have returned.
    form.setResult(QDialog::Rejected);
    form.show();
    if (step.operate)
        step.operate(form);
    // A form that operate left open is hidden, and its result stays Rejected unless operate called
    // accept().
    if (form.isVisible())
        form.hide();
    return form.result();
}

} // namespace kv::test
