// lmv-test-needs: audio media
// Playback through the whole engine into the harness's PulseAudio null sink,
// whose monitor is recorded: a 440 Hz tone timeline still sounds at 440 Hz
// at half, normal and double speed, is louder above 100 % and silent when
// muted.
#include "EngineFixture.h"
#include "MonitorRecording.h"

#include "app/Settings.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

using namespace audiotest;

// ffmpeg's sine source (1/8) spread over two channels, each 3 dB down.
const double toneAmplitude = 0.125 / std::sqrt(2.0);

} // namespace

class TestAudioPlayback : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::volume = 100;
        settings::muted = false;
        settings::audioOutputBufferSize = 10000;
        settings::pausePlaybackOnSeek = false;
    }

    void playsTone_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("gain"); // amplitude factor of what comes out
        QTest::newRow("0.5x") << 0.5f << 100 << false << 1.0;
        QTest::newRow("1x") << 1.0f << 100 << false << 1.0;
        QTest::newRow("2x") << 2.0f << 100 << false << 1.0;
        QTest::newRow("1x at 150%") << 1.0f << 150 << false << 2.25;
        QTest::newRow("2x muted") << 2.0f << 100 << true << 0.0;
    }

    // Plays about 1.2 s of the tone timeline from its start and checks the
    // recording: the dominant frequency, the level, and one continuous sound
    // as long as the time played.
    void playsTone()
    {
        QFETCH(float, speed);
        QFETCH(int, volume);
        QFETCH(bool, muted);
        QFETCH(double, gain);
        settings::volume = volume;
        settings::muted = muted;

        fixture::Engine engine;
        Timeline* timeline = engine.OpenSource(QStringLiteral("tone_48k_stereo.wav"));
        QVERIFY(timeline);
        engine.av->DecodeTimeline(timeline, 0);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAtPlaybackTime(), 10000);

        MonitorRecorder recorder;
        QVERIFY(recorder.WaitUntilRecording());
        engine.av->SetPlaybackSpeed(speed);
        engine.av->Play(true);
        const int64_t playUs = std::min<int64_t>(1200000, int64_t(2800000 / speed));
        QTRY_VERIFY_WITH_TIMEOUT(engine.av->GetPlaybackTime() >= int64_t(double(playUs) * speed), 10000);
        engine.av->Pause();
        // The tail of the sound reaches the monitor.
        const qsizetype recorded = recorder.data.size();
        QVERIFY(QTest::qWaitFor([&] { return recorder.data.size() >= recorded + rate / 5 * frameBytes; }, 5000));

        if (gain == 0.0) {
            QVERIFY2(PeakAbs(Channel(recorder.data)) < 1e-4,
                     qPrintable(QString::number(PeakAbs(Channel(recorder.data)))));
            return;
        }
        const std::vector<float> sounding = SoundingPart(recorder.data);
        const double soundingUs = double(sounding.size()) * 1e6 / rate;
        QVERIFY2(std::fabs(soundingUs - double(playUs)) < 150000.0,
                 qPrintable(QStringLiteral("sounded %1 µs of %2").arg(soundingUs).arg(playUs)));
        const size_t window = 16384;
        QVERIFY(sounding.size() > window);
        const size_t from = (sounding.size() - window) / 2;
        const double freq = DominantFrequency(sounding, from, window);
        QVERIFY2(std::fabs(freq - 440.0) < 440.0 * 0.02, qPrintable(QString::number(freq)));
        // The level of most of the sound: the median of its 10 ms blocks (a
        // step delayed by a busy machine may leave a short gap).
        std::vector<double> blocks;
        for (size_t i = 0; i + rate / 100 <= sounding.size(); i += rate / 100)
            blocks.push_back(Rms(sounding, i, rate / 100));
        std::nth_element(blocks.begin(), blocks.begin() + std::ptrdiff_t(blocks.size() / 2), blocks.end());
        const double rms = blocks[blocks.size() / 2];
        const double expected = toneAmplitude / std::sqrt(2.0) * gain;
        QVERIFY2(std::fabs(rms - expected) < expected * 0.1,
                 qPrintable(QStringLiteral("rms %1, expected %2").arg(rms).arg(expected)));
    }
};

QTEST_MAIN(TestAudioPlayback)
#include "tst_audioplayback.moc"
