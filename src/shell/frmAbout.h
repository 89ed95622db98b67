#pragma once

#include <QDialog>

namespace kv {

// The about box: title, version, notice and web page. Created once with its texts;
// "&OK" only hides it, so the next open shows the same window.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget* owner);

    static inline const QString WebPage = QStringLiteral("www.example.org/kv-win");

    void cmdOkay_Click();
};

} // namespace kv
