#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv {

// The modal Replace dialog: the Edit command acts on the document at each button while
// the dialog stays up; Close (or Esc) ends it.
class frmReplace : public QDialog
{
    Q_OBJECT

public:
    explicit frmReplace(QWidget* parent = nullptr);

    QLineEdit* txtFind() const { return m_txtFind; }
    QLineEdit* txtReplace() const { return m_txtReplace; }
    QPushButton* cmdReplace() const { return m_cmdReplace; }
    QPushButton* cmdReplaceAll() const { return m_cmdReplaceAll; }
    QPushButton* cmdClose() const { return m_cmdClose; }
    // What the last button did ("3 replaced.", "Not found.").
    QLabel* lblResult() const { return m_lblResult; }

signals:
    void replaceOne();
    void replaceAll();

private:
    QLineEdit* m_txtFind;
    QLineEdit* m_txtReplace;
    QPushButton* m_cmdReplace;
    QPushButton* m_cmdReplaceAll;
    QPushButton* m_cmdClose;
    QLabel* m_lblResult;
};

// The modal Go to Line dialog: a line number from 1 to the document's last line.
class frmGoToLine : public QDialog
{
    Q_OBJECT

public:
    frmGoToLine(int current, int last, QWidget* parent = nullptr);

    QSpinBox* txtLine() const { return m_txtLine; }

private:
    QSpinBox* m_txtLine;
};

} // namespace kv
