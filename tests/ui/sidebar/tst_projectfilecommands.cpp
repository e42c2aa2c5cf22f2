// The project file commands and the unsaved-changes prompt, answered
// through the dialog hooks.
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiDialogs.h"
#include "ui/sidebar/ProjectPanel.h"

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Runs the open, save and save-as commands and the prompt for unsaved changes on a real
// ProjectManager and ProjectPanel, without a dialog on screen. Two hooks set once for the class
// stand in for file dialogs and message boxes: they log the call in events and return what the
// test stored beforehand. A test therefore sets its answers, calls the panel, then checks the log,
// the project path and the clean state. Manager and panel are built anew for each test, but dir,
// boxAnswer and confirmOnClose carry over, so tests that change confirmOnClose end by setting it
// to 1.
class TestProjectFileCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<ProjectPanel> panel;
    QTemporaryDir dir;
    QStringList events;          // "file:<caption>", "box:<title>"
    QString fileAnswer;          // the file dialogs' answer
    QString filterAnswer;        // the filter the user picked (empty: left as offered)
    // init() leaves this and boxText alone, so a test that expects a box must set the answer
    // itself.
    QMessageBox::StandardButton boxAnswer = QMessageBox::Cancel;
    QString boxText;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        UiDialogs::SetFileDialogHookForTesting([this](const UiDialogs::FileDialogRequest& request) {
            events << QStringLiteral("file:") + request.caption;
            // The request is const, but selectedFilter points outside it; writing through the
            // pointer is how a picked filter gets back to the panel. The pointer may be null.
            if (!filterAnswer.isEmpty() && request.selectedFilter)
                *request.selectedFilter = filterAnswer;
            // A cancelled dialog is an empty list, not a list holding one empty string.
            return fileAnswer.isEmpty() ? QStringList() : QStringList{fileAnswer};
        });
        UiDialogs::SetMessageBoxHookForTesting([this](QMessageBox& box) {
            events << QStringLiteral("box:") + box.windowTitle();
            // Text and both button labels go into one string for a single compare, so a box that
            // reaches this hook needs a Save and a Discard button.
            boxText = box.text() + '|' + box.button(QMessageBox::Save)->text() + '|'
                      + box.button(QMessageBox::Discard)->text();
            return boxAnswer;
        });
    }
    void cleanupTestCase()
    {
        // Both hooks captured this, so they go before the test object does.
        UiDialogs::SetFileDialogHookForTesting({});
        UiDialogs::SetMessageBoxHookForTesting({});
    }

    void init()
    {
        settings::addDefaultTimeline = false;
        settings::recentProjects.clear();
        ProjectPanel::ResetDirectoryMemoryForTesting();
        manager = std::make_unique<ProjectManager>();
        QVERIFY(manager->NewProject(false));
        // With no path the project counts as never saved: a save must ask for a file, and the
        // prompt calls it Untitled.
        manager->SetProjectPath(QString());
        panel = std::make_unique<ProjectPanel>(manager.get());
        events.clear();
        fileAnswer.clear();
        filterAnswer.clear();
    }
    void cleanup()
    {
        // The panel holds a pointer to the manager, so it goes first; then objects left to
        // deleteLater are destroyed here rather than during the next test.
        panel.reset();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void confirmSaveChanges_data()
    {
        QTest::addColumn<int>("confirmOnClose");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("saved");  // the project has a file
        QTest::addColumn<int>("answer");  // the box's answer
        QTest::addColumn<QString>("saveAs"); // the save dialog's answer
        QTest::addColumn<QString>("expectedEvents");
        QTest::addColumn<bool>("result");
        const int save = QMessageBox::Save, discard = QMessageBox::Discard, cancel = QMessageBox::Cancel;
        const QString box = QStringLiteral("box:Warning: Project Not Saved");
        // Setting 2 skips the box, 1 shows it just for a project that has a file, and 0 shows it
        // for a modified project with or without one. The rows that expect no box despite changes
        // answer Cancel, so a box shown there would also turn the result false.
        QTest::newRow("clean") << 0 << false << false << save << "" << "" << true;
        QTest::newRow("2 never asks") << 2 << true << true << cancel << "" << "" << true;
        QTest::newRow("1, never saved") << 1 << true << false << cancel << "" << "" << true;
        QTest::newRow("1, saved, cancel") << 1 << true << true << cancel << "" << box << false;
        QTest::newRow("0, don't save") << 0 << true << false << discard << "" << box << true;
        QTest::newRow("0, saved, save") << 0 << true << true << save << "" << box << true;
        QTest::newRow("0, never saved, save-as cancelled")
            << 0 << true << false << save << "" << box + "|file:Save Project" << false;
        QTest::newRow("0, never saved, save-as") << 0 << true << false << save << "new.lmvs2"
                                                  << box + "|file:Save Project" << true;
    }
    void confirmSaveChanges()
    {
        QFETCH(int, confirmOnClose);
        QFETCH(bool, modified);
        QFETCH(bool, saved);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(QString, expectedEvents);
        QFETCH(bool, result);
        settings::confirmOnClose = confirmOnClose;
        if (saved) {
            manager->SetProjectPath(dir.filePath(QStringLiteral("saved.lmvs2")));
            QVERIFY(manager->SaveProject());
        }
        // A save leaves the project clean, so the change is marked after it.
        if (modified)
            manager->MarkModified();
        boxAnswer = QMessageBox::StandardButton(answer);
        fileAnswer = saveAs.isEmpty() ? QString() : dir.filePath(saveAs);
        QCOMPARE(panel->ConfirmSaveChanges(), result);
        QCOMPARE(events.join('|'), expectedEvents);
        if (!expectedEvents.isEmpty())
            QCOMPARE(boxText, QStringLiteral("Save changes to <b>%1</b> project?|Save|Don't Save")
                                  .arg(saved ? QStringLiteral("saved") : QStringLiteral("Untitled")));
        if (answer == QMessageBox::Save && result)
            QVERIFY(manager->IsClean());
        settings::confirmOnClose = 1;
    }

    // The open dialog comes before the prompt; cancelling it asks nothing.
    void openAsksForTheFileFirst()
    {
        settings::confirmOnClose = 0;
        // Writes a file to open later, then clears the path and marks a change, so the current
        // project would raise the prompt under setting 0.
        manager->SetProjectPath(dir.filePath(QStringLiteral("target.lmvs2")));
        QVERIFY(manager->SaveProject());
        manager->SetProjectPath(QString());
        manager->MarkModified();
        panel->OpenProject();
        QCOMPARE(events, QStringList{"file:Open Project"});

        events.clear();
        fileAnswer = dir.filePath(QStringLiteral("target.lmvs2"));
        boxAnswer = QMessageBox::Discard;
        panel->OpenProject();
        QCOMPARE(events, (QStringList{"file:Open Project", "box:Warning: Project Not Saved"}));
        QCOMPARE(FileHelpers::GetProjectFilePath(), fileAnswer);
        settings::confirmOnClose = 1;
    }

    // A recent path opens without a dialog and moves the project directory
    // memory; "%MOST_RECENT%" with an empty list asks the dialog.
    void recentProjectAction()
    {
        QTemporaryDir other;
        const QString path = other.filePath(QStringLiteral("recent.lmvs2"));
        manager->SetProjectPath(path);
        QVERIFY(manager->SaveProject());
        QVERIFY(manager->NewProject(false));
        QAction action;
        // OpenProject takes no argument; the path or tag travels in the data of the action that
        // triggers it.
        connect(&action, &QAction::triggered, panel.get(), &ProjectPanel::OpenProject);
        action.setData(path);
        action.trigger();
        QVERIFY(events.isEmpty());
        QCOMPARE(FileHelpers::GetProjectFilePath(), path);
        QCOMPARE(ProjectPanel::GetLastProjectDirPath(), other.path());

        settings::recentProjects.clear();
        action.setData(ProjectPanel::GetMostRecentTag());
        action.trigger();
        QCOMPARE(events, QStringList{"file:Open Project"});
    }

    void nothingWhileDialogsDisabled()
    {
        panel->SetFileDialogsEnabled(false);
        // With a change and setting 0 the prompt would be due, so an empty log shows the commands
        // stop before it as well as before the file dialog.
        manager->MarkModified();
        settings::confirmOnClose = 0;
        panel->OpenProject();
        panel->SaveProjectAs();
        panel->ImportProject();
        QVERIFY(events.isEmpty());
        QVERIFY(!manager->IsClean());
        settings::confirmOnClose = 1;
    }

    // A save-as that fails keeps the project on its previous file.
    void failedSaveAsKeepsThePath()
    {
        const QString previous = dir.filePath(QStringLiteral("kept.lmvs2"));
        manager->SetProjectPath(previous);
        QVERIFY(manager->SaveProject());
        manager->MarkModified();
        fileAnswer = dir.filePath(QStringLiteral("unwritten.lmvs2"));
        // Arms one failure: the first save-as fails, and the second, with the same answer, writes
        // the file.
        Project::FailNextSaveWriteForTest();
        panel->SaveProjectAs();
        QCOMPARE(FileHelpers::GetProjectFilePath(), previous);
        QCOMPARE(manager->GetProjectName(), QStringLiteral("kept"));
        QVERIFY(!manager->IsClean());
        QVERIFY(!QFile::exists(fileAnswer));

        panel->SaveProjectAs(); // works the next time
        QCOMPARE(FileHelpers::GetProjectFilePath(), fileAnswer);
        QVERIFY(manager->IsClean());
        QCOMPARE(ProjectPanel::GetLastProjectDirPath(), dir.path());
    }

    // The save dialog adds no suffix itself: a bare name under the project
    // filter becomes a project file; other names and filters stay as typed.
    void saveAsNameGetsTheProjectExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        // An empty filter leaves the dialog's offered one in place, and a bare name then still
        // gets the suffix: tour1 becomes tour1.lmvs2. A name with a dot keeps its own ending.
        QTest::newRow("bare name") << "tour1" << "" << "tour1.lmvs2";
        QTest::newRow("bare name, project filter") << "tour1" << "Project Files (*.lmvs2)" << "tour1.lmvs2";
        QTest::newRow("other project extension") << "tour1.lmvs" << "" << "tour1.lmvs";
        QTest::newRow("any suffix kept") << "tour1.v2" << "" << "tour1.v2";
        QTest::newRow("all files filter") << "tour1" << "All Files (*.*)" << "tour1";
    }
    void saveAsNameGetsTheProjectExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        fileAnswer = dir.filePath(typed);
        filterAnswer = filter;
        panel->SaveProjectAs();
        QCOMPARE(FileHelpers::GetProjectFilePath(), dir.filePath(saved));
        QVERIFY(QFile::exists(dir.filePath(saved)));
        QVERIFY(manager->IsClean());
        if (saved != typed)
            QVERIFY(!QFile::exists(fileAnswer));
        // dir is shared by the rows, and two of them save tour1.lmvs2; a leftover would let the
        // exists check pass without a write.
        QFile::remove(dir.filePath(saved));
    }
};

QTEST_MAIN(TestProjectFileCommands)
#include "tst_projectfilecommands.moc"
