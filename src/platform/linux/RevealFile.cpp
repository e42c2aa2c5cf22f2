#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

// Revealing a file through the freedesktop file-manager interface
// (org.freedesktop.FileManager1, offered by Nautilus, Dolphin, Nemo, Caja,
// Thunar and others). ShowItems is sent asynchronously so that the GUI never
// waits on the bus; a file manager that is not running is started by the bus
// (activation). An error reply (no such service, time-out) falls back to
// opening the folder. GUI thread only: the hook and the reply handler live
// there.

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
// Long enough for a file manager to be started by activation.
constexpr int kCallTimeoutMs = 10000;

RevealHook g_hook = nullptr; // set and read on the GUI thread

void OpenFolder(const QUrl& folder)
{
    if (g_hook)
        g_hook(RevealRequest::OpenFolder, folder);
    else
        QDesktopServices::openUrl(folder);
}

QUrl ContainingFolder(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    return QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

} // namespace

void RevealInFileManager(const QString& absolutePath)
{
    const QUrl item = QUrl::fromLocalFile(absolutePath);
    const QUrl folder = ContainingFolder(absolutePath);
    if (g_hook) {
        if (!g_hook(RevealRequest::ShowItem, item))
            OpenFolder(folder);
        return;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
    // The URI is percent-encoded, so quotes, blanks and "#" in the path travel safely.
    call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* w) {
        const bool failed = w->isError();
        w->deleteLater();
        if (failed)
            OpenFolder(folder);
    });
}

void SetRevealHookForTesting(RevealHook hook)
{
    g_hook = hook;
}

} // namespace platform
