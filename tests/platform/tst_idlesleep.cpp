// Idle-sleep prevention against a private session bus with a stand-in for
// the desktop's screensaver service.
#include "platform/Platform.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The org.freedesktop.ScreenSaver interface as desktops offer it: every
// Inhibit returns a new cookie that UnInhibit hands back.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    bool refuse = false;
    QStringList reasons;
    QList<uint> held;
    int inhibitCalls = 0;
    int unInhibitCalls = 0;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        Q_UNUSED(application);
        ++inhibitCalls;
        if (refuse)
            return 0; // answered below as an error
        reasons << reason;
        held << nextCookie;
        return nextCookie++;
    }
    void UnInhibit(uint cookie)
    {
        ++unInhibitCalls;
        held.removeAll(cookie);
    }

private:
    uint nextCookie = 17;
};

class TestIdleSleep : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QProcess daemon;
    FakeScreenSaver saver;
    QString address;

    // Brings the player's request state back to "nothing held".
    void ReleaseAll()
    {
        platform::SetPreventIdleSleep(false);
        QTRY_VERIFY(saver.held.isEmpty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        address = QStringLiteral("unix:path=%1/bus").arg(dir.path());
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
        QVERIFY2(daemon.waitForStarted(), "dbus-daemon is not installed");
        QTRY_VERIFY(daemon.canReadLine());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        // The stand-in uses a connection of its own, so the player's calls
        // travel through the bus like calls to a real desktop service.
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("saver"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
        daemon.kill();
        daemon.waitForFinished();
    }

    void holdsOneRequestAtMost()
    {
        platform::SetPreventIdleSleep(true);
        platform::SetPreventIdleSleep(true);
        QTRY_COMPARE(saver.held.size(), 1);
        QCOMPARE(saver.reasons.last(), QStringLiteral("Prevent idle sleep during playback"));
        platform::SetPreventIdleSleep(true);
        QTest::qWait(50);
        QCOMPARE(saver.inhibitCalls, 1);

        platform::SetPreventIdleSleep(false);
        QTRY_VERIFY(saver.held.isEmpty());
        QCOMPARE(saver.unInhibitCalls, 1);
        platform::SetPreventIdleSleep(false);
        QTest::qWait(50);
        QCOMPARE(saver.unInhibitCalls, 1);
        QCOMPARE(saver.inhibitCalls, 1);
    }

    // Playback that stops before the desktop answers must not leave the
    // request behind.
    void stopBeforeTheAnswerReleases()
    {
        const int before = saver.inhibitCalls;
        platform::SetPreventIdleSleep(true);
        platform::SetPreventIdleSleep(false);
        QTRY_COMPARE(saver.inhibitCalls, before + 1);
        QTRY_VERIFY(saver.held.isEmpty());
        ReleaseAll();

        // on, off, on while the first call is on its way: one request held.
        platform::SetPreventIdleSleep(true);
        platform::SetPreventIdleSleep(false);
        platform::SetPreventIdleSleep(true);
        QTRY_COMPARE(saver.held.size(), 1);
        ReleaseAll();
    }

    void missingServiceIsQuietAndRetried()
    {
        QDBusConnection service(QStringLiteral("saver"));
        QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
        const int before = saver.inhibitCalls;
        platform::SetPreventIdleSleep(true);
        QTest::qWait(100); // the bus answers "no such service"
        platform::SetPreventIdleSleep(false);

        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        platform::SetPreventIdleSleep(true); // the next "on" tries again
        QTRY_COMPARE(saver.held.size(), 1);
        QCOMPARE(saver.inhibitCalls, before + 1);
        ReleaseAll();
    }

    void withoutSessionBusNothingHappens()
    {
        // A process of its own, since this one already holds a bus connection.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("LMV_TEST_ROLE"), QStringLiteral("no-bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardError().trimmed(), QByteArray());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariable("LMV_TEST_ROLE") == QLatin1String("no-bus")) {
        QGuiApplication app(argc, argv);
        platform::SetPreventIdleSleep(true);
        platform::SetPreventIdleSleep(true);
        QTimer::singleShot(100, &app, [] { platform::SetPreventIdleSleep(false); });
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
        return app.exec();
    }
    QGuiApplication app(argc, argv);
    TestIdleSleep test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_idlesleep.moc"
