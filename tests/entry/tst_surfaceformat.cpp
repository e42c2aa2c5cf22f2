// lmv-test-needs: display
// The default OpenGL surface format: what is asked for, and that a real
// driver (Mesa gives at most 4 samples) still makes a context from it.
#include "app/Settings.h"
#include "entry/Startup.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtTest>

// Both tests write the global settings and then call SetDefaultSurfaceFormat, which turns them
// into Qt's process-wide default format. The table-driven test reads that default back without a
// context; the other makes a context and checks what the driver delivered. Settings and default
// outlive a test, so the settings must be written before the call.
class TestSurfaceFormat : public QObject
{
    Q_OBJECT

private slots:
    void requestedFormat_data()
    {
        QTest::addColumn<bool>("vSync");
        QTest::addColumn<bool>("useDefaults");
        QTest::addColumn<int>("bufferCount");
        QTest::addColumn<int>("swapInterval");
        QTest::addColumn<int>("swapBehavior");
        // The call also writes the count back: 0 and 4 come out as 2, even with the defaults on,
        // while a 3 the defaults ignore stays 3.
        QTest::addColumn<int>("bufferCountAfter");
        QTest::newRow("defaults") << true << true << 2 << 1 << int(QSurfaceFormat::DoubleBuffer) << 2;
        QTest::newRow("no vsync") << false << true << 2 << 0 << int(QSurfaceFormat::DoubleBuffer) << 2;
        QTest::newRow("defaults ignore the count")
            << true << true << 3 << 1 << int(QSurfaceFormat::DoubleBuffer) << 3;
        QTest::newRow("single") << true << false << 1 << 1 << int(QSurfaceFormat::SingleBuffer) << 1;
        QTest::newRow("double") << true << false << 2 << 1 << int(QSurfaceFormat::DoubleBuffer) << 2;
        QTest::newRow("triple") << true << false << 3 << 1 << int(QSurfaceFormat::TripleBuffer) << 3;
        QTest::newRow("0 becomes 2") << true << false << 0 << 1 << int(QSurfaceFormat::DoubleBuffer) << 2;
        QTest::newRow("4 becomes 2") << true << false << 4 << 1 << int(QSurfaceFormat::DoubleBuffer) << 2;
        QTest::newRow("0 becomes 2 with defaults")
            << true << true << 0 << 1 << int(QSurfaceFormat::DoubleBuffer) << 2;
    }

    void requestedFormat()
    {
        QFETCH(bool, vSync);
        QFETCH(bool, useDefaults);
        QFETCH(int, bufferCount);
        settings::vSyncEnabled = vSync;
        settings::useSurfaceDefaults = useDefaults;
        settings::surfaceBufferCountOverride = bufferCount;

        SetDefaultSurfaceFormat();
        const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        QTEST(format.swapInterval(), "swapInterval");
        // QTEST reads the column as the type of the actual value, so the enum is cast to the
        // column's int.
        QTEST(int(format.swapBehavior()), "swapBehavior");
        QTEST(settings::surfaceBufferCountOverride, "bufferCountAfter");
        // From here on the expected values are the same for every row.
        QCOMPARE(format.samples(), 10);
        QCOMPARE(format.version(), qMakePair(3, 3));
        QCOMPARE(format.profile(), QSurfaceFormat::CoreProfile);
        QCOMPARE(format.depthBufferSize(), 0);
        QCOMPARE(format.stencilBufferSize(), 8);
    }

    void driverGivesWhatItHas()
    {
        settings::vSyncEnabled = true;
        settings::useSurfaceDefaults = true;
        SetDefaultSurfaceFormat();
        QOpenGLContext context;
        QVERIFY(context.create());
        QOffscreenSurface surface;
        surface.create();
        QVERIFY(context.makeCurrent(&surface));
        const QSurfaceFormat actual = context.format();
        // Pairs compare the major number first, so a 4.1 context passes.
        QVERIFY(actual.version() >= qMakePair(3, 3));
        QCOMPARE(actual.profile(), QSurfaceFormat::CoreProfile);
        // The requested 10 is only an upper bound here; 4 passes.
        QVERIFY(actual.samples() <= 10);
        QVERIFY(actual.stencilBufferSize() >= 8);
        // The surface is destroyed before the context, so the context lets go of it first.
        context.doneCurrent();
    }
};

// Contexts and offscreen surfaces need a GUI application, which the guiless main would not create.
QTEST_MAIN(TestSurfaceFormat)
#include "tst_surfaceformat.moc"
