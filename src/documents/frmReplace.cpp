/*
 * Builds two modal dialogs, the Replace dialog and the Go to Line dialog. The Replace dialog does
 * no replacing itself: its Replace and Replace All buttons only re-emit clicks as the replaceOne
 * and replaceAll signals, so the code running it can act on the document and write lblResult while
 * the dialog stays open. The Go to Line dialog is a spin box bounded by the document's last line,
 * closed with OK or Cancel, and the caller reads txtLine after exec.
 */
#include "documents/frmReplace.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kv {

frmReplace::frmReplace(QWidget* parent)
    : QDialog(parent),
      m_txtFind(new QLineEdit(this)),
      m_txtReplace(new QLineEdit(this)),
      m_cmdReplace(new QPushButton(QStringLiteral("&Replace"), this)),
      m_cmdReplaceAll(new QPushButton(QStringLiteral("Replace &All"), this)),
      m_cmdClose(new QPushButton(QStringLiteral("Close"), this)),
      m_lblResult(new QLabel(this))
{
    setObjectName(QStringLiteral("frmReplace"));
    setWindowTitle(QStringLiteral("Replace"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* findLabel = new QLabel(QStringLiteral("Fi&nd:"), this);
    findLabel->setBuddy(m_txtFind);
    auto* replaceLabel = new QLabel(QStringLiteral("Replace &with:"), this);
    replaceLabel->setBuddy(m_txtReplace);
    m_txtFind->setObjectName(QStringLiteral("txtFind"));
    m_txtReplace->setObjectName(QStringLiteral("txtReplace"));
    // Only the Find box gets a width. The Replace box shares its grid column with a stretch
    // factor, so it takes the same width.
    m_txtFind->setMinimumWidth(m_txtFind->fontMetrics().averageCharWidth() * 36);
    m_cmdReplace->setObjectName(QStringLiteral("cmdReplace"));
    m_cmdReplace->setDefault(true);
    m_cmdReplaceAll->setObjectName(QStringLiteral("cmdReplaceAll"));
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_lblResult->setObjectName(QStringLiteral("lblResult"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(findLabel, 0, 0);
    layout->addWidget(m_txtFind, 0, 1);
    layout->addWidget(m_cmdReplace, 0, 2);
    layout->addWidget(replaceLabel, 1, 0);
    layout->addWidget(m_txtReplace, 1, 1);
    layout->addWidget(m_cmdReplaceAll, 1, 2);
    // The result label spans columns 0 and 1 of the last row, under the labels and boxes, which
    // leaves column 2 free for Close under the other buttons.
    layout->addWidget(m_lblResult, 2, 0, 1, 2);
    layout->addWidget(m_cmdClose, 2, 2);
    layout->setColumnStretch(1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Nothing here closes the dialog, so several replacements can be run one after another before
    // Close.
    connect(m_cmdReplace, &QPushButton::clicked, this, &frmReplace::replaceOne);
    connect(m_cmdReplaceAll, &QPushButton::clicked, this, &frmReplace::replaceAll);
    connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

frmGoToLine::frmGoToLine(int current, int last, QWidget* parent) : QDialog(parent), m_txtLine(new QSpinBox(this))
{
    setObjectName(QStringLiteral("frmGoToLine"));
    setWindowTitle(QStringLiteral("Go to Line"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* label = new QLabel(QStringLiteral("&Line (1 - %1):").arg(last), this);
    label->setBuddy(m_txtLine);
    m_txtLine->setObjectName(QStringLiteral("txtLine"));
    // std::max keeps the range from being empty: when last is 0, the range becomes 1 to 1.
    m_txtLine->setRange(1, std::max(1, last));
    // The value is set after the range, so it is clamped to 1..last. A current of 0 shows as 1;
    // set first, it would be clamped to the spin box's default range instead.
    m_txtLine->setValue(current);
    // With the number selected, typing a new line number replaces it rather than appending to it.
    m_txtLine->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_txtLine, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

} // namespace kv
