/*
 * Builds the Find dialog and records in CancelPressed which way it was left, so the caller reads
 * that flag and the text box once the modal run returns. Every way out that is not the Find button
 * goes through cmdCancel_Click.
 */
#include "documents/frmFind.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

frmFind::frmFind(QWidget* parent)
    : QDialog(parent),
      m_txtFind(new QLineEdit(this)),
      m_cmdFind(new QPushButton(QStringLiteral("&Find"), this)),
      m_cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* label = new QLabel(QStringLiteral("Find:"), this);
    label->setObjectName(QStringLiteral("lblFind"));
    label->setBuddy(m_txtFind);
    m_txtFind->setObjectName(QStringLiteral("txtFind"));
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    m_txtFind->setFont(arial);
    // The width, about 36 average characters, is measured after the Arial font is set, so it
    // follows that font and not the default one.
    m_txtFind->setMinimumWidth(m_txtFind->fontMetrics().averageCharWidth() * 36);
    m_cmdFind->setObjectName(QStringLiteral("cmdFind"));
    m_cmdFind->setDefault(true);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_txtFind, 0, 1);
    layout->addWidget(m_cmdFind, 0, 2);
    layout->addWidget(m_cmdCancel, 1, 2);
    layout->setColumnStretch(1, 1);
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_cmdFind, &QPushButton::clicked, this, &frmFind::cmdFind_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmFind::cmdCancel_Click);
}

void frmFind::cmdFind_Click()
{
    // Cleared before accept, so a dialog run again after a cancel reports a search.
    CancelPressed = false;
    accept();
}

void frmFind::cmdCancel_Click()
{
    CancelPressed = true;
    // The base reject is called here because the overridden reject calls this method, and calling
    // it again would recurse without end.
    QDialog::reject();
}

void frmFind::reject()
{
    // Esc and the close box leave the dialog like Cancel, never as a search for whatever
    // the box holds.
    cmdCancel_Click();
}

} // namespace kv
