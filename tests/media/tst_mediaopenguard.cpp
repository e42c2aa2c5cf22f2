// The rule for every file FFmpeg opens for a media input: local regular
// files only, whatever URL form a playlist or list gives them; the
// demuxers that bypass the rule are refused by format.
#include "media/MediaInput.h"
#include "media/MediaOpenGuard.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestMediaOpenGuard : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("regular.ts")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.ts"))).constData(), 0600) == 0);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("pipe.ts")), dir.filePath(QStringLiteral("link.ts"))));
    }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("allowed");
        const QString regular = dir.filePath(QStringLiteral("regular.ts"));
        QTest::newRow("file URL") << "file:" + regular << AVIO_FLAG_READ << true;
        QTest::newRow("bare path") << regular << AVIO_FLAG_READ << true;
        QTest::newRow("for writing") << "file:" + regular << AVIO_FLAG_WRITE << false;
        QTest::newRow("pipe") << "file:" + dir.filePath(QStringLiteral("pipe.ts")) << AVIO_FLAG_READ << false;
        QTest::newRow("link to a pipe") << dir.filePath(QStringLiteral("link.ts")) << AVIO_FLAG_READ << false;
        QTest::newRow("device") << QStringLiteral("file:/dev/zero") << AVIO_FLAG_READ << false;
        QTest::newRow("folder") << "file:" + dir.path() << AVIO_FLAG_READ << false;
        QTest::newRow("missing") << "file:" + dir.filePath(QStringLiteral("none.ts")) << AVIO_FLAG_READ << false;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1/a.ts") << AVIO_FLAG_READ << false;
        QTest::newRow("pipe protocol") << QStringLiteral("pipe:0") << AVIO_FLAG_READ << false;
        QTest::newRow("nested protocol") << "crypto+file:" + regular << AVIO_FLAG_READ << false;
        QTest::newRow("subfile") << "subfile,,start,0,end,1,,:" + regular << AVIO_FLAG_READ << false;
        QTest::newRow("empty") << QString() << AVIO_FLAG_READ << false;
    }

    void urls()
    {
        QFETCH(QString, url);
        QFETCH(int, flags);
        QFETCH(bool, allowed);
        QCOMPARE(CheckMediaOpenUrl(url.toUtf8().constData(), flags) == 0, allowed);
    }

    // An ffconcat list naming a pipe fails to open at once (its format is
    // refused before it reads a line), instead of waiting for a writer.
    void concatListIsRefused()
    {
        const QString list = dir.filePath(QStringLiteral("list.ffconcat"));
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ffconcat version 1.0\nfile pipe.ts\n");
        file.close();
        FormatContextPtr input;
        QVERIFY(OpenMediaInput(list, &input) < 0);
        QVERIFY(!input);
    }
};

QTEST_GUILESS_MAIN(TestMediaOpenGuard)
#include "tst_mediaopenguard.moc"
