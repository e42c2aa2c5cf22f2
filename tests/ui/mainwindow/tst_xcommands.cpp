// lmv-test-needs: media
// The edition window's own commands: the windows they open (and not in full
// screen), the notes CSV export and import through the file-dialog hook,
// the HUD element toggles by sender and the wipe snap toggles.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/UiDialogs.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/dialogs/HudOptionsWidget.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/NoteImportDialog.h"
#include "ui/sidebar/ProjectSettingsDialog.h"

#include "../controls/DialogAnswers.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoView>
#include <QtTest>

#include <memory>

namespace {

// Answers every file dialog with the next path (an empty one cancels) and
// keeps what was asked.
struct FileDialogs
{
    QStringList answers;
    QList<UiDialogs::FileDialogRequest> asked;

    FileDialogs()
    {
        UiDialogs::SetFileDialogHookForTesting([this](const UiDialogs::FileDialogRequest& request) {
            asked.append(request);
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            return answer.isEmpty() ? QStringList() : QStringList{answer};
        });
    }
    ~FileDialogs() { UiDialogs::SetFileDialogHookForTesting({}); }
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Runs the action; a dialog it runs modally is noted and rejected (a
// message box, which no command here should ask, fails the test).
QWidget* TriggerNoting(QAction* action)
{
    testsupport::DialogAnswers dialogs;
    testsupport::MessageBoxAnswers boxes;
    action->trigger();
    QCoreApplication::processEvents();
    if (!boxes.asked.isEmpty())
        qWarning("unexpected message box: %s", qPrintable(boxes.asked[0].text));
    return boxes.asked.isEmpty() ? dialogs.asked.value(0) : qobject_cast<QWidget*>(action->parent());
}

} // namespace

class TestXCommands : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString movie;

    std::unique_ptr<LumivaneX> window;

    // A window showing the movie in viewer A.
    void OpenMovie()
    {
        window = std::make_unique<LumivaneX>(QStringList{movie});
        QTRY_VERIFY(window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(window->GetProjectManager()->GetAvManager()->HasPrimaryTimelineClips(), 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        settings::hardwareRenderingEnabled = false;
        settings::clientApiPortEnabled = false;
        settings::autoPlayEnabled = false;
        movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
    }

    void cleanup() { window.reset(); }

    // Full screen is for watching: none of these opens a window or a file
    // dialog there.
    void fullScreenOpensNothing()
    {
        OpenMovie();
        QVERIFY(window->GetProjectManager()->HasPrimaryTimelineItem());
        window->SetFullscreenEnabled(true);
        QVERIFY(window->isFullScreen());
        FileDialogs dialogs;
        dialogs.answers = {dir.filePath(QStringLiteral("x.csv")), dir.filePath(QStringLiteral("y.csv"))};
        for (const ActionId id : {ActionId::ImportNotesCsv, ActionId::ExportNotesCsv, ActionId::ExportToFile,
                                  ActionId::ProjectSettings, ActionId::RecentCommands})
            QVERIFY2(!TriggerNoting(window->GetAction(id)), qPrintable(window->GetAction(id)->text()));
        QVERIFY(dialogs.asked.isEmpty());
        QVERIFY(!window->findChild<ProjectSettingsDialog*>());
        QVERIFY(!window->findChild<QUndoView*>());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("y.csv"))));
        window->SetFullscreenEnabled(false);
    }

    // The notes commands need a primary timeline held by a project item.
    void notesNeedAPrimaryTimeline()
    {
        settings::activateDefaultTimeline = false;
        LumivaneX bare({});
        settings::activateDefaultTimeline = true;
        QTRY_VERIFY(bare.isVisible());
        QVERIFY(!bare.GetProjectManager()->HasPrimaryTimelineItem());
        FileDialogs dialogs;
        bare.GetAction(ActionId::ImportNotesCsv)->trigger();
        bare.GetAction(ActionId::ExportNotesCsv)->trigger();
        QVERIFY(dialogs.asked.isEmpty());
    }

    // Export: the byte-order mark and header alone without notes; a quote in
    // a note doubled; displayed frames; the dialog starts where the last
    // export went; a cancel writes nothing.
    void exportNotes()
    {
        OpenMovie();
        QVERIFY(window->GetProjectManager()->HasPrimaryTimelineItem());
        ProjectManager* manager = window->GetProjectManager();
        FileDialogs dialogs;
        const QString empty = dir.filePath(QStringLiteral("empty.csv"));
        dialogs.answers = {empty};
        window->GetAction(ActionId::ExportNotesCsv)->trigger();
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked[0].kind, UiDialogs::FileDialogRequest::Kind::SaveFile);
        QCOMPARE(dialogs.asked[0].caption, QStringLiteral("Export Notes"));
        QCOMPARE(dialogs.asked[0].filter, QStringLiteral("CSV Files (*.csv)"));
        QCOMPARE(ReadAll(empty), QByteArray("\xEF\xBB\xBF" "Frame,Note\r\n"));

        Timeline* timeline = manager->GetAvManager()->GetPrimaryTimeline();
        manager->EditNote(timeline, 4, QStringLiteral("say \"hi\""), -1);
        manager->EditNote(timeline, 2, QStringLiteral("first"), -1);
        timeline->SetTimeControlFrameOffsetOverride(100, true);
        const QString notes = dir.filePath(QStringLiteral("sub/notes.csv"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        dialogs.answers = {notes};
        window->GetAction(ActionId::ExportNotesCsv)->trigger();
        QCOMPARE(dialogs.asked[1].dir, dir.path());
        QCOMPARE(ReadAll(notes), QByteArray("\xEF\xBB\xBF" "Frame,Note\r\n102,\"first\"\r\n104,\"say \"\"hi\"\"\"\r\n"));

        dialogs.answers = {QString()};
        window->GetAction(ActionId::ExportNotesCsv)->trigger();
        QCOMPARE(dialogs.asked[2].dir, dir.filePath(QStringLiteral("sub")));
        timeline->SetTimeControlFrameOffsetOverride(0, false);
    }

    // Import opens the dialog only for a file that loads, and keeps one
    // dialog; the file dialog starts where the last import came from.
    void importNotes()
    {
        OpenMovie();
        QVERIFY(window->GetProjectManager()->HasPrimaryTimelineItem());
        FileDialogs dialogs;
        const QString blank = dir.filePath(QStringLiteral("blank.csv"));
        QFile(blank).open(QIODevice::WriteOnly);
        dialogs.answers = {dir.filePath(QStringLiteral("missing.csv")), blank};
        QVERIFY(!TriggerNoting(window->GetAction(ActionId::ImportNotesCsv)));
        QVERIFY(!TriggerNoting(window->GetAction(ActionId::ImportNotesCsv)));
        QCOMPARE(dialogs.asked[0].caption, QStringLiteral("Select CSV File"));
        QCOMPARE(dialogs.asked[0].filter, QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
        QCOMPARE(dialogs.asked[1].dir, dir.path());

        const QString good = dir.filePath(QStringLiteral("good.csv"));
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Frame,Note\n3,hello\n");
        file.close();
        dialogs.answers = {good};
        QWidget* shown = TriggerNoting(window->GetAction(ActionId::ImportNotesCsv));
        QVERIFY(qobject_cast<NoteImportDialog*>(shown));
        QCOMPARE(shown->parentWidget(), static_cast<QWidget*>(window.get()));
        dialogs.answers = {good};
        QCOMPARE(TriggerNoting(window->GetAction(ActionId::ImportNotesCsv)), shown);
        dialogs.answers = {QString()};
        QVERIFY(!TriggerNoting(window->GetAction(ActionId::ImportNotesCsv)));
    }

    // The side bars' commands reach their panels: the project panel's
    // imports ask for their kind of path, the viewers clear; the notes
    // panel opens its editor and deletes the notes.
    void sideBarCommands()
    {
        OpenMovie();
        QVERIFY(window->GetProjectManager()->HasPrimaryTimelineItem());
        ProjectManager* manager = window->GetProjectManager();
        FileDialogs dialogs; // every dialog cancelled
        using Kind = UiDialogs::FileDialogRequest::Kind;
        const struct
        {
            ActionId id;
            Kind kind;
        } imports[] = {
            {ActionId::EditionFile, Kind::OpenFiles},
            {ActionId::ImportFolder, Kind::ExistingDirectory},
            {ActionId::ImportProject, Kind::OpenFile},
        };
        for (const auto& import : imports) {
            dialogs.asked.clear();
            window->GetAction(import.id)->trigger();
            QCOMPARE(dialogs.asked.size(), 1);
            QCOMPARE(dialogs.asked[0].kind, import.kind);
        }

        Timeline* timeline = manager->GetAvManager()->GetPrimaryTimeline();
        manager->EditNote(timeline, 2, QStringLiteral("first"), -1);
        manager->EditNote(timeline, 4, QStringLiteral("second"), -1);
        window->GetAction(ActionId::AddEditNote)->trigger();
        auto* editor = window->findChild<NoteEditorWindow*>();
        QVERIFY(editor && editor->isVisible());
        editor->close();
        window->GetAction(ActionId::DeleteAllNotes)->trigger();
        QVERIFY(manager->GetPrimaryTimelineNotes().isEmpty());

        window->GetAction(ActionId::ClearViewerTimelines)->trigger();
        QTRY_VERIFY(!manager->GetAvManager()->HasPrimaryTimelineClips());
    }

    // The windows: one of each, kept and shown again.
    void windowsOpenOnce()
    {
        OpenMovie();
        QVERIFY(window->GetProjectManager()->HasPrimaryTimelineItem());
        window->GetAction(ActionId::RecentCommands)->trigger();
        auto* undoView = window->findChild<QUndoView*>();
        QVERIFY(undoView);
        QWidget* commands = undoView->window();
        QVERIFY(commands->isVisible());
        QCOMPARE(commands->windowTitle(), QStringLiteral("Command List"));
        QCOMPARE(commands->minimumSize(), QSize(200, 200));
        QCOMPARE(undoView->stack(), window->GetProjectManager()->GetUndoStack());
        commands->close();
        window->GetAction(ActionId::RecentCommands)->trigger();
        QVERIFY(commands->isVisible());
        QCOMPARE(window->findChildren<QUndoView*>().size(), 1);

        window->GetAction(ActionId::ProjectSettings)->trigger();
        auto* settingsDialog = window->findChild<ProjectSettingsDialog*>();
        QVERIFY(settingsDialog && settingsDialog->isVisible() && !settingsDialog->isModal());
        settingsDialog->close();
        window->GetAction(ActionId::ProjectSettings)->trigger();
        QVERIFY(settingsDialog->isVisible());
        QCOMPARE(window->findChildren<ProjectSettingsDialog*>().size(), 1);
        settingsDialog->close();

        QVERIFY(qobject_cast<ExportDialog*>(TriggerNoting(window->GetAction(ActionId::ExportToFile))));

        window->GetAction(ActionId::HudOptions)->trigger();
        auto* hud = window->GetMonitorPanel()->findChild<HudOptionsWidget*>();
        QVERIFY(hud && hud->isVisible());
        hud->window()->close();
    }

    // Each HUD element action flips its own flag; any other sender flips
    // nothing. The wipe snap actions flip theirs and tick from them.
    void hudAndWipeToggles()
    {
        LumivaneX bare({});
        const struct
        {
            ActionId id;
            bool* flag;
        } elements[] = {
            {ActionId::HudFilePath, &settings::hudShowFilePath},
            {ActionId::HudFileName, &settings::hudShowFileName},
            {ActionId::HudFrame, &settings::hudShowFrame},
            {ActionId::HudPictureType, &settings::hudShowPictureType},
            {ActionId::WipeSnap, &settings::wipeSnapEnabled},
            {ActionId::WipeSnapGuides, &settings::wipeSnapGuidesEnabled},
        };
        for (const auto& element : elements) {
            const bool before = *element.flag;
            QList<bool> others;
            for (const auto& other : elements)
                others.append(*other.flag);
            bare.GetAction(element.id)->trigger();
            QCOMPARE(*element.flag, !before);
            for (int i = 0; i < int(std::size(elements)); ++i)
                if (elements[i].flag != element.flag)
                    QCOMPARE(*elements[i].flag, others[i]);
            bare.UpdateVideoActions();
            QCOMPARE(bare.GetAction(element.id)->isChecked(), !before);
            *element.flag = before;
        }
        QList<bool> flags;
        for (const auto& element : elements)
            flags.append(*element.flag);
        bare.ToggleHudElementBySender(); // no sender
        QObject::connect(bare.GetAction(ActionId::ShowHud), &QAction::triggered, &bare,
                         &LumivaneX::ToggleHudElementBySender);
        bare.GetAction(ActionId::ShowHud)->trigger(); // an action that is no element
        for (int i = 0; i < int(std::size(elements)); ++i)
            if (i < 4)
                QCOMPARE(*elements[i].flag, flags[i]);
    }
};

QTEST_MAIN(TestXCommands)
#include "tst_xcommands.moc"
