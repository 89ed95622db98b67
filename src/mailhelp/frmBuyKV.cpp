/*
 * Builds the support dialog in code: a large bold title, two wrapped paragraphs and a centred row
 * of two buttons. Every widget and layout belongs to the dialog through its parent. Both buttons
 * end in closeAndShowMain, which closes the dialog and brings the main window forward; the visit
 * button first hands the crowdfunding page to the system.
 */
#include "mailhelp/frmBuyKV.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mailhelp/HelpLinks.h"
#include "platform/Processes.h"
#include "services/Context.h"
#include "services/Launching.h"
#include "services/MainWindowPort.h"

namespace kv {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Plain text, so no character of the text is read as rich-text markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so Enter does not press whichever button has focus.
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmBuyKV::frmBuyKV(Context& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmBuyKV"));
    setWindowTitle(QStringLiteral(
        "'Rozoriva-darud Oviridedori' Simplifies Math Modeling, Simulating, & Parameter Tweaking"));
    setModal(true);

    QLabel* title = label(this, "lblTitleBuy", QStringLiteral("'Rozoriva-darud Oviridedori' Intro"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // 1.5 times the inherited size, for example 9 pt becomes 13.5 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    QLabel* sentence1 = label(
        this, "lblSentence1",
        QStringLiteral("NASA started 'automate differentiation' work in the 1960s. This led to today's Calculus-level "
                       "compilers for solving ODEs, PDEs, BVPs, IVPs, etc. in minutes! A user states their equations, "
                       "initial or boundary conditions, and any constraints and lets the compiler solve their "
                       "equations."));
    QLabel* sentence2 = label(
        this, "lblSentence2",
        QStringLiteral("Marnovel, first released for mainframes in 1983, and Quenvarie, its desktop successor of "
                       "1996, are two such calculus-level compilers. Try Quenvarie on a model of your own, and let "
                       "its solvers do the calculus for you!"));

    QPushButton* cmdRunBuy = button(this, "cmdRunBuy", QStringLiteral("&Visit our Textbook WebSite"));
    QPushButton* cmdExitBuy = button(this, "cmdExitBuy", QStringLiteral("E&xit"));
    connect(cmdRunBuy, &QPushButton::clicked, this, &frmBuyKV::cmdRunBuy_Click);
    connect(cmdExitBuy, &QPushButton::clicked, this, &frmBuyKV::cmdExitBuy_Click);

    auto* buttons = new QHBoxLayout;
    // Stretches on both sides centre the two buttons, with 24 pixels between them.
    buttons->addStretch(1);
    buttons->addWidget(cmdRunBuy);
    buttons->addSpacing(24);
    buttons->addWidget(cmdExitBuy);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(sentence1);
    layout->addWidget(sentence2);
    // When the dialog is taller than its content, this stretch keeps the buttons at the bottom.
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Wide enough for its long caption.
    resize(logicalDpiX() * 7, sizeHint().height());
}

void frmBuyKV::cmdRunBuy_Click()
{
    // The dialog closes whether or not the page opened.
    shellExecuteReported(m_ctx, QStringLiteral("open"), CrowdfundingWebPage, WindowState::Maximized);
    closeAndShowMain();
}

void frmBuyKV::cmdExitBuy_Click()
{
    closeAndShowMain();
}

void frmBuyKV::closeAndShowMain()
{
    // Both buttons give Accepted, so the result of execForm does not show which one was pressed.
    done(QDialog::Accepted);
    // Without a main window, only the dialog closes.
    if (m_ctx.main)
        m_ctx.main->showMainWindow();
}

} // namespace kv
