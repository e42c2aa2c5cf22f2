// The single-instance channel between real processes: this test process is
// the running instance (or plays one through the raw block), and copies of
// it started with LMV_TEST_ROLE=app run the program's own start-up.
#include "app/AppPaths.h"
#include "app/InstanceBlock.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "entry/SingleApplication.h"
#include "entry/Startup.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// Keys unique to this test process, so parallel runs never meet.
QString TestKey(const QString& name)
{
    return QStringLiteral("lmv-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(name);
}

// The block under a key, read and written as another instance would.
class RawBlock
{
public:
    explicit RawBlock(const QString& key) { memory.setKey(key); }
    bool Create()
    {
        if (!memory.create(InstanceBlock::blockSize))
            return false;
        Write([](InstanceBlock& b) { b.SetOwner(platform::CurrentProcessIdentity()); });
        return true;
    }
    bool Attach() { return memory.isAttached() || memory.attach(); }
    void Detach() { memory.detach(); }
    template <typename F> void Write(F f)
    {
        memory.lock();
        InstanceBlock block(memory.data());
        f(block);
        memory.unlock();
    }
    qint64 OwnerPid()
    {
        qint64 pid = -1;
        Write([&](InstanceBlock& b) { pid = b.Owner() ? b.Owner()->pid : -1; });
        return pid;
    }
    QByteArray Bytes()
    {
        QByteArray bytes;
        Write([&](InstanceBlock&) {
            bytes = QByteArray(static_cast<const char*>(memory.constData()), InstanceBlock::blockSize);
        });
        return bytes;
    }

private:
    QSharedMemory memory;
};

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> children;

    SingleApplication* App() { return static_cast<SingleApplication*>(qApp); }

    // A copy of this program running the real start-up with the arguments.
    QProcess* Launch(const QStringList& arguments, const QString& key = InstanceKey())
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LMV_TEST_ROLE"), QStringLiteral("app"));
        env.insert(QStringLiteral("LMVS2_INSTANCE_KEY"), key);
        child->setProcessEnvironment(env);
        child->setWorkingDirectory(dir.path());
        child->start(QCoreApplication::applicationFilePath(), arguments);
        children.push_back(std::move(child));
        return children.back().get();
    }

    // A launch that handed over: ended on its own, cleanly, with 0.
    static void VerifyHandedOver(QProcess* child)
    {
        QVERIFY(child->waitForFinished(30000));
        const QByteArray err = child->readAllStandardError();
        QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0,
                 err.constData());
        QVERIFY2(!err.contains("QThread") && !err.contains("Failed"), err.constData());
    }

    static void Stop(QProcess* child)
    {
        child->kill();
        child->waitForFinished();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(!App()->IsSecondary());
    }

    void cleanup()
    {
        for (auto& child : children)
            if (child->state() != QProcess::NotRunning)
                Stop(child.get());
        children.clear();
        App()->CheckForMessage(); // leave nothing for the next case
    }

    // Before polling starts: each launch waits in the block as its own record.
    void recordsWaitForThePoll()
    {
        QSignalSpy spy(App(), &SingleApplication::MessageAvailable);
        VerifyHandedOver(Launch({QStringLiteral("/m/first.mov")}));
        VerifyHandedOver(Launch({QStringLiteral("/m/second.mov"), QStringLiteral("/m/third.mov")}));
        QCOMPARE(spy.count(), 0);
        App()->CheckForMessage();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"/m/first.mov"});
        QCOMPARE(spy.at(1).at(0).toStringList(), (QStringList{"/m/second.mov", "/m/third.mov"}));
        App()->CheckForMessage();
        QCOMPARE(spy.count(), 2);
    }

    void primarySendsOnlyWhenForced()
    {
        QVERIFY(!App()->SendMessage({QString(), QStringLiteral("/m/x.mov")}, false));
        QSignalSpy spy(App(), &SingleApplication::MessageAvailable);
        App()->CheckForMessage();
        QCOMPARE(spy.count(), 0);
    }

    void handsArgumentsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("received");
        const QString wd = dir.path();
        QTest::newRow("relative paths become absolute")
            << QStringList{"a.mov", "sub/b.mov"} << QStringList{wd + "/a.mov", wd + "/sub/b.mov"};
        QTest::newRow("absolute paths") << QStringList{"/media/a.mov", "/media/b.mov"}
                                        << QStringList{"/media/a.mov", "/media/b.mov"};
        QTest::newRow("no arguments") << QStringList{} << QStringList{"noargs"};
        QTest::newRow("one empty argument") << QStringList{""} << QStringList{"noargs"};
        QTest::newRow("separator inside an argument")
            << QStringList{"/a-_???_-b.mov"} << QStringList{"/a", "b.mov"};
        // "--n" is not the new-instance flag; as a flag-like word it is passed on as it is.
        QTest::newRow("--n is no flag") << QStringList{"--n"} << QStringList{"--n"};
        QTest::newRow("non-ASCII") << QStringList{"/media/été 日本.mov"}
                                   << QStringList{"/media/été 日本.mov"};
    }

    void handsArgumentsOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, received);
        App()->StartMessagePolling();
        QSignalSpy spy(App(), &SingleApplication::MessageAvailable);
        VerifyHandedOver(Launch(arguments));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), received);
    }

    void fileOpenEventReachesThePoll()
    {
        App()->StartMessagePolling();
        QSignalSpy spy(App(), &SingleApplication::MessageAvailable);
        QFileOpenEvent event(QStringLiteral("/media/c.mov"));
        QVERIFY(QCoreApplication::sendEvent(App(), &event));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"/media/c.mov"});
    }

    // An instance asked to run on its own keeps running and sends nothing.
    void independentInstance_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("openMediaInNewPlayers");
        QTest::newRow("--new") << QStringList{"--new", "a.mov"} << false;
        QTest::newRow("-n alone") << QStringList{"-n"} << false;
        QTest::newRow("openMediaInNewPlayers") << QStringList{"a.mov"} << true;
    }

    void independentInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, openMediaInNewPlayers);
        const QString settingsFile = GetSettingsFilePath();
        if (openMediaInNewPlayers) {
            settings::openMediaInNewPlayers = true;
            QVERIFY(MakeDirPath(GetConfigDirPath()));
            QVERIFY(SaveAppSettings());
            settings::openMediaInNewPlayers = false;
        }
        App()->StartMessagePolling();
        QSignalSpy spy(App(), &SingleApplication::MessageAvailable);
        QProcess* child = Launch(arguments);
        QVERIFY(!child->waitForFinished(1500)); // runs its own event loop
        QCOMPARE(spy.count(), 0);
        Stop(child);
        QFile::remove(settingsFile);
    }

    // A hand-over that cannot be done is reported and the launch runs as an
    // independent instance; the block is left as it was.
    void failedHandOverRunsIndependently_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("prefill"); // records of 255 bytes already waiting
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("message longer than a record")
            << QStringList{"/" + QString(255, 'x')} << 0 << QByteArray("longer than one record");
        QTest::newRow("block full") << QStringList{"/m/a.mov"} << 15
                                    << QByteArray("message block is full");
    }

    void failedHandOverRunsIndependently()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, prefill);
        QFETCH(QByteArray, reason);
        RawBlock block(TestKey(QTest::currentDataTag()));
        QVERIFY(block.Create()); // a running instance (this process) that is not polling
        block.Write([&](InstanceBlock& b) {
            for (int i = 0; i < prefill; ++i)
                b.Append(QByteArray(255, 'a'));
            if (prefill > 0) // the rest of the record area, less its closing 0
                b.Append(QByteArray(InstanceBlock::recordAreaSize - prefill * 256 - 2, 'b'));
        });
        const QByteArray before = block.Bytes();

        QProcess* child = Launch(arguments, TestKey(QTest::currentDataTag()));
        QByteArray err;
        QTRY_VERIFY((err += child->readAllStandardError())
                        .contains("Failed to hand the arguments to the running instance"));
        QVERIFY2(err.contains(reason), err.constData());
        QCOMPARE(child->state(), QProcess::Running);
        QVERIFY(block.Bytes() == before);
        Stop(child);
    }

    // The longest message that fits one record is handed over whole.
    void longestMessageFits()
    {
        RawBlock block(TestKey(QStringLiteral("longest")));
        QVERIFY(block.Create());
        const QString path = "/" + QString(252, 'y') + QStringLiteral("é"); // 255 UTF-8 bytes
        VerifyHandedOver(Launch({path}, TestKey(QStringLiteral("longest"))));
        QList<QByteArray> records;
        block.Write([&](InstanceBlock& b) { records = b.TakeRecords(); });
        QCOMPARE(records, QList<QByteArray>{path.toUtf8()});
    }

    // A crashed instance's block, kept alive by another process or not: the
    // next launch becomes the running instance, and later launches hand over
    // to it.
    void crashedInstanceIsReplaced_data()
    {
        QTest::addColumn<bool>("keepBlock");
        QTest::newRow("block kept alive by another process") << true;
        QTest::newRow("block left alone") << false;
    }

    void crashedInstanceIsReplaced()
    {
        QFETCH(bool, keepBlock);
        const QString key = TestKey(QStringLiteral("crash-%1").arg(keepBlock));
        RawBlock block(key);
        auto ownerIs = [&](QProcess* p) {
            const bool attached = block.Attach();
            const bool match = attached && block.OwnerPid() == p->processId();
            if (!keepBlock || !match)
                block.Detach();
            return match;
        };

        // Touching the key first makes this process own the block's lock, so
        // the killed instances leave no semaphore behind.
        QVERIFY(!block.Attach());
        QProcess* first = Launch({}, key);
        QTRY_VERIFY(ownerIs(first));
        first->kill();
        QVERIFY(first->waitForFinished());

        QProcess* second = Launch({QStringLiteral("a.mov")}, key);
        QTRY_VERIFY(ownerIs(second));
        QCOMPARE(second->state(), QProcess::Running);

        VerifyHandedOver(Launch({QStringLiteral("b.mov")}, key));
        QCOMPARE(second->state(), QProcess::Running);
        Stop(second);
        block.Attach(); // the last detach removes the block
        block.Detach();
    }

    // An instance that ends cleanly gives the block up, so the next launch
    // runs even while another process keeps the block alive.
    void cleanExitReleasesTheBlock()
    {
        const QString key = TestKey(QStringLiteral("clean"));
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LMV_TEST_ROLE"), QStringLiteral("hold"));
        env.insert(QStringLiteral("LMVS2_INSTANCE_KEY"), key);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QTRY_VERIFY(holder.canReadLine());
        RawBlock block(key);
        QVERIFY(block.Attach());
        QCOMPARE(block.OwnerPid(), holder.processId());
        holder.closeWriteChannel(); // lets it end
        QVERIFY(holder.waitForFinished());
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(block.OwnerPid(), 0);

        QProcess* next = Launch({}, key);
        QTRY_COMPARE(block.OwnerPid(), next->processId());
        Stop(next);
        block.Detach();
    }
};

int main(int argc, char** argv)
{
    const QString role = qEnvironmentVariable("LMV_TEST_ROLE");
    if (role == QLatin1String("app"))
        return RunLumivane(argc, argv);
    if (role == QLatin1String("hold")) {
        // A running instance that ends cleanly once its standard input closes.
        SingleApplication app(argc, argv, InstanceKey());
        std::puts(app.IsSecondary() ? "secondary" : "primary");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    qputenv("LMVS2_INSTANCE_KEY", TestKey(QStringLiteral("main")).toUtf8());
    SingleApplication app(argc, argv, InstanceKey());
    TestSingleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
