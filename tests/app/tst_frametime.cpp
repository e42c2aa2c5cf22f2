/*
 * Checks the conversion between frame numbers and times in whole microseconds, given a frame
 * duration that may be fractional. Tables of worked values at 24 fps fix the rounding, and a loop
 * over common rates then checks that frames neither overlap nor leave gaps. The remaining tests
 * cover durations that are not positive and values beyond the range of an int. The tests share no
 * state and can run in any order.
 */
#include "app/FrameTime.h"

#include <QtTest>

namespace {
constexpr double k24 = 1000000.0 / 24.0;
}

class TestFrameTime : public QObject
{
    Q_OBJECT

private slots:
    void framesAt24_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("mid");
        QTest::addColumn<qint64>("end");
        QTest::newRow("0") << 0 << qint64(0) << qint64(20833) << qint64(41666);
        // A frame lasts 41666.67 here. The start is rounded up to 41667, the middle is 1.5
        // durations or 62500, and the end is one less than the next start, 83334.
        QTest::newRow("1") << 1 << qint64(41667) << qint64(62500) << qint64(83333);
        QTest::newRow("2") << 2 << qint64(83334) << qint64(104167) << qint64(124999);
        QTest::newRow("3") << 3 << qint64(125000) << qint64(145833) << qint64(166666);
    }

    void framesAt24()
    {
        QFETCH(int, frame);
        QFETCH(qint64, start);
        QFETCH(qint64, mid);
        QFETCH(qint64, end);
        QCOMPARE(FrameToTime(frame, k24), start);
        QCOMPARE(FrameToMidTime(frame, k24), mid);
        QCOMPARE(FrameToEndTime(frame, k24), end);
        // The At functions accept any time within a frame: for frame 1, 62500 leads back to 41667.
        QCOMPARE(FrameStartTimeAt(mid, k24), start);
        QCOMPARE(FrameMidTimeAt(end, k24), mid);
        QCOMPARE(FrameEndTimeAt(start, k24), end);
    }

    void timesAt24_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("frameCeil");
        QTest::newRow("0") << qint64(0) << 0 << 0;
        QTest::newRow("41666") << qint64(41666) << 0 << 1;
        QTest::newRow("41667") << qint64(41667) << 1 << 1;
        // 42291 is 1.01498 frames and still counts as frame 1, while 42292 is 1.01501 and gives 2.
        // The small allowance keeps a start that was rounded up, such as 41667, in its own frame.
        QTest::newRow("42291") << qint64(42291) << 1 << 1;
        QTest::newRow("42292") << qint64(42292) << 1 << 2;
        QTest::newRow("83334") << qint64(83334) << 2 << 2;
        // Negative times are cut toward zero: -1 gives frame 0, and -50000, which is -1.2 frames,
        // gives -1.
        QTest::newRow("-1") << qint64(-1) << 0 << 0;
        QTest::newRow("-50000") << qint64(-50000) << -1 << -1;
    }

    void timesAt24()
    {
        QFETCH(qint64, time);
        QFETCH(int, frame);
        QFETCH(int, frameCeil);
        QCOMPARE(TimeToFrame(time, k24), frame);
        QCOMPARE(TimeToFrameCeil(time, k24), frameCeil);
    }

    void otherRates()
    {
        QCOMPARE(FrameToTime(1, 40000.0), qint64(40000));
        QCOMPARE(FrameToEndTime(1, 40000.0), qint64(79999));
        QCOMPARE(TimeToFrame(39999, 40000.0), 0);
        QCOMPARE(TimeToFrame(40000, 40000.0), 1);

        const double d2997 = 1000000.0 / 29.97;
        // 100 frames last 3336670.004, and even this small fraction rounds the start up.
        QCOMPARE(FrameToTime(100, d2997), qint64(3336671));
        QCOMPARE(FrameToTime(1000, d2997), qint64(33366701));

        // The division rounds up to a whole number: the later frame wins.
        const double d75 = 1000000.0 / 7.5;
        QCOMPARE(FrameToEndTime(194, d75), qint64(26000000));
        QCOMPARE(TimeToFrame(26000000, d75), 195);
    }

    void zeroAndInvalidDurations()
    {
        // NaN fails every ordered comparison, so a check for d <= 0 alone would let it through.
        for (double d : {0.0, -40000.0, std::nan("")}) {
            QCOMPARE(TimeToFrame(123456, d), 0);
            QCOMPARE(TimeToFrameCeil(123456, d), 0);
        }
        QCOMPARE(FrameToTime(500, 0.0), qint64(0));
    }

    // (7.5 fps is the documented exception, see otherRates.)
    // Every frame's end is one microsecond before the next frame's start, and
    // every microsecond maps back to the frame that contains it.
    void framesTileTheTimeline()
    {
        for (double rate : {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94}) {
            const double d = 1000000.0 / rate;
            for (int f = 0; f < 3000; ++f) {
                QCOMPARE(FrameToEndTime(f, d) + 1, FrameToTime(f + 1, d));
                QCOMPARE(TimeToFrame(FrameToTime(f, d), d), f);
                QCOMPARE(TimeToFrame(FrameToEndTime(f, d), d), f);
            }
        }
    }

    void extremeFramesDoNotOverflow()
    {
        const int maxFrame = std::numeric_limits<int>::max();
        // The largest frame starts near 8.9e13 microseconds, far beyond 32 bits, so the arithmetic
        // must not be done in int.
        QVERIFY(FrameToEndTime(maxFrame, k24) > FrameToTime(maxFrame, k24));
        QVERIFY(FrameToMidTime(maxFrame, k24) > FrameToTime(maxFrame, k24));
        // The quotient, about 2.2e14, does not fit an int and has to be clamped before the
        // conversion.
        QCOMPARE(TimeToFrame(std::numeric_limits<qint64>::max(), k24), maxFrame);
        QCOMPARE(TimeToFrame(std::numeric_limits<qint64>::min(), k24), std::numeric_limits<int>::min());
    }
};

QTEST_GUILESS_MAIN(TestFrameTime)
#include "tst_frametime.moc"
