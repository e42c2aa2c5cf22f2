// The step Vorbis blocks start on, read from the identification header a
// file carries: both extradata forms, and extradata that lies.
#include "media/AudioBlockGrid.h"

#include <QtTest>

#include <vector>

namespace {

// An identification header: type 1, "vorbis", version, 2 channels,
// 44.1 kHz, three bit rates, the window exponents byte, the framing bit.
std::vector<uint8_t> IdHeader(uint8_t exponents)
{
    std::vector<uint8_t> h = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2,
                              0x44, 0xAC, 0, 0};
    h.resize(28, 0);
    h.push_back(exponents);
    h.push_back(1);
    return h;
}

QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Three headers Xiph-laced: count less one, the first two sizes, the data.
QByteArray Laced(const std::vector<uint8_t>& id, int commentSize)
{
    std::vector<uint8_t> out = {2, uint8_t(id.size())};
    for (int left = commentSize; ; left -= 255) {
        out.push_back(uint8_t(std::min(left, 255)));
        if (left < 255)
            break;
    }
    out.insert(out.end(), id.begin(), id.end());
    out.resize(out.size() + size_t(commentSize) + 40, 0);
    return Bytes(out);
}

} // namespace

class TestAudioBlockGrid : public QObject
{
    Q_OBJECT

private slots:
    void vorbisShortQuarter_data()
    {
        QTest::addColumn<QByteArray>("extradata");
        QTest::addColumn<int>("quarter");
        QTest::newRow("laced 256/2048") << Laced(IdHeader(0xB8), 30) << 64;
        QTest::newRow("laced, long comment") << Laced(IdHeader(0xB8), 600) << 64;
        QTest::newRow("laced 512/4096") << Laced(IdHeader(0xC9), 30) << 128;
        std::vector<uint8_t> sized = {0, 30};
        const std::vector<uint8_t> id = IdHeader(0xB8);
        sized.insert(sized.end(), id.begin(), id.end());
        QTest::newRow("16-bit sizes") << Bytes(sized) << 64;
        QTest::newRow("short above long") << Laced(IdHeader(0x8B), 30) << 0;
        QTest::newRow("window too small") << Laced(IdHeader(0xB5), 30) << 0;
        QTest::newRow("window too large") << Laced(IdHeader(0xEE), 30) << 0;
        std::vector<uint8_t> wrong = IdHeader(0xB8);
        wrong[3] = 'X';
        QTest::newRow("not vorbis") << Laced(wrong, 30) << 0;
        QTest::newRow("cut in the header") << Laced(IdHeader(0xB8), 30).left(20) << 0;
        QTest::newRow("cut in the sizes") << QByteArray("\x02\xff\xff", 3) << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }

    void vorbisShortQuarter()
    {
        QFETCH(QByteArray, extradata);
        QFETCH(int, quarter);
        QCOMPARE(audioblockgrid::VorbisShortQuarter(
                     reinterpret_cast<const uint8_t*>(extradata.constData()), int(extradata.size())),
                 quarter);
    }
};

QTEST_GUILESS_MAIN(TestAudioBlockGrid)
#include "tst_audioblockgrid.moc"
