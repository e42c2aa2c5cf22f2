#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, the user's keys, clicks, wheel turns, touches and tablet
// input aimed at one window (any widget inside it) are swallowed; other
// top-level windows (a dialog of its own) still take them. The monitor panel
// holds one around a viewer capture, whose frame loop processes events: a
// key or a click would otherwise move the playhead under the capture.
//
// GUI thread only (an application event filter).
class WindowInputBlocker : public QObject
{
public:
    explicit WindowInputBlocker(QWidget* window);
    ~WindowInputBlocker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window;
};
