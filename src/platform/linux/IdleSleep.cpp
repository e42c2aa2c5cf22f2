#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QString>

// Idle-sleep prevention through the desktop's screensaver service
// (org.freedesktop.ScreenSaver on the session bus, offered by GNOME, KDE,
// Xfce and others): Inhibit returns a cookie that UnInhibit hands back.
//
// The calls are asynchronous so that starting or stopping playback never
// waits on the bus. Everything here runs on the GUI thread; the state is
// touched only there (the reply handler runs there too).

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kReason = QStringLiteral("Prevent idle sleep during playback");
constexpr int kCallTimeoutMs = 5000;

struct InhibitState
{
    bool wanted = false;  // the caller's last request
    bool pending = false; // an Inhibit call awaits its reply
    bool held = false;    // a cookie is held
    uint cookie = 0;
};

InhibitState& State()
{
    static InhibitState state;
    return state;
}

void Release()
{
    InhibitState& state = State();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("UnInhibit"));
    call << state.cookie;
    // Nothing to do with the answer: once sent, the request is given up.
    QDBusConnection::sessionBus().send(call);
    state.held = false;
    state.cookie = 0;
}

void OnInhibitFinished(QDBusPendingCallWatcher* watcher)
{
    InhibitState& state = State();
    const QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    state.pending = false;
    if (reply.isValid()) {
        state.held = true;
        state.cookie = reply.value();
    }
    // Playback may have stopped while the call was on its way. A refused
    // request is not repeated here; the next "on" tries again.
    if (!state.wanted && state.held)
        Release();
}

void Inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QString application = QGuiApplication::applicationDisplayName();
    if (application.isEmpty())
        application = QGuiApplication::applicationName();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("Inhibit"));
    call << application << kReason;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    State().pending = true;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &OnInhibitFinished);
}

} // namespace

void SetPreventIdleSleep(bool on)
{
    InhibitState& state = State();
    state.wanted = on;
    if (state.pending)
        return; // settled when the reply arrives
    if (on && !state.held)
        Inhibit();
    else if (!on && state.held)
        Release();
}

} // namespace platform
