#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace kv::test {

// What the window manager's close box delivers: a spontaneous close event. Returns
// whether the window accepted it; an accepted window is hidden, as the platform does.
inline bool pressCloseBox(QWidget& window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&window, &event);
    if (event.isAccepted())
        window.hide();
    return event.isAccepted();
}

} // namespace kv::test
