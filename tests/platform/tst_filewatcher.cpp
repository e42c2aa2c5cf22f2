// The file watcher: changes, links to one file, removal and replacement.
#include "platform/FileWatcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives true only if the file opened and took all the bytes. The default mode empties an existing
// file first, while Append keeps its content. The file closes when the function returns, so
// buffered bytes are written out before the caller goes on.
bool Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFileWatcher : public QObject
{
    Q_OBJECT

private slots:
    void addRemoveAndList()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.mov");
        const QString b = dir.filePath("b.mov");
        QVERIFY(Write(a, "a") && Write(b, "b"));
        FileWatcher watcher;
        QVERIFY(!watcher.AddPath(QString()));
        QVERIFY(!watcher.AddPath(dir.filePath("missing.mov")));
        QVERIFY(watcher.AddPath(b));
        QVERIFY(watcher.AddPath(a));
        QVERIFY(!watcher.AddPath(a)); // already watched
        // Added as b then a but expected as a then b: the list is ordered by path, not by time of
        // adding.
        QCOMPARE(watcher.Files(), QStringList({a, b}));
        QVERIFY(watcher.Contains(a));
        QVERIFY(watcher.RemovePath(a));
        QVERIFY(!watcher.RemovePath(a));
        QVERIFY(!watcher.Contains(a));
        QCOMPARE(watcher.Files(), QStringList({b}));
    }

    // Two paths naming one file are both reported; dropping one keeps the
    // other watched.
    void linksShareOneFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("movie.mov");
        const QString link = dir.filePath("link.mov");
        QVERIFY(Write(file, "x"));
        QVERIFY(QFile::link(file, link));
        FileWatcher watcher;
        QSignalSpy changed(&watcher, &FileWatcher::FileChanged);
        QVERIFY(watcher.AddPath(file));
        QVERIFY(watcher.AddPath(link));

        QVERIFY(Write(file, "more", QIODevice::Append));
        // Waiting runs the event loop, which lets notifications arrive. The bound is a minimum
        // because one write may be reported more than once; two reports could also name the same
        // path, so both names are checked below.
        QTRY_VERIFY(changed.count() >= 2);
        QStringList reported;
        for (const QList<QVariant>& args : std::as_const(changed))
            reported << args.at(0).toString();
        QVERIFY(reported.contains(file) && reported.contains(link));

        QVERIFY(watcher.RemovePath(file));
        // Drops the reports of the first write, which also name the removed path and would fail
        // the loop below.
        changed.clear();
        QVERIFY(Write(file, "again", QIODevice::Append));
        QTRY_VERIFY(!changed.isEmpty());
        for (const QList<QVariant>& args : std::as_const(changed))
            QCOMPARE(args.at(0).toString(), link);
    }

    // A removed file is reported and no longer watched; a file written again
    // under the path can be watched again and reports its own changes.
    void removedAndWrittenAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.mov");
        QVERIFY(Write(path, "x"));
        FileWatcher watcher;
        QSignalSpy changed(&watcher, &FileWatcher::FileChanged);
        QVERIFY(watcher.AddPath(path));
        QVERIFY(QFile::remove(path));
        // Waits for the path to leave the watch list, not for the signal; by then the report must
        // already have been made.
        QTRY_VERIFY(!watcher.Contains(path));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toString(), path);

        QVERIFY(Write(path, "new"));
        // Success also shows that the old entry is gone, since adding a path still watched returns
        // false.
        QVERIFY(watcher.AddPath(path));
        changed.clear();
        QVERIFY(Write(path, "newer", QIODevice::Append));
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.first().at(0).toString(), path);
        QVERIFY(watcher.Contains(path));
    }

    // A receiver may delete the watcher while changes are reported.
    void deletedByReceiver()
    {
        QTemporaryDir dir;
        // Allocated on the heap because the receiver below deletes it.
        auto* watcher = new FileWatcher;
        for (int i = 0; i < 3; ++i) {
            const QString path = dir.filePath(QStringLiteral("f%1").arg(i));
            QVERIFY(Write(path, "x"));
            QVERIFY(watcher->AddPath(path));
        }
        int reports = 0;
        // The deletion happens inside the signal's emission, so the watcher must not touch its own
        // members once the emission returns.
        connect(watcher, &FileWatcher::FileChanged, this, [&] {
            ++reports;
            delete watcher;
        });
        // The test does not return to the event loop between the writes, so changes to several
        // files can be waiting when the first report deletes the watcher. The other two must then
        // go unreported.
        for (int i = 0; i < 3; ++i)
            QVERIFY(Write(dir.filePath(QStringLiteral("f%1").arg(i)), "y", QIODevice::Append));
        QTRY_COMPARE(reports, 1);
    }
};

QTEST_GUILESS_MAIN(TestFileWatcher)
#include "tst_filewatcher.moc"
