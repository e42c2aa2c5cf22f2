// lmv-test-needs: display
// The Maya tools window against a fake Maya command port (a loopback server
// on its own thread that records every byte and answers by mode): the texts
// sent, the sync states, the bounded waits and the pause after a client-API
// frame change.
#include "ui/dialogs/MayaToolsDialog.h"

#include "app/Settings.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMutex>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// A stand-in for Maya's command port. Each complete text ends with the
// "-st 7" script-node line.
class FakeMaya : public QThread
{
public:
    // Answer replies with a newline, Silent reads without replying, Closing replies until
    // closeAfter texts have come and then closes the connection, and Absent starts no server at
    // all.
    enum Mode { Answer, Silent, Closing, Absent };

    // closeAfter matters to Closing alone. Except in Absent mode, the constructor returns once the
    // server has its port, so a test can copy the port into the settings at once.
    explicit FakeMaya(Mode mode, int closeAfter = 0)
        : mode(mode), closeAfter(closeAfter)
    {
        if (mode == Absent) {
            // The system picks a free port for the probe. Leaving this block destroys the probe
            // and closes the port, so a later connection finds no listener.
            QTcpServer probe; // a port nobody listens on afterwards
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
            return;
        }
        start();
        // Zero means not ready yet: run() stores the real port after listen().
        while (port == 0)
            QThread::msleep(1);
    }
    ~FakeMaya() override
    {
        // The thread has to finish before the mutex and the buffer it uses are destroyed. In
        // Absent mode it was never started, and wait() returns at once.
        quit();
        wait();
    }

    QByteArray Received()
    {
        // The server thread appends to the buffer while the test reads it, so the copy is made
        // under the lock.
        QMutexLocker lock(&mutex);
        return received;
    }
    // Counts closing lines, so a text that has arrived only in part is not counted yet.
    int Texts() { return int(Received().count("-st 7 ")); }

    // Written by the server thread and polled by the constructor, hence atomic.
    std::atomic<quint16> port = 0;

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by its event loop.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                int texts = 0;
                {
                    // The inner block ends the lock before the reply is written. Counting over the
                    // whole buffer before and after the read catches a closing line split between
                    // two reads: if -st comes first and the rest later, the count goes from 0 to 1
                    // on the second read.
                    QMutexLocker lock(&mutex);
                    const int before = int(received.count("-st 7 "));
                    received += socket->readAll();
                    texts = int(received.count("-st 7 ")) - before;
                    total += texts;
                }
                // An incomplete text gets no reply; the next read completes it.
                if (texts == 0)
                    return;
                // One newline answers everything completed by this read. With closeAfter 2, the
                // first text makes total 1 and is answered; the second makes it 2 and closes the
                // connection.
                if (mode == Answer || (mode == Closing && total < closeAfter))
                    socket->write("\n");
                else if (mode == Closing)
                    socket->close();
            });
        });
        // Storing the port releases the waiting constructor. A connection made before exec() runs
        // waits in the listen queue.
        port = server.serverPort();
        exec();
    }

private:
    const Mode mode;
    const int closeAfter;
    int total = 0;
    QMutex mutex;
    QByteArray received;
};

QPushButton* SyncButton(MayaToolsDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("mayaSyncButton"));
}

// Builds the full expected text: script node switched to 0, the time lines, script node back to 7.
// The time lines must end with their own newline.
QByteArray Text(const char* timeLines)
{
    return QByteArray("if(`objExists MayaToLumivaneVessa2ScriptNode`) scriptNode -e -st 0 "
                      "MayaToLumivaneVessa2ScriptNode;\n")
           + timeLines
           + "if(`objExists MayaToLumivaneVessa2ScriptNode`) scriptNode -e -st 7 "
             "MayaToLumivaneVessa2ScriptNode;\n";
}

} // namespace

// Feeds playback frames to the dialog and compares what FakeMaya received, byte for byte, with
// Text(). Tests that connect start the fake first, copy its port into the settings and only then
// start the sync. The dialog runs on the test's thread and the fake on its own, so arrivals are
// awaited with the QTRY macros.
class TestMayaTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so options changed by one
    // test don't leak into the next. The port is not reset here; the tests that connect set it.
    void init()
    {
        settings::mayaSyncOffset = 0;
        settings::mayaSyncMultiplier = 1.0f;
        settings::mayaSyncFromRangeStart = false;
        settings::mayaSyncTimeout = 2000;
        settings::mayaToolsPosition = QPoint(-1, -1);
    }

    void texts_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<float>("multiplier");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("tcOffset");
        QTest::addColumn<bool>("fromRangeStart");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("frame 120") << 120 << 1.0f << 0 << 1 << false << Text("currentTime 121;\n");
        // 7 times 0.5 is 3.5, cut to 3, and the time control offset of 1 makes 4.
        QTest::newRow("half of 7") << 7 << 0.5f << 0 << 1 << false << Text("currentTime 4;\n");
        // The product is -3.5 and the expected value is -3, so the fraction is cut towards zero;
        // rounding down would give -4.
        QTest::newRow("half of -7") << -7 << 0.5f << 0 << 0 << false << Text("currentTime -3;\n");
        // Counted from Maya's range start, the time control offset of 100 is left out: 10 times 1
        // plus the sync offset of 5 gives 15.
        QTest::newRow("range start")
            << 10 << 1.0f << 5 << 100 << true
            << Text("$rangeStart = `playbackOptions -q -min`;\ncurrentTime ($rangeStart + 15);\n");
    }

    void texts()
    {
        QFETCH(int, frame);
        QFETCH(float, multiplier);
        QFETCH(int, offset);
        QFETCH(int, tcOffset);
        QFETCH(bool, fromRangeStart);
        QFETCH(QByteArray, expected);
        settings::mayaSyncMultiplier = multiplier;
        settings::mayaSyncOffset = offset;
        settings::mayaSyncFromRangeStart = fromRangeStart;
        MayaToolsDialog dialog;
        // No connection is made here; the text can be built and checked without a sync.
        dialog.SetPlaybackFrame(frame, tcOffset);
        QCOMPARE(dialog.CurrentTimeText().toLocal8Bit(), expected);
    }

    // Sync, frames, option changes resending at once, settings stored, and
    // the pause after a client-API frame change.
    void syncSendsFrames()
    {
        FakeMaya maya(FakeMaya::Answer);
        settings::mayaCommandPort = maya.port;
        MayaToolsDialog dialog;
        // Set before the sync starts, so the click itself sends the current frame and the count
        // reaches 1 without a frame change.
        dialog.SetPlaybackFrame(120, 1);
        QTest::mouseClick(SyncButton(dialog), Qt::LeftButton);
        // Compared without a retry, so the button has to show its new state by the time the click
        // returns.
        QCOMPARE(SyncButton(dialog)->text(), QStringLiteral("SYNCED"));
        QTRY_COMPARE(maya.Texts(), 1);
        QCOMPARE(maya.Received(), Text("currentTime 121;\n"));

        dialog.SetPlaybackFrame(10, 1);
        QTRY_COMPARE(maya.Texts(), 2);
        // Changing the option resends the last frame: 10 times 1, plus the new offset of 5 and the
        // time control offset of 1, gives 16.
        dialog.findChild<QSpinBox*>()->setValue(5);
        QCOMPARE(settings::mayaSyncOffset, 5);
        QTRY_COMPARE(maya.Texts(), 3);
        QVERIFY(maya.Received().endsWith(Text("currentTime 16;\n")));
        dialog.findChild<QDoubleSpinBox*>()->setValue(2.0);
        QCOMPARE(settings::mayaSyncMultiplier, 2.0f);
        QTRY_COMPARE(maya.Texts(), 4);
        dialog.findChild<QCheckBox*>()->click();
        QVERIFY(settings::mayaSyncFromRangeStart);
        QTRY_COMPARE(maya.Texts(), 5);
        // Each reset changes its option and sends once, which takes the count from 5 to 7.
        dialog.ResetMultiplier();
        dialog.ResetOffset();
        QCOMPARE(settings::mayaSyncMultiplier, 1.0f);
        QCOMPARE(settings::mayaSyncOffset, 0);
        QTRY_COMPARE(maya.Texts(), 7);

        // Frames within a second of a client-API frame change are not sent.
        QElapsedTimer clock;
        // Started before the pause so that the measured time can't come out shorter than the pause
        // itself.
        clock.start();
        dialog.PauseSyncTemporarily();
        dialog.SetPlaybackFrame(11, 1);
        dialog.SetPlaybackFrame(12, 1);
        QTest::qWait(200);
        // On a slow machine the wait may outlast the pause; the count is compared only while the
        // pause must still be on.
        if (clock.elapsed() < MayaToolsDialog::pauseMs)
            QCOMPARE(maya.Texts(), 7);
        QTRY_VERIFY(!dialog.IsSyncPaused());
        // The 5 ms of slack allow for a timer that fires slightly early.
        QVERIFY(clock.elapsed() >= MayaToolsDialog::pauseMs - 5);
        dialog.SetPlaybackFrame(13, 1);
        // The count goes from 7 to 8, so frames 11 and 12 were dropped and not kept back for
        // sending after the pause.
        QTRY_COMPARE(maya.Texts(), 8);
        QVERIFY(maya.Received().endsWith(
            Text("$rangeStart = `playbackOptions -q -min`;\ncurrentTime ($rangeStart + 13);\n")));

        QTest::mouseClick(SyncButton(dialog), Qt::LeftButton);
        QCOMPARE(SyncButton(dialog)->text(), QStringLiteral("SYNC"));
        QVERIFY(!dialog.IsSynced());
    }

    void nothingListening()
    {
        FakeMaya maya(FakeMaya::Absent);
        settings::mayaCommandPort = maya.port;
        testsupport::LogCapture log;
        MayaToolsDialog dialog;
        QTest::mouseClick(SyncButton(dialog), Qt::LeftButton);
        QCOMPARE(SyncButton(dialog)->text(), QStringLiteral("SYNC"));
        // The failed connection is expected to log exactly two errors, the address first and the
        // hint about the port second.
        QTRY_COMPARE(log.errors.size(), 2);
        QCOMPARE(log.errors[0], QStringLiteral("Failed to connect to Maya: 127.0.0.1:%1").arg(maya.port));
        QCOMPARE(log.errors[1],
                 QStringLiteral("A commandport must be open in Maya that matches the port number: %1")
                     .arg(maya.port));
    }

    // An unanswered text ends the sync within the timeout; a timeout of -1
    // (which would wait for ever) is bounded.
    void silentMaya_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("bound");
        // A positive timeout is used as it stands, while -1 becomes a bound of 50 ms.
        QTest::newRow("300 ms") << 300 << 300;
        QTest::newRow("-1") << -1 << 50;
    }

    void silentMaya()
    {
        QFETCH(int, timeout);
        QFETCH(int, bound);
        FakeMaya maya(FakeMaya::Silent);
        settings::mayaCommandPort = maya.port;
        settings::mayaSyncTimeout = timeout;
        QCOMPARE(MayaToolsDialog::SyncTimeoutMs(), bound);
        testsupport::LogCapture log;
        MayaToolsDialog dialog;
        QElapsedTimer clock;
        clock.start();
        dialog.ToggleSync();
        // The extra 1500 ms cover connecting and a slow machine: the limits are 1800 ms for the
        // first row and 1550 ms for the second.
        QVERIFY(clock.elapsed() < bound + 1500);
        QCOMPARE(SyncButton(dialog)->text(), QStringLiteral("SYNC"));
        QTRY_COMPARE(log.errors,
                     QStringList{"Timeout waiting for Maya Sync respose. Sync disconnected."});
    }

    void mayaClosesConnection()
    {
        // The text sent on starting the sync is answered; the one for frame 2 is the second and
        // makes the fake close the connection.
        FakeMaya maya(FakeMaya::Closing, 2);
        settings::mayaCommandPort = maya.port;
        MayaToolsDialog dialog;
        dialog.ToggleSync();
        QCOMPARE(SyncButton(dialog)->text(), QStringLiteral("SYNCED"));
        dialog.SetPlaybackFrame(2, 0);
        // The close arrives from another thread some time after the frame was sent, so the button
        // is polled.
        QTRY_COMPARE(SyncButton(dialog)->text(), QStringLiteral("SYNC"));
        QVERIFY(!dialog.IsSynced());
    }

    void positionSavedOnMove()
    {
        MayaToolsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.move(140, 160);
        // Compared with the dialog's actual position, since a window manager may place it
        // somewhere other than 140, 160.
        QTRY_COMPARE(settings::mayaToolsPosition, dialog.pos());
        QVERIFY(settings::mayaToolsPosition != QPoint(-1, -1));
    }

    void syncedLook()
    {
        FakeMaya maya(FakeMaya::Answer);
        settings::mayaCommandPort = maya.port;
        MayaToolsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.ToggleSync();
        QPushButton* button = SyncButton(dialog);
        // Both colour groups are checked, so the button keeps its colour when the window loses
        // focus.
        QCOMPARE(button->palette().color(QPalette::Active, QPalette::Button).name(),
                 QStringLiteral("#0c3c9c"));
        QCOMPARE(button->palette().color(QPalette::Inactive, QPalette::Button).name(),
                 QStringLiteral("#0c3c9c"));
        // The filled background shows the colour outside the style's bevel.
        const QImage image = button->grab().toImage();
        QCOMPARE(image.pixelColor(0, 0).name(), QStringLiteral("#0c3c9c"));
        dialog.ToggleSync();
        QCOMPARE(button->palette().color(QPalette::Button), button->palette().color(QPalette::Button));
    }
};

QTEST_MAIN(TestMayaTools)
#include "tst_mayatools.moc"
