// lmv-test-needs: display
// The preferences window at the size the main window gives it (its minimum
// size hint): every page's controls lie inside the visible page, none is
// squeezed below its own minimum, and each page-list row shows its page;
// each page scrolls on its own, opens at its top and is only as tall as it is.
#include "PreferencesFixture.h"

#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>

class TestPreferencesLayout : public QObject
{
    Q_OBJECT

private slots:
    void pagesFitAtMinimumSize()
    {
        PreferencesFixture f;
        PreferencesDialog* dialog = f.Dialog();
        dialog->resize(dialog->minimumSizeHint());
        f.Show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        auto* list = f.Find<QListWidget>("menuListWdg");
        auto* stack = f.Find<QStackedWidget>("preferencesStackedWdg");
        QCOMPARE(list->count(), 7);
        // Start away from row 0, so every click changes the page.
        list->setCurrentRow(6);
        for (int row = 0; row < list->count(); ++row) {
            const QRect itemRect = list->visualItemRect(list->item(row));
            QVERIFY2(list->viewport()->rect().contains(itemRect), qPrintable(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7").arg(list->item(row)->text()).arg(itemRect.x()).arg(itemRect.y()).arg(itemRect.width()).arg(itemRect.height()).arg(list->viewport()->width()).arg(list->viewport()->height())));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
            QCOMPARE(stack->currentIndex(), row);
            QWidget* page = stack->currentWidget();
            QVERIFY(page->isVisible());

            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(page) || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                const QRect inStack(w->mapTo(stack, QPoint(0, 0)), w->size());
                const QString what = QStringLiteral("%1 / %2 %3").arg(list->item(row)->text(),
                                                                      QString::fromLatin1(w->metaObject()->className()),
                                                                      w->objectName());
                QVERIFY2(stack->rect().contains(inStack), qPrintable(what));
                const QSize least = w->minimumSizeHint();
                if (least.isValid() && !qobject_cast<QLabel*>(w)) {
                    QVERIFY2(w->width() >= least.width() && w->height() >= least.height(), qPrintable(what));
                }
            }
            if (const QByteArray dir = qgetenv("LMV_TEST_SCREENSHOTS"); !dir.isEmpty())
                dialog->grab().save(QStringLiteral("%1/preferences-%2.png").arg(QString::fromLocal8Bit(dir)).arg(row));
        }
        for (const char* button : {"okButton", "cancelButton"}) {
            QWidget* w = f.Find(button);
            QVERIFY(dialog->rect().contains(QRect(w->mapTo(dialog, QPoint(0, 0)), w->size())));
        }
    }

    // Pages keep no shared scroll position and are only as tall as they are:
    // in a dialog lower than two pages but higher than a third, a page
    // switched to after scrolling another opens at its top, and the short
    // page shows no scroll bar.
    void pagesScrollOnTheirOwn()
    {
        PreferencesFixture f;
        PreferencesDialog* dialog = f.Dialog();
        f.Show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* list = f.Find<QListWidget>("menuListWdg");
        auto* stack = f.Find<QStackedWidget>("preferencesStackedWdg");
        auto* area = f.Find<QScrollArea>("pageScrollArea");
        QScrollBar* bar = area->verticalScrollBar();

        // The pages by height, tallest first.
        QList<int> rows;
        for (int row = 0; row < list->count(); ++row)
            rows.append(row);
        const auto height = [stack](int row) { return stack->widget(row)->minimumSizeHint().height(); };
        std::sort(rows.begin(), rows.end(), [&](int a, int b) { return height(a) > height(b); });
        const int tallest = rows.at(0), second = rows.at(1), shortest = rows.last();
        QVERIFY2(height(second) > height(shortest) + 40,
                 qPrintable(QStringLiteral("%1 vs %2").arg(height(second)).arg(height(shortest))));
        const int viewport = (height(second) + height(shortest)) / 2;
        dialog->resize(dialog->width(), dialog->height() - area->viewport()->height() + viewport);
        QTRY_COMPARE(area->viewport()->height(), viewport);

        list->setCurrentRow(tallest);
        QTRY_VERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        QVERIFY(bar->value() > 0);
        list->setCurrentRow(second);
        QCOMPARE(stack->currentIndex(), second);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
        // Its first group box is seen from its top.
        QWidget* first = stack->currentWidget()->layout()->itemAt(0)->widget();
        QVERIFY(first);
        QCOMPARE(first->mapTo(area->viewport(), QPoint(0, 0)).y(), first->y());
        QVERIFY(first->y() >= 0);

        list->setCurrentRow(shortest);
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(stack->height(), area->viewport()->height());
        if (const QByteArray dir = qgetenv("LMV_TEST_SCREENSHOTS"); !dir.isEmpty())
            dialog->grab().save(QStringLiteral("%1/preferences-short-page.png").arg(QString::fromLocal8Bit(dir)));

        // Back to the tallest: at its top again, with its scroll bar.
        list->setCurrentRow(tallest);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
    }

    // Fitted to a large window, the dialog shows the tallest page whole:
    // no page scrolls.
    void fittedDialogScrollsNoPage()
    {
        PreferencesFixture f;
        PreferencesDialog* dialog = f.Dialog();
        dialog->FitWithin(QSize(2000, 1400));
        f.Show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* list = f.Find<QListWidget>("menuListWdg");
        auto* area = f.Find<QScrollArea>("pageScrollArea");
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            QTest::qWait(0);
            QVERIFY2(!area->verticalScrollBar()->isVisible(), qPrintable(list->item(row)->text()));
        }
    }
};

QTEST_MAIN(TestPreferencesLayout)
#include "tst_preferenceslayout.moc"
