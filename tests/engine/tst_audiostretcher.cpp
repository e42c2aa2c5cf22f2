// Time-stretching keeps the pitch, the length and the timing of the audio.
#include "engine/AudioStretcher.h"

#include "AudioTestSignal.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {

using namespace audiotest;

// Feeds the stretcher like the audio output does: every 10 ms step the device
// takes a varying number of frames, which Fill reads and stretches. The input
// is read from a source function of the input frame number.
struct FeedRun
{
    QByteArray output;        // everything the device took
    int64_t inputFrames = 0;  // frames read from the source
    int64_t maxWaiting = 0;   // most frames left waiting in the stretcher after a step
    int64_t shortSteps = 0;   // steps where less than the device asked for was ready
    std::vector<int64_t> lead; // per step: input read minus output taken × speed
};

using Source = std::function<QByteArray(int64_t first, int64_t frames)>;

FeedRun Feed(AudioStretcher& stretcher, const Source& source, int64_t outputFrames)
{
    FeedRun run;
    const float speed = stretcher.GetPlaybackMultiplier();
    int64_t taken = 0;
    for (int step = 0; taken < outputFrames; ++step) {
        const int64_t free = 400 + (step * 37) % 160; // about 10 ms of device space
        stretcher.Fill(free, [&](int64_t frames) {
            QByteArray in = source(run.inputFrames, frames);
            run.inputFrames += in.size() / frameBytes;
            return in;
        });
        const int64_t got = stretcher.TakeOutput(&run.output, free);
        if (got < free)
            ++run.shortSteps;
        taken += got;
        run.maxWaiting = std::max(run.maxWaiting, stretcher.GetOutputFrameCount());
        run.lead.push_back(run.inputFrames - static_cast<int64_t>(std::llround(double(taken) * speed)));
    }
    return run;
}

QByteArray Sine440(int64_t first, int64_t frames)
{
    return SineBytes(440.0, 0.5, first, frames);
}

} // namespace

class TestAudioStretcher : public QObject
{
    Q_OBJECT

private slots:
    void speeds_data()
    {
        QTest::addColumn<float>("speed");
        QTest::newRow("0.1x") << 0.1f;
        QTest::newRow("0.5x") << 0.5f;
        QTest::newRow("1x") << 1.0f;
        QTest::newRow("1.5x") << 1.5f;
        QTest::newRow("2x") << 2.0f;
        QTest::newRow("4x") << 4.0f;
    }

    // Over a long run the pitch stays, the device is never short of audio,
    // the input read stays in step with the output played (no drift) and
    // nothing piles up in the stretcher.
    void speeds()
    {
        QFETCH(float, speed);
        AudioStretcher stretcher;
        stretcher.SetPlaybackMultiplier(speed);
        stretcher.Reset();

        const int64_t outputFrames = 8 * rate;
        const FeedRun run = Feed(stretcher, Sine440, outputFrames);

        const std::vector<float> left = Channel(run.output);
        const double freq = DominantFrequency(left, left.size() - 32768, 32768);
        QVERIFY2(std::fabs(freq - 440.0) < 440.0 * 0.02, qPrintable(QString::number(freq)));
        QCOMPARE(Channel(run.output, 1), left);

        QCOMPARE(run.shortSteps, int64_t(0));
        // The read runs ahead of what was played by the library's look-ahead
        // only; it neither grows nor shrinks over the run.
        const int64_t lookAhead = run.lead.back();
        const int64_t halfWay = run.lead[run.lead.size() / 2];
        qInfo("speed %.1f: look-ahead %lld input frames, half-way %lld, most waiting %lld output frames",
              double(speed), qlonglong(lookAhead), qlonglong(halfWay), qlonglong(run.maxWaiting));
        QVERIFY(lookAhead >= 0);
        QVERIFY2(lookAhead <= 2048 * speed + 4096 + 512, qPrintable(QString::number(lookAhead)));
        QVERIFY2(std::abs(lookAhead - halfWay) <= 4096 + 256, qPrintable(QString::number(halfWay)));
        QVERIFY2(run.maxWaiting <= (4096 + 256) / speed + 560, qPrintable(QString::number(run.maxWaiting)));
    }

    void timing_data() { speeds_data(); }

    // After a reset the output starts with the input: a tone that begins
    // half a second into the input begins at half a second / speed in the
    // output (the library's start delay is dropped, its start pad fed).
    void timing()
    {
        QFETCH(float, speed);
        AudioStretcher stretcher;
        stretcher.SetPlaybackMultiplier(speed);
        stretcher.Reset();

        const int64_t onset = rate / 2;
        const Source toneAfterSilence = [&](int64_t first, int64_t frames) {
            QByteArray bytes = Sine440(first, frames);
            float* s = reinterpret_cast<float*>(bytes.data());
            for (int64_t i = 0; i < frames && first + i < onset; ++i)
                s[i * channels] = s[i * channels + 1] = 0.0f;
            return bytes;
        };
        const auto expected = static_cast<int64_t>(double(onset) / speed);
        const FeedRun run = Feed(stretcher, toneAfterSilence, expected + rate / 4);

        // First frame where the tone has half its amplitude within a period.
        const std::vector<float> left = Channel(run.output);
        const size_t period = rate / 440 + 1;
        int64_t found = -1;
        for (size_t i = 0; i + period < left.size() && found < 0; ++i)
            for (size_t j = i; j < i + period; ++j)
                if (std::fabs(left[j]) >= 0.25f) {
                    found = int64_t(i);
                    break;
                }
        // Off by at most 5 ms of played time or 10 ms of media time, the
        // larger: at slow speeds the stretch windows blur a sudden start over
        // a longer played time. Not dropping the start delay would put it
        // 2048 frames late.
        const int64_t tolerance = std::max<int64_t>(240, static_cast<int64_t>(480 / speed));
        qInfo("speed %.1f: tone expected at %lld, found at %lld", double(speed), qlonglong(expected),
              qlonglong(found));
        QVERIFY2(std::abs(found - expected) <= tolerance, qPrintable(QString::number(found - expected)));
    }

    void framing()
    {
        AudioStretcher stretcher;
        stretcher.AddInput(QByteArray(3, '\0'));
        QCOMPARE(stretcher.GetInputFramesSinceReset(), int64_t(0));
        stretcher.AddInput(QByteArray(8 + 7, '\0')); // one frame and a partial one
        QCOMPARE(stretcher.GetInputFramesSinceReset(), int64_t(1));

        QByteArray target("x");
        stretcher.TakeOutput(&target);
        QCOMPARE(target, QByteArray("x"));
        QCOMPARE(stretcher.TakeOutput(&target, 100), int64_t(0));
    }

    void speedRange_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<float>("stored");
        QTest::newRow("2x") << 2.0f << 2.0f;
        QTest::newRow("0.25x") << 0.25f << 0.25f;
        QTest::newRow("below range") << 0.01f << 0.1f;
        QTest::newRow("zero") << 0.0f << 0.1f;
        QTest::newRow("negative") << -2.0f << 0.1f;
        QTest::newRow("above range") << 16.0f << 4.0f;
        QTest::newRow("not a number") << std::nanf("") << 1.0f;
    }

    void speedRange()
    {
        QFETCH(float, speed);
        QFETCH(float, stored);
        AudioStretcher stretcher;
        stretcher.SetPlaybackMultiplier(speed);
        QCOMPARE(stretcher.GetPlaybackMultiplier(), stored);
        QCOMPARE(stretcher.InputFramesFor(1000), static_cast<int64_t>(std::ceil(1000.0 * stored)));
    }
};

QTEST_GUILESS_MAIN(TestAudioStretcher)
#include "tst_audiostretcher.moc"
