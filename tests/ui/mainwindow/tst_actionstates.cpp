// lmv-test-needs: media
// The main window's menu states as their menus open (ticks, changing
// texts, greyed entries, the rebuilt audio-track and recent entries and
// where they lead).
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiDialogs.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"

#include "MainWindowFixture.h"
#include "SettingsValues.h"
#include "TestSupport.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Puts a window into a known state through its panel, its project or the settings, then checks
// what the menu entries say and do. Ticks and texts are brought up to date when a menu is about to
// show, so the tests send that signal through ShowMenu before they look. Tests that need a movie
// get their window from OpenWith, which waits until the clip has arrived. The settings are
// captured once, after the shared test values are set, and put back after every test, so a test
// may change them freely.
class TestActionStates : public QObject
{
    Q_OBJECT

private:
    // Filled once by initTestCase and only read afterwards, so every cleanup goes back to the same
    // values.
    std::vector<QVariant> saved;
    // Holds the project file that recentEntriesOpen saves; the folder is deleted together with the
    // test object.
    QTemporaryDir dir;

    // Sends the signal without popping the menu up, so no popup grabs the input or blocks. Slots
    // connected directly have run by the time it returns, and the menu can be read at once.
    static QMenu* ShowMenu(LumivaneX& window, MenuId id)
    {
        QMenu* menu = window.GetActionRegistry().Menu(id);
        emit menu->aboutToShow();
        return menu;
    }

    // A window with the movie in viewer A.
    static std::unique_ptr<LumivaneX> OpenWith(const QString& movie)
    {
        auto window = std::make_unique<LumivaneX>(QStringList{movie});
        AvManager* engine = window->GetProjectManager()->GetAvManager();
        // Loading goes on in the event loop, which qWaitFor keeps running for up to 20 seconds. On
        // a timeout the caller gets null and must check for it before using the window.
        if (!QTest::qWaitFor([&] { return engine->HasPrimaryTimelineClips(); }, 20000))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        // When a check in initTestCase fails, Qt Test runs none of the test functions, so they can
        // rely on the folder.
        QVERIFY(dir.isValid());
        mainwindowtest::UseTestSettings();
        // Taken after UseTestSettings(), so cleanup returns to the test values; taken earlier, the
        // first cleanup would bring back the confirmations and autoplay settings from before.
        saved = testsupport::SettingsSnapshot();
    }

    // Qt Test calls this after each test function, also after one that failed halfway.
    void cleanup() { testsupport::RestoreSettings(saved); }

    void loopingAndFrameOffset()
    {
        auto window = OpenWith(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")));
        QVERIFY(window);
        MonitorPanel* panel = window->GetMonitorPanel();
        const struct
        {
            LoopState state;
            ActionId ticked;
        } kStates[] = {{LoopState::PlayOnce, ActionId::PlayOnce},
                       {LoopState::Loop, ActionId::Loop},
                       {LoopState::PingPong, ActionId::PingPong}};
        // All three actions are checked for each state, so a tick left over from the state before
        // is caught as well as a missing one.
        for (const auto& row : kStates) {
            panel->SetLoopState(row.state);
            ShowMenu(*window, MenuId::Looping);
            for (const ActionId id : {ActionId::PlayOnce, ActionId::Loop, ActionId::PingPong})
                QCOMPARE(window->GetAction(id)->isChecked(), id == row.ticked);
        }
        QAction* delay = window->GetAction(ActionId::LoopDelay);
        // The text names what a click would do, not the present state: with the delay on it reads
        // "Turn Off Delay".
        for (const bool on : {true, false}) {
            settings::loopDelayEnabled = on;
            ShowMenu(*window, MenuId::Looping);
            const QString text = on ? QStringLiteral("Turn Off Delay") : QStringLiteral("Turn On Delay");
            QCOMPARE(delay->text(), text);
            QCOMPARE(delay->statusTip(), text);
        }

        QAction* offset = window->GetAction(ActionId::TcOffsetEnabled);
        panel->SetTimeControlFrameOffsetOverride(-5, true);
        ShowMenu(*window, MenuId::TcFrameOffsetOverride);
        QCOMPARE(offset->text(), QStringLiteral("Enabled (-5)"));
        QVERIFY(offset->isChecked());
        // The offset stays at -5 and only the flag changes, which shows that the number in the
        // text depends on the override being enabled.
        panel->SetTimeControlFrameOffsetOverride(-5, false);
        ShowMenu(*window, MenuId::TcFrameOffsetOverride);
        QCOMPARE(offset->text(), QStringLiteral("Enabled"));
        QVERIFY(!offset->isChecked());
    }

    // Overlays apply to one viewport and to A/B: greyed for the splits and
    // the grid, still carrying their tick (there "Off": the viewer drops the
    // overlay for those layouts).
    void overlaysFollowTheLayout()
    {
        LumivaneX window({});
        MonitorPanel* panel = window.GetMonitorPanel();
        for (int layout = 0; layout <= 4; ++layout) {
            // Back to the single view before choosing the grid overlay: the layout of the previous
            // pass may have dropped the overlay, and the test needs it set before each change of
            // layout.
            panel->SetViewerLayoutByType(ViewerLayoutType::Single);
            panel->SetViewerOverlayDrawable(ViewerOverlayDrawable::Grid);
            panel->SetViewerLayoutByType(static_cast<ViewerLayoutType>(layout));
            // Layout 1 keeps the grid ticked and its entries enabled; from layout 2 on, "Off" is
            // ticked and the whole group is grey.
            const ActionId ticked = layout <= 1 ? ActionId::OverlayGrid : ActionId::OverlayOff;
            ShowMenu(window, MenuId::Video);
            // Walks the ids as numbers, so the overlay actions must stay together in the enum,
            // with OverlayOff first and OverlayCustom last.
            for (int i = ToIndex(ActionId::OverlayOff); i <= ToIndex(ActionId::OverlayCustom); ++i) {
                const QAction* action = window.GetAction(static_cast<ActionId>(i));
                QCOMPARE(action->isEnabled(), layout <= 1);
                QCOMPARE(action->isChecked(), static_cast<ActionId>(i) == ticked);
            }
        }
    }

    // One entry per audio stream, "label - [detail]", the current one
    // ticked; choosing one switches the source's stream. Without audio the
    // sub-menu is empty and disabled.
    void audioTracks()
    {
        auto window = OpenWith(testsupport::MediaPath(QStringLiteral("two_audio.mkv")));
        QVERIFY(window);
        // The parent menu is opened, not the track menu itself: opening Audio is what fills the
        // sub-menu and enables or disables it.
        ShowMenu(*window, MenuId::Audio);
        QMenu* tracks = window->GetActionRegistry().Menu(MenuId::AudioTrack);
        QVERIFY(tracks->isEnabled());
        const QList<AudioTrackEntry> entries = window->GetProjectManager()->GetAudioTrackEntries();
        // Both sizes are checked before the loop indexes into the lists.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(tracks->actions().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!entries[i].detail.isEmpty());
            QCOMPARE(tracks->actions()[i]->text(),
                     QStringLiteral("%1 - [%2]").arg(entries[i].label, entries[i].detail));
            QCOMPARE(tracks->actions()[i]->isChecked(), i == 0);
        }
        // The loop compares the menu with the entries it is built from; this fixed word also ties
        // the text to the language stored in the movie.
        QVERIFY(tracks->actions()[0]->text().contains(QStringLiteral("English")));
        tracks->actions()[1]->trigger();
        const Source* source = window->GetProjectManager()->GetAvManager()->GetPrimaryTimeline()->GetSource();
        // Polled, since the stream need not have changed yet when trigger() returns.
        QTRY_COMPARE(source->GetAudioStreamIndex(), 1);
        // The entries may be rebuilt here, so the actions are fetched from the menu again and not
        // kept from before.
        ShowMenu(*window, MenuId::Audio);
        QVERIFY(tracks->actions()[1]->isChecked());
        QVERIFY(!tracks->actions()[0]->isChecked());

        // A stream without a language label reads as its title alone.
        auto unlabelled = OpenWith(testsupport::MediaPath(QStringLiteral("av_h264_aac.mp4")));
        QVERIFY(unlabelled);
        ShowMenu(*unlabelled, MenuId::Audio);
        QMenu* unlabelledTracks = unlabelled->GetActionRegistry().Menu(MenuId::AudioTrack);
        QCOMPARE(unlabelledTracks->actions().size(), 1);
        QCOMPARE(unlabelledTracks->actions()[0]->text(), QStringLiteral("Track 1"));

        auto silent = OpenWith(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")));
        QVERIFY(silent);
        ShowMenu(*silent, MenuId::Audio);
        QVERIFY(silent->GetActionRegistry().Menu(MenuId::AudioTrack)->actions().isEmpty());
        QVERIFY(!silent->GetActionRegistry().Menu(MenuId::AudioTrack)->isEnabled());
    }

    // Recent entries open through the project panel: a file is imported, a
    // project opened; the "most recent" actions take the newest entry.
    void recentEntriesOpen()
    {
        const QString project = dir.filePath(QStringLiteral("recent.lmvs2"));
        {
            // The inner block destroys this window before the one under test is made; only the
            // saved file remains.
            LumivaneX maker({});
            maker.GetProjectManager()->SetProjectPath(project);
            QVERIFY(maker.GetProjectManager()->SaveProject());
        }
        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
        settings::recentFiles = QStringList{movie};
        settings::recentProjects = QStringList{project};
        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        // Remembered to show that importing a file adds to the open project and does not replace
        // it.
        const Project* current = window.GetProjectManager()->GetProject();
        QMenu* files = ShowMenu(window, MenuId::RecentFiles);
        files->actions().constFirst()->trigger();
        QTRY_COMPARE(window.GetProjectManager()->GetProject()->GetSourceItems().size(), 1);
        QCOMPARE(window.GetProjectManager()->GetProject(), current);

        QMenu* projects = ShowMenu(window, MenuId::RecentProjects);
        // The path travels in the action's data, so it can be checked apart from the visible text.
        QCOMPARE(projects->actions().constFirst()->data().toString(), project);
        projects->actions().constFirst()->trigger();
        QTRY_COMPARE(FileHelpers::GetProjectFilePath(), project);

        // Clears the project path first. Otherwise the wait at the end would pass at once on the
        // path left by the menu entry.
        window.GetProjectManager()->NewProject(true);
        QVERIFY(FileHelpers::GetProjectFilePath().isEmpty());
        window.GetAction(ActionId::OpenRecentProject)->trigger();
        QTRY_COMPARE(FileHelpers::GetProjectFilePath(), project);
    }
};

QTEST_MAIN(TestActionStates)
#include "tst_actionstates.moc"
