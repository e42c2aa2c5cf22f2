// The UI globals and the icon loader.
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/UiGlobals.h"

#include "TestSupport.h"

#include <QFrame>
#include <QMainWindow>
#include <QtTest>

// Checks the starting values of the shared UI globals, the byte format that carries project item
// ids, the main window search, the separator frames and the icon loader. Payload tests encode ids
// and decode them again, with the limit given either as a number or through a project manager. The
// icon loader keeps state between calls: an icon is cached and a missing one is logged once per
// process. The missing-icon test therefore needs a name that no earlier test has asked for.
class TestUiGlobals : public QObject
{
    Q_OBJECT

private slots:
    void initialValues()
    {
        QCOMPARE(UiGlobals::displayedFrameText, QString());
        QCOMPARE(UiGlobals::displayedFrameNumber, 0);
        QCOMPARE(UiGlobals::primaryVideoFrameFileIndex, -1);
        QCOMPARE(UiGlobals::primaryVideoFramePictureTypeChar, char(0));
        QCOMPARE(UiGlobals::projectViewInternalMimeType, QStringLiteral("brannoch/project-view-internal"));
        QCOMPARE(UiGlobals::projectViewFolderMimeType, QStringLiteral("brannoch/project-view-folder"));
        QCOMPARE(UiGlobals::projectViewTimelinesMimeType, QStringLiteral("brannoch/project-view-timelines"));
        QCOMPARE(UiGlobals::defaultOverlayName, QStringLiteral("Default"));
        QCOMPARE(UiGlobals::defaultOverlayFilePath, QString());

        const OverlayComposition& c = UiGlobals::customOverlayComposition;
        // Both compositions start out equal, so the field checks below hold for the active one
        // too.
        QVERIFY(UiGlobals::activeOverlayComposition == c);
        QCOMPARE(c.name, QStringLiteral("Default"));
        QVERIFY(!c.bd_enabled && !c.sa_enabled && !c.ct_enabled && !c.gd_enabled && !c.pg_enabled);
        QVERIFY(c.ds_enabled && c.ds_gd_enabled);
        QCOMPARE(c.bd_color, QColor(0, 0, 255));
        QCOMPARE(c.sa_color, QColor(0, 255, 0));
        QCOMPARE(c.ct_color, QColor(255, 0, 255));
        QCOMPARE(c.gd_color, QColor(0, 255, 255));
        QCOMPARE(c.pg_color, QColor(255, 255, 0));
        QCOMPARE(c.ds_color, QColor(255, 0, 0));
        QCOMPARE(c.ds_gd_color, QColor(255, 255, 0));
        for (const QColor& color : {c.bd_color, c.sa_color, c.ct_color, c.gd_color, c.pg_color, c.ds_color})
            QCOMPARE(color.alpha(), 255);
        QCOMPARE(c.sa_action, 90);
        QCOMPARE(c.sa_title, 80);
        QCOMPARE(c.ct_size, 1);
        QCOMPARE(c.gd_rows, 3);
        QCOMPARE(c.gd_columns, 3);
        QCOMPARE(c.ds_gd_opacity, 50);
        QCOMPARE(c.ds_gd_style, 2);
        QCOMPARE(c.bd_opacity, 100);
        QCOMPARE(c.pg_style, 1);
        QCOMPARE(c.image_path, QString());
        QCOMPARE(c.image_top, 0);
        QCOMPARE(c.image_left, 0);
        QCOMPARE(c.image_opacity, 100);
    }

    void projectItemPayloadLayout()
    {
        // The sixteen bytes all differ and rise in order, so a swapped or reversed group would
        // show in the hex text.
        const QUuid a(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
        const QByteArray data = UiGlobals::EncodeProjectItemIds({a});
        // The payload is a four-byte count, high byte first, followed by sixteen bytes per id in
        // the order the id is written: 20 bytes for one id.
        QCOMPARE(data.toHex(), QByteArray("00000001" "00112233445566778899aabbccddeeff"));
        QCOMPARE(UiGlobals::DecodeProjectItemIds(data, 1), QList<QUuid>({a}));
    }

    // Apart from the first row, each case decodes to an empty list: a bad payload is refused
    // whole, without returning the ids that could still be read.
    void projectItemPayloadChecks_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<int>("expected"); // ids decoded
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        const QByteArray two = UiGlobals::EncodeProjectItemIds({a, b});
        // Two ids take 4 + 2 * 16 = 36 bytes, and a count equal to the limit is accepted.
        QTest::newRow("two") << two << 2 << 2;
        QTest::newRow("too many ids") << two << 1 << 0;
        QTest::newRow("truncated") << two.chopped(1) << 2 << 0;
        // Sixteen extra bytes are just the size of one more id and the limit of 3 would allow it,
        // but the count still says 2, so the length does not match.
        QTest::newRow("trailing bytes") << two + QByteArray(16, 'x') << 3 << 0;
        QTest::newRow("trailing byte") << two + QByteArray(1, 'x') << 3 << 0;
        // Read as a signed 32-bit number this count is -16, which would slip under the limit of
        // 1000; multiplied by 16 it also overflows 32 bits.
        QTest::newRow("count 0xFFFFFFF0 on 4 bytes") << QByteArray::fromHex("fffffff0") << 1000 << 0;
        // The count promises two ids, but mid(4, 16) supplies only the first one's bytes.
        QTest::newRow("count above the ids") << QByteArray::fromHex("00000002") + two.mid(4, 16) << 10 << 0;
        // A well-formed payload without ids gives the same empty list as a refused one.
        QTest::newRow("count 0") << QByteArray::fromHex("00000000") << 10 << 0;
        QTest::newRow("empty") << QByteArray() << 10 << 0;
    }

    void projectItemPayloadChecks()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, maxCount);
        QFETCH(int, expected);
        QCOMPARE(UiGlobals::DecodeProjectItemIds(data, maxCount).size(), expected);
    }

    // Against a project: its item count bounds N, unknown ids are dropped.
    void projectItemPayloadAgainstProject()
    {
        ProjectManager manager;
        const QByteArray none = UiGlobals::EncodeProjectItemIds({QUuid::createUuid()});
        // The payload itself is valid; with no project there is no item to match, so the result is
        // empty.
        QVERIFY(UiGlobals::DecodeProjectItemIds(none, &manager).isEmpty()); // no project yet
        manager.AdoptProjectForTesting(new Project);
        const QUuid folder = manager.GetProject()->AddFolder(QStringLiteral("f"), QUuid(), false)->GetId();
        const QUuid sources = manager.GetSourcesFolderId();
        // Three ids stay within the limit of four; the random one in the middle is dropped and the
        // other two keep their order.
        QCOMPARE(UiGlobals::DecodeProjectItemIds(UiGlobals::EncodeProjectItemIds({folder, QUuid::createUuid(), sources}),
                                                 &manager),
                 QList<QUuid>({folder, sources}));
        QVERIFY(UiGlobals::DecodeProjectItemIds(none, &manager).isEmpty());
        // Each of the five ids is known, yet five exceeds four, so the count check refuses the
        // payload before duplicates could matter.
        QList<QUuid> five(5, folder); // the project holds four items
        QVERIFY(UiGlobals::DecodeProjectItemIds(UiGlobals::EncodeProjectItemIds(five), &manager).isEmpty());
        five.removeLast();
        // Four copies of one id just meet the limit and all come back: decoding does not remove
        // duplicates.
        QCOMPARE(UiGlobals::DecodeProjectItemIds(UiGlobals::EncodeProjectItemIds(five), &manager).size(), 4);
    }

    void findMainWindow()
    {
        // Must run before the windows below exist, as the search covers the whole application.
        QCOMPARE(UiGlobals::FindMainWindow(), nullptr);
        QWidget plain;
        QMainWindow first;
        QMainWindow second;
        QMainWindow* expected = nullptr;
        // Qt does not promise an order for top-level widgets, so the expected window is found by
        // the same kind of scan instead of assuming the first one created. The windows are never
        // shown, and the list includes hidden ones.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if ((expected = qobject_cast<QMainWindow*>(widget)))
                break;
        }
        // Fails if the scan ended on null, which would otherwise let a search that finds nothing
        // pass.
        QVERIFY(expected == &first || expected == &second);
        QCOMPARE(UiGlobals::FindMainWindow(), expected);
    }

    void separators()
    {
        // The frames come without a parent, so the caller owns them and must delete them or give
        // them one.
        std::unique_ptr<QFrame> h(UiGlobals::CreateHorizontalSeparator());
        std::unique_ptr<QFrame> v(UiGlobals::CreateVerticalSeparator());
        QCOMPARE(h->parentWidget(), nullptr);
        QCOMPARE(v->parentWidget(), nullptr);
        QCOMPARE(h->frameShape(), QFrame::HLine);
        QCOMPARE(v->frameShape(), QFrame::VLine);
        QCOMPARE(h->frameShadow(), QFrame::Sunken);
        // Equal minimum and maximum fix the thickness at one pixel whatever the layout offers.
        QCOMPARE(h->minimumHeight(), 1);
        QCOMPARE(h->maximumHeight(), 1);
        QCOMPARE(v->minimumWidth(), 1);
        QCOMPARE(v->maximumWidth(), 1);
        QCOMPARE(v->maximumHeight(), 20);
        QCOMPARE(v->minimumHeight(), 20);
        QCOMPARE(v->styleSheet(), QStringLiteral("background-color:rgb(100, 100, 100)"));
    }

    void iconsLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("symbol"); // light grey on transparent (else a colour swatch)
        const char* const symbols[] = {
            "dropdown", "play", "pause", "seek_end", "next_frame", "next_bookmark", "range_start_to_current",
            "fullscreen", "exit_fullscreen", "muted", "unmuted", "loop_off", "loop_on", "loop_on_delayed",
            "loop_pingpong", "loop_pingpong_delayed", "playback_speed", "resize", "viewer_a_over_b",
            "viewer_horizontal", "viewer_vertical", "viewer_grid", "viewer_transparency", "viewer_wipe",
            "overlay_none", "overlay_safe_area", "overlay_center", "overlay_grid", "overlay_phi_grid",
            "overlay_dyn_symm", "overlay_image", "overlay_custom", "settings",
            "view_collapsed", "view_expanded", "project_folder", "project_folder_selected",
            "project_source", "project_source_selected", "project_timeline", "project_timeline_selected",
            "new_folder", "new_timeline", "import_file", "delete",
        };
        // The bare name serves as the row name, so a failure points at the icon concerned.
        for (const char* name : symbols)
            QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)) << true;
        // Swatches skip the grey test but must still have a transparent corner and at least one
        // opaque pixel.
        for (const char* name : {"background_black", "background_medium_grey", "background_light_grey", "background_white"})
            QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)) << false;
    }

    // Each icon renders; symbols as light grey on transparent.
    void iconsLoad()
    {
        QFETCH(QString, name);
        QFETCH(bool, symbol);
        const QImage image = IconImage(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only fully opaque pixels are judged, since the colour of partly transparent edge
                // pixels can shift through rounding.
                if (c.alpha() == 255) {
                    ++opaque;
                    // Equal red, green and blue make a grey, and 150 or more keeps it light: 200,
                    // 200, 200 passes, while 200, 200, 190 does not.
                    if (symbol)
                        QVERIFY(c.red() >= 150 && c.red() == c.green() && c.green() == c.blue());
                }
            }
        }
        // Without this a fully transparent image would pass, as the colour check would never run.
        QVERIFY(opaque > 0);
        // Equal cache keys mean the second call returned the same image data and did not render
        // the icon again.
        QCOMPARE(IconImage(name).cacheKey(), image.cacheKey());
        QCOMPARE(IconImage(name, QSize(64, 64)).size(), QSize(64, 64));
    }

    void missingIconIsLoggedOnce()
    {
        // The capture must be in place before the first lookup, because the error is logged only
        // then.
        testsupport::LogCapture log;
        QVERIFY(IconImage(QStringLiteral("no-such-icon")).isNull());
        // The bare name and the full .png path lead to the same .svg resource, so the second
        // lookup adds no error and the total stays at 1.
        QVERIFY(IconImage(QStringLiteral(":/icons/no-such-icon.png")).isNull());
        QCOMPARE(log.errors.size(), 1);
        QVERIFY(log.HasErrorContaining(QStringLiteral(":/icons/no-such-icon.svg")));
    }
};

// The QApplication made here is also what the main window search looks through.
QTEST_MAIN(TestUiGlobals)
#include "tst_uiglobals.moc"
