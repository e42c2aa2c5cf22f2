// lmv-test-needs: media
#include "media/MediaTime.h"

#include "TestSupport.h"

#include <QtTest>

class TestMediaTime : public QObject
{
    Q_OBJECT

private slots:
    void globalFormat()
    {
        // One second is 48000 sample frames of 2 channels at 4 bytes, so 8 bytes a frame and
        // 384000 bytes in all. The byte counts expected in the tests below rest on these numbers.
        QCOMPARE(audioSampleRate, 48000);
        QCOMPARE(audioChannelCount, 2);
        QCOMPARE(GetAudioSampleFormat(), 3);
        QCOMPARE(GetAudioBytesPerSample(), 4);
        QCOMPARE(TimeToAudioBytes(1000000), qint64(384000));
    }

    void conversions_data()
    {
        QTest::addColumn<qint64>("timeUs");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("period") << qint64(10000) << qint64(3840);
        QTest::newRow("half second") << qint64(500000) << qint64(192000);
        // A microsecond is 0.048 of a sample frame, so no whole frame fits and the answer is 0
        // bytes.
        QTest::newRow("1us") << qint64(1) << qint64(0);
        QTest::newRow("negative") << qint64(-10000) << qint64(-3840);
        // Over 12 hours: byte counts stay 64-bit and positive.
        QTest::newRow("13 hours") << qint64(13) * 3600 * 1000000 << qint64(13) * 3600 * 384000;
        QTest::newRow("100 hours") << qint64(100) * 3600 * 1000000 << qint64(100) * 3600 * 384000;
    }

    void conversions()
    {
        QFETCH(qint64, timeUs);
        QFETCH(qint64, bytes);
        QCOMPARE(TimeToAudioBytes(timeUs), bytes);
        QCOMPARE(TimeToAudioBytes(timeUs) % 8, qint64(0));
        // The way back is exact where no fraction was dropped: 10000 us is 480 whole frames, while
        // 1 us became 0 bytes and cannot return as 1.
        if (timeUs % 10000 == 0)
            QCOMPARE(AudioBytesToTime(bytes), timeUs);
    }

    void bytesToTime()
    {
        QCOMPARE(AudioBytesToTime(3840), qint64(10000));
        QCOMPARE(AudioBytesToTime(7), qint64(0));
        // Fifteen bytes hold one whole frame, 1/48000 s or 20.83 us, cut to 20; the 7 bytes left
        // over add no time.
        QCOMPARE(AudioBytesToTime(15), qint64(20));
        const auto [frames, rest] = AudioBytesToSampleFrames(3845);
        QCOMPARE(frames, qint64(480));
        QCOMPARE(rest, qint64(5));
        // 13 hours of audio does not wrap negative.
        QCOMPARE(AudioBytesToTime(qint64(13) * 3600 * 384000), qint64(13) * 3600 * 1000000);
    }

    void frameDurations()
    {
        QCOMPARE(FrameDurationUs(25.0), 40000.0);
        QVERIFY(qFuzzyCompare(FrameDurationUs(24.0), 1000000.0 / 24.0));
        QCOMPARE(FrameDurationUs(0.0), 0.0);
        QCOMPARE(FrameDurationUs(-24.0), 0.0);
        // NaN compares false with everything, so a plain "rate <= 0" check would let it through.
        QCOMPARE(FrameDurationUs(std::nan("")), 0.0);
    }

    void timeText_data()
    {
        QTest::addColumn<qint64>("timeUs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00.00";
        // The text rounds to the nearest hundredth: 5.994999 s stays 05.99, and one microsecond
        // more reaches the half and carries into the seconds as 06.00.
        QTest::newRow("round down") << qint64(3725994999) << "01:02:05.99";
        QTest::newRow("round up") << qint64(3725995000) << "01:02:06.00";
        QTest::newRow("many hours") << qint64(360000) * 1000000 << "100:00:00.00";
    }

    void timeText()
    {
        QFETCH(qint64, timeUs);
        QFETCH(QString, text);
        QCOMPARE(FormatTimeText(timeUs), text);
    }

    void timeTextNearMaximum()
    {
        // Rounding to hundredths by adding half a step, 5000 us, would overflow this close to the
        // top of 64 bits and show up as a minus sign.
        const QString t = FormatTimeText(std::numeric_limits<qint64>::max() - 10);
        QVERIFY(!t.isEmpty());
        QVERIFY(!t.contains(QLatin1Char('-')));
    }

    void wallClockAdvances()
    {
        const qint64 a = GetWallClockTimeUs();
        QTest::qWait(5);
        QVERIFY(GetWallClockTimeUs() > a);
    }

    void canOpenOnlyLocalMedia()
    {
        QVERIFY(CanOpenMediaFile(testsupport::MediaPath("h264_gop24.mp4")));
        QVERIFY(CanOpenMediaFile(testsupport::MediaPath("tone_48k_stereo.wav")));
        QVERIFY(!CanOpenMediaFile(testsupport::MediaPath("garbage.mp4")));
        QVERIFY(!CanOpenMediaFile(QStringLiteral("/nonexistent/file.mp4")));
        QVERIFY(!CanOpenMediaFile(QStringLiteral("http://127.0.0.1:9/x.mp4")));
        // Both places take the path that opened above, so a refusal here is due to the concat:
        // form and not to the file.
        const QString concat = QStringLiteral("concat:%1|%1").arg(testsupport::MediaPath("h264_gop24.mp4"));
        QVERIFY(!CanOpenMediaFile(concat));
    }
};

QTEST_GUILESS_MAIN(TestMediaTime)
#include "tst_mediatime.moc"
