// The fitting of an export's sound to its pictures: spans planned from a
// track's clips, and the sound given out for them (copied, stretched or
// padded), taken in pieces of any size.
#include "engine/ExportAudioFitter.h"

#include "AudioTestSignal.h"

#include <QtTest>

#include <cmath>

namespace {

using namespace audiotest;
using Span = ExportAudioFitter::Span;
using Fit = ExportAudioFitter::Fit;

// A track of clips given as (frame count, frames per second), laid out as the
// track does it: each clip starts where the previous one's frames end.
struct TrackModel
{
    QList<int> counts;
    QList<double> rates;

    int64_t FrameToTime(int frame) const
    {
        int64_t start = 0;
        int first = 0;
        for (qsizetype i = 0; i < counts.size(); ++i) {
            const bool last = i + 1 == counts.size();
            if (frame < first + counts[i] || last)
                return start + std::llround(double(frame - first) * 1e6 / rates[i]);
            start += std::llround(double(counts[i]) * 1e6 / rates[i]);
            first += counts[i];
        }
        return -1;
    }
};

// A sound with a 1 kHz blip of 30 ms every `period` sample frames, from
// frame 0 (the same on both channels).
QByteArray Blips(int64_t frames, int64_t period)
{
    QByteArray bytes(qsizetype(frames * frameBytes), '\0');
    float* out = reinterpret_cast<float*>(bytes.data());
    for (int64_t i = 0; i < frames; ++i) {
        if (i % period >= rate * 30 / 1000)
            continue;
        const float v = float(0.7 * std::sin(2.0 * M_PI * 1000.0 * double(i % period) / rate));
        out[i * channels] = out[i * channels + 1] = v;
    }
    return bytes;
}

// Frames where a blip starts: a sample above 0.2 after at least 0.2 s below.
QList<int64_t> Onsets(const std::vector<float>& s)
{
    QList<int64_t> onsets;
    int64_t quiet = rate;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) > 0.2f) {
            if (quiet >= rate / 5)
                onsets << int64_t(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Feeds the whole input in pieces whose sizes cycle through `pieces`, taking
// the output as the export does (half a second at most per take).
QByteArray Run(ExportAudioFitter& fitter, const QByteArray& input, const QList<int>& pieces)
{
    QByteArray out;
    qsizetype at = 0;
    for (int i = 0; at < input.size(); ++i) {
        const qsizetype n = std::min<qsizetype>(pieces[i % pieces.size()], input.size() - at);
        fitter.AddInput(input.mid(at, n));
        at += n;
        while (fitter.TakeOutput(&out, 192000) > 0) {
        }
    }
    fitter.AddInput(QByteArray());
    while (fitter.TakeOutput(&out, 192000) > 0) {
    }
    return out;
}

} // namespace

class TestExportAudioFitter : public QObject
{
    Q_OBJECT

private slots:
    // Spans follow the clips inside the range; their edges sit at the
    // running time on the timeline and in the movie, so the spans add up to
    // the pictures' exact length.
    void plan_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("rateNum");
        QTest::addColumn<int>("rateDen");
        QTest::addColumn<QList<qlonglong>>("inputs");  // sample frames per span
        QTest::addColumn<QList<qlonglong>>("outputs");
        QTest::addColumn<QList<int>>("fits");

        const int copy = int(Fit::Copy);
        const int stretch = int(Fit::Stretch);
        const int outOfRange = int(Fit::CopyOutOfRange);
        QTest::newRow("one rate: copied")
            << QList<int>{48, 24} << QList<double>{24, 24} << 0 << 71 << 24 << 1
            << QList<qlonglong>{96000, 48000} << QList<qlonglong>{96000, 48000} << QList<int>{copy, copy};
        QTest::newRow("24 then 25 fps: the 25 fps clip stretched")
            << QList<int>{48, 200} << QList<double>{24, 25} << 0 << 247 << 24 << 1
            << QList<qlonglong>{96000, 384000} << QList<qlonglong>{96000, 400000}
            << QList<int>{copy, stretch};
        QTest::newRow("25 then 24 fps at 25 fps: the 24 fps clip shortened")
            << QList<int>{50, 48} << QList<double>{25, 24} << 0 << 97 << 25 << 1
            << QList<qlonglong>{96000, 96000} << QList<qlonglong>{96000, 92160}
            << QList<int>{copy, stretch};
        QTest::newRow("23.976 fps at 24: 10 ms apart, copied")
            << QList<int>{240} << QList<double>{24000.0 / 1001} << 0 << 239 << 24 << 1
            << QList<qlonglong>{480480} << QList<qlonglong>{480000} << QList<int>{copy};
        QTest::newRow("range inside clips")
            << QList<int>{48, 50, 48} << QList<double>{24, 25, 24} << 24 << 109 << 24 << 1
            << QList<qlonglong>{48000, 96000, 24000} << QList<qlonglong>{48000, 100000, 24000}
            << QList<int>{copy, stretch, copy};
        QTest::newRow("29.97 fps movie of 24 fps clips")
            << QList<int>{24, 24} << QList<double>{24, 24} << 0 << 47 << 30000 << 1001
            << QList<qlonglong>{48000, 48000} << QList<qlonglong>{38438, 38438}
            << QList<int>{stretch, stretch};
        QTest::newRow("a clip of 1 fps: copied")
            << QList<int>{24, 2} << QList<double>{24, 1} << 0 << 25 << 24 << 1
            << QList<qlonglong>{48000, 96000} << QList<qlonglong>{48000, 4000}
            << QList<int>{copy, outOfRange};
        QTest::newRow("clip without frames skipped")
            << QList<int>{24, 0, 24} << QList<double>{24, 25, 24} << 0 << 47 << 24 << 1
            << QList<qlonglong>{48000, 48000} << QList<qlonglong>{48000, 48000} << QList<int>{copy, copy};
        QTest::newRow("no rate") << QList<int>{24} << QList<double>{24} << 0 << 23 << 0 << 1
                                 << QList<qlonglong>{} << QList<qlonglong>{} << QList<int>{};
    }

    void plan()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<double>, rates);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, rateNum);
        QFETCH(int, rateDen);
        QFETCH(QList<qlonglong>, inputs);
        QFETCH(QList<qlonglong>, outputs);
        QFETCH(QList<int>, fits);
        const TrackModel track{counts, rates};
        const std::vector<Span> spans = ExportAudioFitter::PlanSpans(
            counts, [&](int frame) { return track.FrameToTime(frame); }, start, end, rateNum, rateDen);
        QList<qlonglong> gotInputs;
        QList<qlonglong> gotOutputs;
        QList<int> gotFits;
        int64_t total = 0;
        for (const Span& s : spans) {
            gotInputs << s.inputFrames;
            gotOutputs << s.outputFrames;
            gotFits << int(ExportAudioFitter::FitOf(s));
            total += s.outputFrames;
        }
        QCOMPARE(gotInputs, inputs);
        QCOMPARE(gotOutputs, outputs);
        QCOMPARE(gotFits, fits);
        if (rateNum > 0) {
            const int64_t pictures = int64_t(end - start + 1) * rate * rateDen / rateNum;
            QCOMPARE(total, pictures);
        }
    }

    // A clip of 25 fps in a 24 fps movie: its sound is stretched to its
    // pictures' length with the pitch kept, each blip where its picture is
    // now; the copied clip before it is unchanged. The same whatever the
    // pieces the sound comes in (partial sample frames included).
    void stretchKeepsStepAndPitch_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("half seconds") << QList<int>{192000};
        QTest::newRow("odd pieces") << QList<int>{1001, 77777, 3, 192000 + 5};
    }

    void stretchKeepsStepAndPitch()
    {
        QFETCH(QList<int>, pieces);
        // 2 s at 24 fps, then 4 s of 25 fps clip (100 frames: 4.1667 s in
        // the movie); a blip every second of each clip's sound.
        const std::vector<Span> spans{{2 * rate, 2 * rate}, {4 * rate, 100 * rate / 24}};
        ExportAudioFitter fitter(spans);
        QCOMPARE(fitter.GetInputBytes(), int64_t(6 * rate * frameBytes));
        const QByteArray input = Blips(6 * rate, rate);
        const QByteArray out = Run(fitter, input, pieces);
        QCOMPARE(int64_t(out.size()), fitter.GetOutputBytes());
        QCOMPARE(fitter.GetTakenBytes(), fitter.GetOutputBytes());
        QCOMPARE(fitter.GetRemainingInputBytes(), int64_t(0));
        QVERIFY(fitter.IsInputComplete());
        QVERIFY(fitter.TakeWarnings().isEmpty());

        // The copied span is the input itself.
        QCOMPARE(out.left(2 * rate * frameBytes), input.left(2 * rate * frameBytes));
        const std::vector<float> left = Channel(out);
        const QList<int64_t> onsets = Onsets(left);
        QCOMPARE(onsets.size(), 6);
        const double scale = (100.0 / 24.0) / 4.0;
        for (int k = 0; k < 6; ++k) {
            const double expected = k < 2 ? k * rate : 2.0 * rate + (k - 2) * rate * scale;
            qInfo("blip %d at %.1f ms, expected %.1f ms", k, onsets[k] * 1000.0 / rate, expected * 1000.0 / rate);
            QVERIFY2(std::fabs(double(onsets[k]) - expected) <= rate / 100.0,
                     qPrintable(QString::number(onsets[k] - expected)));
        }
        // The last stretched blip is still a 1 kHz tone.
        const double freq = DominantFrequency(left, size_t(onsets[5]) + 120, 1300);
        QVERIFY2(std::fabs(freq - 1000.0) < 25.0, qPrintable(QString::number(freq)));
        // The stretched span ends on its own sound faded to quiet, not on
        // noise: its last 100 ms are as quiet as the input's.
        QVERIFY(Rms(left, left.size() - rate / 10) < 0.01);
    }

    // Spans copied: cut or padded with silence to their pictures' length,
    // with a warning for a span too far from its pictures to stretch; a span
    // without sound gives silence of its length and one without pictures
    // gives nothing.
    void copiedSpans()
    {
        const std::vector<Span> spans{
            {1000, 900},          // cut (within 10 ms)
            {1000, 1300},         // padded (within 10 ms)
            {rate, rate / 10 - 1}, // out of range: cut, warned
            {0, 400},             // silence only
            {400, 0},             // dropped
            {rate / 100, rate},   // out of range: padded, warned
        };
        ExportAudioFitter fitter(spans);
        QByteArray input(qsizetype(fitter.GetInputBytes()), Qt::Uninitialized);
        float* s = reinterpret_cast<float*>(input.data());
        for (qsizetype i = 0; i < input.size() / 4; ++i)
            s[i] = 1.0f;
        const QByteArray out = Run(fitter, input, {4096});
        QCOMPARE(int64_t(out.size()), fitter.GetOutputBytes());
        const std::vector<float> left = Channel(out);
        int64_t at = 0;
        const QList<QPair<int64_t, int64_t>> soundThenSilence{
            {900, 0}, {1000, 300}, {rate / 10 - 1, 0}, {0, 400}, {0, 0}, {rate / 100, rate - rate / 100}};
        for (const auto& [sound, silence] : soundThenSilence) {
            for (int64_t i = 0; i < sound; ++i)
                QCOMPARE(left[size_t(at + i)], 1.0f);
            for (int64_t i = sound; i < sound + silence; ++i)
                QCOMPARE(left[size_t(at + i)], 0.0f);
            at += sound + silence;
        }
        const QStringList warnings = fitter.TakeWarnings();
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings[0].startsWith("[WARNING]") && warnings[0].contains("cut short"),
                 qPrintable(warnings[0]));
        QVERIFY2(warnings[1].contains("followed by silence"), qPrintable(warnings[1]));
        QVERIFY(fitter.TakeWarnings().isEmpty());
    }

    // Silence is queued as a length: an hour of it is handed out in the
    // pieces asked for, and input past the range is ignored.
    void longSilenceAndExtraInput()
    {
        ExportAudioFitter fitter({{rate, rate}, {0, int64_t(3600) * rate}});
        fitter.AddInput(QByteArray(qsizetype(2 * rate * frameBytes), '\1'));
        QVERIFY(fitter.IsInputComplete());
        QCOMPARE(fitter.GetQueuedBytes(), fitter.GetOutputBytes());
        QByteArray piece;
        QCOMPARE(fitter.TakeOutput(&piece, 192003), int64_t(192000));
        QCOMPARE(piece, QByteArray(192000, '\1'));
        int64_t taken = 192000;
        while (fitter.GetQueuedBytes() > 0) {
            piece.clear();
            taken += fitter.TakeOutput(&piece, 8 * 1024 * 1024);
        }
        QCOMPARE(taken, fitter.GetOutputBytes());
        QCOMPARE(piece.back(), '\0');
    }
};

QTEST_GUILESS_MAIN(TestExportAudioFitter)
#include "tst_exportaudiofitter.moc"
