#include "engine/PictureDuePacer.h"

#include <QtTest>

// The video decode loop's sleep while it has nothing to decode: until the
// handed-out picture stops covering the playback time, at the rate the time
// is seen to move; the full idle step while paused or held.
class TestPictureDuePacer : public QObject
{
    Q_OBJECT

private slots:
    void sleeps_data()
    {
        QTest::addColumn<double>("rate");         // playback µs per real µs; negative: backwards
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int64_t>("pictureStart"); // relative to the playback time
        QTest::addColumn<int64_t>("pictureEnd");
        QTest::addColumn<int64_t>("expected");
        const int64_t idle = PictureDuePacer::kIdleStepUs;
        const int64_t shortest = PictureDuePacer::kMinStepUs;
        // A 120 fps picture (8333 µs) of which 3000 µs are shown.
        QTest::newRow("120 fps at 1x") << 1.0 << true << int64_t(-3000) << int64_t(5332) << int64_t(5333);
        QTest::newRow("120 fps at 2x") << 2.0 << true << int64_t(-3000) << int64_t(5332) << int64_t(2667);
        QTest::newRow("backwards at 1x") << -1.0 << true << int64_t(-3000) << int64_t(5332) << int64_t(3001);
        QTest::newRow("25 fps: one idle step at most") << 1.0 << true << int64_t(0) << int64_t(39999) << idle;
        QTest::newRow("due already") << 1.0 << true << int64_t(-9000) << int64_t(-700) << shortest;
        QTest::newRow("nearly due") << 1.0 << true << int64_t(-8000) << int64_t(10) << shortest;
        QTest::newRow("paused") << 1.0 << false << int64_t(-3000) << int64_t(5332) << idle;
        QTest::newRow("clock held") << 0.0 << true << int64_t(-3000) << int64_t(5332) << idle;
    }

    void sleeps()
    {
        QFETCH(double, rate);
        QFETCH(bool, playing);
        QFETCH(int64_t, pictureStart);
        QFETCH(int64_t, pictureEnd);
        QFETCH(int64_t, expected);
        PictureDuePacer pacer;
        // Watch the time move for 40 ms of real time in 1 ms steps.
        int64_t now = 1000000;
        const int64_t origin = 5000000;
        for (int i = 0; i <= 40; ++i, now += 1000)
            pacer.NextSleepUs(now, origin + int64_t(rate * 1000.0 * i), playing, true, 0, 0);
        const int64_t t = origin + int64_t(rate * 1000.0 * 41);
        QCOMPARE(pacer.NextSleepUs(now, t, playing, true, t + pictureStart, t + pictureEnd), expected);
    }

    // Before the time was seen to move, and right after a seek (Reset), the
    // loop polls in short steps rather than sleeping a whole idle step; a
    // jump of the time (a seek while playing) is not taken for a rate.
    void unknownRate()
    {
        PictureDuePacer pacer;
        QCOMPARE(pacer.NextSleepUs(0, 0, true, true, 0, 8332), PictureDuePacer::kMinStepUs);
        QCOMPARE(pacer.NextSleepUs(30000, 30000, true, true, 25000, 33332), int64_t(3333));
        pacer.Reset();
        QCOMPARE(pacer.NextSleepUs(31000, 31000, true, true, 25000, 33332), PictureDuePacer::kMinStepUs);
        QCOMPARE(pacer.NextSleepUs(60000, 90000000, true, true, 89990000, 90008332),
                 PictureDuePacer::kMinStepUs);
    }
};

QTEST_GUILESS_MAIN(TestPictureDuePacer)
#include "tst_pictureduepacer.moc"
