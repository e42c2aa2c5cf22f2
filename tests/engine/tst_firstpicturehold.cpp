// The start-up's first-picture hold: a decode worker that hands out the
// first picture after arming waits for the release, once, and never longer
// than kMaxHoldMs; requests to the workers end a hold but keep an arming.
#include "engine/FirstPictureHold.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// A worker handing out a picture on a thread of its own.
class Worker
{
public:
    Worker()
        : thread([this] {
              firstpicturehold::HoldAfterPicture();
              done = true;
          })
    {
    }
    ~Worker() { thread.join(); }
    bool Done() const { return done; }
    bool WaitDone(int ms) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done;
    }

private:
    std::atomic<bool> done = false;
    std::thread thread;
};

// Whether a picture handed out now passes without waiting.
bool PassesAtOnce()
{
    QElapsedTimer timer;
    timer.start();
    firstpicturehold::HoldAfterPicture();
    return timer.elapsed() < 200;
}

} // namespace

class TestFirstPictureHold : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { firstpicturehold::Release(); }

    void unarmedNeverHolds()
    {
        QVERIFY(!firstpicturehold::IsPending());
        QVERIFY(PassesAtOnce());
        firstpicturehold::EndHold();
        QVERIFY(PassesAtOnce());
    }

    // Held until the window shows the picture; the next picture passes.
    void holdsOnceUntilReleased()
    {
        firstpicturehold::Arm();
        QVERIFY(firstpicturehold::IsPending());
        Worker worker;
        QVERIFY(!worker.WaitDone(150));
        firstpicturehold::Release();
        QVERIFY(worker.WaitDone(2000));
        QVERIFY(!firstpicturehold::IsPending());
        QVERIFY(PassesAtOnce());
    }

    // Retiring the previous timeline comes before the first picture: the
    // arming stays, and a later request ends the hold.
    void requestsEndHoldKeepArming()
    {
        firstpicturehold::Arm();
        firstpicturehold::EndHold();
        QVERIFY(firstpicturehold::IsPending());
        Worker worker;
        QVERIFY(!worker.WaitDone(150));
        firstpicturehold::EndHold();
        QVERIFY(worker.WaitDone(2000));
        QVERIFY(!firstpicturehold::IsPending());
    }

    // A release before any picture (the window showed another one first)
    // disarms.
    void releaseBeforePictureDisarms()
    {
        firstpicturehold::Arm();
        firstpicturehold::Release();
        QVERIFY(!firstpicturehold::IsPending());
        QVERIFY(PassesAtOnce());
    }

    // Nobody releases (a window that never paints): the worker goes on by
    // itself.
    void holdEndsByItself()
    {
        firstpicturehold::Arm();
        QElapsedTimer timer;
        timer.start();
        firstpicturehold::HoldAfterPicture();
        const qint64 waited = timer.elapsed();
        QVERIFY2(waited >= firstpicturehold::kMaxHoldMs - 50, qPrintable(QString::number(waited)));
        QVERIFY2(waited < firstpicturehold::kMaxHoldMs + 3000, qPrintable(QString::number(waited)));
        QVERIFY(!firstpicturehold::IsPending());
    }
};

QTEST_GUILESS_MAIN(TestFirstPictureHold)
#include "tst_firstpicturehold.moc"
