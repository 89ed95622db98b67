/*
 * Builds the fixed-size about dialog: centred plain-text labels for the title, version, notice,
 * web page and a dashed rule, above a centred OK button that hides the dialog instead of
 * destroying it.
 */
#include "shell/frmAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Plain text, so no label's text is read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ..."));
    setModal(true);

    QLabel* txtTitle = label(this, "txtTitle", QStringLiteral("KV-Win "));
    QFont titleFont = txtTitle->font();
    titleFont.setBold(true);
    // Twice the dialog's default point size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    txtTitle->setFont(titleFont);
    QLabel* txtTitle2 = label(this, "txtTitle2", QStringLiteral("Version ") + QStringLiteral("5.12.5"));
    QLabel* lblNotice = label(this, "lblNotice",
                              QStringLiteral("Copyright \u00A9 2007 Brannock. Free to use, to teach with and to share."));
    QLabel* Label3 = label(this, "Label3", WebPage);
    // A rule of 48 dashes under the web page.
    QLabel* Label4 = label(this, "Label4", QString(48, QLatin1Char('-')));

    auto* cmdOkay = new QPushButton(QStringLiteral("&OK"), this);
    cmdOkay->setObjectName(QStringLiteral("cmdOkay"));
    // The default button, so Enter presses OK.
    cmdOkay->setDefault(true);
    connect(cmdOkay, &QPushButton::clicked, this, &frmAbout::cmdOkay_Click);

    auto* buttons = new QHBoxLayout;
    // Stretches on both sides keep the button centred.
    buttons->addStretch(1);
    buttons->addWidget(cmdOkay);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(txtTitle);
    layout->addWidget(txtTitle2);
    layout->addSpacing(8);
    layout->addWidget(lblNotice);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->addLayout(buttons);
    // Fixed at the size the texts and margins ask for, so the user cannot resize it.
    setFixedSize(sizeHint());
}

void frmAbout::cmdOkay_Click()
{
    // Hidden, not destroyed: the next open shows this same window.
    hide();
}

} // namespace kv
