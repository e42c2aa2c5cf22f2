// The export dialog on its own: the paths it resolves, the checks before a
// request, the record it emits, padding and numbering, the log panes and the
// saved log, progress, the running state and the ffmpeg check.
#include "ExportDialogDriver.h"

#include "app/Settings.h"
#include "engine/ExportProperties.h"

#include "../controls/DialogAnswers.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using exportdialog::Driver;
using testsupport::FileDialogAnswers;
using testsupport::MessageBoxAnswers;

// Drives the dialog through its widgets. Encoding never takes place: a test either watches the
// signals or plays the caller, by handing in a record and setting the running state.
class TestExportDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> exportDirHolder; // a fresh one per test
    std::unique_ptr<ExportDialog> dialog;
    // Holds a plain pointer to the dialog, so it is usable only between init() and cleanup().
    Driver d;

    const QTemporaryDir& exportDir() const { return *exportDirHolder; }

private slots:
    // The settings are fixed before the dialog is built and give the defaults the tests count on:
    // mp4, zero-based numbering and a padding of four, which appears as "####" in a path.
    void init()
    {
        exportDirHolder = std::make_unique<QTemporaryDir>();
        QVERIFY(exportDir().isValid());
        settings::exportDirPath = exportDir().path();
        settings::exportFileFormat = QStringLiteral("mp4");
        settings::exportImageNumberingType = 0;
        settings::exportImagePadding = 4;
        settings::ffmpegExePath.clear();
        dialog = std::make_unique<ExportDialog>();
        d.dialog = dialog.get();
    }

    // The dialog goes before the temporary folder that its paths lie in.
    void cleanup()
    {
        dialog.reset();
        exportDirHolder.reset();
    }

    void paths_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("numbering"); // radio text, empty: keep
        QTest::addColumn<QString>("path");       // below the export folder
        QTest::addColumn<QString>("note");
        // With no name given, "output" is used, and with no folder the file lies directly in the
        // export folder.
        QTest::newRow("empty name") << "" << "" << "mp4" << "" << "output.mp4" << "";
        QTest::newRow("empty folder") << "" << "clip" << "mov" << "" << "clip.mov" << "";
        QTest::newRow("relative folder") << "sub/dir" << "clip" << "mp4" << "" << "sub/dir/clip.mp4" << "";
        QTest::newRow("png one-based") << "" << "" << "png" << "One-Based" << "output.####.png"
                                       << "(one-based)";
        QTest::newRow("jpg zero-based") << "" << "shot" << "jpg" << "" << "shot.####.jpg" << "(zero-based)";
        // The numbering is chosen but has no effect on a movie: the path has no "#" and the note
        // stays empty.
        QTest::newRow("mp4 after one-based") << "" << "" << "mp4" << "One-Based" << "output.mp4" << "";
    }

    void paths()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, numbering);
        QFETCH(QString, path);
        QFETCH(QString, note);
        d.DirEdit()->setText(dir);
        d.NameEdit()->setText(name);
        d.Format()->setCurrentText(format);
        if (!numbering.isEmpty())
            d.SetNumbering(numbering.toLatin1().constData());
        // The shown path must follow each edit at once, since nothing is confirmed or waited for.
        QCOMPARE(d.ResolvedPath()->text(), exportDir().path() + "/" + path);
        QCOMPARE(d.Note(), note);
    }

    // An absolute folder is taken as typed.
    void absoluteFolder()
    {
        QTemporaryDir other;
        d.DirEdit()->setText(other.path());
        QCOMPARE(d.ResolvedPath()->text(), other.path() + "/output.mp4");
    }

    // Two checks can stop a request: an existing movie file, and an odd width for mp4 or mov.
    // Image sequences are not checked for existing files, neither under the pattern name nor as a
    // numbered frame, and png and wav accept 961.
    void checks_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("existing"); // file made first, below the export folder
        QTest::addColumn<QString>("lastLine"); // empty: the request goes out
        const QString exists =
            "[ERROR] Export failed. Output file already exists (enable force overwrite to continue).";
        const QString odd = "[ERROR] Export failed. Resolution cannot contain an odd value (961x540).";
        QTest::newRow("existing mp4") << "mp4" << 960 << "output.mp4" << exists;
        QTest::newRow("existing png sequence") << "png" << 960 << "output.####.png" << "";
        QTest::newRow("existing png frame") << "png" << 960 << "output.0000.png" << "";
        QTest::newRow("odd mp4") << "mp4" << 961 << "" << odd;
        QTest::newRow("odd mov") << "mov" << 961 << "" << odd;
        QTest::newRow("odd png") << "png" << 961 << "" << "";
        QTest::newRow("odd wav") << "wav" << 961 << "" << "";
    }

    void checks()
    {
        QFETCH(QString, format);
        QFETCH(int, width);
        QFETCH(QString, existing);
        QFETCH(QString, lastLine);
        if (!existing.isEmpty()) {
            // Opening the file for writing creates it empty, and it is closed at the end of this
            // block, before the export is tried.
            QFile f(exportDir().path() + "/" + existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        d.Format()->setCurrentText(format);
        d.Width()->setValue(width);
        d.Height()->setValue(540);
        // This line must be gone in every row. When the request goes out, the pane has to be
        // empty; when it is refused, the pane holds just the error.
        d.Pane(0)->setPlainText("old line");
        QSignalSpy requested(dialog.get(), &ExportDialog::ExportRequested);
        d.Button("Export")->click();
        QCOMPARE(requested.count(), lastLine.isEmpty() ? 1 : 0);
        QCOMPARE(d.Pane(0)->toPlainText(), lastLine); // cleared first
        QCOMPARE(d.DisplayType()->currentIndex(), 0);
    }

    // With "Force overwrite" an existing movie is replaced.
    void forceOverwrite()
    {
        // The same existing file makes the "existing mp4" row fail, so the check box alone
        // accounts for the request here.
        QFile f(exportDir().path() + "/output.mp4");
        QVERIFY(f.open(QIODevice::WriteOnly));
        d.Check("Force overwrite")->setChecked(true);
        QSignalSpy requested(dialog.get(), &ExportDialog::ExportRequested);
        d.Button("Export")->click();
        QCOMPARE(requested.count(), 1);
    }

    void record_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("movie") << "mov";
        QTest::newRow("image sequence") << "png";
    }

    void record()
    {
        QFETCH(QString, format);
        // Quality and preset have no widget in this test. They are set after the dialog was built,
        // so the record has to take them from the settings later than that.
        settings::h264Quality = 2;
        settings::h264Preset = 0;
        const bool seq = format == "png";
        d.DirEdit()->setText("shots");
        d.NameEdit()->setText("take");
        d.Format()->setCurrentText(format);
        // Index 5 stands for six digits, one more than the index, which gives "######" in the
        // path.
        d.Padding()->setCurrentIndex(5);
        d.SetNumbering("Match Frame");
        d.Width()->setValue(1280);
        d.Height()->setValue(720);
        d.Radio("Viewer Capture")->click();
        // The choice of frames differs by format: "Bookmark Frames" is taken for the sequence and
        // arrives as 1, "Stepped (Bookmarks)" for the movie and arrives as 2.
        d.Radio(seq ? "Bookmark Frames" : "Stepped (Bookmarks)")->click();
        d.Check("Ignore Range")->setChecked(true);
        d.Check("Exclude Audio")->setChecked(true);
        d.Check("Exclude Annotations")->setChecked(false);

        QSignalSpy requested(dialog.get(), &ExportDialog::ExportRequested);
        d.Button("Export")->click();
        QCOMPARE(requested.count(), 1);
        const auto p = requested.first().first().value<ExportProperties>();
        const QString dir = exportDir().path() + "/shots";
        QCOMPARE(p.outputFilePath, seq ? dir + "/take.######.png" : dir + "/take.mov");
        QCOMPARE(p.width, 1280);
        QCOMPARE(p.height, 720);
        QCOMPARE(p.quality, 2);
        QCOMPARE(p.preset, 0);
        QVERIFY(p.excludeAudio);
        QVERIFY(!p.excludeAnnotations);
        QVERIFY(p.ignoreRange);
        QVERIFY(p.viewerCapture);
        QCOMPARE(p.framesToCapture, seq ? 1 : 2);
        QCOMPARE(p.isImageSequence, seq);
        // The folder, base name, padding, extension and numbering are passed on only for a
        // sequence. The movie gets empty strings, 4 and 0, although six digits and "Match Frame"
        // are selected in the dialog.
        QCOMPARE(p.outputDirPath, seq ? dir : QString());
        QCOMPARE(p.baseFileName, seq ? QString("take") : QString());
        QCOMPARE(p.padding, seq ? 6 : 4);
        QCOMPARE(p.ext, seq ? format : QString());
        QCOMPARE(p.frameNumbering, seq ? 2 : 0);
        // What the panel and the engine fill keeps its defaults.
        QVERIFY(p.timeline == nullptr);
        QCOMPARE(p.startFrame, -1);
        QVERIFY(p.tempDirPath.isEmpty() && !p.failed);
    }

    // The combo mixes real paddings with a separator and an action. Picking one of the latter two
    // must put the index back to the last real padding, here 2.
    void padding()
    {
        d.Format()->setCurrentText("png");
        d.Padding()->setCurrentIndex(2);
        QCOMPARE(d.ResolvedPath()->text(), exportDir().path() + "/output.###.png");
        d.Padding()->setCurrentIndex(6); // the separator
        QCOMPARE(d.Padding()->currentIndex(), 2);
        // The popup need not exist before it is first asked for, so null counts as not visible.
        QVERIFY(!d.NumberingPopUp() || !d.NumberingPopUp()->isVisible());
        d.Padding()->setCurrentIndex(7); // "Numbering..."
        QCOMPARE(d.Padding()->currentIndex(), 2);
        QVERIFY(d.NumberingPopUp() && d.NumberingPopUp()->isVisible());
        QCOMPARE(d.Note(), QString("(zero-based)"));
        // Picking a numbering closes the popup and changes the note, but leaves the path alone:
        // the "#" signs show only the padding.
        exportdialog::ByText<QRadioButton>(d.NumberingPopUp(), "Match Frame")->click();
        QVERIFY(!d.NumberingPopUp()->isVisible());
        QCOMPARE(d.Note(), QString("(match frame)"));
        QCOMPARE(d.ResolvedPath()->text(), exportDir().path() + "/output.###.png");
    }

    // Panes 0, 1 and 2 take the general, audio and video lines, and the combo shows one of them at
    // a time. The last argument marks an error, which adds the tag.
    void logPanes()
    {
        d.DisplayType()->setCurrentIndex(1);
        // The dialog is not shown in this test, so isVisible() would be false for each pane.
        // isVisibleTo() tells whether a pane would appear along with the dialog.
        QVERIFY(d.Pane(1)->isVisibleTo(dialog.get()) && !d.Pane(0)->isVisibleTo(dialog.get()));
        dialog->AppendToOutput("encoder", ExportLoggingMsgType::Audio, true);
        dialog->AppendToOutput("starting", ExportLoggingMsgType::General, false);
        // Neither an error in the audio pane nor an ordinary general line changes the pane on
        // view. The general error further down does switch to pane 0.
        QCOMPARE(d.DisplayType()->currentIndex(), 1);
        dialog->AppendToOutput("frame 3", ExportLoggingMsgType::Video, false);
        dialog->AppendToOutput("broken", ExportLoggingMsgType::General, true);
        QCOMPARE(d.DisplayType()->currentIndex(), 0);
        QVERIFY(d.Pane(0)->isVisibleTo(dialog.get()) && !d.Pane(1)->isVisibleTo(dialog.get()));
        QCOMPARE(d.Pane(0)->toPlainText(), QString("starting\n[ERROR] broken"));
        QCOMPARE(d.Pane(1)->toPlainText(), QString("[ERROR] encoder"));
        QCOMPARE(d.Pane(2)->toPlainText(), QString("frame 3"));
        // Clears all three panes, not just the one on view.
        d.Button("Clear")->click();
        for (int i = 0; i < 3; ++i)
            QVERIFY(d.Pane(i)->toPlainText().isEmpty());
    }

    // The bar counts in tenths of a percent. It adds up each progress value times its weight and
    // multiplies by 10: 0.1 * 100 + 0.7 * 50 = 45 percent, so 450.
    void progress_data()
    {
        QTest::addColumn<QList<float>>("weights");
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<int>("bar");
        QTest::newRow("default weights") << QList<float>{0.1f, 0.7f, 0.1f, 0.1f}
                                         << QList<float>{100, 50, 0, 0} << 450;
        // 12.35 percent is 123.5 tenths, which has to round to 124 and not be cut to 123.
        QTest::newRow("half rounds up") << QList<float>{0, 1, 0, 0} << QList<float>{0, 12.35f, 0, 0} << 124;
        // These weights add up to more than 1: 10 + 86 + 20 = 116 percent, which has to stop at
        // the bar's end, 1000. The sum is not divided by the total weight, which would give about
        // 744.
        QTest::newRow("audio and video done") << QList<float>{0.1f, 0.86f, 0.4f, 0.2f}
                                              << QList<float>{100, 100, 0, 100} << 1000;
        QTest::newRow("no output") << QList<float>{0, 0, 0, 0} << QList<float>{100, 100, 100, 100} << 0;
    }

    void progress()
    {
        QFETCH(QList<float>, weights);
        QFETCH(QList<float>, values);
        QFETCH(int, bar);
        ExportProperties p;
        // The dialog keeps the pointer and reads the record when it updates, so values written to
        // `p` afterwards still count.
        dialog->SetExportRunning(true, &p);
        dialog->SetProgressWeights(weights[0], weights[1], weights[2], weights[3]);
        p.audioProgress = values[0];
        p.captureProgress = values[1];
        p.reservedProgress = values[2];
        p.finishProgress = values[3];
        // Updates the bar directly, so the rows do not depend on the timer.
        dialog->UpdateProgress();
        QCOMPARE(dialog->GetProgressBar()->value(), bar);
        // `p` is a local variable, so the dialog has to let go of it before the test returns.
        dialog->SetExportRunning(false, nullptr);
    }

    // The bar follows the record by itself while running.
    void progressTimer()
    {
        ExportProperties p;
        dialog->SetExportRunning(true, &p);
        p.captureProgress = 100;
        // No weights are set, so the default 0.7 for the capture applies: 100 * 0.7 is 70 percent,
        // or 700. Only the dialog's own timer can bring the bar there.
        QTRY_COMPARE(dialog->GetProgressBar()->value(), 700);
        dialog->SetExportRunning(false, nullptr);
        // The record drops to 0 after the run has ended. The wait gives a timer that was still
        // running time to pick that up; the bar must stay at 700.
        p.captureProgress = 0;
        QTest::qWait(250);
        QCOMPARE(dialog->GetProgressBar()->value(), 700);
    }

    void runningState()
    {
        dialog->show();
        ExportProperties p;
        dialog->SetExportRunning(true, &p);
        QVERIFY(dialog->IsExportRunning());
        // The buttons are looked up by their text, so the missing "Close" means that no button
        // carries that label during a run.
        QVERIFY(d.Button("Stop") && !d.Button("Close"));
        QVERIFY(!d.Button("Export")->isVisible());
        QVERIFY(dialog->GetProgressBar()->isVisible());
        QVERIFY(!d.DirEdit()->isEnabled() && !d.Width()->isEnabled() && !d.Check("Ignore Range")->isEnabled());
        // The file name stays editable during a run, unlike the folder, the size and the range
        // option.
        QVERIFY(d.NameEdit()->isEnabled());
        // Export does nothing while running.
        QSignalSpy requested(dialog.get(), &ExportDialog::ExportRequested);
        // Called directly because the button is hidden during a run; the method has to refuse by
        // itself.
        dialog->Export();
        QCOMPARE(requested.count(), 0);

        QSignalSpy cancel(dialog.get(), &ExportDialog::CancelRequested);
        MessageBoxAnswers boxes({QMessageBox::No});
        // Escape during a run asks first. With No the dialog stays open and no cancel is
        // requested.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(boxes.asked.size(), 1);
        QCOMPARE(boxes.asked[0].title, QStringLiteral("Stop Export"));
        QCOMPARE(boxes.asked[0].text, QStringLiteral("Stop the export process?"));
        QCOMPARE(boxes.asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(dialog->isVisible());
        QCOMPARE(cancel.count(), 0);

        // Stop asks the same; Yes keeps the dialog open.
        boxes.answers = {QMessageBox::Yes};
        d.Button("Stop")->click();
        // The questions asked add up over the test, so the count goes 1, 2, 3, while the answers
        // are supplied again before each question.
        QCOMPARE(boxes.asked.size(), 2);
        QCOMPARE(cancel.count(), 1);
        QVERIFY(dialog->isVisible());

        boxes.answers = {QMessageBox::Yes};
        // Escape with Yes does both: it requests the cancel and closes the dialog, whereas Stop
        // only requests the cancel.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(boxes.asked.size(), 3);
        QCOMPARE(cancel.count(), 2);
        QVERIFY(!dialog->isVisible());

        // Requesting a cancel does not end the running state. The caller does that with this call,
        // which brings back the buttons and fields. The dialog is hidden by now, hence
        // isVisibleTo() below.
        dialog->SetExportRunning(false, nullptr);
        QVERIFY(d.Button("Close") && d.Button("Export")->isVisibleTo(dialog.get()));
        QVERIFY(!dialog->GetProgressBar()->isVisibleTo(dialog.get()));
        QVERIFY(d.DirEdit()->isEnabled());
    }

    // An empty setting means that ffmpeg is looked for on PATH. A setting that names a missing
    // file is an error even though the stub could be found there: there is no falling back.
    void ffmpegCheck_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("stubOnPath");
        QTest::addColumn<QString>("line");
        QTest::newRow("stub on PATH") << "" << true << "";
        QTest::newRow("none") << "" << false << "[ERROR] The ffmpeg path is not set (Preferences->Export)";
        QTest::newRow("missing set path") << "/nonexistent/ffmpeg" << true
                                          << "[ERROR] The ffmpeg path does not exist: /nonexistent/ffmpeg";
    }

    void ffmpegCheck()
    {
        QFETCH(QString, setting);
        QFETCH(bool, stubOnPath);
        QFETCH(QString, line);
        QTemporaryDir bin;
        if (stubOnPath) {
            QFile stub(bin.path() + "/ffmpeg");
            QVERIFY(stub.open(QIODevice::WriteOnly));
            stub.write("#!/bin/sh\nexit 0\n");
            // The lookup on PATH accepts only executable files, so the stub needs the execute
            // permission.
            stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // PATH is replaced completely, so an ffmpeg installed on the machine cannot affect the
        // result. It is put back right after show(), which means the check has to happen while the
        // dialog is being shown.
        qputenv("PATH", bin.path().toLocal8Bit());
        settings::ffmpegExePath = setting;
        // This line shows whether the panes were cleared: a problem wipes it and leaves just the
        // error in pane 0, while a successful check keeps it.
        dialog->AppendToOutput("earlier", ExportLoggingMsgType::Audio, false);
        dialog->show();
        qputenv("PATH", oldPath);
        QCOMPARE(d.Pane(0)->toPlainText(), line);
        QCOMPARE(d.Pane(1)->toPlainText().isEmpty(), !line.isEmpty());
        // Without a usable ffmpeg the export cannot be started at all.
        QCOMPARE(d.Button("Export")->isEnabled(), line.isEmpty());
        // Closing after a problem clears the panes.
        d.Button("Close")->click();
        QVERIFY(!dialog->isVisible());
        // After a successful check, closing keeps the earlier log.
        QCOMPARE(d.Pane(1)->toPlainText().isEmpty(), !line.isEmpty());
    }

    void savedLog_data()
    {
        QTest::addColumn<QStringList>("panes");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray rule = QByteArray(25, '-');
        // A section is a rule of 25 dashes, the title, the rule again, an empty line and then the
        // pane's text. The first two sections end with three newlines, the last with one, and
        // empty panes still get their section.
        const auto block = [&](const char* title, const QByteArray& body, const char* end) {
            return rule + "\n" + title + "\n" + rule + "\n\n" + body + end;
        };
        QTest::newRow("empty") << QStringList{"", "", ""}
                               << block("GENERAL", "", "\n\n\n") + block("AUDIO", "", "\n\n\n")
                                      + block("VIDEO", "", "\n");
        // The expected bytes for "é" are its UTF-8 form, C3 A9, so the result must not depend on
        // the system's local encoding.
        QTest::newRow("filled") << QStringList{"a\nb", "é", "frame"}
                                << block("GENERAL", "a\nb", "\n\n\n") + block("AUDIO", "\xc3\xa9", "\n\n\n")
                                       + block("VIDEO", "frame", "\n");
    }

    void savedLog()
    {
        QFETCH(QStringList, panes);
        QFETCH(QByteArray, bytes);
        for (int i = 0; i < 3; ++i)
            d.Pane(i)->setPlainText(panes[i]);
        const QString path = exportDir().path() + "/export.log";
        // Answers the next file dialog with this path instead of opening one, and records what was
        // asked for.
        FileDialogAnswers files({{path}});
        d.ByToolTip("Save Output Log")->click();
        QCOMPARE(files.asked.size(), 1);
        QCOMPARE(files.asked[0].kind, UiDialogs::FileDialogRequest::Kind::SaveFile);
        QCOMPARE(files.asked[0].caption, QStringLiteral("Save Output Log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    void savedLogFailure()
    {
        testsupport::LogCapture log;
        // The folder "missing" does not exist. Saving must not create it, and the failure is
        // reported as a single logged error that names the path.
        const QString path = exportDir().path() + "/missing/export.log";
        FileDialogAnswers files({{path}});
        dialog->SaveOutputLog();
        QCOMPARE(files.asked.size(), 1);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(log.errors, QStringList{"Failed to open file for writing: " + path});
    }
};

QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
