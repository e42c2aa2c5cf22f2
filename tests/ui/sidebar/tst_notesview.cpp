// The notes section and the notes dock widget: title, the "Add/Edit Note"
// header button and its tool tip, cards offering their buttons while the
// view is hovered or focused, and the dock's forwards.
#include "ui/sidebar/NotesSideBarWidget.h"
#include "ui/sidebar/NotesPanel.h"
#include "ui/sidebar/NotesViewWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/controls/FlatButton.h"

#include <QtTest>

class TestNotesView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { settings::InitFonts(); }

    void headerAndForwards()
    {
        ProjectManager manager;
        KeyBindingManager bindings;
        NotesSideBarWidget dock(&manager, &bindings, nullptr);
        NotesViewWidget* view = dock.GetNotesView();
        QCOMPARE(view->GetTitleText().contains(QLatin1String("NOTES")), true);
        QCOMPARE(view->GetAddEditButton()->toolTip(), QStringLiteral("Add/Edit Note (Ctrl+W)"));
        QCOMPARE(view->GetAddEditButton()->size(), SideBarViewWidget::GetHeaderButtonSize());
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);

        // Without a followed timeline every request is quietly ignored.
        dock.AddOrEditNote();
        dock.DeleteSelectedNote();
        dock.DeleteAllNotes();
        dock.DeleteSelectedNoteIfFocused();
        dock.MoveEditorWindowBy(QPoint(5, 5));
        dock.OnBookmarkSeeked();
        QVERIFY(!view->GetNotesPanel()->GetEditorWindow());
        manager.GetAvManager()->ShutdownAll();
    }
};

QTEST_MAIN(TestNotesView)
#include "tst_notesview.moc"
