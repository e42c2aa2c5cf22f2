// lmv-test-needs: display
// The side bar: the view order on a first start, reordering by dragging a
// header (a real drag under X), what is refused, keeping one view open, the
// filler and the header menu.

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "ui/sidebar/ProjectViewWidget.h"
#include "ui/sidebar/SideBarWidget.h"
#include "ui/sidebar/TimelineViewWidget.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Sends a synthesized drag enter, move and drop of the payload at the point;
// whether the side bar accepted the enter.
bool DropAt(QWidget* target, const QByteArray& payload, const QPoint& at)
{
    QMimeData mime;
    mime.setData(SideBarWidget::viewMimeType, payload);
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted();
}

} // namespace

class TestSideBarWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<KeyBindingManager> keyBindings;
    std::unique_ptr<SideBarWidget> sideBar;

    QSplitter* Splitter() const { return sideBar->GetSplitter(); }
    QPoint HeaderCenter(SideBarViewWidget* view) const { return view->GetHeaderRect().center(); }

    // Presses on the header and moves by `distance`; `during` runs while the
    // drag (if any) is in progress, then Escape ends it.
    bool DragHeader(SideBarViewWidget* view, int distance, const std::function<void()>& during)
    {
        bool dragged = false;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, sideBar.get(), [&] {
            dragged = true;
            during();
            QTest::keyClick(sideBar.get(), Qt::Key_Escape);
        });
        timer.start(0);
        const QPoint at = HeaderCenter(view);
        QTest::mousePress(sideBar.get(), Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, distance)), sideBar->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sideBar.get(), &move); // a drag runs here until Escape
        timer.stop();
        QTest::mouseRelease(sideBar.get(), Qt::LeftButton, {}, at + QPoint(0, distance));
        QCoreApplication::processEvents();
        return dragged;
    }

private slots:
    void init()
    {
        settings::sideBarOrder.clear();
        settings::sideBarViewState.clear();
        settings::sideBarLeft = true;
        settings::sideBarProjectExpanded = true;
        settings::sideBarTimelineExpanded = true;
        manager = std::make_unique<ProjectManager>();
        manager->AdoptProjectForTesting(new Project);
        keyBindings = std::make_unique<KeyBindingManager>();
        sideBar = std::make_unique<SideBarWidget>(manager.get(), keyBindings.get());
        sideBar->resize(260, 600);
        sideBar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sideBar.get()));
        // As with a primary timeline: both views show.
        sideBar->OnPrimaryTimelineChanged(nullptr, false);
        QVERIFY(sideBar->GetTimelineView()->isVisible());
        // The cases read geometry: wait until the splitter has made room for
        // the newly shown view.
        QTRY_VERIFY(sideBar->rect().contains(sideBar->GetTimelineView()->geometry()));
    }
    void cleanup()
    {
        sideBar.reset();
        manager->GetAvManager()->ShutdownAll();
        manager.reset();
    }

    void first_start_keeps_the_default_order()
    {
        QCOMPARE(Splitter()->widget(0), sideBar->GetProjectView());
        QCOMPARE(Splitter()->widget(1), sideBar->GetTimelineView());
        sideBar->SaveState();
        QCOMPARE(settings::sideBarOrder, (QStringList{"0", "1"}));
    }

    void dragging_a_header_reorders()
    {
        TimelineViewWidget* timeline = sideBar->GetTimelineView();
        const QPoint onProject = sideBar->GetProjectView()->geometry().center();
        const bool dragged = DragHeader(timeline, 40, [&] {
            // Over itself: no highlight; a wrong payload is never taken.
            QVERIFY(DropAt(sideBar.get(), QByteArray(1, char(1)), timeline->geometry().center()));
            QCOMPARE(Splitter()->widget(0), sideBar->GetProjectView());
            QVERIFY(!DropAt(sideBar.get(), QByteArray(2, char(1)), onProject));
            QCOMPARE(Splitter()->widget(0), sideBar->GetProjectView());
            QVERIFY(DropAt(sideBar.get(), QByteArray(1, char(1)), onProject));
        });
        QVERIFY(dragged);
        QCOMPARE(Splitter()->widget(0), timeline);
        QCOMPARE(sideBar->GetDropViewIndex(), -1);
        sideBar->SaveState();
        QCOMPARE(settings::sideBarOrder, (QStringList{"1", "0"}));

        // The order comes back at the next show.
        sideBar->hide();
        Splitter()->insertWidget(0, sideBar->GetProjectView());
        sideBar->show();
        QCOMPARE(Splitter()->widget(0), timeline);
    }

    void short_moves_and_foreign_drags_start_nothing()
    {
        bool ran = false;
        QVERIFY(!DragHeader(sideBar->GetTimelineView(), 2, [&] { ran = true; }));
        QVERIFY(!ran);
        // A payload from no drag of ours is refused.
        QVERIFY(!DropAt(sideBar.get(), QByteArray(1, char(1)), sideBar->GetProjectView()->geometry().center()));
        QCOMPARE(Splitter()->widget(0), sideBar->GetProjectView());
    }

    void one_view_stays_open_and_the_filler()
    {
        ProjectViewWidget* project = sideBar->GetProjectView();
        TimelineViewWidget* timeline = sideBar->GetTimelineView();
        QVERIFY(!sideBar->GetFiller()->isVisible());
        timeline->SetExpanded(false);
        QVERIFY(!sideBar->GetFiller()->isVisible());
        project->SetExpanded(false);
        QVERIFY(timeline->IsExpanded());
        QVERIFY(!sideBar->GetFiller()->isVisible());
        // With the timeline view hidden, a collapsed project view leaves the
        // free height to the filler.
        sideBar->OnPrimaryTimelineChanged(nullptr, true);
        QVERIFY(!timeline->isVisible());
        project->SetExpanded(false);
        QVERIFY(sideBar->GetFiller()->isVisible());
        project->SetExpanded(true);
        QVERIFY(!sideBar->GetFiller()->isVisible());
    }

    void double_click_toggles_a_header()
    {
        // Through the window, as the system delivers it: press, release,
        // double-click, release, each reaching the side bar through the view
        // under the pointer. (QTest's widget overload sends the double-click
        // alone, without the press that picks the header.)
        ProjectViewWidget* project = sideBar->GetProjectView();
        TimelineViewWidget* timeline = sideBar->GetTimelineView();
        QWindow* window = sideBar->windowHandle();
        QTest::mouseDClick(window, Qt::LeftButton, {}, HeaderCenter(project));
        QVERIFY(!project->IsExpanded());
        QVERIFY(timeline->IsExpanded());
        QTest::mouseDClick(window, Qt::LeftButton, {}, HeaderCenter(project));
        QVERIFY(project->IsExpanded());
        QTest::mouseDClick(window, Qt::LeftButton, {}, HeaderCenter(timeline));
        QVERIFY(!timeline->IsExpanded());
        QTRY_COMPARE(timeline->height(), SideBarViewWidget::headerHeight);
        // Below the headers nothing toggles.
        QTest::mouseDClick(window, Qt::LeftButton, {}, HeaderCenter(project) + QPoint(0, 60));
        QVERIFY(project->IsExpanded());
        QVERIFY(!timeline->IsExpanded());
    }

    void header_menu()
    {
        QSignalSpy move(sideBar.get(), &SideBarWidget::MoveSideBarRequested);
        QSignalSpy hide(sideBar.get(), &SideBarWidget::SideBarVisibilityChangeRequested);
        QStringList texts;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions())
                texts << action->text();
            menu->actions().first()->trigger();
            menu->close();
        });
        sideBar->ShowContextMenu(HeaderCenter(sideBar->GetProjectView()));
        QCOMPARE(texts, (QStringList{"Move Side Bar Right", "", "Hide Side Bar"}));
        QCOMPARE(move.count(), 1);
        QCOMPARE(move.at(0).at(0).toBool(), false);
        QCOMPARE(hide.count(), 0);

        // Below the headers: no menu.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (QApplication::activePopupWidget()) {
                opened = true;
                QApplication::activePopupWidget()->close();
            }
        });
        sideBar->ShowContextMenu(sideBar->GetProjectView()->geometry().center() + QPoint(0, 30));
        QVERIFY(!opened);
    }
};

QTEST_MAIN(TestSideBarWidget)
#include "tst_sidebarwidget.moc"
