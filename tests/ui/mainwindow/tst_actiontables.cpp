// The main window's action tables as data: every row made once, bound to
// its own command, connected to a receiver (but for the commands whose
// receivers come with later panels), shortcuts from the key bindings that
// fire their action with the menu bar hidden, and the menu tree.
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/BaseTables.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/mainwindow/XTables.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QShortcutEvent>
#include <QMenu>
#include <QMenuBar>
#include <QList>
#include <QSet>
#include <QtTest>

namespace {

// A menu as text: item texts, "-" for separators, "> title" for sub-menus.
QStringList MenuText(const QMenu* menu)
{
    // Separators count as items, so a test comparing these lists also notices a group line that
    // moved. The conditional is in parentheses because << binds more tightly than ?:.
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-")
                  : action->menu()    ? QStringLiteral("> ") + action->menu()->title()
                                      : action->text());
    return texts;
}

// Takes the shortcut events sent to the actions it watches and records which
// action got which key, so no command runs (Exit, Open New Instance...).
class ShortcutRecorder : public QObject
{
public:
    // Holds the hits for one key press; the caller clears it before the next key.
    QList<QPair<QObject*, QKeySequence>> hits;
    // Never reset, so a single check at the end covers all keys pressed.
    int ambiguous = 0;

protected:
    // A QAction triggers itself when a shortcut event reaches it. The filter sees the event first
    // and returns true, which stops it there; other events pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        // When several enabled shortcuts share a key, Qt marks the event as ambiguous and still
        // sends it to one of them. It is therefore recorded as a hit too, and only this counter
        // reveals the clash.
        if (shortcut->isAmbiguous())
            ++ambiguous;
        hits.append({watched, shortcut->key()});
        return true;
    }
};

} // namespace

// Compares the finished window with the tables and with fixed lists of texts and keys. Every test
// builds its own window, because settings such as project undo are written before construction and
// shape the result. Nothing restores the settings between tests here, so a test that changes them
// sets them again before it ends.
class TestActionTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { mainwindowtest::UseTestSettings(); }

    void tablesAreSound()
    {
        LumivaneX window({});
        // Validate() returns its complaints as texts, so comparing with an empty list prints them
        // when the check fails.
        QCOMPARE(window.GetActionRegistry().Validate(), QStringList{});
        // Two ids that lead to the same action would show up here as a repeat.
        QSet<QAction*> seen;
        // Counts through the ids as numbers, which needs the base ids to run from 0 to BaseCount
        // without gaps.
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
        // The project undo pair is made by the undo stack, which triggers
        // itself: the registry records no connection for it.
        const QList<ActionId> waiting{ActionId::ProjectUndo, ActionId::ProjectRedo};
        LumivaneX window({});
        // The two saves join the project panel once the window has shown.
        QTRY_VERIFY(window.isVisible());
        // This connection comes later than the window's construction, so it is waited for; the
        // loop below then checks each id once, without waiting.
        QTRY_VERIFY(window.GetActionRegistry().IsConnected(ActionId::SaveProject));
        // Runs to Count, not BaseCount, so ids after the base ones are covered as well.
        for (int i = 0; i < ToIndex(ActionId::Count); ++i) {
            const auto id = static_cast<ActionId>(i);
            if (!waiting.contains(id))
                QVERIFY2(window.GetActionRegistry().IsConnected(id),
                         qPrintable(window.GetAction(id)->text()));
        }
    }

    // Every row with a binding: the action is the window's, carries the
    // binding's first shortcut, and that key reaches it (and only it) with
    // the menu bar hidden.
    void everyBoundKeyFiresItsAction()
    {
        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        // Qt delivers a window's shortcuts only while that window is active, so the key presses
        // below would reach nothing without this.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.SetMenuBarVisible(false);
        QVERIFY(window.menuBar()->isHidden());
        const KeyBindingManager* keys = window.GetKeyBindings();
        ShortcutRecorder recorder;
        // Base rows and edition rows go into one list, so a clash between the two tables is found
        // too.
        QList<ActionRow> rows;
        for (const ActionRow& row : BaseActionRows())
            rows << row;
        for (const ActionRow& row : XActionRows())
            rows << row;
        int fired = 0;
        for (const ActionRow& row : rows) {
            QAction* action = window.GetAction(row.id);
            if (!row.binding || row.id == ActionId::UndoActive || row.id == ActionId::RedoActive)
                continue; // the undo pair moves between actions (tested below)
            // The expected key comes from the key bindings and not from a literal, so this loop
            // tests the wiring. The shortcuts test pins a few keys by name.
            const QKeySequence key = keys->GetShortcut(row.binding);
            QVERIFY2(window.actions().contains(action), row.text);
            QCOMPARE(action->shortcut(), key);
            // Nothing can be pressed for an empty key, and Qt does not send a shortcut to a
            // disabled action. Membership and shortcut have already been checked for these rows.
            if (key.isEmpty() || !action->isEnabled())
                continue;
            // Only this row's action is watched. If the key goes to another action, or to none,
            // the list stays empty and the check below fails.
            action->installEventFilter(&recorder);
            recorder.hits.clear();
            // A key sequence can hold up to four combinations and only the first is pressed, so a
            // binding made of several would never complete and would fail here. For Ctrl+L this
            // sends L with the Control modifier.
            const QKeyCombination combination = key[0];
            QTest::keyClick(&window, combination.key(), combination.keyboardModifiers());
            QVERIFY2(recorder.hits.size() == 1 && recorder.hits.constFirst().first == action,
                     qPrintable(QStringLiteral("%1 (%2)").arg(row.text, key.toString())));
            // Taken off again, so that a hit always belongs to the row being tested.
            action->removeEventFilter(&recorder);
            ++fired;
        }
        QCOMPARE(recorder.ambiguous, 0);
        // Guards against a loop that passes because it skipped nearly everything, for instance
        // when most actions are disabled or the bindings are missing.
        QVERIFY2(fired > 100, qPrintable(QString::number(fired)));
        window.SetMenuBarVisible(true);
    }

    void shortcuts_data()
    {
        // Ids go through the table as int and are cast back in the test, so the enum needs no
        // meta-type registration.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("keys");
        QTest::newRow("play/pause") << ToIndex(ActionId::PlayPause) << "Space";
        QTest::newRow("step") << ToIndex(ActionId::StepForwards) << "Right";
        QTest::newRow("start") << ToIndex(ActionId::SeekStart) << "Home";
        QTest::newRow("escape") << ToIndex(ActionId::Escape) << "Esc";
        // Portable key names: on macOS "Ctrl" stands for the Command key and "Meta" for Control.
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
        // PortableText makes the parsing independent of the platform's own key names and of the
        // language.
        QCOMPARE(window.GetAction(static_cast<ActionId>(id))->shortcut(),
                 QKeySequence::fromString(keys, QKeySequence::PortableText));
        // Exit takes the platform's standard Quit key.
        QCOMPARE(window.GetAction(ActionId::Exit)->shortcut(), QKeySequence(QKeySequence::Quit));
    }

    void menuBarOrder()
    {
        LumivaneX window({});
        QStringList bar;
        for (const QAction* action : window.menuBar()->actions())
            bar << action->text();
        QCOMPARE(bar, (QStringList{"File", "Edit", "Playback", "Audio", "Video", "Bookmark", "Annotation", "Tools", "Help"}));
        // Rebuilt when opened: empty until then.
        const ActionRegistry& registry = window.GetActionRegistry();
        // These menus appear in the tree from the start, but their entries are made on demand.
        // Validate() has to accept them while they are still empty, which the last line checks.
        for (const MenuId id : {MenuId::RecentFiles, MenuId::RecentProjects, MenuId::AudioTrack})
            QVERIFY(registry.Menu(id)->actions().isEmpty());
        QCOMPARE(registry.Validate(), QStringList{});
    }

    // The base menus and sub-menus as the window shows them (the edition's
    // entries in place, with project undo on).
    void menuTree_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QStringList>("texts");
        // Takes the texts as a QStringList parameter, so each call can pass a plain braced list;
        // streamed straight into the row, such a list would not compile.
        const auto row = [](const char* name, MenuId id, const QStringList& texts) {
            QTest::newRow(name) << int(id) << texts;
        };
        row("File", MenuId::File,
            {"Import File(s)...", "Import Folder...", "-", "New Project", "Open Project...", "Import Project...", "-",
             "Save Project", "Save Project As...", "-", "Export to File...", "> Capture Image", "-",
             "Open New Instance", "-", "> Recent Files", "> Recent Projects", "-", "Exit"});
        row("Capture Image", MenuId::CaptureImage, {"To Clipboard", "To Folder..."});
        row("Edit", MenuId::Edit,
            {"Undo", "Redo", "-", "Range Start to Current", "Range End to Current", "Reset Range", "-",
             "Go To Frame...", "-", "> TC Frame Offset Override", "-", "Always on Top", "-", "Project Settings...",
             "Preferences..."});
        // "Enabled" stands without a number here; the number is added only when the menu opens
        // with an override in force.
        row("TC Frame Offset Override", MenuId::TcFrameOffsetOverride, {"Enabled", "-", "Edit...", "Reset"});
        row("Playback", MenuId::Playback,
            {"> Speed", "-", "Play/Pause", "Play/Pause (Bookmarks Only)", "Play Forwards", "Play Backwards", "Pause",
             "-", "> Frame Step", "-", "Go to Start", "Go to End", "Go to Range Start", "Go to Range End",
             "Go to Previous Edit", "Go to Next Edit", "-", "> Looping", "-", "> Stepping and Scrubbing", "-",
             "Autoplay"});
        row("Speed", MenuId::Speed,
            {"Toggle Override", "-", "Normal", "Half", "Quarter", "-", "Custom...", "-", "Increase", "Decrease"});
        row("Frame Step", MenuId::FrameStep,
            {"Step Forwards", "Step Backwards", "Multi-Step Forwards", "Multi-Step Backwards"});
        // "Turn On Delay" is the text before the menu has been opened. This test sends no
        // aboutToShow, so it sees the entries as they were made.
        row("Looping", MenuId::Looping,
            {"Cycle Loop State", "-", "Play Once", "Loop", "Ping Pong", "-", "Turn On Delay", "-", "Loop Options..."});
        row("Stepping and Scrubbing", MenuId::SteppingAndScrubbing,
            {"Loop on Step/Scrub", "-", "Loop Step/Scrub to Range", "Lock Step/Scrub to Range"});
        row("Audio", MenuId::Audio,
            {"> Audio Track", "-", "Increase Volume", "Decrease Volume", "Mute", "-", "Audio Scrub"});
        row("Video", MenuId::Video,
            {"> Layout", "-", "> Transparency", "> Background", "> Overlays", "> A/B Wipe", "-", "> Heads Up Display",
             "-", "> Size", "Fullscreen", "-", "> Pan/Zoom", "-", "Rotate CW", "Rotate CCW", "Flip Horizontal",
             "Flip Vertical", "Reset Flip/Rotate"});
        row("Overlays", MenuId::Overlays,
            {"Toggle Overlay", "-", "Off", "Safe Area", "Center", "Grid", "Phi Grid", "Dynamic Symmetry", "Image",
             "Custom", "-", "Options...", "Edit Custom..."});
        row("Size", MenuId::Size, {"Original Size", "-", "Half Size", "Quarter Size", "-", "Double Size"});
        row("Pan/Zoom", MenuId::PanZoom,
            {"Zoom In", "Zoom Out", "-", "Pan Up", "Pan Down", "Pan Left", "Pan Right", "-", "Toggle Pan/Zoom",
             "Reset Pan/Zoom"});
        row("Bookmark", MenuId::Bookmark,
            {"Toggle Bookmark", "Toggle Range Bookmark", "-", "> Remove", "-", "Previous Bookmark", "Next Bookmark",
             "Cycle Bookmarks in Range", "-", "Previous Range Bookmark", "Next Range Bookmark", "-",
             "> Bookmark Filters", "-", "> Notes"});
        row("Remove", MenuId::Remove,
            {"Empty Bookmarks", "-", "All Bookmarks", "All Bookmarks in Range", "-", "Range Bookmarks", "-",
             "Clear All"});
        row("Tools", MenuId::Tools,
            {"Swap A/B Timelines", "Clear All Viewer Timelines", "-", "Global Time Control", "Range Time Control",
             "Swap Time Controls", "-", "Playback Controls", "Viewer Controls", "Menu Bar", "-", "Side Bar",
             "Move Side Bar Right", "-", "Notes", "-", "Annotation Tools", "-", "Media Info", "Console", "-",
             "Maya Tools"});
        row("Help", MenuId::Help, {"Documentation...", "-", "About..."});
    }

    void menuTree()
    {
        QFETCH(int, menu);
        QFETCH(QStringList, texts);
        LumivaneX window({});
        // Only one level is compared. A sub-menu counts as its title, and its contents need a data
        // row of their own.
        QCOMPARE(MenuText(window.GetActionRegistry().Menu(static_cast<MenuId>(menu))), texts);
    }

    void recentMenus()
    {
        settings::recentFiles = QStringList{"/a.mov", "/b.mov", "/c.mov"};
        // A limit below the number of files: of the three paths the first two are listed, followed
        // by the separator and "Clear All".
        settings::numRecentFiles = 2;
        LumivaneX window({});
        QMenu* recent = window.GetActionRegistry().Menu(MenuId::RecentFiles);
        // Called directly to rebuild the menu, so no menu has to be opened.
        window.UpdateRecentFilesSubMenu();
        QCOMPARE(MenuText(recent), (QStringList{"/a.mov", "/b.mov", "-", "Clear All"}));
        QCOMPARE(recent->actions().constFirst()->data().toString(), QStringLiteral("/a.mov"));
        // With a limit of 0 the list is empty, but the separator and "Clear All" stay, so the
        // stored files can still be removed.
        settings::numRecentFiles = 0;
        window.UpdateRecentFilesSubMenu();
        QCOMPARE(MenuText(recent), (QStringList{"-", "Clear All"}));
        // "Clear All" is the last entry. It empties the whole stored list, including /c.mov, which
        // the limit had kept out of the menu.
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
        // The star for unsaved changes follows the project name when that is shown and otherwise
        // the timeline name. With neither shown, the title carries no star even though the project
        // has changes.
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
        // Both switches are set before the window is made, so it never has to react to a change in
        // them.
        settings::displayProjectInTitleBar = showProject;
        settings::displayTimelineInTitleBar = showTimeline;
        LumivaneX window({});
        ProjectManager* manager = window.GetProjectManager();
        // The title shows the file's name without folder and extension: /shots/Shot.lmvs2 becomes
        // "Shot". The path is only set, so the file need not exist.
        manager->SetProjectPath(QStringLiteral("/shots/Shot.lmvs2"));
        // Adding a folder is the change that makes the project count as unsaved.
        if (!clean)
            manager->AddFolder(QStringLiteral("f"), manager->GetProjectFolderId(), {});
        window.SetTimelineName(QStringLiteral("Edit 1"));
        QCOMPARE(window.windowTitle(), title);
        settings::displayProjectInTitleBar = settings::displayTimelineInTitleBar = true;
    }

    // The undo keys follow the annotation bars: on the annotation layer
    // while they show, back on the project when they hide (and left with
    // the annotation actions without project undo).
    void undoKeysFollowTheAnnotationBars()
    {
        // The setting is written before each window is built, so both passes start from a fresh
        // window and no keys carry over.
        for (const bool projectUndo : {true, false}) {
            settings::projectUndoEnabled = projectUndo;
            LumivaneX window({});
            const QKeySequence undo(QKeySequence::Undo);
            QAction* project = window.GetAction(ActionId::ProjectUndo);
            QAction* active = window.GetAction(ActionId::UndoActive);
            // With project undo off, neither action has the key at first; the annotation action
            // gets it when the bars show for the first time.
            QCOMPARE(project->shortcut(), projectUndo ? undo : QKeySequence());
            QVERIFY(active->shortcut().isEmpty());
            window.GetMonitorPanel()->SetAnnotationToolbarVisible(true);
            // The key has to leave one action when the other takes it. Two enabled actions in one
            // window with the same shortcut would make it ambiguous, and neither would be
            // triggered.
            QCOMPARE(active->shortcut(), undo);
            QVERIFY(project->shortcut().isEmpty());
            window.GetMonitorPanel()->SetAnnotationToolbarVisible(false);
            QCOMPARE(project->shortcut(), projectUndo ? undo : QKeySequence());
            // With project undo on, hiding the bars hands the key back to the project. With it off
            // there is nothing to hand it to, so it stays with the annotation action.
            QCOMPARE(active->shortcut(), projectUndo ? QKeySequence() : undo);
        }
        settings::projectUndoEnabled = true;
    }

    // Pins the numbers stored in the actions, which a reordered enum or an edited table row could
    // change unnoticed. The overlay values match the places in the Overlays menu counted from
    // "Off" as 0: "Center" is 2 and "Grid" is 3.
    void dataAndCheckable()
    {
        LumivaneX window({});
        QCOMPARE(window.GetAction(ActionId::SpeedQuarter)->data().toFloat(), 0.25f);
        QCOMPARE(window.GetAction(ActionId::SpeedToggle)->data().toFloat(), -1.0f);
        QCOMPARE(window.GetAction(ActionId::OverlayGrid)->data().toInt(), 3);
        QCOMPARE(window.GetAction(ActionId::OverlayCenter)->data().toInt(), 2);
        QCOMPARE(window.GetAction(ActionId::PanRight)->data().toInt(), 4);
        QCOMPARE(window.GetAction(ActionId::SizeDouble)->data().toFloat(), 2.0f);
        // A flip is a state that can be on or off, so its action carries a tick; a rotation is a
        // single step and has none.
        QVERIFY(window.GetAction(ActionId::FlipVertical)->isCheckable());
        QVERIFY(!window.GetAction(ActionId::RotateCW)->isCheckable());
    }
};

QTEST_MAIN(TestActionTables)
#include "tst_actiontables.moc"
