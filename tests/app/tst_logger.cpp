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
        Logger::Output(static_cast<const char*>(nullptr));
        Logger::Output("Fehler beim Öffnen: ファイル");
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

    void messageBeforeReceiverIsLost()
    {
        Logger::Info("nobody hears this");
        QSignalSpy info(Logger::GetInstance(), &Logger::InfoLogged);
        QCoreApplication::processEvents();
        QCOMPARE(info.count(), 0);
    }

    // A worker thread logs while the GUI thread is busy; the message arrives
    // (queued, once) when the GUI thread's event loop runs again.
    void crossThreadDeliveryIsQueued()
    {
        QStringList received;
        QObject receiver;
        connect(Logger::GetInstance(), &Logger::WarningLogged, &receiver,
                [&](const QString& m) { received << m; });
        QThread* worker = QThread::create([] {
            for (int i = 0; i < 100; ++i)
                Logger::Warning(QStringLiteral("w%1").arg(i));
        });
        worker->start();
        worker->wait();
        QVERIFY(received.isEmpty());
        QTRY_COMPARE(received.size(), 100);
        QCOMPARE(received.first(), QStringLiteral("w0"));
        QCOMPARE(received.last(), QStringLiteral("w99"));
        delete worker;
    }

    void instanceIsSharedAcrossThreads()
    {
        Logger* seen[8] = {};
        QList<QThread*> threads;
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
