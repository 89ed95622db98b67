#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kv {

// The small modal Find dialog. Both buttons only hide it; the Find command reads
// CancelPressed and txtFind afterwards.
class frmFind : public QDialog
{
    Q_OBJECT

public:
    explicit frmFind(QWidget* parent = nullptr);

    // True unless the dialog was left through "&Find": its close box and Esc cancel too.
    bool CancelPressed = true;

    QLineEdit* txtFind() const { return m_txtFind; }
    QPushButton* cmdFind() const { return m_cmdFind; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

    void cmdFind_Click();
    void cmdCancel_Click();

protected:
    void reject() override;

private:
    QLineEdit* m_txtFind;
    QPushButton* m_cmdFind;
    QPushButton* m_cmdCancel;
};

} // namespace kv
