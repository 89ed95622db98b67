#include "documents/EditorAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

namespace kv {

namespace {

bool (*listeningCheck)() = &QAccessible::isActive;

QAccessibleInterface* quietEditorFactory(const QString& className, QObject* object)
{
    // Qt asks under the widget's class and then under each base class; the control's own
    // factory answers to this name, so this one stands in for it there.
    if (className != QLatin1String("QsciScintillaBase") || listeningCheck())
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    return widget ? new QAccessibleWidget(widget, QAccessible::EditableText) : nullptr;
}

class Listener : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        // The plain objects made meanwhile are dropped; asked for again, each editor gets
        // the control's own.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!qobject_cast<QsciScintillaBase*>(widget))
                continue;
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
                iface && !iface->textInterface())
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
    }
};

} // namespace

void setScreenReaderCheck(bool (*listening)())
{
    listeningCheck = listening;
}

void quietEditorAccessibilityUntilListened()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Installed after the control's own factory, so asked first.
    QAccessible::installFactory(quietEditorFactory);
    static Listener listener;
    QAccessible::installActivationObserver(&listener);
}

} // namespace kv
