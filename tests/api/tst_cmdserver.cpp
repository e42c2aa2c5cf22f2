// The client-API server over real loopback sockets: framing, replies and
// misbehaving clients. The receiver answers "got:" plus the request text.

#include "FramedClient.h"

#include "api/CmdServer.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using fixture::FramedClient;

// Runs CmdServer against real sockets in a single thread, so server and clients make progress only
// while a wait runs the event loop. Before each test init starts a fresh server on a free port,
// with a handler that counts requests and answers them, and cleanup destroys it. The tests cover
// how the byte stream is cut into requests, how a new connection displaces the current one, and
// what happens to clients that are slow, silent or send rubbish. Most end by sending a plain
// request, to prove that the server still serves.
class TestCmdServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CmdServer> server;
    // Requests that reached the handler of StartServer; rejected headers and unfinished messages
    // do not count.
    int requests = 0;

    void StartServer()
    {
        server = std::make_unique<CmdServer>();
        requests = 0;
        // The server is also the context object, so the connection ends with it and a test may
        // replace the server.
        connect(server.get(), &CmdServer::ExecuteCmd, server.get(), [this](const QString& text) {
            ++requests;
            // A reply of 1 MiB, large enough to fill socket buffers when the client does not read.
            if (text == QLatin1String("big"))
                server->Write(QString(1024 * 1024, QLatin1Char('b')));
            else
                server->Write(QStringLiteral("got:") + text);
        });
        // Port 0 lets the system choose a free port, so test runs side by side do not collide.
        QVERIFY(server->Start(0));
        QVERIFY(server->serverPort() != 0);
    }

private slots:
    void init() { StartServer(); }
    void cleanup() { server.reset(); }

    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks"); // sent one after another
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("closes");

        const QByteArray invalid = "{ \"success\": false, \"msg\": \"Invalid Header\" }";
        const QByteArray hello = FramedClient::Frame("hello");
        // The frame is 0000000005hello, cut into 0000, 000005he and llo, so one chunk spans the
        // end of the header and the start of the payload.
        QTest::newRow("segments") << QList<QByteArray>{hello.left(4), hello.mid(4, 8), hello.mid(12)}
                                  << QList<QByteArray>{"got:hello"} << false;
        QTest::newRow("header 5+5") << QList<QByteArray>{"00000", "00005hello"}
                                    << QList<QByteArray>{"got:hello"} << false;
        QTest::newRow("two in one write")
            << QList<QByteArray>{FramedClient::Frame("a") + FramedClient::Frame("bb")}
            << QList<QByteArray>{"got:a", "got:bb"} << false;
        // A length of zero is a valid header for an empty request: it gets no reply, and the frame
        // behind it is served.
        QTest::newRow("ten zeros") << QList<QByteArray>{"0000000000" + FramedClient::Frame("x")}
                                   << QList<QByteArray>{"got:x"} << false;
        // One error reply is expected and none for x: what arrived along with a bad header is
        // dropped, not searched for the next frame.
        QTest::newRow("letters") << QList<QByteArray>{"abcdefghij" + FramedClient::Frame("x")}
                                 << QList<QByteArray>{invalid} << false;
        // Ten characters that a lenient number conversion would read as 5. The header must be
        // digits only, which the next two rows check as well.
        QTest::newRow("sign") << QList<QByteArray>{"+000000005hello"} << QList<QByteArray>{invalid}
                              << false;
        QTest::newRow("minus") << QList<QByteArray>{"-000000005hello"}
                               << QList<QByteArray>{invalid} << false;
        QTest::newRow("blanks") << QList<QByteArray>{" 00000005 hello"}
                                << QList<QByteArray>{invalid} << false;
        // Six characters but nine bytes, so a header that counted characters would cut the text
        // short.
        QTest::newRow("utf-8") << QList<QByteArray>{FramedClient::Frame("café 日")}
                               << QList<QByteArray>{"got:café 日"} << false;
        // One byte over the limit of 16777216. Just three payload bytes follow, so the refusal has
        // to come from the header, without waiting for the rest.
        QTest::newRow("over the cap")
            << QList<QByteArray>{"0016777217abc"}
            << QList<QByteArray>{"{ \"success\": false, \"msg\": \"Request too large (16777217 "
                                 "bytes, at most 16777216)\" }"}
            << true;
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, closes);

        FramedClient client;
        QVERIFY(client.Connect(server->serverPort()));
        for (const QByteArray& chunk : chunks) {
            client.SendRaw(chunk);
            // The wait also lets the server read each chunk before the next one is sent.
            QTest::qWait(20); // separate segments
        }
        for (const QByteArray& expected : replies) {
            const auto reply = client.Receive();
            QVERIFY(reply);
            QCOMPARE(*reply, expected);
            // The header counts the payload's bytes.
            QCOMPARE(client.lastHeader.toLongLong(), qint64(expected.size()));
        }
        if (closes) {
            QVERIFY(client.WaitClosed());
            return;
        }
        // Nothing more arrives, and the stream is in step for the next request.
        client.Send("ping");
        // A surplus reply from the chunks would be received here in place of the one to ping.
        const auto next = client.Receive();
        QVERIFY(next);
        QCOMPARE(*next, QByteArray("got:ping"));
    }

    // A client trickling one byte every 50 ms does not hold the GUI thread.
    void slowClientKeepsEventLoopRunning()
    {
        FramedClient client;
        QVERIFY(client.Connect(server->serverPort()));
        const QByteArray frame = FramedClient::Frame("drip");

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longestGap = 0;
        QTimer tick;
        tick.setInterval(10);
        // Records the longest time between two ticks. The timer shares the thread with the server,
        // so a read that blocks would show up as a gap.
        connect(&tick, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start();
        // Ten header bytes and four of payload at 50 ms each make about 700 ms for the whole
        // request.
        for (char byte : frame) {
            client.SendRaw(QByteArray(1, byte));
            QTest::qWait(50);
        }
        const auto reply = client.Receive();
        QVERIFY(reply);
        QCOMPARE(*reply, QByteArray("got:drip"));
        QCOMPARE(requests, 1);
        // Generous for a loaded machine; a blocking read would stall ~700 ms.
        QVERIFY2(longestGap < 400, qPrintable(QString::number(longestGap)));
    }

    // A burst of connections leaves one client held; a later one is served.
    void connectionFlood()
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 200; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, server->serverPort());
        }
        // Connecting does not wait, so this is where the event loop gets to accept the burst,
        // before all 200 clients are destroyed at once.
        QTest::qWait(300);
        sockets.clear();
        FramedClient client;
        QVERIFY(client.Connect(server->serverPort()));
        client.Send("flood");
        const auto reply = client.Receive();
        QVERIFY(reply);
        QCOMPARE(*reply, QByteArray("got:flood"));
        // Polled, since dropped connections may take a few turns of the event loop to go. The
        // count covers sockets that are descendants of the server object.
        QTRY_VERIFY(server->findChildren<QTcpSocket*>().size() <= 2);
    }

    // A client that sends requests and never reads its replies is closed
    // once they pile up, instead of growing the player's memory.
    void clientThatNeverReads()
    {
        testsupport::LogCapture log;
        // A plain socket, because FramedClient drains what it receives while it waits.
        QTcpSocket socket;
        // With a full read buffer Qt stops taking data from the system, so the replies back up to
        // the server instead of collecting in this process.
        socket.setReadBufferSize(4096);
        socket.connectToHost(QHostAddress::LocalHost, server->serverPort());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray burst;
        // Together the replies would come to 100 MiB.
        for (int i = 0; i < 100; ++i)
            burst += FramedClient::Frame("big");
        socket.write(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!log.warnings.isEmpty(), 20000);
        QVERIFY(log.warnings.first().contains(QLatin1String("does not read")));
        // The server gave up part way and did not work through the whole burst first.
        QVERIFY(requests < 100);

        FramedClient next;
        QVERIFY(next.Connect(server->serverPort()));
        next.Send("ok");
        const auto reply = next.Receive();
        QVERIFY(reply);
        QCOMPARE(*reply, QByteArray("got:ok"));
    }

    // A half message of a displaced client is not continued by the next one.
    void displacedHalfMessage()
    {
        FramedClient first;
        QVERIFY(first.Connect(server->serverPort()));
        // The header announces ten bytes and three follow, so the server is left waiting for seven
        // more.
        first.SendRaw("0000000010abc");
        QTest::qWait(50);
        FramedClient second;
        QVERIFY(second.Connect(server->serverPort()));
        QVERIFY(first.WaitClosed());
        // The seven bytes defghij would complete the first client's message. Had the old buffer
        // survived, the reply would be got:abcdefghij.
        second.SendRaw("defghij" + FramedClient::Frame("ok"));
        const auto reply = second.Receive(3000);
        QVERIFY(reply);
        // "defghij000" is no header: the stream restarts at the next request.
        QCOMPARE(*reply, QByteArray("{ \"success\": false, \"msg\": \"Invalid Header\" }"));
        second.Send("ok");
        const auto ok = second.Receive();
        QVERIFY(ok);
        QCOMPARE(*ok, QByteArray("got:ok"));
        // Only the last ok reached the handler; neither the half message nor the frame behind the
        // bad header did.
        QCOMPARE(requests, 1);
    }

    // Seeded random frames (good, bad headers, odd bytes, short and long
    // lengths) neither crash nor wedge the server.
    void randomFrames()
    {
        // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
        QRandomGenerator random(20261216);
        FramedClient client;
        QVERIFY(client.Connect(server->serverPort()));
        for (int i = 0; i < 10000; ++i) {
            QByteArray payload(int(random.bounded(48)), Qt::Uninitialized);
            for (char& c : payload)
                c = char(random.bounded(256));
            QByteArray frame;
            switch (random.bounded(10)) {
            case 0: // ten random bytes as a header
                // Cut or padded with x to exactly ten bytes.
                frame = payload.leftJustified(10, 'x', true);
                break;
            case 1: // a header announcing more than follows
                // The length is 0 to 199 and the payload 0 to 47 bytes. When more is announced,
                // the server takes following frames as payload; when less, the remainder is read
                // as the next header.
                frame = QByteArray::number(random.bounded(200)).rightJustified(10, '0') + payload;
                break;
            case 2: // a header over the cap
                frame = "0099999999";
                break;
            default:
                frame = FramedClient::Frame(payload);
            }
            // A header over the cap makes the server close the connection, so the client
            // reconnects, discarding what it had received.
            if (client.socket.state() != QAbstractSocket::ConnectedState) {
                client.socket.abort();
                client.pending.clear();
                QVERIFY(client.Connect(server->serverPort()));
            }
            client.SendRaw(frame);
            // Sending alone does not run the event loop. This short wait lets the server work
            // through its input, and the replies are thrown away so that they do not pile up.
            if (i % 100 == 0) {
                QTest::qWait(1);
                client.pending += client.socket.readAll();
                client.pending.clear();
            }
        }
        QTest::qWait(100);
        // A new connection, as the old one may still be in the middle of an announced message.
        FramedClient good;
        QVERIFY(good.Connect(server->serverPort()));
        good.Send("after");
        const auto reply = good.Receive();
        QVERIFY(reply);
        QCOMPARE(*reply, QByteArray("got:after"));
    }

    // A reply goes only to the connection that asked: one that is displaced
    // while its request runs gets nothing, and neither does its successor.
    void replyToTheAskerOnly()
    {
        // The handler from StartServer would answer at once, so this test needs a server with its
        // own handler.
        server.reset();
        server = std::make_unique<CmdServer>();
        QVERIFY(server->Start(0));
        std::unique_ptr<FramedClient> second;
        connect(server.get(), &CmdServer::ExecuteCmd, server.get(), [&](const QString& text) {
            if (text == QLatin1String("slow")) {
                // A nested loop during which another client displaces this one.
                second = std::make_unique<FramedClient>();
                QVERIFY(second->Connect(server->serverPort()));
                // Runs the event loop inside the handler, so the server accepts the second client
                // and drops the first while the request is still open.
                QTest::qWait(100);
            }
            server->Write(QStringLiteral("got:") + text);
        });
        FramedClient first;
        QVERIFY(first.Connect(server->serverPort()));
        first.Send("slow");
        QTRY_VERIFY(second != nullptr);
        QVERIFY(first.WaitClosed());
        // The answer to slow is written after the switch and must not reach the client that is
        // connected by then.
        QVERIFY(!second->Receive(300));
        second->Send("fast");
        const auto reply = second->Receive();
        QVERIFY(reply);
        // Also shows that got:slow was not merely delayed, as it would have come first.
        QCOMPARE(*reply, QByteArray("got:fast"));
    }

    void portInUseIsLogged()
    {
        testsupport::LogCapture log;
        CmdServer other;
        // The server from init already listens on this port, so Start must return false and log
        // one warning that names it.
        QVERIFY(!other.Start(server->serverPort()));
        QTRY_COMPARE(log.warnings.size(), 1);
        QVERIFY(log.warnings.first().contains(QString::number(server->serverPort())));
    }

    void headerParsing()
    {
        QCOMPARE(CmdServer::ParseHeader("0000000042"), 42);
        // The largest ten-digit value does not fit in 32 bits, so the result has to be a 64-bit
        // number.
        QCOMPARE(CmdServer::ParseHeader("9999999999"), 9999999999LL);
        // Nine digits: the length must be exactly ten, and -1 stands for an invalid header.
        QCOMPARE(CmdServer::ParseHeader("000000042"), -1);
        QCOMPARE(CmdServer::ParseHeader("00000004 2"), -1);
        // One character but two bytes in UTF-8, and the header counts bytes.
        QCOMPARE(CmdServer::Frame(QStringLiteral("é")), QByteArray("0000000002\xc3\xa9"));
    }
};

// Sockets and timers need an event loop but no GUI, so the test also runs without a display.
QTEST_GUILESS_MAIN(TestCmdServer)
#include "tst_cmdserver.moc"
