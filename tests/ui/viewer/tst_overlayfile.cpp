// Overlay files: round trip, defaults of missing keys, range checks, and
// writes that either replace the file whole or change nothing.
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/OverlayFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Drops any earlier content of the file. The file is closed when the local object goes out of
// scope, so the text is on disk before the caller reads it. QVERIFY here leaves only this helper:
// the test is marked failed, but its caller runs on.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Gives an empty array when the file cannot be opened, so a comparison with expected text then
// fails instead of stopping here.
QByteArray ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests talk to the overlay code through one shared record,
// UiGlobals::customOverlayComposition: they fill it and write it, or read a file into it and look
// at the result.
class TestOverlayFile : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so no test inherits the
    // record left by the one before.
    void init()
    {
        UiGlobals::customOverlayComposition = OverlayComposition();
        QVERIFY(dir.isValid());
    }

    void roundTripKeepsEveryFieldAndAlpha()
    {
        // The values differ from the defaults in most fields and stay within the limits, since
        // reading would clamp others. image_left 4096 and image_opacity 1 sit exactly on a limit
        // and must pass unchanged.
        OverlayComposition c;
        c.name = QStringLiteral("Shot 12 guides");
        c.bd_enabled = true;
        c.bd_color = QColor(10, 20, 30, 128);
        c.bd_opacity = 50;
        c.bd_style = 2;
        c.sa_enabled = true;
        c.sa_color = QColor(1, 2, 3, 77);
        c.sa_action = 95;
        c.sa_title = 70;
        c.ct_enabled = true;
        c.ct_size = 7;
        c.gd_enabled = true;
        c.gd_rows = 4;
        c.gd_columns = 9;
        c.gd_opacity = 30;
        c.pg_enabled = true;
        c.pg_style = 2;
        c.ds_enabled = false;
        c.ds_gd_enabled = false;
        c.ds_gd_color = QColor(200, 100, 0, 3);
        c.image_path = QStringLiteral("/tmp/some image.png");
        c.image_top = 12;
        c.image_left = 4096;
        c.image_opacity = 1;
        UiGlobals::customOverlayComposition = c;

        const QString path = dir.filePath(QStringLiteral("rt.overlay"));
        QVERIFY(UiGlobals::WriteCustomOverlayFile(path));
        // Without this reset the comparison below would pass even if the read filled in nothing.
        UiGlobals::customOverlayComposition = OverlayComposition();
        QVERIFY(UiGlobals::ReadCustomOverlayFile(path));
        QVERIFY(UiGlobals::customOverlayComposition == c);
        // Checks the alpha by itself, so that it does not rest on what the record's equality
        // operator compares.
        QCOMPARE(UiGlobals::customOverlayComposition.bd_color.alpha(), 128);

        const QByteArray text = ReadText(path);
        // The three groups in order, and the version.
        QVERIFY(text.startsWith("[main]\n"));
        QVERIFY(text.indexOf("[composition]") < text.indexOf("[image]"));
        // The line breaks on both sides tie the match to a whole line, so version=10 would not
        // pass.
        QVERIFY(text.contains("\nversion=1\n"));
    }

    void mainOnlyFileReadsTheDefaults()
    {
        const QString path = dir.filePath(QStringLiteral("main.overlay"));
        // A version that is no number must not make the read fail.
        WriteText(path, "[main]\nname=Only Main\nversion=banana\n");
        // Set against its default, so the check below shows that a missing key is reset and does
        // not keep the old value.
        UiGlobals::customOverlayComposition.ds_enabled = true;
        QVERIFY(UiGlobals::ReadCustomOverlayFile(path));
        const OverlayComposition& c = UiGlobals::customOverlayComposition;
        QCOMPARE(c.name, QStringLiteral("Only Main"));
        QVERIFY(c.bd_enabled);
        QVERIFY(!c.sa_enabled && !c.ct_enabled && !c.gd_enabled && !c.pg_enabled && !c.ds_enabled
                && !c.ds_gd_enabled);
        // Goes through the element table by member pointers, so each listed element is checked.
        // ds_gd alone has a default opacity of 50. The prefix is wrapped in a QByteArray to
        // compare text, not addresses.
        for (const OverlayElement& e : OverlayElements()) {
            QCOMPARE(c.*e.color, QColor(255, 255, 255));
            QCOMPARE(c.*e.opacity, QByteArray(e.prefix) == "ds_gd" ? 50 : 100);
            QCOMPARE(c.*e.style, 1);
        }
        for (int value : {c.sa_action, c.sa_title, c.ct_size, c.gd_rows, c.gd_columns})
            QCOMPARE(value, 1);
        QCOMPARE(c.image_path, QString());
        QCOMPARE(c.image_top, 0);
        QCOMPARE(c.image_left, 0);
        QCOMPARE(c.image_opacity, 100);

        // A file without a name reads "Untitled".
        WriteText(path, "[composition]\nbd_enabled=false\n");
        // This file has no main group: the name must not stay "Only Main" from the read before,
        // and the stored false must win over the default of true.
        QVERIFY(UiGlobals::ReadCustomOverlayFile(path));
        QCOMPARE(UiGlobals::customOverlayComposition.name, QStringLiteral("Untitled"));
        QVERIFY(!UiGlobals::customOverlayComposition.bd_enabled);
    }

    void styleOutsideOneTwoBecomesOne_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("read");
        // A bad style falls back to 1 and is not moved to the nearest limit: 3 gives 1, not 2.
        QTest::newRow("0") << QByteArray("0") << 1;
        QTest::newRow("3") << QByteArray("3") << 1;
        QTest::newRow("-1") << QByteArray("-1") << 1;
        QTest::newRow("2") << QByteArray("2") << 2;
        QTest::newRow("1") << QByteArray("1") << 1;
    }
    // Each row rewrites the same file at the same size within a moment of
    // the last: every read must see the new content.
    void styleOutsideOneTwoBecomesOne()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, read);
        // A stale read would show in the last two rows: "2" follows "-1" and would still give 1,
        // and "1" follows "2" and would still give 2.
        const QString path = dir.filePath(QStringLiteral("style.overlay"));
        WriteText(path, "[composition]\nbd_style=" + stored + "\nds_gd_style=" + stored + "\n");
        QVERIFY(UiGlobals::ReadCustomOverlayFile(path));
        QCOMPARE(UiGlobals::customOverlayComposition.bd_style, read);
        QCOMPARE(UiGlobals::customOverlayComposition.ds_gd_style, read);
    }

    void outOfRangeValuesAreClampedAndLogged()
    {
        const QString path = dir.filePath(QStringLiteral("hostile.overlay"));
        WriteText(path, "[composition]\n"
                        "gd_rows=2000000000\n"
                        "gd_columns=0\n"
                        "sa_action=0\n"
                        "sa_title=101\n"
                        "ct_size=11\n"
                        "bd_opacity=150\n"
                        "ds_gd_opacity=-3\n"
                        "pg_color=not a colour\n"
                        "ct_opacity=lots\n"
                        "[image]\n"
                        "image_top=-5\n"
                        "image_left=5000\n"
                        "image_opacity=0\n");
        // Must exist before the read, whose warnings are counted below.
        testsupport::LogCapture log;
        QVERIFY(UiGlobals::ReadCustomOverlayFile(path));
        const OverlayComposition& c = UiGlobals::customOverlayComposition;
        // Numbers out of range go to the nearest limit: two billion rows become 10, and 0 columns
        // become 1.
        QCOMPARE(c.gd_rows, 10);
        QCOMPARE(c.gd_columns, 1);
        QCOMPARE(c.sa_action, 1);
        QCOMPARE(c.sa_title, 100);
        QCOMPARE(c.ct_size, 10);
        QCOMPARE(c.bd_opacity, 100);
        // -3 goes to the lower limit of 1, not to this element's default of 50.
        QCOMPARE(c.ds_gd_opacity, 1);
        // Text that cannot be read as a colour or a number has no nearest limit, so the default is
        // used: white here, 100 for ct_opacity.
        QCOMPARE(c.pg_color, QColor(255, 255, 255));
        QCOMPARE(c.ct_opacity, 100);
        QCOMPARE(c.image_top, 0);
        QCOMPARE(c.image_left, 4096);
        QCOMPARE(c.image_opacity, 1);

        // One warning for each bad key: nine in the composition group and three in the image
        // group.
        QCOMPARE(log.warnings.size(), 12);
        for (const char* key : {"gd_rows", "gd_columns", "sa_action", "sa_title", "ct_size", "bd_opacity",
                                "ds_gd_opacity", "pg_color", "ct_opacity", "image_top", "image_left",
                                "image_opacity"}) {
            // The space after the key stops a longer key that begins with it from matching. The
            // warning must also name the file.
            const auto named = [&](const QString& w) {
                return w.contains(QString::fromLatin1(key) + QLatin1Char(' ')) && w.contains(path);
            };
            QVERIFY2(std::any_of(log.warnings.begin(), log.warnings.end(), named), key);
        }
    }

    void emptyOrMissingPathLeavesTheRecord()
    {
        UiGlobals::customOverlayComposition.name = QStringLiteral("Kept");
        UiGlobals::customOverlayComposition.gd_rows = 7;
        // A copy, not a reference, so it keeps the state before the failed reads.
        const OverlayComposition before = UiGlobals::customOverlayComposition;
        QVERIFY(!UiGlobals::ReadCustomOverlayFile(QString()));
        QVERIFY(!UiGlobals::ReadCustomOverlayFile(dir.filePath(QStringLiteral("missing.overlay"))));
        QVERIFY(!UiGlobals::ReadCustomOverlayFile(dir.path())); // a folder is no file
        // Far too large to be an overlay file.
        const QString huge = dir.filePath(QStringLiteral("huge.overlay"));
        // Starts with a valid name, so a reader that took in just the beginning would change the
        // record to "Huge".
        WriteText(huge, "[main]\nname=Huge\n" + QByteArray(2 * 1024 * 1024, '#'));
        // Begins after the three earlier failures, so the count covers the large file alone.
        testsupport::LogCapture log;
        QVERIFY(!UiGlobals::ReadCustomOverlayFile(huge));
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY(UiGlobals::customOverlayComposition == before);
    }

    void unwritableFolderReturnsFalseAndChangesNothing()
    {
        // A regular file where a folder should be: no folder can be made,
        // whoever runs the test (root included).
        const QString folder = dir.filePath(QStringLiteral("unwritable"));
        QVERIFY(QDir().mkpath(folder));
        const QString blocker = folder + QStringLiteral("/blocker");
        WriteText(blocker, "not a folder");
        testsupport::LogCapture log;
        // Needs a folder "overlay" below the regular file, which the file system refuses.
        QVERIFY(!UiGlobals::WriteCustomOverlayFile(blocker + QStringLiteral("/overlay/Default.overlay")));
        QVERIFY(!UiGlobals::WriteCustomOverlayFile(QString()));
        // One error for each failed write, the empty path included.
        QCOMPARE(log.errors.size(), 2);
        for (const QString& error : log.errors)
            QVERIFY2(error.startsWith(QStringLiteral("Failed to")), qPrintable(error));
        QCOMPARE(ReadText(blocker), QByteArray("not a folder"));
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would
        // show.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("blocker")});
    }

    void writeReplacesWholeOrLeavesNoTrace()
    {
        const QString folder = dir.filePath(QStringLiteral("overlay"));
        const QString path = folder + QStringLiteral("/Mine.overlay");
        UiGlobals::customOverlayComposition.name = QStringLiteral("First");
        QVERIFY(UiGlobals::WriteCustomOverlayFile(path)); // creates the folder too
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::ReadOther));
        // Read back instead of reusing the flags set above, because Qt also reports the current
        // user's own bits.
        const QFile::Permissions permissions = QFile::permissions(path);

        UiGlobals::customOverlayComposition.name = QStringLiteral("Second, a longer name than before");
        QVERIFY(UiGlobals::WriteCustomOverlayFile(path));
        QVERIFY(UiGlobals::ReadCustomOverlayFile(path));
        QCOMPARE(UiGlobals::customOverlayComposition.name, QStringLiteral("Second, a longer name than before"));
        // Replacing a file can put a new one in its place, which must take over the old
        // permissions.
        QCOMPARE(QFile::permissions(path), permissions);
        // No temporary or lock file is left beside it.
        const auto everything = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
        QCOMPARE(QDir(folder).entryList(everything), QStringList{QStringLiteral("Mine.overlay")});

        // A target that cannot be replaced (a folder of that name) fails
        // without leaving anything behind.
        const QString blocked = folder + QStringLiteral("/Blocked.overlay");
        // The inner folder gives the target content, so the last check can show that it was not
        // emptied.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        testsupport::LogCapture log;
        QVERIFY(!UiGlobals::WriteCustomOverlayFile(blocked));
        QCOMPARE(log.errors.size(), 1);
        // entryList sorts by name, so Blocked comes before Mine.
        QCOMPARE(QDir(folder).entryList(everything),
                 (QStringList{QStringLiteral("Blocked.overlay"), QStringLiteral("Mine.overlay")}));
        QCOMPARE(QDir(blocked).entryList(everything), QStringList{QStringLiteral("inside")});

        // Nor a named pipe: it stays a pipe.
        const QString pipe = folder + QStringLiteral("/Piped.overlay");
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // Nothing reads from this pipe, so an ordinary blocking open for writing would hang. The
        // write has to return false instead.
        QVERIFY(!UiGlobals::WriteCustomOverlayFile(pipe));
        QVERIFY(log.HasErrorContaining(QStringLiteral("named pipe")));
        struct stat node {};
        // lstat looks at the entry itself and does not follow a link, so a link put in the pipe's
        // place would fail the check.
        QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &node) == 0 && S_ISFIFO(node.st_mode));
    }

private:
    // One folder serves the whole run and is removed with the test object. init does not empty it,
    // so each test uses file names of its own.
    QTemporaryDir dir;
};

QTEST_MAIN(TestOverlayFile)
#include "tst_overlayfile.moc"
