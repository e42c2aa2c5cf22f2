/*
 * Sends messages through the static calls of Logger and checks the text that arrives on the signal
 * of each level. The calls accept QString, std::string and UTF-8 char text, and long text is
 * shortened before it is emitted. Nothing is kept for later, so a receiver must be connected
 * before the message is sent. A spy in the sending thread records at once, while a receiver in
 * another thread gets the message through its event loop.
 */
#include "app/Logger.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void emittersReachTheirSignal()
    {
        Logger* log = Logger::GetInstance();
        QSignalSpy out(log, &Logger::OutputLogged);
        QSignalSpy info(log, &Logger::InfoLogged);
        QSignalSpy warn(log, &Logger::WarningLogged);
        QSignalSpy err(log, &Logger::ErrorLogged);

        Logger::Output(QStringLiteral("o"));
        Logger::Info(std::string("i"));
        Logger::Warning("w");
        Logger::Error(QStringLiteral("e"));

        // One entry after four calls shows that the other levels do not reach this signal too.
        QCOMPARE(out.count(), 1);
        QCOMPARE(out.at(0).at(0).toString(), QStringLiteral("o"));
        QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("i"));
        QCOMPARE(warn.at(0).at(0).toString(), QStringLiteral("w"));
        QCOMPARE(err.at(0).at(0).toString(), QStringLiteral("e"));
        QCOMPARE(err.count(), 1);
    }

    void nullAndUtf8Text()
    {
        QSignalSpy out(Logger::GetInstance(), &Logger::OutputLogged);
        // A null pointer still sends a message, with empty text, and counts as the first of the
        // three.
        Logger::Output(static_cast<const char*>(nullptr));
        Logger::Output("Fehler beim Öffnen: ファイル");
        // The bytes of a std::string are read as UTF-8 as well: these five make three letters.
        Logger::Output(std::string("\xc3\xa9t\xc3\xa9"));
        QCOMPARE(out.count(), 3);
        QVERIFY(out.at(0).at(0).toString().isEmpty());
        QCOMPARE(out.at(1).at(0).toString(), QString::fromUtf8("Fehler beim Öffnen: ファイル"));
        QCOMPARE(out.at(2).at(0).toString(), QString::fromUtf8("été"));
    }

    void errorCodes_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "Failed to open" << 0 << "Failed to open (0)";
        QTest::newRow("ffmpeg") << "Failed to read" << -2 << "Failed to read (-2)";
        QTest::newRow("empty") << "" << 5 << " (5)";
        // The lowest int has no positive counterpart, so it has to be printed without negating it
        // first.
        QTest::newRow("min") << "x" << std::numeric_limits<int>::min() << "x (-2147483648)";
    }

    void errorCodes()
    {
        QFETCH(QString, msg);
        QFETCH(int, code);
        QFETCH(QString, expected);
        QSignalSpy err(Logger::GetInstance(), &Logger::ErrorLogged);
        Logger::Error(msg, code);
        Logger::Error(msg.toUtf8().constData(), code);
        Logger::Error(msg.toStdString(), code);
        QCOMPARE(err.count(), 3);
        for (const auto& args : err)
            QCOMPARE(args.at(0).toString(), expected);
    }

    // A message of outside text (a path of megabytes) is capped in the
    // logger: its start and its end stay, and the cut is counted.
    void longMessageIsCapped_data()
    {
        QTest::addColumn<qsizetype>("length");
        // Error appends the code, here 5 characters, before the cap applies, so a text of exactly
        // the limit already exceeds it there.
        QTest::newRow("at the limit") << Logger::maxMessageChars;
        QTest::newRow("one over") << Logger::maxMessageChars + 1;
        QTest::newRow("15 MB") << qsizetype(15 * 1024 * 1024);
    }

    void longMessageIsCapped()
    {
        QFETCH(qsizetype, length);
        QString text(length, u'm');
        // Both replacements keep the length, so the markers sit at the very start and the very
        // end.
        text.replace(0, 5, QStringLiteral("START"));
        text.replace(length - 3, 3, QStringLiteral("END"));
        QSignalSpy err(Logger::GetInstance(), &Logger::ErrorLogged);
        QSignalSpy info(Logger::GetInstance(), &Logger::InfoLogged);
        Logger::Error(text, -5);
        Logger::Info(text.toStdString());
        QCOMPARE(err.count(), 1);
        QCOMPARE(info.count(), 1);
        const QString logged = err.at(0).at(0).toString();
        QVERIFY(logged.startsWith(QStringLiteral("START")));
        QVERIFY(logged.endsWith(QStringLiteral("END (-5)")));
        QVERIFY(logged.size() <= Logger::maxMessageChars);
        // The note counts the whole message less the kept head and tail. For the 15 MB row the
        // whole is 15728640 + 5 = 15728645 characters.
        const QString cutNote = QStringLiteral(" [... %1 characters cut ...] ")
                                    .arg(length + 5 - Logger::messageHeadChars - Logger::messageTailChars);
        QCOMPARE(logged.contains(cutNote), length + 5 > Logger::maxMessageChars);
        const QString logInfo = info.at(0).at(0).toString();
        QVERIFY(logInfo.startsWith(QStringLiteral("START")) && logInfo.endsWith(QStringLiteral("END")));
        QVERIFY(logInfo.size() <= Logger::maxMessageChars);
    }

    // A cut never leaves half of a character that takes two code units.
    void capKeepsSurrogatePairsWhole()
    {
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one emoji, two code units
        QString text;
        while (text.size() < 3 * Logger::maxMessageChars)
            text += pair;
        // The first halves now lie at positions 1, 3, 5 and so on, so a head of even length would
        // end on a first half.
        text.prepend(u'x'); // the pairs now straddle both seams
        const QString capped = Logger::Capped(text);
        for (qsizetype i = 0; i < capped.size(); ++i) {
            if (capped.at(i).isHighSurrogate())
                QVERIFY(i + 1 < capped.size() && capped.at(i + 1).isLowSurrogate());
            if (capped.at(i).isLowSurrogate())
                QVERIFY(i > 0 && capped.at(i - 1).isHighSurrogate());
        }
    }

    void messageBeforeReceiverIsLost()
    {
        Logger::Info("nobody hears this");
        QSignalSpy info(Logger::GetInstance(), &Logger::InfoLogged);
        // Running the event loop lets a queued message arrive, so a count of 0 means that none was
        // waiting.
        QCoreApplication::processEvents();
        QCOMPARE(info.count(), 0);
    }

    // A worker thread logs while the GUI thread is busy; the message arrives
    // (queued, once) when the GUI thread's event loop runs again.
    void crossThreadDeliveryIsQueued()
    {
        QStringList received;
        QObject receiver;
        // The receiver belongs to this thread, and Qt compares that with the sending thread at
        // each emit, so the worker's messages are queued. The list is declared before the receiver
        // and so outlives the connection that writes to it.
        connect(Logger::GetInstance(), &Logger::WarningLogged, &receiver,
                [&](const QString& m) { received << m; });
        QThread* worker = QThread::create([] {
            for (int i = 0; i < 100; ++i)
                Logger::Warning(QStringLiteral("w%1").arg(i));
        });
        worker->start();
        // Waiting blocks this thread without running its event loop, so all 100 messages are
        // queued and none has been delivered yet.
        worker->wait();
        QVERIFY(received.isEmpty());
        // Runs the event loop until the count fits or the time limit passes. Messages posted to
        // one receiver keep their order, which the first and last entries confirm.
        QTRY_COMPARE(received.size(), 100);
        QCOMPARE(received.first(), QStringLiteral("w0"));
        QCOMPARE(received.last(), QStringLiteral("w99"));
        delete worker;
    }

    void instanceIsSharedAcrossThreads()
    {
        Logger* seen[8] = {};
        QList<QThread*> threads;
        // The index is captured by value, so each thread writes only its own slot and needs no
        // lock. The slots are read after every thread has been waited for.
        for (int i = 0; i < 8; ++i)
            threads << QThread::create([&seen, i] { seen[i] = Logger::GetInstance(); });
        for (QThread* t : threads)
            t->start();
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        for (Logger* l : seen)
            QCOMPARE(l, Logger::GetInstance());
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
