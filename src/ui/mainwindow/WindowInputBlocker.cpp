/*
 * Filters events for the whole application while the object lives and drops user input meant for
 * one window. IsUserInput picks the event types; eventFilter then finds the window, directly for a
 * widget and through the associated objects for a shortcut's action. Returning true ends delivery,
 * and other events carry on.
 */
#include "ui/mainwindow/WindowInputBlocker.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    // Painting, timers and close requests land here and pass, so the blocked window still redraws.
    default:
        return false;
    }
}

} // namespace

WindowInputBlocker::WindowInputBlocker(QWidget* window)
    : window(window)
{
    if (window)
        QCoreApplication::instance()->installEventFilter(this);
}

WindowInputBlocker::~WindowInputBlocker()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowInputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    // The QPointer turns null when the window is destroyed, and from then on nothing is blocked.
    if (!window || !IsUserInput(event->type()))
        return false;
    if (event->type() == QEvent::Shortcut) {
        // Shortcuts reach their action, not a widget.
        if (const auto* action = qobject_cast<QAction*>(watched))
            for (QObject* object : action->associatedObjects())
                if (object->isWidgetType() && static_cast<QWidget*>(object)->window() == window)
                    return true;
        return false;
    }
    // Menus and dialogs that are windows of their own return themselves from window(), so their
    // input passes.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window)
        return false;
    // An accepted override tells the shortcut map the key is taken, so no
    // shortcut of the window fires for it either.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}
