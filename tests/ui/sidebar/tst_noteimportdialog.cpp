// lmv-test-needs: media
// The note import dialog on a real project: column detection, the two pages,
// bad input, the frame offset, out-of-range rows, a round trip through the
// export writer, and one file after another.
#include "../controls/TimeBarFixture.h"

#include "timeline/FrameBookmark.h"
#include "ui/sidebar/NoteImportDialog.h"
#include "ui/sidebar/NotesCsv.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

// Runs NoteImportDialog against a real timeline: a test writes a small CSV, loads it with
// LoadCsvFile, moves on with ShowPreview, stores the result with ImportNotes and reads the
// timeline back through StoredNotes. The bars, the timeline and the folder are shared by the whole
// run, while init empties notes, frame offset and undo stack before each test, so a test may count
// from zero. ImportNotes acts only from the preview page, which makes the order of these calls
// part of what is tested.
class TestNoteImportDialog : public QObject
{
    Q_OBJECT

    fixture::TimeBars bars;
    Timeline* timeline = nullptr; // h264_gop24.mp4: 96 frames
    QTemporaryDir dir;

    // Writes the bytes untouched, so tests control line ends and encoding. The QFile closes on
    // return, which flushes the data before the dialog reads it. A failed open or short write
    // gives an empty path.
    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // Keys are timeline frames counted from 0, without the frame offset. Bookmarks with an empty
    // note are left out, and the sorted map makes comparisons independent of bookmark order.
    QMap<int, QString> StoredNotes() const
    {
        QMap<int, QString> notes;
        for (const FrameBookmark* bookmark : timeline->GetFrameBookmarks())
            if (!bookmark->note.isEmpty())
                notes.insert(bookmark->timelineFrame, bookmark->note);
        return notes;
    }

private slots:
    void initTestCase()
    {
        settings::InitFonts();
        bars.Build();
        timeline = bars.Show(bars.Import(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"))), false);
    }

    // The undo stack is cleared last, so that importsWithTheFrameOffset can expect exactly one
    // entry whatever the two resets above leave on it.
    void init()
    {
        bars.manager->DeleteAllNotes(timeline);
        timeline->SetTimeControlFrameOffsetOverride(0, true);
        bars.manager->ClearUndoStack();
    }

    void cleanupTestCase() { bars.TearDown(); }

    void detectsColumnsAndSwitchesPages()
    {
        NoteImportDialog dialog(bars.manager.get());
        // The semicolon has to win over the comma inside the quotes, "Frame #" over the earlier
        // "Time Code", and "COMMENTS" has to match in capitals. The blank line must not become a
        // note, hence two preview rows below.
        const QString path = File(QStringLiteral("columns.csv"),
                                  "Time Code;COMMENTS;Frame #\n00:00:01:00;\"a, b\";24\n\n00:00:02:00;c;48\n");
        QVERIFY(dialog.LoadCsvFile(path));
        QVERIFY(!dialog.IsPreviewShown());
        QCOMPARE(dialog.GetFrameColumnList()->currentItem()->text(), QStringLiteral("Frame #"));
        QCOMPARE(dialog.GetNotesColumnList()->currentItem()->text(), QStringLiteral("COMMENTS"));
        QVERIFY(dialog.GetOverwriteCheckBox()->isChecked());

        dialog.ShowPreview();
        QVERIFY(dialog.IsPreviewShown());
        QCOMPARE(dialog.GetPreviewNotes(), (QMap<int, QString>{{24, "a, b"}, {48, "c"}}));
        QCOMPARE(dialog.GetPreviewTable()->rowCount(), 2);
        QCOMPARE(dialog.GetPreviewTable()->item(0, 0)->text(), QStringLiteral("24"));
        dialog.GoBack();
        QVERIFY(!dialog.IsPreviewShown());

        // Without a frame-like header the first column is taken.
        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("plain.csv"), "a,b\n1,2\n")));
        // Neither "a" nor "b" looks like a frame or note header, so both lists fall back to row 0
        // and may point at the same column.
        QCOMPARE(dialog.GetFrameColumnList()->currentRow(), 0);
        QCOMPARE(dialog.GetNotesColumnList()->currentRow(), 0);

        // A header only loads and previews empty.
        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("header.csv"), "Frame,Note\r\n")));
        dialog.ShowPreview();
        QVERIFY(dialog.IsPreviewShown());
        QCOMPARE(dialog.GetPreviewTable()->rowCount(), 0);
    }

    void badInputIsRefusedWithAWarning()
    {
        NoteImportDialog dialog(bars.manager.get());
        testsupport::LogCapture log;

        // One bad frame number keeps the whole preview from opening, even though the row before it
        // is good. The row in the warning counts data rows from 1 without the header: "10,ok" is
        // row 1 and "12.0" is row 2.
        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("decimal.csv"), "Frame,Note\n10,ok\n12.0,bad\n")));
        dialog.ShowPreview();
        QVERIFY(!dialog.IsPreviewShown());
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY(log.warnings.first().contains(QLatin1String("row 2")));
        QVERIFY(log.warnings.first().contains(QLatin1String("\"12.0\"")));

        log.Clear();
        const QString stray = File(QStringLiteral("stray.csv"), "Frame,Note\n1,ok\n2,\"stray\n3,x\n");
        QVERIFY(!dialog.LoadCsvFile(stray));
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY(log.warnings.first().contains(QLatin1String("line 3")));

        QVERIFY(!dialog.LoadCsvFile(File(QStringLiteral("empty.csv"), "")));
        QVERIFY(!dialog.LoadCsvFile(dir.filePath(QStringLiteral("missing.csv"))));
        // Import does nothing off the preview page.
        dialog.ImportNotes();
        QVERIFY(StoredNotes().isEmpty());
    }

    // A header past the widest a notes table has is refused with a warning;
    // at that width, short rows keep their own values and read the missing
    // ones as empty.
    void wideHeaderIsRefused()
    {
        NoteImportDialog dialog(bars.manager.get());
        testsupport::LogCapture log;
        // Two names are here already, so the loop starts at 2 and the header ends with exactly
        // maxColumns names. The refused file adds one more, which gives the 1001 in the warning.
        QByteArray header = "Frame,Note";
        for (qsizetype i = 2; i < NoteImportDialog::maxColumns; ++i)
            header += ",c" + QByteArray::number(i);
        const QByteArray rows = "10,ten\n20\n30,thirty,x\n";

        QVERIFY(!dialog.LoadCsvFile(File(QStringLiteral("too-wide.csv"), header + ",one more\n" + rows)));
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY2(log.warnings.first().contains(QLatin1String("1001 columns")), qPrintable(log.warnings.first()));

        log.Clear();
        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("widest.csv"), header + "\n" + rows)));
        QCOMPARE(dialog.GetFrameColumnList()->count(), int(NoteImportDialog::maxColumns));
        dialog.ShowPreview();
        QVERIFY(dialog.IsPreviewShown());
        // Row 20 has no second field and reads as an empty note; the third value of row 30 belongs
        // to neither chosen column and is ignored.
        QCOMPARE(dialog.GetPreviewNotes(), (QMap<int, QString>{{10, "ten"}, {20, ""}, {30, "thirty"}}));
        QVERIFY(log.warnings.isEmpty());
    }

    void importsWithTheFrameOffset()
    {
        timeline->SetTimeControlFrameOffsetOverride(1000, true);
        NoteImportDialog dialog(bars.manager.get());
        testsupport::LogCapture log;
        // With offset 1000 and 96 frames, the file may name frames 1000 to 1095. So 1010 lands on
        // 10 and 1095 on 95, while 5 and 1096 fall outside. The smallest int is there because
        // subtracting 1000 from it does not fit an int; it must count as skipped too.
        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("offset.csv"),
                                        "Frame,Note\n1010,\"one\n\n\ntwo\"\n1095,last\n5,below\n"
                                        "1096,past the end\n-2147483648,min\n1011,\"'=x\"\n")));
        dialog.ShowPreview();
        QVERIFY(dialog.IsPreviewShown());
        // Drops whatever the preview logged, so the single warning expected below comes from
        // ImportNotes.
        log.Clear();
        dialog.ImportNotes();
        // Three line feeds shrink to two, and the guarding apostrophe before "=x" is removed.
        QCOMPARE(StoredNotes(), (QMap<int, QString>{{10, "one\n\ntwo"}, {11, "=x"}, {95, "last"}}));
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY(log.warnings.first().contains(QLatin1String("Skipped 3")));
        // Three notes were stored, yet one undo step covers them all.
        QCOMPARE(bars.Undo()->count(), 1);
        QCOMPARE(bars.Undo()->text(0), QStringLiteral("ImportNotes"));
    }

    void exportedFileReadsBack()
    {
        timeline->SetTimeControlFrameOffsetOverride(1000, true);
        // Covers quotes, a leading minus that the writer guards, and a blank line. The break is
        // already two line feeds because import would turn a single one into two, and the final
        // comparison would fail.
        const QMap<int, QString> notes{{0, "first"}, {5, "say \"hi\""}, {7, "-5 minus"}, {9, "a\n\nb"}};
        for (auto it = notes.cbegin(); it != notes.cend(); ++it)
            bars.manager->EditNote(timeline, it.key(), it.value(), 1);
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        QVERIFY(NotesCsv::WriteNotesFile(path, bars.manager->GetPrimaryTimelineNotes()));
        // Without this the last comparison could pass on the notes set by EditNote, even if the
        // import stored nothing.
        bars.manager->DeleteAllNotes(timeline);
        QVERIFY(StoredNotes().isEmpty());

        NoteImportDialog dialog(bars.manager.get());
        QVERIFY(dialog.LoadCsvFile(path));
        QCOMPARE(dialog.GetFrameColumnList()->currentItem()->text(), QStringLiteral("Frame"));
        QCOMPARE(dialog.GetNotesColumnList()->currentItem()->text(), QStringLiteral("Note"));
        dialog.ShowPreview();
        dialog.ImportNotes();
        QCOMPARE(StoredNotes(), notes);
    }

    void secondFileBringsOnlyItsRows()
    {
        NoteImportDialog dialog(bars.manager.get());
        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("a.csv"), "Frame,Note\n1,a1\n2,a2\n")));
        dialog.ShowPreview();
        dialog.ImportNotes();
        QCOMPARE(StoredNotes(), (QMap<int, QString>{{1, "a1"}, {2, "a2"}}));
        // Clears a1 and a2 from the timeline, so they could only show up again if the dialog still
        // held rows of the first file.
        bars.manager->DeleteAllNotes(timeline);

        QVERIFY(dialog.LoadCsvFile(File(QStringLiteral("b.csv"), "Frame;Note\n3;b3\n")));
        // Loading alone must drop the earlier preview notes, before ShowPreview builds new ones.
        // The second file also uses another delimiter, so detection has to run again for it.
        QVERIFY(dialog.GetPreviewNotes().isEmpty());
        dialog.ShowPreview();
        dialog.ImportNotes();
        QCOMPARE(StoredNotes(), (QMap<int, QString>{{3, "b3"}}));
    }
};

// The dialog is a widget, so this needs the main that creates a QApplication.
QTEST_MAIN(TestNoteImportDialog)
#include "tst_noteimportdialog.moc"
