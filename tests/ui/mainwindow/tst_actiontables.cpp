// The main window's action tables as data: every row made once, bound to
// its own command, connected to a receiver (but for the commands whose
// receivers come with later panels), shortcuts from the key bindings.
#include "app/Settings.h"
#include "ui/mainwindow/LumivaneX.h"

#include <QAction>
#include <QList>
#include <QSet>
#include <QtTest>

class TestActionTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        settings::hardwareRenderingEnabled = false;
        settings::clientApiPortEnabled = false;
    }

    void tablesAreSound()
    {
        LumivaneX window({});
        QCOMPARE(window.GetActionRegistry().Validate(), QStringList{});
        QSet<QAction*> seen;
        for (int i = 0; i < ToIndex(ActionId::BaseCount); ++i) {
            QAction* action = window.GetAction(static_cast<ActionId>(i));
            QVERIFY2(action, qPrintable(QString::number(i)));
            QVERIFY(!seen.contains(action));
            seen.insert(action);
            // Added to the window: the shortcut works without the menu bar.
            QVERIFY(window.actions().contains(action));
        }
    }

    void everyActionReachesAReceiver()
    {
        // Receivers that come with the project panel, the snapshot and
        // pop-up work of the export, and the dialogs.
        const QList<ActionId> waiting{
            ActionId::NewProject,        ActionId::OpenProject,   ActionId::OpenRecentProject,
            ActionId::SaveProject,       ActionId::SaveProjectAs, ActionId::ImportRecentFile,
            ActionId::CaptureToClipboard, ActionId::CaptureToFolder, ActionId::GoToFrame,
            ActionId::TcOffsetEdit,      ActionId::SpeedCustom,   ActionId::LoopOptions,
            ActionId::Preferences,       ActionId::Console,       ActionId::MayaTools,
            ActionId::About,             ActionId::Delete,
        };
        LumivaneX window({});
        for (int i = 0; i < ToIndex(ActionId::BaseCount); ++i) {
            const auto id = static_cast<ActionId>(i);
            if (!waiting.contains(id))
                QVERIFY2(window.GetActionRegistry().IsConnected(id),
                         qPrintable(window.GetAction(id)->text()));
        }
    }

    void shortcuts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("keys");
        QTest::newRow("play/pause") << ToIndex(ActionId::PlayPause) << "Space";
        QTest::newRow("step") << ToIndex(ActionId::StepForwards) << "Right";
        QTest::newRow("start") << ToIndex(ActionId::SeekStart) << "Home";
        QTest::newRow("escape") << ToIndex(ActionId::Escape) << "Esc";
        QTest::newRow("full screen") << ToIndex(ActionId::Fullscreen) << "Ctrl+Meta+F";
        // The three loop states have none; "Cycle Loop State" steps through them.
        QTest::newRow("play once") << ToIndex(ActionId::PlayOnce) << "";
        QTest::newRow("loop") << ToIndex(ActionId::Loop) << "";
        QTest::newRow("ping pong") << ToIndex(ActionId::PingPong) << "";
        QTest::newRow("cycle loop") << ToIndex(ActionId::CycleLoopState) << "Ctrl+L";
    }

    void shortcuts()
    {
        QFETCH(int, id);
        QFETCH(QString, keys);
        LumivaneX window({});
        QCOMPARE(window.GetAction(static_cast<ActionId>(id))->shortcut(),
                 QKeySequence::fromString(keys, QKeySequence::PortableText));
        // Exit takes the platform's standard Quit key.
        QCOMPARE(window.GetAction(ActionId::Exit)->shortcut(), QKeySequence(QKeySequence::Quit));
    }

    void dataAndCheckable()
    {
        LumivaneX window({});
        QCOMPARE(window.GetAction(ActionId::SpeedQuarter)->data().toFloat(), 0.25f);
        QCOMPARE(window.GetAction(ActionId::SpeedToggle)->data().toFloat(), -1.0f);
        QCOMPARE(window.GetAction(ActionId::OverlayGrid)->data().toInt(), 3);
        QCOMPARE(window.GetAction(ActionId::OverlayCenter)->data().toInt(), 2);
        QCOMPARE(window.GetAction(ActionId::PanRight)->data().toInt(), 4);
        QCOMPARE(window.GetAction(ActionId::SizeDouble)->data().toFloat(), 2.0f);
        QVERIFY(window.GetAction(ActionId::FlipVertical)->isCheckable());
        QVERIFY(!window.GetAction(ActionId::RotateCW)->isCheckable());
    }
};

QTEST_MAIN(TestActionTables)
#include "tst_actiontables.moc"
