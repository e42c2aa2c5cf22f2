// The main window's docks: where the side bar and the notes go at a first
// start, after a restart and around full screen; F2 and Delete reaching the
// project tree; the menu bar's click guard.
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiDialogs.h"
#include "ui/dialogs/ConsoleWindow.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/NotesSideBarWidget.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"
#include "ui/sidebar/SideBarWidget.h"

#include "MainWindowFixture.h"
#include "SettingsValues.h"

#include <QDockWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Counts the mouse presses that get past the filters installed after it.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

void Press(QWidget* widget)
{
    const QPointF pos(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

bool SideBarRightNotesLeftShown(const LumivaneX& window)
{
    return window.dockWidgetArea(window.GetSideBarDock()) == Qt::RightDockWidgetArea
           && window.dockWidgetArea(window.GetNotesDock()) == Qt::LeftDockWidgetArea
           && window.GetSideBarDock()->isVisible() && window.GetNotesDock()->isVisible();
}

} // namespace

class TestMainWindowDocks : public QObject
{
    Q_OBJECT

private:
    std::vector<QVariant> saved;

private slots:
    void initTestCase()
    {
        mainwindowtest::UseTestSettings();
        saved = testsupport::SettingsSnapshot();
    }

    void cleanup() { testsupport::RestoreSettings(saved); }

    // No settings file: the side bar on the left, the notes hidden on the
    // right, the menu bar shown; each dock has its own name.
    void firstStart()
    {
        QVERIFY(settings::windowState.isEmpty());
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        QDockWidget* side = window->GetSideBarDock();
        QDockWidget* notes = window->GetNotesDock();
        QCOMPARE(side->objectName(), QStringLiteral("sidebardock"));
        QCOMPARE(notes->objectName(), QStringLiteral("notesdock"));
        QCOMPARE(side->widget(), window->GetSideBar());
        QCOMPARE(notes->widget(), window->GetNotesSideBar());
        QCOMPARE(window->dockWidgetArea(side), Qt::LeftDockWidgetArea);
        QCOMPARE(window->dockWidgetArea(notes), Qt::RightDockWidgetArea);
        QVERIFY(side->isVisible());
        QVERIFY(!notes->isVisible());
        QVERIFY(window->menuBar()->isVisible());
        QVERIFY(window->GetAction(ActionId::SideBar)->isChecked());
        QVERIFY(!window->GetAction(ActionId::Notes)->isChecked());
        QCOMPARE(side->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(side->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        QCOMPARE(side->minimumWidth(), 260);
    }

    // Side bar right, notes shown: kept through two restarts (docks of one
    // name swapped at each).
    void placementSurvivesRestarts()
    {
        {
            auto window = mainwindowtest::OpenShown();
            QVERIFY(window);
            window->GetAction(ActionId::MoveSideBar)->trigger();
            window->GetAction(ActionId::Notes)->trigger();
            QCOMPARE(window->dockWidgetArea(window->GetSideBarDock()), Qt::RightDockWidgetArea);
            QCOMPARE(window->dockWidgetArea(window->GetNotesDock()), Qt::LeftDockWidgetArea);
            QVERIFY(window->GetNotesDock()->isVisible());
            QVERIFY(window->close());
        }
        QVERIFY(!settings::sideBarLeft);
        QVERIFY(settings::notesVisible);
        for (int restart = 0; restart < 2; ++restart) {
            auto window = mainwindowtest::OpenShown();
            QVERIFY(window);
            QVERIFY(SideBarRightNotesLeftShown(*window));
            QVERIFY(window->GetSideBarDock()->x() > window->GetNotesDock()->x());
            QVERIFY(window->close());
        }
    }

    // A stored dock state that disagrees with the settings (an older
    // version's, whose two docks shared a name) yields to them.
    void storedStateYieldsToSettings()
    {
        {
            auto window = mainwindowtest::OpenShown();
            QVERIFY(window);
            window->GetNotesDock()->setObjectName(QStringLiteral("sidebardock"));
            QVERIFY(window->close());
        }
        settings::sideBarLeft = false;
        settings::notesVisible = true;
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        QVERIFY(SideBarRightNotesLeftShown(*window));
        QVERIFY(window->GetAction(ActionId::Notes)->isChecked());
    }

    // The side bar's own requests and the panel's toggles reach the docks.
    void sideBarRequests()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        SideBarWidget* sideBar = window->GetSideBar();
        emit sideBar->MoveSideBarRequested(false);
        QCOMPARE(window->dockWidgetArea(window->GetSideBarDock()), Qt::RightDockWidgetArea);
        QVERIFY(!settings::sideBarLeft);
        emit sideBar->SideBarVisibilityChangeRequested(false);
        QVERIFY(!window->GetSideBarDock()->isVisible());
        QVERIFY(!window->GetAction(ActionId::SideBar)->isChecked());
        emit window->GetMonitorPanel()->ToggleSideBarRequested();
        QVERIFY(window->GetSideBarDock()->isVisible());
        emit window->GetMonitorPanel()->ToggleNotesSideBarRequested();
        QVERIFY(window->GetNotesDock()->isVisible());
        QVERIFY(settings::notesVisible);
        emit sideBar->TimelineNameChanged(QStringLiteral("Edit 7"));
        QVERIFY(window->windowTitle().contains(QStringLiteral("Edit 7")));
    }

    // Full screen hides the menu bar and the side bar and brings back only
    // what was shown; the notes dock stays as it was.
    void fullScreen_data()
    {
        QTest::addColumn<bool>("sideBarShown");
        QTest::newRow("side bar shown") << true;
        QTest::newRow("side bar hidden") << false;
    }

    void fullScreen()
    {
        QFETCH(bool, sideBarShown);
        settings::notesVisible = true;
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        window->SetSideBarVisible(sideBarShown);
        window->GetAction(ActionId::Fullscreen)->trigger();
        QVERIFY(window->isFullScreen());
        QVERIFY(window->menuBar()->isHidden());
        QVERIFY(!window->GetSideBarDock()->isVisible());
        QVERIFY(window->GetNotesDock()->isVisible());
        // Dialogs and the menu bar stay away in full screen.
        window->ShowConsoleWindow();
        QVERIFY(!window->GetConsoleWindow()->isVisible());
        window->SetMenuBarVisible(true);
        QVERIFY(window->menuBar()->isHidden());
        window->ApplicationEscape();
        QVERIFY(!window->isFullScreen());
        QVERIFY(window->menuBar()->isVisible());
        QCOMPARE(window->GetSideBarDock()->isVisible(), sideBarShown);
        QCOMPARE(settings::sideBarVisible, sideBarShown);
        QVERIFY(window->GetNotesDock()->isVisible());
    }

    // F2 with the project tree focused renames there; elsewhere it fires
    // its action. Delete with the tree focused removes the selection.
    void f2AndDeleteReachTheTree()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        ProjectManager* manager = window->GetProjectManager();
        ProjectTreeWidget* tree = window->GetSideBar()->GetProjectPanel()->GetTreeWidget();
        const QUuid folder = manager->AddFolder(QStringLiteral("Shots"), manager->GetProjectFolderId(), {});
        ProjectTreeWidgetItem* row = nullptr;
        QTRY_VERIFY((row = tree->FindFolderItem(folder)));
        tree->setCurrentItem(row);
        QAction* f2Action = window->GetAction(ActionId::GlobalTimeControl);
        QCOMPARE(f2Action->shortcut(), QKeySequence(Qt::Key_F2));
        QSignalSpy fired(f2Action, &QAction::triggered);

        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        QTest::keyClick(tree, Qt::Key_F2);
        QVERIFY(tree->IsEditing());
        QCOMPARE(fired.count(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!tree->IsEditing());

        window->setFocus();
        QTRY_VERIFY(window->hasFocus());
        QTest::keyClick(window.get(), Qt::Key_F2);
        QCOMPARE(fired.count(), 1);
        QVERIFY(!tree->IsEditing());

        // Delete acts on the focused view only.
        window->GetAction(ActionId::Delete)->trigger();
        QVERIFY(tree->FindFolderItem(folder));
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        tree->setCurrentItem(tree->FindFolderItem(folder));
        QTest::keyClick(tree, Qt::Key_Delete);
        QTRY_VERIFY(!tree->FindFolderItem(folder));
    }

    // A press on the menu bar within 100 ms of the last is swallowed, and so
    // is a double-click; a press after the guard has run out goes on.
    void menuBarClickGuard()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        QMenuBar* bar = window->menuBar();
        PressCounter counter;
        bar->installEventFilter(&counter);
        bar->installEventFilter(window.get()); // moved in front of the counter
        Press(bar);
        Press(bar);
        QCOMPARE(counter.presses, 1);
        QTest::qWait(150);
        Press(bar);
        QCOMPARE(counter.presses, 2);
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(QCoreApplication::sendEvent(bar, &doubleClick));
        QVERIFY(doubleClick.isAccepted());
        bar->removeEventFilter(&counter);
        if (QWidget* menu = QApplication::activePopupWidget()) // opened by the first press
            menu->close();
    }
};

QTEST_MAIN(TestMainWindowDocks)
#include "tst_mainwindowdocks.moc"
