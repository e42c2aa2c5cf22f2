// The go-to-frame pop-up and the tools display bar.
#include "app/KeyBindingManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/GoToFrameWidget.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/ToolsDisplayWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Sends key events to a go-to-frame widget, mostly inside a shown pop-up, and checks the edited
// text, the frame it reports and whether the pop-up closes. It then checks the tools bar's tool
// tips, its filter signal and which buttons stay visible as the bar narrows. Functions ending in
// _data supply rows to the test of the same name, which runs once per row. Each run builds its own
// widgets, so only the key modifiers kept by QTest carry over between tests.
class TestTimeTools : public QObject
{
    Q_OBJECT

    // QTest keeps the modifiers of its last event: a plain key lets go.
    static void ReleaseModifiers(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Shift); }

private slots:
    void goToFrameInput_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // the text before Return
        QTest::addColumn<int>("submitted");
        // Maximum 200, 50 shown before.
        QTest::newRow("a number") << 10 << "123" << "123" << 123;
        // After 2, 20 and 200 the last 9 would give 2009, above 200, so that key is dropped and
        // Return submits 200.
        QTest::newRow("digits past the maximum are refused") << 10 << "2009" << "200" << 200;
        // 5 stays in the field while typing because it could still grow into a valid number such
        // as 50; only Return finds it below 10 and goes back to 50.
        QTest::newRow("below the minimum restores") << 10 << "5" << "5" << 50;
        QTest::newRow("empty restores") << 10 << "" << "" << 50;
        // The minimum must be negative here, or the minus sign itself would be refused.
        QTest::newRow("negative within the range") << -10 << "-7" << "-7" << -7;
        QTest::newRow("a lone minus restores") << -10 << "-" << "-" << 50;
    }

    void goToFrameInput()
    {
        QFETCH(int, minimum);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, submitted);
        PopUpWidget popUp;
        auto* goTo = new GoToFrameWidget;
        popUp.AddWidget(goTo);
        popUp.RebuildLayout();
        goTo->SetFrameRange(minimum, 200);
        goTo->SetFrame(50);
        QCOMPARE(goTo->Label()->text(), QStringLiteral("Frame Number (%1 - 200):").arg(minimum));
        QCOMPARE(goTo->SpinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
        // The spy starts after SetFrame, so setting up the frame cannot be counted as a
        // submission.
        QSignalSpy frames(goTo, &GoToFrameWidget::FrameChanged);
        popUp.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popUp));
        QLineEdit* edit = goTo->SpinBox()->findChild<QLineEdit*>();
        QCOMPARE(edit->selectedText(), QStringLiteral("50")); // typing replaces it
        // Keys reach the spin box, which hands them to its line edit.
        QTest::keyClick(goTo->SpinBox(), Qt::Key_Backspace);
        // An empty string sends no keys, so that row relies on the Backspace having cleared the
        // selected 50.
        QTest::keyClicks(goTo->SpinBox(), typed);
        // The text is compared before Return because Return can replace it, as when 5 turns back
        // into 50.
        QCOMPARE(edit->text(), shown);
        QTest::keyClick(goTo->SpinBox(), Qt::Key_Return);
        // Exactly one signal means the digits typed on the way, such as 1 and 12 for 123, were not
        // reported.
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.first().first().toInt(), submitted);
        QVERIFY(!popUp.isVisible());
    }

    void goToFrameEscapeAndNoPopUp()
    {
        PopUpWidget popUp;
        auto* goTo = new GoToFrameWidget;
        popUp.AddWidget(goTo);
        popUp.RebuildLayout();
        goTo->SetFrameRange(0, 99);
        goTo->SetFrame(7);
        QSignalSpy frames(goTo, &GoToFrameWidget::FrameChanged);
        popUp.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popUp));
        // 42 lies within 0 to 99 and would be a valid submission, so the zero count below shows
        // that Escape discards it.
        QTest::keyClicks(goTo->SpinBox(), QStringLiteral("42"));
        QTest::keyClick(goTo->SpinBox(), Qt::Key_Escape);
        QVERIFY(!popUp.isVisible());
        QCOMPARE(frames.count(), 0);

        // Without a pop-up parent Return still reports, and nothing closes.
        QWidget window;
        auto* plain = new GoToFrameWidget(&window);
        plain->SetFrameRange(0, 99);
        plain->SetFrame(12);
        QSignalSpy plainFrames(plain, &GoToFrameWidget::FrameChanged);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing was typed, so Return reports the current frame, 12, even though it did not
        // change.
        QTest::keyClick(plain->SpinBox(), Qt::Key_Return);
        QCOMPARE(plainFrames.count(), 1);
        QCOMPARE(plainFrames.first().first().toInt(), 12);
        QVERIFY(window.isVisible());
        ReleaseModifiers(plain);
    }

    void toolsBarToolTipsAndFilter()
    {
        // Declared before the tools bar so that it is destroyed after it; the bar is given its
        // address.
        KeyBindingManager keys;
        ToolsDisplayWidget tools(&keys);
        // The literal pins the format of title plus shortcut in brackets; the next two checks take
        // the text from the manager and so only tie each button to its number and title.
        QCOMPARE(tools.MediaInfoButton()->toolTip(), QStringLiteral("Toggle Media Info (F9)"));
        QCOMPARE(tools.SideBarButton()->toolTip(), keys.GetTitleWithShortcut(147, QStringLiteral("Toggle Side Bar")));
        QCOMPARE(tools.GlobalTimeControlButton()->toolTip(),
                 keys.GetTitleWithShortcut(142, QStringLiteral("Toggle Global Time Control")));
        ToolsDisplayWidget plain(nullptr);
        QCOMPARE(plain.MediaInfoButton()->toolTip(), QStringLiteral("Toggle Media Info"));

        MonitorComboBox* box = tools.FilterComboBox();
        QCOMPARE(box->Count(), 3);
        QCOMPARE(box->ItemText(1), QStringLiteral("Annotations"));
        QCOMPARE(box->ItemData(2).toInt(), 2);
        QSignalSpy requests(&tools, &ToolsDisplayWidget::BookmarkFilterChangeRequested);
        tools.SetBookmarkFilter(BookmarkFilterType::Notes); // from the global bar: no request
        QCOMPARE(requests.count(), 0);
        // Emitting the combo box's signal by hand stands in for a user's choice and tests only the
        // bar's reaction: row 1 must arrive as Annotations.
        emit box->CurrentRowChanged(1);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().value<BookmarkFilterType>(), BookmarkFilterType::Annotations);
    }

    void toolsBarNarrowing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("viewerControls");
        QTest::addColumn<bool>("sideBar");
        // The rows sit on both sides of two limits: the viewer controls need at least 244 pixels
        // and the side bar button at least 220.
        QTest::newRow("300") << 300 << true << true;
        QTest::newRow("244") << 244 << true << true;
        QTest::newRow("243") << 243 << false << true;
        QTest::newRow("220") << 220 << false << true;
        QTest::newRow("219") << 219 << false << false;
    }

    void toolsBarNarrowing()
    {
        QFETCH(int, width);
        QFETCH(bool, viewerControls);
        QFETCH(bool, sideBar);
        ToolsDisplayWidget tools(nullptr);
        tools.resize(400, 34);
        tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        tools.resize(width, 34);
        // The window system may apply a resize later, so the test waits for the width before it
        // reads visibility.
        QTRY_COMPARE(tools.width(), width);
        QCOMPARE(tools.ViewerControlsButton()->isVisible(), viewerControls);
        QCOMPARE(tools.SideBarButton()->isVisible(), sideBar);
        // Widening again must bring both buttons back, so hiding is not a one-way step.
        tools.resize(400, 34);
        QTRY_VERIFY(tools.ViewerControlsButton()->isVisible() && tools.SideBarButton()->isVisible());
    }
};

// Creates the QApplication that widgets need; the moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTimeTools)
#include "tst_timetools.moc"
