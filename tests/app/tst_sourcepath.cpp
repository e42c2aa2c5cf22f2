/*
 * Tests the translation between lists of files and one-line source paths such as "/a/b.####.exr
 * 1-3". The parse tests work on text alone and need no files. The build and resolve tests scan a
 * small folder tree that initTestCase creates once and the tests only read, so they do not depend
 * on each other's order. Their data rows write that folder as "@", which the test functions
 * replace with the real path.
 */
#include "app/SourcePath.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Source-path syntax: expansion, grouping of numbered files (against a real
// folder) and completion of "#" patterns.

namespace {

// Creates an empty file, which is enough because the tests depend on names and not on contents.
// The file is closed when the object goes out of scope.
void Touch(const QString& path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Lists the names from first to last, both included. The width is a minimum: with width 4, 7
// becomes "0007", while with width 1, 10 stays "10".
QStringList Frames(const QString& prefix, int first, int last, int width, const QString& ext)
{
    QStringList files;
    for (int f = first; f <= last; ++f)
        files.append(prefix + QString::number(f).rightJustified(width, u'0') + ext);
    return files;
}

} // namespace

// The fixture paths are valid only after initTestCase has set m_dir, and the folder is deleted
// together with the test object.
class TestSourcePath : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir; // the fixture folder, absolute

    QString P(const QString& name) const { return m_dir + u'/' + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Built lines contain absolute folders, so expected lines can be compared as text only if
        // this path is absolute as well.
        m_dir = QDir(m_tmp.path()).absolutePath();
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("seq")));
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("widths")));
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("mixed")));
        // seq: a.0001..a.0100.png, one sequence of 100 frames
        for (const QString& f : Frames(P(QStringLiteral("seq/a.")), 1, 100, 4, QStringLiteral(".png")))
            Touch(f);
        // widths: b.8 .. b.11 (two widths), a signed number beside them,
        // a link to a frame, a clip and a time-stamp-named image
        for (const char* name : {"b.8.png", "b.9.png", "b.10.png", "b.11.png", "b.-1.png", "b.+2.png",
                                 "clip.mov", "shot_20240101120000.png"})
            Touch(P(QStringLiteral("widths/") + QLatin1String(name)));
        // The link points to an existing image and has a numbered name, so when it is left out,
        // that can only be because it is a link.
        QVERIFY(QFile::link(P(QStringLiteral("widths/b.9.png")), P(QStringLiteral("widths/l.5.png"))));
        // mixed: the same numbers under two extensions and two cases
        // (and a hidden sequence, and a stem with wildcard characters)
        for (const char* name : {"m.0001.png", "m.0002.png", "m.0001.exr", "m.0003.PNG", "m.0004.PNG",
                                 ".h.0001.png", ".h.0002.png", "[x]*.0001.png", "[x]*.0002.png"})
            Touch(P(QStringLiteral("mixed/") + QLatin1String(name)));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error"); // empty: success expected

        const QString none;
        QTest::newRow("padded") << "/a/b.####.exr 1-3"
                                << QStringList{"/a/b.0001.exr", "/a/b.0002.exr", "/a/b.0003.exr"} << none;
        // Two marks pad to at least two digits and do not cut longer numbers, so the names grow
        // from "99" to "100".
        QTest::newRow("longer than width") << "/a/b.##.exr 98-101"
                                           << QStringList{"/a/b.98.exr", "/a/b.99.exr", "/a/b.100.exr",
                                                          "/a/b.101.exr"} << none;
        // Without marks the number goes directly before the extension and gets no padding.
        QTest::newRow("no marks") << "/a/b.exr 1-2" << QStringList{"/a/b1.exr", "/a/b2.exr"} << none;
        QTest::newRow("only marks") << "/a/##.dpx 9-10" << QStringList{"/a/09.dpx", "/a/10.dpx"} << none;
        QTest::newRow("single frame") << "/a/b.#.png 7" << QStringList{"/a/b.7.png"} << none;
        // A range that runs backwards succeeds with no files. It is neither an error nor read in
        // reverse.
        QTest::newRow("reversed range") << "/a/b.#.png 5-3" << QStringList{} << none;
        // The numbers in parentheses decide which frames are listed, so 4 and 6 are missing
        // although the range before them covers 1-9.
        QTest::newRow("runs") << "/a/b.#.png 1-9 (1-3 5 7-9)"
                              << Frames("/a/b.", 1, 3, 1, ".png") + QStringList{"/a/b.5.png"}
                                     + Frames("/a/b.", 7, 9, 1, ".png") << none;
        QTest::newRow("runs in given order") << "/a/b.#.png 1-9 (7 1)"
                                             << QStringList{"/a/b.7.png", "/a/b.1.png"} << none;
        // A third number in the range is ignored, whereas inside parentheses the same text is
        // refused with error 4.
        QTest::newRow("three numbers in range") << "/a/b.#.png 1-2-3"
                                                << QStringList{"/a/b.1.png", "/a/b.2.png"} << none;
        // The minus is taken as a separator and not as a sign, so this is frame 3.
        QTest::newRow("leading minus") << "/a/b.#.png -3" << QStringList{"/a/b.3.png"} << none;
        QTest::newRow("blanks and tabs") << "  /a/b.#.png\t1-2  "
                                         << QStringList{"/a/b.1.png", "/a/b.2.png"} << none;
        // Empty parentheses mean no frames. They do not fall back to the range before them.
        QTest::newRow("empty run list") << "/a/b.#.png 1-3 ( )" << QStringList{} << none;
        // The last frame is the largest int, so a loop that counts one past the end in an int
        // would overflow.
        QTest::newRow("top of int range") << "/a/b.#.png 2147483646-2147483647"
                                          << QStringList{"/a/b.2147483646.png", "/a/b.2147483647.png"} << none;
        QTest::newRow("movie with blank folder") << "/my dir/clip.mov" << QStringList{"/my dir/clip.mov"} << none;
        QTest::newRow("single file trimmed") << "  /a/clip.mov \n" << QStringList{"/a/clip.mov"} << none;
        QTest::newRow("archive name") << "/a/archive.tar.exr" << QStringList{"/a/archive.tar.exr"} << none;

        // From here on the rows must fail. The full message is compared, including the number that
        // tells which check refused the path, so changing a message means changing its row.
        QTest::newRow("empty") << "" << QStringList{} << "Failed to parse source path. Invalid file naming: ";
        QTest::newRow("dots only") << "..." << QStringList{} << "Failed to parse source path. Invalid file naming: ...";
        QTest::newRow("no extension") << "/a/clip" << QStringList{} << "Failed to parse source path. Invalid file naming: /a/clip";
        QTest::newRow("leading dot") << ".hidden" << QStringList{} << "Failed to parse source path. Invalid file naming: .hidden";
        QTest::newRow("dot too early") << "#.png 1" << QStringList{} << "Failed to parse source path (1): #.png 1";
        QTest::newRow("trailing dot") << "a.b c." << QStringList{} << "Failed to parse source path (2): a.b c.";
        QTest::newRow("no parentheses") << "/a/b.#.png 1-3 )" << QStringList{} << "Failed to parse source path (3): /a/b.#.png 1-3 )";
        QTest::newRow("three numbers in run") << "/a/b.#.png 1-2 (1-2-3)" << QStringList{}
                                              << "Failed to parse source path (4): /a/b.#.png 1-2 (1-2-3)";
        QTest::newRow("dash only run") << "/a/b.#.png 1-2 (1 -)" << QStringList{}
                                       << "Failed to parse source path (4): /a/b.#.png 1-2 (1 -)";
        QTest::newRow("word in runs") << "/a/b.#.png 1-2 (1 x)" << QStringList{}
                                      << "Failed to parse source path (5): /a/b.#.png 1-2 (1 x)";
        // The last dot belongs to the folder, so the blank after it starts the range and "name" is
        // not a number. The message quotes the path untrimmed, hence its two blanks.
        QTest::newRow("blank after last dot") << " /my.dir/file name" << QStringList{}
                                              << "Failed to parse source path (6):  /my.dir/file name";
        QTest::newRow("word range") << "/a/b.#.png a-3" << QStringList{} << "Failed to parse source path (6): /a/b.#.png a-3";
        // One more than the largest int, so it counts as unreadable and must not wrap to a
        // negative frame.
        QTest::newRow("range beyond int") << "/a/b.#.png 2147483648" << QStringList{}
                                          << "Failed to parse source path (6): /a/b.#.png 2147483648";
        // Huge ranges are refused before anything is built.
        QTest::newRow("huge range") << "/a/b.#.png 0-2147483647" << QStringList{}
                                    << "Failed to parse source path. More than 1000000 frames: /a/b.#.png 0-2147483647";
        // Wide "#" runs multiply with the frame count: refused before building.
        QTest::newRow("name too long") << "/a/b." + QString(5000, u'#') + ".png 1-2" << QStringList{}
                                       << "Failed to parse source path. File names too long: /a/b.####";
        // Here it is the sum that is too large: 100000 names of about 2000 characters each come to
        // roughly 200 million.
        QTest::newRow("names too long together") << "/a/b." + QString(2000, u'#') + ".png 0-99999" << QStringList{}
                                                 << "Failed to parse source path. File names too long: /a/b.####";
        // The range before the parentheses is a single frame, so the limit has to be applied to
        // the runs too, including those after a valid one.
        QTest::newRow("huge run") << "/a/b.#.png 1 (5 0-2147483647)" << QStringList{}
                                  << "Failed to parse source path. More than 1000000 frames: /a/b.#.png 1 (5 0-2147483647)";
        // Each run alone is under the limit, but 600000 + 400001 is one frame too many.
        QTest::newRow("runs adding up") << "/a/b.#.png 1 (1-600000 1-400001)" << QStringList{}
                                        << "Failed to parse source path. More than 1000000 frames: /a/b.#.png 1 (1-600000 1-400001)";
    }

    void parse()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        testsupport::LogCapture log;
        // The list starts with an entry to show that parsing appends to what is there, and that a
        // failed parse neither removes it nor leaves some of the new files behind.
        QStringList out{QStringLiteral("kept")};
        const bool ok = FileHelpers::ParseSourcePath(path, out);
        QCOMPARE(out.takeFirst(), QStringLiteral("kept"));
        if (error.isEmpty()) {
            QVERIFY(ok);
            QCOMPARE(out, files);
            QVERIFY(log.errors.isEmpty());
        } else {
            QVERIFY(!ok);
            QVERIFY(out.isEmpty());
            QCOMPARE(log.errors.size(), 1);
            // Messages quoting a very long path are compared by their start.
            if (error.endsWith(QStringLiteral("####")))
                QVERIFY2(log.errors.first().startsWith(error), qPrintable(log.errors.first().left(200)));
            else
                QCOMPARE(log.errors.first(), error);
        }
    }

    void parseAtTheFrameLimit()
    {
        QStringList out;
        // The runs give 999999 + 1 frames, exactly the limit, which is still allowed. Frame 5
        // appears a second time at the end, so repeated frames are counted and kept.
        QVERIFY(FileHelpers::ParseSourcePath(QStringLiteral("/a/b.#######.png 1 (0-999998 5)"), out));
        QCOMPARE(out.size(), qsizetype(FileHelpers::maxSourcePathFrames));
        QCOMPARE(out.at(999998), QStringLiteral("/a/b.0999998.png"));
        QCOMPARE(out.last(), QStringLiteral("/a/b.0000005.png"));
    }

    void build_data()
    {
        QTest::addColumn<QStringList>("inputs"); // names relative to the fixture folder
        QTest::addColumn<QStringList>("lines");  // "@" stands for the fixture folder

        QTest::newRow("gap") << QStringList{"seq/a.0001.png", "seq/a.0002.png", "seq/a.0004.png"}
                             << QStringList{"@/seq/a.####.png 1-4 (1-2 4)"};
        // Lines are grouped by folder, and within a folder the movie comes before the sequence,
        // whatever the order of the input.
        QTest::newRow("movie first") << QStringList{"seq/a.0001.png", "widths/clip.mov", "seq/a.0002.png",
                                                    "seq/a.0004.png", "seq/clip.mov"}
                                     << QStringList{"@/seq/clip.mov", "@/seq/a.####.png 1-4 (1-2 4)",
                                                    "@/widths/clip.mov"};
        // A single frame stands for its whole sequence: the folder is scanned and all 100 frames
        // are found. With two or more frames given, as in the next row, just those are used, in
        // ascending order.
        QTest::newRow("one frame brings the sequence") << QStringList{"seq/a.0050.png"}
                                                       << QStringList{"@/seq/a.####.png 1-100"};
        QTest::newRow("two frames stay two") << QStringList{"seq/a.0050.png", "seq/a.0007.png"}
                                             << QStringList{"@/seq/a.####.png 7-50 (7 50)"};
        // A run continues only while the next number is one higher. The second 2 breaks it, so
        // both runs contain that frame.
        QTest::newRow("repeated frame splits runs")
            << QStringList{"seq/a.0001.png", "seq/a.0002.png", "seq/a.0002.png", "seq/a.0003.png"}
            << QStringList{"@/seq/a.####.png 1-3 (1-2 2-3)"};
        QTest::newRow("folder spelled two ways") << QStringList{"seq/a.0001.png", "widths/../seq/a.0003.png"}
                                                 << QStringList{"@/seq/a.####.png 1-3 (1 3)"};
        // Widths 1 and 2 are two patterns; each scans the folder. Files with a
        // sign in the number field are not frames.
        QTest::newRow("two widths") << QStringList{"widths/b.9.png", "widths/b.10.png"}
                                    << QStringList{"@/widths/b.##.png 10-11", "@/widths/b.#.png 8-9"};
        // The number has 14 digits and does not fit an int, so the file is passed through as a
        // single image.
        QTest::newRow("time stamp") << QStringList{"widths/shot_20240101120000.png"}
                                    << QStringList{"@/widths/shot_20240101120000.png"};
        QTest::newRow("symbolic link") << QStringList{"widths/l.5.png"} << QStringList{};
        QTest::newRow("missing lone frame") << QStringList{"widths/z.0001.png"} << QStringList{};
        // Files that are not part of an image sequence keep their order and their duplicates. The
        // movie stays as it is in spite of its frame-like number.
        QTest::newRow("unnumbered and non-image")
            << QStringList{"widths/still.png", "widths/clip.0001.mov", "widths/still.png"}
            << QStringList{"@/widths/still.png", "@/widths/clip.0001.mov", "@/widths/still.png"};
        // Only the digits 0 to 9 make a frame number. This name ends in Arabic-Indic digits and is
        // passed on unchanged, although no such file was created.
        QTest::newRow("other script digits") << QStringList{QString::fromUtf8("widths/b.\u0661\u0662.png")}
                                             << QStringList{QString::fromUtf8("@/widths/b.\u0661\u0662.png")};
        // Extensions that differ only in case are separate sequences. The lines come out sorted
        // with capitals first, and a sequence of one frame is still written as a range, "1-1".
        QTest::newRow("mixed extensions") << QStringList{"mixed/m.0001.png", "mixed/m.0001.exr", "mixed/m.0003.PNG"}
                                          << QStringList{"@/mixed/m.####.PNG 3-4", "@/mixed/m.####.exr 1-1",
                                                         "@/mixed/m.####.png 1-2"};
        QTest::newRow("hidden files") << QStringList{"mixed/.h.0002.png"} << QStringList{"@/mixed/.h.####.png 1-2"};
    }

    void build()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, lines);
        for (QString& input : inputs)
            input = P(input);
        // Only the "@" in the expected text is replaced, so the rows can be written without
        // knowing the temporary folder.
        for (QString& line : lines)
            line.replace(u'@', m_dir);
        QCOMPARE(FileHelpers::BuildSourcePaths(inputs), lines);
    }

    // Unchanged paths are passed through exactly as given; relative folders
    // are grouped by their absolute path.
    void buildKeepsUnchangedPathsAsGiven()
    {
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir));
        const QStringList lines = FileHelpers::BuildSourcePaths(
            {QStringLiteral("widths/clip.mov"), QStringLiteral("seq/a.0002.png"), QStringLiteral("seq/clip.mov"),
             QStringLiteral("seq/a.0003.png")});
        // The working folder belongs to the whole process, so it is restored before the
        // comparison, which would leave the function early on failure.
        QVERIFY(QDir::setCurrent(cwd));
        // The movies keep their relative spelling, while the sequence line gets an absolute
        // folder. "seq" comes first although the input starts with "widths", so folders are sorted
        // and not taken in order of appearance.
        QCOMPARE(lines, (QStringList{"seq/clip.mov", P("seq/a.####.png 2-3"), "widths/clip.mov"}));
    }

    // What the folder grouping writes, the parser reads back as the same files.
    void builtLinesReadBack()
    {
        for (const QString& input : {P("seq/a.0001.png"), P("widths/b.10.png"), P("mixed/m.0003.PNG")}) {
            QStringList files;
            QVERIFY(FileHelpers::ParseSourcePath(FileHelpers::BuildSourcePath(input), files));
            // An empty list would pass the loop below without checking a single file.
            QVERIFY(!files.isEmpty());
            for (const QString& file : files)
                QVERIFY2(QFile::exists(file), qPrintable(file));
        }
    }

    void buildOne_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("movie") << "@/widths/clip.mov" << "@/widths/clip.mov";
        QTest::newRow("frame") << "@/seq/a.0009.png" << "@/seq/a.####.png 1-100";
        // A frame that does not exist comes back unchanged here, whereas BuildSourcePaths drops it
        // from its list, as the "missing lone frame" row shows.
        QTest::newRow("missing frame") << "@/seq/a.0200.tif" << "@/seq/a.0200.tif";
    }

    void buildOne()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FileHelpers::BuildSourcePath(input.replace(u'@', m_dir)), expected.replace(u'@', m_dir));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pattern") << "@/seq/a.####.png" << "@/seq/a.####.png 1-100";
        // The number of marks in the request does not have to match. The result carries the width
        // found in the folder.
        QTest::newRow("pattern other width") << "@/seq/a.#.png" << "@/seq/a.####.png 1-100";
        // The case of the stem is ignored and the spelling on disk is returned. The case of the
        // extension does count: "PNG" finds nothing two rows below, and the input comes back
        // unchanged.
        QTest::newRow("pattern, case of stem") << "@/seq/A.####.png" << "@/seq/a.####.png 1-100";
        QTest::newRow("no match") << "@/seq/q.####.png" << "@/seq/q.####.png";
        QTest::newRow("extension case differs") << "@/seq/a.####.PNG" << "@/seq/a.####.PNG";
        // Brackets and the star are wildcards in folder name filters, so they must be escaped or
        // compared literally to find these two files.
        QTest::newRow("wildcard characters taken literally") << "@/mixed/[x]*.####.png" << "@/mixed/[x]*.####.png 1-2";
        QTest::newRow("movie") << "@/widths/clip.mov" << "@/widths/clip.mov";
        // A name without marks is completed like a frame handed to BuildSourcePath. Only frames of
        // the same width are included, so 10 and 11 are not.
        QTest::newRow("frame file") << "@/widths/b.8.png" << "@/widths/b.#.png 8-9";
    }

    void resolve()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FileHelpers::ResolveSourcePathPattern(input.replace(u'@', m_dir)), expected.replace(u'@', m_dir));
    }
};

// Path handling needs no window system, so a core application object is enough to run these tests.
QTEST_GUILESS_MAIN(TestSourcePath)
#include "tst_sourcepath.moc"
