// lmv-test-needs: display
// The export dialog as laid out on a real display: which rows each format
// shows, and the button row in both states.
#include "ExportDialogDriver.h"

#include "app/Settings.h"

#include <QFormLayout>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

using exportdialog::Driver;

// Checks visibility and geometry on a shown dialog, since a child's isVisible stays false until
// its window is shown. formats() runs once per data row, picking a format and then a source, and
// compares the resulting rows with that row's flags. buttonRow() takes one dialog from idle to
// running and back, measuring where the buttons and the bar land. The tests build their own
// dialogs; what they share is the export folder, set before the first of them runs.
class TestExportDialogLook : public QObject
{
    Q_OBJECT

    QTemporaryDir exportDir;

    // Saves a picture of the dialog for looking at, when asked to.
    static void Keep(QWidget* w, const QString& name)
    {
        // An unset and an empty variable both give an empty array, so either one turns the
        // pictures off.
        const QByteArray dir = qgetenv("LMV_TEST_SCREENSHOTS");
        if (!dir.isEmpty())
            w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }

private slots:
    // Runs once before the tests. The folder is a member, so it exists until the test object is
    // destroyed.
    void initTestCase() { settings::exportDirPath = exportDir.path(); }

    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<bool>("sequence");   // dot and padding
        QTest::addColumn<bool>("sizeAndInput");
        QTest::addColumn<bool>("frames");     // the frames row
        QTest::addColumn<bool>("bookmarks");  // "Bookmark Frames"
        QTest::addColumn<bool>("audio");      // "Exclude Audio"
        QTest::newRow("mp4 sources") << "mp4" << false << false << true << false << false << true;
        // With the mp4 row above, this shows that the frames row needs viewer capture as well as a
        // suitable format: mp4 from the timeline expects it hidden.
        QTest::newRow("mov capture") << "mov" << true << false << true << true << false << true;
        QTest::newRow("png capture") << "png" << true << true << true << true << true << false;
        QTest::newRow("jpg sources") << "jpg" << false << true << true << false << false << false;
        // Viewer capture is picked here although its radio button is expected to be hidden, so a
        // hidden choice must not bring back the annotation box.
        QTest::newRow("wav") << "wav" << true << false << false << false << false << false;
    }

    void formats()
    {
        QFETCH(QString, format);
        QFETCH(bool, viewer);
        QFETCH(bool, sequence);
        QFETCH(bool, sizeAndInput);
        QFETCH(bool, frames);
        QFETCH(bool, bookmarks);
        QFETCH(bool, audio);
        ExportDialog dialog;
        Driver d{&dialog};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        d.Format()->setCurrentText(format);
        d.Radio(viewer ? "Viewer Capture" : "Timeline Sources")->click();
        QCOMPARE(d.Padding()->isVisible(), sequence);
        QCOMPARE(d.Width()->isVisible(), sizeAndInput);
        QCOMPARE(d.Button("Timeline")->isVisible(), sizeAndInput);
        QCOMPARE(d.Radio("Viewer Capture")->isVisible(), sizeAndInput);
        // The row labels go with their rows.
        QCOMPARE(exportdialog::ByText<QLabel>(&dialog, "Resolution:")->isVisible(), sizeAndInput);
        QCOMPARE(exportdialog::ByText<QLabel>(&dialog, "Input:  ")->isVisible(), sizeAndInput);
        QCOMPARE(d.Radio("All Frames")->isVisible(), frames);
        QCOMPARE(d.Radio("Bookmark Frames")->isVisible(), bookmarks);
        QCOMPARE(d.Check("Exclude Audio")->isVisible(), audio);
        // Needs both conditions: mov capture gives true, jpg sources fails on the viewer, and wav
        // fails on the size and input flag.
        QCOMPARE(d.Check("Exclude Annotations")->isVisible(), sizeAndInput && viewer);
        QVERIFY(d.Check("Ignore Range")->isVisible());
        Keep(&dialog, "export-" + format);
    }

    // Idle, the buttons sit at the right; running, the bar takes the row
    // beside the stop button.
    void buttonRow()
    {
        ExportDialog dialog;
        Driver d{&dialog};
        dialog.resize(600, 500);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton* exportButton = d.Button("Export");
        QPushButton* close = d.Button("Close");
        // Retried because the layout may settle after the window is exposed. At a width of 600 the
        // button's left edge has to lie beyond 300.
        QTRY_VERIFY(exportButton->x() > dialog.width() / 2);
        QCOMPARE(exportButton->y(), close->y());

        ExportProperties p;
        // The properties are passed by address, so p has to stay in scope while the dialog is
        // running; the idle call below passes null instead.
        dialog.SetExportRunning(true, &p);
        QPushButton* stop = d.Button("Stop");
        QProgressBar* bar = dialog.GetProgressBar();
        QTRY_VERIFY(bar->isVisible());
        const int margin = dialog.layout()->contentsMargins().left();
        QTRY_COMPARE(bar->x(), margin);
        // QRect's right() is the last pixel inside the bar, so the two checks bound the gap from
        // both sides: with right() at 500, the stop button must start between 501 and 519.
        QVERIFY(bar->geometry().right() < stop->x());
        QVERIFY(bar->geometry().right() + 20 > stop->x());
        Keep(&dialog, "export-running");

        dialog.SetExportRunning(false, nullptr);
        QTRY_VERIFY(d.Button("Export")->isVisible());
        QTRY_VERIFY(d.Button("Export")->x() > dialog.width() / 2);
        Keep(&dialog, "export-idle");
    }
};

QTEST_MAIN(TestExportDialogLook)
#include "tst_exportdialoglook.moc"
