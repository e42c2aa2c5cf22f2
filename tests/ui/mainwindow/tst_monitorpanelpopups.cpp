// lmv-test-needs: display media
// The monitor panel's pop-ups and hosted dialogs: what go-to-frame opens and
// seeks to with a frame offset, the pop-ups centred on the panel (screen
// grabs saved to LMV_TEST_SCREENSHOTS when set), keys typed into them, and
// the Maya tools window: fed by the global bar, paused by the client API,
// raised in place, released with the panel.
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/GoToFrameWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/ViewerControlsWidget.h"
#include "ui/dialogs/HudOptionsWidget.h"
#include "ui/dialogs/MayaToolsDialog.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/TimeControlFrameOffsetOverrideWidget.h"
#include "ui/viewer/ViewerOverlayOptionsWidget.h"
#include "ui/viewer/ViewerWidget.h"

#include "TestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

struct Panel
{
    std::unique_ptr<ProjectManager> manager = std::make_unique<ProjectManager>();
    KeyBindingManager keys;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    MonitorPanel* panel = new MonitorPanel(manager.get(), &keys, window.get());

    Panel()
    {
        manager->NewProject(false);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(panel);
        window->resize(900, 640);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Panel()
    {
        window.reset();
        manager->ShutdownWorkers();
        manager.reset();
    }
    void Open(const QString& name)
    {
        manager->ImportFiles({testsupport::MediaPath(name) + QStringLiteral("@")}, QUuid(), -1, 0, 1, false,
                             QUuid(), -1, false);
        QTRY_VERIFY_WITH_TIMEOUT(manager->GetAvManager()->HasPrimaryTimelineClips(), 20000);
        QTRY_VERIFY(panel->GlobalTimeControl()->GetCurrentFrame() >= 0);
    }
    void GoTo(int frame)
    {
        panel->GlobalTimeControl()->SeekToFrame(frame, false, false);
        QTRY_COMPARE(panel->GlobalTimeControl()->GetCurrentFrame(), frame);
    }
    void SetOffset(int offset)
    {
        panel->SetTimeControlFrameOffsetOverride(offset, true);
        QTRY_COMPARE(panel->GlobalTimeControl()->GetFrameOffset(), offset);
    }
    template <typename Content> PopUpWidget* PopUpOf() const
    {
        for (PopUpWidget* p : panel->findChildren<PopUpWidget*>(Qt::FindDirectChildrenOnly))
            if (p->findChild<Content*>())
                return p;
        return nullptr;
    }
    // Where a pop-up of that size sits when centred on the panel.
    QPoint Centred(const QWidget* popUp) const
    {
        return panel->mapToGlobal(QPoint(int((panel->width() - popUp->width()) * 0.5),
                                         int((panel->height() - popUp->height()) * 0.5)));
    }
    // The screen around the window, pop-ups included (they are windows of
    // their own), saved under the name when screenshots are asked for.
    void Shoot(const QString& name, QWidget* popUp) const
    {
        const QByteArray dir = qgetenv("LMV_TEST_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(popUp));
        popUp->repaint();
        window->repaint();
        const QRect area = window->frameGeometry();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1.png").arg(name));
    }
};

// A strip's pop-up is placed with its centre on the panel's centre.
void VerifyCentredOn(const QWidget* popUp, const QWidget* panel)
{
    QVERIFY(popUp && popUp->isVisible());
    const QPoint centre = panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() / 2));
    const QPoint popUpCentre = popUp->pos() + QPoint(popUp->width() / 2, popUp->height() / 2);
    QVERIFY2((popUpCentre - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2, pop-up centre %3,%4")
                            .arg(centre.x()).arg(centre.y()).arg(popUpCentre.x()).arg(popUpCentre.y())));
}

} // namespace

class TestMonitorPanelPopUps : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings::hardwareRenderingEnabled = false; }

    void goToFrameOpensNothing()
    {
        Panel p;
        p.panel->ShowGoToFramePopUp(); // no frame yet
        QVERIFY(!p.PopUpOf<GoToFrameWidget>());
        p.Open("h264_gop24.mp4");
        p.GoTo(5);
        p.SetOffset(-10);
        p.panel->ShowGoToFramePopUp();
        QVERIFY(!p.PopUpOf<GoToFrameWidget>() || !p.PopUpOf<GoToFrameWidget>()->isVisible());
    }

    // Displayed frames carry the offset: typing 1010 with offset 1000 goes
    // to timeline frame 10.
    void goToFrameWithOffset()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.GoTo(3);
        p.SetOffset(1000);
        p.panel->ShowGoToFramePopUp();
        PopUpWidget* popUp = p.PopUpOf<GoToFrameWidget>();
        QVERIFY(popUp && popUp->isVisible());
        QCOMPARE(popUp->pos(), p.Centred(popUp));
        p.Shoot(QStringLiteral("popup-go-to-frame"), popUp);
        auto* edit = popUp->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "1010");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(p.panel->GlobalTimeControl()->GetCurrentFrame(), 10);
    }

    void centredPopUps()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.SetOffset(25);
        p.panel->ShowTimeControlFrameOffsetPopup();
        PopUpWidget* offset = p.PopUpOf<TimeControlFrameOffsetOverrideWidget>();
        QVERIFY(offset && offset->isVisible());
        QCOMPARE(offset->pos(), p.Centred(offset));
        QCOMPARE(offset->findChild<QSpinBox*>()->value(), 25);
        p.Shoot(QStringLiteral("popup-frame-offset"), offset);
        // A value typed in is applied to the timeline.
        QSpinBox* spin = offset->findChild<QSpinBox*>();
        spin->selectAll();
        QTest::keyClicks(spin, "40");
        QTest::keyClick(spin, Qt::Key_Return);
        QTRY_COMPARE(p.panel->GlobalTimeControl()->GetFrameOffset(), 40);
        offset->close();

        p.panel->ShowHudOptionsPopUp();
        PopUpWidget* hud = p.PopUpOf<HudOptionsWidget>();
        QVERIFY(hud && hud->isVisible());
        QCOMPARE(hud->pos(), p.Centred(hud));
        p.Shoot(QStringLiteral("popup-hud"), hud);
        hud->close();

        // The strips' own pop-ups, opened from the panel, centre on it too.
        PlaybackOptionsWidget* options = p.panel->PlaybackOptions();
        p.panel->ShowCustomPlaybackSpeedPopUp();
        VerifyCentredOn(options->CustomSpeedPopUp(), p.panel);
        p.Shoot(QStringLiteral("popup-speed"), options->CustomSpeedPopUp());
        options->CustomSpeedPopUp()->close();
        p.panel->ShowLoopOptionsPopUp();
        VerifyCentredOn(options->LoopOptionsPopUp(), p.panel);
        p.Shoot(QStringLiteral("popup-loop-options"), options->LoopOptionsPopUp());
        options->LoopOptionsPopUp()->close();
    }

    // The overlay options pop-up holds its title and the options panel,
    // sized to show both, whichever road opens it; the panel's own repaint
    // request still reaches the viewer.
    void overlayOptionsPopUpHoldsTheOptions()
    {
        Panel p;
        ViewerControlsWidget* controls = p.panel->ViewerControls();
        p.panel->ShowViewerOverlayOptionsPopUp();
        PopUpWidget* popUp = controls->OverlayOptionsPopUp();
        VerifyCentredOn(popUp, p.panel);
        auto* options = popUp->findChild<ViewerOverlayOptionsWidget*>();
        QVERIFY(options);
        QCOMPARE(options->parentWidget(), popUp);
        QVERIFY(options->isVisible());
        QVERIFY(options->width() >= 300);
        QVERIFY(popUp->width() >= options->sizeHint().width());
        QVERIFY(popUp->height() >= options->sizeHint().height() + 10);
        QVERIFY(options->geometry().bottom() < popUp->height());
        QVERIFY(!options->findChildren<QSpinBox*>().isEmpty());
        p.Shoot(QStringLiteral("popup-overlay-options"), popUp);
        popUp->close();

        // From the strip's own list: the same pop-up, below the strip.
        QTRY_VERIFY(popUp->IsReopenAllowed());
        controls->ShowOverlayOptionsPopUp(QPoint(0, 0), true, false);
        QVERIFY(popUp->isVisible() && options->isVisible());
        QCOMPARE(popUp->pos(), controls->mapToGlobal(QPoint(controls->width() - popUp->width() + 6,
                                                           controls->height() + 4)));
        popUp->close();
    }

    // Every road that changes the layout moves the layout box: a grid
    // request from the project (the client API's road) shows as a single
    // viewport (no row) or as the split it names.
    void layoutBoxFollowsEveryRoad()
    {
        Panel p;
        MonitorComboBox* box = p.panel->ViewerControls()->LayoutComboBox();
        // The box has no row getter: its pop-up list holds the current row
        // once opened (a press opens it, after the guard of the last one).
        const auto shownRow = [box]() -> int {
            if (box->PopUp() && !QTest::qWaitFor([box] { return box->PopUp()->IsReopenAllowed(); }, 2000))
                return -2;
            QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
            if (!box->PopUp() || !box->PopUp()->isVisible())
                return -2;
            box->PopUp()->close();
            return box->List()->currentRow();
        };
        QObject::connect(p.manager.get(), &ProjectManager::ViewerLayoutChangeRequested, p.panel,
                         &MonitorPanel::SetViewerLayout);
        // The client API's set_viewer_layout ends in this request of the
        // project manager: "single" is a 1 x 1 grid, "horizontal" 1 x 2.
        const auto request = [&](const char* name) {
            if (qstrcmp(name, "single") == 0)
                emit p.manager->ViewerLayoutChangeRequested(1, 1, 1);
            else
                emit p.manager->ViewerLayoutChangeRequested(1, 2, 1);
            return true;
        };
        p.panel->SetViewerLayoutByType(ViewerLayoutType::VSplit);
        QCOMPARE(p.panel->Viewer()->CurrentLayoutType(), ViewerLayoutType::VSplit);
        QCOMPARE(shownRow(), 2); // "V-Split"
        QVERIFY(request("single"));
        QCOMPARE(p.panel->Viewer()->CurrentLayoutType(), ViewerLayoutType::Single);
        QCOMPARE(shownRow(), -1); // no layout row for a single viewport
        QVERIFY(request("horizontal"));
        QCOMPARE(p.panel->Viewer()->CurrentLayoutType(), ViewerLayoutType::HSplit);
        QCOMPARE(shownRow(), 1);
        p.panel->SetViewerLayoutByType(ViewerLayoutType::AB);
        QCOMPARE(shownRow(), 0);
    }

    // Made on first use with the bar's position, then fed every frame
    // change and paused by a client's frame change. A second opening while
    // it shows only raises it; hidden, it opens at its saved place.
    void mayaToolsFollowTheBar()
    {
        settings::mayaSyncMultiplier = 1.0f;
        settings::mayaSyncOffset = 0;
        settings::mayaSyncFromRangeStart = false;
        settings::mayaToolsPosition = QPoint(-1, -1);
        Panel p;
        p.Open("h264_gop24.mp4");
        p.GoTo(7);
        p.SetOffset(100);
        QVERIFY(!p.panel->MayaTools());
        p.panel->ShowMayaToolsDialog();
        MayaToolsDialog* maya = p.panel->MayaTools();
        QVERIFY(maya && maya->isVisible());
        QCOMPARE(maya->parentWidget(), p.panel);
        QVERIFY2(maya->CurrentTimeText().contains("currentTime 107;"), qPrintable(maya->CurrentTimeText()));
        p.GoTo(12);
        QTRY_VERIFY(maya->CurrentTimeText().contains("currentTime 112;"));
        QVERIFY(!maya->IsSyncPaused());
        emit p.manager->ClientApiFrameChangeRequested();
        QVERIFY(maya->IsSyncPaused());

        const QPoint placed = maya->pos();
        settings::mayaToolsPosition = placed + QPoint(60, 40);
        p.panel->ShowMayaToolsDialog();
        QCOMPARE(p.panel->MayaTools(), maya);
        QVERIFY(maya->isVisible());
        QTest::qWait(0);
        QCOMPARE(maya->pos(), placed);
        maya->hide();
        p.panel->ShowMayaToolsDialog();
        QVERIFY(maya->isVisible());
        QTRY_COMPARE(maya->pos(), placed + QPoint(60, 40));
    }

    // The panel's end closes the connection to Maya at once and leaves the
    // window to the event loop.
    void mayaToolsReleasedWithThePanel()
    {
        QTcpServer fakeMaya;
        QVERIFY(fakeMaya.listen(QHostAddress::LocalHost, 0));
        settings::mayaCommandPort = fakeMaya.serverPort();
        QPointer<MayaToolsDialog> maya;
        QPointer<QTcpSocket> peer;
        {
            Panel p;
            p.panel->ShowMayaToolsDialog();
            maya = p.panel->MayaTools();
            maya->PauseSyncTemporarily(); // no text to answer while connecting
            maya->ToggleSync();
            QVERIFY(maya->IsSynced());
            QTRY_VERIFY(fakeMaya.hasPendingConnections());
            peer = fakeMaya.nextPendingConnection();
        }
        QVERIFY(maya);
        QVERIFY(!maya->parent());
        QVERIFY(!maya->IsSynced());
        QTRY_VERIFY(!maya);
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        settings::mayaCommandPort = 20240;
    }
};

QTEST_MAIN(TestMonitorPanelPopUps)
#include "tst_monitorpanelpopups.moc"
