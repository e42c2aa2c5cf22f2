// lmv-test-needs: display
// The preferences window at the size the main window gives it (its minimum
// size hint): every page's controls lie inside the visible page, none is
// squeezed below its own minimum, and each page-list row shows its page.
#include "PreferencesFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>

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
};

QTEST_MAIN(TestPreferencesLayout)
#include "tst_preferenceslayout.moc"
