// The notes CSV format: exact writer bytes, the formula guard and its
// inverse, delimiter detection, row splitting, note normalising and the
// reader's limits.
#include "ui/sidebar/NotesCsv.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace NotesCsv;

// Checks the NotesCsv functions one by one and then chained. Writing goes through GuardNoteText,
// FormatNotes and WriteNotesFile; reading goes through ReadImportText, DetectCsvDelimiter,
// SplitCsvRows, UnguardNoteText and NormalizeNoteText. Most cases are tables of input and expected
// output, and roundTrip joins both directions in memory. No state is shared between tests: those
// that need files make their own temporary folder.
class TestNotesCsv : public QObject
{
    Q_OBJECT

private:
    // Stores raw bytes, which lets a test supply a byte order mark or invalid UTF-8. An empty path
    // comes back if the file cannot be opened or fully written.
    static QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void writerBytesAreExact()
    {
        const QMap<int, QString> notes{{-5, QStringLiteral("-5")},
                                       {1, QStringLiteral("=1+2")},
                                       {2, QStringLiteral("@x")},
                                       {3, QStringLiteral("'=x")},
                                       {1001, QStringLiteral("say \"hi\"\nline two, ok")},
                                       {1002, QStringLiteral("caf\u00e9 'quoted'")}};
        // Rows follow the map's ascending keys, so -5 comes first. Only the note is guarded and
        // quoted; the frame -5 stays a bare number. Rows end in CR LF, but the line feed inside
        // note 1001 is kept as it is.
        const QByteArray expected = "\xEF\xBB\xBF"
                                    "Frame,Note\r\n"
                                    "-5,\"'-5\"\r\n"
                                    "1,\"'=1+2\"\r\n"
                                    "2,\"'@x\"\r\n"
                                    "3,\"''=x\"\r\n"
                                    "1001,\"say \"\"hi\"\"\nline two, ok\"\r\n"
                                    "1002,\"caf\xC3\xA9 'quoted'\"\r\n";
        QCOMPARE(FormatNotes(notes), expected);
        // An empty map still gives the mark and the header. The literal is split because F is a
        // hex digit and would otherwise be read as part of the \xBF escape.
        QCOMPARE(FormatNotes({}), QByteArray("\xEF\xBB\xBF" "Frame,Note\r\n"));
    }

    // A note gets one more apostrophe when the first character after any leading apostrophes is =,
    // +, -, @, a tab or a carriage return. So "''+x" becomes "'''+x", while "'quoted'" and "''"
    // stay unchanged.
    void formulaGuard_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("written");
        QTest::newRow("equals") << "=SUM(A1)" << "'=SUM(A1)";
        QTest::newRow("plus") << "+1" << "'+1";
        QTest::newRow("minus") << "-x" << "'-x";
        QTest::newRow("at") << "@cmd" << "'@cmd";
        QTest::newRow("tab") << "\tx" << "'\tx";
        QTest::newRow("carriage return") << "\rx" << "'\rx";
        QTest::newRow("guarded already") << "'=x" << "''=x";
        QTest::newRow("two apostrophes") << "''+x" << "'''+x";
        QTest::newRow("plain") << "note = 1" << "note = 1";
        QTest::newRow("apostrophe text") << "'quoted'" << "'quoted'";
        QTest::newRow("apostrophes only") << "''" << "''";
        QTest::newRow("empty") << "" << "";
    }

    void formulaGuard()
    {
        QFETCH(QString, note);
        QFETCH(QString, written);
        QCOMPARE(GuardNoteText(note), written);
        // Exactly one apostrophe may come off. That is why "'=x" is written as "''=x": unguarded,
        // it would come back as "=x" and lose a character the user typed.
        QCOMPARE(UnguardNoteText(written), note);
    }

    void writeIsAtomicAndReportsFailures()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.csv"));
        QVERIFY(WriteNotesFile(path, {{7, QStringLiteral("first")}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), FormatNotes({{7, QStringLiteral("first")}}));
        // The same QFile is opened again further down, which needs it closed here.
        file.close();

        // A folder in the way cannot be opened: the error names the path and why.
        testsupport::LogCapture log;
        const QString folder = dir.filePath(QStringLiteral("folder.csv"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!WriteNotesFile(folder, {{1, QStringLiteral("x")}}));
        QCOMPARE(log.errors, QStringList{QStringLiteral("Failed to open file: %1 (it is a folder, not a regular file)")
                                            .arg(folder)});

        // A read-only folder: the old file stays whole.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        // Root ignores the permission bits and could write anyway, so a probe file decides whether
        // the check below means anything.
        const bool root = QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly);
        if (!root) {
            // The file notes.csv is still writable itself; the write has to fail because it needs
            // to create a new file in the folder. The first content must then be intact.
            QVERIFY(!WriteNotesFile(path, {{8, QStringLiteral("second")}}));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), FormatNotes({{7, QStringLiteral("first")}}));
        }
        // The owner needs write permission back, or QTemporaryDir could not remove the folder's
        // content.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void delimiterDetection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("delimiter");
        QTest::newRow("semicolon with commas in quotes")
            << "Frame;Note\n1;\"a, b, c\"\n2;\"d, e\"\n" << QChar(u';');
        // The fourth line has two commas where the others have one, so the comma does not qualify
        // by count and is returned only as the default.
        QTest::newRow("inconsistent commas fall back to comma")
            << "a,b\nc,d\ne,f\ng,h,i\nj,k\n" << QChar(u',');
        // Both candidates are consistent: one comma per line against three tabs per line, so the
        // tab wins.
        QTest::newRow("larger consistent count wins")
            << "a\tb,c\td\te\nf\tg,h\ti\tj\n" << QChar(u'\t');
        QTest::newRow("vertical bar") << "Frame|Note\n1|x\n" << QChar(u'|');
        // The sixth line has no semicolon and would spoil the count, but the test passes a limit
        // of 5 lines.
        QTest::newRow("only the first lines count")
            << "a;b\nc;d\ne;f\ng;h\ni;j\nk,l,m\n" << QChar(u';');
        QTest::newRow("blank lines skipped") << "a;b\n\n  \r\nc;d" << QChar(u';');
        // The quoted break does not end the line, so there are two lines with one semicolon each.
        // Cut at the break, "c,d" would count as a line without any.
        QTest::newRow("line break in quotes") << "a;\"b\nc,d\"\ne;f\n" << QChar(u';');
        QTest::newRow("empty") << "" << QChar(u',');
        QTest::newRow("no candidate") << "one\ntwo\n" << QChar(u',');
    }

    void delimiterDetection()
    {
        QFETCH(QString, text);
        QFETCH(QChar, delimiter);
        QCOMPARE(DetectCsvDelimiter(text, 5), delimiter);
    }

    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        using Rows = QList<QStringList>;
        QTest::newRow("plain") << "a,b\r\nc,d\r\n" << Rows{{"a", "b"}, {"c", "d"}};
        QTest::newRow("no final line feed") << "a,b\nc" << Rows{{"a", "b"}, {"c"}};
        // A blank line is kept as a row with one empty field, while the final line feed adds no
        // row.
        QTest::newRow("blank line in the middle") << "a\n\nb\n" << Rows{{"a"}, {""}, {"b"}};
        QTest::newRow("quoted line break") << "1,\"x\r\ny\"\n2,z\n" << Rows{{"1", "x\r\ny"}, {"2", "z"}};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",b\n" << Rows{{"say \"hi\"", "b"}};
        // A quote inside a field switches quoting on or off and is dropped itself, so the comma
        // between c and d is text and the one before f separates.
        QTest::newRow("quote mid-field") << "ab\"c,d\"e,f\n" << Rows{{"abc,de", "f"}};
        QTest::newRow("trailing delimiter") << "a,\n" << Rows{{"a", ""}};
        // The text ends right after the closing quote with no character collected; the empty field
        // must still be counted.
        QTest::newRow("empty quoted last field") << "a,\"\"" << Rows{{"a", ""}};
        QTest::newRow("empty") << "" << Rows{};
    }

    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        // Starts at -1 so that the 0 expected below, meaning no quote was left open, must have
        // been set by the call.
        int openLine = -1;
        QCOMPARE(SplitCsvRows(text, u',', &openLine), rows);
        QCOMPARE(openLine, 0);
    }

    void openQuoteNamesItsLine()
    {
        int openLine = 0;
        const auto rows = SplitCsvRows(QStringLiteral("Frame,Note\n1,ok\n2,\"stray\n3,x\n4,y\n"), u',',
                                       &openLine);
        // Lines count from 1 with the header included, and the number is where the quote opened,
        // not where the text ran out.
        QCOMPARE(openLine, 3);
        QCOMPARE(rows.size(), 3); // the rest of the file swallowed into one field
    }

    // Any run of line feeds becomes exactly two, a paragraph break in Markdown: one grows, three
    // shrink, and a run at the end is kept as well.
    void normalizing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("markdown");
        QTest::newRow("one line") << "x" << "x";
        QTest::newRow("two lines") << "a\nb" << "a\n\nb";
        QTest::newRow("three line feeds") << "a\n\n\nb" << "a\n\nb";
        QTest::newRow("trailing") << "a\n" << "a\n\n";
    }

    void normalizing()
    {
        QFETCH(QString, text);
        QFETCH(QString, markdown);
        QCOMPARE(NormalizeNoteText(text), markdown);
    }

    void readerLimitsAndDecoding()
    {
        QTemporaryDir dir;
        QString text;
        testsupport::LogCapture log;

        const QString bom = Write(dir, QStringLiteral("bom.csv"), "\xEF\xBB\xBF" "Frame,Note\r\n");
        QVERIFY(ReadImportText(bom, text));
        QCOMPARE(text, QStringLiteral("Frame,Note\r\n"));
        QVERIFY(log.warnings.isEmpty());

        // A lone E9 byte is not valid UTF-8. The read still succeeds, with U+FFFD in its place and
        // one warning.
        const QString latin1 = Write(dir, QStringLiteral("latin1.csv"), "1,caf\xE9\n");
        QVERIFY(ReadImportText(latin1, text));
        QCOMPARE(text, QStringLiteral("1,caf\uFFFD\n"));
        QCOMPARE(log.warnings.size(), 1);

        // One byte over the limit is the smallest size that must be refused.
        QByteArray big(maxImportFileSize + 1, 'x');
        const QString large = Write(dir, QStringLiteral("large.csv"), big);
        log.Clear();
        QVERIFY(!ReadImportText(large, text));
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY(log.warnings.first().contains(large));

        QVERIFY(!ReadImportText(dir.filePath(QStringLiteral("missing.csv")), text));
    }

    void roundTrip()
    {
        // Note 10 holds the other delimiter candidates, which must not count inside quotes. Note
        // 11 keeps its single line feed because NormalizeNoteText is not part of this chain.
        const QMap<int, QString> notes{{-3, QStringLiteral("-3 below")},
                                       {10, QStringLiteral("a \"b\"; c|d\te")},
                                       {11, QStringLiteral("line\nnext")},
                                       {12, QStringLiteral("'=already guarded")}};
        const QString text = QString::fromUtf8(FormatNotes(notes)); // the BOM is dropped
        const QChar delimiter = DetectCsvDelimiter(text, 5);
        QCOMPARE(delimiter, QChar(u','));
        const auto rows = SplitCsvRows(text, delimiter);
        QCOMPARE(rows.size(), notes.size() + 1);
        QCOMPARE(rows.first(), (QStringList{"Frame", "Note"}));
        QMap<int, QString> back;
        // Starts at 1 to skip the header row, which is also the extra one in the size check above.
        for (qsizetype i = 1; i < rows.size(); ++i)
            back.insert(rows[i][0].toInt(), UnguardNoteText(rows[i][1]));
        QCOMPARE(back, notes);
    }
};

// No widgets are used here, so a main without a GUI application is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestNotesCsv)
#include "tst_notescsv.moc"
