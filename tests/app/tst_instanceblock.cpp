// Records of the single-instance block and the message text they carry.
#include "app/InstanceBlock.h"
#include "app/InstanceMessage.h"

#include <QtTest>

#include <array>

using Block = std::array<unsigned char, InstanceBlock::blockSize>;

// The tests run on a plain array, so each can lay down raw bytes and inspect them. The rows below
// show the layout: a record area of 4080 bytes holds records of one length byte plus that many
// text bytes, ended by a length of 0, and the owner entry lies behind it. A zero-filled Block is
// therefore an empty one.
class TestInstanceBlock : public QObject
{
    Q_OBJECT

private slots:
    void messageText_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("received");
        const QString exe = QStringLiteral("/opt/lmv/lumivane-vessa-2");
        QTest::newRow("two paths") << QStringList{exe, "/media/a.mov", "/media/b.mov"}
                                   << "/media/a.mov-_???_-/media/b.mov"
                                   << QStringList{"/media/a.mov", "/media/b.mov"};
        QTest::newRow("no arguments") << QStringList{exe} << "noargs" << QStringList{"noargs"};
        QTest::newRow("nothing at all") << QStringList{} << "noargs" << QStringList{"noargs"};
        // Without the program path, one empty argument joins to an empty text. It is sent as
        // noargs too, since Append refuses a length of 0.
        QTest::newRow("one empty argument") << QStringList{exe, ""} << "noargs"
                                            << QStringList{"noargs"};
        // The separator is not escaped, so one argument that contains it arrives as two.
        QTest::newRow("separator inside an argument")
            << QStringList{exe, "/a-_???_-b"} << "/a-_???_-b" << QStringList{"/a", "b"};
        QTest::newRow("empty argument between") << QStringList{exe, "/a", "", "/b"}
                                                << "/a-_???_--_???_-/b" << QStringList{"/a", "/b"};
        // A file-open event's list: the leading empty entry stands for the program.
        QTest::newRow("file-open event") << QStringList{"", "/media/c.mov"} << "/media/c.mov"
                                         << QStringList{"/media/c.mov"};
    }

    void messageText()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        QFETCH(QStringList, received);
        QCOMPARE(BuildInstanceMessage(arguments), text);
        QCOMPARE(SplitInstanceMessage(text), received);
    }

    void recordsRoundTrip()
    {
        Block data{};
        InstanceBlock block(data.data());
        // The accented letters take two bytes each in UTF-8, so this path of 14 characters is 16
        // bytes long, and the length byte must count bytes.
        const QByteArray first = QStringLiteral("/media/été.mov").toUtf8();
        QCOMPARE(block.Append(first), InstanceBlock::AppendResult::Appended);
        QCOMPARE(block.Append("noargs"), InstanceBlock::AppendResult::Appended);
        // Byte layout peers rely on: length, text, next length, text, 0.
        QCOMPARE(data[0], first.size());
        QCOMPARE(QByteArray(reinterpret_cast<char*>(data.data()) + 1, first.size()), first);
        // The first text fills bytes 1 to 16, so the second length sits at 17, noargs at 18 to 23
        // and the closing 0 at 24.
        QCOMPARE(data[1 + first.size()], 6);
        QCOMPARE(data[1 + first.size() + 1 + 6], 0);

        // Taking the records also sets the first length back to 0, so no record is handed out
        // twice.
        QCOMPARE(block.TakeRecords(), (QList<QByteArray>{first, "noargs"}));
        QCOMPARE(data[0], 0);
        QVERIFY(block.TakeRecords().isEmpty());
    }

    void recordTextStopsAtZeroByte()
    {
        Block data{};
        data[0] = 5;
        // The record claims 5 bytes, but its text ends at the 0 behind ab, so c and d do not
        // appear in the result.
        std::memcpy(data.data() + 1, "ab\0cd", 5);
        QCOMPARE(InstanceBlock(data.data()).TakeRecords(), QList<QByteArray>{"ab"});
    }

    void lengthLimits()
    {
        Block data{};
        InstanceBlock block(data.data());
        // A length must fit in one byte and 0 marks the end, so a text has 1 to 255 bytes. Both
        // refusals leave the block empty.
        QCOMPARE(block.Append(QByteArray(256, 'x')), InstanceBlock::AppendResult::BadLength);
        QCOMPARE(block.Append(QByteArray()), InstanceBlock::AppendResult::BadLength);
        QCOMPARE(data[0], 0);
        QCOMPARE(block.Append(QByteArray(255, 'x')), InstanceBlock::AppendResult::Appended);
        QCOMPARE(data[0], 255);
        QCOMPARE(block.TakeRecords(), QList<QByteArray>{QByteArray(255, 'x')});
    }

    // The records and their closing 0 fill the record area exactly; one more
    // byte does not fit, and the owner behind the area is never touched.
    void fullBlock()
    {
        Block data{};
        InstanceBlock block(data.data());
        block.SetOwner({1234, 99});
        const qsizetype records = (InstanceBlock::recordAreaSize - 1) / 256; // 15 of 255 bytes
        for (qsizetype i = 0; i < records; ++i)
            QCOMPARE(block.Append(QByteArray(255, 'a')), InstanceBlock::AppendResult::Appended);
        // 15 records of 256 bytes take 3840 of the 4080 and leave 240. A text of 239 plus its
        // length byte uses all of them and leaves no room for the closing 0; a text of 238 puts
        // that 0 at index 4079, the last byte of the area.
        const qsizetype left = InstanceBlock::recordAreaSize - records * 256; // bytes from the 0 on
        QCOMPARE(block.Append(QByteArray(left - 1, 'b')), InstanceBlock::AppendResult::Full);
        const Block before = data;
        QCOMPARE(block.Append(QByteArray(left - 2, 'b')), InstanceBlock::AppendResult::Appended);
        QCOMPARE(data[InstanceBlock::recordAreaSize - 1], 0);
        QCOMPARE(block.Append("c"), InstanceBlock::AppendResult::Full);
        QVERIFY(std::equal(before.begin() + InstanceBlock::recordAreaSize, before.end(),
                           data.begin() + InstanceBlock::recordAreaSize));
        QCOMPARE(block.Owner()->pid, 1234);
        QCOMPARE(block.TakeRecords().size(), records + 1);
    }

    // Whatever another process left in the block, walking it stays inside.
    void damagedBlock_data()
    {
        QTest::addColumn<QByteArray>("fill"); // repeated over the whole block
        QTest::addColumn<int>("readable");
        QTest::addColumn<int>("appendResult");
        // Each record spans 256 bytes: 15 of them end at 3840, and a 16th would end at 4096,
        // beyond the area. The 15 whole ones are still read, but Append finds no valid end to
        // write at.
        QTest::newRow("all 0xff") << QByteArray("\xff", 1) << 15
                                  << int(InstanceBlock::AppendResult::Damaged);
        // Steps of 2 bytes meet the end of the area exactly after 2040 records. Nothing is cut
        // off, so the block counts as full and not as damaged.
        QTest::newRow("all 0x01") << QByteArray("\x01", 1) << 2040
                                  << int(InstanceBlock::AppendResult::Full);
        QTest::newRow("all 0x07") << QByteArray("\x07", 1) << 510
                                  << int(InstanceBlock::AppendResult::Full);
        QTest::newRow("all 0xfe: ends exactly at the area's end") << QByteArray("\xfe", 1) << 16
                                  << int(InstanceBlock::AppendResult::Full);
        // Steps of 254 bytes put a 17th record at 4064, where only 16 bytes are left, so it is not
        // returned.
        QTest::newRow("all 0xfd") << QByteArray("\xfd", 1) << 16
                                  << int(InstanceBlock::AppendResult::Damaged);
    }

    void damagedBlock()
    {
        QFETCH(QByteArray, fill);
        QFETCH(int, readable);
        QFETCH(int, appendResult);
        Block data;
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(fill.at(static_cast<qsizetype>(i) % fill.size()));
        const Block before = data;
        InstanceBlock block(data.data());
        // Append has to come before TakeRecords, which resets the first length and would hide the
        // damage.
        QCOMPARE(int(block.Append("x")), appendResult);
        QVERIFY(data == before); // a refused append writes nothing
        QCOMPARE(block.TakeRecords().size(), readable);
        QCOMPARE(data[0], 0);
    }

    void owner()
    {
        Block data{};
        InstanceBlock block(data.data());
        QVERIFY(!block.Owner()); // a fresh or foreign block has no known owner
        block.SetOwner({0x7ffffffe, 0x0123456789abcdefULL});
        QCOMPARE(block.Owner()->pid, 0x7ffffffe);
        QCOMPARE(block.Owner()->startTime, 0x0123456789abcdefULL);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(data.data()) + InstanceBlock::recordAreaSize, 4),
                 QByteArray("LVPI"));
        QCOMPARE(block.Append("/a.mov"), InstanceBlock::AppendResult::Appended);
        block.TakeRecords();
        QCOMPARE(block.Owner()->pid, 0x7ffffffe); // records come and go, the owner stays
        // A released owner is still present, with pid 0. That differs from the fresh block above,
        // where there is no owner to read at all.
        block.ReleaseOwner();
        QCOMPARE(block.Owner()->pid, 0);
    }
};

QTEST_GUILESS_MAIN(TestInstanceBlock)
#include "tst_instanceblock.moc"
