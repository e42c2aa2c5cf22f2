// lmv-test-needs: display media
// The timeline clip list on a real engine: its orders (moves, sorts, drops of
// its own clips, which need a real drag under X), menu titles, refusals,
// seeking, drops of sources and files, and how a selected row reads on the
// application's dark look.

#include "../controls/TextInk.h"
#include "TimelineFixture.h"

#include "ui/controls/ApplicationStyle.h"
#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/TimelineOverviewListWidget.h"

#include <QAction>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Drives the list's own drag: startDrag runs a real drag (an event loop
// under X); while it runs, `during` sends the drag events, then Escape ends
// the drag.
class DragList : public TimelineOverviewListWidget
{
public:
    using TimelineOverviewListWidget::TimelineOverviewListWidget;
    void RunDrag(const std::function<void()>& during)
    {
        // The timer is queued before startDrag because that call blocks until the drag ends; the
        // nested event loop then fires it. A failed QVERIFY inside `during` returns from that
        // lambda alone, so Escape still follows and the drag cannot hang the test.
        QTimer::singleShot(0, this, [this, during] {
            during();
            QTest::keyClick(this, Qt::Key_Escape);
        });
        startDrag(Qt::MoveAction);
    }
};

enum class Stage { Enter, Move, Leave, Drop };

// Sends one synthesized drag event to the list's viewport; whether the list
// accepted it.
bool Send(QListWidget* list, const QMimeData* mime, Stage stage, const QPoint& at)
{
    // Item views take drag events through their viewport, and the points passed in are viewport
    // coordinates, as visualItemRect gives them.
    QWidget* viewport = list->viewport();
    switch (stage) {
    case Stage::Enter: {
        QDragEnterEvent event(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    }
    case Stage::Move: {
        QDragMoveEvent event(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    }
    case Stage::Leave: {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(viewport, &event);
        // A leave has no answer to report, so the result is a fixed true.
        return true;
    }
    case Stage::Drop: {
        QDropEvent event(QPointF(at), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    }
    }
    return false;
}

// Enter, move and drop at one point; whether the enter was accepted.
bool DropAt(QListWidget* list, const QMimeData* mime, const QPoint& at)
{
    // Follows the course of a real drag: after a refused enter no move or drop arrives. The leave
    // lets the list drop any state the enter set up.
    if (!Send(list, mime, Stage::Enter, at)) {
        Send(list, mime, Stage::Leave, at);
        return false;
    }
    // The move comes before the drop because it is the step that tracks the pointer; file_drops
    // reads the drop row after an enter and a move. The result of the drop itself is not reported.
    Send(list, mime, Stage::Move, at);
    Send(list, mime, Stage::Drop, at);
    return true;
}

// A point a quarter of the way down the row: for a row 20 pixels high starting at y = 40 it is y =
// 45. A drop there inserts before that row, so the row number is also the expected insertion
// index.
QPoint UpperHalf(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    return QPoint(rect.center().x(), rect.top() + rect.height() / 4);
}

using textink::Contrast;
using textink::Ink;
using textink::InkOf;

// Sum of the channel differences, from 0 for equal colours to 765 for black against white; alpha
// does not count. Greys of 200 and 184 are 48 apart, which is the limit used for the selected
// text.
int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// One row of a list as the list paints it.
Ink RowInk(QListWidget* list, int row)
{
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grabbed image is in device pixels while the row rectangle is in logical ones. At a ratio
    // of 2, a row at y = 20 and 20 high is read at y = 40 and 40 high; without the scaling another
    // part of the picture would be measured.
    const qreal ratio = shot.devicePixelRatio();
    const QRect r = list->visualItemRect(list->item(row));
    return InkOf(shot, QRect(r.topLeft() * ratio, r.size() * ratio));
}

// A point 8 pixels under the last row, meaning "after the end". It needs at least one row to
// measure from, so the emptied-list case uses a fixed point instead.
QPoint BelowRows(QListWidget* list)
{
    const QRect rect = list->visualItemRect(list->item(list->count() - 1));
    return QPoint(rect.center().x(), rect.bottom() + 8);
}

} // namespace

// The cases share one project, window and list, built once. init() puts back just the clip order,
// so a case that changes the shown timeline, playback range, frame offset or playback position
// restores it itself.
class TestTimelineClipList : public QObject
{
    Q_OBJECT

private:
    fixture::TimelineProject project;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its Qt parent, so it dies with window.reset() and must not be
    // deleted separately.
    DragList* list = nullptr;
    QUuid tenFrames, edit;
    QList<QUuid> clipIds; // the five clips in their first order

    // Looks the timeline up by id at each use, so no case holds on to a pointer.
    Timeline* Edit() const { return project.TimelineOf(edit); }

    // The current order as indices into clipIds.
    QList<int> Order() const
    {
        // Reads the stored track, not the rows, so a list that merely repainted itself in a new
        // order would be caught. A clip that is not among the first five shows up as -1.
        QList<int> order;
        const Track* track = Edit()->GetMasterTrack();
        for (int i = 0; i < track->GetClipCount(); ++i)
            order.append(int(clipIds.indexOf(track->GetClip(i)->GetId())));
        return order;
    }

    void Select(const QList<int>& rows)
    {
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }

    QList<int> SelectedRows() const
    {
        // Rows come out in ascending order whatever order they were selected in, so the result can
        // be compared with a literal list.
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                rows.append(i);
        return rows;
    }

private slots:
    void initTestCase()
    {
        // The application's look: Fusion with the dark palette.
        QApplication::setStyle(new ApplicationStyle);
        // The dark palette is also what makes highlighted text black, which
        // a_selected_row_reads_and_shows confirms at its end.
        QApplication::setPalette(ApplicationStyle::DarkPalette());
        project.Build();
        // Three sources of 10 frames at 25 fps, with different names.
        tenFrames = project.Import("h264_sd_untagged.mp4");
        const QUuid bt709 = project.Import("h264_sd_bt709.mp4");
        const QUuid hd = project.Import("h264_hd_untagged.mp4");
        // Five clips of 10 frames, so the clip at index i covers frames 10i to 10i + 9. Two
        // sources are used twice: clips 0 and 3 share one, clips 1 and 4 another, which is why
        // clips are told apart by clip id and not by source.
        edit = project.AddTimeline("Edit", {tenFrames, bt709, hd, tenFrames, bt709});
        for (int i = 0; i < 5; ++i)
            clipIds.append(Edit()->GetMasterTrack()->GetClip(i)->GetId());
        window = std::make_unique<QWidget>();
        list = new DragList(project.manager.get(), window.get());
        // The list must be tall enough to leave a free strip under five rows, since BelowRows aims
        // there.
        list->setGeometry(0, 0, 240, 300);
        window->resize(240, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        project.Show(edit, [this] { return list->GetTimeline(); });
        QCOMPARE(list->count(), 5);
    }
    void cleanupTestCase()
    {
        // The list was built on the project's manager, so the window that owns it goes first.
        window.reset();
        project.TearDown();
    }
    // Runs before each data row as well as each case, so the expected orders can all be written
    // starting from 0, 1, 2, 3, 4.
    void init() { project.manager->SetClipOrder(Edit(), clipIds); }

    void rows_carry_the_clips()
    {
        QListWidgetItem* second = list->item(1);
        QCOMPARE(second->data(TimelineOverviewListWidget::ClipIdRole).toUuid(), clipIds[1]);
        QCOMPARE(second->data(TimelineOverviewListWidget::ClipIndexRole).toInt(), 1);
        // With 10 frames per clip the second one starts at frame 10, and its end frame is
        // inclusive: 10 + 10 - 1 = 19. Ten frames at 25 fps are 0.4 s, or 400000 microseconds.
        QCOMPARE(second->data(TimelineOverviewListWidget::ClipStartFrameRole).toInt(), 10);
        QCOMPARE(second->data(TimelineOverviewListWidget::ClipEndFrameRole).toInt(), 19);
        QCOMPARE(second->data(TimelineOverviewListWidget::ClipStartTimeRole).toLongLong(), 400000);
        QVERIFY(!second->data(TimelineOverviewListWidget::ClipSourceErrorRole).toBool());
    }

    void orders_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QList<int>>("selectedAfter");
        // Numbers in `order` are places in the first order; numbers in `selectedAfter` are rows
        // after the command. Here clips 2 and 3 pass clip 1 as a block and end up on rows 1 and 2,
        // still selected.
        QTest::newRow("move up") << "up" << QList<int>{2, 3} << QList<int>{0, 2, 3, 1, 4} << QList<int>{1, 2};
        // Row 0 cannot go higher, and this holds back row 3 too: the command moves the whole
        // selection or nothing.
        QTest::newRow("move up at the top") << "up" << QList<int>{0, 3} << QList<int>{0, 1, 2, 3, 4} << QList<int>{0, 3};
        QTest::newRow("move down") << "down" << QList<int>{0, 1} << QList<int>{2, 0, 1, 3, 4} << QList<int>{1, 2};
        QTest::newRow("move down at the bottom") << "down" << QList<int>{4} << QList<int>{0, 1, 2, 3, 4} << QList<int>{4};
        // Clips 1 and 3 are not neighbours; the drop gathers them side by side in their old
        // relative order.
        QTest::newRow("drop on row 0") << "drop0" << QList<int>{1, 3} << QList<int>{1, 3, 0, 2, 4} << QList<int>{0, 1};
        QTest::newRow("drop below") << "dropEnd" << QList<int>{1, 3} << QList<int>{0, 2, 4, 1, 3} << QList<int>{3, 4};
    }
    void orders()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, order);
        QFETCH(QList<int>, selectedAfter);
        Select(selected);
        // Taken after the selection and just before the command, so the difference at the end
        // counts the command's own undo steps.
        const int steps = project.manager->GetUndoStack()->count();
        if (command == "up") {
            // Actions are addressed by position throughout these cases, so inserting one into
            // GetActions() shifts the indices used here and further down.
            list->GetActions().at(0)->trigger();
        } else if (command == "down") {
            list->GetActions().at(1)->trigger();
        } else {
            QSignalSpy dragging(list, &TimelineOverviewListWidget::DragInProgressStateChanged);
            list->RunDrag([&] {
                QMimeData mime;
                // The payload is empty: the clips to move come from the list's own running drag.
                // That is why the events have to be sent from inside RunDrag.
                mime.setData(TimelineOverviewListWidget::internalMimeType, QByteArray());
                const QPoint at = command == "drop0" ? UpperHalf(list, 0) : BelowRows(list);
                QVERIFY(DropAt(list, &mime, at));
            });
            // One signal with true when the drag starts and one with false when it ends, even
            // though Escape finishes it.
            QCOMPARE(dragging.count(), 2);
            QCOMPARE(dragging.at(0).at(0).toBool(), true);
            QCOMPARE(dragging.at(1).at(0).toBool(), false);
        }
        QCOMPARE(Order(), order);
        QCOMPARE(SelectedRows(), selectedAfter);
        // A command that leaves the order as it was must add no undo step, and one that moves two
        // clips adds a single step.
        const bool changed = order != QList<int>{0, 1, 2, 3, 4};
        QCOMPARE(project.manager->GetUndoStack()->count(), steps + (changed ? 1 : 0));
    }

    void a_foreign_internal_drag_is_refused()
    {
        // Another program's drag of the internal type carries no clips.
        Select({1, 3});
        QMimeData mime;
        mime.setData(TimelineOverviewListWidget::internalMimeType, QByteArray());
        // The same payload and point as in "drop on row 0", but outside RunDrag: with no drag of
        // this list in progress the enter is refused.
        QVERIFY(!DropAt(list, &mime, UpperHalf(list, 0)));
        QCOMPARE(Order(), (QList<int>{0, 1, 2, 3, 4}));
    }

    void sorting()
    {
        // Reads the rows afresh at each call, because a sort rebuilds them and item pointers kept
        // from before could dangle.
        const auto texts = [this] {
            QStringList result;
            for (int i = 0; i < list->count(); ++i)
                result << list->item(i)->text();
            return result;
        };
        QStringList ascending = texts();
        std::sort(ascending.begin(), ascending.end());
        // Guards the test itself: if the imports were already in alphabetical order, the sort
        // below would prove nothing.
        QVERIFY(ascending != texts());
        // By name the hd source comes first, then sd_bt709, then sd_untagged, giving clips 2, then
        // 1 and 4, then 0 and 3. Clips of equal name keep their former order.
        list->GetActions().at(2)->trigger(); // Ascending
        QCOMPARE(texts(), ascending);
        // The stored order is the list's: the rebuilt rows keep it.
        QCOMPARE(Order(), (QList<int>{2, 1, 4, 0, 3}));
        list->GetActions().at(3)->trigger(); // Descending
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(texts(), ascending);
    }

    void menu_titles_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Clips 1 and 3 are selected, so the range runs from the start of the first, 10, to the
        // end of the last, 3 * 10 + 9 = 39, with the unselected clip 2 inside it. An offset of
        // 1001 turns these into 1011 and 1040.
        QTest::newRow("no offset") << 0 << "10" << "39";
        QTest::newRow("offset 1001") << 1001 << "1011" << "1040";
    }
    void menu_titles()
    {
        QFETCH(int, offset);
        QFETCH(QString, first);
        QFETCH(QString, last);
        project.manager->SetTcFrameOffsetOverride(Edit(), offset, true);
        Select({1, 3});
        QStringList texts;
        // Queued before ShowContextMenu, which blocks while the menu is open. The lambda has to
        // close the menu, or that call would not return.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions())
                texts << (action->menu() ? action->menu()->title() : action->text());
            // "Range to ..." sets the plain frames.
            menu->actions().at(2)->trigger();
            menu->close();
        });
        QSignalSpy focus(list, &TimelineOverviewListWidget::FocusChanged);
        list->setFocus();
        // Drops the signal caused by setFocus() itself, so what remains was emitted around the
        // menu.
        focus.clear();
        list->ShowContextMenu(QPoint(5, 5));
        QCOMPARE(texts, (QStringList{"Go to Frame " + first, "", "Range to " + first + "-" + last,
                                     "Range Start to " + first, "Range End to " + last, "", "Move Up",
                                     "Move Down", "", "Sort", "", "Add Bookmarks", "Add Range Bookmarks", "",
                                     "Delete"}));
        QCOMPARE(list->GetActions().at(11)->text(), "Selected Range (" + first + "-" + last + ")");
        // The offset changes the labels but not the stored range: with 1001 the menu says
        // 1011-1040 and the timeline still gets 10 to 39.
        QCOMPARE(Edit()->GetPlaybackRangeStartFrame(), 10);
        QCOMPARE(Edit()->GetPlaybackRangeEndFrame(), 39);
        for (const QList<QVariant>& args : focus)
            QVERIFY(args.at(0).toBool()); // the menu never reported a focus loss
        // The range and the offset belong to the shared timeline and init() does not touch them,
        // so they are put back here.
        project.manager->SetPlaybackRange(Edit(), 0, -1);
        project.manager->SetTcFrameOffsetOverride(Edit(), 0, false);
    }

    void bookmarks_from_the_selection()
    {
        Select({3, 1});
        list->GetActions().at(9)->trigger(); // Start Frame(s)
        // Start frames of clips 1 and 3; the order of selection, 3 before 1, makes no difference.
        QVERIFY(Edit()->GetFrameBookmark(10));
        QVERIFY(Edit()->GetFrameBookmark(30));
        list->GetActions().at(12)->trigger(); // Selected Clips
        QVERIFY(project.manager->GetUndoStack()->count() > 0);
        // Two undos for two triggered commands: each is expected to be one step, however many
        // clips were selected.
        project.manager->GetUndoStack()->undo();
        project.manager->GetUndoStack()->undo();
        QVERIFY(!Edit()->GetFrameBookmark(10));
    }

    void double_click_seeks_only_with_one_row()
    {
        Select({2, 3});
        const QPoint at = list->visualItemRect(list->item(3)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        // Nothing signals that a seek did not happen, so a fixed wait gives an unwanted one time
        // to show. Rows 2 and 3 start at frames 20 and 30, hence the limit of 20 below.
        QTest::qWait(50);
        QVERIFY(Edit()->GetPlaybackFrame() < 20);
        Select({3});
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // The seek takes effect later, so the check is retried until playback reaches frame 30,
        // the start of row 3.
        QTRY_COMPARE(Edit()->GetPlaybackFrame(), 30);
        project.Av()->SetPlaybackTime(0);
    }

    void project_drags_insert_sources_only()
    {
        const QUuid other = project.AddTimeline("Other", {tenFrames});
        QMimeData mixed;
        // One timeline among the ids is enough to refuse the whole drag; the source beside it is
        // not picked out and inserted.
        mixed.setData(UiGlobals::projectViewTimelinesMimeType, UiGlobals::EncodeProjectItemIds({tenFrames, other}));
        QVERIFY(!DropAt(list, &mixed, UpperHalf(list, 0)));
        QCOMPARE(list->count(), 5);

        QMimeData sources;
        sources.setData(UiGlobals::projectViewTimelinesMimeType, UiGlobals::EncodeProjectItemIds({tenFrames}));
        QVERIFY(DropAt(list, &sources, UpperHalf(list, 1)));
        QCOMPARE(list->count(), 6);
        QCOMPARE(Edit()->GetMasterTrack()->GetClip(0)->GetId(), clipIds[0]);
        // The inserted clip reuses a source already in the track but has an id of its own, so it
        // is not found among the first five.
        QVERIFY(!clipIds.contains(Edit()->GetMasterTrack()->GetClip(1)->GetId()));
        project.manager->GetUndoStack()->undo();
        QCOMPARE(list->count(), 5);

        QMimeData garbage;
        // The right type with bytes that EncodeProjectItemIds did not produce: the content is
        // checked as early as the enter.
        garbage.setData(UiGlobals::projectViewTimelinesMimeType, QByteArray("\xff\xff\xff\xf0", 4));
        QVERIFY(!DropAt(list, &garbage, UpperHalf(list, 1)));
    }

    void file_drops()
    {
        QTemporaryDir folder;
        QFile text(folder.filePath("notes.txt"));
        // The file really exists, so the refusal cannot be put down to a missing path.
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        QSignalSpy requests(list, &TimelineOverviewListWidget::InsertFilesAtIndexRequested);
        QMimeData noMedia;
        noMedia.setUrls({QUrl::fromLocalFile(text.fileName())});
        QVERIFY(!DropAt(list, &noMedia, UpperHalf(list, 1)));

        QMimeData media;
        // Unlike mixed project items, mixed files are filtered: the drag is taken and the request
        // lists the media file alone.
        media.setUrls({QUrl::fromLocalFile(text.fileName()),
                       QUrl::fromLocalFile(testsupport::MediaPath("h264_gop24.mp4"))});
        QVERIFY(DropAt(list, &media, UpperHalf(list, 2)));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<QList<QUrl>>(),
                 QList<QUrl>{QUrl::fromLocalFile(testsupport::MediaPath("h264_gop24.mp4"))});
        // The list passes the insertion on by signal, with the files, the id of the timeline shown
        // and the index. The upper half of row 2 gives index 2.
        QCOMPARE(requests.at(0).at(1).toUuid(), edit);
        QCOMPARE(requests.at(0).at(2).toInt(), 2);
        QCOMPARE(list->GetDropRow(), -1);

        // A drag that left over row 2, then a drop on an emptied list: it
        // appends instead of reaching the old row.
        Send(list, &media, Stage::Enter, UpperHalf(list, 2));
        Send(list, &media, Stage::Move, UpperHalf(list, 2));
        QCOMPARE(list->GetDropRow(), 2);
        Send(list, &media, Stage::Leave, QPoint());
        const QUuid empty = project.AddTimeline("Empty", {});
        // Swaps the timeline after the leave, so a row remembered from the drag would now point
        // past the end of the list.
        project.Show(empty, [this] { return list->GetTimeline(); });
        QCOMPARE(list->count(), 0);
        QVERIFY(DropAt(list, &media, QPoint(20, 20)));
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.at(1).at(1).toUuid(), empty);
        QCOMPARE(requests.at(1).at(2).toInt(), -1);
        project.Show(edit, [this] { return list->GetTimeline(); });
    }

    // The list paints no selection background and the palette's highlighted
    // text is black on the dark look: a selected row must still read at
    // least as well as the others (3:1 at the very least) and show that it
    // is selected, with the focus and without. Another list keeps the
    // palette's highlight.
    void a_selected_row_reads_and_shows()
    {
        // Row 1 is measured as the selected row and row 2, left unselected, as the reference.
        Select({1});
        QListWidget other;
        other.addItems({QStringLiteral("first"), QStringLiteral("second")});
        other.setGeometry(300, 0, 240, 60);
        other.item(1)->setSelected(true);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        for (const bool focused : {true, false}) {
            if (focused) {
                // The other list has just been shown and may hold the activation; the list gets
                // keyboard focus only in an active window, and that arrives later, hence the
                // retry.
                window->activateWindow();
                list->setFocus();
                QTRY_VERIFY(list->hasFocus());
            } else {
                list->clearFocus();
                QTRY_VERIFY(!list->hasFocus());
            }
            const Ink selected = RowInk(list, 1);
            const Ink plain = RowInk(list, 2);
            // Puts the measured colours and ratios into the failure message, since a bare false
            // would not tell which state failed or by how much.
            const QString seen = QStringLiteral("focus %1: selected %2 on %3 (%4:1), plain %5 on %6 (%7:1)")
                                     .arg(focused)
                                     .arg(selected.text.name(), selected.background.name())
                                     .arg(selected.contrast, 0, 'f', 2)
                                     .arg(plain.text.name(), plain.background.name())
                                     .arg(plain.contrast, 0, 'f', 2);
            QVERIFY2(selected.contrast >= 3.0, qPrintable(seen));
            // Allows 3 percent for measuring: if plain rows read at 10:1, the selected one needs
            // at least 9.7:1.
            QVERIFY2(selected.contrast >= plain.contrast * 0.97, qPrintable(seen));
            // Still the list's base behind it, and a text of its own.
            QVERIFY2(selected.background == plain.background, qPrintable(seen));
            QVERIFY2(Distance(selected.text, plain.text) >= 48, qPrintable(seen));
        }
        // The special look must stay with the clip list: an ordinary list under the same style
        // still paints the palette's highlight.
        const Ink otherSelected = RowInk(&other, 1);
        QCOMPARE(otherSelected.background, QApplication::palette().color(QPalette::Highlight));
        QCOMPARE(QApplication::palette().color(QPalette::HighlightedText), QColor(Qt::black));
        list->clearSelection();
    }

    void a_timeline_without_a_track()
    {
        Timeline bare(nullptr, false);
        QSignalSpy refreshed(list, &TimelineOverviewListWidget::ListRefreshed);
        list->SetPrimaryTimeline(&bare, false);
        QCOMPARE(list->count(), 1);
        // A missing track gives one placeholder row, and it is disabled so that it cannot be
        // selected like a clip.
        QCOMPARE(list->item(0)->text(), QStringLiteral("<track not found>"));
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(refreshed.count(), 1);
        // Has to happen before the case ends: `bare` lives on the stack, and the list must not go
        // on showing a destroyed timeline.
        list->SetPrimaryTimeline(Edit(), false);
        QCOMPARE(list->count(), 5);
    }
};

QTEST_MAIN(TestTimelineClipList)
#include "tst_timelinecliplist.moc"
