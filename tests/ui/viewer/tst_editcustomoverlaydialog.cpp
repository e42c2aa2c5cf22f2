// The custom overlay editor: its list, the files it writes on every change,
// the overlay menu (new, duplicate, rename, delete) and its window position.
#include "app/AppPaths.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/EditCustomOverlayDialog.h"
#include "ui/viewer/OverlayFile.h"

#include "../controls/DialogAnswers.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Acts on the next pop-up menu once it is open (a menu runs its own event
// loop, so only a timer can reach it). Polls every 10 ms for at most 5 s, so
// a menu that never opens fails the test instead of hanging it.
void WhenPopUpOpen(std::function<void(QWidget*)> act)
{
    // The timer has no parent, so it frees itself in its own handler. deleteLater is needed there
    // because the timer is still emitting timeout at that moment.
    auto* timer = new QTimer();
    // The count is held through a shared pointer because the lambda keeps const copies of what it
    // captures and could not increment a plain int.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* widget = QApplication::activePopupWidget();
        if (widget || ++*tries > 500) {
            // Stopping comes before act, which may run long or close the menu, so that no further
            // tick can call act a second time. When the tries run out, widget is null and act is
            // skipped.
            timer->stop();
            timer->deleteLater();
            if (widget)
                act(widget);
        }
    });
    timer->start(10);
}

QString OverlayPath(const QString& fileName)
{
    return GetOverlayDirPath() + QLatin1Char('/') + fileName;
}

// The values go through the shared UiGlobals::customOverlayComposition, which this overwrites, so
// call it before an editor is opened. A failed QVERIFY marks the test as failed but returns only
// from this helper, not from the caller.
void WriteOverlay(const QString& fileName, const QString& name, std::function<void(OverlayComposition&)> edit = {})
{
    OverlayComposition record;
    record.name = name;
    if (edit)
        edit(record);
    UiGlobals::customOverlayComposition = record;
    QVERIFY(UiGlobals::WriteCustomOverlayFile(OverlayPath(fileName)));
}

// Loads a file through the shared composition and returns a copy. The composition is reset first
// and given a marker name, so a read that fails shows up as "(not read)" instead of passing with
// values left from before. The shared composition stays replaced afterwards.
OverlayComposition ReadOverlay(const QString& path)
{
    UiGlobals::customOverlayComposition = OverlayComposition();
    UiGlobals::customOverlayComposition.name = QStringLiteral("(not read)");
    UiGlobals::ReadCustomOverlayFile(path);
    return UiGlobals::customOverlayComposition;
}

} // namespace

// Each test sets settings::viewerOverlayCustomPath, calls Open() to build an editor on that
// overlay, queues answers for the modal dialogs it will raise, and then checks the widgets, the
// settings and the files read back from disk.
class TestEditCustomOverlayDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and rebuilds the folder with five overlays. Most display names differ
    // from their file names, so a test can tell which of the two the editor uses.
    void init()
    {
        QDir(GetOverlayDirPath()).removeRecursively();
        QVERIFY(MakeDirPath(GetOverlayDirPath()));
        UiGlobals::defaultOverlayFilePath = OverlayPath(QStringLiteral("Default.overlay"));
        WriteOverlay(QStringLiteral("Default.overlay"), QStringLiteral("Default"));
        WriteOverlay(QStringLiteral("b.overlay"), QStringLiteral("b"));
        WriteOverlay(QStringLiteral("upper.overlay"), QStringLiteral("A"));
        WriteOverlay(QStringLiteral("ten.overlay"), QStringLiteral("a10"));
        WriteOverlay(QStringLiteral("nine.overlay"), QStringLiteral("a9"),
                     [](OverlayComposition& c) { c.gd_enabled = true, c.gd_rows = 5; });
        // With no remembered path, Open() falls back to the default overlay. Tests that need
        // another one set the path themselves before opening.
        settings::viewerOverlayCustomPath.clear();
        settings::editCustomOverlayPosition = QPoint(-1, -1);
        names = std::make_unique<testsupport::DialogAnswers>();
        boxes = std::make_unique<testsupport::MessageBoxAnswers>();
    }
    // Also runs after a failed test. The editor is destroyed first, while the objects that answer
    // its dialogs still exist.
    void cleanup()
    {
        editor.reset();
        names.reset();
        boxes.reset();
    }

    // The order follows the display names: "A" comes first although its file is upper.overlay.
    // Digits compare as numbers, so a9 precedes a10, where plain text order would reverse them.
    // Case is ignored, otherwise "Default" would come before "a9".
    void listIsSortedNumericallyIgnoringCase()
    {
        // Not listed: a folder and a temporary file with the suffix inside.
        QVERIFY(QDir().mkpath(OverlayPath(QStringLiteral("folder.overlay"))));
        QFile temp(OverlayPath(QStringLiteral(".b.overlay.123.tmp")));
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.close();
        Open();
        QCOMPARE(Texts(), (QStringList{"A", "a9", "a10", "b", "Default"}));
        // Nothing remembered: the default overlay is selected and loaded.
        QCOMPARE(combo->currentText(), QStringLiteral("Default"));
        // The fallback is also written back to the settings, so later steps can read the path of
        // the selected overlay from there.
        QCOMPARE(settings::viewerOverlayCustomPath, UiGlobals::defaultOverlayFilePath);
        QCOMPARE(UiGlobals::customOverlayComposition.name, QStringLiteral("Default"));

        // The remembered overlay is selected and its values shown.
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("nine.overlay"));
        // A new editor is built because the remembered path is taken up when the dialog is opened.
        Open();
        QCOMPARE(combo->currentText(), QStringLiteral("a9"));
        QCOMPARE(Find<QSpinBox>("gd_rows")->value(), 5);
        QVERIFY(Find<QCheckBox>("gd_enabled")->isChecked());
    }

    // Runs a table of edits against one open editor. Every edit must emit the change signal once
    // and be found in the file straight away, without any save step.
    void everyControlRewritesTheFile()
    {
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("b.overlay"));
        Open();
        const QString path = settings::viewerOverlayCustomPath;
        QSignalSpy changed(editor.get(), &EditCustomOverlayDialog::CustomOverlayChanged);

        // One edit: what labels a failure, act operates the control, and written tests the
        // composition read back from the file.
        struct Step
        {
            const char* what;
            std::function<void()> act;
            std::function<bool(const OverlayComposition&)> written;
        };
        // The style row selects index 1 but expects 2 in the file, so the stored style is not the
        // combo box index.
        const QList<Step> steps = {
            {"check box", [&] { Find<QCheckBox>("ct_enabled")->setChecked(true); },
             [](const OverlayComposition& c) { return c.ct_enabled; }},
            {"style", [&] { Find<QComboBox>("pg_style")->setCurrentIndex(1); },
             [](const OverlayComposition& c) { return c.pg_style == 2; }},
            {"rows", [&] { Find<QSpinBox>("gd_rows")->setValue(7); },
             [](const OverlayComposition& c) { return c.gd_rows == 7; }},
            {"action", [&] { Find<QSpinBox>("sa_action")->setValue(60); },
             [](const OverlayComposition& c) { return c.sa_action == 60; }},
            {"opacity", [&] {
                 auto* box = Find<QSpinBox>("sa_opacity");
                 box->setValue(40);
                 // setValue does not emit editingFinished, so the end of the edit is signalled by
                 // hand. The percentage also sets the colour's alpha: 40 % of 255 is 102.
                 emit box->editingFinished();
             },
             [](const OverlayComposition& c) { return c.sa_opacity == 40 && c.sa_color.alpha() == 102; }},
            {"top", [&] { Find<QSpinBox>("image_top")->setValue(12); },
             [](const OverlayComposition& c) { return c.image_top == 12; }},
            {"image opacity", [&] {
                 auto* box = Find<QSpinBox>("image_opacity");
                 box->setValue(33);
                 emit box->editingFinished();
             },
             [](const OverlayComposition& c) { return c.image_opacity == 33; }},
            {"image path", [&] {
                 auto* field = Find<QLineEdit>("image_path");
                 field->setText(QStringLiteral("/tmp/guide.png"));
                 // setText emits no editingFinished either, and the path is expected in the file
                 // once the edit has ended.
                 emit field->editingFinished();
             },
             [](const OverlayComposition& c) { return c.image_path == QStringLiteral("/tmp/guide.png"); }},
        };
        for (const Step& step : steps) {
            // Cleared for each step, so the count below covers this edit alone. For the opacity
            // steps it means that setValue and editingFinished together give one signal, not two.
            changed.clear();
            step.act();
            QVERIFY2(changed.size() == 1, step.what);
            // The signal's argument is true only for the image path. Moving the image or changing
            // its opacity sends false.
            const bool imagePath = QByteArray(step.what) == "image path";
            QVERIFY2(changed.at(0).at(0).toBool() == imagePath, step.what);
            // ReadOverlay replaces the composition the open editor works with, so it is kept here
            // and put back before the next step.
            const OverlayComposition saved = UiGlobals::customOverlayComposition;
            QVERIFY2(step.written(ReadOverlay(path)), step.what);
            UiGlobals::customOverlayComposition = saved;
        }
        // The name stays; the other overlays' files are untouched.
        QCOMPARE(ReadOverlay(path).name, QStringLiteral("b"));
        // A default composition with only the name set is exactly what init() wrote to
        // upper.overlay, so equality covers every compared field.
        OverlayComposition untouched;
        untouched.name = QStringLiteral("A");
        QVERIFY(ReadOverlay(OverlayPath(QStringLiteral("upper.overlay"))) == untouched);
    }

    // The file follows the colour dialog while it is still open. Rejecting it must therefore write
    // the old colour back, not merely leave the file alone.
    void colourDialogFollowsAndCancelRestores()
    {
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("b.overlay"));
        Open();
        const QString path = settings::viewerOverlayCustomPath;
        auto* swatch = Find<FlatButton>("gd_color");
        const QColor before = swatch->GetColor();
        // The signal is emitted directly because the editor is not shown here. The call returns
        // with the colour dialog still open, so the test can go on driving it.
        emit swatch->clicked();
        auto* dialog = OpenColorDialog();
        QVERIFY(dialog);
        dialog->setCurrentColor(QColor(255, 0, 0));
        QCOMPARE(ReadOverlay(path).gd_color, QColor(255, 0, 0));
        dialog->setCurrentColor(QColor(0, 0, 255));
        QCOMPARE(ReadOverlay(path).gd_color, QColor(0, 0, 255));
        QCOMPARE(swatch->GetColor(), QColor(0, 0, 255));
        dialog->reject();
        QCOMPARE(swatch->GetColor(), before);
        QCOMPARE(ReadOverlay(path).gd_color, before);
    }

    // The space in the name becomes an underscore in the file name. My_Overlay.overlay is taken,
    // though its display name is "Older", so the number is added for a clash of file names, not of
    // display names.
    void newOverlayGetsAFreshUniqueFile()
    {
        WriteOverlay(QStringLiteral("My_Overlay.overlay"), QStringLiteral("Older"));
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("nine.overlay"));
        Open();
        QSignalSpy changed(editor.get(), &EditCustomOverlayDialog::CustomOverlayChanged);
        // The answer has to be queued first, since NewOverlay() does not return until its name
        // dialog has been answered.
        AnswerName(QStringLiteral("My Overlay"));
        editor->NewOverlay();
        const QString path = OverlayPath(QStringLiteral("My_Overlay_1.overlay"));
        QCOMPARE(settings::viewerOverlayCustomPath, path);
        QCOMPARE(combo->currentText(), QStringLiteral("My Overlay"));
        QCOMPARE(combo->currentData().toString(), path);
        QVERIFY(!changed.isEmpty() && changed.last().at(0).toBool());

        const OverlayComposition c = ReadOverlay(path);
        QCOMPARE(c.name, QStringLiteral("My Overlay"));
        // The selected overlay has the grid enabled with 5 rows. The new one has it off with 3
        // rows, which shows that it starts from reset values and not from a copy of the selection.
        QVERIFY(c.bd_enabled && c.ds_gd_enabled);
        QVERIFY(!c.sa_enabled && !c.ct_enabled && !c.gd_enabled && !c.pg_enabled && !c.ds_enabled);
        for (const OverlayElement& e : OverlayElements()) {
            // e.color is a pointer to member, which picks each element's colour out of c. Alpha is
            // forced to 255 because it carries the element's opacity, and only the colour itself
            // is compared.
            QColor opaque = c.*e.color;
            opaque.setAlpha(255);
            QCOMPARE(opaque, QColor(Qt::white));
        }
        QCOMPARE(c.ds_gd_opacity, 50);
        // 50 % of 255 is 127.5, which is rounded up to 128.
        QCOMPARE(c.ds_gd_color.alpha(), 128);
        QCOMPARE(c.gd_rows, 3);
        QCOMPARE(ReadOverlay(OverlayPath(QStringLiteral("nine.overlay"))).gd_rows, 5); // untouched

        // A cancelled or empty name creates nothing.
        const int count = combo->count();
        AnswerName(QString());
        editor->NewOverlay();
        QCOMPARE(combo->count(), count);
    }

    void duplicateCopiesTheValues()
    {
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("nine.overlay"));
        Open();
        AnswerName(QStringLiteral("nine again"));
        editor->DuplicateOverlay();
        const OverlayComposition copy = ReadOverlay(OverlayPath(QStringLiteral("nine_again.overlay")));
        OverlayComposition original = ReadOverlay(OverlayPath(QStringLiteral("nine.overlay")));
        QCOMPARE(copy.name, QStringLiteral("nine again"));
        // The name is the one field meant to differ, so it is made equal before the whole
        // compositions are compared.
        original.name = copy.name;
        QVERIFY(copy == original);
        QCOMPARE(combo->currentText(), QStringLiteral("nine again"));
    }

    // The new name is written inside the existing file. The path stays the same, so the default
    // overlay remains the default under any display name.
    void renameChangesOnlyTheDisplayName()
    {
        settings::viewerOverlayCustomPath = UiGlobals::defaultOverlayFilePath;
        Open();
        AnswerName(QStringLiteral("Zebra"));
        editor->RenameOverlay();
        QCOMPARE(combo->currentText(), QStringLiteral("Zebra"));
        // The default overlay is the last of the five rows, hence index 4.
        QCOMPARE(combo->currentIndex(), 4); // keeps its place in the list
        QCOMPARE(ReadOverlay(UiGlobals::defaultOverlayFilePath).name, QStringLiteral("Zebra"));
        QVERIFY(!QFile::exists(OverlayPath(QStringLiteral("Zebra.overlay"))));
    }

    // The second file differs from the default only in case and must be protected as well. On a
    // file system that ignores case both names are the same file, and the checks still hold
    // because the row count is taken anew in each pass.
    void defaultOverlayCannotBeDeleted()
    {
        WriteOverlay(QStringLiteral("DEFAULT.overlay"), QStringLiteral("Shouting"));
        for (const char* file : {"Default.overlay", "DEFAULT.overlay"}) {
            settings::viewerOverlayCustomPath = OverlayPath(QString::fromLatin1(file));
            Open();
            const int count = combo->count();
            // The menu offers Rename but not Delete.
            bool checked = false;
            // Set up before the click, because click() returns only once the menu has closed. The
            // lambda does its checks inside the menu's event loop and then closes it.
            WhenPopUpOpen([&checked](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                QVERIFY(menu);
                for (QAction* action : menu->actions()) {
                    if (action->text() == QStringLiteral("Delete"))
                        QVERIFY(!action->isEnabled());
                    if (action->text() == QStringLiteral("Rename..."))
                        QVERIFY(action->isEnabled());
                }
                // Set after the loop over the actions, so the check that follows the click can
                // tell that a menu really opened and was examined.
                checked = true;
                menu->close();
            });
            Find<QPushButton>("overlayMenuButton")->click();
            QVERIFY(checked);
            // Asked directly, it asks nothing and removes nothing.
            editor->DeleteOverlay();
            // No answer was queued, so an empty list shows that the call stopped before any
            // confirmation was raised.
            QVERIFY(boxes->asked.isEmpty());
            QVERIFY(QFile::exists(OverlayPath(QString::fromLatin1(file))));
            QCOMPARE(combo->count(), count);
        }
    }

    // The counts passed to VerifyDeleteAsked run from 1 to 4 because the list of asked boxes is
    // not cleared between deletions.
    void deleteRemovesTheFileOrLogsAndKeepsTheRow()
    {
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("upper.overlay"));
        Open();
        // Cancelled: nothing happens.
        AnswerDelete(false);
        editor->DeleteOverlay();
        VerifyDeleteAsked(1);
        QVERIFY(QFile::exists(OverlayPath(QStringLiteral("upper.overlay"))));

        // Deleted: the row goes and the next current row is loaded.
        AnswerDelete(true);
        editor->DeleteOverlay();
        VerifyDeleteAsked(2);
        QVERIFY(!QFile::exists(OverlayPath(QStringLiteral("upper.overlay"))));
        QCOMPARE(Texts(), (QStringList{"a9", "a10", "b", "Default"}));
        // The remembered path must move on to the new current row, or it would still name the file
        // just deleted.
        QCOMPARE(settings::viewerOverlayCustomPath, combo->currentData().toString());

        // A vanished file, and one that cannot be removed (a folder now).
        combo->setCurrentIndex(combo->findText(QStringLiteral("b")));
        const QString path = OverlayPath(QStringLiteral("b.overlay"));
        // The file is removed without the editor knowing, so its row is still selected when the
        // deletion is confirmed.
        QVERIFY(QFile::remove(path));
        testsupport::LogCapture log;
        AnswerDelete(true);
        editor->DeleteOverlay();
        VerifyDeleteAsked(3);
        // A failure logs two entries: first the overlay and its path, then the reason.
        QCOMPARE(log.errors, (QStringList{QStringLiteral("Failed to delete b overlay: %1").arg(path),
                                          QStringLiteral("File does not exist")}));
        QCOMPARE(combo->currentText(), QStringLiteral("b"));

        // A folder that is not empty now stands at the overlay's path, so removing it as a file
        // fails for a different reason. That reason's wording depends on the system, so it is only
        // checked not to be empty.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        log.Clear();
        AnswerDelete(true);
        editor->DeleteOverlay();
        VerifyDeleteAsked(4);
        QCOMPARE(log.errors.size(), 2);
        QCOMPARE(log.errors.at(0), QStringLiteral("Failed to delete b overlay: %1").arg(path));
        QVERIFY(!log.errors.at(1).isEmpty());
        QCOMPARE(combo->currentText(), QStringLiteral("b"));
        // Five overlays less the deleted "A": neither failed deletion removed a row.
        QCOMPARE(combo->count(), 4);
    }

    void failedCreateAddsNothing()
    {
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("nine.overlay"));
        Open();
        const QStringList before = Texts();
        // The overlay folder is replaced by a plain file: nothing can be written.
        const QString folder = GetOverlayDirPath();
        // The folder is moved aside instead of deleted, so its overlays can be put back for the
        // checks and for the clean-up at the end.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testsupport::LogCapture log;
        AnswerName(QStringLiteral("Never"));
        editor->NewOverlay();
        QVERIFY(log.HasErrorContaining(QStringLiteral("Failed to")));
        QCOMPARE(Texts(), before);
        QCOMPARE(combo->currentText(), QStringLiteral("a9"));
        QCOMPARE(settings::viewerOverlayCustomPath, folder + QStringLiteral("/nine.overlay"));
        // The controls show the selected overlay again, not the reset values.
        QCOMPARE(Find<QSpinBox>("gd_rows")->value(), 5);
        // Together with the 5 rows above, this tells the selected overlay apart from the reset
        // state, which has the grid off and 3 rows.
        QVERIFY(Find<QCheckBox>("gd_enabled")->isChecked());
        // The blocking file has to go first, because a rename does not replace an existing entry.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
    }

    void reopensAtTheStoredPosition()
    {
        QWidget parent;
        editor = std::make_unique<EditCustomOverlayDialog>(&parent);
        // Set after construction, so the position has to be read when the window is shown, not
        // when it is built.
        settings::editCustomOverlayPosition = QPoint(120, 90);
        editor->ShowAtSavedPosition();
        QCOMPARE(editor->pos(), QPoint(120, 90));
        editor->move(150, 100);
        // The window system may deliver the move later, so the setting is polled instead of
        // compared at once.
        QTRY_COMPARE(settings::editCustomOverlayPosition, QPoint(150, 100));
        editor->hide();
        editor->move(10, 10); // hidden: not stored
        QCOMPARE(settings::editCustomOverlayPosition, QPoint(150, 100));
        // A position on no screen leaves the window where it is.
        settings::editCustomOverlayPosition = QPoint(100000, 100000);
        editor->ShowAtSavedPosition();
        QVERIFY(editor->isVisible());
        QVERIFY(editor->pos() != QPoint(100000, 100000));
        // The editor is a child of the local parent, which would delete it on leaving this scope
        // while the member still owned it. Releasing it here avoids a double delete.
        editor.reset();
    }

    void clickingTheEmptyAreaEndsAnEdit()
    {
        settings::viewerOverlayCustomPath = OverlayPath(QStringLiteral("b.overlay"));
        Open();
        editor->show();
        editor->activateWindow();
        // A widget gets keyboard focus only in an active window, so the focus checks below depend
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        auto* box = Find<QSpinBox>("bd_opacity");
        box->setFocus();
        QVERIFY(box->hasFocus());
        box->setValue(25);
        // The point (2, 2) lies in the dialog's corner, outside the controls. The click must take
        // the focus away from the spin box, with the 25 ending up in the file.
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!box->hasFocus());
        QCOMPARE(ReadOverlay(settings::viewerOverlayCustomPath).bd_opacity, 25);
    }

private:
    // The next overlay name asked for is answered with `name` (OK).
    void AnswerName(const QString& name)
    {
        names->answers.append([name](QDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>();
            // A field holding text that is not selected is refused, because typing would then add
            // to the old name instead of replacing it. The cast gives both returns the type int,
            // which the lambda's deduced return type requires.
            if (!field || !(field->hasSelectedText() || field->text().isEmpty()))
                return int(QDialog::Rejected);
            field->setText(name);
            dialog.accept();
            return dialog.result();
        });
    }

    // The next delete confirmation is answered; the box is checked after.
    void AnswerDelete(bool confirm) { boxes->answers.append(confirm ? QMessageBox::Yes : QMessageBox::Cancel); }

    // The count is the total since init(). It is compared first, and a mismatch returns at once,
    // so last() is not reached on an empty list when at least one box is expected.
    void VerifyDeleteAsked(int count)
    {
        QCOMPARE(boxes->asked.size(), count);
        QCOMPARE(boxes->asked.last().title, QStringLiteral("Delete Confirmation"));
        QCOMPARE(boxes->asked.last().buttons, QMessageBox::Yes | QMessageBox::Cancel);
    }

    // Builds a fresh editor without showing it. The old one is destroyed first, so two never exist
    // together, and combo is looked up again because it pointed into the old one.
    void Open()
    {
        editor.reset();
        editor = std::make_unique<EditCustomOverlayDialog>();
        combo = Find<QComboBox>("overlayComboBox");
    }

    // Looks a control up by its object name and type. A missing one aborts the whole run, so
    // callers use the result without a null check.
    template <typename T>
    T* Find(const char* name) const
    {
        T* widget = editor->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // Returns the visible colour dialog among the editor's children, or null if none is open.
    // Hidden ones are passed over, since a closed dialog may still be a child.
    QColorDialog* OpenColorDialog() const
    {
        for (QWidget* widget : editor->findChildren<QColorDialog*>())
            if (widget->isVisible())
                return qobject_cast<QColorDialog*>(widget);
        return nullptr;
    }

    std::unique_ptr<EditCustomOverlayDialog> editor;
    // Owned by the editor and valid only until that is replaced or reset. Only Open() sets it, so
    // tests that build the editor themselves must not use it.
    QComboBox* combo = nullptr;
    // Both answer objects are made anew in init(), so an answer left unused by one test cannot
    // reach the next.
    std::unique_ptr<testsupport::DialogAnswers> names;
    std::unique_ptr<testsupport::MessageBoxAnswers> boxes;
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditCustomOverlayDialog)
#include "tst_editcustomoverlaydialog.moc"
