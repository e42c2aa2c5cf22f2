// The project settings dialog: what it shows, Browse's start folder, the
// defaults, and what OK and Cancel write (and the modified state).
#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiDialogs.h"
#include "ui/sidebar/ProjectSettingsDialog.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

// Drives a real ProjectSettingsDialog on a fresh ProjectManager and compares what its fields show
// with what the manager holds. init() builds both before each test function and resets the global
// settings that supply the defaults, and cleanup() takes them down. The tests show the dialog,
// work its child widgets by object name and leave through reject() or accept(). Each show() is
// expected to refill the fields from the manager, and accept() alone to write back, with IsClean()
// telling whether anything was written.
class TestProjectSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    // Holds the raw manager pointer, so it must be destroyed before the manager. Members are
    // destroyed in reverse order of declaration, so keep it below manager.
    std::unique_ptr<ProjectSettingsDialog> dialog;
    QTemporaryDir dir;

    template <typename T>
    T* Field(const char* name) const
    {
        // Searches all descendants and gives null unless both the object name and the type T
        // match. The callers use the result unchecked, so a widget renamed in the dialog must be
        // renamed here too.
        return dialog->findChild<T*>(QLatin1String(name));
    }

private slots:
    void init()
    {
        // These settings are globals that outlive a test function, and showsTheProject() changes
        // one of them. 24.0 and 1 are also the values the two Default buttons must bring back.
        settings::addDefaultTimeline = false;
        settings::defaultSourceRootDirPath.clear();
        settings::defaultImageSequenceFrameRate = 24.0;
        settings::defaultTimeControlFrameOffset = 1;
        manager = std::make_unique<ProjectManager>();
        QVERIFY(manager->NewProject(false));
        // An empty path makes the project count as never saved, which the placeholder and
        // Documents checks rely on.
        manager->SetProjectPath(QString());
        manager->SetSourceRootDirPath(QString(), false);
        dialog = std::make_unique<ProjectSettingsDialog>(manager.get());
    }
    void cleanup()
    {
        // The hook set by browseStartFolder() captures its locals by reference, so it must not
        // outlive that function.
        UiDialogs::SetFileDialogHookForTesting({});
        dialog.reset();
        manager.reset();
        // Runs the deletions queued with deleteLater() now, so that none is left over for the next
        // test function.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showsTheProject()
    {
        manager->SetImageSequenceFrameRate(23.976);
        manager->SetTimeControlFrameOffset(1001);
        manager->SetProjectNotes(QStringLiteral("grade pass"));
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Project Settings"));
        QCOMPARE(Field<QLineEdit>("projectPathLineEdit")->text(), QString());
        QCOMPARE(Field<QLineEdit>("projectPathLineEdit")->placeholderText(), QStringLiteral("<not_set>"));
        QCOMPARE(Field<QLineEdit>("sourceRootDirLineEdit")->placeholderText(), QStringLiteral("<project_root>"));
        // Comparing the text also checks the decimals: with two of them the box would show 23.98.
        QCOMPARE(Field<QDoubleSpinBox>("frameRateDoubleSpinBox")->text(), QStringLiteral("23.976"));
        QCOMPARE(Field<QSpinBox>("frameNumberOffsetSB")->value(), 1001);
        QCOMPARE(Field<QPlainTextEdit>("notesTextEdit")->toPlainText(), QStringLiteral("grade pass"));
        dialog->reject();

        // The project's own root is still empty, so the placeholder now names this default instead
        // of <project_root>. It is read at the next show(), hence the reject() before.
        settings::defaultSourceRootDirPath = QStringLiteral("/shows/root");
        dialog->show();
        QCOMPARE(Field<QLineEdit>("sourceRootDirLineEdit")->placeholderText(), QStringLiteral("/shows/root"));
        auto* rate = Field<QDoubleSpinBox>("frameRateDoubleSpinBox");
        QCOMPARE(rate->minimum(), 1.0);
        QCOMPARE(rate->maximum(), 120.0);
        // The fields hold the project's 23.976 and 1001 at this point, so each click has a value
        // to change.
        Field<QPushButton>("frameRateDefaultBtn")->click();
        QCOMPARE(rate->value(), 24.0);
        Field<QPushButton>("frameNumberOffsetDefaultBtn")->click();
        QCOMPARE(Field<QSpinBox>("frameNumberOffsetSB")->value(), 1);
        dialog->reject();
    }

    // Browse starts in Documents for a never-saved project, else in the
    // project's folder; the answer lands in the field only.
    void browseStartFolder()
    {
        QString start;
        UiDialogs::SetFileDialogHookForTesting([&](const UiDialogs::FileDialogRequest& request) {
            start = request.dir;
            return QStringList{dir.path()};
        });
        dialog->show();
        Field<QPushButton>("sourceRootDirBtn")->click();
        QCOMPARE(start, GetDocumentsDirPath());
        QCOMPARE(Field<QLineEdit>("sourceRootDirLineEdit")->text(), dir.path());
        dialog->reject();

        // The project file need not exist: the start folder is taken from its path, here dir
        // itself.
        manager->SetProjectPath(dir.filePath(QStringLiteral("p.lmvs2")));
        dialog->show();
        Field<QPushButton>("sourceRootDirBtn")->click();
        QCOMPARE(start, dir.path());
        QVERIFY(manager->IsClean());
        dialog->reject();
    }

    void okWritesAllCancelNone()
    {
        dialog->show();
        Field<QLineEdit>("sourceRootDirLineEdit")->setText(dir.path());
        Field<QDoubleSpinBox>("frameRateDoubleSpinBox")->setValue(30.0);
        Field<QSpinBox>("frameNumberOffsetSB")->setValue(86400);
        Field<QPlainTextEdit>("notesTextEdit")->setPlainText(QStringLiteral("to client"));
        dialog->reject();
        QCOMPARE(manager->GetImageSequenceFrameRate(), 24.0);
        QCOMPARE(manager->GetProjectNotes(), QString());
        QVERIFY(manager->IsClean());

        dialog->show();
        QVERIFY(Field<QLineEdit>("sourceRootDirLineEdit")->text().isEmpty()); // refilled
        dialog->accept(); // nothing changed: still clean
        QVERIFY(manager->IsClean());

        dialog->show();
        Field<QLineEdit>("sourceRootDirLineEdit")->setText(dir.path());
        Field<QDoubleSpinBox>("frameRateDoubleSpinBox")->setValue(30.0);
        // QSpinBox clamps to its range without a word, so reading 86400 back from the manager also
        // proves that the range reaches that far.
        Field<QSpinBox>("frameNumberOffsetSB")->setValue(86400);
        Field<QPlainTextEdit>("notesTextEdit")->setPlainText(QStringLiteral("to client"));
        dialog->accept();
        QCOMPARE(manager->GetImageSequenceFrameRate(), 30.0);
        QCOMPARE(manager->GetTimeControlFrameOffset(), 86400);
        QCOMPARE(manager->GetProjectNotes(), QStringLiteral("to client"));
        QCOMPARE(FileHelpers::GetSourceRootDirPath(), dir.path());
        QVERIFY(!manager->IsClean());
    }
};

QTEST_MAIN(TestProjectSettingsDialog)
#include "tst_projectsettingsdialog.moc"
