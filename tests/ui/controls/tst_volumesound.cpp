// lmv-test-needs: audio media
// The volume control heard through the whole engine: a 440 Hz tone played
// into the harness's PulseAudio null sink, whose monitor is recorded, at
// 50 %, 100 % and 150 %, muted, and unmuted while playing.
#include "../../engine/EngineFixture.h"
#include "../../engine/MonitorRecording.h"

#include "app/Settings.h"
#include "ui/controls/VolumeWidget.h"

#include <QtTest>

#include <algorithm>
#include <functional>

using namespace audiotest;

class TestVolumeSound : public QObject
{
    Q_OBJECT

    std::unique_ptr<fixture::Engine> engine;
    Timeline* timeline = nullptr;
    std::unique_ptr<VolumeWidget> volume;

    // Plays 0.6 s of the tone from its start (then runs `midway` and plays
    // 0.6 s more) and returns what the sink sounded.
    QByteArray Play(const std::function<void()>& midway = {})
    {
        AvManager* av = engine->av.get();
        av->SetPlaybackTime(0);
        if (!QTest::qWaitFor([&] { return timeline->IsAudioCachedAtPlaybackTime(); }, 10000))
            return {};
        MonitorRecorder recorder;
        if (!recorder.WaitUntilRecording())
            return {};
        av->Play(true);
        if (!QTest::qWaitFor([&] { return av->GetPlaybackTime() >= 600000; }, 10000))
            return {};
        if (midway) {
            midway();
            if (!QTest::qWaitFor([&] { return av->GetPlaybackTime() >= 1200000; }, 10000))
                return {};
        }
        av->Pause();
        const qsizetype recorded = recorder.data.size();
        static_cast<void>(QTest::qWaitFor([&] { return recorder.data.size() >= recorded + rate / 5 * frameBytes; }, 5000));
        return recorder.data;
    }

    // The level of most of the sound: the median of its 10 ms blocks.
    static double Level(const QByteArray& recorded, double* soundingSeconds = nullptr)
    {
        const std::vector<float> sounding = SoundingPart(recorded);
        if (soundingSeconds)
            *soundingSeconds = double(sounding.size()) / rate;
        std::vector<double> blocks;
        for (size_t i = 0; i + rate / 100 <= sounding.size(); i += rate / 100)
            blocks.push_back(Rms(sounding, i, rate / 100));
        if (blocks.empty())
            return 0.0;
        std::nth_element(blocks.begin(), blocks.begin() + std::ptrdiff_t(blocks.size() / 2), blocks.end());
        return blocks[blocks.size() / 2];
    }

private slots:
    void initTestCase()
    {
        settings::volume = 100;
        settings::muted = false;
        settings::audioOutputBufferSize = 10000;
        settings::pausePlaybackOnSeek = false;
        engine = std::make_unique<fixture::Engine>();
        timeline = engine->OpenSource(QStringLiteral("tone_48k_stereo.wav"));
        QVERIFY(timeline);
        engine->av->DecodeTimeline(timeline, 0);
        volume = std::make_unique<VolumeWidget>(false, engine->av.get(), nullptr);
    }

    void cleanupTestCase()
    {
        volume.reset();
        engine.reset();
    }

    void levels()
    {
        volume->SetVolume(100);
        const double full = Level(Play());
        QVERIFY2(full > 0.02, qPrintable(QString::number(full)));

        volume->SetVolume(50);
        const double half = Level(Play());
        QVERIFY2(half > 0.0 && half < full * 0.8, qPrintable(QStringLiteral("%1 against %2").arg(half).arg(full)));

        volume->SetVolume(150);
        const double louder = Level(Play());
        QVERIFY2(louder > full * 1.5, qPrintable(QStringLiteral("%1 against %2").arg(louder).arg(full)));

        volume->SetVolume(100);
        volume->ToggleMute();
        const QByteArray muted = Play();
        QVERIFY(!muted.isEmpty());
        QVERIFY2(PeakAbs(Channel(muted)) < 1e-4, qPrintable(QString::number(PeakAbs(Channel(muted)))));

        // Unmuted while playing by setting the stored volume: sounds again,
        // at the full level.
        double seconds = 0.0;
        const double unmuted = Level(Play([this] { volume->SetVolume(100); }), &seconds);
        QVERIFY(!settings::muted);
        QVERIFY2(seconds > 0.4 && seconds < 0.9, qPrintable(QString::number(seconds)));
        QVERIFY2(std::fabs(unmuted - full) < full * 0.15, qPrintable(QStringLiteral("%1 against %2").arg(unmuted).arg(full)));
    }
};

QTEST_MAIN(TestVolumeSound)
#include "tst_volumesound.moc"
