#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

struct Context;

// The support dialog: what calculus-level compilers are, and a button to the
// crowdfunding page. Both buttons close it and bring the main window forward.
class frmBuyKV : public QDialog
{
    Q_OBJECT

public:
    explicit frmBuyKV(Context& ctx, QWidget* parent = nullptr);

    void cmdRunBuy_Click();
    void cmdExitBuy_Click();

private:
    void closeAndShowMain();

    Context& m_ctx;
};

} // namespace kv
