// lmv-test-needs: media
// The main window's save prompt (closing, Exit, the quit key from the
// console, a later launch's project),
// a close refused while an opened project's sources parse, what closing
// writes, the title after an open, the console's commands,
// the preferences' bindings reaching keys and tool tips, and drops on the
// viewer.
#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/KeyBindingIds.h"
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/UiDialogs.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/ConsoleOutput.h"
#include "ui/dialogs/ConsoleWindow.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"

#include "MainWindowFixture.h"
#include "SettingsValues.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// Answers the save prompt with `answer` and counts the prompts.
struct PromptAnswer
{
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    int prompts = 0;
    QString text;

    void Install()
    {
        UiDialogs::SetMessageBoxHookForTesting([this](QMessageBox& box) {
            ++prompts;
            text = box.text();
            return answer;
        });
    }
};

void RemoveStateFiles()
{
    QFile::remove(GetSettingsFilePath());
    QFile::remove(GetBindingsFilePath());
}

} // namespace

class TestMainWindowClose : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::vector<QVariant> saved;
    PromptAnswer prompt;

    static void Modify(ProjectManager* manager)
    {
        manager->AddFolder(QStringLiteral("edit"), manager->GetProjectFolderId(), {});
    }

    // A saved project file named `name` (".lmvs2").
    QString SavedProject(const QString& name)
    {
        const QString path = dir.filePath(name + QStringLiteral(".lmvs2"));
        LumivaneX maker({});
        maker.GetProjectManager()->SetProjectPath(path);
        return maker.GetProjectManager()->SaveProject() ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        mainwindowtest::UseTestSettings();
        saved = testsupport::SettingsSnapshot();
    }

    void init()
    {
        prompt = PromptAnswer();
        prompt.Install();
    }

    void cleanup()
    {
        UiDialogs::SetMessageBoxHookForTesting({});
        testsupport::RestoreSettings(saved);
    }

    // Cancel in the prompt, by closing or by Exit, keeps the window and the
    // engine running and writes nothing; "Don't Save" then closes and writes
    // the settings, the bindings and the shown console's geometry.
    void closeAndExitAskFirst()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        AvManager* engine = window->GetProjectManager()->GetAvManager();
        Modify(window->GetProjectManager());
        ConsoleWindow* console = window->GetConsoleWindow();
        window->ShowConsoleWindow();
        QVERIFY(console->isVisible());
        console->resize(420, 310);
        const QByteArray storedGeometry = QByteArrayLiteral("before");
        RemoveStateFiles();
        settings::consoleWindowGeometry = storedGeometry;
        const int workers = engine->GetWorkerCount();
        QVERIFY(workers > 0);

        prompt.answer = QMessageBox::Cancel;
        QVERIFY(!window->close());
        window->GetAction(ActionId::Exit)->trigger();
        QCOMPARE(prompt.prompts, 2);
        QVERIFY(prompt.text.contains(QStringLiteral("Untitled")));
        QVERIFY(window->isVisible());
        QVERIFY(console->isVisible());
        QVERIFY(!QFile::exists(GetSettingsFilePath()));
        QVERIFY(!QFile::exists(GetBindingsFilePath()));
        QCOMPARE(settings::consoleWindowGeometry, storedGeometry);
        QCOMPARE(engine->GetWorkerCount(), workers);

        prompt.answer = QMessageBox::Discard;
        const QByteArray consoleGeometry = console->saveGeometry();
        window->GetAction(ActionId::Exit)->trigger();
        QCOMPARE(prompt.prompts, 3);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->GetConsoleWindow());
        QCOMPARE(settings::consoleWindowGeometry, consoleGeometry);
        QVERIFY(QFile::exists(GetSettingsFilePath()));
        QVERIFY(QFile::exists(GetBindingsFilePath()));
        QCOMPARE(engine->GetWorkerCount(), 0);
    }

    // The quit key works from the console (a window of its own) through the
    // same close: Cancel in the save prompt keeps everything open; "Don't
    // Save" closes the window and the console, stops the engine and leaves
    // no window open (which ends the program's event loop).
    void quitKeyFromTheConsole()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        Modify(window->GetProjectManager());
        // The offscreen platform knows no standard Quit key (X gives
        // Ctrl+Q): the test binds it as the platform would.
        QAction* exit = window->GetAction(ActionId::Exit);
        if (exit->shortcut().isEmpty())
            exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        const QKeySequence quit = exit->shortcut();
        window->ShowConsoleWindow();
        ConsoleWindow* console = window->GetConsoleWindow();
        QVERIFY(QTest::qWaitForWindowActive(console));
        console->GetCommandLine()->setFocus();

        prompt.answer = QMessageBox::Cancel;
        QTest::keySequence(console->GetCommandLine(), quit);
        QCOMPARE(prompt.prompts, 1);
        QVERIFY(window->isVisible());
        QVERIFY(console->isVisible());
        QVERIFY(console->GetCommandLine()->text().isEmpty()); // not typed into the line

        prompt.answer = QMessageBox::Discard;
        QTest::keySequence(console->GetCommandLine(), quit);
        QCOMPARE(prompt.prompts, 2);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->GetConsoleWindow());
        QCOMPARE(window->GetProjectManager()->GetAvManager()->GetWorkerCount(), 0);
        // No window is left open to keep the event loop running.
        for (const QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), top->metaObject()->className());
    }

    // A clean project closes without a prompt; a hidden console keeps the
    // geometry stored before.
    void cleanProjectClosesAtOnce()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        settings::consoleWindowGeometry = QByteArrayLiteral("kept");
        QVERIFY(window->close());
        QCOMPARE(prompt.prompts, 0);
        QCOMPARE(settings::consoleWindowGeometry, QByteArrayLiteral("kept"));
    }

    // A close that comes while an opened project's sources parse is refused,
    // as during an import: stopping the engine there dropped the parses not
    // yet begun, and the open then waited for them for ever behind a closed
    // window. The open completes with the engine running; a close after it
    // closes.
    void closeWaitsForProjectOpen()
    {
        const QString path = dir.filePath(QStringLiteral("Sources.lmvs2"));
        {
            LumivaneX maker({});
            ProjectManager* manager = maker.GetProjectManager();
            manager->ImportFiles({testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")),
                                  testsupport::MediaPath(QStringLiteral("av_h264_aac.mp4"))},
                                 QUuid(), -1, -1, 0, false, QUuid(), -1, false);
            QCOMPARE(manager->GetProject()->GetSourceItems().size(), 2);
            manager->SetProjectPath(path);
            QVERIFY(manager->SaveProject());
        }
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        ProjectManager* manager = window->GetProjectManager();
        AvManager* engine = manager->GetAvManager();
        QVERIFY(engine->GetWorkerCount() > 0);

        // Posted when the file becomes the project's, before its sources are
        // read: the first event pass after that is the parse wait's.
        bool posted = false;
        bool inParseWait = false;
        bool closed = true;
        const QMetaObject::Connection connection = connect(
            manager, &ProjectManager::ProjectPathChanged, window.get(), [&](const QString& changed) {
                if (changed != path || std::exchange(posted, true))
                    return;
                QTimer::singleShot(0, window.get(), [&] {
                    inParseWait = manager->GetProject()->HasParseWork();
                    closed = window->close();
                });
            });
        QVERIFY(manager->OpenProject(path));
        disconnect(connection);
        QVERIFY(posted);
        QVERIFY(inParseWait);
        QVERIFY(!closed);
        QVERIFY(window->isVisible());
        QVERIFY(engine->GetWorkerCount() > 0);
        const QList<TimelineItem*> sources = manager->GetProject()->GetSourceItems();
        QCOMPARE(sources.size(), 2);
        for (const TimelineItem* item : sources)
            QVERIFY(item->GetSource() && item->GetSource()->IsParsed());

        QVERIFY(window->close());
        QCOMPARE(prompt.prompts, 0);
    }

    // "Save" in the prompt saves through the project panel and closes; a
    // save that does not happen (its dialog cancelled) keeps the window.
    void saveInThePrompt()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        Modify(window->GetProjectManager());
        prompt.answer = QMessageBox::Save;
        UiDialogs::SetFileDialogHookForTesting([](const UiDialogs::FileDialogRequest&) { return QStringList{}; });
        QVERIFY(!window->close());
        const QString path = dir.filePath(QStringLiteral("closing.lmvs2"));
        UiDialogs::SetFileDialogHookForTesting([&](const UiDialogs::FileDialogRequest&) { return QStringList{path}; });
        QVERIFY(window->close());
        UiDialogs::SetFileDialogHookForTesting({});
        QVERIFY(QFile::exists(path));
    }

    // A later launch's project over a modified one asks first: Cancel keeps
    // the project, "Don't Save" opens the file. Drops on the viewer take the
    // same road.
    void laterLaunchProjectAsks()
    {
        const QString other = SavedProject(QStringLiteral("Other"));
        QVERIFY(!other.isEmpty());
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        ProjectManager* manager = window->GetProjectManager();
        Modify(manager);
        prompt.answer = QMessageBox::Cancel;
        window->ProcessMessageFromOtherInstance({other});
        QCOMPARE(prompt.prompts, 1);
        QVERIFY(FileHelpers::GetProjectFilePath() != other);
        QVERIFY(!manager->IsClean());

        prompt.answer = QMessageBox::Discard;
        window->ProcessMessageFromOtherInstance({other});
        QCOMPARE(prompt.prompts, 2);
        QTRY_COMPARE(FileHelpers::GetProjectFilePath(), other);
        QVERIFY(manager->IsClean());

        // A project dropped on the viewer, over a clean project: no prompt.
        const QString third = SavedProject(QStringLiteral("Third"));
        emit window->GetMonitorPanel()->OpenProjectRequested(third);
        QTRY_COMPARE(FileHelpers::GetProjectFilePath(), third);
        QCOMPARE(prompt.prompts, 2);
    }

    // The title follows an open and a new path, not only the undo stack's
    // clean state (which an open may leave unchanged).
    void titleAfterOpenAndSaveAs()
    {
        settings::displayProjectInTitleBar = true;
        settings::displayTimelineInTitleBar = false;
        const QString shot = SavedProject(QStringLiteral("Shot"));
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Untitled"));
        window->GetProjectManager()->OpenProject(shot);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Shot"));
        window->GetProjectManager()->SetProjectPath(dir.filePath(QStringLiteral("Renamed.lmvs2")));
        QCOMPARE(window->windowTitle(), QStringLiteral("Renamed"));
    }

    // Exact, case-sensitive console commands; anything else does nothing.
    void consoleCommands()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        ConsoleWindow* console = window->GetConsoleWindow();
        QPlainTextEdit* output = console->GetOutput();
        const auto run = [console](const QString& text) {
            console->GetCommandLine()->setText(text);
            QTest::keyClick(console->GetCommandLine(), Qt::Key_Return);
        };
        console->ClearOutput(); // the start-up line
        console->Output(QStringLiteral("abc"));
        for (const QString& ignored : {QStringLiteral("Clear"), QStringLiteral("clear "), QStringLiteral("bogus"),
                                       QString()}) {
            run(ignored);
            QCOMPARE(output->toPlainText(), QStringLiteral("abc"));
        }
        run(QStringLiteral("clear"));
        QVERIFY(output->toPlainText().isEmpty());
        QVERIFY(console->GetCommandLine()->text().isEmpty());

        console->Output(QStringLiteral("old"));
        run(QStringLiteral("about"));
        QVERIFY(!output->toPlainText().contains(QStringLiteral("old")));
        QVERIFY(output->toPlainText().startsWith(settings::appDisplayName));

        run(QStringLiteral("cache"));
        QVERIFY(output->toPlainText().contains(QStringLiteral("Playback Time:")));

        QSignalSpy reset(window->GetProjectManager()->GetAvManager(), &AvManager::ResetAudioOutputDeviceRequested);
        run(QStringLiteral("reset audio"));
        QCOMPARE(reset.count(), 1);
        run(QStringLiteral("Reset Audio"));
        QCOMPARE(reset.count(), 1);
    }

    // A shortcut changed in the preferences fires its action at once and the
    // strips' tool tips show it; the dialog is made once.
    void preferencesBindingReachesKeysAndToolTips()
    {
        settings::playbackControlsSeekRangeStartEnd = false; // the button seeks the timeline's end
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        window->GetAction(ActionId::Preferences)->trigger();
        PreferencesDialog* dialog = window->GetPreferencesDialog();
        QVERIFY(dialog && dialog->isVisible());
        window->ShowPreferencesDialog();
        QCOMPARE(window->GetPreferencesDialog(), dialog);

        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("keyboardCommandListWdg"));
        QVERIFY(list);
        const QList<QListWidgetItem*> rows = list->findItems(QStringLiteral("Go to End"), Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        list->setCurrentItem(rows.first());
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("removeShortcutBtn")), Qt::LeftButton);
        QTest::keyClick(dialog->findChild<QWidget*>(QStringLiteral("pressShortcutKeysLE")), Qt::Key_End,
                        Qt::ShiftModifier);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("assignShortcutBtn")), Qt::LeftButton);
        dialog->accept();

        const QKeySequence shiftEnd(Qt::SHIFT | Qt::Key_End);
        QAction* seekEnd = window->GetAction(ActionId::SeekEnd);
        QCOMPARE(window->GetKeyBindings()->GetShortcut(kb::seekEnd), shiftEnd);
        QCOMPARE(seekEnd->shortcut(), shiftEnd);
        FlatButton* button =
            window->GetMonitorPanel()->PlaybackControls()->GetButton(PlaybackControlWidget::SeekEndButton);
        QCOMPARE(button->toolTip(), QStringLiteral("Go to End (Shift+End)"));

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->setFocus();
        QSignalSpy fired(seekEnd, &QAction::triggered);
        QTest::keyClick(window.get(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(fired.count(), 1);
        QTest::keyClick(window.get(), Qt::Key_End);
        QCOMPARE(fired.count(), 1);
    }

    // The About box is made once and opened window-modal; nothing opens in
    // full screen.
    void aboutBox()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        window->GetAction(ActionId::About)->trigger();
        AboutDialog* about = window->GetAboutDialog();
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->windowModality(), Qt::WindowModal);
        about->close();
        window->SetFullscreenEnabled(true);
        window->ShowAboutDialog();
        window->ShowPreferencesDialog();
        QVERIFY(!about->isVisible());
        QVERIFY(!window->GetPreferencesDialog());
        window->SetFullscreenEnabled(false);
        window->ShowAboutDialog();
        QCOMPARE(window->GetAboutDialog(), about);
        QVERIFY(about->isVisible());
        about->close();
    }

    // Media dropped on the viewer is imported through the project panel
    // and shown in the output it was dropped on.
    void viewerDropImports()
    {
        auto window = mainwindowtest::OpenShown();
        QVERIFY(window);
        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
        emit window->GetMonitorPanel()->OpenUrlsRequested({QUrl::fromLocalFile(movie)}, 0, 1, false);
        const Project* project = window->GetProjectManager()->GetProject();
        QTRY_COMPARE(project->GetSourceItems().size(), 1);
        QTRY_VERIFY(project->FindItemByOutputId(0));
    }
};

QTEST_MAIN(TestMainWindowClose)
#include "tst_mainwindowclose.moc"
