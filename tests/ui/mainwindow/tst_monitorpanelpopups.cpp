// lmv-test-needs: display media
// The monitor panel's pop-ups and hosted dialogs: what go-to-frame opens and
// seeks to with a frame offset, the pop-ups centred on the panel, keys typed
// into them,.
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/GoToFrameWidget.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/dialogs/HudOptionsWidget.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/TimeControlFrameOffsetOverrideWidget.h"
#include "ui/viewer/ViewerWidget.h"

#include "TestSupport.h"

#include <QLineEdit>
#include <QSpinBox>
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
};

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
        const QByteArray dir = qgetenv("LMV_TEST_SCREENSHOTS");
        if (!dir.isEmpty())
            p.window->grab().save(QString::fromLocal8Bit(dir) + "/panel-hud.png");
        hud->close();
    }
};

QTEST_MAIN(TestMonitorPanelPopUps)
#include "tst_monitorpanelpopups.moc"
