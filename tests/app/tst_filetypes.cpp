/*
 * Runs the FileHelpers functions on a temporary folder tree and compares the results with literal
 * expected values. initTestCase() builds the drop folder once, and later tests add their own files
 * and folders beside or inside it. The project path, the source root, the recorded reveal calls
 * and the faked file manager answer are globals, which cleanup() resets after each test. For
 * revealing, RecordReveal() takes the place of the platform call: it stores each request, and its
 * return value decides whether the helper goes on to open a folder.
 */
#include "app/FileHelpers.h"
#include "app/ProjectValues.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// File types, dialog filters, frame numbers, drops, source-root paths, file
// names and revealing files (through the platform hook: nothing is started).

namespace {

// The parent folder must exist already. QVERIFY2 returns from the function it stands in, which
// therefore has to be void; on failure it ends this helper and marks the running test as failed,
// but the caller goes on.
void Touch(const QString& path, const QByteArray& content = {})
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

struct RevealCall
{
    platform::RevealRequest request;
    QUrl url;
};
// Kept in call order, because reveal() checks the requests by index.
QList<RevealCall> g_reveals;
// What RecordReveal() answers to ShowItem; false plays a desktop without a file manager that can
// show an item.
bool g_fileManagerAnswers = true;

// Opening a folder succeeds whatever the flag says, so the flag affects only the first attempt and
// the fallback can complete.
bool RecordReveal(platform::RevealRequest request, const QUrl& url)
{
    g_reveals.append({request, url});
    return request == platform::RevealRequest::OpenFolder || g_fileManagerAnswers;
}

// Builds both the dropped and the expected URLs, so the two sides of a comparison have the same
// form. The names need not exist.
QList<QUrl> Urls(const QString& dir, const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(dir + u'/' + name));
    return urls;
}

} // namespace

class TestFileTypes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Made absolute because the tests compare paths as whole strings.
        m_dir = QDir(m_tmp.path()).absolutePath();
        // sub.mov is a folder with a media extension, there to show that the extension alone does
        // not make a media file. The call also creates drop, which Touch() needs.
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("drop/sub.mov")));
        for (const char* name : {"b.png", "A.mov", "c.WAV", "scene.lmvs2", "notes.txt", "clip.mov", "other.mov"})
            Touch(m_dir + QStringLiteral("/drop/") + QLatin1String(name));
    }

    // Runs after each test function and data row, failed ones included, so a test may set the
    // globals and the hook without undoing it.
    void cleanup()
    {
        platform::SetRevealHookForTesting(nullptr);
        g_reveals.clear();
        g_fileManagerAnswers = true;
        projectvalues::projectFilePath.clear();
        projectvalues::projectSourceRootDirPath.clear();
    }

    void extensionLists()
    {
        // These comparisons include the order, and filters() expects the same order in the dialog
        // texts.
        QCOMPARE(FileHelpers::videoExtensions,
                 (QStringList{"avi", "f4v", "flv", "m4v", "mkv", "mov", "mp4", "mpeg", "mpeg4", "mpg", "mts", "mxf",
                              "ts", "webm", "wmv"}));
        QCOMPARE(FileHelpers::imageExtensions,
                 (QStringList{"dpx", "exr", "jpeg", "jpg", "png", "sgi", "tga", "tif", "tiff"}));
        QCOMPARE(FileHelpers::audioExtensions, (QStringList{"aif", "aiff", "wav"}));
        QCOMPARE(FileHelpers::exrExtensions, QStringList{"exr"});
        QCOMPARE(FileHelpers::projectExtensions, (QStringList{"lmvs2", "lmvs", "lvtx", "bmk"}));
        // The image list without dpx, exr and sgi; the image file dialog in filters() offers
        // exactly these six.
        QCOMPARE(FileHelpers::qtImageExtensions, (QStringList{"jpeg", "jpg", "png", "tga", "tif", "tiff"}));
    }

    void predicates_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("exr");
        QTest::addColumn<bool>("project");
        // The expected frame is -1 for a path that is not an image, 0 for an image without a
        // usable number, and otherwise the digits before the extension.
        QTest::addColumn<int>("frame");

        QTest::newRow("mov") << "/a/clip.mov" << true << false << false << false << -1;
        QTest::newRow("MOV") << "/a/clip.MOV" << true << false << false << false << -1;
        QTest::newRow("Mov") << "clip.Mov" << true << false << false << false << -1;
        // Without a dot the whole name is "mov" and there is no extension. In the next row the dot
        // belongs to the folder, which does not count either.
        QTest::newRow("named mov") << "/a/mov" << false << false << false << false << -1;
        QTest::newRow("dot in folder") << "/a.mov/clip" << false << false << false << false << -1;
        QTest::newRow("wav") << "x.Wav" << true << false << false << false << -1;
        // Only the last suffix decides, so this is an EXR image, and "archive.tar" ends in no
        // digits.
        QTest::newRow("archive") << "/a/archive.tar.exr" << true << true << true << false << 0;
        // Leading zeros are read as decimal, so 0012 gives 12.
        QTest::newRow("EXR frame") << "shot.0012.EXR" << true << true << true << false << 12;
        QTest::newRow("still") << "still.png" << true << true << false << false << 0;
        // 12345678901 does not fit an int and gives 0, like an image without a number. The next
        // row has the largest value that still fits.
        QTest::newRow("too large") << "shot.12345678901.png" << true << true << false << false << 0;
        QTest::newRow("int max") << "s2147483647.tif" << true << true << false << false << 2147483647;
        QTest::newRow("digits only") << "7.tif" << true << true << false << false << 7;
        // U+0661 is a digit in Unicode but not one of 0 to 9, so it must not be read as a frame
        // number.
        QTest::newRow("other script") << QString::fromUtf8("s\u0661.png") << true << true << false << false << 0;
        QTest::newRow("project") << "/p/show.lmvs2" << false << false << false << true << -1;
        QTest::newRow("old project") << "/p/show.LVTX" << false << false << false << true << -1;
        QTest::newRow("bookmarks") << "/p/show.bmk" << false << false << false << true << -1;
        QTest::newRow("empty") << "" << false << false << false << false << -1;
    }

    void predicates()
    {
        QFETCH(QString, path);
        QFETCH(bool, media);
        QFETCH(bool, image);
        QFETCH(bool, exr);
        QFETCH(bool, project);
        QFETCH(int, frame);
        QCOMPARE(FileHelpers::IsMediaFile(path), media);
        QCOMPARE(FileHelpers::IsImageFile(path), image);
        QCOMPARE(FileHelpers::IsExrFile(path), exr);
        QCOMPARE(FileHelpers::IsProjectFile(path), project);
        QCOMPARE(FileHelpers::GetImageFrameNumber(path), frame);
    }

    void filters()
    {
        // Video and image extensions merged into one alphabetical list. Audio is not part of it,
        // although IsMediaFile() accepts a wav file; it has an entry of its own in the full
        // filter.
        const QString media = QStringLiteral(
            "*.avi *.dpx *.exr *.f4v *.flv *.jpeg *.jpg *.m4v *.mkv *.mov *.mp4 *.mpeg *.mpeg4 *.mpg *.mts *.mxf "
            "*.png *.sgi *.tga *.tif *.tiff *.ts *.webm *.wmv");
        // The selected filter repeats the first entry of the full filter word for word, since a Qt
        // file dialog finds its initial entry by that text.
        QCOMPARE(FileHelpers::GetMediaSelectedFilter(), QStringLiteral("All Media (%1)").arg(media));
        QCOMPARE(FileHelpers::GetMediaFileFilter(),
                 QStringLiteral("All Media (%1);;Video Files (*.avi *.f4v *.flv *.m4v *.mkv *.mov *.mp4 *.mpeg "
                                "*.mpeg4 *.mpg *.mts *.mxf *.ts *.webm *.wmv);;Image Files (*.dpx *.exr *.jpeg *.jpg "
                                "*.png *.sgi *.tga *.tif *.tiff);;Audio Files (*.aif *.aiff *.wav);;All Files (*.*)")
                     .arg(media));
        QCOMPARE(FileHelpers::GetOpenProjectFileFilter(),
                 QStringLiteral("Project Files (*.lmvs2 *.lmvs *.lvtx *.bmk);;All Files (*.*)"));
        QCOMPARE(FileHelpers::GetOpenProjectSelectedFilter(), QStringLiteral("Project Files (*.lmvs2 *.lmvs *.lvtx *.bmk)"));
        // Opening accepts four extensions, but saving offers only lmvs2.
        QCOMPARE(FileHelpers::GetSaveProjectFileFilter(), QStringLiteral("Project Files (*.lmvs2);;All Files (*.*)"));
        QCOMPARE(FileHelpers::GetSaveProjectSelectedFilter(), QStringLiteral("Project Files (*.lmvs2)"));
        QCOMPARE(FileHelpers::GetLogFileFilter(), QStringLiteral("Log Files (*.log);;All Files (*.*)"));
        QCOMPARE(FileHelpers::GetLogSelectedFilter(), QStringLiteral("Log Files (*.log)"));
        QCOMPARE(FileHelpers::GetImageFileFilter(),
                 QStringLiteral("Image Files (*.jpeg *.jpg *.png *.tga *.tif *.tiff);;All Files (*.*)"));
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped"); // names in the drop folder; "." is the folder itself
        QTest::addColumn<bool>("allowFolder");
        QTest::addColumn<bool>("projectTakesOver");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("folder not allowed") << QStringList{"."} << false << true << QStringList{};
        // A folder dropped alone gives its media files in name order. The text file, the project
        // and the folder sub.mov are left out.
        QTest::newRow("folder") << QStringList{"."} << true << false
                                << QStringList{"A.mov", "b.png", "c.WAV", "clip.mov", "other.mov"};
        // One project among the files replaces everything else, wherever it stands in the drop.
        QTest::newRow("project takes over") << QStringList{"clip.mov", "scene.lmvs2", "other.mov"} << false << true
                                            << QStringList{"scene.lmvs2"};
        // Without the takeover the project is skipped, and the media files keep the order in which
        // they were dropped.
        QTest::newRow("project ignored") << QStringList{"clip.mov", "scene.lmvs2", "other.mov"} << false << false
                                         << QStringList{"clip.mov", "other.mov"};
        // Folders are allowed here, yet sub.mov is not opened up because it is not dropped alone.
        // The missing file and the text file go too.
        QTest::newRow("folder among files") << QStringList{"clip.mov", "sub.mov", "missing.mov", "notes.txt"} << true
                                            << true << QStringList{"clip.mov"};
    }

    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, allowFolder);
        QFETCH(bool, projectTakesOver);
        QFETCH(QStringList, expected);
        const QString drop = m_dir + QStringLiteral("/drop");
        const QList<QUrl> urls = dropped == QStringList{"."} ? QList<QUrl>{QUrl::fromLocalFile(drop)}
                                                             : Urls(drop, dropped);
        QCOMPARE(FileHelpers::CollectDroppedMediaUrls(urls, allowFolder, projectTakesOver), Urls(drop, expected));
    }

    void urlsAndTextLines()
    {
        // The web address has no local file and is left out rather than giving an empty entry.
        QCOMPARE(FileHelpers::UrlsToLocalFiles({QUrl::fromLocalFile("/a/b c.mov"), QUrl("https://x.org/a.mov"),
                                                QUrl::fromLocalFile("/d.png")}),
                 (QStringList{"/a/b c.mov", "/d.png"}));
        const QString list = m_dir + QStringLiteral("/list.txt");
        // Covers blanks around a line, a CRLF ending, an empty line and one with only a tab. The
        // bytes c3 a9 are é in UTF-8, and the blank before the frame range must survive the
        // trimming.
        Touch(list, QByteArray("  /a/clip.mov \r\n\n\t\n/b/\xc3\xa9t\xc3\xa9.####.exr 1-3\n"));
        QCOMPARE(FileHelpers::ReadTextFileLines(list),
                 (QStringList{"/a/clip.mov", QString::fromUtf8("/b/été.####.exr 1-3")}));
        QVERIFY(FileHelpers::ReadTextFileLines(m_dir + QStringLiteral("/none.txt")).isEmpty());
    }

    void sourceRootPaths()
    {
        // root and media lie side by side, so a path from one to the other has to go up a level.
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("show/root")));
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("show/media")));
        const QString show = m_dir + QStringLiteral("/show");

        // No project yet: nothing to be relative to.
        QVERIFY(FileHelpers::IsSourceRootDirValid());
        QCOMPARE(FileHelpers::GetProjectDirPath(), QString());
        // Without a base the answer is an empty string, not the path that was passed in.
        QCOMPARE(FileHelpers::MakeSourceRootRelativePath(show + QStringLiteral("/media/a.mov")), QString());
        QCOMPARE(FileHelpers::MakeSourceRootAbsolutePath(QStringLiteral("a.mov")), QString());

        // Project folder stands in while the root is unset or missing.
        projectvalues::projectFilePath = show + QStringLiteral("/p.lmvs2");
        QCOMPARE(FileHelpers::GetProjectFilePath(), show + QStringLiteral("/p.lmvs2"));
        QCOMPARE(FileHelpers::GetProjectDirPath(), show);
        // This folder is never created. The getter still reports it as set, while the effective
        // root falls back to the project folder.
        projectvalues::projectSourceRootDirPath = show + QStringLiteral("/gone");
        QVERIFY(!FileHelpers::IsSourceRootDirValid());
        QCOMPARE(FileHelpers::GetSourceRootDirPath(), show + QStringLiteral("/gone"));
        QCOMPARE(FileHelpers::GetEffectiveSourceRootDirPath(), show);
        // Relative to show, the fallback root. The frame ranges behind the name pass through
        // untouched.
        QCOMPARE(FileHelpers::MakeSourceRootRelativePath(show + QStringLiteral("/media/a.####.exr 1-3 (1 3)")),
                 QStringLiteral("media/a.####.exr 1-3 (1 3)"));

        // An existing root takes precedence over the project folder, so the same media folder is
        // now reached through "..".
        projectvalues::projectSourceRootDirPath = show + QStringLiteral("/root");
        QVERIFY(FileHelpers::IsSourceRootDirValid());
        QCOMPARE(FileHelpers::GetEffectiveSourceRootDirPath(), show + QStringLiteral("/root"));
        const QString relative = FileHelpers::MakeSourceRootRelativePath(show + QStringLiteral("/media/a.mov"));
        QCOMPARE(relative, QStringLiteral("../media/a.mov"));
        QCOMPARE(FileHelpers::MakeSourceRootAbsolutePath(relative), show + QStringLiteral("/media/a.mov"));
        // Only relative paths are resolved; an absolute one gives an empty string.
        QCOMPARE(FileHelpers::MakeSourceRootAbsolutePath(QStringLiteral("/abs/a.mov")), QString());
        QCOMPARE(FileHelpers::MakeSourceRootRelativePath(QString()), QString());
        QCOMPARE(FileHelpers::MakeSourceRootAbsolutePath(QString()), QString());
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");

        // The colon becomes one underscore, and so does the run of two question marks and a blank.
        // Blanks at both ends and the final dot are removed.
        QTest::newRow("punctuation") << "  My:Overlay?? final. " << 100 << "My_Overlay_final";
        // Nothing is left after stripping the dots, so the fallback name passed by sanitize() is
        // used.
        QTest::newRow("dots only") << "..." << 100 << "Custom";
        QTest::newRow("empty") << "" << 100 << "Custom";
        // Windows reserves device names such as CON even with an extension, so an underscore goes
        // in front. COM and LPT are reserved with a single digit, which leaves COM10 alone.
        QTest::newRow("reserved") << "con.txt" << 100 << "_con.txt";
        QTest::newRow("reserved upper") << "LPT9" << 100 << "_LPT9";
        QTest::newRow("not reserved") << "COM10" << 100 << "COM10";
        // The literal is split after \x01 because the hex escape would otherwise take the
        // following e as another digit.
        QTest::newRow("controls and slashes") << QString::fromUtf8("a/b\\c\td\x01" "e|f") << 100 << "a_b_c_d_e_f";
        // Invisible characters vanish without leaving an underscore, unlike the wide blank in the
        // next row.
        QTest::newRow("invisible") << QString::fromUtf8("a\u200Bb\u202Ec\uFEFF") << 100 << "abc";
        QTest::newRow("unicode blank") << QString::fromUtf8("a\u3000b") << 100 << "a_b";
        // Each e with a separate accent is composed into the single character é.
        QTest::newRow("nfc") << QString::fromUtf8("e\u0301te\u0301") << 100 << QString::fromUtf8("\u00e9t\u00e9");
        // The name has 101 characters. The cut to 100 leaves "._" at the end, which must then be
        // stripped as well, giving 98; stripping only before the cut would miss it.
        QTest::newRow("cut then strip") << QString(98, u'a') + QStringLiteral("._b") << 100 << QString(98, u'a');
        QTest::newRow("cut long") << QString(150, u'x') << 100 << QString(100, u'x');
        // The emoji takes two UTF-16 units, so the name has length 4. A limit of 3 would keep half
        // of the pair, so the whole character goes; a limit of 4 keeps it.
        QTest::newRow("cut surrogate") << QStringLiteral("ab") + QString::fromUtf8("\U0001F600") << 3 << "ab";
        QTest::newRow("keeps pair") << QStringLiteral("ab") + QString::fromUtf8("\U0001F600") << 4
                                    << QStringLiteral("ab") + QString::fromUtf8("\U0001F600");
    }

    void sanitize()
    {
        QFETCH(QString, name);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        QCOMPARE(FileHelpers::SanitizeFileName(name, QStringLiteral("Custom"), maxLength), expected);
    }

    void uniqueFilePath()
    {
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("unique")));
        const QString dir = m_dir + QStringLiteral("/unique");
        // A free path comes back unchanged, without a number.
        QCOMPARE(FileHelpers::MakeUniqueFilePath(dir + QStringLiteral("/shot.png")), dir + QStringLiteral("/shot.png"));
        Touch(dir + QStringLiteral("/shot.png"));
        Touch(dir + QStringLiteral("/shot_1.png"));
        // shot.png and shot_1.png are taken, so the count goes on to 2, placed before the
        // extension.
        QCOMPARE(FileHelpers::MakeUniqueFilePath(dir + QStringLiteral("/shot.png")), dir + QStringLiteral("/shot_2.png"));
        // A dangling link is not free.
        QVERIFY(QFile::link(dir + QStringLiteral("/nowhere"), dir + QStringLiteral("/link")));
        Touch(dir + QStringLiteral("/noext"));
        // The target does not exist, so an existence check that follows links would call this name
        // free. Without an extension the number goes at the end.
        QCOMPARE(FileHelpers::MakeUniqueFilePath(dir + QStringLiteral("/link")), dir + QStringLiteral("/link_1"));
        QCOMPARE(FileHelpers::MakeUniqueFilePath(dir + QStringLiteral("/noext")), dir + QStringLiteral("/noext_1"));
    }

    void reveal()
    {
        platform::SetRevealHookForTesting(&RecordReveal);
        // The blank, the quotes and the # have to be encoded in the URL; a bare # would begin a
        // fragment and cut the name short. The file lands in the drop folder whose listing drops()
        // checks, so this test has to stay after that one.
        const QString odd = m_dir + QStringLiteral("/drop/say \"hi\" #1.mov");
        Touch(odd);

        // A missing file and an empty path must not lead to any request.
        FileHelpers::ShowInFinder(m_dir + QStringLiteral("/drop/missing.mov"));
        FileHelpers::ShowInFinder(QString());
        QVERIFY(g_reveals.isEmpty());

        FileHelpers::ShowInFinder(odd);
        QCOMPARE(g_reveals.size(), 1);
        QCOMPARE(g_reveals.at(0).request, platform::RevealRequest::ShowItem);
        QCOMPARE(g_reveals.at(0).url.toLocalFile(), odd);
        QVERIFY(g_reveals.at(0).url.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("say%20%22hi%22%20%231.mov")));

        // No file manager answers: the folder holding the file opens, or the
        // folder itself when a folder is revealed.
        g_reveals.clear();
        g_fileManagerAnswers = false;
        FileHelpers::ShowInFinder(odd);
        FileHelpers::ShowInFinder(m_dir + QStringLiteral("/drop/sub.mov"));
        // Each call first asks to show the item and, refused, then opens a folder. That makes four
        // requests, with the fallbacks at 1 and 3.
        QCOMPARE(g_reveals.size(), 4);
        QCOMPARE(g_reveals.at(1).request, platform::RevealRequest::OpenFolder);
        QCOMPARE(g_reveals.at(1).url, QUrl::fromLocalFile(m_dir + QStringLiteral("/drop")));
        QCOMPARE(g_reveals.at(3).url, QUrl::fromLocalFile(m_dir + QStringLiteral("/drop/sub.mov")));
    }
};

QTEST_GUILESS_MAIN(TestFileTypes)
#include "tst_filetypes.moc"
