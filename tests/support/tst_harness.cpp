// lmv-test-needs: display audio media
// Checks the suite's own fixtures: the X server gives an OpenGL 3.3 core
// context, the PulseAudio null sink is the default output, and the
// generated media exist.
#include "TestSupport.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

class TestHarness : public QObject
{
    Q_OBJECT

private slots:
    void openGlCoreContext()
    {
        QSurfaceFormat fmt;
        fmt.setVersion(3, 3);
        fmt.setProfile(QSurfaceFormat::CoreProfile);
        QOpenGLContext ctx;
        ctx.setFormat(fmt);
        QVERIFY(ctx.create());
        QOffscreenSurface surface;
        surface.setFormat(ctx.format());
        surface.create();
        QVERIFY(ctx.makeCurrent(&surface));
        const auto v = ctx.format().version();
        QVERIFY2(v >= qMakePair(3, 3), qPrintable(QStringLiteral("GL %1.%2").arg(v.first).arg(v.second)));
        QCOMPARE(ctx.format().profile(), QSurfaceFormat::CoreProfile);
    }

    void nullSinkIsDefaultOutput()
    {
        const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
        QVERIFY(!dev.isNull());
        QVERIFY2(dev.id().contains("lmv_sink"), dev.id().constData());
    }

    void mediaGenerated()
    {
        for (const char* name : {"h264_gop24.mp4", "h264_gop250.mp4", "prores10.mov", "tone_48k_stereo.wav",
                                 "two_audio.mkv", "seq/img.0001.png", "seq/img.0024.png", "size_change.h264"})
            QVERIFY2(QFile::exists(testsupport::MediaPath(name)), name);
    }
};

QTEST_MAIN(TestHarness)
#include "tst_harness.moc"
