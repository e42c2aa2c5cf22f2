// The viewer overlay's state: the A/B wipe (snapping, angles, hits, the
// fraction kept across resizes), the drawable toggle, the labels and the
// default overlay file.
#include "app/AppPaths.h"
#include "app/Settings.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/OverlayFile.h"
#include "ui/viewer/ViewerOverlay.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Exercises ViewerOverlay's own state without an engine: the position, angle, hit areas and mask
// of the wipe, then the choice of drawable, the compositions built from it, and the viewport
// labels. Each test gets a new 400 x 300 overlay with the wipe enabled, so its centre is (200,
// 150). Results are read through getters and signal spies, and in one place from a painted pixel.
// The drawable tests also read and write settings and UiGlobals, which outlive the overlay.
class TestViewerOverlayState : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::wipeSnapEnabled = true;
        settings::wipeSnapGuidesEnabled = true;
        settings::hardwareRenderingEnabled = false;
        overlay = std::make_unique<ViewerOverlay>(nullptr);
        overlay->resize(400, 300);
        overlay->SetImageDisplayGeometry(400, 300, 300, 0);
        overlay->SetWipeEnabled(true);
    }
    void cleanup() { overlay.reset(); }

    void constructionWritesTheDefaultOverlay()
    {
        // Constructing the overlay in init() has already written the file, recorded its path and
        // selected it as the custom overlay.
        const QString expected = GetOverlayDirPath() + QStringLiteral("/Default.overlay");
        QCOMPARE(UiGlobals::defaultOverlayFilePath, expected);
        QVERIFY(QFileInfo(expected).isFile());
        QCOMPARE(settings::viewerOverlayCustomPath, expected);
        UiGlobals::customOverlayComposition = OverlayComposition();
        // The record is made different first, so the comparison below can succeed only if reading
        // the file really replaced it with the defaults.
        UiGlobals::customOverlayComposition.name = QStringLiteral("changed");
        QVERIFY(UiGlobals::ReadCustomOverlayFile(expected));
        QVERIFY(UiGlobals::customOverlayComposition == OverlayComposition());
    }

    // The centre is x = 200. A distance of 9.9 snaps and one of exactly 10 does not, so the limit
    // is exclusive. 500 is held at the right edge, 400.
    void positionSnapsWithinTenPixels_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expectedX");
        QTest::addColumn<bool>("snapped");
        QTest::newRow("7 px right") << 207.0 << 200.0 << true;
        QTest::newRow("9.9 px left") << 190.1 << 200.0 << true;
        QTest::newRow("10 px right") << 210.0 << 210.0 << false;
        QTest::newRow("past the edge") << 500.0 << 400.0 << false;
    }
    void positionSnapsWithinTenPixels()
    {
        QFETCH(double, x);
        QFETCH(double, expectedX);
        QFETCH(bool, snapped);
        overlay->SetWipeDragging(true);
        QSignalSpy moved(overlay.get(), &ViewerOverlay::WipePositionChanged);
        // y = 40 is far from the centre at 150, so x alone can snap. One signal is expected
        // whether the position is snapped, held at the edge or taken as given.
        overlay->SetWipePosition(QPointF(x, 40.0), true);
        QCOMPARE(overlay->WipePosition(), QPointF(expectedX, 40.0));
        QCOMPARE(overlay->IsWipeXSnapped(), snapped);
        QVERIFY(!overlay->IsWipeYSnapped());
        QCOMPARE(moved.size(), 1);

        // The vertical guide shows (cyan) only while snapped.
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        overlay->Paint(&painter);
        painter.end();
        // The sampled pixel is on the centre column, well below the wipe position at y = 40. In
        // the rows that do not snap, the wipe sits at 210 and 400, away from this column.
        QCOMPARE(image.pixelColor(200, 250) == QColor(Qt::cyan), snapped);

        // Without snapping asked, nothing snaps.
        overlay->SetWipePosition(QPointF(207.0, 147.0), false);
        QCOMPARE(overlay->WipePosition(), QPointF(207.0, 147.0));
        QVERIFY(!overlay->IsWipeXSnapped() && !overlay->IsWipeYSnapped());
    }

    // Angles are brought into the range from 0 up to but not including 360 before snapping: -93
    // becomes 267 and snaps to 270, 3 degrees away, while -95 becomes 265 and stays, 5 degrees
    // away. The first flag covers 0 and 180, the second 90 and 270. The flags record that snapping
    // took place, not which angle resulted, so 720 without snapping gives 0 with both flags false.
    void anglesAreNormalisedAndSnapped_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("snap");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("snapped0");
        QTest::addColumn<bool>("snapped90");
        QTest::newRow("357 snaps to 0") << 357.0 << true << 0.0 << true << false;
        QTest::newRow("-30 is 330") << -30.0 << true << 330.0 << false << false;
        QTest::newRow("-30 no snap") << -30.0 << false << 330.0 << false << false;
        QTest::newRow("92 snaps to 90") << 92.0 << true << 90.0 << false << true;
        QTest::newRow("183 snaps to 180") << 183.0 << true << 180.0 << true << false;
        QTest::newRow("-93 snaps to 270") << -93.0 << true << 270.0 << false << true;
        QTest::newRow("-95 is 265") << -95.0 << true << 265.0 << false << false;
        QTest::newRow("720 is 0") << 720.0 << false << 0.0 << false << false;
        QTest::newRow("357 without snap") << 357.0 << false << 357.0 << false << false;
    }
    void anglesAreNormalisedAndSnapped()
    {
        QFETCH(double, angle);
        QFETCH(bool, snap);
        QFETCH(double, expected);
        QFETCH(bool, snapped0);
        QFETCH(bool, snapped90);
        overlay->SetWipeAngle(angle, snap);
        QCOMPARE(overlay->WipeAngle(), expected);
        QCOMPARE(overlay->IsWipeAngleSnapped0(), snapped0);
        QCOMPARE(overlay->IsWipeAngleSnapped90(), snapped90);
    }

    void lineHitsAllAroundTheLine()
    {
        overlay->SetWipePosition(QPointF(200.0, 150.0), false);
        // Horizontal line: points just above and below it, on both sides.
        overlay->SetWipeAngle(90.0, false);
        // An angle of 90 is the horizontal line y = 150. A point 2 pixels off still hits, while
        // the points 10 pixels off in the next loop miss.
        for (const QPointF p : {QPointF(100, 149), QPointF(100, 151), QPointF(300, 149), QPointF(300, 151),
                                QPointF(20, 150), QPointF(390, 150), QPointF(100, 148)})
            QVERIFY2(overlay->WipeLineHit(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPointF p : {QPointF(200, 100), QPointF(100, 140), QPointF(300, 160)})
            QVERIFY(!overlay->WipeLineHit(p));
        // Vertical line and a slanted one.
        overlay->SetWipeAngle(0.0, false);
        for (const QPointF p : {QPointF(201, 50), QPointF(199, 50), QPointF(199, 250), QPointF(201, 250)})
            QVERIFY(overlay->WipeLineHit(p));
        QVERIFY(!overlay->WipeLineHit(QPointF(300, 150)));
        overlay->SetWipeEnabled(false);
        // This point is right on the vertical line, so the miss comes from the wipe being switched
        // off.
        QVERIFY(!overlay->WipeLineHit(QPointF(200, 50)));
    }

    void handleHitsWithinTenPixels()
    {
        overlay->SetWipePosition(QPointF(200.0, 150.0), false);
        // The offset (6, 8) is exactly 10 pixels away and counts as a hit. (7, 8) is about 10.6
        // away and misses, although neither offset alone exceeds 10: the handle's area is round.
        QVERIFY(overlay->WipeHandleHit(QPointF(206, 158)));
        QVERIFY(!overlay->WipeHandleHit(QPointF(207, 158)));
    }

    void rotatingPutsTheLineThroughThePoint()
    {
        overlay->SetWipePosition(QPointF(200.0, 150.0), false);
        overlay->RotateWipeTowards(QPointF(300.0, 250.0), false);
        // The point is 100 right and 100 down from the position, so the line slopes from top left
        // to bottom right. With 0 as vertical and 90 as horizontal, that slope is 315.
        QCOMPARE(overlay->WipeAngle(), 315.0);
        QVERIFY(overlay->WipeLineHit(QPointF(300.0, 250.0)));
        // Dragging on along the line changes nothing; the other half too.
        overlay->RotateWipeTowards(QPointF(250.0, 200.0), false);
        QCOMPARE(overlay->WipeAngle(), 315.0);
        // This point is on the opposite half of the same line. The angle must stay at 315 and not
        // flip to 135 when a drag passes through the centre.
        overlay->RotateWipeTowards(QPointF(100.0, 50.0), false);
        QCOMPARE(overlay->WipeAngle(), 315.0);
        // Close to vertical it snaps.
        overlay->RotateWipeTowards(QPointF(203.0, 50.0), true);
        QCOMPARE(overlay->WipeAngle(), 0.0);
    }

    void fractionIsKeptAcrossResizes()
    {
        overlay->SetWipePosition(QPointF(100.0, 75.0), false);
        QCOMPARE(overlay->WipeRelativePosition(), QPointF(0.25, 0.25));
        // The OpenGL renderer's geometry: the image area between time bars.
        overlay->resize(800, 600);
        QSignalSpy moved(overlay.get(), &ViewerOverlay::WipePositionChanged);
        overlay->SetImageDisplayGeometry(800, 600, 500, 20);
        // The fraction is taken within the image area, not the whole widget: 0.25 * 800 = 200
        // across and 20 + 0.25 * 500 = 145 down. The reset below goes to that area's centre, 20 +
        // 250 = 270 down.
        QCOMPARE(overlay->WipePosition(), QPointF(200.0, 145.0));
        QCOMPARE(moved.size(), 1);
        overlay->ResetWipe();
        QCOMPARE(overlay->WipePosition(), QPointF(400.0, 270.0));

        // The software renderer: the widget's own size.
        overlay->SetWipePosition(QPointF(200.0, 170.0), false);
        // Qt holds back resize events for a hidden widget, so it must be visible for the next
        // resize() to take effect at once.
        overlay->show();
        overlay->resize(1000, 400);
        QCOMPARE(overlay->WipePosition(), QPointF(250.0, 120.0));
    }

    void maskCoversTheASide()
    {
        QSignalSpy masks(overlay.get(), &ViewerOverlay::WipeMaskChanged);
        overlay->SetWipePosition(QPointF(150.0, 150.0), false);
        QVERIFY(!masks.isEmpty());
        // A move may send more than one mask, so the latest is the one examined. With the line at
        // x = 150, side A is on the left: 100 is covered and 200 is not.
        const QPolygonF mask = masks.last().at(0).value<QPolygonF>();
        QVERIFY(mask.containsPoint(QPointF(100, 150), Qt::OddEvenFill));
        QVERIFY(!mask.containsPoint(QPointF(200, 150), Qt::OddEvenFill));
        overlay->SetWipeEnabled(false);
        // Switching the wipe off sends an empty polygon, which tells receivers to drop the mask.
        QVERIFY(masks.last().at(0).value<QPolygonF>().isEmpty());
    }

    void toggleWithStoredNineShowsSafeArea()
    {
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::None);
        // Written after None is selected and just before the toggle, so that the toggle is sure to
        // find 9. It is not restored as it stands: safe area is shown instead, and the setting is
        // rewritten to 1.
        settings::lastOverlayDrawable = 9;
        QSignalSpy changed(overlay.get(), &ViewerOverlay::OverlayDrawableChanged);
        overlay->ToggleOverlay();
        QCOMPARE(overlay->GetOverlayDrawable(), ViewerOverlayDrawable::SafeArea);
        QCOMPARE(settings::lastOverlayDrawable, 1);
        QVERIFY(UiGlobals::activeOverlayComposition.sa_enabled);

        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Grid);
        QCOMPARE(settings::lastOverlayDrawable, 3);
        // Choosing a drawable replaces the previous one; the two are not combined.
        QVERIFY(!overlay->IsSafeAreaEnabled() && overlay->IsGridEnabled());
        overlay->ToggleOverlay();
        QCOMPARE(overlay->GetOverlayDrawable(), ViewerOverlayDrawable::None);
        // Switching off leaves the remembered drawable at 3, which is how the next toggle brings
        // the grid back.
        QCOMPARE(settings::lastOverlayDrawable, 3);
        overlay->ToggleOverlay();
        QCOMPARE(overlay->GetOverlayDrawable(), ViewerOverlayDrawable::Grid);
        // The four changes are safe area, grid, none and grid again. The spy was created after the
        // first selection of None, so that one is not counted.
        QCOMPARE(changed.size(), 4);
    }

    void builtInCompositionsFollowTheLineColour()
    {
        settings::viewerOverlayLineColor = QColor(10, 20, 30);
        settings::viewerOverlayLineColor.setAlphaF(0.29f);
        settings::viewerOverlayGridRows = 4;
        settings::viewerOverlayGridColumns = 6;
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Grid);
        // A reference, not a copy, so the comparison after switching to Custom sees the new
        // contents.
        const OverlayComposition& active = UiGlobals::activeOverlayComposition;
        QVERIFY(active.gd_enabled && active.bd_enabled && !active.ds_enabled);
        // The line colour's alpha of 0.29 must round to 29 percent, for the grid and the border
        // alike.
        QCOMPARE(active.gd_opacity, 29);
        QCOMPARE(active.bd_opacity, 29);
        QCOMPARE(active.gd_rows, 4);
        QCOMPARE(active.gd_columns, 6);

        // The custom drawable copies the custom record.
        UiGlobals::customOverlayComposition = OverlayComposition();
        UiGlobals::customOverlayComposition.name = QStringLiteral("custom");
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Custom);
        QVERIFY(active == UiGlobals::customOverlayComposition);
        // init() does not reset the line colour, so it is put back here.
        settings::viewerOverlayLineColor = QColor(Qt::white);
    }

    void labelsChangeOnlyWithTheirRectangle()
    {
        QSignalSpy repaint(overlay.get(), &ViewerOverlay::UpdateRequested);
        overlay->SetViewportLabel(2, QRect(1, 1, 100, 100), QString(), true, false, QString());
        // The empty text was replaced by the letter C for index 2.
        QCOMPARE(overlay->GetViewportLabels().at(2).text, QStringLiteral("C"));
        QCOMPARE(repaint.size(), 1);
        overlay->SetViewportLabel(2, QRect(1, 1, 100, 100), QStringLiteral("A / B"), false, false, QString());
        // The rectangle is the same as before, so the new text is dropped and no repaint is
        // requested.
        QCOMPARE(overlay->GetViewportLabels().at(2).text, QStringLiteral("C"));
        overlay->SetViewportLabel(4, QRect(1, 1, 10, 10), QString(), false, false, QString());
        // The call for index 4 asks for nothing either, although it brings a new rectangle.
        QCOMPARE(repaint.size(), 1);
        overlay->ClearViewportLabels();
        QCOMPARE(repaint.size(), 2);
        overlay->ClearViewportLabels();
        // Clearing labels that are already clear requests no repaint.
        QCOMPARE(repaint.size(), 2);
        QVERIFY(!overlay->GetViewportLabels().at(2).rect.isValid());
    }

private:
    std::unique_ptr<ViewerOverlay> overlay;
};

QTEST_MAIN(TestViewerOverlayState)
#include "tst_vieweroverlaystate.moc"
