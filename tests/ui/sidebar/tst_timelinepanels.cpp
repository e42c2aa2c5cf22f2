// lmv-test-needs: media
// The timeline section: the current-clip highlight and red rows, the
// Sources tab coming and going, the header buttons (one click, one
// operation), and the collapsed state.

#include "TimelineFixture.h"

#include "ui/controls/FlatButton.h"
#include "ui/sidebar/TimelineOverviewListWidget.h"
#include "ui/sidebar/TimelineOverviewPanel.h"
#include "ui/sidebar/TimelinePanel.h"
#include "ui/sidebar/TimelinePropertiesPanel.h"
#include "ui/sidebar/TimelineViewWidget.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

// Drives a real timeline view in a shown window and checks what its clip list, tabs and header
// buttons do. initTestCase imports media and builds an edit of five equal clips plus one holding a
// broken source; the test slots share that project and window. Each test first calls Show to make
// a timeline primary and wait for the list to take it, then acts through playback, tabs, the
// pointer or clicks. Tests that change shared state, such as the clip order or a global setting,
// put it back, because Qt Test runs the slots in declaration order on the same objects.
class TestTimelinePanels : public QObject
{
    Q_OBJECT

private:
    fixture::TimelineProject project;
    // Holds the widgets under test. It is reset before the project is torn down, since the view
    // was given the project's manager.
    std::unique_ptr<QWidget> window;
    TimelineViewWidget* view = nullptr;
    QUuid tenFrames, broken, edit, withError;
    // The ids of the edit's clips in their original order. All five clips use the same source, so
    // only these ids tell them apart.
    QList<QUuid> clipIds;

    TimelineOverviewPanel* Overview() const { return view->GetTimelineOverviewPanel(); }
    TimelineOverviewListWidget* List() const { return Overview()->GetClipList(); }
    QTabWidget* Tabs() const { return view->GetTimelinePanel()->GetTabWidget(); }
    Timeline* Show(const QUuid& id)
    {
        // Passed as a callable, not a value, because the list's timeline changes while the switch
        // is under way and has to be read again.
        return project.Show(id, [this] { return List()->GetTimeline(); });
    }
    // The edit's current order, written as original positions: {0, 1, 2, 3, 4} means untouched,
    // and a clip missing from clipIds would show as -1.
    QList<int> Order() const
    {
        QList<int> order;
        const Track* track = project.TimelineOf(edit)->GetMasterTrack();
        for (int i = 0; i < track->GetClipCount(); ++i)
            order.append(int(clipIds.indexOf(track->GetClip(i)->GetId())));
        return order;
    }
    // Shows the frame on output 0 and waits until the panel has heard of it.
    void GoTo(Timeline* timeline, int frame)
    {
        // The spy exists before the seek, so a frame that arrives quickly is still counted.
        QSignalSpy frames(project.Av(), &AvManager::VideoFrameChanged);
        // At 25 fps a frame lasts 40000 microseconds, so frame 25 is at 1000000.
        project.Av()->SetPlaybackTime(int64_t(frame) * 40000);
        QTRY_COMPARE(timeline->GetPlaybackFrame(), frame);
        QTRY_VERIFY(!frames.isEmpty());
        QTRY_COMPARE(Overview()->GetHighlightedRow(), timeline->GetPlaybackClipIndex());
    }

private slots:
    void initTestCase()
    {
        // A global setting, fixed before the view is built so that the panel starts expanded.
        settings::sideBarTimelineExpanded = true;
        project.Build();
        tenFrames = project.Import("h264_sd_untagged.mp4"); // 10 frames at 25 fps
        broken = project.Import("garbage.mp4");
        edit = project.AddTimeline("Edit", {tenFrames, tenFrames, tenFrames, tenFrames, tenFrames});
        for (int i = 0; i < 5; ++i)
            clipIds.append(project.TimelineOf(edit)->GetMasterTrack()->GetClip(i)->GetId());
        withError = project.AddTimeline("Broken", {tenFrames, broken});
        window = std::make_unique<QWidget>();
        view = new TimelineViewWidget(project.manager.get(), nullptr, window.get());
        view->setGeometry(0, 0, 260, 400);
        window->resize(260, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Show(edit);
    }
    void cleanupTestCase()
    {
        window.reset();
        project.TearDown();
    }

    void highlight_moves_once_per_clip()
    {
        Timeline* timeline = Show(edit);
        // Clips are 10 frames long, so frame 25 falls in row 2 (frames 20 to 29), and frame 30 is
        // the first of row 3.
        GoTo(timeline, 25);
        QCOMPARE(Overview()->GetHighlightedRow(), 2);
        QCOMPARE(List()->item(2)->foreground().color(), QColor(Qt::white));
        // Changing an item's colour emits dataChanged, so the count shows whether rows were
        // touched. Frame 28 is still in row 2 and must add nothing.
        QSignalSpy repaints(List()->model(), &QAbstractItemModel::dataChanged);
        GoTo(timeline, 28);
        QCOMPARE(repaints.count(), 0);
        GoTo(timeline, 30);
        QCOMPARE(Overview()->GetHighlightedRow(), 3);
        // One move may emit several changes, so the count is remembered and compared instead of
        // being set to a fixed number.
        const int once = int(repaints.count());
        QVERIFY(once > 0);
        GoTo(timeline, 31);
        QCOMPARE(repaints.count(), once);
        QCOMPARE(List()->item(3)->foreground().color(), QColor(Qt::white));
        QCOMPARE(List()->item(2)->foreground().color(), List()->palette().color(QPalette::Text));

        // A frame of another output does not move it.
        Overview()->UpdateHighlightedSource(timeline->GetOutputId() + 1);
        QCOMPARE(Overview()->GetHighlightedRow(), 3);
        project.Av()->SetPlaybackTime(0);
    }

    void red_rows_without_the_highlight()
    {
        Timeline* timeline = Show(withError);
        QVERIFY(List()->item(1)->data(TimelineOverviewListWidget::ClipSourceErrorRole).toBool());
        // With the setting off the row is still tracked, but row 0 keeps the normal text colour.
        // Row 1 stays red because its source has an error, which does not depend on the setting.
        settings::highlightCurrentSourceInTimelinePanel = false;
        Overview()->RefreshHighlightedSource();
        QCOMPARE(Overview()->GetHighlightedRow(), timeline->GetPlaybackClipIndex());
        QCOMPARE(List()->item(0)->foreground().color(), List()->palette().color(QPalette::Text));
        QCOMPARE(List()->item(1)->foreground().color(), QColor(Qt::red));
        settings::highlightCurrentSourceInTimelinePanel = true;
        Overview()->RefreshHighlightedSource();
    }

    void sources_tab_comes_back_current_only_if_it_was()
    {
        Show(edit);
        QVERIFY(Tabs()->isTabVisible(0));
        // Tab 0 is Sources and tab 1 is Properties. A source timeline hides tab 0, so Properties
        // becomes current either way; the view has to remember which tab the user had left.
        Tabs()->setCurrentIndex(1);
        Show(tenFrames);
        QVERIFY(!Tabs()->isTabVisible(0));
        QVERIFY(!Tabs()->tabBar()->isVisible());
        QVERIFY(view->GetTitleText().contains(QStringLiteral("H264_SD_UNTAGGED.MP4")));
        Show(edit);
        QVERIFY(Tabs()->isTabVisible(0));
        QCOMPARE(Tabs()->currentIndex(), 1);
        // The other half: Sources was current when it was hidden, so it must be current again on
        // return.
        Tabs()->setCurrentIndex(0);
        Show(tenFrames);
        Show(edit);
        QCOMPARE(Tabs()->currentIndex(), 0);
        QVERIFY(view->GetTitleText().contains(QStringLiteral(">EDIT<")));
    }

    // Through the pointer: real enter and leave events show and hide the
    // buttons over the clip list, never over Properties.
    void properties_hide_the_header_buttons()
    {
        Show(edit);
        Tabs()->setCurrentIndex(0);
        window->setFocus(); // nothing pins the buttons
        FlatButton* first = view->GetHeaderButtons().first();
        const QPoint inside = view->mapToGlobal(view->rect().center());
        const QPoint outside = window->geometry().bottomRight() + QPoint(50, 50);
        // The offscreen platform tracks the window under the pointer from
        // its own moves only: enter once, so the move out is a leave.
        QCursor::setPos(inside);
        QTRY_VERIFY(view->underMouse());
        QCursor::setPos(outside);
        QTRY_VERIFY(!view->underMouse());
        QVERIFY(!first->isVisible());
        QCursor::setPos(inside);
        QTRY_VERIFY(view->underMouse());
        QVERIFY(first->isVisible());

        // The pointer has not moved, so the tab change alone has to hide the buttons.
        Tabs()->setCurrentIndex(1);
        QVERIFY(!first->isVisible());
        QCursor::setPos(outside);
        QTRY_VERIFY(!view->underMouse());
        // A fresh enter must not bring them back while Properties is current.
        QCursor::setPos(inside);
        QTRY_VERIFY(view->underMouse());
        QVERIFY(!first->isVisible());

        // Back on Sources under the pointer: shown at once; gone on leaving.
        Tabs()->setCurrentIndex(0);
        QVERIFY(first->isVisible());
        QCursor::setPos(outside);
        QTRY_VERIFY(!view->underMouse());
        QVERIFY(!first->isVisible());
    }

    void one_click_one_operation_data()
    {
        QTest::addColumn<bool>("listFocused");
        QTest::addColumn<bool>("throughWindow");
        QTest::newRow("list without focus") << false << false;
        QTest::newRow("list focused") << true << false;
        // As the system delivers it: to the widget under the pointer.
        QTest::newRow("list without focus, through the window") << false << true;
        QTest::newRow("list focused, through the window") << true << true;
    }
    void one_click_one_operation()
    {
        QFETCH(bool, listFocused);
        QFETCH(bool, throughWindow);
        Show(edit);
        // The previous data row has already moved a clip, so each row starts again from the
        // original order.
        project.manager->SetClipOrder(project.TimelineOf(edit), clipIds);
        Tabs()->setCurrentIndex(0);
        List()->clearSelection();
        List()->item(3)->setSelected(true);
        if (listFocused) {
            List()->setFocus();
            QTRY_VERIFY(List()->hasFocus());
        } else {
            window->setFocus();
        }
        FlatButton* moveUp = view->GetHeaderButtons().first();
        // Shown directly, so the click does not depend on an enter event having come first.
        view->SetHeaderButtonsVisible(true);
        QVERIFY(moveUp->isVisible());
        const QPoint center = moveUp->rect().center();
        QCursor::setPos(moveUp->mapToGlobal(center));
        if (throughWindow)
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, moveUp->mapTo(window.get(), center));
        else
            QTest::mouseClick(moveUp, Qt::LeftButton, {}, center);
        // Clip 3 moved up once. If the click ran the operation twice, the result would be {0, 3,
        // 1, 2, 4}.
        QCOMPARE(Order(), (QList<int>{0, 1, 3, 2, 4}));
    }

    void collapsing_stores_the_state()
    {
        view->SetExpanded(false);
        QVERIFY(!settings::sideBarTimelineExpanded);
        QVERIFY(!view->GetTimelinePanel()->isVisible());
        // Expanding again also leaves the global setting as initTestCase set it.
        view->SetExpanded(true);
        QVERIFY(settings::sideBarTimelineExpanded);
        QVERIFY(view->GetTimelinePanel()->isVisible());
    }
};

QTEST_MAIN(TestTimelinePanels)
#include "tst_timelinepanels.moc"
