#pragma once

#include "app/Settings.h"
#include "ui/controls/UiDialogs.h"
#include "ui/mainwindow/LumivaneX.h"

#include <QMessageBox>
#include <QStringList>
#include <QTest>

#include <memory>

// What the main-window tests share: their settings and a shown window.
namespace mainwindowtest {

// Software renderer, no client-API server, the save prompt whenever the
// project has changes, no autoplay; a message box nobody expects warns and
// answers "Don't Save" instead of blocking.
inline void UseTestSettings()
{
    settings::hardwareRenderingEnabled = false;
    settings::clientApiPortEnabled = false;
    settings::confirmOnClose = 0;
    settings::autoPlayEnabled = false;
    UiDialogs::SetMessageBoxHookForTesting([](QMessageBox& box) {
        qWarning("unexpected message box: %s", qPrintable(box.text()));
        return QMessageBox::Discard;
    });
}

// A window that has shown itself (from the event loop, as at a launch) and
// is active; null when it did not get there.
inline std::unique_ptr<LumivaneX> OpenShown(const QStringList& paths = {})
{
    auto window = std::make_unique<LumivaneX>(paths);
    if (!QTest::qWaitFor([&] { return window->isVisible(); }))
        return nullptr;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

} // namespace mainwindowtest
