// The overlay options pop-up: grid size range, opacity shown from the line
// colour's alpha, the colour dialog's live changes and cancel, and the
// requests it sends.
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/viewer/ViewerOverlayOptionsWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Drives a real ViewerOverlayOptionsWidget through its named child boxes and checks both ends:
// what lands in the global settings and how many repaint requests leave the widget. The settings
// are shared by the whole program, so init() puts them back before each test, and a test changes
// what it needs before it builds its own widget. Spin box and line edit signals that normally come
// from a user are emitted by hand. The colour test works on the live dialog that the widget opens,
// found through OpenColorDialog().
class TestViewerOverlayOptionsWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again before each data row, so the alpha
    // set by one opacity row does not reach the next.
    void init()
    {
        settings::viewerOverlayGridRows = 3;
        settings::viewerOverlayGridColumns = 3;
        settings::viewerOverlayLineColor = QColor(Qt::white);
        settings::viewerOverlayImagePath.clear();
        settings::viewerOverlayImageTop = 0;
        settings::viewerOverlayImageLeft = 0;
        settings::viewerOverlayImageOpacity = 100;
    }

    void rowsAndColumnsOutsideTwoToTenAreIgnored()
    {
        ViewerOverlayOptionsWidget widget;
        widget.show();
        QSignalSpy repaint(&widget, &ViewerOverlayOptionsWidget::OverlayRepaintRequested);
        // 1 and 11 sit directly beside the accepted range, 0 and -4 well below it. Calling the
        // setters directly keeps the check independent of any limits the spin boxes have
        // themselves.
        for (int value : {1, 11, 0, -4}) {
            widget.SetGridRows(value);
            widget.SetGridColumns(value);
        }
        QCOMPARE(settings::viewerOverlayGridRows, 3);
        QCOMPARE(settings::viewerOverlayGridColumns, 3);
        // A rejected value must not ask for a repaint either. The count is still zero here, so the
        // two requests counted below belong to the two accepted edits.
        QCOMPARE(repaint.size(), 0);
        // 10 and 2 are the ends of the range, which shows that both bounds are inclusive.
        widget.findChild<QSpinBox*>(QStringLiteral("gridRows"))->setValue(10);
        widget.findChild<QSpinBox*>(QStringLiteral("gridColumns"))->setValue(2);
        QCOMPARE(settings::viewerOverlayGridRows, 10);
        QCOMPARE(settings::viewerOverlayGridColumns, 2);
        QCOMPARE(repaint.size(), 2);
        QCOMPARE(widget.findChild<QSpinBox*>(QStringLiteral("gridRows"))->value(), 10);
    }

    // A row fills one of the two alpha columns and puts a negative number in the other; the test
    // picks setAlpha() or setAlphaF() by the sign of alpha8. 128 of 255 is 50.2 percent and shows
    // as 50.
    void opacityShowsTheAlphaInPercent_data()
    {
        QTest::addColumn<int>("alpha8");
        QTest::addColumn<double>("alphaF");
        QTest::addColumn<int>("shown");
        QTest::newRow("alpha 128") << 128 << -1.0 << 50;
        QTest::newRow("opaque") << 255 << -1.0 << 100;
        // QColor keeps alpha in 16 bits, so 0.29 becomes 19005 of 65535, or 28.9998 percent. The
        // box must round, since cutting off the fraction would show 28. In the same way 0.01 is
        // kept as 655, or 0.9995 percent, and would show as 0.
        QTest::newRow("0.29 stored") << -1 << 0.29 << 29;
        QTest::newRow("0.57 stored") << -1 << 0.57 << 57;
        QTest::newRow("0.01 stored") << -1 << 0.01 << 1;
    }
    void opacityShowsTheAlphaInPercent()
    {
        QFETCH(int, alpha8);
        QFETCH(double, alphaF);
        QFETCH(int, shown);
        if (alpha8 >= 0)
            settings::viewerOverlayLineColor.setAlpha(alpha8);
        else
            settings::viewerOverlayLineColor.setAlphaF(float(alphaF));
        ViewerOverlayOptionsWidget widget;
        widget.show();
        auto* opacity = widget.findChild<QSpinBox*>(QStringLiteral("lineOpacity"));
        QCOMPARE(opacity->value(), shown);
        // Finishing the edit without a change stores the same percentage.
        QSignalSpy repaint(&widget, &ViewerOverlayOptionsWidget::OverlayRepaintRequested);
        // A spin box emits this when the user presses Enter or leaves it. One repaint request is
        // expected even though the number is the same.
        emit opacity->editingFinished();
        QCOMPARE(repaint.size(), 1);
        // Hiding and showing makes the widget fill its boxes again, so the next comparison reads
        // the percentage that was stored, not the one left in the box.
        widget.hide();
        widget.show();
        QCOMPARE(opacity->value(), shown);
        // The swatch shows the colour opaque.
        QCOMPARE(widget.findChild<FlatButton*>(QStringLiteral("lineColor"))->GetColor().alpha(), 255);
    }

    void settingFiftyStoresHalfAlpha()
    {
        ViewerOverlayOptionsWidget widget;
        widget.show();
        auto* opacity = widget.findChild<QSpinBox*>(QStringLiteral("lineOpacity"));
        opacity->setValue(50);
        // setValue() does not emit editingFinished, so the end of the edit has to be signalled
        // separately.
        emit opacity->editingFinished();
        // The tolerance admits the 16-bit rounding step of about 0.000015 but not an alpha cut to
        // 8 bits: 128 / 255 is 0.50196, which is off by 0.002.
        QVERIFY(qAbs(settings::viewerOverlayLineColor.alphaF() - 0.5f) < 1e-4f);
        QCOMPARE(settings::viewerOverlayLineColor.alpha(), 128);
        // Compares red, green and blue alone, so that changing the opacity is shown to leave the
        // colour as it was.
        QCOMPARE(settings::viewerOverlayLineColor.rgb() & 0xffffff, QColor(Qt::white).rgb() & 0xffffff);
    }

    void cancellingTheColourDialogRestoresColourAndAlpha()
    {
        // An alpha of 77 is neither clear nor opaque, so losing it on the way through the dialog
        // would show in the comparisons below.
        settings::viewerOverlayLineColor = QColor(10, 200, 30, 77);
        // This has to be a copy, because the dialog's live changes write to the global itself.
        const QColor before = settings::viewerOverlayLineColor;
        ViewerOverlayOptionsWidget widget;
        widget.show();
        QSignalSpy repaint(&widget, &ViewerOverlayOptionsWidget::OverlayRepaintRequested);
        QSignalSpy again(&widget, &ViewerOverlayOptionsWidget::ShowAgainRequested);
        widget.ShowColorSelectDialog();
        // ShowColorSelectDialog() has returned while its dialog is still open, which is what lets
        // the test operate it from here.
        QColorDialog* dialog = OpenColorDialog();
        QVERIFY(dialog);
        // QColor equality includes alpha, so this also checks that the dialog was given the opaque
        // form of the colour and not the alpha of 77.
        QCOMPARE(dialog->currentColor(), QColor(10, 200, 30));
        // The overlay follows every colour, keeping the alpha.
        for (const QColor& color : {QColor(255, 0, 0), QColor(0, 0, 255)}) {
            dialog->setCurrentColor(color);
            QCOMPARE(settings::viewerOverlayLineColor.rgb() & 0xffffff, color.rgb() & 0xffffff);
            QCOMPARE(settings::viewerOverlayLineColor.alpha(), 77);
        }
        QCOMPARE(repaint.size(), 2);
        // Stands for the user's Cancel. The setting must return to the colour and alpha from
        // before the dialog, and the swatch to the opaque colour; putting them back costs a third
        // repaint request.
        dialog->reject();
        QCOMPARE(settings::viewerOverlayLineColor, before);
        QCOMPARE(widget.findChild<FlatButton*>(QStringLiteral("lineColor"))->GetColor(), QColor(10, 200, 30));
        QCOMPARE(repaint.size(), 3);
        // It asks to be shown again, once, after the dialog.
        QTRY_COMPARE(again.size(), 1);
        // The request carries a null point followed by two flags that are both true.
        QCOMPARE(again.at(0).at(0).toPoint(), QPoint());
        QVERIFY(again.at(0).at(1).toBool() && again.at(0).at(2).toBool());
    }

    void imageSettingsAndRequests()
    {
        settings::viewerOverlayImageTop = 5;
        settings::viewerOverlayImageLeft = 6;
        ViewerOverlayOptionsWidget widget;
        widget.show();
        // The spy is attached after the first show(), so requests made while the widget first
        // fills itself would not be counted; the second show() is the one under test.
        QSignalSpy repaint(&widget, &ViewerOverlayOptionsWidget::OverlayRepaintRequested);
        // Filling the top and left boxes again asks for nothing.
        widget.hide();
        widget.show();
        QCOMPARE(repaint.size(), 0);
        auto* top = widget.findChild<QSpinBox*>(QStringLiteral("imageTop"));
        auto* left = widget.findChild<QSpinBox*>(QStringLiteral("imageLeft"));
        QCOMPARE(top->value(), 5);
        QCOMPARE(left->value(), 6);
        top->setValue(40);
        left->setValue(41);
        QCOMPARE(settings::viewerOverlayImageTop, 40);
        QCOMPARE(settings::viewerOverlayImageLeft, 41);
        QCOMPARE(repaint.size(), 2);
        // The first argument tells the two kinds of change apart: false for a moved image, true
        // for a new image path, as checked further down.
        QVERIFY(!repaint.at(0).at(0).toBool());

        auto* path = widget.findChild<QLineEdit*>(QStringLiteral("imagePath"));
        path->setText(QStringLiteral("/tmp/guide.png"));
        // setText() does not emit editingFinished, so the end of the edit is signalled here. The
        // path is stored as typed, and the test creates no such file.
        emit path->editingFinished();
        QCOMPARE(settings::viewerOverlayImagePath, QStringLiteral("/tmp/guide.png"));
        QCOMPARE(repaint.size(), 3);
        QVERIFY(repaint.at(2).at(0).toBool());

        auto* opacity = widget.findChild<QSpinBox*>(QStringLiteral("imageOpacity"));
        opacity->setValue(35);
        emit opacity->editingFinished();
        QCOMPARE(settings::viewerOverlayImageOpacity, 35);
        // setValue() and editingFinished together must add one request, not two. Unlike the line
        // opacity, this percentage is stored as a whole number.
        QCOMPARE(repaint.size(), 4);
    }

private:
    // Finds the colour dialog among the application's top-level widgets, since the test has no
    // pointer to it. The visibility check passes over a dialog that is closed but not yet deleted.
    // Returns null when none is open, so callers must check before using it.
    static QColorDialog* OpenColorDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QColorDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

QTEST_MAIN(TestViewerOverlayOptionsWidget)
#include "tst_vieweroverlayoptionswidget.moc"
