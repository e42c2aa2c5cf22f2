// The pop-up window: its guard, closing and the owner protocol.
#include "ui/controls/PopUpWidget.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Checks the rules that a pop-up and its opener share. Showing or closing the pop-up starts a
// guard time in which IsReopenAllowed() is false, early presses outside are swallowed and an
// opener must not show it again. Once that time is over, a press outside, Escape or close() hides
// the pop-up and emits Finished once. Owner plays an opener that follows these rules, so a test
// has to wait for the guard before a press or a new opening can count.
class TestPopUpWidget : public QObject
{
    Q_OBJECT

private:
    // An owner as every owner works: create once, skip while the guard runs.
    struct Owner
    {
        QWidget window;
        PopUpWidget* popUp = nullptr;
        // Counts real openings, not calls, so a skipped Open() leaves it unchanged.
        int opened = 0;

        Owner()
        {
            window.setGeometry(100, 100, 400, 300);
            window.show();
        }

        // Returns early while the guard runs, which stops the click that has just closed the
        // pop-up from opening it again. The content is built on the first call only; later calls
        // reuse the same pop-up.
        void Open()
        {
            if (popUp && !popUp->IsReopenAllowed())
                return;
            if (!popUp) {
                popUp = new PopUpWidget(&window);
                auto* label = new QLabel(QStringLiteral("content"));
                label->setFixedSize(80, 40);
                popUp->AddWidget(label);
                popUp->RebuildLayout();
            }
            popUp->move(150, 150);
            popUp->show();
            ++opened;
        }
    };

    // A press outside the pop-up, delivered to the pop-up itself as Qt does
    // while a pop-up is open.
    static void PressOutside(PopUpWidget* popUp)
    {
        QTest::mousePress(popUp, Qt::LeftButton, {}, QPoint(-20, -20));
        QTest::mouseRelease(popUp, Qt::LeftButton, {}, QPoint(-20, -20));
    }

private slots:
    void layoutKeepsTheListOrder()
    {
        QWidget owner;
        PopUpWidget popUp(&owner);
        QCOMPARE(popUp.windowType(), Qt::Popup);
        QCOMPARE(popUp.focusPolicy(), Qt::NoFocus);
        auto* first = new QLabel(QStringLiteral("first"));
        auto* second = new QLabel(QStringLiteral("second"));
        // Adding a widget makes the pop-up its parent at once, but the layout changes only in
        // RebuildLayout(). It is null before the first call, and still holds one item after the
        // second label was added.
        popUp.AddWidget(first);
        QCOMPARE(first->parentWidget(), &popUp);
        QCOMPARE(popUp.layout(), nullptr);
        popUp.RebuildLayout();
        popUp.AddWidget(second);
        QCOMPARE(popUp.layout()->count(), 1);
        popUp.RebuildLayout();
        auto* box = qobject_cast<QVBoxLayout*>(popUp.layout());
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemAt(0)->widget(), first);
        QCOMPARE(box->itemAt(1)->widget(), second);
        // Default margins are zero on all sides, so the content reaches the pop-up's edges.
        QCOMPARE(box->contentsMargins(), QMargins());
        QCOMPARE(popUp.size(), popUp.sizeHint());
    }

    void guardSwallowsEarlyPressesThenOutsidePressCloses()
    {
        Owner owner;
        owner.Open();
        QSignalSpy finished(owner.popUp, &PopUpWidget::Finished);
        QVERIFY(owner.popUp->isVisible());
        QVERIFY(!owner.popUp->IsReopenAllowed());

        // Comes straight after opening, with the guard still running, so it must neither close the
        // pop-up nor emit anything.
        PressOutside(owner.popUp);
        QVERIFY(owner.popUp->isVisible());
        QCOMPARE(finished.count(), 0);

        QTRY_VERIFY(owner.popUp->IsReopenAllowed());
        QTest::mousePress(owner.popUp, Qt::LeftButton, {}, QPoint(10, 10)); // inside: stays
        QTest::mouseRelease(owner.popUp, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(owner.popUp->isVisible());
        PressOutside(owner.popUp);
        QVERIFY(!owner.popUp->isVisible());
        QCOMPARE(finished.count(), 1);
    }

    void finishedOncePerClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("outside press") << "press";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close") << "close";
    }

    void finishedOncePerClose()
    {
        QFETCH(QString, how);
        Owner owner;
        owner.Open();
        QSignalSpy finished(owner.popUp, &PopUpWidget::Finished);
        // Two rounds on one pop-up show that Finished is emitted for each close and not just the
        // first: the count is 1 after round one and 2 after round two.
        for (int round = 1; round <= 2; ++round) {
            QTRY_VERIFY(owner.popUp->IsReopenAllowed());
            if (how == QLatin1String("press"))
                PressOutside(owner.popUp);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(owner.popUp, Qt::Key_Escape);
            else
                owner.popUp->close();
            QVERIFY(!owner.popUp->isVisible());
            QCOMPARE(finished.count(), round);
            // Closing starts the guard again. Without this wait Open() would skip, and the next
            // round would have no open pop-up to close.
            QTRY_VERIFY(owner.popUp->IsReopenAllowed());
            owner.Open();
        }
    }

    void openersClickDuringTheGuardDoesNotReopen()
    {
        Owner owner;
        owner.Open();
        QTRY_VERIFY(owner.popUp->IsReopenAllowed());
        // The press on the opener closes the pop-up; its click then asks to open.
        PressOutside(owner.popUp);
        owner.Open();
        QVERIFY(!owner.popUp->isVisible());
        QCOMPARE(owner.opened, 1);
        // Once the guard ran out, the same pop-up opens again.
        QTRY_VERIFY(owner.popUp->IsReopenAllowed());
        // Kept to prove that the second opening reuses this object and does not build another.
        PopUpWidget* const first = owner.popUp;
        owner.Open();
        QVERIFY(owner.popUp->isVisible());
        QCOMPARE(owner.popUp, first);
        QCOMPARE(owner.opened, 2);
    }
};

QTEST_MAIN(TestPopUpWidget)
#include "tst_popupwidget.moc"
