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
#include "ui/controls/IconImage.h"

#include <QLabel>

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

        // The view starts open, and its header's arrow shows it open.
        QVERIFY(view->IsExpanded());
        QImage arrow;
        for (const QLabel* label : view->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (!label->pixmap().isNull())
                arrow = label->pixmap().toImage();
        const QSize arrowSize(16, 16);
        QCOMPARE(arrow.convertToFormat(QImage::Format_ARGB32),
                 IconImage(QStringLiteral(":/icons/view_expanded.png"), arrowSize)
                     .convertToFormat(QImage::Format_ARGB32));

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
