// The main window's action tables as data: every row made once, bound to
// its own command, connected to a receiver (but for the commands whose
// receivers come with later panels), shortcuts from the key bindings.
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/LumivaneX.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QList>
#include <QSet>
#include <QtTest>

namespace {

// A menu as text: item texts, "-" for separators, "> title" for sub-menus.
QStringList MenuText(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-")
                  : action->menu()    ? QStringLiteral("> ") + action->menu()->title()
                                      : action->text());
    return texts;
}

} // namespace

class TestActionTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        settings::hardwareRenderingEnabled = false;
        settings::clientApiPortEnabled = false;
    }

    void tablesAreSound()
    {
        LumivaneX window({});
        QCOMPARE(window.GetActionRegistry().Validate(), QStringList{});
        QSet<QAction*> seen;
        for (int i = 0; i < ToIndex(ActionId::BaseCount); ++i) {
            QAction* action = window.GetAction(static_cast<ActionId>(i));
            QVERIFY2(action, qPrintable(QString::number(i)));
            QVERIFY(!seen.contains(action));
            seen.insert(action);
            // Added to the window: the shortcut works without the menu bar.
            QVERIFY(window.actions().contains(action));
        }
    }

    void everyActionReachesAReceiver()
    {
        // Receivers that come with the project panel, the snapshot and
        // pop-up work of the export, and the dialogs.
        const QList<ActionId> waiting{
            ActionId::NewProject,        ActionId::OpenProject,   ActionId::OpenRecentProject,
            ActionId::SaveProject,       ActionId::SaveProjectAs, ActionId::ImportRecentFile,
            ActionId::CaptureToClipboard, ActionId::CaptureToFolder, ActionId::GoToFrame,
            ActionId::TcOffsetEdit,      ActionId::SpeedCustom,   ActionId::LoopOptions,
            ActionId::Preferences,       ActionId::Console,       ActionId::MayaTools,
            ActionId::About,             ActionId::Delete,
        };
        LumivaneX window({});
        for (int i = 0; i < ToIndex(ActionId::BaseCount); ++i) {
            const auto id = static_cast<ActionId>(i);
            if (!waiting.contains(id))
                QVERIFY2(window.GetActionRegistry().IsConnected(id),
                         qPrintable(window.GetAction(id)->text()));
        }
    }

    void shortcuts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("keys");
        QTest::newRow("play/pause") << ToIndex(ActionId::PlayPause) << "Space";
        QTest::newRow("step") << ToIndex(ActionId::StepForwards) << "Right";
        QTest::newRow("start") << ToIndex(ActionId::SeekStart) << "Home";
        QTest::newRow("escape") << ToIndex(ActionId::Escape) << "Esc";
        QTest::newRow("full screen") << ToIndex(ActionId::Fullscreen) << "Ctrl+Meta+F";
        // The three loop states have none; "Cycle Loop State" steps through them.
        QTest::newRow("play once") << ToIndex(ActionId::PlayOnce) << "";
        QTest::newRow("loop") << ToIndex(ActionId::Loop) << "";
        QTest::newRow("ping pong") << ToIndex(ActionId::PingPong) << "";
        QTest::newRow("cycle loop") << ToIndex(ActionId::CycleLoopState) << "Ctrl+L";
    }

    void shortcuts()
    {
        QFETCH(int, id);
        QFETCH(QString, keys);
        LumivaneX window({});
        QCOMPARE(window.GetAction(static_cast<ActionId>(id))->shortcut(),
                 QKeySequence::fromString(keys, QKeySequence::PortableText));
        // Exit takes the platform's standard Quit key.
        QCOMPARE(window.GetAction(ActionId::Exit)->shortcut(), QKeySequence(QKeySequence::Quit));
    }

    void menus()
    {
        LumivaneX window({});
        QStringList bar;
        for (const QAction* action : window.menuBar()->actions())
            bar << action->text();
        QCOMPARE(bar, (QStringList{"File", "Edit", "Playback", "Audio", "Video", "Bookmark", "Tools", "Help"}));
        const ActionRegistry& registry = window.GetActionRegistry();
        QCOMPARE(MenuText(registry.Menu(MenuId::File)),
                 (QStringList{"New Project", "Open Project...", "Save Project", "Save Project As...", "-",
                              "> Capture Image", "-", "Open New Instance", "-", "> Recent Files", "> Recent Projects",
                              "-", "Exit"}));
        QCOMPARE(MenuText(registry.Menu(MenuId::Looping)),
                 (QStringList{"Cycle Loop State", "-", "Play Once", "Loop", "Ping Pong", "-", "Turn On Delay", "-",
                              "Loop Options..."}));
        QCOMPARE(MenuText(registry.Menu(MenuId::Overlays)).mid(2, 8),
                 (QStringList{"Off", "Safe Area", "Center", "Grid", "Phi Grid", "Dynamic Symmetry", "Image", "Custom"}));
        QCOMPARE(MenuText(registry.Menu(MenuId::Help)), (QStringList{"Documentation...", "-", "About..."}));
        // Rebuilt when opened: empty until then.
        for (const MenuId id : {MenuId::RecentFiles, MenuId::RecentProjects, MenuId::AudioTrack})
            QVERIFY(registry.Menu(id)->actions().isEmpty());
        QCOMPARE(registry.Validate(), QStringList{});
    }

    void recentMenus()
    {
        settings::recentFiles = QStringList{"/a.mov", "/b.mov", "/c.mov"};
        settings::numRecentFiles = 2;
        LumivaneX window({});
        QMenu* recent = window.GetActionRegistry().Menu(MenuId::RecentFiles);
        window.UpdateRecentFilesSubMenu();
        QCOMPARE(MenuText(recent), (QStringList{"/a.mov", "/b.mov", "-", "Clear All"}));
        QCOMPARE(recent->actions().constFirst()->data().toString(), QStringLiteral("/a.mov"));
        settings::numRecentFiles = 0;
        window.UpdateRecentFilesSubMenu();
        QCOMPARE(MenuText(recent), (QStringList{"-", "Clear All"}));
        recent->actions().constLast()->trigger();
        QVERIFY(settings::recentFiles.isEmpty());
        settings::numRecentFiles = 5;
        // A source without audio: the track menu is empty and disabled.
        window.UpdateAudioActions();
        QVERIFY(!window.GetActionRegistry().Menu(MenuId::AudioTrack)->isEnabled());
    }

    void title_data()
    {
        QTest::addColumn<bool>("showProject");
        QTest::addColumn<bool>("showTimeline");
        QTest::addColumn<bool>("clean");
        QTest::addColumn<QString>("title");
        QTest::newRow("both, unsaved") << true << true << false << "Shot* - Edit 1";
        QTest::newRow("both, saved") << true << true << true << "Shot - Edit 1";
        QTest::newRow("timeline only, unsaved") << false << true << false << "Edit 1*";
        QTest::newRow("neither") << false << false << false << "Lumivane Vessa 2";
    }

    void title()
    {
        QFETCH(bool, showProject);
        QFETCH(bool, showTimeline);
        QFETCH(bool, clean);
        QFETCH(QString, title);
        settings::displayProjectInTitleBar = showProject;
        settings::displayTimelineInTitleBar = showTimeline;
        LumivaneX window({});
        ProjectManager* manager = window.GetProjectManager();
        manager->SetProjectPath(QStringLiteral("/shots/Shot.lmvs2"));
        if (!clean)
            manager->AddFolder(QStringLiteral("f"), manager->GetProjectFolderId(), {});
        window.SetTimelineName(QStringLiteral("Edit 1"));
        QCOMPARE(window.windowTitle(), title);
        settings::displayProjectInTitleBar = settings::displayTimelineInTitleBar = true;
    }

    void dataAndCheckable()
    {
        LumivaneX window({});
        QCOMPARE(window.GetAction(ActionId::SpeedQuarter)->data().toFloat(), 0.25f);
        QCOMPARE(window.GetAction(ActionId::SpeedToggle)->data().toFloat(), -1.0f);
        QCOMPARE(window.GetAction(ActionId::OverlayGrid)->data().toInt(), 3);
        QCOMPARE(window.GetAction(ActionId::OverlayCenter)->data().toInt(), 2);
        QCOMPARE(window.GetAction(ActionId::PanRight)->data().toInt(), 4);
        QCOMPARE(window.GetAction(ActionId::SizeDouble)->data().toFloat(), 2.0f);
        QVERIFY(window.GetAction(ActionId::FlipVertical)->isCheckable());
        QVERIFY(!window.GetAction(ActionId::RotateCW)->isCheckable());
    }
};

QTEST_MAIN(TestActionTables)
#include "tst_actiontables.moc"
