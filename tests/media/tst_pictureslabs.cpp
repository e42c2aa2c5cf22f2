#include "media/PictureMemory.h"
#include "media/PictureSlabs.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// A 640x360 picture in 8-bit 4:2:0, and a 1080p one.
constexpr std::size_t kSdBytes = 640 * 360 * 3 / 2;
constexpr std::size_t kHdBytes = 1920 * 1080 * 3 / 2;

int CountMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count('\n'));
}

int64_t ResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

struct Block
{
    uint8_t* memory = nullptr;
    std::size_t bytes = 0;
    uint8_t fill = 0;
};

// The first, a middle and the last byte hold the block's own value.
bool Holds(const Block& b)
{
    return b.memory[0] == b.fill && b.memory[b.bytes / 2] == b.fill && b.memory[b.bytes - 1] == b.fill;
}

} // namespace

// Picture memory carved from slabs: few mappings however many pictures,
// blocks that never overlap, freed memory given back to the system.
class TestPictureSlabs : public QObject
{
    Q_OBJECT

private slots:
    // Thousands of cached pictures of a proxy's size (held, not written:
    // address space only) cost a few dozen mappings, not one each; freed,
    // they leave at most what the picture pool keeps for reuse.
    void manySmallPicturesFewMappings()
    {
        const int before = CountMappings();
        QVERIFY(before > 0);
        std::vector<std::pair<uint8_t*, int64_t>> held;
        for (int i = 0; i < 20000; ++i) {
            // Now and then a 1080p picture between them, as a timeline mixes.
            const int64_t bytes = i % 50 == 49 ? int64_t(kHdBytes) : int64_t(kSdBytes);
            uint8_t* memory = AllocPictureMemory(bytes);
            QVERIFY(memory);
            QCOMPARE(reinterpret_cast<std::uintptr_t>(memory) % 64, std::uintptr_t(0));
            held.emplace_back(memory, bytes);
        }
        const int during = CountMappings();
        QVERIFY2(during - before <= 60, qPrintable(QStringLiteral("%1 mappings for 20000 pictures").arg(during - before)));
        for (const auto& [memory, bytes] : held)
            FreePictureMemory(memory, bytes);
        QVERIFY2(CountMappings() - before <= 4, qPrintable(QString::number(CountMappings() - before)));
    }

    // Written blocks take memory; freed ones give it back at once, those
    // between live neighbours too, and the neighbours keep their bytes.
    void freedMemoryGoesBack()
    {
        PictureSlabs slabs;
        const int64_t base = ResidentBytes();
        std::vector<Block> blocks;
        for (int i = 0; i < 1000; ++i) {
            Block b{slabs.Allocate(kSdBytes), kSdBytes, uint8_t(1 + i % 250)};
            QVERIFY(b.memory);
            std::memset(b.memory, b.fill, b.bytes);
            blocks.push_back(b);
        }
        const int64_t written = int64_t(blocks.size() * kSdBytes);
        const int64_t full = ResidentBytes();
        QVERIFY2(full - base >= written * 9 / 10, qPrintable(QString::number(full - base)));

        // Every other block: half the memory goes back.
        for (std::size_t i = 1; i < blocks.size(); i += 2)
            slabs.Free(blocks[i].memory, blocks[i].bytes);
        const int64_t half = ResidentBytes();
        QVERIFY2(full - half >= written * 45 / 100,
                 qPrintable(QStringLiteral("%1 of %2 given back").arg(full - half).arg(written / 2)));
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            QVERIFY2(Holds(blocks[i]), qPrintable(QString::number(i)));
        QCOMPARE(slabs.GetUsage().usedBytes, blocks.size() / 2 * PictureSlabs::kPageBytes
                                                 * ((kSdBytes + PictureSlabs::kPageBytes - 1) / PictureSlabs::kPageBytes));

        // Reused places read as zeros.
        uint8_t* again = slabs.Allocate(kSdBytes);
        QVERIFY(again);
        QVERIFY(again[0] == 0 && again[kSdBytes - 1] == 0);
        slabs.Free(again, kSdBytes);

        const int mappingsHeld = CountMappings();
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            slabs.Free(blocks[i].memory, blocks[i].bytes);
        QCOMPARE(slabs.GetUsage().slabs, 0);
        QCOMPARE(slabs.GetUsage().usedBytes, std::size_t(0));
        QVERIFY(CountMappings() < mappingsHeld);
        QVERIFY2(ResidentBytes() - base < written / 10, qPrintable(QString::number(ResidentBytes() - base)));
    }

    // Blocks of many sizes (some above the largest carved, which get a
    // mapping of their own), freed in a random order while others are made:
    // none overlaps another, each keeps its bytes, and at the end nothing is
    // left mapped.
    void mixedSizesNeverOverlap()
    {
        PictureSlabs slabs;
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> size(256 << 10, 6 << 20);
        std::vector<Block> live;
        uint8_t fill = 0;
        for (int round = 0; round < 300; ++round) {
            if (!live.empty() && random() % 3 == 0) {
                const std::size_t at = random() % live.size();
                QVERIFY(Holds(live[at]));
                slabs.Free(live[at].memory, live[at].bytes);
                live.erase(live.begin() + std::ptrdiff_t(at));
                continue;
            }
            std::size_t bytes = size(random);
            if (round % 61 == 0)
                bytes = PictureSlabs::kLargestCarved + 1000; // 8K 16-bit 4:4:4 and above
            Block b{slabs.Allocate(bytes), bytes, uint8_t(++fill | 1)};
            QVERIFY(b.memory);
            // Only the edges and the middle are written: little memory.
            b.memory[0] = b.memory[bytes / 2] = b.memory[bytes - 1] = b.fill;
            live.push_back(b);
        }
        std::vector<Block> sorted = live;
        std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.memory < b.memory; });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            QVERIFY(sorted[i - 1].memory + sorted[i - 1].bytes <= sorted[i].memory);
        for (const Block& b : live) {
            QVERIFY(Holds(b));
            slabs.Free(b.memory, b.bytes);
        }
        const PictureSlabs::Usage usage = slabs.GetUsage();
        QCOMPARE(usage.slabs, 0);
        QCOMPARE(usage.ownMappings, 0);
        QVERIFY(!slabs.Allocate(0));
        slabs.Free(nullptr, kSdBytes); // no effect
    }

    // Decode threads make and free pictures at once: each block stays its
    // thread's own.
    void threadsShareTheSlabs()
    {
        PictureSlabs slabs;
        std::atomic<int> faults{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&slabs, &faults, t] {
                std::vector<Block> mine;
                for (int i = 0; i < 400; ++i) {
                    const std::size_t bytes = t % 2 ? kHdBytes : kSdBytes;
                    Block b{slabs.Allocate(bytes), bytes, uint8_t(t * 40 + i % 40 + 1)};
                    if (!b.memory) {
                        ++faults;
                        continue;
                    }
                    b.memory[0] = b.memory[bytes / 2] = b.memory[bytes - 1] = b.fill;
                    mine.push_back(b);
                    if (mine.size() > 20) {
                        if (!Holds(mine.front()))
                            ++faults;
                        slabs.Free(mine.front().memory, mine.front().bytes);
                        mine.erase(mine.begin());
                    }
                }
                for (const Block& b : mine) {
                    if (!Holds(b))
                        ++faults;
                    slabs.Free(b.memory, b.bytes);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(faults.load(), 0);
        QCOMPARE(slabs.GetUsage().slabs, 0);
    }
};

QTEST_GUILESS_MAIN(TestPictureSlabs)
#include "tst_pictureslabs.moc"
